// The Elder's Visitation Report window (report "visit"): the period, the lines from the
// calendar's visits with this browser's own edits and extra lines, the summary, the
// printed page and the Excel workbook. Nothing here changes the calendar.
import '../../assets/visit-report.css';
import { h } from '../../shell/dom.js';
import { dateText } from '../../shell/datefmt.js';
import { exportFile } from '../../shell/download.js';
import { zipStore } from '../../library/core/files.js';
import { norm } from '../members/members-rules.js';
import {
  CFG_KEY, DRAFT_KEY, KINDS, TITLE, readCfg, period, withDates, readDraft, extraId, reportLines, leftOut,
  resetPeriod, summary, summaryHeading, printPage, workbookParts, fileName,
} from './visit-core.js';

const SEARCH_MAX = 8;
const fn = (name) => (typeof window[name] === 'function' ? window[name] : null);
const say = (m) => fn('say')?.(m);
const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};
const shown = (iso) => (iso ? dateText(iso) : '');
const events = () => (Array.isArray(window.eventList) ? window.eventList : []);

function read(key) {
  try { return localStorage.getItem(key); } catch { return null; }
}
function write(key, value) {
  try { localStorage.setItem(key, JSON.stringify(value)); return true; } catch {
    say('This device couldn’t save your last change (storage may be full).');
    return false;
  }
}

// ---- members ----------------------------------------------------------------------------------

const membersUI = () => (window.MembersUI && typeof window.MembersUI.loadMembers === 'function' ? window.MembersUI : null);
async function membersUsable() {
  const db = window.MembersDB;
  if (!membersUI() || !db || typeof db.status !== 'function') return false;
  try { await db.ready(); } catch { return false; }
  return db.status().state === 'ready';
}

// A date shown as text over the browser's date picker.
function dateButton(value, label, onchange, id) {
  const input = h('input', { type: 'date', class: 'vr-date-in', value, tabindex: -1, 'aria-hidden': 'true' });
  const btn = h('button', { type: 'button', class: 'vr-date', id, 'aria-label': label + ': ' + (shown(value) || 'Choose a date') },
    h('span', { text: shown(value) || 'Choose a date' }), h('span', { 'aria-hidden': 'true', text: ' 📅' }));
  btn.addEventListener('click', () => { try { input.showPicker(); } catch { input.focus(); } });
  input.addEventListener('change', () => { if (input.value) onchange(input.value); });
  return h('span', { class: 'vr-datebox' }, btn, input);
}

// ---- the window ----------------------------------------------------------------------------------

const S = { cfg: null, draft: null, members: [], usable: false, el: null, search: null };

function lineOf(id) {
  return S.lines.find((l) => l.id === id);
}

function saveCfg() { write(CFG_KEY, S.cfg); }
function saveDraft() { write(DRAFT_KEY, S.draft); }

// An older draft's full name becomes the two boxes it showed as.
function dropOldName(o, line) {
  if (o.member === undefined && o.family === undefined) return;
  o.first = line.first;
  o.last = line.last;
  delete o.member;
  delete o.family;
}

// One box of one line changed: calendar lines keep an edit, extra lines change in place.
function setBox(line, changes) {
  if (line.cal) {
    const e = { ...(S.draft.edits[line.id] || {}) };
    dropOldName(e, line);
    Object.assign(e, changes);
    S.draft.edits[line.id] = e;
  } else {
    const x = S.draft.extra.find((y) => y.id === line.id);
    if (!x) return;
    dropOldName(x, line);
    Object.assign(x, changes);
  }
  Object.assign(line, changes);
  saveDraft();
}

async function load() {
  S.cfg = readCfg(read(CFG_KEY), today());
  S.draft = readDraft(read(DRAFT_KEY));
  S.usable = await membersUsable();
  S.members = [];
  if (S.usable) {
    try { S.members = (await membersUI().loadMembers()).active; } catch { S.members = []; }
  }
}

function computeLines() {
  const ui = membersUI();
  const match = (name) => (ui ? ui.matchIn(S.members, name) : null);
  const split = (name) => (ui ? ui.splitName(name) : { first: String(name || '').trim(), last: '' });
  S.range = period(S.cfg);
  S.lines = reportLines({ events: events(), members: S.members, draft: S.draft, range: S.range, match, split });
}

