// The To-Do List as data: palette and priorities, progress, moving a task, the task
// dots of a calendar day and the plain-text e-mail summaries. Pure.

import { PALETTE, projectColor } from '../backup/backup-rules.js';
import { plural } from '../../shell/util.js';

export { PALETTE, projectColor };

export const PRIORITIES = [
  { key: 'high', name: 'High', color: '#c0392b' },
  { key: 'medium', name: 'Medium', color: '#d68910' },
  { key: 'low', name: 'Low', color: '#2f8f5b' },
];
export const priorityOf = (key) => PRIORITIES.find((p) => p.key === key) || null;

export const NAME_MAX = 80;
export const TITLE_MAX = 200;
export const ASSIGNEE_MAX = 80;
export const DOTS_MAX = 5;

const arr = (v) => (Array.isArray(v) ? v : []);
const str = (v) => (typeof v === 'string' ? v : '');
export const tasksOf = (p) => arr(p && p.tasks).filter((t) => t && typeof t === 'object');

export function progress(p) {
  const tasks = tasksOf(p);
  const done = tasks.filter((t) => t.done === true).length;
  const n = tasks.length;
  return { done, n, pct: n ? Math.round((done / n) * 100) : 0 };
}

export function countText(p) {
  const { done, n } = progress(p);
  return `${done} of ${plural(n, 'task')} done`;
}

// A new task from the add box; null when nothing was typed.
export function newTask(title, id) {
  const t = str(title).trim().slice(0, TITLE_MAX).trim();
  return t ? { id, title: t, done: false, due: '', priority: '', assignee: '', desc: '' } : null;
}

// The list with the task at `from` moved to `to` (both clamped); the same list when
// nothing moves.
export function moveTo(list, from, to) {
  const n = list.length;
  if (from < 0 || from >= n) return list;
  const at = Math.max(0, Math.min(n - 1, to));
  if (at === from) return list;
  const out = list.slice();
  const [t] = out.splice(from, 1);
  out.splice(at, 0, t);
  return out;
}

// Where a dragged row goes among the other rows: before the first row whose middle is
// below the pointer, else at the end. mids: the middles of the other rows, in order.
export function dropIndex(mids, y) {
  const i = mids.findIndex((m) => y < m);
  return i < 0 ? mids.length : i;
}

export const sameOrder = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);

// The task dots of a day: one per project with a task due that day, in the project
// colour, hollow when all those tasks are done; at most five; the tooltip lists them.
export function taskDots(projects, date) {
  const dots = [];
  const lines = [];
  for (const p of arr(projects)) {
    if (!p) continue;
    const due = tasksOf(p).filter((t) => t.due === date);
    if (!due.length) continue;
    for (const t of due) lines.push((t.done ? '✓ ' : '') + str(p.name) + ': ' + str(t.title));
    if (dots.length < DOTS_MAX) dots.push({ color: projectColor(p.color), hollow: due.every((t) => t.done === true) });
  }
  return { dots, tip: lines.join('\n') };
}

// ---- e-mail summaries --------------------------------------------------------------------

// longDate(iso): weekday, day, month and year.
export function taskSummary(project, task, longDate) {
  const name = str(project && project.name);
  const title = str(task.title);
  const pr = priorityOf(task.priority);
  return [
    `Subject: Task - ${title} (${name})`,
    '',
    `Task: ${title}`,
    `Project: ${name}`,
    `Status: ${task.done === true ? 'Completed' : 'Open'}`,
    `Due date: ${task.due ? longDate(task.due) : 'Not set'}`,
    `Priority: ${pr ? pr.name : 'Not set'}`,
    `Assigned to: ${str(task.assignee).trim() || 'Unassigned'}`,
    '',
    'Details:',
    str(task.desc).trim() || 'No further details.',
  ].join('\n');
}

// date(iso): the date as the app writes it.
export function listSummary(projects, date) {
  const out = ['Subject: To-Do List', ''];
  let any = false;
  for (const p of arr(projects)) {
    const tasks = tasksOf(p);
    if (!tasks.length) continue;
    any = true;
    const { done, n, pct } = progress(p);
    out.push(`${str(p.name)} (${done} of ${n} done, ${pct}%)`);
    for (const t of tasks) {
      let line = (t.done === true ? '  [x] ' : '  [ ] ') + str(t.title);
      if (t.due) line += ' - due ' + date(t.due);
      const pr = priorityOf(t.priority);
      if (pr) line += ` - ${pr.name} priority`;
      if (str(t.assignee).trim()) line += ' - ' + str(t.assignee).trim();
      out.push(line);
    }
    out.push('');
  }
  return any ? out.join('\n').trim() : 'No tasks yet.';
}
