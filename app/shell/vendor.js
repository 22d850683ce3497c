// The ZIP library, bundled into the page rather than fetched, so the cloud backup
// works offline and no outside code runs in the page.
import JSZip from 'jszip';

window.JSZip = JSZip;
