// The To-Do List in the Calendar's sidebar: projects with their progress, task rows,
// the add box, reordering (arrow keys on the handle, ▲ ▼, dragging the handle with
// mouse, touch or pen) and the task dots on the calendar days.
//
// Page-wide: drawProjects(force) (part of every library redraw; force draws even when
// nothing it shows changed), importProject(raw) (answers whether it added anything).
// Wraps dayMarkers(date) of the calendar to add the task dots.

import '../../assets/todo.css';
import { h } from '../../shell/dom.js';
import { say } from '../core/ui.js';
import { lib, lsPSave } from '../core/store.js';
import { onRender } from '../core/render.js';
import { uid } from '../core/ids.js';
import { todayIso, fmtDate } from '../core/dates.js';
import { importProjectRaw } from '../backup/backup-apply.js';
import {
  tasksOf, progress, countText, newTask, moveTo, dropIndex, sameOrder, taskDots, priorityOf, projectColor, TITLE_MAX,
} from './todo-core.js';
import { openProjectWin, openTaskWin, openSummary } from './todo-windows.js';
import { storeProjects } from './todo-store.js';

const EDGE = 24;       // pointer this close to the list's edge scrolls it
const EDGE_STEP = 10;
const EDGE_MS = 30;

const td = {
  collapsed: new Set(),
  focusPid: '',         // the project whose add box keeps the focus
  drafts: new Map(),    // project id -> half-typed task
  drag: null,
  key: '',
  pending: false,       // a redraw was skipped during a drag
  drawing: false,
};
let els = null;

const projectById = (id) => lib.projectList.find((p) => p && p.id === id);

// ---- building ---------------------------------------------------------------------------

function build() {
  const box = document.getElementById('todo');
  if (!box) return false;
  els = {
    box,
    list: h('div', { id: 'tdList', class: 'td-list' }),
  };
  box.replaceChildren(
    h('div', { class: 'td-head' },
      h('h2', { class: 'td-h', text: 'To-Do List' }),
      h('button', { type: 'button', id: 'tdMailAll', class: 'icon-btn td-mailall', title: 'Email summary of the whole list', 'aria-label': 'Email summary of the whole list', text: '✉️', onclick: () => openSummary(null) }),
      h('button', { type: 'button', id: 'tdNew', class: 'btn td-new', title: 'New project', text: '+ New', onclick: () => openProjectWin(null) })),
    els.list);
  els.list.addEventListener('click', onClick);
  els.list.addEventListener('change', onChange);
  els.list.addEventListener('submit', onSubmit);
  els.list.addEventListener('input', (e) => {
    const f = e.target.closest('.td-add');
    if (f) td.drafts.set(f.dataset.pid, e.target.value);
  });
  els.list.addEventListener('keydown', onKey);
  els.list.addEventListener('pointerdown', onPointerDown);
  els.list.addEventListener('focusin', (e) => {
    const f = e.target.closest('.td-add');
    td.focusPid = f ? f.dataset.pid : '';
  });
  els.list.addEventListener('focusout', (e) => {
    if (!td.drawing && !(e.relatedTarget && els.list.contains(e.relatedTarget))) td.focusPid = '';
  });
  return true;
}

// ---- drawing ----------------------------------------------------------------------------

function taskRow(p, t, i, n) {
  const title = String(t.title || '');
  const row = h('li', { class: 'td-task' + (t.done ? ' done' : ''), 'data-tid': t.id, 'data-pid': p.id });
  const line = h('div', { class: 'td-line' });
  if (t.due) {
    const late = !t.done && t.due < todayIso();
    line.append(h('span', { class: 'td-due' + (late ? ' late' : ''), title: late ? 'Overdue' : null }, '📅 ', h('span', { text: fmtDate(t.due), 'data-nolang': '' })));
  }
  const pr = priorityOf(t.priority);
  if (pr) line.append(h('span', { class: 'td-pri' }, h('i', { class: 'td-pdot', style: { background: pr.color }, 'aria-hidden': 'true' }), pr.name));
  if (t.assignee) line.append(h('span', { class: 'td-who' }, '👤 ', h('span', { text: t.assignee, 'data-nolang': '' })));
  row.append(
    h('button', { type: 'button', class: 'td-handle', title: 'Drag to reorder, or use the Up and Down arrow keys', 'aria-label': `Move “${title}”`, text: '⋮⋮' }),
    h('input', { type: 'checkbox', class: 'td-tick', checked: t.done === true, 'aria-label': `Mark “${title}” complete` }),
    h('div', { class: 'td-main' }, h('button', { type: 'button', class: 'td-title', text: title, 'data-nolang': '' }), line.children.length ? line : null),
    h('div', { class: 'td-btns' },
      h('button', { type: 'button', class: 'td-up', title: 'Move up', 'aria-label': 'Move up', text: '▲', disabled: i === 0 }),
      h('button', { type: 'button', class: 'td-down', title: 'Move down', 'aria-label': 'Move down', text: '▼', disabled: i === n - 1 }),
      h('button', { type: 'button', class: 'td-mail', title: 'Email summary of this task', 'aria-label': 'Email summary of this task', text: '✉️' })));
  return row;
}

