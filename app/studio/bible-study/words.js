// The original words of one verse under the verse tools: cards with the Hebrew, Aramaic
// or Greek word, transliteration, gloss, parsing and Strong's number, one row at a time,
// and the number's dictionary entry (or the lexicon when the dictionary has none).
import { h } from '../../shell/dom.js';
import { BOOKS, BOOK_CODES } from '../bible/bible-core.js';
import { cleanBase } from '../../account/backend-core.js';
import {
  strongsKey, strongsFour, strongsIds, strongsDict, seeClean, wordsLanguage, verseWords, lastVerse,
} from './study-core.js';

const BP = () => window.BiblePanel;
const T_FETCH = 15000, T_DICT = 12000;
const CREDIT_WORDS = 'Original words: the Berean Standard Bible interlinear (public domain), through the Bible text service.';
const CREDIT_DICT = (greek) => `Strong’s ${greek ? 'Greek' : 'Hebrew'} Bible Dictionary (public domain), through the Strong’s dictionary service.`;
const CREDIT_LEX = 'Lexicon: STEPBible, Tyndale House Cambridge, licensed CC BY 4.0.';
const LANG = { greek: ['el', 'ltr', 'Greek'], aramaic: ['arc', 'rtl', 'Aramaic'], hebrew: ['he', 'rtl', 'Hebrew'] };

const strongsBase = () => {
  const bp = BP();
  return (bp && cleanBase(bp.setting('QVX_STRONGS_BASE'))) || (bp ? bp.fnBase() : '') + '/strongs';
};

// Answers kept for the life of the page by address; a failure is not kept, so it is tried again.
const answers = new Map();
async function getJson(url, ms) {
  if (answers.has(url)) return answers.get(url);
  const ac = new AbortController();
  const timer = setTimeout(() => ac.abort(), ms);
  try {
    const r = await fetch(url, { signal: ac.signal, credentials: 'omit', cache: 'force-cache' });
    if (r.status === 404) { answers.set(url, null); return null; }
    if (!r.ok) throw new Error('status ' + r.status);
    const text = await r.text();
    if (text.length > 4000000) throw new Error('too large');
    const data = JSON.parse(text);
    answers.set(url, data);
    return data;
  } finally {
    clearTimeout(timer);
  }
}

const S = { open: false, at: null, seq: 0, defSeq: 0, row: 0, tops: [], last: 0, widened: false, data: null };

const title = h('h3', { class: 'ws-title', id: 'ws-title', text: '🔤 Original words' });
// "🔤 {reference}" and " · {languages}": the reference is data, the languages are words to translate.
function setTitle(ref, langs) {
  title.textContent = '🔤 ';
  title.append(h('span', { 'data-nolang': '', text: ref }));
  if (langs) title.append(' · ', h('span', { text: langs }));
}
const closeBtn = h('button', { type: 'button', class: 'bs-tbtn', id: 'ws-close', 'aria-label': 'Close the original words', title: 'Close the original words', text: '✕' });
const upBtn = h('button', { type: 'button', class: 'bs-tbtn', id: 'ws-up', text: '▲' });
const downBtn = h('button', { type: 'button', class: 'bs-tbtn', id: 'ws-down', text: '▼' });
const row = h('div', { class: 'ws-row', id: 'ws-row', tabindex: '0', 'aria-label': 'Original words' });
const msg = h('p', { class: 'bb-hint ws-msg', id: 'ws-msg' });
const def = h('div', { class: 'ws-def', id: 'ws-def', hidden: true, 'aria-live': 'polite' });
const credit = h('p', { class: 'bb-credit', id: 'ws-credit', text: CREDIT_WORDS });
const pane = h('section', { id: 'ws-pane', class: 'ws-pane', hidden: true, 'aria-label': 'Original words' },
  h('div', { class: 'ws-head' }, title, upBtn, downBtn, closeBtn), msg, row, def, credit);

const tools = document.getElementById('bs-tools');
if (tools) tools.after(pane);

function oneVerse() {
  return window.BibleStudy ? window.BibleStudy.oneVerse() : null;
}

const bookName = (bi) => {
  const cur = BP() && BP().cur;
  return cur && cur.bi === bi ? cur.book : BOOKS[bi];
};
const refOf = (at) => `${bookName(at.bi)} ${at.c}:${at.v}`;

function setMsg(t) {
  msg.textContent = t || '';
  msg.hidden = !t;
}

function openPane() {
  S.open = true;
  pane.hidden = false;
  const panel = BP() && BP().panel;
  const widen = document.getElementById('bb-widen');
  if (panel && !panel.classList.contains('wide') && widen && widen.offsetParent !== null) {
    widen.click();
    S.widened = true;
  }
}

function closePane() {
  if (!S.open) return;
  S.open = false;
  pane.hidden = true;
  ++S.seq;
  closeDef();
  const panel = BP() && BP().panel;
  if (S.widened && panel && panel.classList.contains('wide')) document.getElementById('bb-widen').click();
  S.widened = false;
  S.at = null;
  if (window.BibleStudy) window.BibleStudy.redraw();
}

