import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BOOKS, bookOf, bookIndex, compareBooks } from '../../app/library/search/refs.js';

const CANON = `Genesis, Exodus, Leviticus, Numbers, Deuteronomy, Joshua, Judges, Ruth, 1 Samuel, 2 Samuel,
1 Kings, 2 Kings, 1 Chronicles, 2 Chronicles, Ezra, Nehemiah, Esther, Job, Psalms, Proverbs, Ecclesiastes,
Song of Solomon, Isaiah, Jeremiah, Lamentations, Ezekiel, Daniel, Hosea, Joel, Amos, Obadiah, Jonah, Micah,
Nahum, Habakkuk, Zephaniah, Haggai, Zechariah, Malachi, Matthew, Mark, Luke, John, Acts, Romans,
1 Corinthians, 2 Corinthians, Galatians, Ephesians, Philippians, Colossians, 1 Thessalonians,
2 Thessalonians, 1 Timothy, 2 Timothy, Titus, Philemon, Hebrews, James, 1 Peter, 2 Peter, 1 John, 2 John,
3 John, Jude, Revelation`.split(/,\s*/);

// Every abbreviation the library accepts, written out here independently.
const ABBR = {
  gn: 'Genesis', ex: 'Exodus', lv: 'Leviticus', nm: 'Numbers', nu: 'Numbers', dt: 'Deuteronomy',
  de: 'Deuteronomy', jos: 'Joshua', jg: 'Judges', jdg: 'Judges', judg: 'Judges', ru: 'Ruth',
  '1sa': '1 Samuel', '1sam': '1 Samuel', '2sa': '2 Samuel', '2sam': '2 Samuel', '1ki': '1 Kings',
  '1kgs': '1 Kings', '2ki': '2 Kings', '2kgs': '2 Kings', '1ch': '1 Chronicles', '1chr': '1 Chronicles',
  '2ch': '2 Chronicles', '2chr': '2 Chronicles', ne: 'Nehemiah', es: 'Esther', jb: 'Job', ps: 'Psalms',
  psa: 'Psalms', pss: 'Psalms', psalm: 'Psalms', pr: 'Proverbs', prv: 'Proverbs', ec: 'Ecclesiastes',
  ecc: 'Ecclesiastes', sos: 'Song of Solomon', song: 'Song of Solomon', sng: 'Song of Solomon',
  songofsongs: 'Song of Solomon', sg: 'Song of Solomon', is: 'Isaiah', jer: 'Jeremiah', jr: 'Jeremiah',
  la: 'Lamentations', eze: 'Ezekiel', ezk: 'Ezekiel', dn: 'Daniel', da: 'Daniel', ho: 'Hosea', jl: 'Joel',
  am: 'Amos', ob: 'Obadiah', jon: 'Jonah', mic: 'Micah', mi: 'Micah', na: 'Nahum', hab: 'Habakkuk',
  hb: 'Habakkuk', zep: 'Zephaniah', zph: 'Zephaniah', hag: 'Haggai', hg: 'Haggai', zec: 'Zechariah',
  zc: 'Zechariah', mal: 'Malachi', ml: 'Malachi', mt: 'Matthew', mat: 'Matthew', mk: 'Mark', mrk: 'Mark',
  lk: 'Luke', luk: 'Luke', jn: 'John', jhn: 'John', joh: 'John', ac: 'Acts', rm: 'Romans', ro: 'Romans',
  '1co': '1 Corinthians', '2co': '2 Corinthians', ga: 'Galatians', eph: 'Ephesians', php: 'Philippians',
  phil: 'Philippians', pp: 'Philippians', col: 'Colossians', '1th': '1 Thessalonians',
  '2th': '2 Thessalonians', '1ti': '1 Timothy', '2ti': '2 Timothy', tit: 'Titus', phm: 'Philemon',
  phlm: 'Philemon', philem: 'Philemon', heb: 'Hebrews', jas: 'James', jm: 'James', '1pe': '1 Peter',
  '1pt': '1 Peter', '2pe': '2 Peter', '2pt': '2 Peter', '1jn': '1 John', '1jo': '1 John', '2jn': '2 John',
  '2jo': '2 John', '3jn': '3 John', '3jo': '3 John', jud: 'Jude', jde: 'Jude', rev: 'Revelation',
  rv: 'Revelation', re: 'Revelation',
};

