// The event window: add and edit preaching events, types, series split, visits.
import './event-window.js';
