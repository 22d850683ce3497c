// The Bible Studies window (the list with search, filter, cards, the file) and the
// study editor. Opening a study in Bible Mode goes through LibraryPage.openStudy.
import { h } from '../../shell/dom.js';
import { exportFile } from '../../shell/download.js';
import {
  FILE_MAX, MSG, studyList, filterStudies, displayName, isSlotId, isOwnId, checkEditor, cloneStudy, newStudyId,
  coveredCount, exportName, exportText, importText, cleanText,
} from './studies-core.js';
import { studies, saveStudies, marksStore, marksChanged, flushMarks, replaceMarks } from './studies-store.js';

const say = (m) => { if (typeof window.say === 'function') window.say(m); };
const ask = (q, label) => (typeof window.ask === 'function' ? window.ask(q, label) : Promise.resolve(window.confirm(q)));
const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;
const openAt = (id, i) => window.LibraryPage.openStudy(id, i);

// A click on the backdrop (outside the window's box) closes it.
function closeOnOutside(dlg) {
  dlg.addEventListener('click', (e) => {
    if (e.target !== dlg) return;
    const r = dlg.getBoundingClientRect();
    if (e.clientX < r.left || e.clientX > r.right || e.clientY < r.top || e.clientY > r.bottom) dlg.close();
  });
}

// ---- the list window ----------------------------------------------------------------------

const L = { q: '', filter: 'all', shown: new Set(), dlg: null };

function buildList() {
  const q = h('input', {
    type: 'search', id: 'bsQ', class: 'bs-q', autocomplete: 'off',
    placeholder: '🔎 Search by topic, verse or code, e.g. Heaven, John 14 or TK', 'aria-label': 'Search studies',
  });
  const filter = h('select', { id: 'bsFilter', class: 'bs-filter', 'aria-label': 'Which studies' },
    h('option', { value: 'all', text: 'All studies' }),
    h('option', { value: 'ready', text: 'Ready-made (1–30)' }),
    h('option', { value: 'own', text: 'Your studies' }));
  const file = h('input', { type: 'file', id: 'bsFile', accept: '.json,application/json', hidden: true });
  let timer = 0;
  q.addEventListener('input', () => { clearTimeout(timer); timer = setTimeout(() => { L.q = q.value; drawList(); }, 180); });
  filter.addEventListener('change', () => { L.filter = filter.value; drawList(); });
  file.addEventListener('change', () => { const f = file.files && file.files[0]; file.value = ''; if (f) importStudies(f); });
  const dlg = h('dialog', { id: 'bsDlg', class: 'lib-dlg bs-dlg', 'aria-labelledby': 'bsHead' },
    h('div', { class: 'bs-top' },
      h('h2', { id: 'bsHead', class: 'bs-h', text: '📖 Bible Studies (chain references)' }),
      h('button', { type: 'button', id: 'bsClose', class: 'bs-x', 'aria-label': 'Close', text: '✕', onclick: () => dlg.close() })),
    h('p', { class: 'bs-note', text: '30 ready-made studies, Lessons 31 and 32 for your own, and any study you add. Tap a study to teach it step by step in Bible Mode.' }),
    h('div', { class: 'bs-tools' }, q, filter,
      h('button', { type: 'button', id: 'bsNew', class: 'btn pri', text: '+ New study', onclick: () => openEditor(null) }),
      h('button', { type: 'button', id: 'bsExport', class: 'btn', title: 'Save your own studies and teaching marks to a file', text: 'Export', onclick: exportStudies }),
      h('button', { type: 'button', id: 'bsImport', class: 'btn', title: 'Add studies and marks from a file made by Export', text: 'Import', onclick: () => file.click() }),
      file),
    h('p', { id: 'bsCount', class: 'bs-count', role: 'status' }),
    h('div', { id: 'bsBody', class: 'bs-body' }));
  closeOnOutside(dlg);
  L.dlg = dlg;
  L.qEl = q;
  L.filterEl = filter;
  document.body.append(dlg);
}

export function openStudiesWindow() {
  if (!L.dlg) buildList();
  drawList();
  if (!L.dlg.open) L.dlg.showModal();
}

export const closeStudiesWindow = () => { if (L.dlg && L.dlg.open) L.dlg.close(); };
export const studiesWindowOpen = () => !!(L.dlg && L.dlg.open);

