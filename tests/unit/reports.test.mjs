import { test } from 'node:test';
import assert from 'node:assert/strict';
import { countBooks, heatStats, levelOf, tileName, HM_BOOKS, GENRES, readPrefs } from '../../app/library/reports/heatmap-core.js';
import {
  words, titleOnlyScore, levenshtein, fnv1a, shingleOf, wordHashes, shingleSet, manuscriptPairs, sampleRate, sharedWording,
  strengthOf, shownPairs, pairTags, comparison, subtitle,
} from '../../app/library/reports/similar-core.js';
import { missingRows, missingPrint, similarPrint } from '../../app/library/reports/missing-core.js';

const TODAY = '2026-03-15';

test('heatmap counts each time preached per distinct book, skipping planned dates', () => {
  const sermons = [
    { id: 'a', scripture: 'Romans 8:1-11; 1 John 4:7, Romans 5', preached: [{ date: '' }, { date: '2026-02-08' }] },
    { id: 'b', scripture: 'Romans 12', preached: [{ date: '2026-04-05' }] },   // only planned
    { id: 'c', scripture: 'Psalm 23', preached: [{ date: '2025-01-01' }, { date: '2025-06-01' }, { date: '2026-03-15' }] },
    { id: 'd', scripture: 'Hezekiah 3', preached: [{ date: '2025-01-01' }] },  // no such book
    { id: 'e', scripture: 'John 3:16', preached: [] },
  ];
  const c = countBooks(sermons, TODAY);
  assert.deepEqual(c.get('Romans'), { count: 2, last: '2026-02-08' });
  assert.deepEqual(c.get('1 John'), { count: 2, last: '2026-02-08' });
  assert.deepEqual(c.get('Psalms'), { count: 3, last: '2026-03-15' });
  assert.deepEqual(c.get('John'), { count: 0, last: '' });
  assert.deepEqual(heatStats(c), { seen: 3, ot: 1, nt: 2, pct: 5, unseen: 63 });
});

test('heat levels, tile names and the book table', () => {
  assert.deepEqual([0, 1, 2, 3, 5, 6, 40].map(levelOf), [0, 1, 1, 2, 2, 3, 3]);
  assert.equal(tileName('Jude', 1, '3 Mar 2026'), 'Jude, preached 1 time, last preached 3 Mar 2026');
  assert.equal(tileName('Jude', 2, ''), 'Jude, preached 2 times');
  assert.equal(tileName('Jude', 0, ''), 'Jude, never preached');
  assert.equal(HM_BOOKS.filter((b) => b.testament === 'OT').length, 39);
  assert.deepEqual([HM_BOOKS[0].code, HM_BOOKS[38].code, HM_BOOKS[65].code], ['GEN', 'MAL', 'REV']);
  assert.equal(GENRES.find((g) => g.name === 'General Epistles').books.map((b) => b.code).join(' '), 'HEB JAS 1PET 2PET 1JOHN 2JOHN 3JOHN JUDE');
  assert.deepEqual(readPrefs('{"view":"genres","hide":true}'), { view: 'genres', hide: true });
  assert.deepEqual(readPrefs('{"view":"<x>","hide":"yes"}'), { view: 'books', hide: false });
});

test('words: split at white space, folded, stripped of marks and punctuation', () => {
  assert.deepEqual(words('  Ｆaith\u00a0— “Crème” brûlée!  God’s  ½ '), ['faith', 'creme', 'brulee', 'gods', '12']);
});

test('title scores', () => {
  const cases = [
    ['The Prodigal Son', 'Prodigal Son', 1, 1],
    ['Faith Part 1', 'Faith Part 2', 0.74, 0.74],
    ['Faith, Part I', 'Faith, Part II', 0.74, 0.74],
    ['Faith Lesson v', 'Faith Lesson x', 0.74, 0.74],
    ['Psalm 23', 'Psalm 23', 1, 1],
    ['I Am the Good Shepherd', 'The Good Shepherd', 0.77, 0.775],
    ['Plan A', 'Plan X', 0.83, 0.84],              // a lone x is a letter here
    ['', 'Anything', 0, 0],
    ['Grace and peace', 'Peace and grace', 1, 1],  // same significant words
    ['Walking on water', 'Waiting for rain', 0.5, 0.5],
  ];
  for (const [a, b, lo, hi] of cases) {
    const s = titleOnlyScore(a, b);
    assert.ok(s >= lo && s <= hi, `${a} / ${b}: ${s}`);
    assert.equal(titleOnlyScore(b, a), s);
  }
});