function projectEl(p) {
  const open = !td.collapsed.has(p.id);
  const { pct } = progress(p);
  const tasks = tasksOf(p);
  const el = h('section', { class: 'td-proj', 'data-pid': p.id, style: '--pc:' + projectColor(p.color) },
    h('div', { class: 'td-ph' },
      h('button', { type: 'button', class: 'td-caret', 'aria-expanded': open ? 'true' : 'false', 'aria-label': (open ? 'Collapse ' : 'Expand ') + (p.name || ''), text: open ? '▾' : '▸' }),
      h('span', { class: 'td-name', text: p.name || '', 'data-nolang': '' }),
      h('span', { class: 'td-pct', text: pct + '%' }),
      h('button', { type: 'button', class: 'icon-btn td-edit', title: 'Edit project', 'aria-label': 'Edit project', text: '✎' })),
    h('div', { class: 'td-bar', role: 'progressbar', 'aria-valuemin': '0', 'aria-valuemax': '100', 'aria-valuenow': String(pct), 'aria-label': 'Tasks done' },
      h('i', { style: { width: pct + '%' } })),
    h('p', { class: 'td-count', text: countText(p) }));
  if (open) {
    el.append(h('ul', { class: 'td-tasks', 'data-pid': p.id }, ...tasks.map((t, i) => taskRow(p, t, i, tasks.length))));
    const input = h('input', { type: 'text', class: 'td-addin', placeholder: 'Add a task…', 'aria-label': 'Add a task', maxLength: TITLE_MAX, autocomplete: 'off', value: td.drafts.get(p.id) || '' });
    el.append(h('form', { class: 'td-add', 'data-pid': p.id }, input, h('button', { type: 'submit', class: 'btn', text: 'Add' })));
  }
  return el;
}

// Where the focus is inside the list, so a redraw can put it back.
function focusSpot() {
  const a = document.activeElement;
  if (!els || !a || !els.list.contains(a)) return null;
  const row = a.closest('.td-task');
  const proj = a.closest('[data-pid]');
  const cls = [...a.classList].find((c) => c.startsWith('td-'));
  if (!cls || !proj) return null;
  return { pid: proj.dataset.pid, tid: row ? row.dataset.tid : '', cls, sel: a.selectionStart ?? null, selEnd: a.selectionEnd ?? null };
}

function restoreFocus(spot) {
  if (!spot) return;
  const base = spot.tid ? els.list.querySelector(`.td-task[data-tid="${CSS.escape(spot.tid)}"]`) : els.list.querySelector(`.td-proj[data-pid="${CSS.escape(spot.pid)}"]`);
  let el = base && base.querySelector('.' + spot.cls);
  if (el && el.disabled && base) el = base.querySelector('.td-handle');
  if (!el) return;
  el.focus({ preventScroll: true });
  if (spot.sel !== null && typeof el.setSelectionRange === 'function') { try { el.setSelectionRange(spot.sel, spot.selEnd); } catch { /* not a text box */ } }
}

