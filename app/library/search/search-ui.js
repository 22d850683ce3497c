// The Sermons view's search bar: quick search, the three filters, the advanced
// filter panel, chips, manuscript search with excerpts and the highlight pass.
//
// The sermon list's redraw uses these page-wide functions:
//   searchSermons(list)  the matching sermons (also refreshes drop-downs, chips, badge)
//   searchActive()       true while a search or any filter is set
//   searchMsBox(sermon)  the "Found in manuscript" box for a card, or null
//   searchHighlight(el)  marks the query words in the drawn cards
// and the library's other windows use searchReset, searchSetFilters, searchFocus,
// seriesChanged (after a series is saved, renamed or deleted), and the series name
// operations seriesKey, seriesNames, seriesTitlesBySermon and inSeries.
import '../../assets/search.css';
import { queryWords, excerpts } from './search-words.js';
import {
  buildLookups, filterTest, sermonMatches, filterChoices, filterChips, emptyFilters,
  advancedCount, anyFilter, PREACHING, STATUSES, FILTER_KEYS,
  seriesKey, seriesNames, seriesTitlesBySermon, inSeries,
} from './search-core.js';
import { highlight } from './search-mark.js';
import { searchBox, libData, occOf, inTextField, anyWindowOpen } from './search-page.js';
import { h } from '../../shell/dom.js';
import { todayIso, fmtDate } from '../core/dates.js';

const MS_KEY = 'tv_search_ms';
export const DELAY = 180;

const state = {
  q: '',
  f: emptyFilters(),
  ms: readMs(),
  panel: false,
  msIndex: null,     // sermon id -> manuscript text
  msLow: null,       // sermon id -> lower-cased manuscript text
  msRev: null,
  msLoading: false,
  msFailed: false,
  lastKey: '',
  boxCache: new Map(),
};

function readMs() {
  try {
    return localStorage.getItem(MS_KEY) !== '0';
  } catch {
    return true;
  }
}

// ---- markup ----------------------------------------------------------------------

const bar = h('div', { id: 'srchBar', class: 'srch-bar' });
const input = h('input', {
  id: 'sSearch', type: 'search', class: 'srch-input', autocomplete: 'off',
  placeholder: '🔎 Search titles, scripture, topics, series, churches…', 'aria-label': 'Search sermons',
});
const selChurch = h('select', { id: 'fChurch', class: 'srch-sel', 'aria-label': 'Church' });
const selTopic = h('select', { id: 'fTopic', class: 'srch-sel', 'aria-label': 'Topic' });
const selSeries = h('select', { id: 'fSeries', class: 'srch-sel', 'aria-label': 'Series or season' });
const badge = h('span', { class: 'srch-badge', hidden: true });
const advBtn = h('button', { id: 'fAdvBtn', type: 'button', class: 'srch-advbtn', 'aria-expanded': 'false' },
  '⚙️ Filters', badge);
const msBox = h('input', { id: 'sMs', type: 'checkbox' });
const msLine = h('div', { id: 'msLoading', class: 'srch-msline', hidden: true, role: 'status' },
  'Reading manuscripts for search…');

const selBook = h('select', { id: 'fBook', class: 'srch-sel' });
const inPassage = h('input', { id: 'fPassage', type: 'text', class: 'srch-field', placeholder: 'e.g. Romans 8:28', autocomplete: 'off' });
const selPreach = h('select', { id: 'fPreach', class: 'srch-sel' });
const selStatus = h('select', { id: 'fStatus', class: 'srch-sel' });
const selYear = h('select', { id: 'fYear', class: 'srch-sel' });
const inFrom = h('input', { id: 'fFrom', type: 'date', class: 'srch-field' });
const inTo = h('input', { id: 'fTo', type: 'date', class: 'srch-field' });

const field = (label, control) => h('label', { class: 'srch-fld' }, h('span', { class: 'srch-lbl' }, label), control);
const panel = h('div', { id: 'fAdv', class: 'srch-adv', hidden: true },
  h('div', { class: 'srch-grid' },
    field('Bible book', selBook), field('Passage', inPassage), field('Preaching', selPreach),
    field('Sermon status', selStatus), field('Year preached', selYear), field('Preached from', inFrom),
    field('Preached to', inTo)),
  h('p', { class: 'srch-note' },
    'All filters combine: a sermon must match every one you set. For one exact date, set the same day in both date boxes.'));
