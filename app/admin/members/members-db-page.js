// Publishes MembersDB for the page. The database opens on first use; on a phone or
// tablet it never opens and reports itself unavailable.
import { createMembersDB } from './members-db.js';

window.MembersDB = createMembersDB({
  indexedDB: window.indexedDB,
  isPhone: () => typeof window.isPhoneDevice === 'function' && !!window.isPhoneDevice(),
});
