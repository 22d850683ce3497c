// Verse marks, notes, reading progress and Strong's keys: the rules, with no DOM, so Node
// tests import them. A verse id names the verse ("JHN.3.16"), not a translation's text,
// which is why a mark shows in every version.
import { BOOK_CODES } from '../bible/bible-core.js';
import { isObj } from '../../shell/util.js';

export const NOTE_MAX = 4000, VER_MAX = 60, SNIP_MAX = 90, LIST_MAX = 400;
export const IMPORT_BYTES = 5000000, IMPORT_ITEMS = 50000;
export const FILE_APP = 'qvx-bible-notes';

export const COLOURS = [
  null,
  { n: 1, name: 'Yellow', hex: '#f5c518' },
  { n: 2, name: 'Green', hex: '#3fbf6a' },
  { n: 3, name: 'Blue', hex: '#4a90e2' },
  { n: 4, name: 'Pink', hex: '#ec6a9c' },
  { n: 5, name: 'Orange', hex: '#f39a3c' },
];

const BOOK_INDEX = new Map(BOOK_CODES.map((c, i) => [c, i]));

// "1" to "999": no sign, no leading zero, so one verse has one id.
function num3(s) {
  if (typeof s !== 'string' || s.length < 1 || s.length > 3 || s[0] === '0') return 0;
  for (const ch of s) if (ch < '0' || ch > '9') return 0;
  return Number(s);
}

export const verseId = (bi, c, v) => `${BOOK_CODES[bi]}.${c}.${v}`;
export const chapterKey = (bi, c) => `${BOOK_CODES[bi]}.${c}`;

// {bi, c, v} of a verse id, or null.
export function parseVid(vid) {
  if (typeof vid !== 'string' || vid.length > 11) return null;
  const p = vid.split('.');
  if (p.length !== 3 || !BOOK_INDEX.has(p[0])) return null;
  const c = num3(p[1]), v = num3(p[2]);
  return c && v ? { bi: BOOK_INDEX.get(p[0]), c, v } : null;
}

// {bi, c} of a chapter key, or null.
export function parseChapterKey(k) {
  if (typeof k !== 'string' || k.length > 7) return null;
  const p = k.split('.');
  if (p.length !== 2 || !BOOK_INDEX.has(p[0])) return null;
  const c = num3(p[1]);
  return c ? { bi: BOOK_INDEX.get(p[0]), c } : null;
}

const cut = (s, n) => (typeof s === 'string' ? s.slice(0, n) : '');
const goodTime = (t) => typeof t === 'number' && Number.isFinite(t) && t > 0;

export const hasContent = (r) => !!r && (r.col > 0 || !!String(r.note || '').trim() || r.bm === true);

// A record as stored: id checked, book, chapter and verse taken from the id, colour
// 0 to 5, text cut, times filled. Null when it is not a record or holds nothing.
export function cleanNote(r, now = Date.now()) {
  if (!isObj(r)) return null;
  const at = parseVid(r.vid);
  if (!at) return null;
  let col = Math.round(Number(r.col));
  if (!(col >= 0 && col <= 5)) col = 0;
  const out = {
    vid: r.vid, bi: at.bi, c: at.c, v: at.v, col,
    note: cut(r.note, NOTE_MAX), bm: r.bm === true, ver: cut(r.ver, VER_MAX), snip: cut(r.snip, SNIP_MAX),
    created: goodTime(r.created) ? r.created : now, updated: goodTime(r.updated) ? r.updated : now,
  };
  return hasContent(out) ? out : null;
}

// The start of a verse for the list: white space collapsed, "…" past 80 characters.
export function snippet(text) {
  const t = String(text || '').replace(/\s+/g, ' ').trim();
  return t.length > 80 ? t.slice(0, 77) + '…' : t;
}

// A note as a verse's tooltip.
export function noteTip(note) {
  const t = String(note || '');
  return t.length > 200 ? t.slice(0, 197) + '…' : t;
}