const chipRow = h('div', { id: 'fChips', class: 'srch-chips', hidden: true });

bar.append(
  h('div', { class: 'srch-row' }, input, selChurch, selTopic, selSeries, advBtn),
  h('label', { class: 'srch-ms' }, msBox, ' Also search inside sermon manuscripts'),
  panel, chipRow, msLine);
msBox.checked = state.ms;
input.spellcheck = false;

fillSelect(selPreach, [['', 'Any'], ...PREACHING]);
fillSelect(selStatus, [['', 'Any status'], ...STATUSES]);

// The bar sits at the top of the Sermons view, above whatever the list draws.
function placeBar() {
  const host = document.getElementById('view-sermons');
  if (host && bar.parentNode !== host) host.prepend(bar);
  else if (host && host.firstChild !== bar) host.prepend(bar);
}
placeBar();

// own: the choices after the first are the user's own names (churches, topics, series),
// which the translator leaves as written.
function fillSelect(sel, pairs, own = false) {
  const sig = JSON.stringify(pairs);
  if (sel.dataset.sig === sig) return;
  const value = sel.value;
  sel.replaceChildren(...pairs.map(([v, t], i) => h('option', { value: v, 'data-nolang': own && i > 0 ? '' : null }, t)));
  sel.dataset.sig = sig;
  sel.value = value;
}

// ---- state changes ---------------------------------------------------------------

function redraw() {
  if (typeof window.render === 'function') window.render();
}

// A changed search or filter starts again on the first page of the list. The
// library did not change, so the redraw may keep the lookups and texts it built,
// and only the list needs drawing again.
let sameData = false;
function changed() {
  if (typeof window.listFirstPage === 'function') window.listFirstPage();
  sameData = true;
  try {
    if (typeof window.renderList === 'function') window.renderList();
    else redraw();
  } finally {
    sameData = false;
  }
}

const typed = searchBox(input, DELAY, (text) => {
  if (state.q === text) return;
  state.q = text;
  changed();
});

for (const [sel, key] of [[selChurch, 'church'], [selTopic, 'topic'], [selSeries, 'series'], [selBook, 'book'],
  [selPreach, 'preach'], [selStatus, 'status'], [selYear, 'year']]) {
  sel.addEventListener('change', () => setFilter(key, sel.value));
}
for (const [inp, key] of [[inFrom, 'from'], [inTo, 'to']]) {
  inp.addEventListener('change', () => setFilter(key, /^\d{4}-\d{2}-\d{2}$/.test(inp.value) ? inp.value : ''));
}
const passageTyped = searchBox(inPassage, DELAY, (text) => setFilter('passage', text.trim()));
advBtn.addEventListener('click', () => setPanel(!state.panel));
msBox.addEventListener('change', () => {
  state.ms = msBox.checked;
  try {
    localStorage.setItem(MS_KEY, state.ms ? '1' : '0');
  } catch { /* the choice still holds for this page */ }
  changed();
});

function setFilter(key, value) {
  if (state.f[key] === value) return;
  state.f[key] = value;
  changed();
}

function setPanel(open) {
  state.panel = open;
  panel.hidden = !open;
  advBtn.setAttribute('aria-expanded', String(open));
  advBtn.classList.toggle('on', open);
  bar.classList.toggle('adv-open', open);
}

// Clears the search box, the three filters and every advanced filter.
export function searchReset() {
  typed.cancel();
  passageTyped.cancel();
  input.value = '';
  state.q = '';
  state.f = emptyFilters();
  syncControls();
  changed();
}

// Sets some filters at once after clearing all (the church page's "Unpreached Sermons").
export function searchSetFilters(filters = {}, { closePanel = true } = {}) {
  typed.cancel();
  passageTyped.cancel();
  input.value = '';
  state.q = '';
  state.f = emptyFilters();
  for (const k of FILTER_KEYS) if (typeof filters[k] === 'string') state.f[k] = filters[k];
  if (closePanel) setPanel(false);
  syncControls();
  changed();
}

export function searchFocus() {
  placeBar();
  input.focus();
  input.select();
}

