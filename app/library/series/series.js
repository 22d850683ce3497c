// The Series window: the series list on the left; on the right the details form and
// the table of the series' sermons with its item panel. Every change of a series is
// stored at once; a write the storage refuses puts the series back as stored.
//
// Publishes drawSeries, importSeries(raw, idMap), srCloseForStudio(), srOpen(id).
// Calls, when present: seriesChanged() of the search after every save and delete,
// open_(sermon) for a linked sermon.

import '../../assets/planning.css';
import { h } from '../../shell/dom.js';
import { say, ask, narrow, libDialog, userSection as section } from '../core/ui.js';
import { lib, committed, failReason, lsSrSave, lsSave, sermonById, seriesById, delSeries, restoreDocs, clone } from '../core/store.js';
import { uid } from '../core/ids.js';
import { todayIso } from '../core/dates.js';
import { attachSuggest } from '../sermons/suggest.js';
import { importSeriesRaw } from '../backup/backup-apply.js';
import {
  ITEM_STATUSES, ITEM_KEYS, LIMITS, HINTS, itemStatus, progressOf, rowLine, progressText, subLine, seriesRows, titleTaken,
  suggestions, panelState, newItem, itemView, detailsOf, detailsDirty, previews, moved, sermonFromItem,
} from './series-core.js';

const st = { q: '', sel: null, isNew: false, panel: null };
// panel: null, or {editId} (editId '' while adding)
let dlg = null;
let els = null;
let sug = null;
const collator = new Intl.Collator();
const call = (name, ...a) => { const f = window[name]; if (typeof f === 'function') { try { return f(...a); } catch (e) { console.error(e); } } return undefined; };

function changed() {
  call('seriesChanged');
  if (typeof window.render === 'function') window.render(); else drawSeries();
}

const field = (id, label, input) => h('label', { class: 'sv-field', for: id }, h('span', { class: 'sv-lbl', text: label }), input);
const box = (id, max, rows) => (rows
  ? h('textarea', { id, rows, maxlength: max, spellcheck: 'true' })
  : h('input', { id, type: 'text', maxlength: max, autocomplete: 'off' }));

function build() {
  dlg = libDialog('seriesDlg', 'Series', 'mg-dlg sr-dlg');
  const search = h('input', { id: 'srSearch', type: 'search', placeholder: 'Search series…', 'aria-label': 'Search series', autocomplete: 'off' });
  search.addEventListener('input', () => { st.q = search.value; drawList(); });
  const f = {
    title: box('srTitle', LIMITS.title), theme: box('srTheme', LIMITS.theme), passage: box('srPassage', LIMITS.passage),
    desc: box('srDesc', LIMITS.desc, 3), notes: box('srNotes', LIMITS.notes, 6),
  };
  const details = section('details', 'Series details',
    field('srTitle', 'Series title', f.title), field('srTheme', 'Main theme', f.theme),
    field('srPassage', 'Central Bible passage', f.passage), field('srDesc', 'Description', f.desc));
  const notes = section('notes', 'Series notes', field('srNotes', 'Series notes', f.notes));
  const form = h('form', { id: 'srForm', class: 'mg-form', onsubmit: (e) => { e.preventDefault(); saveDetails(); } }, details, notes);
  form.addEventListener('input', drawPreviews);
  els = {
    search, f, details, notes, form,
    back: h('button', { type: 'button', class: 'mg-back', text: '‹ Series', onclick: () => { st.sel = null; st.isNew = false; st.panel = null; draw(); } }),
    list: h('div', { id: 'srList', class: 'mg-list', role: 'list' }),
    hint: h('p', { class: 'mg-hint', text: 'Pick a series on the left, or tap “+ New series” to start one.' }),
    head: h('h3', { id: 'srFormHead', class: 'mg-title' }),
    main: h('button', { type: 'button', id: 'srMain', class: 'btn pri', onclick: onMain }),
    cancel: h('button', { type: 'button', id: 'srCancel', class: 'btn', text: 'Cancel', onclick: onCancel }),
    del: h('button', { type: 'button', id: 'srDelete', class: 'btn danger', text: 'Delete series', onclick: onDelete }),
    items: h('section', { id: 'srItems', class: 'sr-items', 'aria-label': 'Sermons of this series' }),
    pane: h('div', { id: 'srPane', class: 'mg-pane' }),
  };
  dlg.replaceChildren(
    h('div', { class: 'mg-top' },
      els.back,
      h('h2', { class: 'mg-h', text: '📚 Series' }),
      h('button', { type: 'button', id: 'srClose', class: 'icon-btn', title: 'Close', 'aria-label': 'Close', text: '✕', onclick: () => closeWin() })),
    h('div', { class: 'mg-split' },
      h('div', { class: 'mg-left' },
        h('div', { class: 'mg-find' }, search, h('button', { type: 'button', id: 'srNew', class: 'btn', text: '+ New series', onclick: newSeries })),
        els.list),
      els.pane));
  dlg.addEventListener('cancel', (e) => { if (st.panel) { e.preventDefault(); closePanel(); } });
  els.list.addEventListener('click', (e) => { const r = e.target.closest('.sr-row'); if (r) pick(r.dataset.id); });
  els.list.addEventListener('keydown', (e) => {
    const r = e.target.closest('.sr-row');
    if (r && (e.key === 'Enter' || e.key === ' ')) { e.preventDefault(); pick(r.dataset.id); }
  });
}

