// admin modules, in document order.
import './members-db-page.js';  // MembersDB: member records, visits and backups
import './members-ui.js';       // MembersUI: the Members window and its calendar link
import './members-lock.js';     // the Members PIN: membersGate and Settings › Members PIN
import './members-birthdays.js'; // MembersBirthdays: calendar dots, day rows, the week's pop-up
import './members-settings.js'; // Local church (membersDefaultChurch), Delete all members
import './church-events.js';    // churchEvents: the church's own events and their file
import './admin-page.js';      // the Church Admin page (view "admin") and its cards
