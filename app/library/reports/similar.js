// The Similar Sermons report: runs the comparison in 30 ms slices, draws the pairs
// 100 at a time and keeps them current while other windows change the library.
import { h } from '../../shell/dom.js';
import { dateText } from '../../shell/datefmt.js';
import { todayIso } from '../core/dates.js';
import { rptRegister, rptOpen, rptPrint } from './reports.js';
import { comparison, shownPairs, pairTags, subtitle, sharedWording, LEVELS } from './similar-core.js';
import { COMPARE_CHOICES, LEVEL_CHOICES, similarPrint, scriptureShort, titleOf } from './missing-core.js';
import { settingsButton, sermonRow, watchLibrary } from './report-ui.js';

const SLICE_MS = 30;
const STEP = 100;

const sermons = () => (Array.isArray(window.sermons) ? window.sermons : []);
const readTexts = async () => (typeof window.stuTextIndex === 'function' ? window.stuTextIndex() : null);
const nextTask = () => new Promise((r) => setTimeout(r, 0));

// Runs an async generator in slices of at most SLICE_MS, giving the page back between
// them; stops at the next yield once alive() is false. Resolves the result or null.
export async function runSliced(gen, onProgress, alive) {
  let start = performance.now();
  for (;;) {
    if (!alive()) { gen.return?.(); return null; }
    const r = await gen.next();
    if (r.done) return r.value;
    if (performance.now() - start >= SLICE_MS) {
      if (r.value) onProgress(r.value);
      await nextTask();
      start = performance.now();
    }
  }
}

let run = 0;
let stop = null;

function open(el) {
  const st = { mode: 'both', level: 'similar', search: '', result: null, shown: STEP, busy: false, texts: new Map() };
  const mode = h('select', { id: 'ssMode', class: 'rpt-sel', 'aria-label': 'What to compare' },
    COMPARE_CHOICES.map((c) => h('option', { value: c.key, text: c.label })));
  const level = h('select', { id: 'ssLevel', class: 'rpt-sel', 'aria-label': 'How close', value: 'similar' },
    LEVEL_CHOICES.map((c) => h('option', { value: c.key, text: c.label })));
  const search = h('input', { type: 'search', id: 'ssSearch', class: 'rpt-search', placeholder: 'Search title or scripture', 'aria-label': 'Search title or scripture', autocomplete: 'off' });
  const print = h('button', { type: 'button', class: 'btn', id: 'ssPrint', text: '🖨 Print / Save as PDF' });
  const line = h('p', { class: 'rpt-line', id: 'ssLine', 'aria-live': 'polite' });
  const list = h('div', { class: 'rpt-pairs', id: 'ssPairs', role: 'list' });
  el.append(h('div', { class: 'rpt-filters' }, mode, level, search, print), line, list);

  const pairsNow = () => shownPairs(st.result ? st.result.pairs : [], st.level, st.search);

  function sermonCard(s) {
    const topics = (Array.isArray(s.cats) ? s.cats : []).slice(0, 3);
    const n = Array.isArray(s.preached) ? s.preached.length : 0;
    return sermonRow(s, [
      h('span', { class: 'rpt-scr', text: scriptureShort(s), 'data-nolang': '' }),
      topics.length ? h('span', { class: 'rpt-topics', 'data-nolang': '' }, topics.map((t) => h('span', { class: 'rpt-tag', text: String(t) }))) : null,
      h('span', { class: 'rpt-preached', text: n ? `Preached ${n} ${n === 1 ? 'time' : 'times'}` : 'Not preached yet' }),
    ].filter(Boolean), titleOf(s), 'rpt-row rpt-card');
  }

  function pairBox(p) {
    const kids = [
      h('div', { class: 'rpt-tags' }, pairTags(p).map((t, i) => h('span', { class: 'rpt-tag' + (i ? '' : ' str'), text: t }))),
      sermonCard(p.a), h('div', { class: 'rpt-vs', text: '↕ compared with ↕' }), sermonCard(p.b),
    ];
    if (p.m !== undefined && p.m >= (LEVELS[st.level] || LEVELS.similar).m) {
      if (p.words === undefined) {
        const ta = st.texts.get(p.a.id), tb = st.texts.get(p.b.id);
        p.words = ta && tb ? sharedWording(ta, tb) : '';
      }
      const w = p.words;
      if (w) kids.push(h('p', { class: 'rpt-shared' }, h('span', { text: 'Shared wording: ' }), h('q', { text: w, 'data-nolang': '' })));
    }
    return h('div', { class: 'rpt-pair', role: 'listitem' }, ...kids);
  }

  function draw() {
    print.disabled = st.busy;
    if (st.busy || !st.result) return;
    const pairs = pairsNow();
    line.textContent = subtitle(pairs.length, st.result.base, st.mode !== 'titles');
    if (!pairs.length) {
      list.replaceChildren(h('p', { class: 'rpt-empty', text: 'No similar sermons at this level.' }));
      return;
    }
    const kids = pairs.slice(0, st.shown).map(pairBox);
    const rest = pairs.length - st.shown;
    if (rest > 0) {
      kids.push(h('button', {
        type: 'button', class: 'btn rpt-more', id: 'ssMore', text: `Show ${Math.min(STEP, rest)} more pairs (${rest} not shown)`,
        onclick: () => { st.shown += STEP; draw(); },
      }));
    }
    list.replaceChildren(...kids);
  }

  async function compare() {
    const me = ++run;
    st.busy = true;
    st.result = null;
    st.shown = STEP;
    list.replaceChildren();
    line.textContent = st.mode === 'texts' ? 'Reading manuscripts…' : 'Comparing titles… 0%';
    print.disabled = true;
    const read = async () => {
      const m = await readTexts();
      if (m instanceof Map) st.texts = m;
      return m;
    };
    const res = await runSliced(comparison(sermons(), st.mode, read),
      (p) => { if (me === run) line.textContent = p.line + (p.pct === undefined ? '' : ' ' + p.pct + '%'); },
      () => me === run);
    if (me !== run || !res) return;
    st.result = res;
    st.busy = false;
    draw();
  }

  // Sermons deleted elsewhere drop out; the cards show the current records.
  function refresh() {
    if (!st.result) return;
    const byId = new Map(sermons().map((s) => [s && s.id, s]));
    st.result.pairs = st.result.pairs.filter((p) => byId.has(p.a.id) && byId.has(p.b.id));
    for (const p of st.result.pairs) { p.a = byId.get(p.a.id); p.b = byId.get(p.b.id); }
    st.result.base.n = sermons().length;
    draw();
  }

  mode.addEventListener('change', () => { st.mode = mode.value; compare(); });
  level.addEventListener('change', () => { st.level = level.value; st.shown = STEP; draw(); });
  let timer = 0;
  search.addEventListener('input', () => { clearTimeout(timer); timer = setTimeout(() => { st.search = search.value; st.shown = STEP; draw(); }, 180); });
  print.addEventListener('click', () => {
    if (st.busy || !st.result) return;
    rptPrint(similarPrint(pairsNow(), st, dateText(todayIso())));
  });
  stop = watchLibrary(refresh);
  compare();
}

rptRegister({
  id: 'similar', icon: '🔍', title: 'Similar sermons', hideTile: true,
  description: 'Look-alike sermon titles and manuscripts, with a match percentage.',
  open,
  close: () => {
    run++;
    if (stop) stop();
    stop = null;
  },
});

settingsButton('set-al-similar', 'alSimilarBtn', '🔍 Find similar sermons',
  'Finds look-alike sermon titles and manuscripts, with a match percentage.', () => rptOpen('similar'));
