// Scripture references: the 66-book order, book names, the reference grammar and
// the overlap test. Pure: no DOM, no window; every Bible feature shares it.

export const BOOKS = [
  'Genesis', 'Exodus', 'Leviticus', 'Numbers', 'Deuteronomy', 'Joshua', 'Judges', 'Ruth',
  '1 Samuel', '2 Samuel', '1 Kings', '2 Kings', '1 Chronicles', '2 Chronicles', 'Ezra',
  'Nehemiah', 'Esther', 'Job', 'Psalms', 'Proverbs', 'Ecclesiastes', 'Song of Solomon',
  'Isaiah', 'Jeremiah', 'Lamentations', 'Ezekiel', 'Daniel', 'Hosea', 'Joel', 'Amos',
  'Obadiah', 'Jonah', 'Micah', 'Nahum', 'Habakkuk', 'Zephaniah', 'Haggai', 'Zechariah',
  'Malachi', 'Matthew', 'Mark', 'Luke', 'John', 'Acts', 'Romans', '1 Corinthians',
  '2 Corinthians', 'Galatians', 'Ephesians', 'Philippians', 'Colossians', '1 Thessalonians',
  '2 Thessalonians', '1 Timothy', '2 Timothy', 'Titus', 'Philemon', 'Hebrews', 'James',
  '1 Peter', '2 Peter', '1 John', '2 John', '3 John', 'Jude', 'Revelation',
];

// Books of one chapter: a lone number after them is a verse ("Jude 7" is 1:7).
const ONE_CHAPTER = new Set(['Obadiah', 'Philemon', '2 John', '3 John', 'Jude']);

export const WHOLE_BOOK_END = 999999;

export function compact(s) {
  return String(s ?? '').toLowerCase().replace(/[^a-z0-9]/g, '');
}

const ABBR_TABLE = {
  Genesis: 'gn', Exodus: 'ex', Leviticus: 'lv', Numbers: 'nm nu', Deuteronomy: 'dt de',
  Joshua: 'jos', Judges: 'jg jdg judg', Ruth: 'ru', '1 Samuel': '1sa 1sam', '2 Samuel': '2sa 2sam',
  '1 Kings': '1ki 1kgs', '2 Kings': '2ki 2kgs', '1 Chronicles': '1ch 1chr', '2 Chronicles': '2ch 2chr',
  Nehemiah: 'ne', Esther: 'es', Job: 'jb', Psalms: 'ps psa pss psalm', Proverbs: 'pr prv',
  Ecclesiastes: 'ec ecc', 'Song of Solomon': 'sos song sng songofsongs sg', Isaiah: 'is',
  Jeremiah: 'jer jr', Lamentations: 'la', Ezekiel: 'eze ezk', Daniel: 'dn da', Hosea: 'ho',
  Joel: 'jl', Amos: 'am', Obadiah: 'ob', Jonah: 'jon', Micah: 'mic mi', Nahum: 'na',
  Habakkuk: 'hab hb', Zephaniah: 'zep zph', Haggai: 'hag hg', Zechariah: 'zec zc',
  Malachi: 'mal ml', Matthew: 'mt mat', Mark: 'mk mrk', Luke: 'lk luk', John: 'jn jhn joh',
  Acts: 'ac', Romans: 'rm ro', '1 Corinthians': '1co', '2 Corinthians': '2co', Galatians: 'ga',
  Ephesians: 'eph', Philippians: 'php phil pp', Colossians: 'col', '1 Thessalonians': '1th',
  '2 Thessalonians': '2th', '1 Timothy': '1ti', '2 Timothy': '2ti', Titus: 'tit',
  Philemon: 'phm phlm philem', Hebrews: 'heb', James: 'jas jm', '1 Peter': '1pe 1pt',
  '2 Peter': '2pe 2pt', '1 John': '1jn 1jo', '2 John': '2jn 2jo', '3 John': '3jn 3jo',
  Jude: 'jud jde', Revelation: 'rev rv re',
};

// compact name or abbreviation -> canonical name
const EXACT = new Map();
for (const b of BOOKS) EXACT.set(compact(b), b);
EXACT.set('revelations', 'Revelation');
for (const [b, list] of Object.entries(ABBR_TABLE)) for (const a of list.split(' ')) EXACT.set(a, b);
export const ABBREVIATIONS = Object.freeze(Object.fromEntries(
  Object.entries(ABBR_TABLE).flatMap(([b, list]) => list.split(' ').map((a) => [a, b]))));

const COMPACT_BOOKS = BOOKS.map((b) => [compact(b), b]);
const ORDER = new Map(BOOKS.map((b, i) => [b, i]));

const ROMAN = { i: '1', ii: '2', iii: '3' };
const ORDINAL = { '1st': '1', first: '1', '2nd': '2', second: '2', '3rd': '3', third: '3' };

