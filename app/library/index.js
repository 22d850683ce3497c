// library modules, in document order.
import './names.js';             // lists, saves, record operations, render, Sermons view, Churches window; starts the library
import './search-ui.js';         // Sermons view search bar, filters, chips, manuscript search
import './search-global-ui.js';  // the Calendar's global search
import './sermon-window.js';     // the sermon window: add, edit, delete, drafts
import './backup.js';            // Settings › Backup & data: backup, spreadsheets, import
import './calendar.js';          // the Calendar page: header, month grid, fitting, keyboard, calendar type
import './calendar-side.js';     // Upcoming Events in the sidebar
import './calendar-day.js';      // the day pop-up and the Add Event chooser
import './calendar-page.js';     // the event page
import './event-window.js';      // the event window: add and edit preaching events
