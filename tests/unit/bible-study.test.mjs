import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  parseVid, parseChapterKey, cleanNote, changeNote, snippet, noteTip, listRows, rowText, cleanProgress, mergeRead,
  readNotesFile, mergeNotes, exportText, exportName, strongsKey, strongsFour, strongsIds, strongsDict, seeClean,
  wordsLanguage, verseWords, lastVerse, LIST_MAX,
} from '../../app/studio/bible-study/study-core.js';

const T0 = 1_700_000_000_000;
const rec = (vid, more = {}) => ({ vid, col: 1, note: '', bm: false, ver: 'web', snip: 's', created: T0, updated: T0, ...more });

test('verse ids and chapter keys: known books, no leading zeros, nothing else', () => {
  const cases = [
    ['JHN.3.16', { bi: 42, c: 3, v: 16 }], ['1CO.13.4', { bi: 45, c: 13, v: 4 }], ['GEN.1.1', { bi: 0, c: 1, v: 1 }],
    ['JHN.03.16', null], ['JHN.3.0', null], ['jhn.3.16', null], ['XYZ.1.1', null], ['JHN.3', null], ['JHN.3.16.1', null],
    ['JHN.1000.1', null], ['JHN.3.1a', null], [42, null], ['JHN.3.-1', null],
  ];
  for (const [vid, want] of cases) assert.deepEqual(parseVid(vid), want, String(vid));
  assert.deepEqual(parseChapterKey('PSA.119'), { bi: 18, c: 119 });
  for (const k of ['PSA.0', 'PSA', 'ABC.1', 'PSA.1.1', 'PSA.01']) assert.equal(parseChapterKey(k), null, k);
});

test('a record is cleaned: place from the id, colour range, cuts, times, empty records dropped', () => {
  const r = cleanNote({ vid: 'JHN.3.16', bi: 5, c: 9, v: 9, col: 2.6, note: 'n'.repeat(5000), bm: 'yes', ver: 'v'.repeat(80), snip: 's'.repeat(100) }, T0);
  assert.deepEqual([r.bi, r.c, r.v, r.col, r.note.length, r.bm, r.ver.length, r.snip.length, r.created, r.updated],
    [42, 3, 16, 3, 4000, false, 60, 90, T0, T0]);
  for (const col of [7, -1, 'x', NaN, 5.6]) assert.equal(cleanNote({ vid: 'JHN.3.16', col, bm: true }).col, 0, String(col));
  assert.equal(cleanNote({ vid: 'JHN.3.16', col: 0, note: '   ', bm: false }), null);
  assert.equal(cleanNote({ vid: 'JHN.3.16', col: 9, note: '' }), null, 'a bad colour alone keeps nothing');
  assert.equal(cleanNote({ vid: 'NOPE.1.1', col: 1 }), null);
  assert.equal(cleanNote(['JHN.3.16']), null);
});

test('changing a verse: a new record, a bookmark flip, colour 0 on a bare record deletes it', () => {
  const text = '  For  God so loved\nthe world, that he gave his only begotten Son, that whosoever believeth in him should not perish';
  const a = changeNote(null, 'JHN.3.16', { col: 3 }, { ver: 'web', text, now: T0 });
  assert.equal(a.col, 3);
  assert.equal(a.ver, 'web');
  assert.equal(a.snip, 'For God so loved the world, that he gave his only begotten Son, that whosoeve…');
  assert.equal(a.snip.length, 78);
  const b = changeNote(a, 'JHN.3.16', { bm: 'flip' }, { ver: 'kjv', text: 'other', now: T0 + 5 });
  assert.deepEqual([b.bm, b.ver, b.snip, b.created, b.updated], [true, 'kjv', a.snip, T0, T0 + 5]);
  assert.equal(changeNote(a, 'JHN.3.16', { col: 0 }, { now: T0 + 9 }), null);
  assert.equal(changeNote(b, 'JHN.3.16', { col: 0 }, { now: T0 + 9 }).bm, true);
});