const current = () => (st.sel ? seriesById(st.sel) || null : null);
const formOn = () => st.isNew || !!current();

// ---- list ------------------------------------------------------------------------

function drawList() {
  const today = todayIso();
  const rows = seriesRows(lib.seriesList, st.q, collator);
  if (!rows.length) {
    els.list.removeAttribute('role');
    els.list.replaceChildren(h('p', { class: 'lib-empty', text: lib.seriesList.length ? 'No series match.' : 'No series yet — tap “+ New series” to add one.' }));
    return;
  }
  els.list.setAttribute('role', 'list');
  els.list.replaceChildren(...rows.map((s) => {
    const pr = progressOf(s, sermonById, today);
    const on = s.id === st.sel;
    const sub = subLine(s);
    return h('div', { class: 'mg-row sr-row' + (on ? ' on' : ''), role: 'listitem', tabindex: 0, 'data-id': s.id, 'aria-current': on ? 'true' : null },
      h('span', { class: 'mg-name', text: s.title, 'data-nolang': '' }),
      sub ? h('span', { class: 'mg-meta', text: sub, 'data-nolang': '' }) : null,
      bar(pr.pct),
      h('span', { class: 'mg-meta', text: rowLine(pr) }));
  }));
}

const bar = (pct) => h('span', { class: 'sr-bar', role: 'presentation' }, h('span', { style: 'width:' + pct + '%' }));

// ---- details form ------------------------------------------------------------------

function formValues() {
  const o = {};
  for (const k of Object.keys(els.f)) o[k] = els.f[k].value;
  return o;
}

function fillForm(s) {
  for (const k of Object.keys(els.f)) els.f[k].value = s ? String(s[k] ?? '') : '';
  const open = !s;
  els.details.open = open;
  els.notes.open = open;
  drawPreviews();
}

function drawPreviews() {
  const p = previews(formValues());
  els.form.querySelector('[data-prev="details"]').textContent = p.details;
  els.form.querySelector('[data-prev="notes"]').textContent = p.notes;
}

