// The Bible panel beside the manuscript: versions, search, chapters, commentary, verses
// added to the manuscript, saved Bibles, and its Settings parts. The logic lives in
// bible-core.js; this module wires it to the page, the network and storage.
import '../../assets/bible.css';
import { h } from '../../shell/dom.js';
import { prefs } from '../../shell/prefs.js';
import { openLink, isWebLink } from '../../shell/links.js';
import { cleanBase, functionsBase } from '../../account/backend-core.js';
import {
  BOOKS, BOOK_CODES, BUILTIN, COMMENTARIES, parseRef, chaptersOf, collectVerses, currentRef, runs, tidyRef,
  onlyBook, chapterVerses, readTranslations, readCommentaries, commentaryChapter, commentaryMark, versionList,
  pickVersion, versionForTrans, shortLabel, parseBibleText, convertComplete, packChapter, langName, repoEntry,
  MAX_FILE_BYTES,
} from './bible-core.js';
import { createPackStore } from './bible-store.js';

const T_LIST = 25000, T_CHAPTER = 15000, T_COMPLETE = 120000, T_COMM = 20000, T_REPO_LIST = 20000, T_REPO_FILE = 90000;
const GH_FRESH = 86400000;
const MSG = {
  start: 'Type a verse above and press Search. The whole chapter opens with your verse highlighted.',
  offline: 'You appear to be offline. The Bible search needs an internet connection.',
  unreachable: 'Couldn’t reach the Bible service. Check your internet connection and try again.',
  dlHint: 'Press Search to download this Bible and save it on this device, so it works offline.',
  dlFail: 'Couldn’t download that Bible. Check your internet connection and try again.',
  notFound: (r) => `Couldn’t find “${r}” in this version. Check the spelling, for example “John 3:16” or “1 Corinthians 13”.`,
};

// ---- settings and storage ------------------------------------------------------------

function setting(name) {
  if (typeof window[name] === 'string') return window[name];
  try { return localStorage.getItem(name) || ''; } catch { return ''; }
}
const fnBase = () => (window.QVXBackend ? window.QVXBackend.base() : functionsBase(setting('QVX_FUNCTIONS_BASE') || undefined));
const apiRoot = () => cleanBase(setting('QVX_BIBLE_BASE')) || fnBase() + '/bible';
const repoName = () => (/^[A-Za-z0-9._-]+\/[A-Za-z0-9._-]+$/.test(setting('QVX_BIBLE_REPO')) ? setting('QVX_BIBLE_REPO') : 'velquora/bibles');
const repoApi = () => cleanBase(setting('QVX_BIBLE_REPO_API')) || fnBase() + '/bible-repo/api';
const repoRaw = () => cleanBase(setting('QVX_BIBLE_REPO_RAW')) || fnBase() + '/bible-repo/raw';
const logosBase = () => (isWebLink(setting('QVX_LOGOS_LINK')) ? setting('QVX_LOGOS_LINK') : 'https://ref.ly/');
const passageSite = () => (isWebLink(setting('QVX_PASSAGE_SITE')) ? setting('QVX_PASSAGE_SITE') : 'https://www.biblegateway.com').replace(/\/+$/, '');

const ls = {
  ...prefs,
  json(k, d) { try { const v = JSON.parse(localStorage.getItem(k)); return v && typeof v === 'object' ? v : d; } catch { return d; } },
};
const appLang = () => (String(document.documentElement.lang || 'en').split('-')[0].toLowerCase() || 'en');
const keepDefault = () => ls.get('tv_bible_keep') === '1';
const online = () => navigator.onLine !== false;
const say = (m, ms) => { if (typeof window.say === 'function') window.say(m, null, ms); };

class NotFound extends Error {}
class Unavailable extends Error {}

// GET JSON (or text) with its own time limit; 404 gives {status: 404}.
async function getData(url, ms, asText = false) {
  const ac = new AbortController();
  const timer = setTimeout(() => ac.abort(), ms);
  try {
    const r = await fetch(url, { signal: ac.signal, credentials: 'omit' });
    if (r.status === 404) return { status: 404, data: null };
    if (!r.ok) throw new Error('status ' + r.status);
    const len = Number(r.headers.get('content-length'));
    if (len > MAX_FILE_BYTES) throw new Error('too large');
    const text = await r.text();
    if (text.length > MAX_FILE_BYTES) throw new Error('too large');
    return { status: r.status, data: asText ? text : JSON.parse(text) };
  } finally {
    clearTimeout(timer);
  }
}

// ---- state ---------------------------------------------------------------------------

const packsDb = createPackStore(globalThis.indexedDB);
const S = {
  svc: null, svcLoading: null, svcAt: 0,
  comms: null, commsLoading: null,
  files: [], ghAt: 0,
  packs: [], packCache: new Map(),
  opts: [], ver: '', cur: null,
  cache: new Map(),
  seq: 0, commSeq: 0,
  lastSid: null, open: false, wide: false, commOn: false,
  zoom: Math.min(2.2, Math.max(0.7, Math.round((Number(ls.get('tv_bible_zoom')) || 1) * 10) / 10)),
  commShown: null,
};

// ---- DOM -----------------------------------------------------------------------------

