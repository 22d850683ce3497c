import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  BOOKS, parseRef, chaptersOf, collectVerses, currentRef, runs, onlyBook, tidyRef, chapterVerses,
  versionList, pickVersion, versionForTrans, shortLabel, normalizeBible, parseBibleText, convertComplete,
  commentaryChapter, commentaryMark, readTranslations, repoEntry, packIdOf, langMatches, MAX_FILE_BYTES,
} from '../../app/studio/bible/bible-core.js';

const WHOLE = Infinity;
const seg = (c1, v1, c2, v2) => ({ c1, v1, c2, v2 });
const book = (name) => BOOKS.indexOf(name);

test('references: books, aliases, prefixes and segments', () => {
  const cases = [
    ['jn 3.16', 'John', [seg(3, 16, 3, 16)]],
    ['1cor 13', '1 Corinthians', [seg(13, 1, 13, WHOLE)]],
    ['First Corinthians 13', '1 Corinthians', [seg(13, 1, 13, WHOLE)]],
    ['Rom 8:28, 31; 12:1', 'Romans', [seg(8, 28, 8, 28), seg(8, 31, 8, 31), seg(12, 1, 12, 1)]],
    ['John 3:16-4:2', 'John', [seg(3, 16, 4, 2)]],
    ['Ps 119:176-170', 'Psalms', [seg(119, 176, 119, 176)]],
    ['Genesis', 'Genesis', [seg(1, 1, 1, WHOLE)]],
    ['1 Kgs 3', '1 Kings', [seg(3, 1, 3, WHOLE)]],
    ['II Pt 1:3', '2 Peter', [seg(1, 3, 1, 3)]],
    ['iii john 4', '3 John', [seg(1, 4, 1, 4)]],
    ['Song of Songs 2:1', 'Song of Solomon', [seg(2, 1, 2, 1)]],
    ['Jude 7', 'Jude', [seg(1, 7, 1, 7)]],
    ['Obadiah 3-5', 'Obadiah', [seg(1, 3, 1, 5)]],
    ['Phm 1:4', 'Philemon', [seg(1, 4, 1, 4)]],
    ['John 3-4', 'John', [seg(3, 1, 3, WHOLE)]],
    ['John 3:16a–18b', 'John', [seg(3, 16, 3, 18)]],
    ['John 3:16, 18-20', 'John', [seg(3, 16, 3, 16), seg(3, 18, 3, 20)]],
    ['John 3, 5', 'John', [seg(3, 1, 3, WHOLE), seg(5, 1, 5, WHOLE)]],
    ['Jud 1', 'Judges', [seg(1, 1, 1, WHOLE)]],
    ['Ésaïe 53', null, null],
    ['Revelations 1:1', 'Revelation', [seg(1, 1, 1, 1)]],
    ['Psa. 23', 'Psalms', [seg(23, 1, 23, WHOLE)]],
  ];
  for (const [text, name, segs] of cases) {
    const r = parseRef(text);
    if (name === null) { assert.equal(r, null, text); continue; }
    assert.ok(r, text);
    assert.equal(BOOKS[r.bi], name, text);
    assert.deepEqual(r.segs, segs, text);
  }
});

test('references that are not references', () => {
  for (const t of ['', 'John 3:16x', '3:16', 'Xyz 1', 'John 0', 'John 3:', 'John 3,,4', 'John 0:1', 'x'.repeat(300) + ' 1', 'John 3;']) {
    assert.equal(parseRef(t), null, t);
  }
});

test('stepping through a one-chapter book reads the number as a chapter', () => {
  assert.deepEqual(parseRef('Jude 2', { chapters: true }).segs, [seg(2, 1, 2, WHOLE)]);
  assert.deepEqual(parseRef('John 2', { chapters: true }).segs, [seg(2, 1, 2, WHOLE)]);
});

test('a saved Bible\'s own book names are read', () => {
  const local = BOOKS.map((b) => b);
  local[42] = 'Juan';
  local[0] = 'Génesis';
  assert.equal(parseRef('Juan 3:16', { local }).bi, 42);
  assert.equal(parseRef('genesis 1', { local }).bi, 0);
  assert.equal(parseRef('Juan 3:16'), null);
});

