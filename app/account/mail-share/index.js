// Sharing by e-mail: mailShare, its Send / Share and Import windows.
import './mail-share.js';