const ipsum = (n, seed, prefix = 'w') => Array.from({ length: n }, (_, i) => prefix + ((i * 7919 + seed * 104729) % 100003)).join(' ');

test('FNV-1a and shingles use 32-bit arithmetic', () => {
  assert.equal(fnv1a(''), 2166136261);
  assert.equal(fnv1a('a'), 0xe40c292c);
  assert.equal(fnv1a('foobar'), 0xbf9cf968);
  const hs = [1, 2, 3, 4, 5, 6];
  let want = 0n;
  for (const x of hs) want = ((want * 16777619n) & 0xffffffffn) ^ BigInt(x);
  assert.equal(shingleOf(hs, 0), Number(want));
  assert.equal(sampleRate(0), 1);
  assert.equal(sampleRate(15000001), 2);
});

test('manuscripts: short texts are never compared, copies score by shared shingles', async () => {
  assert.equal(wordHashes(ipsum(59, 1)), null);
  assert.equal(wordHashes(ipsum(60, 1)).length, 60);
  const base = ipsum(300, 1);
  const edited = base.replace(/w\d+ w\d+$/, 'changed ending');
  const fifty = base.split(' ').slice(0, 50).join(' ');
  const sets = [base, edited, ipsum(300, 2), fifty].map((t) => shingleSet(wordHashes(t), 1));
  assert.equal(sets[3], null);
  const gen = manuscriptPairs(sets);
  let r = gen.next();
  while (!r.done) r = gen.next();
  assert.deepEqual([...r.value.keys()], ['0,1']);
  assert.ok(r.value.get('0,1') > 0.98 && r.value.get('0,1') < 1);
  // fifty words of the same text: no pair, even though every word is shared
  const res = await drain(comparison([
    { id: 'x', title: 'Alpha' }, { id: 'y', title: 'Omega' }, { id: 'z', title: 'Sigma' },
  ], 'texts', async () => new Map([['x', base], ['y', fifty], ['z', edited]])));
  assert.deepEqual(res.pairs.map((p) => [p.a.id, p.b.id]), [['x', 'z']]);
  assert.equal(res.base.m, 2);
});

test('a shingle shared by more than 40 manuscripts does not count', () => {
  const common = ipsum(6, 9, 'c');
  const texts = Array.from({ length: 41 }, (_, i) => common + ' ' + ipsum(80, i + 20));
  const sets = texts.map((t) => shingleSet(wordHashes(t), 1));
  const gen = manuscriptPairs(sets, 0);
  let r = gen.next();
  while (!r.done) r = gen.next();
  assert.equal(r.value.size, 0);
  const fewer = manuscriptPairs(sets.slice(0, 40), 0);
  let f = fewer.next();
  while (!f.done) f = fewer.next();
  assert.equal(f.value.size, (40 * 39) / 2);
});

test('shared wording is the first text’s longest common run, cut at 40 words', () => {
  const a = 'Intro words here. ' + ipsum(50, 3) + ' then Grace, Abounding! and more';
  const b = 'other start ' + ipsum(50, 3) + ' then Grace, Abounding! finally';
  const w = sharedWording(a, b);
  assert.ok(w.endsWith(' …'));
  assert.equal(w.split(' ').length, 41);
  assert.equal(sharedWording('one two three four five six seven', 'one two three four five six eight'), 'one two three four five six');
  assert.equal(sharedWording('a b c d e f', 'g h i j k l'), '');
});

async function drain(gen) {
  let r = await gen.next();
  while (!r.done) r = await gen.next();
  return r.value;
}

test('strengths, tags, levels and the search filter', () => {
  const s = (id, title, scripture = '') => ({ id, title, scripture });
  const pairs = [
    { a: s('1', 'Hope'), b: s('2', 'Hope!'), t: 1 },
    { a: s('3', 'Faith Part 1', 'Hebrews 11'), b: s('4', 'Faith Part 2'), t: 0.74 },
    { a: s('5', 'Love'), b: s('6', 'Charity'), t: 0.1, m: 0.55 },
    { a: s('7', 'X'), b: s('8', 'Y'), m: 0.3 },
  ];
  assert.deepEqual(pairs.map(strengthOf), ['Very similar', 'Possibly related', 'Similar', 'Possibly related']);
  assert.deepEqual(pairTags(pairs[2]), ['Similar', 'Text 55%']);
  assert.deepEqual(pairTags(pairs[1]), ['Possibly related', 'Title 74%']);
  const ids = (lv, q) => shownPairs(pairs, lv, q).map((p) => p.a.id);
  assert.deepEqual(ids('very'), ['1']);
  assert.deepEqual(ids('similar'), ['1', '5']);
  assert.deepEqual(ids('loose'), ['1', '3', '5', '7']);
  assert.deepEqual(ids('loose', 'HEBREWS'), ['3']);
  assert.equal(subtitle(1, { n: 5, m: 2 }, true), '1 pair found among 5 sermons, 2 with a manuscript to compare. Click a sermon to open it.');
  assert.equal(subtitle(0, { n: 5, unread: true }, true), 'Nothing found among 5 sermons (manuscripts could not be read). Try “Loosely similar” to widen the search.');
});