const btn = h('button', { type: 'button', id: 'bb-btn', class: 'stu-tab bb-btn', title: 'Open a Bible beside your manuscript: type a verse and read it', 'aria-expanded': 'false', hidden: true, text: '📖 Bible' });
const widenBtn = h('button', { type: 'button', class: 'bb-hbtn', id: 'bb-widen', text: '⤢ Widen' });
const commBtn = h('button', { type: 'button', class: 'bb-hbtn', id: 'bb-comm-btn', 'aria-pressed': 'false', text: '📝 Commentary' });
const closeBtn = h('button', { type: 'button', class: 'bb-hbtn', id: 'bb-close', 'aria-label': 'Close the Bible panel', text: '✕' });
const sel = h('select', { id: 'bb-ver', class: 'bb-ver', 'aria-label': 'Bible version' });
const box = h('input', { id: 'bb-q', type: 'text', class: 'bb-q', list: 'bb-books', autocomplete: 'off', 'aria-label': 'Verse to search', placeholder: 'Search a verse, e.g. John 3:16 or Romans 8:28-30' });
const books = h('datalist', { id: 'bb-books' }, BOOKS.map((b) => h('option', { value: b + ' ' })));
const goBtn = h('button', { type: 'button', id: 'bb-go', class: 'bb-go', text: 'Search' });
const notice = h('p', { id: 'bb-notice', class: 'bb-notice', hidden: true });
const text = h('div', { id: 'bb-text', class: 'bb-text', tabindex: '0', 'aria-live': 'polite' }, h('p', { class: 'bb-hint', text: MSG.start }));
const commBody = h('div', { id: 'bb-comm-body', class: 'bb-comm-body', tabindex: '0', 'aria-label': 'Commentary notes' });
const commCredit = h('p', { id: 'bb-comm-credit', class: 'bb-credit' });
const commSel = h('select', { id: 'bb-comm-sel', class: 'bb-comm-sel', 'aria-label': 'Commentary' });
const comm = h('section', { id: 'bb-comm', class: 'bb-comm', hidden: true, 'aria-label': 'Commentary' }, commSel, commBody, commCredit);
const prevBtn = h('button', { type: 'button', id: 'bb-prev', class: 'bb-fbtn', text: '◀ Previous' });
const nextBtn = h('button', { type: 'button', id: 'bb-next', class: 'bb-fbtn', text: 'Next ▶' });
const zoomOut = h('button', { type: 'button', id: 'bb-zoom-out', class: 'bb-fbtn', 'aria-label': 'Smaller Bible text', text: '−' });
const zoomIn = h('button', { type: 'button', id: 'bb-zoom-in', class: 'bb-fbtn', 'aria-label': 'Larger Bible text', text: '+' });
const siteBtn = h('button', { type: 'button', id: 'bb-site', class: 'bb-mbtn', text: 'Open on BibleGateway ↗' });
const logosBtn = h('button', { type: 'button', id: 'bb-logos', class: 'bb-mbtn', text: 'Open in Logos ↗' });
const accordBtn = h('button', { type: 'button', id: 'bb-accord', class: 'bb-mbtn', text: 'Open in Accordance ↗' });
const more = h('details', { class: 'bb-more', id: 'bb-more' }, h('summary', { text: 'More' }),
  h('div', { class: 'bb-more-body' }, siteBtn,
    h('p', { class: 'bb-note', text: 'Needs internet. For NIV, ESV and other licensed versions use BibleGateway.' }),
    logosBtn, accordBtn));
const panel = h('aside', { id: 'bb-panel', class: 'bb-panel', 'aria-label': 'Bible', hidden: true },
  h('div', { class: 'bb-head' }, h('h2', { class: 'bb-title', text: '📖 Bible' }), widenBtn, commBtn, closeBtn),
  h('div', { class: 'bb-search' }, sel, h('div', { class: 'bb-row' }, box, goBtn), books),
  notice, text, comm,
  h('div', { class: 'bb-foot' }, prevBtn, nextBtn, h('span', { class: 'bb-gap' }), zoomOut, zoomIn, more));
document.body.append(panel);

function placeButton() {
  const slot = document.getElementById('stu-tabbar-extra');
  if (slot && btn.parentNode !== slot) slot.append(btn);
}
placeButton();

const msVisible = () => {
  const st = window.Studio;
  return !!(st && st.view && st.view.tab() === 'ms' && document.getElementById('stu-open') && !document.getElementById('stu-open').hidden
    && window.view === 'studio' && !phone());
};

function updateButton() {
  placeButton();
  const show = msVisible() && S.opts.length > 0;
  btn.hidden = !show;
  if (!show && S.open) closePanel();
}

// ---- version list ----------------------------------------------------------------------

const commOffered = () => appLang() === 'en' || keepDefault();

function rebuild() {
  const before = JSON.stringify(S.opts);
  S.opts = versionList({ app: appLang(), packs: S.packs, svc: S.svc, files: S.files, keep: keepDefault() });
  if (JSON.stringify(S.opts) !== before || sel.options.length !== S.opts.length) {
    const vers = ls.json('tv_bible_vers', {});
    const want = pickVersion(S.opts, S.ver, vers[appLang()], ls.get('tv_bible_ver'));
    sel.textContent = '';
    for (const o of S.opts) sel.append(h('option', { value: o.id, text: o.label }));
    sel.value = want;
    S.ver = want;
  }
  commBtn.hidden = !commOffered();
  if (!commOffered() && S.commOn) setComm(false);
  updateButton();
}

const optOf = (id) => S.opts.find((o) => o.id === id);
const builtin = (id) => BUILTIN.find((b) => b.id === id);
const labelOf = (id) => (optOf(id) || builtin(id) || { label: id }).label;

async function loadPacks() {
  try {
    S.packs = await packsDb.list();
  } catch {
    S.packs = [];
  }
  rebuild();
  drawSaved();
}