export function drawList() {
  if (!L.dlg) return;
  const all = studyList(studies());
  const list = filterStudies(all, { q: L.q, filter: L.filter });
  const filtered = !!L.q.trim() || L.filter !== 'all';
  L.dlg.querySelector('#bsCount').textContent = filtered ? `Showing ${list.length} of ${all.length}` : plural(all.length, 'study', 'studies');
  const body = L.dlg.querySelector('#bsBody');
  body.textContent = '';
  if (!list.length) {
    body.append(h('p', { class: 'bs-empty', text: `No study matches “${L.q.trim()}”. Try a topic, a verse or a code.` }));
    return;
  }
  const s = marksStore().s;
  const own = list.filter((x) => !x.ready), ready = list.filter((x) => x.ready);
  if (own.length) body.append(group('Your studies', 'Lessons 31 and 32 and any study you add or clone', own, s));
  if (ready.length) body.append(group('Ready-made studies', 'Lessons 1 to 30', ready, s));
}

function group(title, note, items, s) {
  return h('section', { class: 'bs-group', 'aria-label': title },
    h('h3', { class: 'bs-gh', text: title }), h('p', { class: 'bs-gnote', text: note }),
    h('ul', { class: 'bs-cards', role: 'list' }, items.map((st) => card(st, s))));
}

function card(st, s) {
  const n = st.steps.length;
  const covered = coveredCount(st, s);
  const marks = (s[st.id] && s[st.id].st) || {};
  const eyebrow = h('div', { class: 'bs-eyebrow' }, h('span', { text: st.lesson ? `Lesson ${st.lesson}` : 'My study' }));
  if (st.prefix) eyebrow.append(h('span', { class: 'bs-prefix', 'data-nolang': '', title: `Step codes in this study start with ${st.prefix}`, text: st.prefix }));
  if (!st.ready) eyebrow.append(h('span', { class: 'bs-tag', text: isSlotId(st.id) ? 'Your lesson' : 'Yours' }));
  const li = h('li', { class: 'bs-card' + (n ? ' bs-has' : ''), dataset: { id: st.id } }, eyebrow,
    h('h4', { class: 'bs-name', 'data-nolang': st.ready || (!st.title && isSlotId(st.id)) ? undefined : '', text: displayName(st) }));
  if (n) {
    li.append(h('p', { class: 'bs-meta' }, `${plural(n, 'step', 'steps')} · starts at `, h('span', { 'data-nolang': '', text: st.steps[0].ref })));
  } else {
    li.append(h('p', { class: 'bs-meta', text: 'Empty: add your own chain of verses.' }));
  }
  if (covered) {
    li.append(h('div', { class: 'bs-bar', role: 'presentation' }, h('span', { style: { width: `${Math.round((covered / n) * 100)}%` } })),
      h('p', { class: 'bs-prog', text: `✓ ${covered} of ${n} covered` }));
  }
  const acts = h('div', { class: 'bs-acts' });
  if (!n) {
    acts.append(h('button', { type: 'button', class: 'btn pri bs-add', text: '+ Add verses', onclick: () => openEditor(st) }));
  } else {
    const showing = L.shown.has(st.id);
    acts.append(
      h('button', { type: 'button', class: 'btn pri bs-open', title: 'Open in Bible Mode', text: '▶ Open', onclick: () => openAt(st.id, 0) }),
      h('button', { type: 'button', class: 'btn bs-steps-btn', 'aria-expanded': String(showing), text: showing ? 'Hide steps' : 'Steps', onclick: () => { if (showing) L.shown.delete(st.id); else L.shown.add(st.id); drawList(); } }));
  }
  if (!st.ready) acts.append(h('button', { type: 'button', class: 'btn bs-edit', text: 'Edit', onclick: () => openEditor(st) }));
  if (n) acts.append(h('button', { type: 'button', class: 'btn bs-clone', title: 'Make your own copy to change', text: 'Clone', onclick: () => cloneAndEdit(st) }));
  li.append(acts);
  if (n && L.shown.has(st.id)) {
    li.append(h('ol', { class: 'bs-steplist' }, st.steps.map((x, i) => {
      const m = marks[x.sid] || {};
      return h('li', {},
        h('button', { type: 'button', class: 'bs-step' + (m.c ? ' covered' : '') + (m.h ? ' hl' : ''), onclick: () => openAt(st.id, i) },
          h('span', { class: 'bs-stepref', 'data-nolang': '', text: x.ref }), ' ',
          h('span', { class: 'bs-stepcode', 'data-nolang': '', text: x.code }),
          m.c ? h('span', { class: 'bs-mk', 'aria-label': 'Covered', text: ' ✓' }) : null,
          m.h ? h('span', { class: 'bs-mk', 'aria-label': 'Highlighted', text: ' ★' }) : null));
    })));
  }
  // A click elsewhere on a card with steps opens the study at its first step.
  if (n) li.addEventListener('click', (e) => { if (!e.target.closest('button, a, input, select')) openAt(st.id, 0); });
  return li;
}