test('titles and manuscripts: a pair found by text gets its title score', async () => {
  const t = ipsum(200, 5);
  const res = await drain(comparison([
    { id: 'a', title: 'Faith Part 1' }, { id: 'b', title: 'Faith Part 2' }, { id: 'c', title: 'Morning Light' },
  ], 'both', async () => new Map([['a', t], ['c', t]])));
  const byIds = Object.fromEntries(res.pairs.map((p) => [p.a.id + p.b.id, p]));
  assert.equal(byIds.ab.t, 0.74);
  assert.equal(byIds.ab.m, undefined);
  assert.equal(byIds.ac.m, 1);
  assert.ok(byIds.ac.t < 0.6);
  const unread = await drain(comparison([{ id: 'a', title: 'A' }], 'both', async () => { throw new Error('x'); }));
  assert.equal(unread.base.unread, true);
});

test('missing links: filters, order and the printed page escapes record text', () => {
  const list = [
    { id: '1', title: 'Zeal', scripture: 'John 2', drive: 'https://d', local: '', cats: ['Church'] },
    { id: '2', title: 'álpha <b>x</b>', scripture: 'Acts 2 <i>', drive: ' ', local: '', cats: ['Grace'] },
    { id: '3', title: 'Both', drive: 'https://d', local: 'C:\\x.docx' },
    { id: '4', title: 'beta', scripture: 'Ruth 1', drive: '', local: 'C:\\y.docx', cats: ['Grace'] },
  ];
  const ids = (f) => missingRows(list, f).map((s) => s.id);
  assert.deepEqual(ids({}), ['2', '4', '1']);
  assert.deepEqual(ids({ kind: 'both' }), ['2']);
  assert.deepEqual(ids({ kind: 'drive' }), ['2', '4']);
  assert.deepEqual(ids({ kind: 'local' }), ['2', '1']);
  assert.deepEqual(ids({ topic: 'Grace', search: 'RUTH' }), ['4']);
  const page = missingPrint(missingRows(list, {}), { kind: 'either', topic: 'Grace', search: '<script>' }, '15 Mar 2026');
  assert.ok(!page.includes('<b>x</b>') && !page.includes('<i>') && !page.includes('<script>'));
  assert.ok(page.includes('álpha &lt;b&gt;x&lt;/b&gt;'));
  assert.ok(page.includes('Missing either link · Topic: Grace · Search: “&lt;script&gt;” · 3 sermons · 15 Mar 2026'));
  const sp = similarPrint([{ a: list[1], b: list[0], t: 0.8 }], { mode: 'titles', level: 'similar', search: '"q"' }, 'today');
  assert.ok(!sp.includes('<b>x</b>') && sp.includes('Search: “&quot;q&quot;”') && sp.includes('Similar · Title 80%'));
});

test('the bit-parallel edit distance agrees with the textbook one, across block edges', () => {
  const plain = (a, b) => {
    let prev = Array.from({ length: b.length + 1 }, (_, j) => j);
    for (let i = 1; i <= a.length; i++) {
      const cur = [i];
      for (let j = 1; j <= b.length; j++) cur[j] = Math.min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
      prev = cur;
    }
    return prev[b.length];
  };
  let seed = 11;
  const rnd = (n) => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return (seed >>> 8) % n; };
  const str = (n) => Array.from({ length: n }, () => 'abcd e'[rnd(6)]).join('');
  const cases = [['', 'abc'], ['kitten', 'sitting'], ['a'.repeat(32), 'a'.repeat(31) + 'b'], ['x'.repeat(33), 'y' + 'x'.repeat(33)]];
  for (let k = 0; k < 300; k++) cases.push([str(rnd(95)), str(rnd(95))]);
  for (const [a, b] of cases) assert.equal(levenshtein(a, b), plain(a, b), `${a} / ${b}`);
});