function loadService(force = false) {
  if (!online() || (!force && Date.now() - S.svcAt < 60000)) return S.svcLoading || Promise.resolve();
  S.svcAt = Date.now();
  S.svcLoading = getData(apiRoot() + '/api/available_translations.json', T_LIST)
    .then((r) => { if (r.data) { S.svc = readTranslations(r.data); rebuild(); } })
    .catch(() => { /* keep what was there */ })
    .finally(() => { S.svcLoading = null; });
  return S.svcLoading;
}

function loadComms() {
  if (S.comms || S.commsLoading || !online()) return S.commsLoading || Promise.resolve();
  S.commsLoading = getData(apiRoot() + '/api/available_commentaries.json', T_LIST)
    .then((r) => { if (r.data) { S.comms = readCommentaries(r.data); fillComms(); } })
    .catch(() => {})
    .finally(() => { S.commsLoading = null; });
  return S.commsLoading;
}

async function loadRepo(force = false) {
  const cached = ls.json('tv_bible_gh', null);
  if (cached && Array.isArray(cached.f)) {
    S.files = cached.f.filter((f) => typeof f === 'string').slice(0, 500);
    rebuild();
    if (!force && Date.now() - Number(cached.t) < GH_FRESH) return;
  }
  if (!online() || (!force && Date.now() - S.ghAt < 60000)) return;
  S.ghAt = Date.now();
  try {
    const r = await getData(`${repoApi()}/repos/${repoName()}/contents/json?ref=master`, T_REPO_LIST);
    if (!Array.isArray(r.data)) return;
    S.files = r.data.filter((e) => e && e.type === 'file' && typeof e.name === 'string' && e.name.endsWith('.json')).map((e) => e.name).slice(0, 500);
    ls.set('tv_bible_gh', JSON.stringify({ t: Date.now(), f: S.files }));
    rebuild();
  } catch { /* keep what was there */ }
}

// ---- chapters ---------------------------------------------------------------------------

async function loadPack(id) {
  if (S.packCache.has(id)) return S.packCache.get(id);
  const p = await packsDb.get(id);
  if (p) S.packCache.set(id, p);
  return p;
}

// One chapter's verse texts of an online version, or null (404 or empty).
async function onlineChapter(sid, bi, c) {
  const key = `t:${sid}:${bi}:${c}`;
  if (S.cache.has(key)) return S.cache.get(key);
  const r = await getData(`${apiRoot()}/api/${encodeURIComponent(sid)}/${BOOK_CODES[bi]}/${c}.simple.json`, T_CHAPTER);
  if (r.status === 404) return null;
  const v = chapterVerses(r.data && r.data.chapter && r.data.chapter.content);
  if (v) S.cache.set(key, v);
  return v;
}

// Verses of a reference in a version: {verses, translation_name, bi, book, ref, chapters}.
async function lookUp(refText, verId) {
  let pack = null, local = null, sid = '';
  if (verId.startsWith('local:')) {
    pack = await loadPack(verId.slice(6));
    if (!pack) throw new NotFound();
    local = pack.meta.books;
  } else {
    const b = builtin(verId);
    if (!b) throw new NotFound();
    sid = b.sid;
  }
  const ref = parseRef(refText, { local });
  if (!ref) throw new NotFound();
  const need = chaptersOf(ref);
  const map = new Map();
  let missing404 = 0;
  await Promise.all(need.map(async (c) => {
    const ch = pack ? packChapter(pack, ref.bi, c) : await onlineChapter(sid, ref.bi, c);
    if (ch) map.set(c, ch);
    else missing404++;
  }));
  const verses = collectVerses(ref, map);
  if (!verses.length) {
    if (!pack && missing404 === need.length) throw new Unavailable();
    throw new NotFound();
  }
  const book = (local && local[ref.bi]) || BOOKS[ref.bi];
  return {
    ref, bi: ref.bi, book, map,
    translation_name: pack ? pack.meta.name : labelOf(verId),
    verses: verses.map((v) => ({ book_name: book, bi: ref.bi, chapter: v.chapter, verse: v.verse, text: v.text })),
  };
}

// ---- search ------------------------------------------------------------------------------

function message(t, cls = 'bb-hint') {
  text.textContent = '';
  text.append(h('p', { class: cls, text: t }));
}

function showNotice(t) {
  notice.textContent = t || '';
  notice.hidden = !t;
}

// The version to read instead of one the service lacks: WEB for BSB, else the first offered.
function fallbackFor(verId) {
  const ok = (id) => { const b = builtin(id); return b && S.svc && S.svc.some((t) => t.id === b.sid); };
  if (verId === 'bsb' && ok('web')) return 'web';
  const o = S.opts.find((e) => e.id !== verId && (e.id.startsWith('local:') || ok(e.id)));
  return o ? o.id : '';
}

async function search({ internal = false, verId = null, keepNotice = false } = {}) {
  let q = tidyRef(box.value);
  if (!q) { box.focus(); return; }
  if (onlyBook(q)) { q += ' 1:1'; box.value = q; }
  const ver = verId || sel.value || S.ver;
  if (ver.startsWith('dl:')) {
    if (internal) downloadHint(ver);
    else download(ver, q);
    return;
  }
  if (!keepNotice) showNotice('');
  if (!ver.startsWith('local:') && !online()) { message(MSG.offline, 'bb-msg'); return; }
  const my = ++S.seq;
  message('Loading…');
  if (!verId) ls.set('tv_bible_ver', ver || 'web');
  try {
    const res = await lookUp(q, ver || 'web');
    if (my !== S.seq) return;
    const named = q.includes(':');
    const first = res.verses[0];
    let ch = res.map.get(first.chapter);
    if (!ch) ch = null;
    const hl = named || res.verses.length < 2 ? res.verses.map((v) => ({ c: v.chapter, v: v.verse })) : [];
    draw({ book: res.book, bi: res.bi, chapter: first.chapter, ver, label: res.translation_name, verses: ch, hl, only: ch ? null : res.verses });
  } catch (e) {
    if (my !== S.seq) return;
    if (e instanceof Unavailable && builtin(ver)) {
      if (!S.svc) await (S.svcLoading || loadService(true));
      if (my !== S.seq) return;
      const b = builtin(ver);
      if (S.svc && !S.svc.some((t) => t.id === b.sid)) {
        const other = fallbackFor(ver);
        if (other) {
          showNotice(`${b.label} isn’t available from the Bible service. Showing ${labelOf(other)} instead.`);
          S.ver = other;
          sel.value = optOf(other) ? other : sel.value;
          return search({ internal, verId: other, keepNotice: true });
        }
      }
    }
    if (e instanceof NotFound || e instanceof Unavailable) message(MSG.notFound(q), 'bb-msg');
    else message(MSG.unreachable, 'bb-msg');
  }
}

