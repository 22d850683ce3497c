// The full Upcoming list and its printable plan.
import './upcoming.js';
