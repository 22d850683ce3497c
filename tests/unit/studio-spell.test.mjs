// The built-in checker on the real word list (built from the same Debian source as
// the page's): packing and unpacking, tokens, correctness, suggestions, language.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { gzipSync } from 'node:zlib';
import {
  listWords, frontCode, frontDecode, unpackWords, tokens, isCorrect, suggest, spellLang, distance2, MAX_WORD,
} from '../../app/studio/spell/spell-core.js';
import { buildWordList } from '../../scripts/wordlist.mjs';

let built;
let ctx;
before(async () => {
  built = buildWordList();
  ctx = { words: await unpackWords(built.b64), user: new Set(), ignored: new Set() };
});

test('the packed list unpacks to exactly the listed words plus the added ones', async () => {
  assert.ok(built.words.length > 150000, 'a large SCOWL list');
  for (const w of built.words) assert.ok(ctx.words.has(w), w);
  assert.ok(built.words.every((w) => /^[A-Za-z']+$/.test(w) && w.length <= MAX_WORD));
  // Code-point order, capitals first, no repeats.
  for (let i = 1; i < built.words.length; i++) assert.ok(built.words[i - 1] < built.words[i], built.words[i]);
  for (const w of ['Selah', 'Jn', 'Zacchaeus', 'Amen']) assert.ok(ctx.words.has(w), w);
});

test('front coding: shared prefixes, non-ASCII and overlong words left out, broken lists refused', async () => {
  const words = listWords(['apple', 'apples', 'Apple', 'applet', 'café', 'a-b', 'x'.repeat(46), 'x'.repeat(45), 'apples', ' pear ', '']);
  assert.deepEqual(words, ['Apple', 'apple', 'apples', 'applet', 'pear', 'x'.repeat(45)]);
  const coded = frontCode(words);
  assert.equal(coded, `0Apple\n0apple\n5s\n5t\n0pear\n0${'x'.repeat(45)}\n`);
  assert.deepEqual([...frontDecode(coded)], words);
  assert.throws(() => frontDecode('0ab\n9c\n'), /bad word list/);
  assert.throws(() => frontDecode('0ab\n#c\n'), /bad word list/);
  // A gzip stream that unpacks past the cap is refused.
  const big = gzipSync(Buffer.alloc(5 << 20, 0x61)).toString('base64');
  await assert.rejects(unpackWords(big), /too large/);
  await assert.rejects(unpackWords(Buffer.from('not gzip').toString('base64')));
});

test('tokens: letters joined by apostrophes or hyphens; skipped when touching digits, @, _ or /', () => {
  const cases = [
    ['Hello, world.', ['Hello', 'world']],
    ['God’s well-known grace', ['God’s', 'well-known', 'grace']],
    ["disciples' feet -- 'quoted'", ['disciples', 'feet', 'quoted']],
    ['abc123 x2 4th user@mail foo_bar a/b ok', ['ok']],
    ['naïve Ærø façade ×times÷', ['naïve', 'Ærø', 'façade', 'times']],
    ['double--hyphen', ['double', 'hyphen']],
  ];
  for (const [text, want] of cases) assert.deepEqual(tokens(text).map((t) => t.word), want, text);
  const [t] = tokens('  Amen.');
  assert.deepEqual([t.start, t.end], [2, 6]);
});

test('correctness follows the rules on the real list', () => {
  const cases = [
    ['i', false], ['I', true], ['a', true], ['x', true],
    ['Jn', true], ['Selah', true], ['McDonald', true], ['NASB', true], ['KJV', true],
    ["God's", true], ['God’s', true], ['well-known', true], ['well-knwon', false],
    ['receive', true], ['Receive', true], ['RECEIVE', true], ['recieve', false], ['Recieve', false],
    ['café', true], ['naïve', true], ['teh', false], ['don’t', true], ['Saviour', true],
    ['Paris', true], ['paris', false], ['rEceive', true], ['RECeive', false], ["sermon's", true],
  ];
  for (const [w, want] of cases) assert.equal(isCorrect(w, ctx), want, w);
  const mine = { ...ctx, user: new Set(['velquorian']), ignored: new Set(['zzyzx']) };
  assert.equal(isCorrect('Velquorian', mine), true);
  assert.equal(isCorrect('zzyzx', mine), true);
  assert.equal(isCorrect('zzyzx', ctx), false);
});

test('suggestions on the real list', () => {
  assert.equal(suggest('recieve', ctx)[0], 'receive');
  assert.equal(suggest('Recieve', ctx)[0], 'Receive');
  assert.deepEqual(suggest('i', ctx), ['I']);
  assert.deepEqual(suggest('i’m', ctx), ["I'm"]);
  assert.deepEqual(suggest("i've", ctx), ["I've"]);
  assert.equal(suggest('teh', ctx)[0], 'the');
  assert.ok(suggest('forgivness', ctx).includes('forgiveness'));
  // Two edits away when one edit finds too little.
  assert.ok(suggest('rightousnss', ctx).includes('righteousness'));
  for (const w of ['qzxqzxqzx', 'q'.repeat(45)]) assert.deepEqual(suggest(w, ctx), [], w);
  // The user's own words are offered too.
  assert.equal(suggest('velquorain', { ...ctx, user: new Set(['velquorian']) })[0], 'velquorian');
});

test('distance for two-edit suggestions: insertions and deletions 1, replacements 1.1, swaps 1, nothing past 2.2', () => {
  const cases = [
    ['recieve', 'receive', 1], ['abc', 'abd', 1.1], ['abcd', 'ab', 2], ['rightousnss', 'righteousness', 2],
    ['abc', 'Abc', 0], ['graace', 'grace', 1], ['gace', 'Grace', 1], ['abcdef', 'abxdyf', 2.2],
    ['kitten', 'sitting', Infinity], ['ab', 'abcde', Infinity], ['x'.repeat(40), 'y'.repeat(40), Infinity],
  ];
  for (const [a, b, want] of cases) {
    const d = distance2(a, b);
    assert.ok(want === Infinity ? d === Infinity : Math.abs(d - want) < 1e-9, `${a} ${b}: ${d}`);
  }
});

test('spell check language', () => {
  const cases = [
    [{ chosen: 'en-AU' }, 'en-AU'],
    [{ chosen: '', app: 'de', prefs: ['en-US', 'de-AT'] }, 'de-AT'],
    [{ app: 'en', prefs: ['fr-FR'], dateFormat: 'us' }, 'en-US'],
    [{ app: 'en', prefs: ['fr-FR'], dateFormat: 'uk' }, 'en-GB'],
    [{ app: 'en', prefs: [], dateFormat: 'auto' }, 'en'],
    [{ app: 'en', prefs: ['en-ZA'], dateFormat: 'us' }, 'en-ZA'],
    [{ chosen: 'zh', prefs: [] }, 'zh-CN'],
    [{ chosen: 'af', app: 'en', prefs: [] }, 'af'],
    [{ chosen: '', app: 'xh', prefs: ['xh'] }, 'xh'],
  ];
  for (const [args, want] of cases) assert.equal(spellLang(args), want, JSON.stringify(args));
});