// Draws a chapter: verses (index n-1 is verse n) with hl highlighted, or `only` the found verses.
function draw({ book, bi, chapter, ver, label, verses, hl, only }) {
  S.cur = { book, bi, chapter, ver, label, hl };
  text.textContent = '';
  text.append(h('h3', { class: 'bb-ch', text: `${book} ${chapter}` }), h('p', { class: 'bb-vername', text: label }));
  const list = only ? only.map((v) => [v.chapter, v.verse, v.text]) : verses.map((t, i) => [chapter, i + 1, t]).filter((x) => x[2]);
  for (const [c, v, t] of list) {
    text.append(h('p', { class: 'bb-v', 'data-c': String(c), 'data-v': String(v) }, h('sup', { class: 'bb-n', text: String(v) }), ' ', t));
  }
  markHl();
  scrollToHl();
  prevBtn.disabled = chapter <= 1;
  panel.dispatchEvent(new CustomEvent('bb:draw', { detail: { ...S.cur } }));
  drawComm();
}

function scrollToHl() {
  const first = text.querySelector('.bb-v.hl');
  text.scrollTop = first ? Math.max(0, first.offsetTop - text.offsetTop - 12) : 0;
}

function markHl() {
  const set = new Set((S.cur ? S.cur.hl : []).map((x) => x.c + ':' + x.v));
  for (const p of text.querySelectorAll('.bb-v')) p.classList.toggle('hl', set.has(p.dataset.c + ':' + p.dataset.v));
}

function step(d) {
  if (!S.cur) return;
  const c = S.cur.chapter + d;
  if (c < 1) return;
  box.value = `${S.cur.book} ${c}`;
  const ref = parseRef(box.value, { local: localNames(), chapters: true });
  if (ref && ref.segs[0].c1 !== c) { message(MSG.notFound(box.value), 'bb-msg'); return; }
  stepSearch(c);
}

// Stepping reads the number as a chapter, also in one-chapter books.
async function stepSearch(c) {
  const ver = sel.value || S.ver;
  const q = box.value;
  if (!ver.startsWith('local:') && !online()) { message(MSG.offline, 'bb-msg'); return; }
  const my = ++S.seq;
  message('Loading…');
  try {
    let ch, book = S.cur.book, label = S.cur.label;
    if (ver.startsWith('local:')) {
      const pack = await loadPack(ver.slice(6));
      ch = pack ? packChapter(pack, S.cur.bi, c) : null;
    } else {
      ch = await onlineChapter(builtin(ver).sid, S.cur.bi, c);
    }
    if (my !== S.seq) return;
    if (!ch) { message(MSG.notFound(q), 'bb-msg'); return; }
    draw({ book, bi: S.cur.bi, chapter: c, ver, label, verses: ch, hl: [] });
  } catch {
    if (my === S.seq) message(MSG.unreachable, 'bb-msg');
  }
}

function localNames() {
  const v = sel.value || '';
  if (!v.startsWith('local:')) return null;
  const m = S.packs.find((p) => 'local:' + p.id === v);
  return m ? m.books : null;
}

// ---- downloads -------------------------------------------------------------------------------

function downloadHint(ver) {
  showNotice('');
  text.textContent = '';
  const p = h('p', { class: 'bb-hint', text: MSG.dlHint });
  const lic = licenceOf(ver);
  if (lic) p.append(' ', h('a', { href: lic, class: 'bb-lic', text: 'License', onclick: (e) => { e.preventDefault(); openLink(lic); } }));
  text.append(p);
}

function licenceOf(ver) {
  if (!ver.startsWith('dl:ao:') || !S.svc) return '';
  const t = S.svc.find((x) => x.id === ver.slice(6));
  return t && isWebLink(t.lic) ? t.lic : '';
}

async function savePack(pack) {
  await packsDb.put(pack);
  S.packCache.set(pack.meta.id, pack);
  S.packs = [...S.packs.filter((p) => p.id !== pack.meta.id), pack.meta];
}

