// Help: the Help window, the Help & Tips panel, guided steps, the problem report,
// and the pages, windows and guides of the shell's own areas.
import '../../assets/help.css';
import './report.js';     // supportAddress, the Support setting, "Report a problem"
import './help-window.js'; // hpOpen, hpShow
import './guide.js';      // gdStart, gdStop
import './tips.js';       // tipSync, hpSetOpen
import './pages.js';      // the pages, windows and guides we know of
