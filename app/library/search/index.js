// Search: the Sermons view's search bar, filters and chips, then the global search.
import './search-ui.js';
import './search-global-ui.js';
