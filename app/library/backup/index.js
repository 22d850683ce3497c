// Backup & data: JSON backup, spreadsheet ZIP, import.
import './backup.js';