async function download(ver, q) {
  if (!online()) { message(MSG.offline, 'bb-msg'); return; }
  let t = null, file = '';
  if (ver.startsWith('dl:ao:')) {
    t = S.svc && S.svc.find((x) => x.id === ver.slice(6));
    if (!t) { say('That Bible is not available right now.'); return; }
  } else {
    const o = optOf(ver);
    file = o && o.file;
    if (!file) return;
    const ok = typeof window.ask === 'function'
      ? await window.ask(`Download “${repoEntry(file).name}” from GitHub (${repoName()}) and save it on this device?`, 'Download')
      : true;
    if (!ok) { say('Download cancelled.'); return; }
  }
  const my = ++S.seq;
  say('Downloading Bible…');
  message('Downloading Bible…');
  let pack = null;
  try {
    if (t) {
      const r = await getData(`${apiRoot()}/api/${encodeURIComponent(t.id)}/complete.simple.json`, T_COMPLETE);
      pack = convertComplete(r.data, t, appLang());
    } else {
      const r = await getData(`${repoRaw()}/${repoName()}/master/json/${encodeURIComponent(file)}`, T_REPO_FILE, true);
      pack = parseBibleText(r.data, { fileName: file, app: appLang(), src: file });
    }
  } catch {
    pack = null;
  }
  if (!pack) {
    if (my === S.seq) message(MSG.dlFail, 'bb-msg');
    say(MSG.dlFail);
    return;
  }
  try {
    await savePack(pack);
  } catch {
    if (my === S.seq) message('Couldn’t save it in this browser.', 'bb-msg');
    say('Couldn’t save it in this browser.');
    return;
  }
  rebuild();
  drawSaved();
  const id = 'local:' + pack.meta.id;
  choose(id);
  if (my !== S.seq) return;
  box.value = q;
  search({ internal: true });
}

function choose(id) {
  if (!optOf(id)) return false;
  sel.value = id;
  S.ver = id;
  ls.set('tv_bible_ver', id);
  const vers = ls.json('tv_bible_vers', {});
  vers[appLang()] = id;
  ls.set('tv_bible_vers', JSON.stringify(vers));
  return true;
}

// ---- commentary ------------------------------------------------------------------------------

const commList = () => (S.comms && S.comms.length ? S.comms : COMMENTARIES);

function fillComms() {
  const list = commList();
  const saved = ls.get('tv_bible_comm');
  const want = list.some((c) => c.id === saved) ? saved : list.some((c) => c.id === 'tyndale') ? 'tyndale' : list[0].id;
  commSel.textContent = '';
  for (const c of list) commSel.append(h('option', { value: c.id, text: c.name }));
  commSel.value = want;
  S.commShown = null;
  if (S.commOn) drawComm();
}

function setComm(on) {
  S.commOn = on;
  comm.hidden = !on;
  commBtn.setAttribute('aria-pressed', on ? 'true' : 'false');
  commBtn.classList.toggle('on', on);
  if (on) {
    if (!commSel.options.length) fillComms();
    loadComms();
    drawComm();
  }
}

function credit(c) {
  commCredit.textContent = c ? c.credit : '';
  if (c && isWebLink(c.lic)) commCredit.append(' ', h('a', { href: c.lic, text: 'Licence', onclick: (e) => { e.preventDefault(); openLink(c.lic); } }));
}

async function drawComm() {
  if (!S.commOn) return;
  const c = commList().find((x) => x.id === commSel.value) || commList()[0];
  credit(c);
  const cur = S.cur;
  const say2 = (t) => { commBody.textContent = ''; commBody.append(h('p', { class: 'bb-hint', text: t })); S.commShown = null; };
  if (!cur) { say2('Search a verse to see the notes for its chapter.'); return; }
  const bi = cur.bi >= 0 ? cur.bi : BOOKS.indexOf(cur.book);
  if (bi < 0) { say2(`No notes found for ${cur.book} ${cur.chapter}.`); return; }
  const key = `c:${c.id}:${bi}:${cur.chapter}`;
  if (S.commShown === key) { markComm(); return; }
  if (!online() && !S.cache.has(key)) { say2('You appear to be offline. Commentary notes need an internet connection.'); return; }
  const my = ++S.commSeq;
  say2('Loading notes…');
  try {
    let data = S.cache.get(key);
    if (data === undefined) {
      const r = await getData(`${apiRoot()}/api/c/${encodeURIComponent(c.id)}/${BOOK_CODES[bi]}/${cur.chapter}.simple.json`, T_COMM);
      data = r.status === 404 ? null : commentaryChapter(r.data);
      if (data) S.cache.set(key, data);
    }
    if (my !== S.commSeq) return;
    if (!data) { say2(`${c.name} has no notes for ${cur.book} ${cur.chapter}.`); return; }
    commBody.textContent = '';
    if (data.intro) commBody.append(h('p', { class: 'bb-intro', text: data.intro }));
    for (const n of data.notes) {
      commBody.append(h('div', { class: 'bb-note-item', 'data-v': String(n.verse) }, h('b', { text: `${cur.chapter}:${n.verse}` }), ' ', h('span', { class: 'bb-note-text', text: n.text })));
    }
    S.commShown = key;
    S.commNotes = data.notes;
    markComm();
  } catch {
    if (my === S.commSeq) say2('Couldn’t load the notes. Check your internet connection and try again.');
  }
}

function markComm() {
  const items = [...commBody.querySelectorAll('.bb-note-item')];
  for (const it of items) it.classList.remove('mark');
  const cur = S.cur;
  const hv = cur && cur.hl.filter((x) => x.c === cur.chapter).map((x) => x.v);
  if (!hv || !hv.length) return;
  const i = commentaryMark(S.commNotes || [], Math.min(...hv));
  if (i < 0 || !items[i]) return;
  items[i].classList.add('mark');
  commBody.scrollTop = Math.max(0, items[i].offsetTop - commBody.offsetTop - 6);
}

// ---- verses: taps and the manuscript menu ----------------------------------------------------

text.addEventListener('click', (e) => {
  const p = e.target.closest('.bb-v');
  if (!p || !S.cur) return;
  const s = window.getSelection();
  if (s && !s.isCollapsed && String(s).trim()) return;
  const c = Number(p.dataset.c), v = Number(p.dataset.v);
  const only = S.cur.hl.length === 1 && S.cur.hl[0].c === c && S.cur.hl[0].v === v;
  S.cur.hl = only ? [] : [{ c, v }];
  markHl();
  markComm();
  panel.dispatchEvent(new CustomEvent('bb:pick', { detail: { chapter: c, verse: v, ref: currentRef(S.cur.book, S.cur.chapter, S.cur.hl) } }));
});

