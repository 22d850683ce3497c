// Chain-reference Bible studies: the ready-made lessons, cleaning, the list search,
// the editor's checks, clones, marks and their merge, the file, and a step's verses.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  READY, joinBareSteps, cleanStudy, cleanStored, studyList, filterStudies, checkEditor, cloneStudy, cleanMark,
  cleanMarksStore, mergeMarks, setMark, clearMarks, coveredCount, exportName, exportText, importText, stepPieces,
  notesForChapter, chaptersOfVerses, pickMainVersion, pickCompareVersion, displayName, MSG,
} from '../../app/studio/bible-mode/studies-core.js';
import { parseRef, BOOKS } from '../../app/studio/bible/bible-core.js';
import { offeredTiles } from '../../app/library/library-page/tiles.js';

const NOW = 1_790_000_000_000;
const seq = () => { let i = 0; return () => ((i++ * 7) % 36) / 36; };
const ready = (n) => READY[n - 1];

test('thirty ready-made lessons whose every step parses with the Bible panel’s parser', () => {
  assert.equal(READY.length, 30);
  for (const st of READY) {
    assert.equal(st.id, 'pre-' + String(st.lesson).padStart(2, '0'));
    st.steps.forEach((s, i) => {
      assert.equal(s.code, `${st.prefix}-${i + 1}`);
      assert.ok(parseRef(s.ref), `${st.id} step ${i + 1}: ${s.ref}`);
    });
    assert.equal(new Set(st.steps.map((s) => s.sid)).size, st.steps.length);
  }
});

test('a bare chapter and verse joins the step before it, leaving eight steps', () => {
  const joined = [[6, 'Revelation 20:15; 21:1'], [10, 'Luke 23:54-56; 24:1'], [11, 'Luke 23:54-56; 24:1'], [12, 'Acts 13:14,42; 18:4'], [16, 'Ezra 6:14; 7:6-8']];
  for (const [lesson, ref] of joined) {
    const st = ready(lesson);
    assert.equal(st.steps.length, 8, `lesson ${lesson}`);
    assert.ok(st.steps.some((s) => s.ref === ref), `lesson ${lesson} has ${ref}`);
  }
  // The joined step reads both chapters.
  assert.deepEqual(parseRef('Luke 23:54-56; 24:1').segs, [{ c1: 23, v1: 54, c2: 23, v2: 56 }, { c1: 24, v1: 1, c2: 24, v2: 1 }]);
  assert.deepEqual(joinBareSteps(['John 1:1', '2:3', '3:4', 'Acts 1:1']), ['John 1:1; 2:3; 3:4', 'Acts 1:1']);
  assert.equal(ready(29).steps.length, 5);
});

test('lesson 30’s “Jude 7” is Jude 1:7 by the one-chapter rule', () => {
  const step = ready(30).steps.find((s) => s.ref === 'Jude 7');
  const r = parseRef(step.ref);
  assert.equal(BOOKS[r.bi], 'Jude');
  assert.deepEqual(r.segs, [{ c1: 1, v1: 7, c2: 1, v2: 7 }]);
});

test('cleaning keeps only own and slot ids, cuts texts, drops empty steps and repairs step ids', () => {
  assert.equal(cleanStudy({ id: 'pre-04', title: 'x', steps: [] }, NOW), null);
  assert.equal(cleanStudy({ id: 'bc_ABC', title: 'x' }, NOW), null);
  assert.equal(cleanStudy({ id: 'slot-33' }, NOW), null);
  const st = cleanStudy({
    id: 'bc_k1', lesson: 5000, title: ' A\u0007b '.padEnd(300, 'z'), prefix: 'PREFIX-TOO-LONG',
    steps: [{ sid: 'a', ref: 'John 3:16' }, { sid: 'a', ref: 'John 3:17' }, { ref: '   ' }, { ref: 'Acts 2:1' }, 'junk'],
  }, NOW, seq());
  assert.equal(st.lesson, 999);
  assert.equal(st.title.length, 120);
  assert.ok(st.title.startsWith('A b'));
  assert.equal(st.prefix, 'PREFIX-TOO-L');
  assert.deepEqual(st.steps.map((s) => s.ref), ['John 3:16', 'John 3:17', 'Acts 2:1']);
  assert.equal(st.steps[1].sid, 'ax');
  assert.match(st.steps[2].sid, /^s[0-9a-z]+$/);
  assert.equal(st.created, NOW);
  assert.equal(st.updated, NOW);
  // A slot takes its lesson from its id.
  assert.equal(cleanStudy({ id: 'slot-32', lesson: 4 }, NOW).lesson, 32);
  // Sixty steps at most.
  const many = cleanStudy({ id: 'bc_m', steps: Array.from({ length: 90 }, (_, i) => ({ ref: `Psalm ${i + 1}:1` })) }, NOW);
  assert.equal(many.steps.length, 60);
  // The stored list keeps the first study of each id.
  assert.deepEqual(cleanStored({ items: [{ id: 'bc_a', title: 'one' }, { id: 'bc_a', title: 'two' }, null] }, NOW).map((s) => s.title), ['one']);
});