// One change to a verse's record: {col}, {bm: 'flip'}, {note}. Returns the record to
// store, or null when nothing is left (the entry is deleted).
export function changeNote(old, vid, change, { ver = '', text = '', now = Date.now() } = {}) {
  const at = parseVid(vid);
  if (!at) return null;
  const r = old ? { ...old } : { vid, ...at, col: 0, note: '', bm: false, ver: '', snip: '', created: now, updated: now };
  if ('col' in change) r.col = change.col;
  if (change.bm === 'flip') r.bm = !r.bm;
  if ('note' in change) r.note = String(change.note || '');
  r.updated = now;
  r.ver = cut(String(ver || ''), VER_MAX);
  if (!r.snip) r.snip = snippet(text);
  return cleanNote(r, now);
}

export const bibleOrder = (a, b) => a.bi - b.bi || a.c - b.c || a.v - b.v;

export const FILTERS = [
  { id: 'all' }, { id: 'notes', label: 'Notes' }, { id: 'bm', label: 'Bookmarks' },
  ...COLOURS.slice(1).map((c) => ({ id: 'c' + c.n, label: `${c.name} highlights` })),
];

export function passes(r, f) {
  if (f === 'notes') return !!String(r.note || '').trim();
  if (f === 'bm') return r.bm === true;
  if (/^c[1-5]$/.test(f)) return r.col === Number(f[1]);
  return true;
}

// The list's rows: filtered, in Bible order, at most LIST_MAX; `more` when cut.
export function listRows(records, f) {
  const all = records.filter((r) => passes(r, f)).sort(bibleOrder);
  return { rows: all.slice(0, LIST_MAX), more: all.length > LIST_MAX };
}

// The line under a list row: the note's first 90 characters, else the snippet.
export function rowText(r) {
  const n = String(r.note || '').replace(/\s+/g, ' ').trim();
  return n ? n.slice(0, 90) : r.snip || '';
}

// ---- reading progress ---------------------------------------------------------------

// {v: 1, last: {bi, c, ver} | null, read: {chapter key: time}} from anything stored.
export function cleanProgress(p) {
  const out = { v: 1, last: null, read: {} };
  if (!isObj(p)) return out;
  const l = p.last;
  if (isObj(l) && Number.isInteger(l.bi) && l.bi >= 0 && l.bi < 66 && Number.isInteger(l.c) && l.c > 0 && l.c < 1000) {
    out.last = { bi: l.bi, c: l.c, ver: cut(String(l.ver || ''), VER_MAX) };
  }
  if (isObj(p.read)) {
    let n = 0;
    for (const [k, t] of Object.entries(p.read)) {
      if (++n > 2000) break;
      if (parseChapterKey(k) && goodTime(t)) out.read[k] = t;
    }
  }
  return out;
}

// Read marks of a file added where this browser has none; returns how many.
export function mergeRead(mine, theirs) {
  let added = 0;
  if (!isObj(theirs)) return added;
  let n = 0;
  for (const [k, t] of Object.entries(theirs)) {
    if (++n > 2000) break;
    if (!parseChapterKey(k) || !goodTime(t) || k in mine.read) continue;
    mine.read[k] = t;
    added++;
  }
  return added;
}

// ---- export and import ---------------------------------------------------------------

export const exportName = (now = new Date()) => `Bible-notes-${now.toISOString().slice(0, 10)}.json`;

export function exportText(items, progress, now = new Date()) {
  return JSON.stringify({ app: FILE_APP, v: 1, at: now.toISOString(), progress, items }, null, 1);
}

// A notes file's text: {items, read} or {error}.
export function readNotesFile(text, size = String(text || '').length) {
  if (size > IMPORT_BYTES) return { error: 'That file is too large for a notes file.' };
  let data = null;
  try { data = JSON.parse(text); } catch { data = null; }
  if (!isObj(data) || data.app !== FILE_APP || !Array.isArray(data.items)) return { error: 'That is not a Bible notes file.' };
  return { items: data.items.slice(0, IMPORT_ITEMS), read: isObj(data.progress) ? data.progress.read : null };
}