test('chapters needed, in order of first need, at most eight', () => {
  assert.deepEqual(chaptersOf(parseRef('Rom 8:28, 31; 12:1; 8:1')), [8, 12]);
  assert.deepEqual(chaptersOf(parseRef('John 3:16-4:2')), [3, 4]);
  assert.deepEqual(chaptersOf(parseRef('Ps 1:1-150:6')), [1, 2, 3, 4, 5, 6, 7, 8]);
});

test('collecting verses: reference order, once each, empties skipped, never past the end', () => {
  const ch3 = ['a', 'b', '', 'd'];
  const ch4 = ['e', 'f', 'g'];
  const m = new Map([[3, ch3], [4, ch4]]);
  const out = (t) => collectVerses(parseRef(t), m).map((v) => `${v.chapter}:${v.verse}`);
  assert.deepEqual(out('John 3:2-4:2'), ['3:2', '3:4', '4:1', '4:2']);
  assert.deepEqual(out('John 3:4, 1-2, 4'), ['3:4', '3:1', '3:2']);
  assert.deepEqual(out('John 3:3-9'), ['3:4']);
  assert.deepEqual(out('John 4'), ['4:1', '4:2', '4:3']);
  assert.deepEqual(out('John 5'), []);
});

test('current reference from the highlighted verses', () => {
  assert.equal(currentRef('John', 3, []), 'John 3');
  assert.equal(currentRef('John', 3, [{ c: 3, v: 20 }, { c: 3, v: 16 }, { c: 3, v: 17 }, { c: 3, v: 18 }]), 'John 3:16-18,20');
  assert.equal(currentRef('John', 3, [{ c: 4, v: 2 }, { c: 3, v: 16 }, { c: 4, v: 1 }]), 'John 3:16-4:2');
  assert.equal(runs([5, 1, 2, 3, 5, 9, 10]), '1-3,5,9-10');
});

test('tidying and book-only texts', () => {
  assert.equal(tidyRef('  John  3.16–18 '), 'John 3:16-18');
  for (const t of ['Genesis', '1 John', 'Song of Solomon', "Ma'ase"]) assert.ok(onlyBook(t), t);
  for (const t of ['John 3', '3', '']) assert.ok(!onlyBook(t), t);
});

test('a chapter answer becomes verse texts', () => {
  const v = chapterVerses([
    { type: 'heading', content: ['x'] },
    { type: 'verse', number: 1, text: ' In the\n  beginning ' },
    { type: 'verse', number: 3, text: 'three' },
    { type: 'verse', number: 0, text: 'zero' },
    { type: 'verse', number: 2, text: { bad: 1 } },
    { type: 'verse', number: 4, text: 12 },
  ]);
  assert.deepEqual(v, ['In the beginning', '', 'three', '12']);
  assert.equal(chapterVerses([]), null);
  assert.equal(chapterVerses('no'), null);
});

const svc = readTranslations({ translations: [
  { id: 'eng_kjv', name: 'King James', language: 'eng' },
  { id: 'ENGWEBP', englishName: 'WEB', language: 'eng' },
  { id: 'afr_53', name: 'Afrikaans 1953', language: 'afr', numberOfBooks: 66, totalNumberOfVerses: 31000 },
  { id: 'afr_nt', name: 'Afrikaans NT', language: 'afr', numberOfBooks: 27, totalNumberOfVerses: 8000 },
  { id: 'afr_big', name: 'Afrikaans OT', language: 'AFR', numberOfBooks: 39, totalNumberOfVerses: 23000 },
  { id: 'bad id', name: 'x', language: 'eng' },
  { id: 'nolang', name: 'x' },
] });

test('translation list is normalised and bad ids dropped', () => {
  assert.deepEqual(svc.map((t) => t.id), ['eng_kjv', 'ENGWEBP', 'afr_53', 'afr_nt', 'afr_big']);
  assert.equal(svc[1].name, 'WEB');
  assert.equal(svc[4].code, 'afr');
});