function syncControls() {
  for (const [ctl, key] of [[selChurch, 'church'], [selTopic, 'topic'], [selSeries, 'series'], [selBook, 'book'],
    [selPreach, 'preach'], [selStatus, 'status'], [selYear, 'year'], [inFrom, 'from'], [inTo, 'to']]) {
    if (ctl.value !== state.f[key]) ctl.value = state.f[key];
  }
  if (document.activeElement !== inPassage) inPassage.value = state.f.passage;
}

// ---- manuscripts ------------------------------------------------------------------

const words = () => queryWords(state.q);
const msWanted = () => state.ms && words().length > 0;

// Loads the manuscript text index when it is missing or the Studio changed since.
function ensureManuscripts() {
  if (!msWanted() || state.msLoading) return;
  const rev = window.stuRev ?? 0;
  if (state.msIndex && state.msRev === rev) return;
  if (typeof window.stuTextIndex !== 'function') {
    state.msIndex = new Map();
    state.msLow = new Map();
    state.msRev = rev;
    return;
  }
  state.msLoading = true;
  msLine.hidden = false;
  Promise.resolve()
    .then(() => window.stuTextIndex())
    .then((idx) => {
      const entries = idx instanceof Map ? [...idx] : Object.entries(idx || {});
      state.msIndex = new Map();
      state.msLow = new Map();
      for (const [id, text] of entries) {
        if (typeof text !== 'string' || !text) continue;
        state.msIndex.set(id, text);
        state.msLow.set(id, text.toLowerCase());
      }
      state.msRev = rev;
      state.msFailed = false;
    })
    .catch((e) => {
      console.error('manuscript index', e);
      state.msFailed = true;
      state.msRev = rev;
      if (!state.msIndex) { state.msIndex = new Map(); state.msLow = new Map(); }
      if (typeof window.say === 'function') window.say('Couldn’t read the manuscripts for search. Titles and details are still searched.');
    })
    .finally(() => {
      state.msLoading = false;
      msLine.hidden = true;
      state.boxCache.clear();
      if (window.view === 'sermons' && state.q.trim()) redraw();
    });
}

// ---- the redraw's part -------------------------------------------------------------

let ctx = null;
let choicesSig = '';

export function searchActive() {
  return words().length > 0 || anyFilter(state.f);
}

export function searchSermons(list) {
  placeBar();
  const data = libData();
  const sermons = Array.isArray(list) ? list : data.sermons;
  // every change to the library ends with a redraw: rebuild then, reuse while typing
  if (!sameData || !ctx || ctx.sermons !== data.sermons) ctx = buildLookups(data, { occ: occOf(data) });
  refreshChoices(data.sermons);
  ensureManuscripts();
  const key = JSON.stringify([state.q, state.f, state.ms]);
  if (key !== state.lastKey) { state.lastKey = key; state.boxCache.clear(); }

  const w = words();
  const test = filterTest(state.f, ctx, todayIso());
  const ms = state.ms && w.length ? state.msLow : null;
  const out = sermons.filter((s) => s && test(s) && sermonMatches(s, w, ctx, ms?.get(s.id)));
  drawChips();
  return out;
}

// The drop-downs depend on the library and the filters, not on the query: while
// only the query changes they stay as they are.
let choicesFor = null;

function refreshChoices(sermons) {
  if (choicesFor && choicesFor.ctx === ctx && choicesFor.sermons === sermons && choicesFor.f === JSON.stringify(state.f)) {
    syncControls();
    return;
  }
  const c = filterChoices(sermons, ctx, state.f);
  if (c.seriesGone) state.f.series = '';
  const sig = JSON.stringify([c, state.f.series]);
  if (sig !== choicesSig) {
    choicesSig = sig;
    fillSelect(selChurch, [['', 'All churches'], ...c.churches.map((n) => [n, n])], true);
    fillSelect(selTopic, [['', 'All topics'], ...c.topics.map((n) => [n, n])], true);
    fillSelect(selSeries, [['', 'All series/seasons'], ...c.series.map((n) => [n, n])], true);
    fillSelect(selBook, [['', 'Any book'], ...c.books.map((n) => [n, n])]);
    fillSelect(selYear, [['', 'Any year'], ...c.years.map((n) => [n, n])]);
  }
  // a series tag spelt differently from the listed name still selects it
  if (state.f.series) {
    const k = state.f.series.replace(/\s+/g, ' ').trim().toLowerCase();
    const hit = c.series.find((n) => n.toLowerCase() === k);
    if (hit) state.f.series = hit;
  }
  choicesFor = { ctx, sermons, f: JSON.stringify(state.f) };
  syncControls();
}

