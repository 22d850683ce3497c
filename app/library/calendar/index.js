// The Calendar page: month grid, Upcoming sidebar, day pop-up, event page.
import './calendar.js';
import './calendar-side.js';
import './calendar-day.js';
import './calendar-page.js';