test('the 66 books are in canonical order with their exact names', () => {
  assert.deepEqual(BOOKS, CANON);
  CANON.forEach((b, i) => assert.equal(bookIndex(b), i, b));
  assert.equal(bookIndex('sermon on the mount'), -1);
});

test('every canonical name names itself, in any case and spacing', () => {
  for (const b of CANON) {
    assert.equal(bookOf(b), b, b);
    assert.equal(bookOf(b.toUpperCase()), b, b.toUpperCase());
    assert.equal(bookOf(b.replace(/ /g, '')), b, 'compact ' + b);
    assert.equal(bookOf(`  ${b.toLowerCase()}. `), b, 'dotted ' + b);
  }
});

test('all 112 abbreviations name their book, with or without dots and spaces', () => {
  assert.equal(Object.keys(ABBR).length, 112);
  for (const [a, b] of Object.entries(ABBR)) {
    assert.equal(bookOf(a), b, a);
    assert.equal(bookOf(a.toUpperCase() + '.'), b, a + '.');
    const spaced = a.replace(/^(\d)/, '$1 ');
    assert.equal(bookOf(spaced), b, spaced);
  }
});

test('prefixes, articles, unique starts, and what names no book', () => {
  const cases = [
    ['Rom', 'Romans'], ['1 Cor', '1 Corinthians'], ['I Corinthians', '1 Corinthians'],
    ['II Corinthians', '2 Corinthians'], ['III John', '3 John'], ['iii jn', '3 John'],
    ['1st Peter', '1 Peter'], ['First Peter', '1 Peter'], ['second kings', '2 Kings'],
    ['2nd Tim', '2 Timothy'], ['Third John', '3 John'], ['3rd John', '3 John'],
    ['1st. Samuel', '1 Samuel'], ['I. Thess.', '1 Thessalonians'],
    ['Song of Songs', 'Song of Solomon'], ['Revelations', 'Revelation'], ['The Revelation', 'Revelation'],
    ['the book of Job', 'Job'], ['Book of Ruth', 'Ruth'], ['The Psalms', 'Psalms'],
    ['Gen', 'Genesis'], ['Deut', 'Deuteronomy'], ['Matt', 'Matthew'], ['Phile', 'Philemon'],
    ['Philipp', 'Philippians'], ['Lam', 'Lamentations'], ['Zeph', 'Zephaniah'], ['Obad', 'Obadiah'],
    ['Isa', 'Isaiah'], ['Ezr', 'Ezra'], ['Est', 'Esther'], ['Hos', 'Hosea'], ['Thess', null],
    ['1 Thess', '1 Thessalonians'], ['2Thes', '2 Thessalonians'], ['1cor', '1 Corinthians'],
    // several books start so, or nothing is left, or it is too short
    ['Jo', null], ['Ju', null], ['Ph', null], ['Ma', null], ['1', null], ['J', null], ['', null],
    ['   ', null], ['...', null], ['the', null], ['book of', null], [null, null], [undefined, null],
    ['Sermon on the Mount', null], ['Hezekiah', null], ['4 John', null], ['I', null],
    // "i" is a prefix only before a space: "Is" is Isaiah, "I Sam" is 1 Samuel
    ['Is', 'Isaiah'], ['I Sam', '1 Samuel'], ['Isam', null],
  ];
  for (const [text, want] of cases) assert.equal(bookOf(text), want, String(text));
});

test('book order puts unrecognised names after Revelation, then by name', () => {
  const list = ['zeal', 'Revelation', 'Genesis', 'sermon on the mount', 'Jude', '1 Samuel', 'advent'];
  assert.deepEqual(list.sort(compareBooks),
    ['Genesis', '1 Samuel', 'Jude', 'Revelation', 'advent', 'sermon on the mount', 'zeal']);
});
