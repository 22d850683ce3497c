// Sermons: the list and Churches window are drawn by core's render; the sermon window
// adds, edits and deletes sermons, with drafts.
import './sermon-window.js';
