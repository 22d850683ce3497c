// The Library page (view "library"): its tiles and the page-wide LibraryPage.
import './library-page.js';
