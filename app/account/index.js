// account modules, in document order.
import './backend.js';        // QVXBackend: the functions base address and call convention
import './auth.js';           // QVXAuth (session), QVXProfile (profile, account link), the sign-in panel
import './profile-window.js'; // the Profile window and its cards
import './devsync.js';        // QVXDeviceSync and QVX_SYNC_TRANSPORT, the "Sync your sermons" card
import './cloud.js';          // cloud backup: QVXAccountBackup, saveLibraryToCloud, recoverLibraryFromCloud, the Sync light
import './scan.js';           // scanSermonContent, the content scanner every sharing feature uses
import './community.js';      // the Community Library view, CommunityLib and the sermon window hooks
import './community-help.js'; // the Community Library page and its guide for the Help & Tips panel
import './mail-share/index.js'; // mailShare: a sermon or event as a PDF or app file, the Import window, community submission
