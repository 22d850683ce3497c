// The Bible panel's logic: versions, the reference grammar, collecting verses, the
// current reference, Bible files and downloads, and the commentary mark. Pure: no DOM
// and no storage, so Node tests import it.
import { BOOKS } from '../../library/search/refs.js';

export { BOOKS };

export const BOOK_CODES = [
  'GEN', 'EXO', 'LEV', 'NUM', 'DEU', 'JOS', 'JDG', 'RUT', '1SA', '2SA', '1KI', '2KI', '1CH', '2CH',
  'EZR', 'NEH', 'EST', 'JOB', 'PSA', 'PRO', 'ECC', 'SNG', 'ISA', 'JER', 'LAM', 'EZK', 'DAN', 'HOS',
  'JOL', 'AMO', 'OBA', 'JON', 'MIC', 'NAM', 'HAB', 'ZEP', 'HAG', 'ZEC', 'MAL', 'MAT', 'MRK', 'LUK',
  'JHN', 'ACT', 'ROM', '1CO', '2CO', 'GAL', 'EPH', 'PHP', 'COL', '1TH', '2TH', '1TI', '2TI', 'TIT',
  'PHM', 'HEB', 'JAS', '1PE', '2PE', '1JN', '2JN', '3JN', 'JUD', 'REV',
];

// Saved id, label, app language, the service's id.
export const BUILTIN = [
  { id: 'bsb', label: 'Berean Standard Bible (BSB)', lang: 'en', sid: 'BSB' },
  { id: 'web', label: 'World English Bible (WEB)', lang: 'en', sid: 'ENGWEBP' },
  { id: 'kjv', label: 'King James Version (KJV)', lang: 'en', sid: 'eng_kjv' },
  { id: 'asv', label: 'American Standard Version (ASV)', lang: 'en', sid: 'eng_asv' },
  { id: 'bbe', label: 'Bible in Basic English (BBE)', lang: 'en', sid: 'eng_bbe' },
  { id: 'rccv', label: 'Romanian: Cornilescu', lang: 'ro', sid: 'ron_wp' },
  { id: 'cuv', label: 'Chinese Union Version', lang: 'zh', sid: 'cmn_cuv' },
  { id: 'bkr', label: 'Czech: Kralická', lang: 'cs', sid: 'ces_bkr' },
  { id: 'clementine', label: 'Latin: Clementine Vulgate', lang: 'la', sid: 'lat_clv' },
];

export const COMMENTARIES = [
  { id: 'tyndale', name: 'Tyndale Open Study Notes', credit: 'Tyndale Open Study Notes, © Tyndale House Publishers, CC BY-SA 4.0.', lic: 'https://creativecommons.org/licenses/by-sa/4.0/' },
  { id: 'adam-clarke', name: 'Adam Clarke’s Commentary', credit: 'Adam Clarke’s Commentary on the Bible (1810–1826). Public domain.', lic: '' },
];

// App language → the language codes its versions may carry.
export const LANG_CODES = {
  en: ['eng'], af: ['afr'], zu: ['zul'], xh: ['xho'], nr: ['nbl'], nso: ['nso'], st: ['sot'],
  tn: ['tsn'], ss: ['ssw'], ve: ['ven'], ts: ['tso'], es: ['spa'], fr: ['fra', 'fre'],
  pt: ['por'], de: ['deu', 'ger'], ru: ['rus'], ar: ['ara', 'arb'], hi: ['hin'],
  zh: ['zho', 'chi', 'cmn'], vi: ['vie'], tl: ['tgl', 'fil'], ceb: ['ceb'], ro: ['ron', 'rum'],
  cs: ['ces', 'cze'], la: ['lat'], chr: ['chr'],
};

export const LANG_NAMES = {
  en: 'English', af: 'Afrikaans', zu: 'Zulu', xh: 'Xhosa', nr: 'Southern Ndebele', nso: 'Northern Sotho',
  st: 'Southern Sotho', tn: 'Tswana', ss: 'Swati', ve: 'Venda', ts: 'Tsonga', es: 'Spanish', fr: 'French',
  pt: 'Portuguese', de: 'German', ru: 'Russian', ar: 'Arabic', hi: 'Hindi', zh: 'Chinese', vi: 'Vietnamese',
  tl: 'Tagalog', ceb: 'Cebuano', ro: 'Romanian', cs: 'Czech', la: 'Latin', chr: 'Cherokee',
};