let menu = null;
function closeMenu() {
  if (menu) { menu.remove(); menu = null; }
}

// What a right-click means: {text, verses: [{c, v}]}, or null.
function meant(target) {
  const s = window.getSelection();
  const clicked = target && target.closest && target.closest('.bb-v');
  const byKey = (list) => list.sort((a, b) => a.c - b.c || a.v - b.v);
  const verseText = (c, v) => {
    const p = text.querySelector(`.bb-v[data-c="${c}"][data-v="${v}"]`);
    return p ? p.textContent.replace(/^\s*\d+\s*/, '').trim() : '';
  };
  if (s && !s.isCollapsed && s.rangeCount && text.contains(s.getRangeAt(0).commonAncestorContainer)) {
    const r = s.getRangeAt(0);
    const touched = [...text.querySelectorAll('.bb-v')].filter((p) => r.intersectsNode(p)).map((p) => ({ c: +p.dataset.c, v: +p.dataset.v }));
    const frag = r.cloneContents();
    for (const n of frag.querySelectorAll('sup.bb-n, h3, .bb-vername')) n.remove();
    const t = frag.textContent.replace(/\s+/g, ' ').trim();
    if (t) return { text: t, verses: byKey(touched) };
  }
  const hl = S.cur ? S.cur.hl.filter((x) => x.c === S.cur.chapter) : [];
  let list = [];
  if (clicked) {
    const c = +clicked.dataset.c, v = +clicked.dataset.v;
    list = hl.some((x) => x.c === c && x.v === v) ? hl : [{ c, v }];
  } else list = hl;
  list = byKey([...list]);
  const t = list.map((x) => verseText(x.c, x.v)).filter(Boolean).join(' ');
  return t ? { text: t, verses: list } : null;
}

const escHtml = (s) => String(s).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c]));

function insert(html) {
  if (typeof window.stuCurId === 'function' && !window.stuCurId()) { say('Open a sermon in the Studio first, then add the verse.'); return; }
  if (typeof window.stuInsert === 'function' && window.stuInsert(html)) say('Added to your manuscript.');
  else say('Open a sermon in the Studio first, then add the verse.');
  closeMenu();
}

text.addEventListener('contextmenu', (e) => {
  if (!S.cur) return;
  const m = meant(e.target);
  if (!m) return;
  e.preventDefault();
  closeMenu();
  const chs = [...new Set(m.verses.map((x) => x.c))];
  const ref = m.verses.length
    ? (chs.length > 1 ? currentRef(S.cur.book, S.cur.chapter, m.verses) : `${S.cur.book} ${chs[0]}:${runs(m.verses.map((x) => x.v))}`)
    : '';
  const vl = shortLabel(labelOf(S.cur.ver), S.cur.label);
  const item = (label, fn, first) => h('button', { type: 'button', role: 'menuitem', class: 'bb-menu-item' + (first ? ' first' : ''), text: label, onclick: fn });
  const items = [
    item('📖 Add to manuscript' + (ref ? ' – ' + ref : ''), () => insert(`<blockquote><p>${escHtml(m.text)}</p>${ref ? `<p><cite class="bref">${escHtml(ref)}</cite> (${escHtml(vl)})</p>` : ''}</blockquote><p><br></p>`), true),
    item('Add as plain paragraph', () => insert(`<p>${escHtml(m.text)}${ref ? ` <cite class="bref">${escHtml(ref)}</cite> (${escHtml(vl)})` : ''}</p>`)),
  ];
  if (ref) items.push(item('Add reference only', () => insert(`<cite class="bref">${escHtml(ref)}</cite>&nbsp;`)));
  items.push(item('Copy verse', async () => {
    closeMenu();
    try { await navigator.clipboard.writeText(`${m.text} (${ref}${ref ? ', ' : ''}${vl})`); say('Verse copied.'); } catch { say('Couldn’t copy.'); }
  }));
  menu = h('div', { class: 'bb-menu', role: 'menu', id: 'bb-menu' }, items);
  document.body.append(menu);
  const w = menu.offsetWidth, hh = menu.offsetHeight;
  const x = e.clientX || text.getBoundingClientRect().left + 20, y = e.clientY || text.getBoundingClientRect().top + 20;
  menu.style.left = Math.max(4, Math.min(x, innerWidth - w - 4)) + 'px';
  menu.style.top = Math.max(4, Math.min(y, innerHeight - hh - 4)) + 'px';
  if (!e.clientX && !e.clientY) items[0].focus();
});
document.addEventListener('pointerdown', (e) => { if (menu && !menu.contains(e.target)) closeMenu(); }, true);
document.addEventListener('keydown', (e) => { if (menu && e.key === 'Escape') { e.stopPropagation(); closeMenu(); } }, true);
window.addEventListener('resize', closeMenu);
document.addEventListener('scroll', closeMenu, true);

// ---- opening and closing -------------------------------------------------------------------

const info = () => (typeof window.stuInfo === 'function' ? window.stuInfo() : { scr: '', trans: '', sid: '' });

const phone = () => typeof window.isPhoneDevice === 'function' && window.isPhoneDevice();

