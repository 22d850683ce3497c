// Records, their store and the redraw; publishes the library's page-wide names.
import './names.js';