// English language name of a code (two or three letters, or a row's code), or ''.
export function langName(code) {
  const c = String(code || '').toLowerCase();
  if (LANG_NAMES[c]) return LANG_NAMES[c];
  for (const [app, codes] of Object.entries(LANG_CODES)) if (codes.includes(c)) return LANG_NAMES[app];
  return '';
}

// Whether a version's language code (and English language name) belongs to the app language.
export function langMatches(app, code, englishName = '') {
  const c = String(code || '').toLowerCase();
  const row = LANG_CODES[app] || [];
  if (c && (c === app || c.split('-')[0] === app || row.includes(c) || row.includes(c.split('-')[0]))) return true;
  const en = LANG_NAMES[app];
  return !!en && !!englishName && String(englishName).toLowerCase() === en.toLowerCase();
}

// The app code a language code is listed under: the app language when it matches, else
// the code whose row holds it, else the code itself when it looks like one, else "xx".
export function listCode(app, code, englishName = '') {
  if (langMatches(app, code, englishName)) return app;
  const c = String(code || '').toLowerCase();
  for (const [a, codes] of Object.entries(LANG_CODES)) if (a === c || codes.includes(c)) return a;
  return /^[a-z]{2,3}$/.test(c) ? c : 'xx';
}

// ---- references -------------------------------------------------------------------

const MAX_REF = 200;
export const MAX_CHAPTERS = 8;
const ONE_CHAPTER = new Set([30, 56, 62, 63, 64]); // Obadiah, Philemon, 2 John, 3 John, Jude

const ALIASES = {
  jn: 'john', jhn: 'john', joh: 'john', mt: 'matthew', mk: 'mark', mrk: 'mark', lk: 'luke', luk: 'luke',
  ps: 'psalms', psa: 'psalms', pss: 'psalms', psalm: 'psalms', pr: 'proverbs', prv: 'proverbs',
  ec: 'ecclesiastes', eccl: 'ecclesiastes', qoh: 'ecclesiastes', sos: 'song of solomon', ss: 'song of solomon',
  'song of songs': 'song of solomon', canticles: 'song of solomon', jdg: 'judges', jg: 'judges', jas: 'james',
  jm: 'james', jl: 'joel', jb: 'job', gn: 'genesis', lv: 'leviticus', nm: 'numbers', dt: 'deuteronomy',
  ezk: 'ezekiel', rm: 'romans', php: 'philippians', phm: 'philemon', kgs: 'kings', ki: 'kings', sm: 'samuel',
  pt: 'peter', rev: 'revelation', revelations: 'revelation', apoc: 'revelation',
};
const NUM_WORDS = { 1: '1', 2: '2', 3: '3', i: '1', ii: '2', iii: '3', first: '1', second: '2', third: '3' };

// Dashes as "-", one space, a dot between digits as ":".
export function tidyRef(s) {
  return String(s ?? '').replace(/[\u2013\u2014]/g, '-').replace(/\s+/g, ' ').trim().replace(/(\d)\.(?=\d)/g, '$1:');
}

export function tidyName(s) {
  let t = String(s ?? '').toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '')
    .replace(/[^a-z0-9 ]/g, ' ').replace(/\s+/g, ' ').trim();
  t = t.replace(/^([1-3])(?=[a-z])/, '$1 ');
  const m = /^(1|2|3|i|ii|iii|first|second|third) (.+)$/.exec(t);
  const num = m ? NUM_WORDS[m[1]] : '';
  let name = m ? m[2] : t;
  if (ALIASES[name]) name = ALIASES[name];
  return num ? num + ' ' + name : name;
}

const TIDY_BOOKS = BOOKS.map((b) => tidyName(b));

function findIn(list, q) {
  if (!q) return -1;
  let i = list.indexOf(q);
  if (i >= 0) return i;
  if (q.length > 1) i = list.findIndex((n) => n && n.startsWith(q));
  return i;
}

// Book index for a typed book part, with a saved Bible's local names accepted too.
export function findBook(part, localNames) {
  const q = tidyName(part);
  const local = Array.isArray(localNames) && localNames.length === 66 ? localNames.map((n) => tidyName(n)) : null;
  let i = TIDY_BOOKS.indexOf(q);
  if (i < 0 && local) i = local.indexOf(q);
  if (i < 0 && q.length > 1) {
    i = TIDY_BOOKS.findIndex((n) => n.startsWith(q));
    if (i < 0 && local) i = local.findIndex((n) => n && n.startsWith(q));
  }
  if (i < 0 && local) {
    // The name as written, for scripts the tidying empties.
    const raw = String(part).toLowerCase().replace(/\s+/g, ' ').trim();
    i = findIn(localNames.map((n) => String(n || '').toLowerCase().replace(/\s+/g, ' ').trim()), raw);
  }
  return i;
}

