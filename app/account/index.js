// account modules, in document order.
import './backend.js';