function draw() {
  if (!S.el) return;
  computeLines();
  const r = S.range;
  const bad = r.from > r.to;
  const elder = h('input', { type: 'text', id: 'vrElder', class: 'vr-in vr-u', value: S.cfg.elder, maxLength: 120, 'aria-label': 'Elder' });
  elder.addEventListener('input', () => { S.cfg.elder = elder.value; saveCfg(); });
  const board = dateButton(S.cfg.board, 'Date of Board Meeting', (v) => { S.cfg.board = v; saveCfg(); draw(); }, 'vrBoard');
  const from = dateButton(r.from, 'From', (v) => { S.cfg = withDates(S.cfg, v, S.range.to); saveCfg(); draw(); }, 'vrFrom');
  const to = dateButton(r.to, 'To', (v) => { S.cfg = withDates(S.cfg, S.range.from, v); saveCfg(); draw(); }, 'vrTo');
  const hiddenHere = leftOut({ events: events(), draft: S.draft, range: r });

  S.el.replaceChildren(
    h('div', { class: 'vr' },
      h('h3', { class: 'vr-title', text: TITLE }),
      h('p', { class: 'note', text: 'Visits come from your calendar (events marked Pastoral/Elder Visit). Changes here do not change the calendar.' }),
      h('div', { class: 'vr-head' },
        h('label', { class: 'vr-lbl', for: 'vrElder' }, h('span', { text: 'Elder:' }), elder),
        h('span', { class: 'vr-lbl' }, h('span', { text: 'Date of Board Meeting:' }), board)),
      h('h4', { class: 'vr-bar', text: '1. SUMMARY OF VISITATION ACTIVITIES' }),
      h('div', { class: 'vr-period' }, h('span', { text: 'Reporting Period:' }), from, h('span', { text: 'to' }), to),
      bad ? h('p', { class: 'vr-err', role: 'alert', text: 'The “From” date is after the “To” date.' }) : null,
      h('h4', { class: 'vr-bar', text: '2. MEMBERS VISITED' }),
      table(),
      h('div', { class: 'vr-actions' },
        h('button', { type: 'button', class: 'btn', id: 'vrAdd', text: '+ Add line', onclick: addLine }),
        hiddenHere.length ? h('button', {
          type: 'button', class: 'btn', id: 'vrUnhide',
          text: `↺ Show ${hiddenHere.length} left-out ${hiddenHere.length === 1 ? 'visit' : 'visits'}`,
          onclick: () => { const ids = new Set(hiddenHere.map((e) => e.id)); S.draft.hidden = S.draft.hidden.filter((x) => !ids.has(x)); saveDraft(); draw(); },
        }) : null),
      summaryBox(),
      h('div', { class: 'vr-actions vr-foot' },
        h('button', { type: 'button', class: 'btn', id: 'vrPrint', text: '🖨 Print / Save as PDF', onclick: print }),
        h('button', { type: 'button', class: 'btn', id: 'vrExcel', text: '⬇ Download Excel', onclick: download }),
        h('button', { type: 'button', class: 'btn', id: 'vrReset', text: 'Reset this period', onclick: reset }))));
}

function table() {
  if (!S.lines.length) return h('p', { class: 'vr-empty', id: 'vrEmpty', text: 'No visits found for this period. Tap “+ Add line” to add one.' });
  const head = ['Date', 'Last Name', 'First Name', 'Purpose of Visit', 'Location', 'Action Taken', 'Type', ''];
  return h('div', { class: 'vr-scroll' }, h('table', { class: 'vr-table', id: 'vrTable' },
    h('thead', {}, h('tr', {}, head.map((t) => h('th', { scope: 'col', text: t })))),
    h('tbody', {}, S.lines.map(row))));
}

function textBox(line, key, label, cls = '') {
  const input = h('input', { type: 'text', class: 'vr-in ' + cls, value: line[key] || '', maxLength: 300, 'aria-label': label, 'data-nolang': '' });
  input.addEventListener('input', () => {
    setBox(line, { [key]: input.value });
    if (key === 'first' || key === 'last') refreshPeople(line);
    else if (key === 'loc') drawSummary();
  });
  return input;
}

function row(line) {
  const who = `${line.first} ${line.last}`.trim() || 'new line';
  const type = h('select', { class: 'vr-in vr-type', 'aria-label': 'Type for ' + who },
    KINDS.map((k) => h('option', { value: k.key, text: k.label })));
  type.value = line.type;
  type.addEventListener('change', () => { setBox(line, { type: type.value }); draw(); });
  const first = textBox(line, 'first', 'First name', 'vr-first');
  const people = h('span', { class: 'vr-people' });
  line.peopleEl = people;
  refreshPeople(line);
  const drop = h('button', {
    type: 'button', class: 'vr-x', title: line.cal ? 'Leave this visit out of the report' : 'Remove this line', text: '✕',
    'aria-label': (line.cal ? 'Leave out ' : 'Remove ') + who,
    onclick: () => {
      if (line.cal) S.draft.hidden.push(line.id);
      else S.draft.extra = S.draft.extra.filter((x) => x.id !== line.id);
      saveDraft();
      draw();
    },
  });
  return h('tr', { class: line.cal ? 'vr-cal' : 'vr-extra', dataset: { id: line.id } },
    h('td', {}, dateButton(line.date, 'Date', (v) => { setBox(line, { date: v }); draw(); })),
    h('td', {}, textBox(line, 'last', 'Last name')),
    h('td', {}, h('div', { class: 'vr-firstbox' }, first, people)),
    h('td', {}, textBox(line, 'purpose', 'Purpose of visit')),
    h('td', {}, textBox(line, 'loc', 'Location')),
    h('td', {}, textBox(line, 'action', 'Action taken')),
    h('td', {}, type),
    h('td', {}, drop));
}