test('version list by language, absent ids, downloads and keep the default', () => {
  const ids = (o) => versionList(o).map((e) => e.id);
  assert.deepEqual(ids({ app: 'en' }), ['bsb', 'web', 'kjv', 'asv', 'bbe']);
  // The service's list leaves out built-in versions it lacks.
  assert.deepEqual(ids({ app: 'en', svc }), ['web', 'kjv']);
  const packs = [{ id: 'my-kjv', code: 'en', name: 'My KJV', src: 'en_kjv.json' }, { id: 'afr', code: 'af', name: 'Ou Vertaling', src: '' }];
  const files = ['en_kjv.json', 'en_WEB.json', 'af_1933.json', 'bad name.json', 'readme.json'];
  const en = versionList({ app: 'en', svc, packs, files });
  assert.deepEqual(en.map((e) => e.id), ['local:my-kjv', 'web', 'kjv', 'dl:gh:en_web.json']);
  assert.equal(en[0].label, 'My KJV ✓');
  assert.equal(en[3].file, 'en_WEB.json');
  assert.equal(en[3].label, '⬇ English (WEB) (download)');
  assert.deepEqual(ids({ app: 'af', svc, files }), ['dl:gh:af_1933.json', 'dl:ao:afr_53', 'dl:ao:afr_big', 'dl:ao:afr_nt']);
  assert.equal(versionList({ app: 'af', svc }).find((e) => e.id === 'dl:ao:afr_nt').label, '⬇ Afrikaans NT (27 books) (download)');
  assert.deepEqual(ids({ app: 'zu', svc }), []);
  assert.deepEqual(ids({ app: 'zu', svc, keep: true }), ['web', 'kjv']);
  assert.ok(langMatches('zh', 'cmn') && langMatches('pt', 'por-BR') && langMatches('de', 'xx', 'german') && !langMatches('en', 'spa'));
});

test('choosing the shown version and the sermon\'s translation', () => {
  const list = versionList({ app: 'en' });
  assert.equal(pickVersion(list, 'gone', 'kjv', 'web'), 'kjv');
  assert.equal(pickVersion(list, 'gone'), 'bsb');
  assert.equal(versionForTrans(list, 'KJV 1611'), 'kjv');
  assert.equal(versionForTrans(list, 'web'), 'web');
  assert.equal(versionForTrans(list, 'NIV'), '');
  assert.equal(shortLabel('World English Bible (WEB)'), 'WEB');
  assert.equal(shortLabel('My Bible ✓', 'fallback'), 'fallback');
});

const books66 = (fill) => BOOKS.map((_, i) => fill(i));

test('Bible files: both formats, ids, names and wrong types', () => {
  const obj = { meta: { code: 'EN', name: ' Test Bible ', lic: 'https://example.org/l' }, books: books66((i) => (i === 42 ? [['a'], ['b', 7, null, true]] : [])) };
  const p = normalizeBible(obj);
  assert.equal(p.meta.id, 'en-test-bible');
  assert.equal(p.meta.code, 'en');
  assert.equal(p.meta.name, 'Test Bible');
  assert.deepEqual(p.bk[42], [['a'], ['b', '7', '', 'true']]);
  assert.equal(p.meta.books, null);

  const keyed = normalizeBible({ meta: { code: 'en', name: 'K', id: 'My  Own/ID!' }, books: { John: [['x']], Nope: [['y']] } });
  assert.equal(keyed.meta.id, 'my-own-id');
  assert.deepEqual(keyed.bk[42], [['x']]);
  assert.equal(keyed.bk[0], null);

  const list = books66((i) => ({ book: 'B' + i, chapters: [['v' + i]] }));
  const fromList = normalizeBible(list, { fileName: 'es_rv1909.json', src: 'es_rv1909.json' });
  assert.equal(fromList.meta.code, 'es');
  assert.equal(fromList.meta.name, 'Spanish (rv1909)');
  assert.equal(fromList.meta.books[5], 'B5');
  assert.equal(fromList.meta.src, 'es_rv1909.json');
  assert.equal(normalizeBible(list, { fileName: 'bible.json', app: 'af' }).meta.code, 'af');

  const bad = [
    null, 5, 'x', [], list.slice(1), { books: [] }, { meta: {}, books: [] },
    { meta: { code: 'english', name: 'x' }, books: [[['a']]] },
    { meta: { code: 'en', name: '  ' }, books: [[['a']]] },
    { meta: { code: 'en', name: 'x' }, books: [[['']]] },
    { meta: { code: 'en', name: 'x' }, books: ['not a book'] },
    { meta: { code: 'en', name: 'x' }, books: [[['a'], 'not a chapter']] },
    { meta: { code: 'en', name: 'x' }, books: 7 },
    { meta: 'x', books: [[['a']]] },
    books66(() => ({ book: 'x', chapters: 'no' })),
  ];
  for (const b of bad) assert.equal(normalizeBible(b), null, JSON.stringify(b).slice(0, 80));
});

