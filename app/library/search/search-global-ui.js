// The Calendar's global search box (#gsearch in the app bar): while it holds text,
// the calendar gives way to the results. Page-wide: drawGlobalSearch (registered with
// the library redraw), gsActive (true while results show), clearDateTexts (after the
// date format changed).
import '../../assets/search.css';
import { globalRows, globalView, makeDateTexts, resultCount, NOTHING_FOUND, SHOW, SORTS, TYPE_LABEL } from './search-global.js';
import { searchBox, libData, lookOf, occOf } from './search-page.js';
import { h } from '../../shell/dom.js';
import { fmtDate } from '../core/dates.js';
import { dateText as longDay } from '../../shell/datefmt.js';
import { evDays, evDayIso, evMainTitle } from '../core/model.js';
import { DELAY } from './search-ui.js';

const PER_PAGE = 10;
const gs = { q: '', show: 'all', sort: 'new', pg: { page: 0, go: () => drawGlobalSearch() } };

const fmt = (iso) => fmtDate(iso, window.appDateFormat);
// Searched as text, so a date that does not parse gives nothing to find.
const longForm = (iso) => { const t = longDay(iso, { long: true }); return t === iso ? '' : t; };
const dateText = makeDateTexts(() => String(window.appDateFormat ?? ''), fmt, longForm);

export function clearDateTexts() {
  dateText.clear();
}

// ---- markup ------------------------------------------------------------------------

const selShow = h('select', { id: 'gsShow', class: 'srch-sel', 'aria-label': 'Show' });
const selSort = h('select', { id: 'gsSort', class: 'srch-sel', 'aria-label': 'Sort' });
for (const [sel, pairs] of [[selShow, SHOW], [selSort, SORTS]]) {
  sel.append(...pairs.map(([v, t]) => h('option', { value: v }, t)));
}
const countLine = h('div', { class: 'gs-count', role: 'status' });
const rowsBox = h('div', { class: 'gs-rows', role: 'list' });
const pager = h('div', { class: 'gs-pager' });
const results = h('section', { id: 'gsResults', class: 'gs-results', hidden: true, 'aria-label': 'Search results' },
  h('div', { class: 'gs-tools' }, selShow, selSort, countLine), rowsBox, pager);

function place() {
  const home = document.getElementById('view-home');
  if (home && results.parentNode !== home) home.prepend(results);
}

const box = () => document.getElementById('gsearch');

export const gsActive = () => gs.q.trim() !== '';

function apply(text) {
  if (text === gs.q) return;
  gs.q = text;
  gs.pg.page = 0;
  drawGlobalSearch();
}

function wire() {
  const b = box();
  if (!b || b.dataset.gsWired) return;
  b.dataset.gsWired = '1';
  // typing in the box brings the Calendar forward
  searchBox(b, DELAY, apply, () => {
    if (window.view !== 'home' && typeof window.showView === 'function') window.showView('home');
  });
}

selShow.addEventListener('change', () => { gs.show = selShow.value; gs.pg.page = 0; drawGlobalSearch(); });
selSort.addEventListener('change', () => { gs.sort = selSort.value; gs.pg.page = 0; drawGlobalSearch(); });

// ---- drawing -----------------------------------------------------------------------

export function drawGlobalSearch() {
  wire();
  place();
  const home = document.getElementById('view-home');
  const on = gsActive();
  results.hidden = !on;
  if (home) home.classList.toggle('gs-on', on);
  if (!on) {
    rowsBox.replaceChildren();
    return;
  }
  const data = libData();
  const look = lookOf(data);
  const helpers = {
    occ: occOf(data, look),
    days: evDays,
    dayIso: evDayIso,
    mainTitle: (ev) => evMainTitle(ev, look),
    fmtDate: fmt,
    dateText,
  };
  const rows = globalView(globalRows(gs.q, data, helpers), gs.show, gs.sort);
  countLine.textContent = resultCount(rows.length);
  if (!rows.length) {
    rowsBox.replaceChildren(h('p', { class: 'gs-empty' }, NOTHING_FOUND));
    pager.replaceChildren();
    return;
  }
  const slice = pageSlice(rows);
  rowsBox.replaceChildren(...slice.map(rowNode));
}

function rowNode(r) {
  const n = h('div', { class: 'gs-row', role: 'listitem', tabIndex: 0, 'data-type': r.type, 'data-id': r.id },
    h('span', { class: 'gs-type gs-' + r.type }, TYPE_LABEL[r.type]),
    h('span', { class: 'gs-main' },
      h('span', { class: 'gs-title' }, r.title || '—'),
      h('span', { class: 'gs-info' }, r.info)));
  n.addEventListener('click', () => openRow(r));
  n.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); openRow(r); }
  });
  return n;
}

function openRow(r) {
  const call = (name, ...args) => {
    if (typeof window[name] !== 'function') return false;
    window[name](...args);
    return true;
  };
  let done = false;
  if (r.type === 'event') done = call('openEvent', r.id);
  else if (r.type === 'sermon') done = call('open_', r.record);
  else if (r.type === 'story') done = call('openStoryWin', r.id);
  else if (r.type === 'church') done = call('openChurchWin', r.record.name);
  if (!done && typeof window.say === 'function') window.say('That window isn’t available yet.');
}

// The page of rows to show, through the library's pager when it is there.
function pageSlice(rows) {
  if (typeof window.pageOf === 'function') {
    const slice = window.pageOf(rows, gs.pg, pager, false, PER_PAGE);
    // one page: the count line above already says how many
    if (rows.length <= PER_PAGE) pager.replaceChildren();
    return slice;
  }
  const pages = Math.max(1, Math.ceil(rows.length / PER_PAGE));
  gs.pg.page = Math.min(Math.max(0, gs.pg.page), pages - 1);
  const btn = (text, d, off) => {
    const b = h('button', { type: 'button', class: 'gs-pg', disabled: off }, text);
    b.addEventListener('click', () => { gs.pg.page += d; drawGlobalSearch(); });
    return b;
  };
  pager.replaceChildren(...(pages > 1 ? [
    btn('‹ Back', -1, gs.pg.page === 0),
    h('span', {}, ` Page ${gs.pg.page + 1} of ${pages} `),
    btn('Next ›', 1, gs.pg.page >= pages - 1),
  ] : []));
  return rows.slice(gs.pg.page * PER_PAGE, (gs.pg.page + 1) * PER_PAGE);
}

Object.assign(window, { drawGlobalSearch, gsActive, clearDateTexts });
// Part of every library redraw, with the rest of the Calendar page.
if (typeof window.onRender === 'function') window.onRender('calendar', drawGlobalSearch);
wire();
