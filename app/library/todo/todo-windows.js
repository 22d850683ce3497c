// The To-Do List's windows: a project (name and colour), a task's details, and the
// e-mail summary of one task or the whole list with its copy button.

import { h } from '../../shell/dom.js';
import { dateText } from '../../shell/datefmt.js';
import { say, ask, plural, libDialog } from '../core/ui.js';
import { lib } from '../core/store.js';
import { uid } from '../core/ids.js';
import { isIso, fmtDate } from '../core/dates.js';
import { storeProjects } from './todo-store.js';
import { PALETTE, PRIORITIES, projectColor, tasksOf, taskSummary, listSummary, NAME_MAX, TITLE_MAX, ASSIGNEE_MAX } from './todo-core.js';

const projectById = (id) => lib.projectList.find((p) => p && p.id === id);
// Stores a change; once it is stored the window closes and the message shows.
async function storeAndClose(change, d, msg) {
  if (!(await storeProjects(change))) return;
  d.close();
  say(msg);
}

const field = (label, control) => h('label', { class: 'td-field' }, h('span', { class: 'td-flabel', text: label }), control);

// ---- project window ----------------------------------------------------------------------------

let pw = null;

function buildProject() {
  const d = libDialog('tdProjDlg', 'Project', 'td-dlg');
  const name = h('input', { type: 'text', id: 'tdProjName', maxLength: NAME_MAX, autocomplete: 'off' });
  const custom = h('input', { type: 'color', id: 'tdProjColor', 'aria-label': 'Custom color' });
  const swatches = h('div', { class: 'td-swatches', role: 'radiogroup', 'aria-label': 'Color theme' },
    ...PALETTE.map((c, i) => h('button', { type: 'button', role: 'radio', class: 'td-swatch', 'data-color': c, 'aria-label': `Color ${i + 1}`, title: `Color ${i + 1}`, style: '--pc:' + c })));
  pw = {
    d, name, custom, swatches,
    head: h('h2', { class: 'td-dh', id: 'tdProjHead' }),
    err: h('p', { class: 'td-err', role: 'alert', id: 'tdProjErr' }),
    del: h('button', { type: 'button', id: 'tdProjDel', class: 'btn danger', text: 'Delete Project', onclick: deleteProject }),
    id: null, color: PALETTE[0],
  };
  d.setAttribute('aria-labelledby', 'tdProjHead');
  const form = h('form', { class: 'td-form', onsubmit: (e) => { e.preventDefault(); saveProject(); } },
    pw.head,
    field('Project name', name), pw.err,
    h('div', { class: 'td-field' }, h('span', { class: 'td-flabel', text: 'Color theme' }), swatches,
      h('label', { class: 'td-custom' }, custom, h('span', { text: 'Custom color' }))),
    h('div', { class: 'td-actions' }, pw.del, h('span', { class: 'td-gap' }),
      h('button', { type: 'button', class: 'btn', id: 'tdProjCancel', text: 'Cancel', onclick: () => d.close() }),
      h('button', { type: 'submit', class: 'btn pri', id: 'tdProjSave', text: 'Save' })));
  d.replaceChildren(form);
  swatches.addEventListener('click', (e) => {
    const b = e.target.closest('[data-color]');
    if (b) pickColor(b.dataset.color);
  });
  custom.addEventListener('input', () => pickColor(custom.value));
}

function pickColor(c) {
  pw.color = projectColor(c);
  pw.custom.value = pw.color;
  for (const b of pw.swatches.querySelectorAll('[data-color]')) b.setAttribute('aria-checked', b.dataset.color === pw.color ? 'true' : 'false');
}

export function openProjectWin(id) {
  if (!pw) buildProject();
  const p = id ? projectById(id) : null;
  pw.id = p ? p.id : null;
  pw.head.textContent = p ? 'Edit project' : 'New project';
  pw.name.value = p ? String(p.name || '') : '';
  pw.err.textContent = '';
  pw.del.hidden = !p;
  pickColor(p ? p.color : PALETTE[lib.projectList.length % PALETTE.length]);
  if (!pw.d.open) pw.d.showModal();
  pw.name.focus();
}