const SPLIT = /^((?:[1-3] ?|(?:i|ii|iii|first|second|third) )?)([^\d\s:;,.\-][^\d:;,]*)(\d.*)?$/i;

// A reference → {bi, segs: [{c1, v1, c2, v2}]} (v2 Infinity for a chapter's end), or null.
// With `chapters`, a lone number is always a chapter (stepping through one-chapter books).
export function parseRef(text, { local = null, chapters = false } = {}) {
  const t = tidyRef(text);
  if (!t || t.length > MAX_REF) return null;
  const m = SPLIT.exec(t);
  if (!m) return null;
  const bookPart = (m[1] + m[2]).replace(/[.\s]+$/, '');
  const bi = findBook(bookPart, local);
  if (bi < 0) return null;
  const rest = (m[3] || '').replace(/(\d)[abc]/g, '$1').replace(/\s+/g, '');
  if (/[^\d:;,-]/.test(rest)) return null;
  if (!rest) return { bi, segs: [{ c1: 1, v1: 1, c2: 1, v2: Infinity }] };
  const oneCh = !chapters && ONE_CHAPTER.has(bi);
  const segs = [];
  for (const group of rest.split(';')) {
    let cur = oneCh ? 1 : 0;
    for (const part of group.split(',')) {
      let p;
      if ((p = /^(\d+):(\d+)(?:-(?:(\d+):)?(\d+))?$/.exec(part))) {
        const c1 = +p[1], v1 = +p[2];
        let c2 = p[3] ? +p[3] : c1, v2 = p[4] ? +p[4] : v1;
        if (c2 < c1 || (c2 === c1 && v2 < v1)) { c2 = c1; v2 = v1; }
        if (c1 < 1) return null;
        segs.push({ c1, v1, c2, v2 });
        cur = c2;
      } else if ((p = /^(\d+)(?:-(\d+))?$/.exec(part))) {
        const x = +p[1], y = p[2] ? +p[2] : x;
        if (cur) segs.push({ c1: cur, v1: x, c2: cur, v2: Math.max(x, y) });
        else {
          if (x < 1) return null;
          segs.push({ c1: x, v1: 1, c2: x, v2: Infinity });
        }
      } else return null;
    }
  }
  return segs.length ? { bi, segs } : null;
}

// Chapters a reference needs, in order of first need, at most MAX_CHAPTERS.
export function chaptersOf(ref) {
  const out = [];
  for (const s of ref.segs) {
    for (let c = s.c1; c <= s.c2 && out.length < MAX_CHAPTERS; c++) if (!out.includes(c)) out.push(c);
  }
  return out;
}

// The verses a reference names, given chapter number → verse texts (index n-1 is verse n).
export function collectVerses(ref, chapterMap) {
  const seen = new Set();
  const out = [];
  const get = (c) => (chapterMap instanceof Map ? chapterMap.get(c) : chapterMap[c]);
  for (const s of ref.segs) {
    for (let c = s.c1; c <= s.c2; c++) {
      const ch = get(c);
      if (!Array.isArray(ch)) continue;
      const from = c === s.c1 ? s.v1 : 1;
      const to = Math.min(c === s.c2 ? s.v2 : Infinity, ch.length);
      for (let v = Math.max(1, from); v <= to; v++) {
        const key = c * 10000 + v;
        if (seen.has(key) || !ch[v - 1]) continue;
        seen.add(key);
        out.push({ chapter: c, verse: v, text: ch[v - 1] });
      }
    }
  }
  return out;
}

// Verse numbers as runs: [16,17,18,20] → "16-18,20".
export function runs(nums) {
  const n = [...new Set(nums)].sort((a, b) => a - b);
  const out = [];
  for (let i = 0; i < n.length; i++) {
    let j = i;
    while (j + 1 < n.length && n[j + 1] === n[j] + 1) j++;
    out.push(j > i ? n[i] + '-' + n[j] : String(n[i]));
    i = j;
  }
  return out.join(',');
}

