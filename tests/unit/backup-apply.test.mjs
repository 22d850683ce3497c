import { test } from 'node:test';
import assert from 'node:assert/strict';
import { freshLibrary, storeOps, seedCollections, fakeStudio, STUDIO, lib } from '../fixtures/backup-library.mjs';
import { makeBackup } from '../../app/library/backup/backup-export.js';
import { readDocuments } from '../../app/library/backup/backup-read.js';
import { findDuplicates, duplicateText, applyPack, importMessage, planCounts, IMPORT_NO_SPACE } from '../../app/library/backup/backup-apply.js';
import { preachedEventId } from '../../app/library/core/ids.js';

const view = () => ({
  sermons: lib.sermons, churches: lib.churchList, categories: lib.catList, stories: lib.storyList,
  events: lib.eventList, projects: lib.projectList, series: lib.seriesList,
});
const csv = (rows) => rows.map((r) => r.map((c) => '"' + String(c).replace(/"/g, '""') + '"').join(',')).join('\r\n');
const counts = () => [lib.sermons, lib.churchList, lib.catList, lib.storyList, lib.eventList, lib.projectList, lib.seriesList].map((l) => l.length);

test('importing the same backup twice: the second time finds the duplicates and, skipping them, adds nothing', async () => {
  await freshLibrary(seedCollections());
  const backup = await makeBackup(view(), { attach: fakeStudio({ s1: STUDIO }).attach });
  await freshLibrary({});
  const studio = fakeStudio();
  const pack = () => readDocuments([{ name: 'b.json', text: backup.text }]);
  assert.deepEqual(findDuplicates(pack(), lib), { n: 0, total: 4 }, 'the visit without a church is imported, so it is counted');
  const first = await applyPack(pack(), lib, storeOps(), studio);
  assert.equal(first.s, 3);
  const after = counts();

  const found = findDuplicates(pack(), lib);
  assert.deepEqual(found, { n: 4, total: 4 });
  assert.equal(duplicateText(found), '4 of the 4 events in this file are already in your library (same sermon, church and date).');
  const second = await applyPack(pack(), lib, storeOps(), studio, { mode: 'skip' });
  assert.deepEqual(counts(), after);
  assert.equal(second.w, 0, 'the manuscript is already there');
  assert.equal(importMessage(second),
    'Imported 0 sermons, 0 new events, 0 new stories, 0 new churches. Skipped 3 sermons already here or without a title. Skipped 4 duplicate events.');
});

test('events already present as the same occasions under other ids: skip adds only new ones, add all adds copies', async () => {
  const seed = seedCollections();
  const file = JSON.stringify({
    churches: [{ id: 'x1', name: 'GRACE CHAPEL' }],
    sermons: [{ id: 'old-s1', title: 'grace abounds', scripture: 'romans 5:20' }],
    events: [
      { id: 'z1', date: '2026-03-01', church_id: 'x1', sermon_id: 'old-s1' },
      { id: 'z1b', date: '2026-03-01', church_id: 'x1', sermon_id: 'old-s1' },
      { id: 'z2', date: '2026-03-08', church_id: 'x1', sermon_id: 'old-s1' },
      { id: 'z3', date: '2026-03-01', church_id: 'x1', sermon_id: 'old-s1', communion: true },
    ],
  });
  for (const [mode, added, d, a] of [['skip', 2, 2, 0], ['all', 4, 0, 2]]) {
    await freshLibrary(seed);
    const pack = readDocuments([{ name: 'f.json', text: file }]);
    const found = findDuplicates(pack, lib);
    assert.deepEqual(found, { n: 2, total: 4 });
    const before = lib.eventList.length;
    const r = await applyPack(pack, lib, storeOps(), {}, { mode });
    assert.equal(r.d + r.a, found.n, 'the question and the report count the same events');
    assert.equal(lib.eventList.length - before, added, mode);
    assert.deepEqual([r.d, r.a, r.s, r.k], [d, a, 0, 1], mode);
    assert.equal(new Set(lib.eventList.map((e) => e.id)).size, lib.eventList.length, 'ids stay unique');
  }
});

test('the duplicate question counts what Skip leaves out, also repeats within the file and of its new sermons', async () => {
  const file = JSON.stringify({
    sermons: [{ id: 'n1', title: 'New words', scripture: 'Psalm 1' }, { id: 'n2', title: 'new words ', scripture: 'psalm 1' }],
    events: [
      { id: 'e1', date: '2026-05-03', church_name: 'Hill Church', sermon_id: 'n1' },
      { id: 'e2', date: '2026-05-03', church_name: 'hill church', sermon_id: 'n2' },
      { id: 'v1', date: '2026-05-04', visit: true, visit_info: { who: 'Ann Lee' } },
      { id: 'v2', date: '2026-05-04', visit: true, visit_info: { who: 'ann lee' } },
    ],
  });
  await freshLibrary({});
  const pack = readDocuments([{ name: 'f.json', text: file }]);
  const found = findDuplicates(pack, lib);
  const r = await applyPack(readDocuments([{ name: 'f.json', text: file }]), lib, storeOps(), {}, { mode: 'skip' });
  assert.deepEqual(found, { n: 2, total: 4 }, 'the second sermon is the first one, so its event repeats');
  assert.equal(r.d, found.n);
});

test('an older single CSV: a dated preached entry becomes an event, an undated one stays on the sermon', async () => {
  await freshLibrary({});
  const text = csv([['Title', 'Scripture', 'Preached at'], ['Light', 'John 8:12', 'Grace Chapel (2026-03-01); Hope Church']]);
  const r = await applyPack(readDocuments([{ name: 'old.csv', text }]), lib, storeOps());
  assert.deepEqual([r.s, r.e, r.c], [1, 1, 2]);
  const s = lib.sermons[0];
  assert.deepEqual(s._raw, [{ church: 'Hope Church', date: '' }]);
  const ev = lib.eventList[0];
  assert.equal(ev.id, preachedEventId(s.id, '2026-03-01', 'Grace Chapel'));
  assert.equal(lib.churchList.find((c) => c.id === ev.church_id).name, 'Grace Chapel');
  assert.deepEqual(s.preached.map((p) => [p.church, p.date]), [['Grace Chapel', '2026-03-01'], ['Hope Church', '']]);
});

test('links that arrive in a file are cleaned and checked like typed ones', async () => {
  await freshLibrary({});
  const file = {
    stories: [{ id: 'k1', title: 'Bad link', link: 'javascript:alert(1)' }, { id: 'k2', title: 'Good link', link: ' "drive.example.org/x" ' }],
    sermons: [
      { id: 'a', title: 'A', drive: 'example.org/file', local: '"C:\\Sermons\\a.docx"', ppt: 'slides.pptx' },
      { id: 'b', title: 'B', drive: 'javascript:alert(1)', local: 'a.docx', ppt: 'data:text/html,<script>' },
      { id: 'c', title: 'C', drive: 'ftp://x', local: '\\\\server\\share\\c.docx', ppt: 'www.slides.example.org/p' },
    ],
  };
  await applyPack(readDocuments([{ name: 'f.json', text: JSON.stringify(file) }]), lib, storeOps());
  const links = Object.fromEntries(lib.sermons.map((s) => [s.title, [s.drive, s.local, s.ppt]]));
  assert.deepEqual(links, {
    A: ['https://example.org/file', 'C:\\Sermons\\a.docx', undefined],
    B: ['', '', undefined],
    C: ['', '\\\\server\\share\\c.docx', 'https://www.slides.example.org/p'],
  });
  assert.deepEqual(lib.storyList.map((s) => [s.title, s.link]), [['Bad link', ''], ['Good link', 'https://drive.example.org/x']]);
});

test('Writing Studio content: new sermons store it, duplicates without any are filled, others are left alone', async () => {
  await freshLibrary({ sermons: [{ id: 'have', title: 'Have', scripture: '' }, { id: 'keep', title: 'Keep', scripture: '' }] });
  const studio = fakeStudio({ keep: { v: 1, ms: '<p>mine</p>' } });
  const file = { sermons: [
    { id: '1', title: 'have', studio: STUDIO },
    { id: '2', title: 'Keep', studio: STUDIO },
    { id: '3', title: 'Fresh', studio: STUDIO },
    { id: '4', title: '   ', studio: STUDIO },
  ] };
  const r = await applyPack(readDocuments([{ name: 'f.json', text: JSON.stringify(file) }]), lib, storeOps(), studio);
  assert.deepEqual([r.s, r.k, r.w], [1, 3, 1]);
  assert.deepEqual(studio.map.get('have'), STUDIO);
  assert.deepEqual(studio.map.get('keep'), { v: 1, ms: '<p>mine</p>' });
  const fresh = lib.sermons.find((s) => s.title === 'Fresh');
  assert.deepEqual(studio.map.get(fresh.id), STUDIO);
  assert.ok(!('studio' in fresh), 'the manuscript goes to the Studio, not into the sermon list');
  assert.match(importMessage(r), /Skipped 3 sermons already here or without a title\. Added Writing Studio content to 1 existing sermons\.$/);

  // Without the Studio on the page the manuscript stays with the new sermon.
  await freshLibrary({});
  await applyPack(readDocuments([{ name: 'f.json', text: JSON.stringify(file) }]), lib, storeOps(), {});
  assert.deepEqual(lib.sermons.find((s) => s.title === 'Fresh').studio, STUDIO);
});

test('a seminar from a backup is tied to the library series of the same title, its plan translated item by item', async () => {
  const seed = seedCollections();
  const libSeries = { id: 'LIB', title: 'prophets ', items: [{ id: 'L1', title: 'a' }, { id: 'L2', title: 'b' }, { id: 'L3', title: 'c' }] };
  const fileSeries = { id: 'FILE', title: 'Prophets', items: [{ id: 'F1', title: 'a' }, { id: 'F2', title: 'b' }, { id: 'F3', title: 'c' }] };
  const seminar = (id, plan, sid = 'FILE') => ({ id, date: '2026-06-01', church_name: 'Hope', seminar: true, days: 2, series_id: sid, day_plan: plan });
  const cases = [
    ['translated', fileSeries, seminar('m1', [['F2', 'F9'], ['F3', 'F1']]), { series_id: 'LIB', day_plan: [['L2'], ['L3', 'L1']] }],
    ['item counts differ', { ...fileSeries, items: fileSeries.items.slice(0, 2) }, seminar('m2', [['F1'], ['F2']]), {}],
    ['no such series in the file', fileSeries, seminar('m3', [['F1'], []], 'NOPE'), {}],
    ['the library has that id', fileSeries, seminar('m4', [['L1'], ['L2']], 'LIB'), { series_id: 'LIB', day_plan: [['L1'], ['L2']] }],
  ];
  for (const [what, series, ev, want] of cases) {
    await freshLibrary({ ...seed, series: [libSeries] });
    const pack = readDocuments([{ name: 'f.json', text: JSON.stringify({ series: [series], events: [ev] }) }]);
    const r = await applyPack(pack, lib, storeOps());
    assert.equal(r.r, 0, `${what}: a same-titled series is not added twice`);
    const got = lib.eventList.at(-1);
    assert.deepEqual({ series_id: got.series_id, day_plan: got.day_plan }, { series_id: want.series_id, day_plan: want.day_plan }, what);
  }
});

test('a seminar from a sheet takes its plan from the library series when days and titles add up', async () => {
  const series = { id: 'S', title: 'Prophets', items: ['a', 'b', 'c'].map((t) => ({ id: 'I' + t, title: t })) };
  const row = (days, spd) => ['Seminar', days, 'PROPHETS', spd];
  const cases = [
    [row(2, 'Day 1: a; b | Day 2: c'), [['Ia', 'Ib'], ['Ic']]],
    [row(3, 'Day 1: a | Day 2: | Day 3: b; c'), [['Ia'], [], ['Ib', 'Ic']]],
    [row(2, 'Day 1: a | Day 2: c'), undefined],
    [row(3, 'Day 1: a; b | Day 2: c'), undefined],
  ];
  for (const [[types, days, title, spd], plan] of cases) {
    await freshLibrary({ series: [series] });
    const text = csv([['Event ID', 'Date', 'Church', 'Event types', 'Days', 'Series', 'Sermons per day'], ['x', '2026-06-01', 'Hope', types, days, title, spd]]);
    await applyPack(readDocuments([{ name: 'events.csv', text }]), lib, storeOps());
    const ev = lib.eventList[0];
    assert.deepEqual(ev.day_plan, plan, spd);
    assert.equal(ev.series_id, plan ? 'S' : undefined);
  }
  assert.deepEqual(planCounts('Day 1: a\\; b; c | Day 2: x | y | Day 3:'), [2, 1, 0], 'escaped titles and a " | " inside a title');
});

test('projects and series from a file: cleaned, and never added twice', async () => {
  await freshLibrary({
    projects: [{ id: 'p', name: 'Easter', color: '#111111', tasks: [{ id: 't', title: 'Lilies' }] }],
    series: [{ id: 'x', title: 'Psalms', items: [] }],
    sermons: [{ id: 'lib-s', title: 'Grace', scripture: 'Rom 5' }],
  });
  const file = {
    sermons: [{ id: 'src-s', title: 'New one', scripture: 'Gen 1' }],
    projects: [
      { id: 'q', name: 'EASTER', tasks: [{ title: 'lilies' }, { title: 'Chairs', priority: 'urgent', due: 'soon' }] },
      { id: 'p', name: 'Same id' },
      { name: '', tasks: [{ title: 'orphan' }] },
      { name: 'Advent', color: 'red', tasks: [{ title: '' }, { title: 'Wreath', done: true }] },
    ],
    series: [
      { id: 'x', title: 'Other title, same id' },
      { title: ' psalms ' },
      { id: 'y', title: 'Genesis', items: [
        { sermonId: 'src-s', title: 'x' }, { title: 'grace', scripture: 'ROM 5' }, { title: 'Planned', status: 'odd' }, { title: '' }, 'junk',
      ] },
    ],
  };
  const r = await applyPack(readDocuments([{ name: 'f.json', text: JSON.stringify(file) }]), lib, storeOps());
  assert.deepEqual([r.p, r.r], [2, 1]);
  assert.match(importMessage(r), /^Imported 2 projects, 1 series, 1 sermon, /);
  const easter = lib.projectList.find((p) => p.id === 'p');
  assert.deepEqual(easter.tasks.map((t) => [t.title, t.priority, t.due]), [['Lilies', undefined, undefined], ['Chairs', '', '']]);
  const advent = lib.projectList.find((p) => p.name === 'Advent');
  assert.deepEqual([advent.color, advent.tasks.map((t) => [t.title, t.done])], ['#7a3b2e', [['Wreath', true]]]);
  const gen = lib.seriesList.find((s) => s.title === 'Genesis');
  const newId = lib.sermons.find((s) => s.title === 'New one').id;
  assert.deepEqual(gen.items.map((i) => [i.sermonId, i.status]), [[newId, 'planned'], ['lib-s', 'planned'], ['', 'planned']]);
});

test('a storage failure is reported, never claimed as success', async () => {
  const db = await freshLibrary({});
  db.refuse = true;
  const text = JSON.stringify({ sermons: [{ id: '1', title: 'A' }] });
  const r = await applyPack(readDocuments([{ name: 'f.json', text }]), lib, storeOps());
  assert.equal(r.storageFailed, true);
  assert.equal(importMessage(r), IMPORT_NO_SPACE);

  await freshLibrary({});
  const ops = { ...storeOps(), saveEvents: () => { throw new Error('disk on fire'); } };
  const stopped = await applyPack(readDocuments([{ name: 'f.json', text }]), lib, ops);
  assert.equal(importMessage(stopped), 'Import stopped after 1 sermon. Something went wrong while saving (disk on fire).');
  assert.equal(lib.sermons.length, 1, 'what was added so far stays');
});

test('the import report counts, singular and plural', () => {
  const base = { s: 0, k: 0, w: 0, d: 0, a: 0, p: 0, r: 0, e: 0, t: 0, c: 0, error: null, storageFailed: false };
  const cases = [
    [{}, 'Imported 0 sermons, 0 new events, 0 new stories, 0 new churches.'],
    [{ s: 1, e: 1, t: 1, c: 1, p: 1, r: 1 }, 'Imported 1 project, 1 series, 1 sermon, 1 new event, 1 new story, 1 new church.'],
    [{ s: 2, e: 3, t: 2, c: 2, k: 1, w: 1, d: 1, a: 1 },
      'Imported 2 sermons, 3 new events, 2 new stories, 2 new churches. Skipped 1 sermons already here or without a title. Added Writing Studio content to 1 existing sermons. Skipped 1 duplicate event. Added 1 duplicate event.'],
    [{ s: 0, error: new Error(''), storageFailed: true }, 'Import stopped after 0 sermons. This browser has run out of storage space.'],
    [{ s: 5, error: {} }, 'Import stopped after 5 sermons. Something went wrong while saving (unknown error).'],
  ];
  for (const [r, msg] of cases) assert.equal(importMessage({ ...base, ...r }), msg);
});
