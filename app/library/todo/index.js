// The To-Do List: projects and tasks in the Calendar's sidebar, their windows and the
// task dots on the calendar.
import './todo.js';