// ---- the file ---------------------------------------------------------------------------

export function exportStudies() {
  flushMarks();
  if (exportFile(exportName(), exportText(studies(), marksStore().s))) say('Bible studies saved to a file.');
}

export async function importStudies(file) {
  if (file.size > FILE_MAX) { say(MSG.tooLarge); return; }
  let text;
  try { text = await file.text(); } catch { say('Couldn’t read that file.'); return; }
  const res = importText(text, studies(), marksStore().s);
  if (res.error) { say(res.error); return; }
  if (!saveStudies(res.items)) return;
  replaceMarks(res.s);
  drawList();
  say(MSG.imported(res.added, res.updated));
}

// ---- the editor ---------------------------------------------------------------------------

const E = { dlg: null, study: null };

function buildEditor() {
  const f = {
    head: h('h2', { id: 'bsEdHead', class: 'bs-h' }),
    lesson: h('input', { type: 'number', id: 'bsEdLesson', min: 1, max: 999, step: 1, inputMode: 'numeric' }),
    title: h('input', { type: 'text', id: 'bsEdTitle', maxLength: 120, placeholder: 'e.g. The Love of God' }),
    prefix: h('input', { type: 'text', id: 'bsEdPrefix', maxLength: 12, placeholder: 'e.g. LG' }),
    rows: h('ol', { id: 'bsEdRows', class: 'bs-rows' }),
    msg: h('p', { id: 'bsEdMsg', class: 'bs-msg', role: 'alert' }),
    del: h('button', { type: 'button', id: 'bsEdDel', class: 'btn danger', text: 'Delete' }),
  };
  const field = (label, el) => h('label', { class: 'bs-field' }, h('span', { class: 'bs-lbl', text: label }), el);
  const dlg = h('dialog', { id: 'bsEd', class: 'lib-dlg bs-ed', 'aria-labelledby': 'bsEdHead' },
    h('div', { class: 'bs-top' }, f.head),
    h('div', { class: 'bs-edbody' },
      h('div', { class: 'bs-three' }, field('Lesson number', f.lesson), field('Title', f.title), field('Code prefix', f.prefix)),
      h('p', { class: 'bs-note', text: 'Each step is one reference, such as John 3:16, Isaiah 65:17,21-23 or Luke 23:54-56; 24:1. A step without a code gets the prefix and its number.' }),
      f.rows,
      h('button', { type: 'button', id: 'bsEdAdd', class: 'btn', text: '+ Add step', onclick: () => { const r = addRow({}); r.querySelector('.bs-code').focus(); } })),
    h('div', { class: 'bs-foot' }, f.msg,
      h('div', { class: 'bs-btns' }, f.del,
        h('button', { type: 'button', id: 'bsEdCancel', class: 'btn', text: 'Cancel', onclick: () => dlg.close() }),
        h('button', { type: 'button', id: 'bsEdSave', class: 'btn pri', text: 'Save', onclick: saveEditor }))));
  f.del.addEventListener('click', deleteFromEditor);
  closeOnOutside(dlg);
  E.dlg = dlg;
  E.f = f;
  document.body.append(dlg);
}