function draw() {
  if (!dlg) return;
  drawList();
  const detail = formOn() && narrow();
  dlg.classList.toggle('detail', detail);
  els.back.hidden = !detail;
  if (!formOn()) {
    els.main.textContent = 'Add Series';
    els.pane.replaceChildren(els.hint, h('div', { class: 'mg-actions' }, els.main));
    return;
  }
  els.head.textContent = st.isNew ? 'Add a series' : 'Edit series';
  els.main.textContent = st.isNew ? 'Save Series' : 'Save Changes';
  els.del.hidden = st.isNew;
  if (els.pane.firstChild !== els.head) {
    els.pane.replaceChildren(els.head, els.form, h('div', { class: 'mg-actions' }, els.main, els.cancel, els.del), els.items);
  }
  drawItems();
}

function pick(id) {
  st.sel = id;
  st.isNew = false;
  st.panel = null;
  fillForm(current());
  draw();
}

function newSeries() {
  st.sel = null;
  st.isNew = true;
  st.panel = null;
  fillForm(null);
  draw();
  els.f.title.focus();
}

function onMain() {
  if (!formOn()) { newSeries(); return; }
  saveDetails();
}

function onCancel() {
  const s = current();
  if (s) fillForm(s); else { st.isNew = false; st.sel = null; }
  st.panel = null;
  draw();
}

async function saveDetails() {
  const v = detailsOf(formValues());
  const s = current();
  if (!v.title) { els.details.open = true; els.f.title.focus(); return false; }
  if (titleTaken(lib.seriesList, v.title, s ? s.id : null)) {
    els.details.open = true;
    els.f.title.focus();
    say('You already have a series with that title.');
    return false;
  }
  const before = s ? clone(s) : null;
  let rec = s;
  if (s) Object.assign(s, v);
  else { rec = { id: uid(), ...v, items: [] }; lib.seriesList.push(rec); }
  lib.lastSaveOk = true;
  const ok = await committed(() => lsSrSave());
  if (!ok) {
    if (s) { for (const k of Object.keys(v)) s[k] = before[k]; } else lib.seriesList = lib.seriesList.filter((x) => x !== rec);
    lsSrSave();
    say('Couldn’t save that. ' + failReason());
    draw();
    return false;
  }
  const wasNew = st.isNew;
  st.sel = rec.id;
  st.isNew = false;
  fillForm(rec);
  changed();
  say('Saved “' + rec.title + '”.', null, 3000);
  if (wasNew) {
    els.details.open = false;
    const add = document.getElementById('srAdd');
    if (add) add.focus();
  }
  return true;
}

async function onDelete() {
  const s = current();
  if (!s) return;
  if (!(await ask('Delete the series “' + s.title + '”? Its sermons stay in your library.', 'Delete'))) return;
  const r = await delSeries(s.id);
  if (!r.ok) { say('Couldn’t delete it.'); return; }
  st.sel = null;
  st.panel = null;
  changed();
  say('Deleted “' + s.title + '”.', async () => { await restoreDocs(r.snaps); call('seriesChanged'); });
}

// ---- the series' sermons -------------------------------------------------------------

// Applies one change to the items and stores it; a refused write puts back the
// items as stored and says why.
async function changeItems(s, change) {
  const before = clone(s.items || []);
  if (!Array.isArray(s.items)) s.items = [];
  change(s);
  drawItems();
  lib.lastSaveOk = true;
  const ok = await committed(() => lsSrSave());
  if (!ok) {
    s.items = before;
    lsSrSave();
    say('Couldn’t save that. ' + failReason());
  }
  changed();
  return ok;
}