// The canonical book a text names, or null when it names none or could name several.
export function bookOf(text) {
  let t = String(text ?? '').toLowerCase().replace(/\./g, ' ').trim();
  t = t.replace(/^(iii|ii|i)\s+(?=[a-z])/, (_, r) => ROMAN[r] + ' ');
  t = t.replace(/^(1st|first|2nd|second|3rd|third)\s+/, (_, o) => ORDINAL[o] + ' ');
  t = t.replace(/^(?:the\s+)?book\s+of\s+/, '').replace(/^the\s+/, '');
  const c = compact(t);
  if (!c) return null;
  const exact = EXACT.get(c);
  if (exact) return exact;
  if (c.length < 2) return null;
  let found = null;
  for (const [cb, b] of COMPACT_BOOKS) {
    if (!cb.startsWith(c)) continue;
    if (found) return null;
    found = b;
  }
  return found;
}

// Canonical position (0-65) of a book name; -1 for a name outside the 66.
export function bookIndex(name) {
  const i = ORDER.get(name);
  return i === undefined ? -1 : i;
}

// Sorting by book: canonical order, then unrecognised names in locale order.
export function compareBooks(x, y) {
  const i = bookIndex(x), j = bookIndex(y);
  if (i >= 0 || j >= 0) return (i < 0 ? 99 : i) - (j < 0 ? 99 : j);
  return String(x).localeCompare(String(y));
}

// Numbers beyond these would spill into the next chapter or book.
const MAX_CH = 999, MAX_V = 999;
const num = (s, max) => Math.min(Number(s), max);
const pos = (c, v) => num(c, MAX_CH) * 1000 + num(v, MAX_V);

// The range a numeric part names, as [a, b] with a <= b.
function rangeOf(numeric, oneChapter) {
  let n = numeric.replace(/[\u2012\u2013\u2014]/g, '-').replace(/\s+/g, '');
  if (!n) return [0, WHOLE_BOOK_END];
  if (oneChapter && !n.includes(':')) n = '1:' + n;
  let m;
  if ((m = /^(\d+)$/.exec(n))) return [pos(m[1], 0), pos(m[1], 999)];
  if ((m = /^(\d+):(\d+)$/.exec(n))) { const p = pos(m[1], m[2]); return [p, p]; }
  if ((m = /^(\d+):(\d+)-(\d+):(\d+)$/.exec(n))) return ordered(pos(m[1], m[2]), pos(m[3], m[4]));
  if ((m = /^(\d+):(\d+)-(\d+)$/.exec(n))) return ordered(pos(m[1], m[2]), pos(m[1], m[3]));
  if ((m = /^(\d+)-(\d+)(?![\d:])/.exec(n))) {
    const c1 = num(m[1], MAX_CH), c2 = num(m[2], MAX_CH);
    return [pos(Math.min(c1, c2), 0), pos(Math.max(c1, c2), 999)];
  }
  m = /^(\d+)(?::(\d+))?/.exec(n);
  return m[2] === undefined ? [pos(m[1], 0), pos(m[1], 999)] : [pos(m[1], m[2]), pos(m[1], m[2])];
}

// A reversed range ("John 3:18-16") means the same verses in order.
function ordered(a, b) {
  return a <= b ? [a, b] : [b, a];
}

const PIECE = /^((?:(?:iii|ii|i|1st|2nd|3rd|first|second|third|1|2|3)\.?\s*)?)(\p{L}[\p{L}.\s]*?)\s*(\d.*)?$/iu;
const NUMBERS_ONLY = /^\d+(?::\d+)?(?:\s*[-\u2012\u2013\u2014]\s*\d+(?::\d+)?)?$/;

// One reference from a piece of text, or null when the piece has no book shape.
function readOne(piece) {
  const m = PIECE.exec(piece);
  if (!m) return null;
  const typed = (m[1] + m[2]).trim();
  let book = bookOf(typed);
  // "IIKings", "1stJohn": the prefix written against the name
  if (!book && m[1]) {
    const p = m[1].replace(/[.\s]/g, '').toLowerCase();
    book = bookOf((ROMAN[p] || ORDINAL[p] || p) + ' ' + m[2]);
  }
  const known = !!book;
  if (!book) book = typed.toLowerCase().replace(/\s+/g, ' ');
  const [a, b] = rangeOf(m[3] || '', known && ONE_CHAPTER.has(book));
  return { ref: { book, a, b, known }, typed };
}

const hasVerse = (r) => r.a % 1000 !== 0 && r.b !== WHOLE_BOOK_END && r.b % 1000 !== 999;

// The references of a scripture text, in order. Later pieces that are only numbers
// carry the book (and, after a verse, the chapter) of the piece before them.
export function parseRefs(text) {
  const out = [];
  for (const segment of String(text ?? '').split(/[;\r\n]/)) {
    let prev = null;
    for (const raw of segment.split(',')) {
      const piece = raw.trim();
      if (!piece) continue;
      let read;
      if (prev && NUMBERS_ONLY.test(piece)) {
        const tail = hasVerse(prev.ref) && !piece.includes(':')
          ? Math.floor(prev.ref.b / 1000) + ':' + piece : piece;
        read = readOne(prev.typed + ' ' + tail);
      } else {
        read = readOne(piece);
      }
      if (!read) continue;
      out.push(read.ref);
      prev = read;
    }
  }
  return out;
}

// Same book and overlapping ranges.
export function refOverlap(r, q) {
  return !!r && !!q && r.book === q.book && r.a <= q.b && q.a <= r.b;
}