function addRow(step) {
  const row = h('li', { class: 'bs-row', dataset: { sid: step.sid || '' } },
    h('input', { type: 'text', class: 'bs-code', maxLength: 16, placeholder: 'Code', 'aria-label': 'Code', value: step.code || '' }),
    h('input', { type: 'text', class: 'bs-ref', maxLength: 120, placeholder: 'Reference, e.g. John 3:16', 'aria-label': 'Reference', value: step.ref || '' }),
    h('button', { type: 'button', class: 'bs-mv', 'aria-label': 'Move up', text: '▲', onclick: () => { if (row.previousElementSibling) row.previousElementSibling.before(row); } }),
    h('button', { type: 'button', class: 'bs-mv', 'aria-label': 'Move down', text: '▼', onclick: () => { if (row.nextElementSibling) row.nextElementSibling.after(row); } }),
    h('button', { type: 'button', class: 'bs-mv', 'aria-label': 'Remove step', text: '✕', onclick: () => row.remove() }));
  E.f.rows.append(row);
  return row;
}

// Opens the editor on a study (null for a new one). A ready-made study is cloned first.
export function openEditor(st) {
  if (st && st.ready) { cloneAndEdit(st); return; }
  if (!E.dlg) buildEditor();
  const f = E.f;
  const slot = !!st && isSlotId(st.id);
  E.study = st;
  f.head.textContent = !st ? 'New study' : slot ? `Lesson ${st.lesson}: your own study` : 'Edit study';
  f.lesson.value = st && st.lesson ? String(st.lesson) : '';
  f.lesson.disabled = slot;
  f.title.value = st ? st.title : '';
  f.prefix.value = st ? st.prefix : '';
  f.rows.textContent = '';
  for (const s of st && st.steps.length ? st.steps : [{}]) addRow(s);
  f.msg.textContent = '';
  f.del.textContent = slot ? 'Clear slot' : 'Delete';
  f.del.hidden = !st || (slot && st.empty) || (slot && !st.title && !st.steps.length);
  if (!E.dlg.open) E.dlg.showModal();
  f.title.focus();
}

function saveEditor() {
  const f = E.f;
  const rows = [...f.rows.querySelectorAll('.bs-row')].map((r) => ({
    sid: r.dataset.sid, code: r.querySelector('.bs-code').value, ref: r.querySelector('.bs-ref').value,
  }));
  const now = Date.now();
  const res = checkEditor({ title: f.title.value, prefix: f.prefix.value, rows }, now);
  if (res.error) {
    f.msg.textContent = res.error;
    if (res.field === 'title') f.title.focus();
    return;
  }
  const old = E.study;
  const slot = !!old && isSlotId(old.id);
  const lesson = Math.trunc(Number(f.lesson.value));
  const study = {
    id: old && (slot || isOwnId(old.id)) ? old.id : newStudyId(now),
    lesson: slot ? old.lesson : Number.isFinite(lesson) ? Math.min(999, Math.max(0, lesson)) : 0,
    title: cleanText(f.title.value, 120), prefix: cleanText(f.prefix.value, 12), steps: res.steps,
    created: old && old.created ? old.created : now, updated: now,
  };
  if (old && old.from) study.from = old.from;
  if (!putStudy(study)) return;
  E.dlg.close();
  showSteps(study.id);
  say('Study saved.');
}

function putStudy(study) {
  const list = studies();
  const i = list.findIndex((x) => x.id === study.id);
  if (i >= 0) list[i] = study;
  else list.push(study);
  return saveStudies(list);
}

// The list window open with a study's steps shown.
function showSteps(id) {
  L.shown.add(id);
  openStudiesWindow();
  const el = L.dlg.querySelector(`.bs-card[data-id="${CSS.escape(id)}"]`);
  if (el) el.scrollIntoView({ block: 'nearest' });
}

async function deleteFromEditor() {
  const st = E.study;
  if (!st) return;
  const slot = isSlotId(st.id);
  const ok = slot
    ? await ask(`Clear Lesson ${st.lesson}? Its steps and teaching marks are removed.`, 'Clear')
    : await ask(`Delete “${displayName(st)}” and its teaching marks?`, 'Delete');
  if (!ok) return;
  if (!saveStudies(studies().filter((x) => x.id !== st.id))) return;
  const s = marksStore().s;
  if (s[st.id]) { delete s[st.id]; marksChanged(); flushMarks(); }
  E.dlg.close();
  drawList();
  say(slot ? 'Slot cleared.' : 'Study deleted.');
}

export function cloneAndEdit(src) {
  const copy = cloneStudy(src);
  if (!putStudy(copy)) return;
  L.q = '';
  L.filter = 'all';
  if (L.dlg) { L.qEl.value = ''; L.filterEl.value = 'all'; }
  showSteps(copy.id);
  openEditor(copy);
}