test('the list: ready-made, the two slots, then own studies; names for untitled ones', () => {
  const list = studyList([{ id: 'bc_z', title: 'Mine', lesson: 0, prefix: '', steps: [] }, { id: 'slot-32', title: '', lesson: 32, prefix: '', steps: [] }]);
  assert.deepEqual(list.slice(29).map((s) => s.id), ['pre-30', 'slot-31', 'slot-32', 'bc_z']);
  assert.equal(displayName(list[30]), 'Your own study');
  assert.equal(displayName({ id: 'bc_q', title: '' }), 'Untitled study');
});

test('search matches every word in lesson, name, prefix, codes and references', () => {
  const list = studyList([{ id: 'bc_o', title: 'Comfort', lesson: 0, prefix: 'CF', steps: [{ sid: 'a', code: 'CF-1', ref: 'John 14:27' }] }]);
  const ids = (q, filter) => filterStudies(list, { q, filter }).map((s) => s.id);
  assert.deepEqual(ids('TK'), ['pre-04']);
  assert.ok(ids('John 14').includes('pre-04'));
  assert.ok(ids('John 14').includes('bc_o'));
  assert.ok(!ids('John 14', 'ready').includes('bc_o'));
  assert.deepEqual(ids('John 14', 'own'), ['bc_o']);
  assert.deepEqual(ids('slp'), ['pre-20']);
  assert.deepEqual(ids('heaven'), ['pre-05']);
  assert.deepEqual(ids('nothing-like-this'), []);
  assert.equal(ids('', 'own').length, 3);
});

test('the editor’s checks, in order, and codes and step ids it fills in', () => {
  const cases = [
    [{ title: ' ', rows: [{ ref: 'John 3:16' }] }, MSG.title],
    [{ title: 'T', rows: [{ ref: '' }, { ref: '  ' }] }, MSG.none],
    [{ title: 'T', rows: [{ ref: 'Romans' }] }, '“Romans” does not look like a reference. Use a book, chapter and verse, e.g. John 3:16.'],
    [{ title: 'T', rows: [{ ref: '3:16' }] }, MSG.badRef('3:16')],
    [{ title: 'T', rows: Array.from({ length: 61 }, () => ({ ref: 'John 1:1' })) }, MSG.tooMany],
  ];
  for (const [input, want] of cases) assert.equal(checkEditor(input, NOW).error, want, JSON.stringify(input).slice(0, 60));

  const ok = checkEditor({
    title: 'Love', prefix: 'LG',
    rows: [{ sid: 'k', code: 'X', ref: 'John 3:16' }, { ref: '' }, { sid: 'k', code: '', ref: '1 John 4:7–8' }, { code: '', ref: 'Romans 5:8' }],
  }, NOW, seq());
  assert.deepEqual(ok.steps.map((s) => [s.code, s.ref]), [['X', 'John 3:16'], ['LG-2', '1 John 4:7-8'], ['LG-3', 'Romans 5:8']]);
  assert.equal(ok.steps[0].sid, 'k');
  assert.notEqual(ok.steps[1].sid, 'k');
  assert.equal(new Set(ok.steps.map((s) => s.sid)).size, 3);
  assert.deepEqual(checkEditor({ title: 'No prefix', rows: [{ ref: 'Acts 1:1' }, { ref: 'Acts 1:2' }] }, NOW).steps.map((s) => s.code), ['1', '2']);
});

