// admin modules, in document order.
import './members/members-db-page.js';  // MembersDB: member records, visits and backups
import './members/members-ui.js';       // MembersUI: the Members window and its calendar link
import './members/members-lock.js';     // the Members PIN: membersGate and Settings › Members PIN
import './members/members-birthdays.js'; // MembersBirthdays: calendar dots, day rows, the week's pop-up
import './members-import/members-import.js'; // MembersImport: members from an Excel workbook, and its template
import './members/members-settings.js'; // Local church (membersDefaultChurch), Delete all members
import './church-events/church-events.js';    // churchEvents: the church's own events and their file
import './visit-report/visit-report.js'; // the Elder's Visitation Report (report "visit")
import './period-image/index.js';  // periodImage: a period of events as a picture and a share link
import './page/admin-page.js';      // the Church Admin page (view "admin") and its cards