function drawItems() {
  const s = current();
  if (!s) {
    els.items.replaceChildren(h('p', { class: 'mg-hint-s', text: 'Save the series first, then you can add its sermons.' }));
    return;
  }
  const today = todayIso();
  const items = Array.isArray(s.items) ? s.items.filter(Boolean) : [];
  const pr = progressOf(s, sermonById, today);
  const kids = [
    h('div', { class: 'sr-ihead' },
      h('h3', { class: 'mg-sub', text: 'Sermons in this series' }),
      h('button', { type: 'button', id: 'srAdd', class: 'btn pri sr-add', title: 'Add a sermon', 'aria-label': 'Add a sermon', 'aria-expanded': String(!!st.panel), text: '+', onclick: togglePanel })),
  ];
  if (st.panel) {
    // a redraw keeps the open panel and what is typed in it
    const key = s.id + '\u0001' + st.panel.editId;
    if (!els.panel || els.panelKey !== key || els.panelFor !== s) { els.panel = panelEl(s); els.panelKey = key; els.panelFor = s; }
    kids.push(els.panel);
  } else els.panel = null;
  kids.push(h('p', { id: 'srProgress', class: 'sr-progress', text: progressText(pr) }), bar(pr.pct));
  if (!items.length) kids.push(h('p', { class: 'lib-empty', text: 'No sermons yet. Tap the + button to add the first one.' }));
  else {
    kids.push(h('div', { class: 'sr-tablebox' }, h('table', { id: 'srTable', class: 'sr-table' },
      h('thead', null, h('tr', null, ...['Part', 'Sermon', 'Scripture', 'Status', ''].map((t) => h('th', { scope: 'col', text: t })))),
      h('tbody', null, ...items.map((it, i) => itemRow(s, it, i, items.length, today))))));
  }
  const focus = document.activeElement && els.items.contains(document.activeElement) ? document.activeElement.id : '';
  els.items.replaceChildren(...kids);
  if (focus) { const el = document.getElementById(focus); if (el) el.focus(); }
}

function itemRow(s, it, i, n, today) {
  const sermon = it.sermonId ? sermonById(it.sermonId) : null;
  const v = itemView(it, sermon, today);
  const info = ITEM_STATUSES[v.status];
  const title = v.linked
    ? h('button', { type: 'button', class: 'sr-open', title: 'Open this sermon', text: v.title || 'Untitled sermon', 'data-nolang': '', onclick: () => call('open_', sermon) })
    : h('button', { type: 'button', class: 'sr-open', title: 'Edit this planned sermon', text: v.title || 'Untitled sermon', 'data-nolang': '', onclick: () => openPanel(it.id) });
  let status;
  if (v.linked) {
    status = h('span', { class: 'sr-pill', title: 'Follows the sermon in your library', style: 'background:' + info.bg + ';color:' + info.fg, text: info.name });
  } else {
    status = h('select', { id: 'srSt-' + it.id, class: 'sr-stsel', 'aria-label': 'Status', onchange: (e) => setStatus(s, it.id, e.target.value) },
      ...ITEM_KEYS.map((k) => h('option', { value: k, text: ITEM_STATUSES[k].name, selected: k === v.status })));
  }
  const btn = (cls, label, tip, dis, fn) => h('button', { type: 'button', id: cls + '-' + it.id, class: 'icon-btn ' + cls, text: label, title: tip, 'aria-label': tip, disabled: dis, onclick: fn });
  return h('tr', { 'data-id': it.id, class: v.linked ? 'linked' : 'planned' },
    h('td', { class: 'sr-part', text: String(i + 1) }),
    h('td', null, title, v.linked ? null : h('span', { class: 'sr-note', text: ' · not in library yet' })),
    h('td', { class: 'sr-scr', text: v.scripture, 'data-nolang': '' }),
    h('td', null, status),
    h('td', { class: 'sr-btns' },
      btn('sr-up', '↑', 'Move up', i === 0, () => move(s, it.id, -1)),
      btn('sr-down', '↓', 'Move down', i === n - 1, () => move(s, it.id, 1)),
      btn('sr-rm', '✕', 'Remove', false, () => removeItem(s, it.id))));
}

function setStatus(s, id, status) {
  return changeItems(s, (x) => { const it = x.items.find((y) => y && y.id === id); if (it) it.status = ITEM_KEYS.includes(status) ? status : 'planned'; });
}

async function move(s, id, d) {
  const cls = d < 0 ? 'sr-up-' : 'sr-down-';
  await changeItems(s, (x) => { x.items = moved(x.items, x.items.findIndex((y) => y && y.id === id), d); });
  const same = document.getElementById(cls + id);
  const other = document.getElementById((d < 0 ? 'sr-down-' : 'sr-up-') + id);
  if (same && !same.disabled) same.focus(); else if (other) other.focus();
}

