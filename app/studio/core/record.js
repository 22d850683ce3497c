// The studio record: its shape, normalisation, blank record, ids, and the small
// pure helpers the Studio screens and storage share. No DOM, no window access.
import { isObj, plural } from '../../shell/util.js';

export const ILL_KINDS = [
  ['personal', 'Personal experience'],
  ['illustration', 'Illustration'],
  ['historical', 'Historical example'],
  ['story', 'Story'],
  ['analogy', 'Analogy'],
  ['quote', 'Quotation'],
];
const KIND_KEYS = new Set(ILL_KINDS.map((k) => k[0]));
export const kindLabel = (key) => (ILL_KINDS.find((k) => k[0] === key) || ILL_KINDS[1])[1];

export const PG_FONTS = [
  ['Georgia', 'Georgia, "Times New Roman", serif'],
  ['Times New Roman', '"Times New Roman", Times, serif'],
  ['Cambria', 'Cambria, Georgia, serif'],
  ['Garamond', 'Garamond, "EB Garamond", Georgia, serif'],
  ['Arial', 'Arial, Helvetica, sans-serif'],
  ['Calibri', 'Calibri, Carlito, Arial, sans-serif'],
  ['Verdana', 'Verdana, Geneva, sans-serif'],
  ['Comic Sans MS', '"Comic Sans MS", "Comic Sans", "Comic Neue", cursive, sans-serif'],
  ['Courier New', '"Courier New", Courier, monospace'],
].map(([name, stack]) => ({ name, stack }));

// Field names of each text section, in stored order.
export const SECTIONS = {
  d: ['type', 'created', 'audience', 'duration', 'central', 'purpose'],
  b: ['verses', 'xref', 'notes', 'themes', 'trans'],
  n: ['research', 'theology', 'commentary', 'authors', 'resources', 'questions'],
  a: ['practical', 'reflect', 'invite', 'prayer'],
};

export const MAX_JSON = 900000;
// Longest manuscript taken in from outside (imports, shares, downloads), in characters.
export const MAX_MS = 600000;

const txt = (v) => (v === undefined || v === null ? '' : String(v));

function randomBase36(n) {
  const c = globalThis.crypto;
  let s = '';
  if (c && typeof c.getRandomValues === 'function') {
    const a = c.getRandomValues(new Uint8Array(n));
    for (const b of a) s += (b % 36).toString(36);
  } else {
    for (let i = 0; i < n; i++) s += Math.floor(Math.random() * 36).toString(36);
  }
  return s;
}

// Item ids: 7 characters of lower-case base 36.
export const newItemId = () => randomBase36(7);

const rawId = (v) => (typeof v === 'string' || (typeof v === 'number' && Number.isFinite(v)) ? String(v) : '');

// Every record read, loaded, shared or downloaded goes through here; returns a new record.
export function normStudio(x, makeId = newItemId) {
  const src = isObj(x) ? x : {};
  const sec = (k) => (isObj(src[k]) ? src[k] : {});
  const texts = (k) => {
    const s = sec(k);
    const out = {};
    for (const f of SECTIONS[k]) out[f] = txt(s[f]);
    return out;
  };
  const d = texts('d');
  if (!/^\d{4}-\d{2}-\d{2}$/.test(d.created)) d.created = '';
  const o = sec('o');
  const points = (Array.isArray(o.points) ? o.points : []).filter(isObj).map((p) => ({
    id: rawId(p.id),
    t: txt(p.t),
    refs: txt(p.refs),
    ill: txt(p.ill),
    app: txt(p.app),
    subs: (Array.isArray(p.subs) ? p.subs : [])
      .filter((s) => s !== null && s !== undefined)
      .map((s) => (isObj(s) ? { id: rawId(s.id), t: txt(s.t) } : { id: '', t: txt(s) })),
  }));
  const il = (Array.isArray(src.il) ? src.il : []).filter(isObj).map((it) => ({
    id: rawId(it.id),
    type: KIND_KEYS.has(it.type) ? it.type : 'illustration',
    title: txt(it.title),
    text: txt(it.text),
    source: txt(it.source),
  }));
  // Ids unique across points, subpoints and illustrations, in reading order.
  const seen = new Set();
  const fix = (item) => {
    if (!item.id || seen.has(item.id)) {
      let id;
      do id = makeId(); while (seen.has(id));
      item.id = id;
    }
    seen.add(item.id);
  };
  for (const p of points) {
    fix(p);
    for (const s of p.subs) fix(s);
  }
  for (const it of il) fix(it);
  return {
    v: 1,
    d,
    b: texts('b'),
    o: { intro: txt(o.intro), points, conclusion: txt(o.conclusion) },
    ms: txt(src.ms),
    n: texts('n'),
    il,
    a: texts('a'),
  };
}

