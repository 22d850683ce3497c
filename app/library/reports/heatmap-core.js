// The Bible Heatmap's rules: the 66 books with their codes and genres, the counting
// of preached times per book, the heat levels and the statistics. Pure: Node tests
// import it.
import { BOOKS, parseRefs } from '../search/refs.js';

const CODES = [
  'GEN', 'EXO', 'LEV', 'NUM', 'DEUT', 'JOSH', 'JUDG', 'RUTH', '1SAM', '2SAM', '1KGS', '2KGS', '1CHR', '2CHR', 'EZRA',
  'NEH', 'ESTH', 'JOB', 'PS', 'PROV', 'ECCL', 'SONG', 'ISA', 'JER', 'LAM', 'EZEK', 'DAN', 'HOS', 'JOEL', 'AMOS',
  'OBAD', 'JONAH', 'MIC', 'NAH', 'HAB', 'ZEPH', 'HAG', 'ZECH', 'MAL', 'MATT', 'MARK', 'LUKE', 'JOHN', 'ACTS', 'ROM',
  '1COR', '2COR', 'GAL', 'EPH', 'PHIL', 'COL', '1THES', '2THES', '1TIM', '2TIM', 'TIT', 'PHLM', 'HEB', 'JAS',
  '1PET', '2PET', '1JOHN', '2JOHN', '3JOHN', 'JUDE', 'REV',
];

// [name, testament, number of books]: the books in canonical order fill them in turn.
const GENRE_SIZES = [
  ['Law', 'OT', 5], ['History', 'OT', 12], ['Poetry & Wisdom', 'OT', 5], ['Major Prophets', 'OT', 5],
  ['Minor Prophets', 'OT', 12], ['Gospels', 'NT', 4], ['Acts', 'NT', 1], ['Paul’s Epistles', 'NT', 13],
  ['General Epistles', 'NT', 8], ['Revelation', 'NT', 1],
];

export const TESTAMENTS = { OT: 'Old Testament', NT: 'New Testament' };

export const HM_BOOKS = (() => {
  const out = [];
  let i = 0;
  for (const [genre, testament, n] of GENRE_SIZES) {
    for (let k = 0; k < n; k++, i++) out.push(Object.freeze({ name: BOOKS[i], code: CODES[i], testament, genre }));
  }
  return Object.freeze(out);
})();

export const GENRES = Object.freeze(GENRE_SIZES.map(([name, testament]) => ({
  name, testament, books: HM_BOOKS.filter((b) => b.genre === name),
})));

export const levelOf = (n) => (n >= 6 ? 3 : n >= 3 ? 2 : n >= 1 ? 1 : 0);

// Per book name: {count, last}. A sermon counts once per time it was preached (undated
// or dated up to today), for each distinct book of its references.
export function countBooks(sermons, today) {
  const by = new Map(HM_BOOKS.map((b) => [b.name, { count: 0, last: '' }]));
  for (const s of Array.isArray(sermons) ? sermons : []) {
    if (!s || !Array.isArray(s.preached)) continue;
    const times = s.preached.filter((p) => p && (!p.date || String(p.date) <= today));
    if (!times.length) continue;
    let last = '';
    for (const p of times) if (p.date && String(p.date) > last) last = String(p.date);
    const books = new Set(parseRefs(typeof s.scripture === 'string' ? s.scripture : '').filter((r) => r.known).map((r) => r.book));
    for (const name of books) {
      const e = by.get(name);
      if (!e) continue;
      e.count += times.length;
      if (last > e.last) e.last = last;
    }
  }
  return by;
}

export function heatStats(counts) {
  let seen = 0, ot = 0, nt = 0;
  for (const b of HM_BOOKS) {
    if (!(counts.get(b.name)?.count > 0)) continue;
    seen++;
    if (b.testament === 'OT') ot++; else nt++;
  }
  return { seen, ot, nt, pct: Math.round((seen / HM_BOOKS.length) * 100), unseen: HM_BOOKS.length - seen };
}

export function genreLine(genre, counts) {
  let seen = 0, times = 0;
  for (const b of genre.books) {
    const n = counts.get(b.name)?.count || 0;
    if (n) seen++;
    times += n;
  }
  return { seen, books: genre.books.length, times, pct: Math.round((seen / genre.books.length) * 100) };
}

// The accessible name of a tile; date is the shown date text ('' when none).
export function tileName(book, n, date) {
  if (!n) return `${book}, never preached`;
  return `${book}, preached ${n} ${n === 1 ? 'time' : 'times'}` + (date ? `, last preached ${date}` : '');
}

const PREFS_VIEWS = new Set(['books', 'genres']);
export function readPrefs(text) {
  let o = null;
  try { o = JSON.parse(text || 'null'); } catch { o = null; }
  return {
    view: o && PREFS_VIEWS.has(o.view) ? o.view : 'books',
    hide: !!(o && o.hide === true),
  };
}
