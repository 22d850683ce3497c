// studio modules, in document order.
import './studio.js'; // the Writing Studio: record, storage, saving, screens and manuscript editor
import './bible.js'; // the Bible panel beside the manuscript, saved Bibles and their settings