async function saveProject() {
  const name = pw.name.value.trim().slice(0, NAME_MAX).trim();
  if (!name) {
    pw.err.textContent = 'Give the project a name.';
    pw.name.focus();
    return;
  }
  const id = pw.id;
  const color = pw.color;
  await storeAndClose(() => {
    const p = id ? projectById(id) : null;
    if (p) Object.assign(p, { name, color });
    else lib.projectList.push({ id: uid(), name, color, tasks: [] });
  }, pw.d, id ? 'Project updated.' : 'Project created.');
}

async function deleteProject() {
  const p = projectById(pw.id);
  if (!p) return;
  const n = tasksOf(p).length;
  const q = n ? `Delete “${p.name}” and its ${plural(n, 'task')}? This can’t be undone.` : `Delete “${p.name}”? This can’t be undone.`;
  if (!(await ask(q, 'Delete'))) return;
  await storeAndClose(() => { lib.projectList = lib.projectList.filter((x) => x !== p); }, pw.d, 'Project deleted.');
}

// ---- task window -------------------------------------------------------------------------------

let tw = null;

function buildTask() {
  const d = libDialog('tdTaskDlg', 'Task details', 'td-dlg');
  tw = {
    d,
    project: h('span', { id: 'tdTaskProject', 'data-nolang': '' }),
    title: h('input', { type: 'text', id: 'tdTaskTitle', maxLength: TITLE_MAX, autocomplete: 'off' }),
    err: h('p', { class: 'td-err', role: 'alert', id: 'tdTaskErr' }),
    due: h('input', { type: 'date', id: 'tdTaskDue' }),
    pri: h('select', { id: 'tdTaskPri' }, h('option', { value: '', text: 'Not set' }),
      ...PRIORITIES.slice().reverse().map((p) => h('option', { value: p.key, text: p.name }))),
    who: h('input', { type: 'text', id: 'tdTaskWho', maxLength: ASSIGNEE_MAX, autocomplete: 'off' }),
    desc: h('textarea', { id: 'tdTaskDesc', rows: 4 }),
    done: h('input', { type: 'checkbox', id: 'tdTaskDone' }),
    pid: null, tid: null,
  };
  d.setAttribute('aria-labelledby', 'tdTaskHead');
  const form = h('form', { class: 'td-form', onsubmit: (e) => { e.preventDefault(); saveTask(); } },
    h('h2', { class: 'td-dh', id: 'tdTaskHead', text: 'Task details' }),
    h('p', { class: 'td-of' }, 'Project: ', tw.project),
    field('Task', tw.title), tw.err,
    h('div', { class: 'td-row2' }, field('Due date', tw.due), field('Priority', tw.pri)),
    field('Assigned to', tw.who),
    field('Description', tw.desc),
    h('label', { class: 'td-check' }, tw.done, h('span', { text: 'Completed' })),
    h('div', { class: 'td-actions' },
      h('button', { type: 'button', id: 'tdTaskDel', class: 'btn danger', text: 'Delete Task', onclick: deleteTask }), h('span', { class: 'td-gap' }),
      h('button', { type: 'button', class: 'btn', id: 'tdTaskCancel', text: 'Cancel', onclick: () => d.close() }),
      h('button', { type: 'submit', class: 'btn pri', id: 'tdTaskSave', text: 'Save' })));
  d.replaceChildren(form);
}

const taskOf = (pid, tid) => tasksOf(projectById(pid)).find((t) => t.id === tid) || null;