// "👤" when the line's member is known, "+" when both name boxes are empty.
function refreshPeople(line) {
  const el = line.peopleEl;
  if (!el) return;
  el.replaceChildren();
  if (!S.usable) return;
  const ui = membersUI();
  const known = (line.memberId && S.members.find((m) => m.id === line.memberId))
    || (line.first || line.last ? ui.matchIn(S.members, `${line.first} ${line.last}`) : null);
  if (known) {
    el.append(h('button', {
      type: 'button', class: 'vr-pbtn', title: 'View history in Members', 'aria-label': 'View history in Members', text: '👤',
      onclick: () => ui.open(known.id),
    }));
  } else if (!line.first.trim() && !line.last.trim()) {
    el.append(h('button', {
      type: 'button', class: 'vr-pbtn', title: 'Add a person to Members', 'aria-label': 'Add a person to Members', text: '+',
      onclick: (e) => openSearch(line, e.currentTarget),
    }));
  }
}

// ---- member search ---------------------------------------------------------------------------------

export function findMembers(members, text) {
  const q = norm(text);
  const digits = String(text || '').replace(/\D/g, '');
  if (!q) return [];
  const out = [];
  for (const m of members) {
    const name = norm(`${m.firstName || ''} ${m.lastName || ''}`);
    const byName = name.includes(q) || (m.fullNameLower || '').includes(q);
    const byPhone = digits.length >= 3 && (m.phoneDigits || []).some((k) => k.includes(digits));
    if (byName || byPhone) out.push(m);
    if (out.length >= SEARCH_MAX) break;
  }
  return out;
}

function closeSearch() {
  if (S.search) S.search.remove();
  S.search = null;
}

async function openSearch(line, anchor) {
  closeSearch();
  const gate = fn('membersGate');
  if (gate) {
    let ok = false;
    try { ok = (await gate()) === true; } catch { ok = false; }
    if (!ok) return;
  }
  const input = h('input', { type: 'search', class: 'vr-in', id: 'vrFind', placeholder: 'Search church members', 'aria-label': 'Search church members', autocomplete: 'off' });
  const list = h('div', { class: 'vr-found', role: 'listbox', 'aria-label': 'Members found' });
  const pick = (m) => {
    closeSearch();
    const mname = `${m.firstName || ''} ${m.lastName || ''}`.trim();
    setBox(line, { first: m.firstName || '', last: m.lastName || '', memberId: m.id, mname });
    draw();
  };
  const fill = () => {
    const found = input.value.trim() ? findMembers(S.members, input.value) : [];
    list.replaceChildren(...found.map((m) => h('button', {
      type: 'button', class: 'vr-found-row', role: 'option', 'data-nolang': '', onclick: () => pick(m),
      text: `${m.firstName || ''} ${m.lastName || ''}`.trim() + (m.phones?.[0]?.number ? ' · ' + m.phones[0].number : ''),
    })));
    if (input.value.trim() && !found.length) list.append(h('p', { class: 'vr-none', text: 'No members found.' }));
  };
  input.addEventListener('input', fill);
  input.addEventListener('keydown', (e) => { if (e.key === 'Escape') { e.stopPropagation(); e.preventDefault(); closeSearch(); } });
  const box = h('div', { class: 'vr-search', id: 'vrSearch' }, input, list,
    h('button', { type: 'button', class: 'btn vr-newm', id: 'vrNewMember', text: '+ New member…', onclick: () => newMember(line) }),
    h('button', { type: 'button', class: 'vr-x vr-search-x', 'aria-label': 'Close search', text: '✕', onclick: closeSearch }));
  anchor.closest('td').append(box);
  S.search = box;
  input.focus();
}