// The reference of what is shown: highlighted verses as {c, v}.
export function currentRef(book, chapter, hl = []) {
  if (!hl.length) return book + ' ' + chapter;
  const s = [...hl].sort((a, b) => a.c - b.c || a.v - b.v);
  const first = s[0], last = s[s.length - 1];
  if (first.c !== last.c) return `${book} ${first.c}:${first.v}-${last.c}:${last.v}`;
  return `${book} ${first.c}:` + runs(s.map((x) => x.v));
}

// A text that is only a book name gets " 1:1".
export function onlyBook(t) {
  return /^(?:[1-3] ?)?[\p{L}.' ]+$/u.test(t) && /\p{L}/u.test(t);
}

// ---- service answers --------------------------------------------------------------

const flat = (s) => String(s).replace(/\s*[\r\n]+\s*/g, ' ').trim();

// A verse's text: text as it is, numbers and true/false as text, anything else empty.
function verseText(v) {
  if (typeof v === 'string') return v;
  if (typeof v === 'number' || typeof v === 'boolean') return String(v);
  return '';
}

// `chapter.content` → verse texts (index n-1 is verse n), or null when there is none.
export function chapterVerses(content, limit = 2000) {
  if (!Array.isArray(content)) return null;
  const out = [];
  for (const it of content) {
    if (!it || it.type !== 'verse') continue;
    const n = Number(it.number);
    if (!Number.isInteger(n) || n < 1 || n > limit) continue;
    const text = Array.isArray(it.text) ? it.text.map((x) => (typeof x === 'string' ? x : '')).join(' ') : verseText(it.text);
    if (!text) continue;
    while (out.length < n) out.push('');
    out[n - 1] = flat(text);
  }
  return out.some((v) => v) ? out : null;
}

const ID_RE = /^[A-Za-z0-9._-]{1,64}$/;

// The service's translation list, normalised.
export function readTranslations(data) {
  const list = data && Array.isArray(data.translations) ? data.translations : [];
  const out = [];
  for (const t of list.slice(0, 5000)) {
    if (!t || typeof t !== 'object' || typeof t.id !== 'string' || !ID_RE.test(t.id)) continue;
    if (typeof t.language !== 'string' || !t.language) continue;
    const str = (v) => (typeof v === 'string' ? v.trim().slice(0, 200) : '');
    out.push({
      id: t.id,
      name: str(t.name) || str(t.englishName) || t.id,
      code: t.language.toLowerCase().slice(0, 20),
      langEn: str(t.languageEnglishName) || str(t.languageName),
      lic: str(t.licenseUrl),
      books: Number(t.numberOfBooks) || 0,
      verses: Number(t.totalNumberOfVerses) || 0,
    });
  }
  return out;
}

export function readCommentaries(data) {
  const list = data && Array.isArray(data.commentaries) ? data.commentaries : [];
  const out = [];
  for (const c of list.slice(0, 100)) {
    if (!c || typeof c.id !== 'string' || !ID_RE.test(c.id)) continue;
    const name = typeof c.name === 'string' && c.name.trim() ? c.name.trim().slice(0, 200) : c.id;
    out.push({ id: c.id, name, credit: typeof c.credit === 'string' ? c.credit.slice(0, 500) : '', lic: typeof c.lic === 'string' ? c.lic : '' });
  }
  return out;
}

// The commentary chapter: introduction and notes sorted by verse, empty ones skipped.
export function commentaryChapter(data) {
  const ch = data && data.chapter;
  if (!ch || typeof ch !== 'object') return null;
  const intro = typeof ch.introduction === 'string' ? ch.introduction.trim() : '';
  const notes = [];
  for (const it of Array.isArray(ch.content) ? ch.content : []) {
    if (!it || it.type !== 'verse') continue;
    const n = Number(it.number);
    const text = verseText(it.text).trim();
    if (!Number.isInteger(n) || n < 1 || !text) continue;
    notes.push({ verse: n, text });
  }
  notes.sort((a, b) => a.verse - b.verse);
  return intro || notes.length ? { intro, notes } : null;
}

// Index of the note to mark for a highlighted verse: its own, else the nearest before.
export function commentaryMark(notes, verse) {
  if (!verse) return -1;
  let best = -1;
  for (let i = 0; i < notes.length; i++) if (notes[i].verse <= verse) best = i;
  return best;
}

// ---- version list -----------------------------------------------------------------

export const repoCode = (name) => {
  const m = /^([A-Za-z]{2,3})[_-]([A-Za-z0-9._-]+)\.json$/.exec(name);
  return m ? { code: m[1].toLowerCase(), tag: m[2] } : null;
};

// A repository file that may become a download entry: {file, code, name}, or null.
export function repoEntry(file) {
  if (typeof file !== 'string' || !/^[A-Za-z0-9._-]{1,100}$/.test(file)) return null;
  const m = repoCode(file);
  if (!m) return null;
  return { file, code: m.code, name: (langName(m.code) || m.code.toUpperCase()) + ' (' + m.tag + ')' };
}

// The version selector's entries for a language.
// packs: saved meta entries; svc: the service's translations (null until known);
// files: repository file names; keep: "keep the default Bible".
export function versionList({ app = 'en', packs = [], svc = null, files = [], keep = false } = {}) {
  const build = (lang) => {
    const out = [];
    const savedSrc = new Set();
    for (const p of [...packs].sort((a, b) => String(a.name).localeCompare(String(b.name)))) {
      if (p.src) savedSrc.add(String(p.src).toLowerCase());
      if (p.code === lang) out.push({ id: 'local:' + p.id, label: p.name + ' ✓' });
    }
    const svcIds = svc ? new Set(svc.map((t) => t.id)) : null;
    for (const b of BUILTIN) {
      if (b.lang === lang && (!svcIds || svcIds.has(b.sid))) out.push({ id: b.id, label: b.label });
    }
    for (const f of files) {
      const e = repoEntry(f);
      if (!e || !langMatches(lang, e.code) || savedSrc.has(f.toLowerCase())) continue;
      out.push({ id: 'dl:gh:' + f.toLowerCase(), label: '⬇ ' + e.name + ' (download)', file: f });
    }
    if (lang !== 'en' && svc) {
      const builtinSids = new Set(BUILTIN.map((b) => b.sid));
      const offered = svc.filter((t) => langMatches(lang, t.code, t.langEn) && !builtinSids.has(t.id) && !savedSrc.has('ao:' + t.id.toLowerCase()));
      offered.sort((a, b) => (b.books >= 66) - (a.books >= 66) || b.verses - a.verses);
      for (const t of offered.slice(0, 12)) {
        out.push({ id: 'dl:ao:' + t.id, label: '⬇ ' + t.name + (t.books && t.books < 66 ? ` (${t.books} books)` : '') + ' (download)' });
      }
    }
    return out;
  };
  const list = build(app);
  if (!list.length && app !== 'en' && keep) return build('en');
  return list;
}

// The entry to show: the first of the candidates that is in the list.
export function pickVersion(list, ...candidates) {
  for (const c of candidates) if (c && list.some((e) => e.id === c)) return c;
  return list.length ? list[0].id : '';
}

// The version matching a sermon's preferred translation, or ''.
export function versionForTrans(list, trans) {
  const w = String(trans || '').trim().split(/\s+/)[0].toLowerCase().replace(/[^a-z0-9-]/g, ' ').trim();
  if (!w) return '';
  const e = list.find((x) => x.id === w || x.label.toLowerCase().includes('(' + w + ')'));
  return e ? e.id : '';
}

// The version label in the last brackets ("World English Bible (WEB)" → "WEB").
export function shortLabel(label, fallback = '') {
  const m = /\(([^()]*)\)[^()]*$/.exec(String(label || '').replace(/ ✓$/, ''));
  return m && m[1].trim() ? m[1].trim() : fallback;
}

// ---- Bible files ------------------------------------------------------------------

export const MAX_FILE_BYTES = 50 * 1024 * 1024;

export function packIdOf(id, code, name) {
  const base = typeof id === 'string' && id.trim() ? id : code + '-' + name;
  const out = String(base).toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 40).replace(/-+$/, '');
  return out || code;
}