// The verses of a chapter: the drawn chapter's own count, else the interlinear's.
function chapterEnd(at, data) {
  const cur = BP() && BP().cur;
  if (cur && cur.bi === at.bi && cur.chapter === at.c) {
    const vs = [...BP().text.querySelectorAll('.bb-v')].map((p) => Number(p.dataset.v));
    if (vs.length) return Math.max(...vs);
  }
  return lastVerse(data);
}

function follow() {
  if (!S.open) return;
  const one = oneVerse();
  if (!one) {
    S.at = null;
    ++S.seq;
    title.textContent = '🔤 Original words';
    row.textContent = '';
    setMsg('Tap a verse, then 🔤 Original.');
    navState();
    return;
  }
  if (S.at && S.at.bi === one.bi && S.at.c === one.c && S.at.v === one.v) return;
  show(one.bi, one.c, one.v);
}

async function show(bi, c, v, atEnd = false) {
  const at = { bi, c, v };
  S.at = at;
  const my = ++S.seq;
  setTitle(refOf(at));
  row.textContent = '';
  setMsg('Loading the original words…');
  navState();
  let data;
  try {
    data = await getJson(`${BP().api()}/api/d/bsb-interlinear/${BOOK_CODES[bi]}/${c}.json`, T_FETCH);
  } catch {
    if (my === S.seq) { setMsg('Could not load the original words. Check the internet connection and try again.'); navState(); }
    return;
  }
  if (my !== S.seq) return;
  S.data = data;
  S.last = chapterEnd(at, data);
  credit.textContent = (data && typeof data.credit === 'string' && data.credit.slice(0, 300)) || CREDIT_WORDS;
  const words = verseWords(data, v);
  if (!words.length) {
    setMsg(`No original-language words were found for ${refOf(at)}.`);
    navState();
    return;
  }
  setMsg('');
  setTitle(refOf(at), wordsLanguage(words));
  const rtl = words[0].language !== 'greek';
  row.dir = rtl ? 'rtl' : 'ltr';
  for (const w of words) {
    const [lang, dir, name] = LANG[w.language];
    const s = strongsKey(w.strongs) ? strongsFour(w.strongs) : '';
    row.append(h('div', { class: 'ws-card', 'data-nolang': '' },
      h('span', { class: 'ws-orig', lang, dir, title: name, text: w.text || '—' }),
      h('span', { class: 'ws-tr', dir: 'ltr', text: w.transliteration }),
      h('span', { class: 'ws-gloss', dir: 'ltr', text: w.gloss || '—' }),
      h('span', { class: 'ws-parse', title: w.parsingFull, text: w.parsing }),
      s ? h('button', { type: 'button', class: 'ws-num', 'data-strongs': s, text: s, onclick: () => showStrongs(s) })
        : h('span', { class: 'ws-none', text: 'no Strong’s' })));
  }
  fit();
  S.row = atEnd ? S.tops.length - 1 : 0;
  scrollRow();
}

// Cards share the tallest card's height, so each row is one height and the pane shows one.
function fit() {
  const cards = [...row.querySelectorAll('.ws-card')];
  if (!cards.length) { S.tops = []; row.style.height = ''; return; }
  for (const c of cards) c.style.height = '';
  const tallest = Math.max(...cards.map((c) => c.offsetHeight));
  for (const c of cards) c.style.height = tallest + 'px';
  row.style.height = tallest + 'px';
  S.tops = [...new Set(cards.map((c) => c.offsetTop))].sort((a, b) => a - b);
  S.row = Math.min(S.row, S.tops.length - 1);
}

function scrollRow() {
  if (S.tops.length) row.scrollTop = S.tops[S.row] - S.tops[0];
  navState();
}

function navState() {
  const at = S.at;
  const rows = S.tops.length, k = S.row;
  const book = at ? bookName(at.bi) : '';
  const canUp = !!at && (k > 0 || at.v > 1);
  const canDown = !!at && ((rows && k < rows - 1) || at.v < S.last);
  upBtn.disabled = !canUp;
  downBtn.disabled = !canDown;
  const upTip = at && k > 0 ? 'Previous row of words' : at ? `Previous verse (${book} ${at.c}:${at.v - 1})` : '';
  const downTip = at && rows && k < rows - 1 ? `Next row of words (${k + 2} of ${rows})` : at ? `Next verse (${book} ${at.c}:${at.v + 1})` : '';
  upBtn.title = upTip;
  downBtn.title = downTip;
  upBtn.setAttribute('aria-label', upTip || '▲');
  downBtn.setAttribute('aria-label', downTip || '▼');
}

function move(d) {
  const at = S.at;
  if (!at) return;
  const k = S.row + d;
  if (k >= 0 && k < S.tops.length) { S.row = k; scrollRow(); return; }
  if (d > 0 && at.v < S.last) show(at.bi, at.c, at.v + 1);
  if (d < 0 && at.v > 1) show(at.bi, at.c, at.v - 1, true);
}

