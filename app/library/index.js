// Library areas, in document order; each folder's index imports its page modules.
import './core/index.js';      // lists, saves, record operations, render; starts the library
import './search/index.js';    // Sermons view search, filters, chips; the Calendar's global search
import './sermons/index.js';   // Sermons view, Churches window, the sermon window
import './backup/index.js';    // Settings › Backup & data: backup, spreadsheets, import
import './calendar/index.js';  // the Calendar page, sidebar, day pop-up, event page
import './events/index.js';    // the event window: add and edit preaching events
import './todo/index.js';      // the To-Do List beside the calendar, its windows and task dots
import './upcoming/index.js';  // the full Upcoming list and its printable plan
import './reports/index.js';   // the reports view, the report window and the library's reports
import './reminders/index.js';  // backup reminder, weekly confirmation list, delete all records, factory reset
import './autoloader/index.js'; // Auto Loader: sermons from a folder of Word files, the remembered folder
import './series/index.js';     // the Series window, series import, the Studio's unsaved-series question
import './topics-stories/index.js'; // the Topics and Stories windows, openStoryWin
import './library-page/index.js'; // the Library page (view "library"): its tiles and LibraryPage