function newMember(line) {
  closeSearch();
  const ui = membersUI();
  if (!ui) return;
  const prefill = ui.makePrefill(`${line.first} ${line.last}`.trim(), line.loc, '', line.last);
  const id = line.id;
  ui.openNew(prefill, async (rec) => {
    if (!rec) return;
    const l = lineOf(id) || line;
    const mname = `${rec.firstName || ''} ${rec.lastName || ''}`.trim();
    setBox(l, { first: rec.firstName || '', last: rec.lastName || '', memberId: rec.id, mname });
    try { await ui.syncCalendarVisits({ force: true }); } catch { /* the next copy tries again */ }
    try { S.members = (await ui.loadMembers()).active; } catch { /* keep the list we had */ }
    draw();
  });
}

// ---- summary, lines and files ---------------------------------------------------------------------

function summaryBox() {
  const box = h('div', { class: 'vr-summary', id: 'vrSummary' });
  S.sumEl = box;
  drawSummary();
  return box;
}

function drawSummary() {
  if (!S.sumEl) return;
  const s = summary(S.lines);
  const cells = [0, 1, 2, 3, 4].map((i) => h('tr', {},
    h('td', { text: KINDS[i].label }), h('td', { class: 'vr-num', text: String(s.counts[KINDS[i].key]) }),
    h('td', { text: KINDS[i + 5].label }), h('td', { class: 'vr-num', text: String(s.counts[KINDS[i + 5].key]) })));
  S.sumEl.replaceChildren(
    h('h4', { class: 'vr-bar', text: summaryHeading(S.range.monthly) }),
    h('div', { class: 'vr-sumgrid' },
      h('table', { class: 'vr-kinds' }, h('thead', {}, h('tr', {}, ['Activity', 'Number', 'Activity', 'Number'].map((t) => h('th', { scope: 'col', text: t })))), h('tbody', {}, cells)),
      h('div', { class: 'vr-places' }, h('strong', { text: 'Service Sites Visited' }),
        s.places.length ? h('ul', { 'data-nolang': '' }, s.places.map((p) => h('li', { text: p }))) : h('p', { class: 'note', text: 'Fills in from the Location column.' }))),
    h('p', { class: 'vr-total' }, h('span', { text: 'Total members visited or follow-up calls made for:' }), ' ', h('strong', { id: 'vrTotal', text: String(s.total) })));
}

function addLine() {
  const r = S.range;
  const t = today();
  const date = t >= r.from && t <= r.to ? t : r.from;
  const id = extraId();
  S.draft.extra.push({ id, date, first: '', last: '', purpose: '', loc: '', action: '', type: 'home' });
  saveDraft();
  draw();
  S.el.querySelector(`tr[data-id="${id}"] .vr-first`)?.focus();
}

async function reset() {
  const ask = fn('ask');
  const ok = ask ? await ask('Clear your edits, extra lines and left-out visits for this period? Your calendar is not changed.', 'Reset') : true;
  if (!ok) return;
  S.draft = resetPeriod(S.draft, events(), S.range);
  saveDraft();
  draw();
}

const report = () => ({ elder: S.cfg.elder, board: S.cfg.board, range: S.range, lines: S.lines });

function print() {
  const p = fn('rptPrint');
  if (p) p(printPage(report(), shown), true);
}

function download() {
  let bytes;
  try {
    bytes = zipStore(workbookParts(report(), shown));
  } catch (e) {
    console.error(e);
    say('Couldn’t make the Excel file.');
    return;
  }
  if (!exportFile(fileName(S.range), bytes, true)) say('Couldn’t make the Excel file.');
}

// ---- wiring ------------------------------------------------------------------------------------------

function open(el) {
  S.el = el;
  el.append(h('p', { class: 'note', text: 'Loading…' }));
  load().then(() => { if (S.el === el) draw(); }).catch((e) => {
    console.error(e);
    el.replaceChildren(h('p', { class: 'rpt-fail', role: 'alert', text: 'Couldn’t open this report.' }));
  });
}

function close() {
  closeSearch();
  S.el = null;
  S.sumEl = null;
}

const phone = typeof window.isPhoneDevice === 'function' && window.isPhoneDevice();
if (!phone && typeof window.rptRegister === 'function') {
  window.rptRegister({
    id: 'visit', icon: '🏠', title: 'Individual Elder’s Visitation Report', hideTile: true, nav: 'nav-visitreport',
    description: 'Pastoral visits from your calendar, with a printable report and Excel download.',
    listing: {
      heading: '🏠 Member & Visitation Reports', title: 'Individual Elder’s Visitation Report',
      line: 'Pastoral visits from your calendar, with a printable report and Excel download.',
    },
    open, close,
  });
  document.getElementById('nav-visitreport')?.addEventListener('click', () => window.rptOpen('visit'));
}
// A redraw of the library (a visit saved or deleted) shows in the open report.
if (typeof window.onRender === 'function') window.onRender('windows', () => { if (S.el && !S.el.contains(document.activeElement)) draw(); });

