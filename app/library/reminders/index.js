// Reminders and the end of the library: the backup reminder and weekly list, delete all
// records and the factory reset.
import '../../assets/reminders.css';
import './reminders.js';
import './wipe.js';
