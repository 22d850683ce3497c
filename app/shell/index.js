// shell modules, in document order.
import './phone.js';    // the phone flag, before anything draws (touches no storage)
import './reset.js';    // completes a pending factory reset: the first code to touch storage
import './localdb.js';  // LocalDB, the library's indexed database
import './vendor.js';   // JSZip
import './page.js';     // $, esc, say, ask, killToast, modal tracking, version label
import './help-lists.js'; // pages, routes, guides and windows the Help module reads; features add theirs
import './views.js';    // view, showView
import './appearance.js'; // cfg, applyCfg, appDateFormat and the date wrapper
import './terms.js';    // the Terms window
import './fullscreen.js';
import './settings.js'; // the Settings window
import './lang/index.js'; // interface languages: the translator and its settings
import './wizard/index.js'; // the Setup wizard (setupWizard) and its Settings line
import './help/index.js'; // Help window, Help & Tips panel, guided steps
import './menu.js';     // the grouped main menu (groups once every module has loaded)