async function removeItem(s, id) {
  const at = s.items.findIndex((y) => y && y.id === id);
  if (at < 0) return;
  const it = s.items[at];
  const sermon = it.sermonId ? sermonById(it.sermonId) : null;
  const title = (sermon ? sermon.title : it.title) || 'Untitled sermon';
  const q = 'Remove “' + title + '” from this series?' + (sermon ? ' The sermon stays in your library.' : '');
  if (!(await ask(q, 'Remove'))) return;
  const copy = clone(it);
  const ok = await changeItems(s, (x) => { x.items = x.items.filter((y) => y && y.id !== id); });
  if (!ok) return;
  say('Removed “' + title + '”.', () => {
    const live = seriesById(s.id);
    if (!live) return;
    changeItems(live, (x) => { x.items.splice(Math.min(at, x.items.length), 0, copy); });
  });
}

// ---- the item panel ---------------------------------------------------------------------

function togglePanel() {
  if (st.panel) closePanel(); else openPanel('');
}

function openPanel(editId) {
  st.panel = { editId };
  drawItems();
  const t = document.getElementById('srItTitle');
  if (t) t.focus();
}

function closePanel() {
  st.panel = null;
  if (sug) { sug.close(); sug = null; }
  drawItems();
  const add = document.getElementById('srAdd');
  if (add) add.focus();
}

function panelEl(s) {
  const editing = st.panel.editId ? s.items.find((y) => y && y.id === st.panel.editId) : null;
  if (st.panel.editId && !editing) st.panel = { editId: '' };
  const title = h('input', { id: 'srItTitle', type: 'text', maxlength: LIMITS.itemTitle, autocomplete: 'off' });
  const scr = h('input', { id: 'srItScr', type: 'text', maxlength: LIMITS.scripture, autocomplete: 'off' });
  const status = h('select', { id: 'srItStatus' }, ...ITEM_KEYS.map((k) => h('option', { value: k, text: ITEM_STATUSES[k].name })));
  const statusField = field('srItStatus', 'Status', status);
  const hint = h('p', { id: 'srItHint', class: 'sr-hint', 'aria-live': 'polite' });
  const save = h('button', { type: 'submit', id: 'srItSave', class: 'btn pri', text: editing ? 'Save changes' : 'Add to series' });
  const create = editing ? h('button', { type: 'button', id: 'srItCreate', class: 'btn', text: 'Create in my library', onclick: () => createInLibrary(s, editing) }) : null;
  if (editing) { title.value = editing.title || ''; scr.value = editing.scripture || ''; status.value = ITEM_KEYS.includes(editing.status) ? editing.status : 'planned'; }
  let typedScr = scr.value;
  const state = () => panelState({ title: title.value, editing: !!editing, sermons: lib.sermons, series: s });
  const update = () => {
    const p = state();
    hint.textContent = HINTS[p.kind];
    const link = p.kind === 'link';
    if (link) { scr.value = p.sermon.scripture || ''; } else if (scr.readOnly) scr.value = typedScr;
    scr.readOnly = link;
    statusField.hidden = link;
    save.disabled = p.kind === 'dup';
  };
  scr.addEventListener('input', () => { typedScr = scr.value; });
  title.addEventListener('input', update);
  title.addEventListener('change', update);
  const form = h('form', {
    id: 'srPanel', class: 'sr-panel',
    onsubmit: (e) => { e.preventDefault(); submitItem(s, editing, { title: title.value, scripture: scr.value, status: status.value }, state()); },
    onkeydown: (e) => { if (e.key === 'Escape' && !(sug && e.target === title && document.querySelector('.sug-list:popover-open'))) { e.preventDefault(); e.stopPropagation(); closePanel(); } },
  },
  field('srItTitle', 'Sermon title', title), field('srItScr', 'Scripture', scr), statusField, hint,
  h('div', { class: 'mg-actions' }, save, create, h('button', { type: 'button', class: 'btn', text: 'Cancel', onclick: closePanel })));
  if (sug) sug.close();
  sug = editing ? null : attachSuggest(title, () => suggestions(lib.sermons, s));
  update();
  return form;
}