test('a clone is an own study titled “(copy)” with new step ids and the source in `from`', () => {
  const c = cloneStudy(ready(4), NOW, seq());
  assert.match(c.id, /^bc_[a-z0-9]+$/);
  assert.equal(c.title, 'The Second Coming (copy)');
  assert.equal(c.lesson, 4);
  assert.equal(c.prefix, 'TK');
  assert.equal(c.from, 'pre-04');
  assert.deepEqual(c.steps.map((s) => s.ref), ready(4).steps.map((s) => s.ref));
  assert.ok(c.steps.every((s, i) => s.sid !== ready(4).steps[i].sid));
  assert.ok(cleanStudy(c, NOW), 'a clone survives cleaning');
});

test('marks: cleaning, setting, clearing and counting', () => {
  assert.deepEqual(cleanMark({ c: 1, h: true, n: 'x'.repeat(5000), m: 'y'.repeat(9000), u: 5 }), { c: 1, h: 1, n: 'x'.repeat(4000), m: 'y'.repeat(8000), u: 5 });
  assert.equal(cleanMark({ c: 0, n: '  ', u: 5 }), null);
  assert.equal(cleanMark({ c: 1, u: 'soon' }).u, 0);
  const store = cleanMarksStore({ ui: { z: 9, cmpMode: 'bad', cmp: true, ver: 'kjv' }, s: { 'pre-04': { st: { s1: { c: 1, u: 3 } } }, nope: { st: { a: { c: 1 } } } } });
  assert.deepEqual(store.ui, { ver: 'kjv', z: 2.4, cmp: true });
  assert.deepEqual(Object.keys(store.s), ['pre-04']);
  const s = store.s;
  setMark(s, 'pre-04', 's2', { h: 1, n: 'Ask who saw him go' }, NOW);
  assert.equal(coveredCount(ready(4), s), 1);
  clearMarks(s, 'pre-04', NOW);
  assert.equal(coveredCount(ready(4), s), 0);
  assert.deepEqual({ ...s['pre-04'].st }, { s2: { n: 'Ask who saw him go', u: NOW } });
  setMark(s, 'pre-04', 's2', { n: '' }, NOW);
  assert.equal(s['pre-04'], undefined);
});

test('marks merge step by step: newer wins, a missing or bad time never replaces', () => {
  const have = cleanMarksStore({ s: { 'pre-01': { st: { s1: { c: 1, u: 100 }, s2: { h: 1, u: 100 } } } } }).s;
  const inc = cleanMarksStore({ s: { 'pre-01': { st: { s1: { n: 'newer', u: 200 }, s2: { c: 1 }, s3: { h: 1, u: 'x' } } } } }).s;
  assert.equal(mergeMarks(have, inc), 2);
  assert.deepEqual({ ...have['pre-01'].st }, { s1: { n: 'newer', u: 200 }, s2: { h: 1, u: 100 }, s3: { h: 1, u: 0 } });
});