upBtn.addEventListener('click', () => move(-1));
downBtn.addEventListener('click', () => move(1));
row.addEventListener('keydown', (e) => {
  const d = { ArrowUp: -1, ArrowLeft: -1, ArrowDown: 1, ArrowRight: 1 }[e.key];
  if (!d) return;
  e.preventDefault();
  move(d);
});
closeBtn.addEventListener('click', closePane);
const refit = () => { if (S.open && S.tops.length) { fit(); scrollRow(); } };
window.addEventListener('resize', refit);
if (typeof ResizeObserver === 'function') new ResizeObserver(refit).observe(pane);

// ---- Strong's entries -----------------------------------------------------------------------

function closeDef() {
  ++S.defSeq;
  def.hidden = true;
  def.textContent = '';
}

function defHead(id) {
  return h('div', { class: 'ws-def-head' }, h('strong', { text: `Strong’s ${id}` }),
    h('button', { type: 'button', class: 'bs-tbtn', id: 'ws-def-close', 'aria-label': 'Close the definition', title: 'Close the definition', text: '✕', onclick: closeDef }));
}

async function showStrongs(key) {
  const id = strongsFour(key);
  if (!id) return;
  const my = ++S.defSeq;
  def.hidden = false;
  def.textContent = '';
  def.append(h('p', { class: 'bb-hint', text: `Loading Strong’s ${id}…` }));
  const greek = id[0] === 'G';
  let entry = null;
  for (const x of strongsIds(id)) {
    try {
      const d = await getJson(`${strongsBase()}/v1/${strongsDict(id)}/${x}.json`, T_DICT);
      if (d && typeof d.text === 'string' && d.text.trim()) { entry = d; break; }
    } catch {
      break; // unreachable: the lexicon is asked instead
    }
  }
  if (my !== S.defSeq) return;
  if (entry) {
    const see = (Array.isArray(entry.see_also) ? entry.see_also : []).slice(0, 40).map((s) => strongsFour(s && s.id)).filter(Boolean);
    def.textContent = '';
    def.append(defHead(id), h('p', { class: 'ws-def-text', 'data-nolang': '', text: see.length ? seeClean(entry.text.slice(0, 20000)) : entry.text.slice(0, 20000) }));
    if (see.length) {
      def.append(h('p', { class: 'ws-see' }, h('span', { text: 'See also:' }),
        see.map((s) => h('button', { type: 'button', class: 'ws-num', 'data-strongs': s, text: s, onclick: () => showStrongs(s) }))));
    }
    def.append(h('p', { class: 'bb-credit', text: (typeof entry.credit === 'string' && entry.credit.slice(0, 300)) || CREDIT_DICT(greek) }));
    return;
  }
  let lex;
  try {
    lex = await getJson(`${BP().api()}/api/d/stepbible-lexicon/lexicon/${id}.json`, T_FETCH);
  } catch {
    if (my === S.defSeq) { def.textContent = ''; def.append(defHead(id), h('p', { class: 'bb-msg', text: 'Could not load the definition. Check the internet connection and try again.' })); }
    return;
  }
  if (my !== S.defSeq) return;
  const senses = lex && lex.entry && Array.isArray(lex.entry.senses) ? lex.entry.senses.slice(0, 20) : [];
  def.textContent = '';
  def.append(defHead(id));
  if (!senses.length) {
    def.append(h('p', { class: 'bb-msg', text: `No definition was found for Strong’s ${id}.` }));
    return;
  }
  const s = (v) => (typeof v === 'string' ? v.slice(0, 4000) : '');
  for (const x of senses) {
    def.append(h('div', { class: 'ws-sense', 'data-nolang': '' },
      h('p', {}, h('span', { class: 'ws-orig', dir: 'auto', text: s(x.lemma) }), ' ', h('i', { text: s(x.transliteration) }),
        ' ', h('span', { text: s(x.partOfSpeech) }), ' ', h('b', { text: s(x.gloss) })),
      h('p', { class: 'ws-def-text', text: s(x.definition) })));
  }
  def.append(h('p', { class: 'bb-credit', text: (typeof lex.credit === 'string' && lex.credit.slice(0, 300)) || CREDIT_LEX }));
}

// ---- following the panel -------------------------------------------------------------------

const panelEl = document.getElementById('bb-panel');
if (panelEl) {
  panelEl.addEventListener('bb:draw', () => follow());
  panelEl.addEventListener('bb:pick', () => follow());
}

function toggle() {
  const one = oneVerse();
  if (S.open && one && S.at && S.at.bi === one.bi && S.at.c === one.c && S.at.v === one.v) { closePane(); return; }
  openPane();
  S.at = null;
  follow();
}

window.WordStudy = {
  open() { openPane(); S.at = null; follow(); },
  close: closePane,
  toggle,
  isOpen: () => S.open,
  show: (bi, c, v) => { openPane(); return show(bi, c, v); },
  step: move,
  strongs: showStrongs,
  key: strongsKey, four: strongsFour, ids: strongsIds, dict: strongsDict, seeClean,
};