// Phones and tablets have no Bible panel.
function openPanel() {
  if (S.open || phone()) return;
  S.open = true;
  panel.hidden = false;
  requestAnimationFrame(() => panel.classList.add('open'));
  btn.setAttribute('aria-expanded', 'true');
  if (!S.svc) loadService();
  if (!S.files.length) loadRepo();
  if (!S.comms) loadComms();
  const inf = info();
  if (inf.sid !== S.lastSid) {
    S.lastSid = inf.sid;
    const v = versionForTrans(S.opts, inf.trans);
    if (v) { sel.value = v; S.ver = v; }
  }
  if (!box.value.trim() && inf.scr) {
    box.value = inf.scr;
    search({ internal: true });
  } else if (!S.cur) {
    panel.dispatchEvent(new CustomEvent('bb:empty'));
  }
  setTimeout(() => { if (S.open) { box.focus(); box.select(); } }, 260);
  placeWide();
}

function closePanel() {
  if (!S.open) return;
  S.open = false;
  closeMenu();
  panel.classList.remove('open');
  panel.hidden = true;
  btn.setAttribute('aria-expanded', 'false');
}

function placeWide() {
  panel.classList.toggle('wide', S.wide);
  widenBtn.textContent = S.wide ? '⤡ Side panel' : '⤢ Widen';
  panel.style.left = '';
  if (!S.wide) return;
  const nav = document.getElementById('navwrap');
  const r = nav && nav.offsetParent !== null ? nav.getBoundingClientRect() : null;
  const rail = r && r.left < 40 && r.height > innerHeight / 2 && r.width < innerWidth / 2;
  panel.style.left = (rail ? Math.round(r.right) : 0) + 'px';
}

btn.addEventListener('click', () => (S.open ? closePanel() : openPanel()));
closeBtn.addEventListener('click', closePanel);
panel.addEventListener('keydown', (e) => {
  if (e.key !== 'Escape') return;
  const pop = panel.querySelector('[data-bb-pop]:not([hidden])');
  if (pop) { pop.hidden = true; return; }
  if (more.open) { more.open = false; return; }
  closePanel();
});
widenBtn.addEventListener('click', () => { S.wide = !S.wide; placeWide(); scrollToHl(); });
window.addEventListener('resize', () => { if (S.wide) placeWide(); });
commBtn.addEventListener('click', () => setComm(!S.commOn));
commSel.addEventListener('change', () => { ls.set('tv_bible_comm', commSel.value); S.commShown = null; drawComm(); });
goBtn.addEventListener('click', () => search());
box.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); search(); } });
prevBtn.addEventListener('click', () => step(-1));
nextBtn.addEventListener('click', () => step(1));
sel.addEventListener('change', () => {
  const v = sel.value;
  if (v.startsWith('dl:')) { downloadHint(v); return; }
  choose(v);
  if (S.cur || box.value.trim()) search({ internal: true });
});
window.addEventListener('pagehide', closePanel);
document.addEventListener('click', (e) => {
  if (e.target.closest && e.target.closest('.stu-tabbar [data-tab], #stu-more')) closePanel();
  setTimeout(updateButton, 0);
}, true);

function applyZoom() {
  panel.style.setProperty('--bb-zoom', String(S.zoom));
  zoomOut.disabled = S.zoom <= 0.7;
  zoomIn.disabled = S.zoom >= 2.2;
}
function zoom(d) {
  S.zoom = Math.min(2.2, Math.max(0.7, Math.round((S.zoom + d) * 10) / 10));
  ls.set('tv_bible_zoom', String(S.zoom));
  applyZoom();
}
zoomOut.addEventListener('click', () => zoom(-0.1));
zoomIn.addEventListener('click', () => zoom(0.1));
applyZoom();

// ---- passage site and Bible apps --------------------------------------------------------------

function appLinksOn() { return ls.get('tv_bible_applinks') === '1'; }
function showAppLinks() { logosBtn.hidden = accordBtn.hidden = !appLinksOn(); }
showAppLinks();

siteBtn.addEventListener('click', () => {
  const inf = info();
  const q = box.value.trim() || inf.scr || '';
  const u = new URL(passageSite() + '/passage/');
  if (q) u.searchParams.set('search', q);
  const v = String(inf.trans || '').replace(/[^A-Za-z0-9_-]/g, '').slice(0, 12);
  if (v) u.searchParams.set('version', v);
  openLink(q ? u.href : passageSite() + '/');
});
const appRef = () => (S.cur ? currentRef(S.cur.book, S.cur.chapter, S.cur.hl) : box.value.trim() || info().scr || '');
logosBtn.addEventListener('click', () => {
  const r = appRef();
  if (!r) { say('Search a verse first.'); return; }
  openLink(logosBase() + encodeURIComponent(r.replace(/\s+/g, '').replace(/:/g, '.')));
});
accordBtn.addEventListener('click', () => {
  const r = appRef();
  if (!r) { say('Search a verse first.'); return; }
  // Our own link to the app's scheme, never an address the page took from outside.
  const a = h('a', { href: 'accord://read/?' + encodeURIComponent(r.replace(/\s+/g, '_')), hidden: true });
  document.body.append(a);
  a.click();
  a.remove();
  say('Opening Accordance… If nothing happens, Accordance may not be installed on this computer.', 6000);
});

// ---- Settings: Language › Bible, Studio › Bible app links --------------------------------------

const savedList = h('div', { id: 'bb-saved', class: 'bb-saved' });
const fileIn = h('input', { type: 'file', accept: '.json,application/json', hidden: true, id: 'bb-file' });