export function drawProjects(force) {
  if (!els && !build()) return;
  if (td.drag) { td.pending = true; return; }
  const key = JSON.stringify([lib.projectList, [...td.collapsed], todayIso(), td.focusPid]);
  if (!force && key === td.key) return;
  td.key = key;
  const spot = focusSpot() || (td.focusPid ? { pid: td.focusPid, tid: '', cls: 'td-addin', sel: null } : null);
  const list = lib.projectList.filter((p) => p && typeof p === 'object');
  td.drawing = true;
  try {
    if (!list.length) els.list.replaceChildren(h('p', { class: 'td-empty', text: 'No projects yet. Tap “+ New” to start one.' }));
    else els.list.replaceChildren(...list.map(projectEl));
    restoreFocus(spot);
  } finally {
    td.drawing = false;
  }
}

// ---- actions --------------------------------------------------------------------------------

function onClick(e) {
  const t = e.target;
  const proj = t.closest('.td-proj');
  if (!proj) return;
  const p = projectById(proj.dataset.pid);
  if (!p) return;
  if (t.closest('.td-caret')) {
    if (td.collapsed.has(p.id)) td.collapsed.delete(p.id); else td.collapsed.add(p.id);
    drawProjects();
    const c = els.list.querySelector(`.td-proj[data-pid="${CSS.escape(p.id)}"] .td-caret`);
    if (c) c.focus();
    return;
  }
  if (t.closest('.td-edit')) { openProjectWin(p.id); return; }
  const row = t.closest('.td-task');
  if (!row) return;
  const tid = row.dataset.tid;
  if (t.closest('.td-up')) { move(p.id, tid, -1); return; }
  if (t.closest('.td-down')) { move(p.id, tid, 1); return; }
  if (t.closest('.td-mail')) { openSummary({ pid: p.id, tid }); return; }
  if (t.closest('.td-handle, .td-tick')) return;
  openTaskWin(p.id, tid);
}

function onChange(e) {
  const tick = e.target.closest('.td-tick');
  if (!tick) return;
  const row = tick.closest('.td-task');
  const done = tick.checked;
  storeProjects(() => {
    const p = projectById(row.dataset.pid);
    const t = tasksOf(p).find((x) => x.id === row.dataset.tid);
    if (t) t.done = done;
  });
}

async function onSubmit(e) {
  e.preventDefault();
  const form = e.target.closest('.td-add');
  if (!form) return;
  const input = form.querySelector('.td-addin');
  const typed = input.value;
  const task = newTask(typed, uid());
  if (!task) return;
  const pid = form.dataset.pid;
  td.drafts.delete(pid);
  td.focusPid = pid;
  input.value = '';
  const ok = await storeProjects(() => {
    const p = projectById(pid);
    if (!p) return;
    if (!Array.isArray(p.tasks)) p.tasks = [];
    p.tasks.push(task);
  });
  if (!ok) {
    // the typed text comes back
    td.drafts.set(pid, typed);
    drawProjects(true);
  }
}

// Moves a task by one place (dir -1 or 1) and keeps the focus on what moved it.
function move(pid, tid, dir) {
  const p = projectById(pid);
  const tasks = tasksOf(p);
  const i = tasks.findIndex((t) => t.id === tid);
  const next = moveTo(tasks, i, i + dir);
  if (next === tasks) return;
  storeProjects(() => { p.tasks = next; });
}