// The records a file adds or replaces. A record replaces a stored one only when its own
// `updated` is a real time and strictly newer: a missing or bad time counts as oldest.
export function mergeNotes(stored, items, now = Date.now()) {
  const out = new Map();
  for (const it of items) {
    const r = cleanNote(it, now);
    if (!r) continue;
    const theirs = isObj(it) && goodTime(it.updated) ? it.updated : -Infinity;
    const have = out.get(r.vid) || stored.get(r.vid);
    if (!have || theirs > have.updated) out.set(r.vid, r);
  }
  return [...out.values()];
}

// ---- Strong's numbers ----------------------------------------------------------------

// {letter, n} of a key such as "H0430", "G3056" or "H430a"; null otherwise.
export function strongsKey(k) {
  const m = typeof k === 'string' && k.length <= 12 ? /^([GH])0*(\d{1,5})([a-z]?)$/.exec(k) : null;
  if (!m || Number(m[2]) === 0) return null;
  return { letter: m[1], n: Number(m[2]) };
}
export function strongsFour(k) {
  const s = strongsKey(k);
  return s ? s.letter + String(s.n).padStart(4, '0') : '';
}
// The dictionary service's ids, in the order they are tried.
export function strongsIds(k) {
  const s = strongsKey(k);
  return s ? [s.letter + s.n, String(s.n).padStart(5, '0')] : [];
}
export function strongsDict(k) {
  const s = strongsKey(k);
  return s ? (s.letter === 'G' ? 'strongsgreek' : 'strongshebrew') : '';
}

// A dictionary text shown beside its see-also buttons: the cross-reference lines and a
// closing "See also 3362, 3363." go, and runs of empty lines close up.
export function seeClean(text) {
  const lines = String(text || '').split('\n').filter((l) => !/^\s*see (GREEK|HEBREW) for \d{1,5}\s*$/i.test(l));
  let t = lines.join('\n').replace(/\s*See also \d{1,5}[a-z]?(?:,\s*\d{1,5}[a-z]?)*\.\s*$/, '');
  t = t.replace(/\n[ \t]*(?:\n[ \t]*)+/g, '\n\n');
  return t.trim();
}

// The pane's title after the reference: the languages of the verse's words.
export function wordsLanguage(words) {
  if (words.length && words[0].language === 'greek') return 'Greek';
  return words.some((w) => w.language === 'aramaic') ? 'Aramaic / Hebrew' : 'Hebrew';
}

// A verse's words from an interlinear chapter answer, in `pos` order, bounded.
export function verseWords(data, verse) {
  const content = data && data.chapter && Array.isArray(data.chapter.content) ? data.chapter.content : [];
  const item = content.slice(0, 300).find((x) => isObj(x) && Number(x.verse) === verse);
  const list = item && Array.isArray(item.words) ? item.words.slice(0, 400) : [];
  const s = (v) => (typeof v === 'string' ? v.slice(0, 400) : '');
  return list.filter(isObj).map((w) => ({
    pos: Number(w.pos) || 0, language: ['hebrew', 'aramaic', 'greek'].includes(w.language) ? w.language : 'hebrew',
    text: s(w.text), transliteration: s(w.transliteration), parsing: s(w.parsing), parsingFull: s(w.parsingFull),
    strongs: strongsKey(w.strongs) ? w.strongs : null, gloss: s(w.gloss),
  })).sort((a, b) => a.pos - b.pos);
}

// The verses an interlinear chapter has, for stepping past its last one.
export function lastVerse(data) {
  const content = data && data.chapter && Array.isArray(data.chapter.content) ? data.chapter.content.slice(0, 300) : [];
  return content.reduce((m, x) => Math.max(m, (isObj(x) && Number(x.verse)) || 0), 0);
}