class BadFile extends Error {}

function chaptersOfBook(b) {
  if (b === undefined || b === null) return null;
  if (!Array.isArray(b)) throw new BadFile('book');
  return b.map((ch) => {
    if (!Array.isArray(ch)) throw new BadFile('chapter');
    return ch.map((v) => flat(verseText(v)));
  });
}

const NAME_INDEX = new Map(BOOKS.map((b, i) => [b.toLowerCase(), i]));

// A parsed Bible file → {meta, bk}, or null when it is not a valid Bible file.
// `fileName` gives language and name to the plain list format.
export function normalizeBible(data, { fileName = '', app = 'en', src = '' } = {}) {
  try {
    return normalize(data, fileName, app, src);
  } catch (e) {
    if (e instanceof BadFile) return null;
    throw e;
  }
}

function normalize(data, fileName, app, src) {
  let meta, books, names = null;
  if (Array.isArray(data)) {
    if (data.length !== 66) return null;
    const m = repoCode(String(fileName).split(/[\\/]/).pop());
    const code = m ? m.code : app;
    meta = { code, name: (langName(code) || code.toUpperCase()) + ' (' + (m ? m.tag : code) + ')' };
    books = data.map((b) => {
      if (!b || typeof b !== 'object' || !Array.isArray(b.chapters)) throw new BadFile('book');
      return b.chapters;
    });
    names = data.map((b) => (typeof b.book === 'string' ? b.book : typeof b.name === 'string' ? b.name : ''));
  } else {
    if (!data || typeof data !== 'object' || !data.meta || typeof data.meta !== 'object' || Array.isArray(data.meta)) return null;
    meta = data.meta;
    const b = data.books;
    if (Array.isArray(b)) books = b;
    else if (b && typeof b === 'object') {
      books = new Array(66).fill(null);
      for (const [k, v] of Object.entries(b)) {
        const i = NAME_INDEX.get(k.toLowerCase());
        if (i !== undefined) books[i] = v;
      }
    } else return null;
    if (Array.isArray(meta.books)) names = meta.books;
  }
  if (typeof meta.code !== 'string' || typeof meta.name !== 'string') return null;
  const code = meta.code.trim().toLowerCase();
  const name = meta.name.trim().slice(0, 120);
  if (!/^[a-z]{2,3}$/.test(code) || !name) return null;
  const bk = [];
  for (let i = 0; i < 66; i++) bk.push(chaptersOfBook(books[i]));
  if (!bk.some((b) => b && b.some((ch) => ch.some((v) => v)))) return null;
  const local = names && names.length === 66 && names.every((n) => typeof n === 'string')
    ? names.map((n) => n.trim().slice(0, 60)) : null;
  const lic = typeof meta.lic === 'string' ? meta.lic.trim().slice(0, 500) : '';
  const id = packIdOf(meta.id, code, name);
  const m = { id, code, name, books: local, src: String(src || '').slice(0, 200), lic };
  return { meta: m, bk };
}

