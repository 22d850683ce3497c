import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BOOKS, parseRefs, refOverlap } from '../../app/library/search/refs.js';

// [book, a, b] for a recognised book; [book, a, b, false] for an unrecognised one.
const r = (book, a, b, known = true) => ({ book, a, b, known });
const ch = (book, c) => r(book, c * 1000, c * 1000 + 999);
const v = (book, c, s, c2 = c, e = s) => r(book, c * 1000 + s, c2 * 1000 + e);
const WHOLE = (book) => r(book, 0, 999999);

const ONE_CHAPTER = new Set(['Obadiah', 'Philemon', '2 John', '3 John', 'Jude']);

test('every book with a chapter, a verse and a verse range', () => {
  for (const b of BOOKS) {
    if (ONE_CHAPTER.has(b)) continue;
    assert.deepEqual(parseRefs(`${b} 3`), [ch(b, 3)], `${b} 3`);
    assert.deepEqual(parseRefs(`${b} 2:7`), [v(b, 2, 7)], `${b} 2:7`);
    assert.deepEqual(parseRefs(`${b} 2:7-12`), [v(b, 2, 7, 2, 12)], `${b} 2:7-12`);
    assert.deepEqual(parseRefs(b), [WHOLE(b)], b);
  }
});

test('the single-chapter books read a lone number as a verse', () => {
  for (const b of ONE_CHAPTER) {
    assert.deepEqual(parseRefs(`${b} 7`), [v(b, 1, 7)], `${b} 7`);
    assert.deepEqual(parseRefs(`${b} 3-5`), [v(b, 1, 3, 1, 5)], `${b} 3-5`);
    assert.deepEqual(parseRefs(`${b} 1:4`), [v(b, 1, 4)], `${b} 1:4`);
    assert.deepEqual(parseRefs(b), [WHOLE(b)], b);
  }
  assert.deepEqual(parseRefs('Jude 3, 5; Phlm 10'), [v('Jude', 1, 3), v('Jude', 1, 5), v('Philemon', 1, 10)]);
  assert.deepEqual(parseRefs('Jude 24ff'), [v('Jude', 1, 24)]);
});

test('references written every common way', () => {
  const cases = [
    ['1 Cor 13', [ch('1 Corinthians', 13)]],
    ['I John 1:9', [v('1 John', 1, 9)]],
    ['Ps 23', [ch('Psalms', 23)]],
    ['Psalm 23:1-6', [v('Psalms', 23, 1, 23, 6)]],
    ['John 3:16 – 4:2', [v('John', 3, 16, 4, 2)]],
    ['John 3:16—4:2', [v('John', 3, 16, 4, 2)]],
    ['John 3:16 ‒ 18', [v('John', 3, 16, 3, 18)]],
    ['Romans 8:28-39', [v('Romans', 8, 28, 8, 39)]],
    ['Rom. 8:28', [v('Romans', 8, 28)]],
    ['1Cor 13:4-7', [v('1 Corinthians', 13, 4, 13, 7)]],
    ['II Kings 2', [ch('2 Kings', 2)]],
    ['IIKings 2', [ch('2 Kings', 2)]],
    ['1st John 4:8', [v('1 John', 4, 8)]],
    ['Second Timothy 3:16', [v('2 Timothy', 3, 16)]],
    ['Song of Solomon 2:1', [v('Song of Solomon', 2, 1)]],
    ['Song of Songs 8', [ch('Song of Solomon', 8)]],
    ['Isaiah 53', [ch('Isaiah', 53)]],
    ['Matthew 5-7', [r('Matthew', 5000, 7999)]],
    ['Genesis 1:1 - 2:3', [v('Genesis', 1, 1, 2, 3)]],
    ['Mark 4:35ff', [v('Mark', 4, 35)]],
    ['Luke 15a', [ch('Luke', 15)]],
    ['Psalm 119:105 (KJV)', [v('Psalms', 119, 105)]],
    ['  john   3:16  ', [v('John', 3, 16)]],
  ];
  for (const [text, want] of cases) assert.deepEqual(parseRefs(text), want, text);
});