test('export and import: the file’s shape, older studies kept, new ones added, bad files refused', () => {
  assert.equal(exportName(Date.UTC(2026, 0, 5, 23, 30)), 'bible-studies-2026-01-05.json');
  const mine = cleanStudy({ id: 'bc_a', title: 'Mine', steps: [{ sid: 'x', ref: 'John 1:1' }], created: 10, updated: 500 }, NOW);
  const marks = cleanMarksStore({ s: { bc_a: { st: { x: { c: 1, u: 50 } } } } }).s;
  const text = exportText([mine], marks, NOW);
  assert.match(text, /^\{\n "app": "qvx-bible-chains",\n "v": 1,/);
  const file = JSON.parse(text);
  assert.deepEqual(file.marks, { bc_a: { st: { x: { c: 1, u: 50 } } } });

  // The same file again: nothing new, nothing updated.
  const again = importText(text, [mine], marks, NOW);
  assert.deepEqual([again.added, again.updated], [0, 0]);

  const older = { ...file, chains: [{ ...file.chains[0], title: 'Old', updated: 100 }, { id: 'bc_b', title: 'New one', steps: [{ ref: 'Acts 1:8' }] }, { id: 'pre-04', title: 'no' }] };
  const r = importText(JSON.stringify(older), [mine], marks, NOW);
  assert.deepEqual([r.added, r.updated], [1, 0]);
  assert.equal(r.items.find((s) => s.id === 'bc_a').title, 'Mine');

  const noTime = { app: 'qvx-bible-chains', chains: [{ id: 'bc_a', title: 'Timeless', steps: [{ ref: 'John 1:1' }] }] };
  assert.equal(importText(JSON.stringify(noTime), [mine], marks, NOW).updated, 0);
  const newer = { app: 'qvx-bible-chains', chains: [{ id: 'bc_a', title: 'Newer', steps: [{ ref: 'John 1:2' }], updated: 900 }] };
  const n = importText(JSON.stringify(newer), [mine], marks, NOW);
  assert.deepEqual([n.added, n.updated, n.items[0].title], [0, 1, 'Newer']);

  for (const bad of ['{', '[]', '{"app":"other","chains":[]}', '{"app":"qvx-bible-chains"}']) {
    assert.equal(importText(bad, [], {}, NOW).error, MSG.notFile, bad);
  }
  assert.equal(importText(' '.repeat(4_000_001), [], {}, NOW).error, MSG.tooLarge);
  // Marks of unknown forms are left out, and a "__proto__" step id stays a plain key.
  const odd = importText('{"app":"qvx-bible-chains","chains":[],"marks":{"weird":{"st":{"a":{"c":1,"u":1}}},"pre-02":{"st":{"__proto__":{"c":1,"u":9}}}}}', [], {}, NOW);
  assert.deepEqual(Object.keys(odd.s), ['pre-02']);
  assert.equal(odd.s['pre-02'].st.__proto__.c, 1);
  assert.equal({}.c, undefined);
});

test('a step’s verses: one paragraph, chapter numbers across chapters, “…” where verses skip', () => {
  const v = (chapter, verse) => ({ chapter, verse, text: `t${chapter}.${verse}` });
  const shape = (list) => stepPieces(list).map((p) => (p.gap ? '… ' : '') + p.num).join(' ');
  assert.equal(shape([v(14, 1), v(14, 2), v(14, 3)]), '1 2 3');
  assert.equal(shape([v(2, 3), v(2, 4), v(2, 31), v(2, 32)]), '3 4 … 31 32');
  assert.equal(shape([v(23, 54), v(23, 55), v(23, 56), v(24, 1)]), '23:54 55 56 24:1');
  assert.equal(shape([v(13, 14), v(13, 42), v(18, 4)]), '13:14 … 42 … 18:4');
});

test('commentary notes for a passage: those inside, after the nearest one before', () => {
  const notes = [1, 4, 9, 12, 20].map((verse) => ({ verse, text: 'n' + verse }));
  assert.deepEqual(notesForChapter(notes, [10, 11, 12]).map((n) => n.verse), [9, 12]);
  assert.deepEqual(notesForChapter(notes, [9, 10]).map((n) => n.verse), [9]);
  assert.deepEqual(notesForChapter(notes, [21]).map((n) => n.verse), [20]);
  assert.deepEqual(notesForChapter([], [1]), []);
  const vs = [[1, 1], [2, 1], [3, 5], [4, 1]].map(([chapter, verse]) => ({ chapter, verse }));
  assert.deepEqual(chaptersOfVerses(vs).map((c) => c.chapter), [1, 2, 3]);
});

test('a remembered version counts only while the panel offers it', () => {
  const offered = [{ id: 'web' }, { id: 'kjv' }];
  assert.equal(pickMainVersion(offered, 'kjv', 'web'), 'kjv');
  assert.equal(pickMainVersion(offered, 'local:gone', 'web'), 'web');
  assert.equal(pickMainVersion(offered, 'bsb', 'asv'), 'web');
  assert.equal(pickMainVersion([], 'kjv', 'web'), 'bsb');
  assert.equal(pickCompareVersion(offered, 'web', 'web'), 'kjv');
  assert.equal(pickCompareVersion(offered, 'local:gone', 'kjv'), 'web');
});

test('the Library page offers Series and Topics on computers only, and no tile for a missing menu button', () => {
  const all = () => true;
  const names = (phone, has = all) => offeredTiles(phone, has).map((t) => t.name);
  assert.deepEqual(names(false), ['Bible Studies', 'Series', 'Topics', 'Stories']);
  assert.deepEqual(names(true), ['Bible Studies', 'Stories']);
  assert.deepEqual(names(false, (id) => id !== 'nav-topics'), ['Bible Studies', 'Series', 'Stories']);
});