function onKey(e) {
  const hd = e.target.closest('.td-handle');
  if (!hd || (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') || e.altKey || e.ctrlKey || e.metaKey) return;
  e.preventDefault();
  const row = hd.closest('.td-task');
  move(row.dataset.pid, row.dataset.tid, e.key === 'ArrowUp' ? -1 : 1);
}

// ---- dragging ---------------------------------------------------------------------------------

function scrollerOf(el) {
  for (let n = el.parentElement; n; n = n.parentElement) {
    const oy = getComputedStyle(n).overflowY;
    if ((oy === 'auto' || oy === 'scroll') && n.scrollHeight > n.clientHeight) return n;
  }
  return document.scrollingElement || document.documentElement;
}

function onPointerDown(e) {
  const hd = e.target.closest('.td-handle');
  if (!hd || td.drag) return;
  if (e.pointerType === 'mouse' && e.button !== 0) return;
  const row = hd.closest('.td-task');
  const ul = row.parentElement;
  e.preventDefault();
  hd.focus({ preventScroll: true });
  try { hd.setPointerCapture(e.pointerId); } catch { /* the pointer is gone already */ }
  td.drag = {
    pid: row.dataset.pid, row, ul, hd, id: e.pointerId, y: e.clientY, timer: 0,
    start: [...ul.children].map((r) => r.dataset.tid), scroller: scrollerOf(ul),
  };
  row.classList.add('td-dragging');
  hd.addEventListener('pointermove', onPointerMove);
  hd.addEventListener('pointerup', onPointerUp);
  hd.addEventListener('pointercancel', onPointerCancel);
  hd.addEventListener('lostpointercapture', onPointerCancel);
}

function place() {
  const d = td.drag;
  const others = [...d.ul.children].filter((r) => r !== d.row);
  const mids = others.map((r) => { const b = r.getBoundingClientRect(); return b.top + b.height / 2; });
  const at = dropIndex(mids, d.y);
  const kids = [...d.ul.children];
  const from = kids.indexOf(d.row);
  if (at === from) return;
  // the rows around it move, never the dragged row itself: taking it out of the
  // page would end its pointer capture
  if (at < from) d.row.after(...kids.slice(at, from));
  else d.row.before(...kids.slice(from + 1, at + 1));
}

function edgeBox(sc) {
  if (sc === document.scrollingElement || sc === document.documentElement) return { top: 0, bottom: window.innerHeight };
  const b = sc.getBoundingClientRect();
  return { top: b.top, bottom: b.bottom };
}

function edgeScroll() {
  const d = td.drag;
  if (!d) return;
  const box = edgeBox(d.scroller);
  const by = d.y < box.top + EDGE ? -EDGE_STEP : d.y > box.bottom - EDGE ? EDGE_STEP : 0;
  if (!by) { clearInterval(d.timer); d.timer = 0; return; }
  if (!d.timer) d.timer = setInterval(edgeScroll, EDGE_MS);
  d.scroller.scrollBy(0, by);
  place();
}

function onPointerMove(e) {
  const d = td.drag;
  if (!d || e.pointerId !== d.id) return;
  d.y = e.clientY;
  place();
  edgeScroll();
}

function endDrag() {
  const d = td.drag;
  if (!d) return null;
  clearInterval(d.timer);
  d.row.classList.remove('td-dragging');
  d.hd.removeEventListener('pointermove', onPointerMove);
  d.hd.removeEventListener('pointerup', onPointerUp);
  d.hd.removeEventListener('pointercancel', onPointerCancel);
  d.hd.removeEventListener('lostpointercapture', onPointerCancel);
  td.drag = null;
  td.pending = false;
  return d;
}

function onPointerUp(e) {
  const d = td.drag;
  if (!d || e.pointerId !== d.id) return;
  endDrag();
  const order = [...d.ul.children].map((r) => r.dataset.tid);
  const p = projectById(d.pid);
  if (!p || sameOrder(order, d.start)) { drawProjects(true); return; }
  storeProjects(() => {
    const byId = new Map(tasksOf(p).map((t) => [t.id, t]));
    // tasks added meanwhile elsewhere keep their place at the end
    const moved = order.map((id) => byId.get(id)).filter(Boolean);
    p.tasks = [...moved, ...tasksOf(p).filter((t) => !order.includes(t.id))];
  });
}

// A drag the system cancels puts the old order back.
function onPointerCancel(e) {
  const d = td.drag;
  if (!d || (e.pointerId !== undefined && e.pointerId !== d.id)) return;
  endDrag();
  drawProjects(true);
}

// ---- calendar dots and import ---------------------------------------------------------------

function dotsOf(date) {
  const { dots, tip } = taskDots(lib.projectList, date);
  return dots.map((d) => h('i', {
    class: 'td-dot' + (d.hollow ? ' hollow' : ''), style: '--pc:' + d.color, title: tip, 'data-nolang': '', 'aria-hidden': 'true',
  }));
}

const prevMarkers = typeof window.dayMarkers === 'function' ? window.dayMarkers : () => [];
window.dayMarkers = (date) => {
  const prev = prevMarkers(date);
  return [...(Array.isArray(prev) ? prev : [prev]), ...dotsOf(date)];
};

export function importProject(raw) {
  return importProjectRaw(raw, lib, { uid, saveProjects: lsPSave });
}

onRender('calendar', () => drawProjects());
Object.assign(window, { drawProjects, importProject });