// A record from outside, as it may be stored: normalised, the manuscript cleaned and cut
// to MAX_MS (and cleaned again, so the cut leaves no broken tag).
export function storableStudio(x, clean, makeId = newItemId) {
  const rec = normStudio(x, makeId);
  rec.ms = clean(rec.ms);
  // The cut leaves room for the closing tags the second cleaning adds.
  for (let limit = MAX_MS - 1024; rec.ms.length > MAX_MS && limit > 0; limit -= 4096) rec.ms = clean(rec.ms.slice(0, limit));
  return rec;
}

export function blankStudio(today) {
  const r = normStudio({});
  r.d.created = /^\d{4}-\d{2}-\d{2}$/.test(today || '') ? today : '';
  return r;
}

// Local calendar date "YYYY-MM-DD".
export function localDate(t = new Date()) {
  const d = t instanceof Date ? t : new Date(t);
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
}

// Fresh id unique within the record (for items added in the editors).
export function freshId(rec, makeId = newItemId) {
  const used = new Set();
  for (const p of rec.o.points) {
    used.add(p.id);
    for (const s of p.subs) used.add(s.id);
  }
  for (const it of rec.il) used.add(it.id);
  let id;
  do id = makeId(); while (used.has(id));
  return id;
}

// "Holds nothing": equal to a blank record once creation dates are ignored; a
// manuscript of empty paragraphs counts as empty.
export function isBlankRecord(rec, msIsEmpty = (ms) => !ms) {
  if (!rec) return true;
  const a = normStudio(rec, () => 'x');
  a.d.created = '';
  if (msIsEmpty(a.ms)) a.ms = '';
  const b = normStudio({});
  return JSON.stringify(a) === JSON.stringify(b);
}

// The value at a dotted path such as "d.type" or "o.conclusion".
export function getPath(rec, path) {
  const [s, f] = path.split('.');
  return f === undefined ? txt(rec[s]) : txt(rec[s] && rec[s][f]);
}
export function setPath(rec, path, value) {
  const [s, f] = path.split('.');
  if (f === undefined) rec[s] = value;
  else rec[s][f] = value;
}

// ---- Word count -------------------------------------------------------------

export function countWords(text) {
  const t = String(text || '').trim();
  return t ? t.split(/\s+/).length : 0;
}

export function wordLine(n, duration, fmtNum = (x) => x.toLocaleString()) {
  if (!n) return '';
  const m = Math.max(1, Math.round(n / 130));
  let s = `${fmtNum(n)} ${n === 1 ? 'word' : 'words'} · about ${m} min to preach at a steady pace`;
  const d = String(duration ?? '').trim();
  if (/^\d+$/.test(d) && Number(d) > 0) s += ` · planned: ${Number(d)} min`;
  return s;
}

// ---- Sizes and plurals --------------------------------------------------------

export function fmtSize(n) {
  if (n < 1024) return `${n} bytes`;
  if (n < 1048576) return `${n < 10240 ? (n / 1024).toFixed(1) : Math.round(n / 1024)} KB`;
  return `${(n / 1048576).toFixed(1)} MB`;
}

export { plural };

// ---- Picker -------------------------------------------------------------------

export function pickSermons(list, query, openTitle = '', max = 12) {
  let q = String(query || '').trim().toLowerCase();
  if (q && q === String(openTitle || '').trim().toLowerCase()) q = '';
  const words = q.split(/[\s,;]+/).filter(Boolean);
  const hits = (Array.isArray(list) ? list : []).filter((s) => {
    if (!isObj(s)) return false;
    const hay = `${txt(s.title)} ${txt(s.scripture)}`.toLowerCase();
    return words.every((w) => hay.includes(w));
  });
  hits.sort((a, b) => (Number(b.updated) || 0) - (Number(a.updated) || 0)
    || txt(a.title).localeCompare(txt(b.title)));
  return hits.slice(0, max);
}

// ---- History --------------------------------------------------------------------

export function sortHistory(list) {
  const rows = (Array.isArray(list) ? list : []).filter(isObj);
  const dated = rows.filter((e) => e.date).sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
  return dated.concat(rows.filter((e) => !e.date));
}

// ---- Bible website ----------------------------------------------------------------

export const PASSAGE_SITE = 'https://www.biblegateway.com';

export function passageUrl(site, passage, trans) {
  const base = String(site || PASSAGE_SITE).replace(/\/+$/, '');
  const p = String(passage || '').trim();
  if (!p) return base + '/';
  const q = new URLSearchParams({ search: p });
  const v = String(trans || '').replace(/[^A-Za-z0-9_-]/g, '').slice(0, 12);
  if (v) q.set('version', v);
  return `${base}/passage/?${q}`;
}