function drawChips() {
  const chips = filterChips(state.f, { fmtDay: (d) => fmtDate(d, window.appDateFormat) });
  const n = advancedCount(state.f);
  badge.textContent = String(n);
  badge.hidden = n === 0;
  advBtn.title = n ? `${n} advanced filter${n === 1 ? '' : 's'} set` : 'More filters';
  const active = searchActive();
  chipRow.hidden = !chips.length && !words().length;
  const nodes = chips.map((c) => {
    const x = h('button', { type: 'button', class: 'srch-chip-x', 'aria-label': 'Clear ' + c.text, title: 'Clear this filter' }, '✕');
    x.addEventListener('click', () => setFilter(c.key, ''));
    return h('span', { class: 'srch-chip', 'data-key': c.key }, h('span', {}, c.text), x);
  });
  if (active) {
    const all = h('button', { type: 'button', class: 'srch-clear' }, '✕ Clear all');
    all.addEventListener('click', searchReset);
    nodes.push(all);
  }
  chipRow.replaceChildren(...nodes);
}

// The manuscript box of one card: match count, Open button and up to three excerpts.
export function searchMsBox(sermon) {
  if (!sermon || !msWanted() || !state.msIndex) return null;
  const text = state.msIndex.get(sermon.id);
  if (!text) return null;
  let found = state.boxCache.get(sermon.id);
  if (!found) {
    found = excerpts(text, words());
    state.boxCache.set(sermon.id, found);
  }
  if (!found.n) return null;
  const open = h('button', { type: 'button', class: 'srch-ms-open', title: 'Open this manuscript in the Sermon Writing Studio' },
    '✍️ Open manuscript');
  open.addEventListener('click', (e) => {
    e.stopPropagation();
    if (typeof window.stuOpenSermon === 'function') window.stuOpenSermon(sermon.id);
  });
  const box = h('div', { class: 'srch-ms-box' },
    h('div', { class: 'srch-ms-head' },
      h('span', {}, `📝 Found in manuscript (${found.n} ${found.n === 1 ? 'match' : 'matches'})`), open),
    ...found.excerpts.map((x) => h('p', { class: 'srch-ms-ex' }, x)));
  box.addEventListener('click', (e) => e.stopPropagation());
  return box;
}

export function searchHighlight(root) {
  const w = words();
  if (!root || !w.length) return 0;
  // a card's title button names the sermon it opens: its text is content
  for (const b of root.querySelectorAll('button[data-act="open"]')) b.setAttribute('data-hl', '');
  return highlight(root, w);
}

// After a series is saved, renamed or deleted: new choices, and a fresh list when a
// series filter or a search depends on it.
export function seriesChanged() {
  choicesSig = '';
  if (state.f.series || words().length) { redraw(); return; }
  const data = libData();
  ctx = buildLookups(data, { occ: occOf(data) });
  refreshChoices(data.sermons);
}

// "/" outside a text field and with no window open: the current view's search box.
document.addEventListener('keydown', (e) => {
  if (e.key !== '/' || e.ctrlKey || e.metaKey || e.altKey || e.defaultPrevented) return;
  if (inTextField(e.target) || anyWindowOpen()) return;
  if (window.view === 'sermons') { e.preventDefault(); searchFocus(); }
  else if (window.view === 'home' && document.getElementById('gsearch')) {
    e.preventDefault();
    document.getElementById('gsearch').focus();
  }
});

export const searchState = () => ({ q: state.q, filters: { ...state.f }, ms: state.ms, loading: state.msLoading });

// Series names shared with the sermon window's suggestions and the Series page.
const seriesOps = {
  seriesKey,
  seriesNames: () => { const d = libData(); return seriesNames(d.sermons, d.series); },
  seriesTitlesBySermon: () => seriesTitlesBySermon(libData().series),
  inSeries: (sermon, name) => inSeries(sermon, name, seriesTitlesBySermon(libData().series)),
};

Object.assign(window, {
  searchSermons, searchActive, searchMsBox, searchHighlight, searchReset, searchSetFilters, searchFocus,
  seriesChanged, searchState, ...seriesOps,
});