function drawSaved() {
  savedList.textContent = '';
  const list = [...S.packs].sort((a, b) => String(a.name).localeCompare(String(b.name)));
  if (!list.length) savedList.append(h('p', { class: 'bb-hint', text: 'No Bibles saved yet.' }));
  for (const m of list) {
    const row = h('div', { class: 'bb-saved-row' }, h('span', { text: `${m.name} (${langName(m.code) || m.code})` }));
    if (isWebLink(m.lic)) row.append(h('a', { href: m.lic, text: 'License', onclick: (e) => { e.preventDefault(); openLink(m.lic); } }));
    row.append(h('button', { type: 'button', class: 'stu-btn', text: 'Remove', 'aria-label': 'Remove ' + m.name, onclick: () => removePack(m) }));
    savedList.append(row);
  }
}

async function removePack(m) {
  const ok = typeof window.ask === 'function' ? await window.ask(`Remove ${m.name} from this device? You can add it again later.`, 'Remove') : true;
  if (!ok) return;
  try {
    await packsDb.remove(m.id);
    S.packs = S.packs.filter((p) => p.id !== m.id);
    S.packCache.delete(m.id);
    rebuild();
    drawSaved();
    say(`${m.name} was removed.`);
  } catch {
    say('Couldn’t remove it. Try again.');
  }
}

fileIn.addEventListener('change', async () => {
  const f = fileIn.files && fileIn.files[0];
  fileIn.value = '';
  if (!f) return;
  // A file past the limit is refused before it is read.
  const pack = f.size > MAX_FILE_BYTES ? null : parseBibleText(await f.text().catch(() => ''), { fileName: f.name, app: appLang() });
  if (!pack) { say('That file is not a valid Bible file.'); return; }
  try {
    await savePack(pack);
  } catch {
    say('Couldn’t save it in this browser.');
    return;
  }
  rebuild();
  drawSaved();
  choose('local:' + pack.meta.id);
  say(`${pack.meta.name} was saved on this device. It works offline.`);
});

function mountSettings() {
  if (typeof window.addSettingsSub !== 'function') return;
  window.addSettingsSub('set-language', {
    id: 'set-lang-bible', title: 'Bible', phone: false, before: 'set-lang-updates',
    render(el) {
      const keep = h('input', { type: 'checkbox', id: 'bb-keep', checked: keepDefault() });
      keep.addEventListener('change', () => { ls.set('tv_bible_keep', keep.checked ? '1' : '0'); rebuild(); });
      el.append(
        h('p', { class: 'set-note', text: 'Versions in your language, saved for offline use. The Bible panel shows only versions in the app language; versions marked ⬇ download once and then work offline.' }),
        h('label', { class: 'set-check' }, keep, ' If there is no Bible in my language, keep the default Bible (English) instead of hiding the Bible button'),
        h('h4', { text: 'Bibles saved on this device' }), savedList,
        h('button', { type: 'button', class: 'stu-btn', id: 'bb-choose-file', text: 'Choose Bible file…', onclick: () => fileIn.click() }), fileIn);
      drawSaved();
    },
  });
  window.addSettingsSub('set-studio', {
    id: 'set-stu-bibleapps', title: 'Bible app links', phone: false,
    render(el) {
      const cb = h('input', { type: 'checkbox', id: 'bb-applinks', checked: appLinksOn() });
      cb.addEventListener('change', () => { ls.set('tv_bible_applinks', cb.checked ? '1' : '0'); showAppLinks(); });
      window.addEventListener('storage', (e) => { if (e.key === 'tv_bible_applinks' || e.key === null) { cb.checked = appLinksOn(); showAppLinks(); } });
      el.append(h('p', { class: 'set-note', text: 'Open passages in Logos or Accordance' }),
        h('label', { class: 'set-check' }, cb, ' Show Open in Logos and Open in Accordance in the Bible panel (under More)'));
    },
  });
}
mountSettings();

// ---- page-wide object and start-up -------------------------------------------------------------

window.BiblePanel = {
  panel, text, books: BOOKS, codes: BOOK_CODES,
  get cur() { return S.cur; },
  // A rejection says `missing` when the text isn't in that version (or the reference isn't found).
  get: (ref, ver) => lookUp(ref, ver || sel.value || 'web').then((r) => ({ verses: r.verses, translation_name: r.translation_name }), (e) => {
    if (e instanceof NotFound || e instanceof Unavailable) e.missing = true;
    throw e;
  }),
  get ver() { return sel.value || S.ver; },
  get verOpts() { return S.opts.map((o) => ({ id: o.id, label: o.label })); },
  cm: {
    get list() { return commList(); },
    fetch: (id, bi, c) => getData(`${apiRoot()}/api/c/${encodeURIComponent(id)}/${BOOK_CODES[bi]}/${c}.simple.json`, T_COMM).then((r) => commentaryChapter(r.data)),
    get offered() { return commOffered(); },
    // The service's commentary list, asked once (Bible Mode asks before it lists them).
    load: () => loadComms(),
  },
  go(ref, ver) {
    if (ver && optOf(ver)) choose(ver);
    box.value = ref;
    if (!S.open) openPanel();
    return search({ internal: true });
  },
  open: openPanel,
  close: closePanel,
  // Addresses for the study tools: the Bible text service and a named setting.
  api: () => apiRoot(),
  fnBase: () => fnBase(),
  setting,
};

rebuild();
loadPacks();
setTimeout(() => loadRepo(), 2000);
setTimeout(() => loadService(), 2500);
window.addEventListener('online', () => { loadRepo(); loadService(); });
new MutationObserver(() => rebuild()).observe(document.documentElement, { attributes: true, attributeFilter: ['lang'] });
const stuOpen = document.getElementById('stu-open');
if (stuOpen) new MutationObserver(updateButton).observe(stuOpen, { attributes: true, attributeFilter: ['hidden'] });
document.addEventListener('viewchange', () => setTimeout(updateButton, 0));