// Reads a file's text as a Bible (a leading byte-order mark dropped), or null.
export function parseBibleText(text, opts = {}) {
  if (typeof text !== 'string' || text.length > MAX_FILE_BYTES) return null;
  let data;
  try {
    data = JSON.parse(text.replace(/^\uFEFF/, ''));
  } catch {
    return null;
  }
  return normalizeBible(data, opts);
}

// A complete translation from the service → {meta, bk}, or null.
export function convertComplete(data, t, app = 'en') {
  if (!data || !Array.isArray(data.books)) return null;
  const bk = new Array(66).fill(null);
  const names = new Array(66).fill('');
  for (const b of data.books) {
    if (!b || typeof b.id !== 'string') continue;
    const i = BOOK_CODES.indexOf(b.id.toUpperCase());
    if (i < 0) continue;
    const nm = typeof b.name === 'string' && b.name.trim() ? b.name : typeof b.commonName === 'string' ? b.commonName : '';
    names[i] = nm.trim().slice(0, 60);
    const chs = [];
    for (const c of Array.isArray(b.chapters) ? b.chapters : []) {
      const n = Number(c && c.chapter && c.chapter.number);
      if (!Number.isInteger(n) || n < 1 || n > 200) continue;
      while (chs.length < n) chs.push([]);
      chs[n - 1] = chapterVerses(c.chapter.content) || [];
    }
    bk[i] = chs;
  }
  for (let i = 0; i < 66; i++) if (!names[i]) names[i] = BOOKS[i];
  if (!bk.some((b) => b && b.some((ch) => ch.length))) return null;
  return {
    meta: {
      id: 'ao-' + t.id,
      code: listCode(app, t.code, t.langEn),
      name: t.name,
      books: names,
      src: 'ao:' + t.id,
      lic: t.lic || '',
    },
    bk,
  };
}

// A saved Bible's chapter, or null when it is missing or empty.
export function packChapter(pack, bi, c) {
  const b = pack && pack.bk && pack.bk[bi];
  const ch = Array.isArray(b) ? b[c - 1] : null;
  return Array.isArray(ch) && ch.some((v) => v) ? ch : null;
}