test('lists: carried books and chapters, segments and skipped pieces', () => {
  const cases = [
    ['John 3:16,18', [v('John', 3, 16), v('John', 3, 18)]],
    ['Romans 8, 9', [ch('Romans', 8), ch('Romans', 9)]],
    ['Luke 15:11-32, John 3:16', [v('Luke', 15, 11, 15, 32), v('John', 3, 16)]],
    ['John 3:16, 18-20', [v('John', 3, 16), v('John', 3, 18, 3, 20)]],
    ['John 3:16, 4:2', [v('John', 3, 16), v('John', 4, 2)]],
    ['John 3:16-4:2, 5', [v('John', 3, 16, 4, 2), v('John', 4, 5)]],
    ['Psalm 23, 1-3', [ch('Psalms', 23), r('Psalms', 1000, 3999)]],
    ['1 Cor 13:4, 7; 14', [v('1 Corinthians', 13, 4), v('1 Corinthians', 13, 7)]],
    ['Genesis 1; Exodus 3\nLeviticus 19:18', [ch('Genesis', 1), ch('Exodus', 3), v('Leviticus', 19, 18)]],
    ['John 3:16\r\n4', [v('John', 3, 16)]],
    ['John 3, 12:5, 6', [ch('John', 3), v('John', 12, 5), v('John', 12, 6)]],
    ['Foo Bar 1:2, 3', [r('foo bar', 1002, 1002, false), r('foo bar', 1003, 1003, false)]],
    ["Acts 2, John's letter, 4", [ch('Acts', 2), ch('Acts', 4)]],
    ['John 1, 3 John 2', [ch('John', 1), v('3 John', 1, 2)]],
  ];
  for (const [text, want] of cases) assert.deepEqual(parseRefs(text), want, text);
});

test('a reversed range is the same range in order', () => {
  const cases = [
    ['John 3:18-16', [v('John', 3, 16, 3, 18)]],
    ['John 4:2-3:16', [v('John', 3, 16, 4, 2)]],
    ['Romans 9-8', [r('Romans', 8000, 9999)]],
    ['Jude 5-3', [v('Jude', 1, 3, 1, 5)]],
  ];
  for (const [text, want] of cases) assert.deepEqual(parseRefs(text), want, text);
});

test('unrecognised books, ambiguous names and bad input', () => {
  const cases = [
    ['Sermon on the Mount', [r('sermon on the mount', 0, 999999, false)]],
    ['  Sermon   ON the\tMount 5 ', [r('sermon on the mount', 5000, 5999, false)]],
    ['Jo 3:16', [r('jo', 3016, 3016, false)]],
    ['Advent', [r('advent', 0, 999999, false)]],
    ['', []], ['   ', []], [';;,,\n', []], [null, []], [undefined, []],
    ['3:16', []], ['16', []], ['1 3:16', []], ['- 5', []], ['(John 3)', []], ['John-3', []],
    // numbers beyond a chapter or verse stay inside their book and chapter
    ['John 3:1000', [v('John', 3, 999)]],
    ['John 99999999999999999999', [ch('John', 999)]],
  ];
  for (const [text, want] of cases) assert.deepEqual(parseRefs(text), want, String(text));
});

test('overlap needs the same book and touching ranges', () => {
  const [q] = parseRefs('Romans 8:28');
  const cases = [
    ['Romans 8:18-39', true], ['Romans 8', true], ['Romans', true], ['Romans 8:28', true],
    ['Romans 7:1-8:28', true], ['Romans 8:29-39', false], ['Romans 9', false], ['Romans 7', false],
    ['John 8:28', false], ['romans 8:28x', true],
  ];
  for (const [text, want] of cases) assert.equal(refOverlap(parseRefs(text)[0], q), want, text);
  assert.equal(refOverlap(parseRefs('Sermon on the Mount')[0], parseRefs('sermon on the mount 5')[0]), true);
  assert.equal(refOverlap(undefined, q), false);
});