test('snippet and tooltip cuts', () => {
  assert.equal(snippet('x'.repeat(80)), 'x'.repeat(80));
  assert.equal(snippet('x'.repeat(81)), 'x'.repeat(77) + '…');
  assert.equal(noteTip('y'.repeat(200)), 'y'.repeat(200));
  assert.equal(noteTip('y'.repeat(201)), 'y'.repeat(197) + '…');
});

test('the list: filters, Bible order, the 400 limit, note before snippet', () => {
  const recs = [rec('REV.1.1', { col: 2 }), rec('GEN.2.1', { bm: true, col: 0 }), rec('GEN.1.3', { note: 'light  \n here' }), rec('GEN.1.2', { col: 5 })].map((r) => cleanNote(r));
  assert.deepEqual(listRows(recs, 'all').rows.map((r) => r.vid), ['GEN.1.2', 'GEN.1.3', 'GEN.2.1', 'REV.1.1']);
  assert.deepEqual(listRows(recs, 'notes').rows.map((r) => r.vid), ['GEN.1.3']);
  assert.deepEqual(listRows(recs, 'bm').rows.map((r) => r.vid), ['GEN.2.1']);
  assert.deepEqual(listRows(recs, 'c2').rows.map((r) => r.vid), ['REV.1.1']);
  assert.deepEqual(listRows(recs, 'c4').rows, []);
  assert.equal(rowText(recs[2]), 'light here');
  assert.equal(rowText(recs[0]), 's');
  const many = Array.from({ length: LIST_MAX + 1 }, (_, i) => cleanNote(rec(`PSA.${1 + Math.floor(i / 150)}.${1 + (i % 150)}`)));
  const { rows, more } = listRows(many, 'all');
  assert.equal(rows.length, LIST_MAX);
  assert.equal(more, true);
});

test('import merge: only strictly newer real times replace; bad times count as oldest', () => {
  const stored = new Map([['JHN.3.16', cleanNote(rec('JHN.3.16', { updated: T0 }))]]);
  const cases = [
    [{ updated: T0 + 1, col: 4 }, 4], [{ updated: T0, col: 4 }, null], [{ updated: T0 - 1, col: 4 }, null],
    [{ updated: undefined, col: 4 }, null], [{ updated: 'soon', col: 4 }, null], [{ updated: -5, col: 4 }, null],
    [{ updated: Infinity, col: 4 }, null],
  ];
  for (const [more, want] of cases) {
    const got = mergeNotes(stored, [rec('JHN.3.16', more)], T0 + 100);
    assert.deepEqual(got.map((r) => r.col), want === null ? [] : [want], JSON.stringify(more));
  }
  // A new verse is added even without a time; the id decides the place, not bi/c/v.
  const [added] = mergeNotes(stored, [{ vid: 'ROM.8.28', bi: 0, c: 1, v: 1, col: 2 }], T0 + 100);
  assert.deepEqual([added.bi, added.c, added.v, added.updated], [44, 8, 28, T0 + 100]);
  // Within one file the newer of two copies wins, whatever the order.
  const two = mergeNotes(new Map(), [rec('GEN.1.1', { updated: T0 + 2, col: 2 }), rec('GEN.1.1', { updated: T0 + 1, col: 3 })]);
  assert.deepEqual(two.map((r) => r.col), [2]);
  assert.deepEqual(mergeNotes(stored, [null, 7, rec('BAD.1.1'), rec('JHN.3.17', { col: 0 })]), []);
});

