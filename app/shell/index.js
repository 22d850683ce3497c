// shell modules, in document order.
import './reset.js';    // completes a pending factory reset: the first code to touch storage
import './localdb.js';  // LocalDB, the library's indexed database
