// admin modules, in document order.
import './members-db-page.js';  // MembersDB: member records, visits and backups
import './members-ui.js';       // MembersUI: the Members window and its calendar link
import './admin-page.js';      // the Church Admin page (view "admin") and its cards
