// library modules, in document order.
import './search-ui.js';         // Sermons view search bar, filters, chips, manuscript search
import './search-global-ui.js';  // the Calendar's global search
import './backup.js';            // Settings › Backup & data: backup, spreadsheets, import
