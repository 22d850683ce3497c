// studio modules, in document order.
import './studio.js'; // the Writing Studio: record, storage, saving, screens and manuscript editor