test('Bible file text: byte-order mark, bad JSON, oversized text refused unparsed', () => {
  const text = '\uFEFF' + JSON.stringify({ meta: { code: 'en', name: 'T' }, books: [[['a']]] });
  assert.equal(parseBibleText(text).meta.id, 'en-t');
  assert.equal(parseBibleText('{'), null);
  const big = { length: MAX_FILE_BYTES + 1, replace() { throw new Error('parsed'); } };
  assert.equal(parseBibleText(Object.setPrototypeOf(big, String.prototype)), null);
  assert.equal(packIdOf('', 'en', '!!!'), 'en');
  assert.equal(packIdOf('x'.repeat(39) + '-yy', 'en', 'n'), 'x'.repeat(39));
});

test('repository files become entries only with a plain name and a code', () => {
  assert.deepEqual(repoEntry('en_kjv.json'), { file: 'en_kjv.json', code: 'en', name: 'English (kjv)' });
  assert.equal(repoEntry('qq-x.json').name, 'QQ (x)');
  for (const f of ['kjv.json', 'en_kjv.txt', '../en_kjv.json', 'en kjv.json', 'english_kjv.json']) assert.equal(repoEntry(f), null, f);
});

test('a complete translation converts to a pack', () => {
  const t = { id: 'afr_53', name: 'Afrikaans 1953', code: 'afr', langEn: 'Afrikaans', lic: 'https://x.example/' };
  const data = { books: [
    { id: 'jhn', name: 'Johannes', chapters: [{ chapter: { number: 2, content: [{ type: 'verse', number: 1, text: 'een' }] } }] },
    { id: 'GEN', commonName: 'Genesis!', chapters: [{ chapter: { number: 1, content: [{ type: 'verse', number: 2, text: 'twee' }] } }] },
    { id: 'XYZ', name: 'x', chapters: [] },
  ] };
  const p = convertComplete(data, t, 'en');
  assert.equal(p.meta.id, 'ao-afr_53');
  assert.equal(p.meta.code, 'af');
  assert.equal(p.meta.src, 'ao:afr_53');
  assert.equal(p.meta.books[42], 'Johannes');
  assert.equal(p.meta.books[0], 'Genesis!');
  assert.equal(p.meta.books[1], 'Exodus');
  assert.deepEqual(p.bk[42], [[], ['een']]);
  assert.deepEqual(p.bk[0], [['', 'twee']]);
  assert.equal(p.bk[1], null);
  assert.equal(convertComplete(data, t, 'af').meta.code, 'af');
  assert.equal(convertComplete(data, { ...t, code: 'qqq', langEn: '' }, 'en').meta.code, 'qqq');
  assert.equal(convertComplete(data, { ...t, code: 'quux', langEn: '' }, 'en').meta.code, 'xx');
  assert.equal(convertComplete({ books: 'x' }, t), null);
});

test('commentary chapter and its mark', () => {
  const c = commentaryChapter({ chapter: { introduction: ' Intro ', content: [
    { type: 'verse', number: 16, text: 'sixteen' }, { type: 'verse', number: 3, text: 'three' },
    { type: 'verse', number: 9, text: '  ' }, { type: 'heading', number: 1, text: 'h' },
  ] } });
  assert.equal(c.intro, 'Intro');
  assert.deepEqual(c.notes.map((n) => n.verse), [3, 16]);
  assert.equal(commentaryMark(c.notes, 16), 1);
  assert.equal(commentaryMark(c.notes, 10), 0);
  assert.equal(commentaryMark(c.notes, 2), -1);
  assert.equal(commentaryMark(c.notes, 0), -1);
  assert.equal(commentaryChapter({ chapter: { content: [] } }), null);
});
