// The App page: feature areas in document order. Each area's index imports its
// modules in order; modules publish page-wide names on window and test for each
// other's presence before use.
import './shell/index.js';
import './library/index.js';
import './studio/index.js';
import './admin/index.js';
import './account/index.js';
