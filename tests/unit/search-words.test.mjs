import { test } from 'node:test';
import assert from 'node:assert/strict';
import { queryWords, allWords, wordsPattern, markPieces, excerpts, lowerMap } from '../../app/library/search/search-words.js';

test('query words split at spaces, commas and semicolons, in lower case', () => {
  assert.deepEqual(queryWords('  Grace, PEACE;hope\tlove\n '), ['grace', 'peace', 'hope', 'love']);
  assert.deepEqual(queryWords(''), []);
  assert.deepEqual(queryWords(null), []);
});

test('allWords needs every word, ignoring case and order', () => {
  const cases = [
    ['The Prodigal Son', 'son prodigal', true],
    ['The Prodigal Son', 'son, daughter', false],
    ['The Prodigal Son', '', true],
    ['The Prodigal Son', 'dig', true],
    ['Ps 23 (KJV)', '(kjv)', true],
    ['anything', '(', false],
    ['f(x) [a] a+b', '( [a a+b', true],
    ['ÉGLISE', 'église', true],
  ];
  for (const [text, q, want] of cases) assert.equal(allWords(text, q), want, `${text} / ${q}`);
});

test('query words are plain text inside patterns, and longer words win', () => {
  for (const q of ['(', '[a', 'a+b', '.*', '\\', '$1', '^', '|', '?', '{2}', 'a/b', 'x-y']) {
    const re = wordsPattern(queryWords(q));
    const text = `before ${q} after`;
    assert.deepEqual([...text.matchAll(re)].map((m) => m[0]), [q], q);
  }
  assert.equal(wordsPattern([]), null);
  const pieces = markPieces('Gracious grace, GRACE!', ['gra', 'grace']);
  assert.deepEqual(pieces, [
    { text: 'Gra', hit: true }, { text: 'cious ', hit: false }, { text: 'grace', hit: true },
    { text: ', ', hit: false }, { text: 'GRACE', hit: true }, { text: '!', hit: false },
  ]);
  assert.deepEqual(markPieces('nothing here', ['zz']), [{ text: 'nothing here', hit: false }]);
});

test('lower-case positions map back to the original text', () => {
  const { low, from } = lowerMap('İx');
  assert.equal(low.length, 3);
  assert.equal(from[low.indexOf('x')], 1);
});

// A long text with words at known places; filler words are four letters and a space.
const filler = (n) => 'word '.repeat(n);

test('excerpts: count, best place first, spacing, cut at spaces', () => {
  const text = filler(40) + 'faith ' + filler(60) + 'hope and faith together ' + filler(60) + 'faith ' + filler(60) + 'hope ' + filler(60) + 'faith ' + filler(10);
  const { n, excerpts: ex } = excerpts(text, 'faith hope');
  assert.equal(n, 6);
  assert.equal(ex.length, 3);
  // the place with both words comes first, though a lone "faith" comes earlier
  assert.match(ex[0], /hope and faith together/);
  assert.match(ex[1], /^… (word )+faith( word)+ …$/);
  for (const e of ex) {
    assert.ok(e.startsWith('… ') && e.endsWith(' …'), e);
    // cut only at spaces: never half a filler word
    assert.doesNotMatch(e.replace(/^… | …$/g, ''), /(^|\s)(w|wo|wor|ord|rd|d)(\s|$)/, e);
    assert.ok(e.length <= 2 + 70 + 'faith'.length + 70 + 2 + 5, e);
  }
});

test('excerpts at the text edges carry no ellipsis there', () => {
  assert.deepEqual(excerpts('Grace alone.', 'grace'), { n: 1, excerpts: ['Grace alone.'] });
  const { excerpts: [e] } = excerpts(filler(30) + 'end grace', 'grace');
  assert.match(e, /^… (word )+end grace$/);
  assert.deepEqual(excerpts('nothing', 'grace'), { n: 0, excerpts: [] });
});

test('excerpt positions stay right when lower-casing changes the length', () => {
  // each "İ" becomes two code units in lower case; positions must not drift
  const text = 'İ'.repeat(200) + ' mercy ' + filler(5);
  const { excerpts: [e] } = excerpts(text, 'mercy');
  assert.match(e, /mercy word/);
  assert.ok(e.includes(' mercy'), e);
  const marked = excerpts('İİİİ Grace', 'grace').excerpts[0];
  assert.equal(marked, 'İİİİ Grace');
});

test('at most 500 places are counted per word', () => {
  assert.equal(excerpts('amen '.repeat(700), 'amen').n, 500);
  assert.equal(excerpts('amen '.repeat(700), 'amen men').n, 1000);
});