export function openTaskWin(pid, tid) {
  const p = projectById(pid);
  const t = taskOf(pid, tid);
  if (!p || !t) return;
  if (!tw) buildTask();
  Object.assign(tw, { pid, tid });
  tw.project.textContent = p.name || '';
  tw.title.value = String(t.title || '');
  tw.err.textContent = '';
  tw.due.value = isIso(t.due) ? t.due : '';
  tw.pri.value = PRIORITIES.some((x) => x.key === t.priority) ? t.priority : '';
  tw.who.value = String(t.assignee || '');
  tw.desc.value = String(t.desc || '');
  tw.done.checked = t.done === true;
  if (!tw.d.open) tw.d.showModal();
  tw.title.focus();
}

async function saveTask() {
  const title = tw.title.value.trim().slice(0, TITLE_MAX).trim();
  if (!title) {
    tw.err.textContent = 'The task needs a name.';
    tw.title.focus();
    return;
  }
  const { pid, tid } = tw;
  const vals = {
    title,
    done: tw.done.checked,
    due: isIso(tw.due.value) ? tw.due.value : '',
    priority: tw.pri.value,
    assignee: tw.who.value.trim().slice(0, ASSIGNEE_MAX).trim(),
    desc: tw.desc.value,
  };
  await storeAndClose(() => { const t = taskOf(pid, tid); if (t) Object.assign(t, vals); }, tw.d, 'Task saved.');
}

async function deleteTask() {
  const { pid, tid } = tw;
  if (!(await ask('Delete this task?', 'Delete'))) return;
  await storeAndClose(() => {
    const p = projectById(pid);
    if (p) p.tasks = tasksOf(p).filter((t) => t.id !== tid);
  }, tw.d, 'Task deleted.');
}

// ---- e-mail summary --------------------------------------------------------------------------

let sw = null;

function buildSummary() {
  const d = libDialog('tdMailDlg', 'Email summary', 'td-dlg td-mail-dlg');
  sw = {
    d,
    text: h('textarea', { id: 'tdSumText', class: 'td-sum', readOnly: true, rows: 14, 'aria-label': 'Email summary', spellcheck: false }),
  };
  d.setAttribute('aria-labelledby', 'tdMailHead');
  d.replaceChildren(
    h('h2', { class: 'td-dh', id: 'tdMailHead', text: 'Email summary' }),
    h('p', { class: 'td-note', text: 'Formatted and ready to paste into an email.' }),
    sw.text,
    h('div', { class: 'td-actions' }, h('span', { class: 'td-gap' }),
      h('button', { type: 'button', class: 'btn', id: 'tdSumClose', text: 'Close', onclick: () => d.close() }),
      h('button', { type: 'button', class: 'btn pri', id: 'tdSumCopy', text: '📋 Copy to Clipboard', onclick: copySummary })));
}

// what: {pid, tid} for one task, null for the whole list
export function openSummary(what) {
  let text;
  if (what) {
    const p = projectById(what.pid);
    const t = taskOf(what.pid, what.tid);
    if (!p || !t) return;
    text = taskSummary(p, t, (iso) => dateText(iso, { long: true }));
  } else {
    text = listSummary(lib.projectList, (iso) => fmtDate(iso));
  }
  // the box is the user's text to send: it is put in the chosen language here
  if (typeof window.trSummary === 'function') text = window.trSummary(text);
  if (!sw) buildSummary();
  sw.text.value = text;
  if (!sw.d.open) sw.d.showModal();
  sw.text.focus();
  sw.text.select();
}

async function copySummary() {
  const text = sw.text.value;
  let ok = false;
  try {
    if (!navigator.clipboard || typeof navigator.clipboard.writeText !== 'function') throw new Error('no clipboard');
    await navigator.clipboard.writeText(text);
    ok = true;
  } catch {
    sw.text.focus();
    sw.text.select();
    try { ok = document.execCommand('copy'); } catch { ok = false; }
  }
  say(ok ? 'Summary copied. Paste it into your email.' : 'Couldn’t copy automatically. Select the text and press Ctrl+C.', null, ok ? 3000 : 6000);
}