test('notes files: shape, size, export round trip, and read marks added only where missing', () => {
  assert.equal(readNotesFile('x', 5_000_001).error, 'That file is too large for a notes file.');
  for (const t of ['nope', '{"app":"other","items":[]}', '{"app":"qvx-bible-notes","items":{}}', '[]'])
    assert.equal(readNotesFile(t).error, 'That is not a Bible notes file.', t);
  const prog = { v: 1, last: { bi: 42, c: 3, ver: 'web' }, read: { 'JHN.3': T0 } };
  const text = exportText([rec('JHN.3.16')], prog, new Date(T0));
  assert.match(text, /^\{\n "app": "qvx-bible-notes",\n "v": 1,/);
  const back = readNotesFile(text);
  assert.equal(back.items.length, 1);
  assert.deepEqual(back.read, { 'JHN.3': T0 });
  assert.equal(exportName(new Date('2026-03-05T23:30:00Z')), 'Bible-notes-2026-03-05.json');
  const big = JSON.stringify({ app: 'qvx-bible-notes', items: Array(50010).fill(0) });
  assert.equal(readNotesFile(big).items.length, 50000);

  const mine = cleanProgress({ read: { 'JHN.3': T0 + 1 } });
  const added = mergeRead(mine, { 'JHN.3': T0, 'JHN.4': T0, 'XYZ.1': T0, 'JHN.5': -1, 'JHN.6': 'x', 'JHN.0': T0, 'JHN.7': 0 });
  assert.equal(added, 1);
  assert.deepEqual(mine.read, { 'JHN.3': T0 + 1, 'JHN.4': T0 });
});

test('stored progress is cleaned', () => {
  assert.deepEqual(cleanProgress('junk'), { v: 1, last: null, read: {} });
  assert.deepEqual(cleanProgress({ last: { bi: 66, c: 1 }, read: { 'JHN.1': T0, 'JHN.x': T0 } }), { v: 1, last: null, read: { 'JHN.1': T0 } });
  assert.deepEqual(cleanProgress({ last: { bi: 0, c: 3, ver: 'kjv' } }).last, { bi: 0, c: 3, ver: 'kjv' });
});

test("Strong's keys: forms, dictionary ids in order, dictionary", () => {
  const cases = [
    ['G3056', 'G3056', ['G3056', '03056'], 'strongsgreek'],
    ['H430a', 'H0430', ['H430', '00430'], 'strongshebrew'],
    ['H0430', 'H0430', ['H430', '00430'], 'strongshebrew'],
    ['H00007', 'H0007', ['H7', '00007'], 'strongshebrew'],
    ['G12345', 'G12345', ['G12345', '12345'], 'strongsgreek'],
  ];
  for (const [k, four, ids, dict] of cases) {
    assert.equal(strongsFour(k), four, k);
    assert.deepEqual(strongsIds(k), ids, k);
    assert.equal(strongsDict(k), dict, k);
  }
  for (const k of ['h430', 'X430', 'H', 'H0', 'H123456', 'H430A', 'H430ab', ' H430', '430', null, 'H' + '0'.repeat(20) + '1'])
    assert.equal(strongsKey(k), null, String(k));
});

test('see lines go when see-also buttons show; empty lines close up', () => {
  const text = 'λόγος  lógos  log\'-os\n\nsomething said.\n\n\n\nsee GREEK for 3004\nsee HEBREW for 0430\nMore text. See also 3362, 3363.';
  assert.equal(seeClean(text), 'λόγος  lógos  log\'-os\n\nsomething said.\n\nMore text.');
  assert.equal(seeClean('Kept: see GREEK for 12 inside a line.'), 'Kept: see GREEK for 12 inside a line.');
});

test("a verse's words: pos order, cleaned fields, the language title", () => {
  const data = { chapter: { content: [
    { verse: 1, words: [{ pos: 2, language: 'hebrew', text: 'b', strongs: 'H0430', gloss: 'God' }, { pos: 1, language: 'aramaic', text: 'a', strongs: 'nope' }] },
    { verse: 4, words: [{ pos: 1, language: 'klingon', text: '<b>x</b>' }] },
  ] } };
  const w = verseWords(data, 1);
  assert.deepEqual(w.map((x) => [x.pos, x.language, x.strongs]), [[1, 'aramaic', null], [2, 'hebrew', 'H0430']]);
  assert.equal(wordsLanguage(w), 'Aramaic / Hebrew');
  assert.equal(wordsLanguage([{ language: 'greek' }, { language: 'aramaic' }]), 'Greek');
  assert.equal(wordsLanguage([{ language: 'hebrew' }]), 'Hebrew');
  assert.equal(verseWords(data, 4)[0].language, 'hebrew');
  assert.deepEqual(verseWords(data, 2), []);
  assert.deepEqual(verseWords({ chapter: { content: 'x' } }, 1), []);
  assert.equal(lastVerse(data), 4);
});