async function submitItem(s, editing, f, p) {
  if (!String(f.title).trim()) { document.getElementById('srItTitle')?.focus(); return; }
  if (p.kind === 'dup') return;
  const ok = await changeItems(s, (x) => {
    if (editing) {
      const it = x.items.find((y) => y && y.id === editing.id);
      if (it) Object.assign(it, newItem({ id: it.id, title: f.title, scripture: f.scripture, status: f.status }));
    } else {
      x.items.push(newItem({ id: uid(), title: f.title, scripture: f.scripture, status: f.status, sermon: p.kind === 'link' ? p.sermon : null }));
    }
  });
  if (ok) closePanel();
}

async function createInLibrary(s, item) {
  const live = s.items.find((y) => y && y.id === item.id);
  if (!live) return;
  const t = document.getElementById('srItTitle');
  const c = document.getElementById('srItScr');
  const draft = { title: t ? t.value : live.title, scripture: c ? c.value : live.scripture };
  if (!String(draft.title).trim()) { if (t) t.focus(); return; }
  const rec = sermonFromItem({ id: uid(), item: draft, seriesTitle: s.title, now: Date.now() });
  rec._raw = [];
  lib.sermons.push(rec);
  lib.lastSaveOk = true;
  const ok = await committed(() => lsSave());
  if (!ok) {
    lib.sermons = lib.sermons.filter((x) => x !== rec);
    lsSave();
    say('Couldn’t create the sermon. Your browser storage may be full.');
    changed();
    return;
  }
  const linked = await changeItems(s, (x) => {
    const it = x.items.find((y) => y && y.id === item.id);
    if (it) Object.assign(it, newItem({ id: it.id, sermon: rec }));
  });
  if (linked) { closePanel(); say('Created “' + rec.title + '” in your library.'); }
}

// ---- opening, closing, the page-wide operations ---------------------------------------

export function drawSeries() {
  if (dlg && dlg.open) draw();
}

export function openSeries(id) {
  if (!dlg) build();
  st.q = '';
  els.search.value = '';
  st.sel = id && seriesById(id) ? id : null;
  st.isNew = false;
  st.panel = null;
  fillForm(current());
  if (!dlg.open) dlg.showModal();
  draw();
  if (!st.sel) els.search.focus();
}

function closeWin() {
  if (sug) { sug.close(); sug = null; }
  st.panel = null;
  if (dlg && dlg.open) dlg.close();
}

function dirty() {
  if (!dlg || !dlg.open || !formOn()) return false;
  return detailsDirty(formValues(), current());
}

// The Studio is about to open a sermon: unsaved details are saved or dropped first.
// False keeps the user here.
export async function srCloseForStudio() {
  if (dirty()) {
    if (await ask('You have unsaved changes to this series. Save them before opening the Studio?', 'Save')) {
      if (!(await saveDetails())) return false;
    } else if (!(await ask('Discard your changes to this series?', 'Discard'))) {
      return false;
    }
  }
  closeWin();
  return true;
}

// A series from a backup or shared file; idMap maps the file's sermon ids to ours.
export function importSeries(raw, idMap) {
  const map = idMap instanceof Map ? idMap : new Map(Object.entries(idMap && typeof idMap === 'object' ? idMap : {}));
  const added = importSeriesRaw(raw, map, lib, { uid, saveSeries: lsSrSave });
  if (added) { call('seriesChanged'); drawSeries(); }
  return added;
}

export const seriesOpen = () => !!(dlg && dlg.open);
export { itemStatus };
