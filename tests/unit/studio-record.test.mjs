import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  normStudio, blankStudio, isBlankRecord, wordLine, countWords, fmtSize, pickSermons, passageUrl, sortHistory,
  freshId,
} from '../../app/studio/core/record.js';

const allIds = (r) => [...r.o.points.flatMap((p) => [p.id, ...p.subs.map((s) => s.id)]), ...r.il.map((i) => i.id)];

test('normalising repairs shared ids, bare subpoints and unknown kinds', () => {
  const r = normStudio({
    o: {
      points: [
        { id: 'same', t: 'One', subs: ['bare text', null, 42, { id: 'same', t: 'dup sub' }] },
        { id: 'same', t: 'Two' },
        'not a point',
      ],
    },
    il: [{ id: 'same', type: 'joke', title: 'Funny' }, 7, { type: 'quote' }],
  });
  assert.equal(r.o.points.length, 2);
  assert.deepEqual(r.o.points[0].subs.map((s) => s.t), ['bare text', '42', 'dup sub']);
  assert.equal(r.il.length, 2);
  assert.deepEqual(r.il.map((i) => i.type), ['illustration', 'quote']);
  const ids = allIds(r);
  assert.equal(new Set(ids).size, ids.length, 'all ids distinct');
  assert.equal(r.o.points[0].id, 'same', 'the first holder keeps its id');
  for (const id of ids) assert.match(id, /^[0-9a-z]{7}$|^same$/);
});

test('normalising fixes types, drops unknown fields and keeps field order', () => {
  const r = normStudio({
    v: 9, extra: 'x', d: { type: 3, created: '2026-3-01', duration: null, central: { a: 1 }, bogus: 1 },
    b: 'not an object', o: { intro: 'I', conclusion: undefined }, ms: 5, n: { research: 'R' }, a: [],
  });
  assert.deepEqual(Object.keys(r), ['v', 'd', 'b', 'o', 'ms', 'n', 'il', 'a']);
  assert.equal(r.v, 1);
  assert.deepEqual(r.d, { type: '3', created: '', audience: '', duration: '', central: '[object Object]', purpose: '' });
  assert.deepEqual(r.b, { verses: '', xref: '', notes: '', themes: '', trans: '' });
  assert.deepEqual(r.o, { intro: 'I', points: [], conclusion: '' });
  assert.equal(r.ms, '5');
  assert.equal(r.n.research, 'R');
  assert.deepEqual(Object.keys(r.a), ['practical', 'reflect', 'invite', 'prayer']);
  for (const bad of [null, 'x', 3, []]) assert.deepEqual(normStudio(bad), normStudio({}));
  assert.equal(normStudio({ d: { created: '2026-03-01' } }).d.created, '2026-03-01');
});

test('a blank record has today as its date and counts as holding nothing', () => {
  const b = blankStudio('2026-05-04');
  assert.equal(b.d.created, '2026-05-04');
  assert.equal(isBlankRecord(b), true);
  const touched = blankStudio('2026-05-04');
  touched.o.points.push({ id: 'abcdefg', t: '', refs: '', ill: '', app: '', subs: [] });
  assert.equal(isBlankRecord(touched), false, 'an added point is content');
  const emptyMs = { ...blankStudio('2026-01-01'), ms: '<p><br></p>' };
  assert.equal(isBlankRecord(emptyMs, (ms) => !ms.replace(/<[^>]*>/g, '').trim()), true);
});

test('a fresh id is unique within the record', () => {
  const r = normStudio({ o: { points: [{ id: 'aaaaaaa', subs: [{ id: 'bbbbbbb' }] }] }, il: [{ id: 'ccccccc' }] });
  const ids = ['aaaaaaa', 'bbbbbbb', 'ccccccc', 'ddddddd'];
  assert.equal(freshId(r, () => ids.shift()), 'ddddddd');
});

test('word count line: minutes, plural and the planned part', () => {
  const words = (n) => Array.from({ length: n }, () => 'w').join(' \n ');
  const fmt = (n) => String(n);
  const cases = [
    [0, '', ''],
    [1, '', '1 word · about 1 min to preach at a steady pace'],
    [130, '', '130 words · about 1 min to preach at a steady pace'],
    [195, '', '195 words · about 2 min to preach at a steady pace'],
    [195, ' 25 ', '195 words · about 2 min to preach at a steady pace · planned: 25 min'],
    [195, '0', '195 words · about 2 min to preach at a steady pace'],
    [195, 'ten', '195 words · about 2 min to preach at a steady pace'],
  ];
  for (const [n, dur, want] of cases) assert.equal(wordLine(countWords(words(n)), dur, fmt), want, `${n} words, duration ${dur}`);
  assert.equal(wordLine(1234, '', (n) => n.toLocaleString('en-US')).slice(0, 11), '1,234 words');
});

test('sizes read as bytes, kilobytes and megabytes', () => {
  const cases = [[0, '0 bytes'], [1023, '1023 bytes'], [1024, '1.0 KB'], [10239, '10.0 KB'], [10240, '10 KB'],
    [1048575, '1024 KB'], [1048576, '1.0 MB'], [5 * 1048576 + 104858, '5.1 MB']];
  for (const [n, want] of cases) assert.equal(fmtSize(n), want, String(n));
});

test('picker: every word must match title or scripture, newest first, the open title ignored', () => {
  const list = [
    { id: 'a', title: 'Grace Alone', scripture: 'Ephesians 2:8', updated: 10 },
    { id: 'b', title: 'Amazing grace', scripture: 'John 3:16', updated: 30 },
    { id: 'c', title: 'Faith', scripture: 'Hebrews 11', updated: 20 },
    { id: 'd', title: 'Beta', scripture: '', updated: 20 },
    null,
  ];
  const ids = (q, open) => pickSermons(list, q, open).map((s) => s.id);
  assert.deepEqual(ids('grace'), ['b', 'a']);
  assert.deepEqual(ids('grace, john;'), ['b']);
  assert.deepEqual(ids('  '), ['b', 'd', 'c', 'a'], 'equal times fall back to the title');
  assert.deepEqual(ids('Faith', 'faith'), ['b', 'd', 'c', 'a'], 'the open sermon title shows everything');
  const many = Array.from({ length: 20 }, (_, i) => ({ id: String(i), title: `S${i}`, updated: i }));
  assert.equal(pickSermons(many, '').length, 12);
});

test('the Bible website address carries the passage and a cleaned version', () => {
  assert.equal(passageUrl('https://site.example/', 'John 3:16', 'N.I.V <x>"toolongversionname'),
    'https://site.example/passage/?search=John+3%3A16&version=NIVxtoolongv');
  assert.equal(passageUrl('https://site.example', '  ', 'NIV'), 'https://site.example/');
  assert.equal(passageUrl('https://site.example', 'Ps 23', ''), 'https://site.example/passage/?search=Ps+23');
});

test('history: newest dated entries first, undated last', () => {
  const rows = sortHistory([{ date: '2025-01-02', church: 'A' }, { date: '', church: 'B' }, { date: '2026-03-01', church: 'C' }, 'x']);
  assert.deepEqual(rows.map((r) => r.church), ['C', 'A', 'B']);
});
