import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  lib, hooks, lsLoad, lsSave, ensureChurch, ensureCat, ensureStory, saveEvent, dropEvents, delChurch, delStory,
  delTopic, delSermon, restoreDocs, migrate, needsMove, failReason, onDbError, snapDoc, committed,
} from '../../app/library/core/store.js';
import { preachedEventId } from '../../app/library/core/ids.js';
import { openDB, failNextPut } from './core-fixture.mjs';

let said, renders, dropped, db;

// Opens a fresh database seeded through the old keys, loads it into the library.
async function load(old = {}) {
  const ctx = await openDB({ old });
  db = ctx.db;
  said = []; renders = 0; dropped = 0;
  Object.assign(hooks, {
    db: () => db,
    say: (m, undo) => said.push(undo ? [m, undo] : m),
    render: () => { renders++; },
    eventsDropped: () => { dropped++; },
    wait: () => Promise.resolve(),
  });
  db.onError = onDbError;
  await lsLoad();
  return ctx;
}

// What a reload would show.
async function stored() {
  const all = await db.loadAll();
  return all;
}

const ids = (l) => l.map((r) => r.id);

beforeEach(() => { lib.migrateFails = 0; lib.migrating = false; lib.storageFailed = false; });

test('lsLoad fills the lists, keeps the stored preached list apart and takes startDate', async () => {
  await load({
    sermons_v1: [{ id: 's1', title: 'A', preached: [{ church: 'X', date: '' }] }, { id: 's2', title: 'B' }, 'junk'],
    events_v1: [{ id: 'e1', startDate: '2026-05-03' }],
  });
  assert.deepEqual(ids(lib.sermons), ['s1', 's2']);
  assert.deepEqual(lib.sermons[0]._raw, [{ church: 'X', date: '' }]);
  assert.deepEqual(lib.sermons[1]._raw, []);
  assert.equal(lib.eventList[0].date, '2026-05-03');
  assert.deepEqual([lib.loadedS, lib.loadedC, lib.loadedE, renders], [true, true, true, 1]);
  // Sermons are stored with their stored list, never the derived history.
  lib.sermons[0].preached = [{ church: 'Derived', date: '2026-01-01', eventId: 'e1' }];
  assert.equal(lsSave(), true);
  assert.deepEqual((await stored()).sermons[0].preached, [{ church: 'X', date: '' }]);
});

test('ensureChurch, ensureCat and ensureStory find by name ignoring case, or add and store', async () => {
  await load({ churches_v1: [{ id: 'c1', name: 'Grace Chapel', place: 'Town' }] });
  assert.equal(ensureChurch('  grace chapel '), 'c1');
  assert.equal(ensureChurch('   '), '');
  const id = ensureChurch(' Hilltop ', ' Vale ', { phone: ' 555 ' });
  assert.deepEqual(lib.churchList[1], { id, name: 'Hilltop', place: 'Vale', contact: '', phone: '555' });
  ensureCat('Faith'); ensureCat('FAITH'); ensureCat('');
  const st = ensureStory(' Lost Sheep ', ' props ', ' https://x ', [' Faith ', '', 'Hope']);
  assert.equal(ensureStory('lost sheep'), st);
  assert.equal(ensureStory(''), '');
  await db.flush();
  const all = await stored();
  assert.deepEqual(all.churches.map((c) => c.name), ['Grace Chapel', 'Hilltop']);
  assert.deepEqual(all.categories.map((c) => c.name), ['Faith', 'Hope']);
  assert.deepEqual(all.stories, [{ id: st, title: 'Lost Sheep', notes: 'props', link: 'https://x', cats: ['Faith', 'Hope'] }]);
});

test('saving an event from the window and dropping events purge their legacy twins', async () => {
  await load({
    sermons_v1: [{ id: 's1', title: 'A', preached: [{ church: ' GRACE chapel', date: '2026-03-01' }, { church: 'Grace Chapel', date: '' }, { church: 'Other', date: '2026-03-01' }] }],
    churches_v1: [{ id: 'c1', name: 'Grace Chapel' }],
    events_v1: [{ id: 'e1', date: '2026-03-01', church_id: 'c1', sermon_id: 's1' }, { id: 'e2', date: '2026-04-01' }],
  });
  assert.equal(saveEvent({ id: 'e3', date: '2026-05-01' }), true);
  assert.equal(saveEvent({ id: 'e2', date: '2026-04-02' }), true);
  assert.deepEqual(lib.eventList.map((e) => e.id + e.date), ['e12026-03-01', 'e22026-04-02', 'e32026-05-01']);
  dropEvents([lib.eventList[0]]);
  await db.flush();
  assert.deepEqual(lib.sermons[0]._raw, [{ church: 'Grace Chapel', date: '' }, { church: 'Other', date: '2026-03-01' }]);
  assert.equal(dropped, 1);
  const all = await stored();
  assert.deepEqual(ids(all.events), ['e2', 'e3']);
  assert.equal(all.sermons[0].preached.length, 2);
});

test('deleting a church drops its events and stored entries; Undo brings all back', async () => {
  await load({
    sermons_v1: [
      { id: 's1', title: 'A', preached: [{ church: 'Grace Chapel', date: '' }, { church: 'grace chapel', date: '' }] },
      { id: 's2', title: 'B', preached: [] },
    ],
    churches_v1: [{ id: 'c0', name: 'Hilltop' }, { id: 'c1', name: 'Grace Chapel' }],
    events_v1: [{ id: 'e1', date: '2026-03-01', church_id: 'c1', sermon_id: 's2' }, { id: 'e2', church_id: 'c0' }, { id: 'e3', date: '2026-03-02', church_id: 'c1' }],
  });
  const before = await stored();
  const r = await delChurch('Grace Chapel');
  assert.equal(r.ok, true);
  let all = await stored();
  assert.deepEqual(ids(all.churches), ['c0']);
  assert.deepEqual(ids(all.events), ['e2']);
  assert.deepEqual(all.sermons[0].preached, [{ church: 'grace chapel', date: '' }], 'only the exact name goes');
  assert.equal(dropped, 1);
  assert.equal(await restoreDocs(r.snaps), true);
  assert.equal(said.at(-1), 'Restored.');
  all = await stored();
  assert.deepEqual(all.sermons, before.sermons);
  assert.deepEqual(ids(all.churches).sort(), ['c0', 'c1']);
  assert.deepEqual(ids(all.events).sort(), ['e1', 'e2', 'e3']);
});

test('a virtual church (known only by name) loses its entries; a story and a topic cascade and undo', async () => {
  await load({
    sermons_v1: [
      { id: 's1', title: 'A', storyId: 'k1', cats: ['Faith', 'Hope'], preached: [{ church: 'Old Hall', date: '' }] },
      { id: 's2', title: 'B', storyId: 'k1', cats: ['faith'] },
    ],
    stories_v1: [{ id: 'k1', title: 'Lost sheep', cats: ['FAITH'] }],
    cats_v1: [{ id: 't1', name: 'Faith' }],
    events_v1: [{ id: 'e1', children_story_id: 'k1' }],
  });
  const v = await delChurch('Old Hall');
  assert.equal(v.ok, true);
  assert.deepEqual(lib.sermons[0]._raw, []);
  assert.deepEqual(v.snaps.map((x) => x.col), ['sermons']);

  const before = await stored();
  const st = await delStory('k1');
  assert.equal(st.ok, true);
  let all = await stored();
  assert.deepEqual([all.sermons[0].storyId, all.sermons[1].storyId, all.events[0].children_story_id, all.stories.length], ['', '', '', 0]);
  await restoreDocs(st.snaps);
  all = await stored();
  assert.deepEqual(all.sermons, before.sermons);
  assert.deepEqual(all.events, before.events);
  assert.deepEqual(all.stories, before.stories);

  const tp = await delTopic('FAITH');
  assert.equal(tp.ok, true);
  all = await stored();
  assert.deepEqual([all.sermons[0].cats, all.sermons[1].cats, all.stories[0].cats, all.categories], [['Hope'], [], [], []]);
  await restoreDocs(tp.snaps);
  assert.deepEqual((await stored()).sermons.map((s) => s.cats), [['Faith', 'Hope'], ['faith']]);
});

test('deleting a sermon drops its events', async () => {
  await load({ sermons_v1: [{ id: 's1', title: 'A' }, { id: 's2', title: 'B' }], events_v1: [{ id: 'e1', sermon_id: 's1' }, { id: 'e2', sermon_id: 's2' }] });
  const r = await delSermon('s1');
  assert.deepEqual([r.ok, ids(lib.sermons), ids(lib.eventList)], [true, ['s2'], ['e2']]);
  await restoreDocs(r.snaps);
  assert.deepEqual([ids(lib.sermons), ids(lib.eventList)], [['s2', 's1'], ['e2', 'e1']]);
});

test('a write that fails later is reported as a failure, not success', async () => {
  await load({ churches_v1: [{ id: 'c1', name: 'Grace' }] });
  failNextPut('abort');
  const r = await delChurch('Grace');
  assert.equal(r.ok, false);
  assert.equal(lib.storageFailed, true);
  assert.ok(said.includes('This device couldn’t save your last change (storage may be full). Please make a backup.'));
  assert.equal(failReason(), 'This browser is out of storage space.');
  // The next save writes the deletion again.
  assert.equal(await committed(() => lsSave() && hooks.db().save('churches', lib.churchList)), true);
  assert.deepEqual((await stored()).churches, []);
});

test('a write refused at once leaves the lists as they were', async () => {
  await load({ churches_v1: [{ id: 'c1', name: 'Grace' }, { id: 'c2', name: 'Hill' }], events_v1: [{ id: 'e1', church_id: 'c1' }] });
  failNextPut('throw');
  const r = await delChurch('Grace');
  assert.equal(r.ok, false);
  assert.deepEqual([ids(lib.churchList), ids(lib.eventList)], [['c1', 'c2'], ['e1']]);
});

test('restoreDocs says when it could not undo', async () => {
  await load({ churches_v1: [{ id: 'c1', name: 'Grace' }] });
  const snaps = [snapDoc('churches', { id: 'c9', name: 'Back' })];
  failNextPut('throw');
  assert.equal(await restoreDocs(snaps), false);
  assert.equal(said.at(-1), 'Couldn’t undo that.');
});

test('failReason explains a failed write', () => {
  lib.storageFailed = false;
  const cases = [
    [Object.assign(new Error('x'), { name: 'QuotaExceededError' }), 'This browser is out of storage space.'],
    [new Error('The storage is gone'), 'This browser is out of storage space.'],
    [new Error('boom'), 'Something went wrong (boom).'],
    [{}, 'Something went wrong.'],
  ];
  for (const [e, want] of cases) assert.equal(failReason(e), want);
});

test('the one-time move turns dated entries into events once, with progress', async () => {
  const sermons = [];
  for (let i = 0; i < 30; i++) sermons.push({ id: 's' + i, title: 'S' + i, storyId: i === 0 ? 'k1' : '', preached: [{ church: 'Grace Chapel', date: '2025-01-' + String((i % 28) + 1).padStart(2, '0') }, { church: '', date: '2025-02-01' }, { church: 'Hall', date: '' }] });
  // s1's entry already has its event under the same sermon, church and date.
  sermons[1].preached.push({ church: 'grace chapel', date: '2025-03-03' });
  await load({
    sermons_v1: sermons,
    churches_v1: [{ id: 'c1', name: 'GRACE CHAPEL' }],
    events_v1: [{ id: 'x', sermon_id: 's1', church_id: 'c1', date: '2025-03-03' }],
  });
  assert.equal(needsMove(), true);
  await migrate();
  assert.deepEqual(said, [
    'Moving your sermon dates onto the calendar… 25 of 30',
    'Moving your sermon dates onto the calendar… 30 of 30',
    'Your earlier sermon dates are now calendar events.',
  ]);
  const all = await stored();
  assert.equal(all.churches.length, 1, 'the church is found by name');
  assert.equal(all.events.length, 31);
  const e0 = all.events.find((e) => e.sermon_id === 's0');
  assert.deepEqual(e0, { id: preachedEventId('s0', '2025-01-01', 'Grace Chapel'), date: '2025-01-01', church_id: 'c1', sermon_id: 's0', children_story_id: 'k1' });
  assert.deepEqual(all.sermons[1].preached, [{ church: '', date: '2025-02-01' }, { church: 'Hall', date: '' }]);
  assert.equal(needsMove(), false);
  // Run again with the old entries back: the same ids, nothing doubled.
  lib.sermons[0]._raw.push({ church: 'grace chapel', date: '2025-01-01' });
  await migrate();
  assert.equal(lib.eventList.length, 31);
  assert.equal(lib.migrateFails, 0);
});

test('a failed move keeps the entries and counts the failure', async () => {
  await load({ sermons_v1: [{ id: 's1', title: 'A', preached: [{ church: 'X', date: '2025-01-01' }] }] });
  failNextPut('throw');
  await migrate();
  assert.equal(lib.migrateFails, 1);
  assert.equal(lib.sermons[0]._raw.length, 1);
  assert.equal(lib.migrating, false);
  await migrate();
  assert.equal(lib.migrateFails, 1);
  assert.equal(lib.sermons[0]._raw.length, 0);
});

test('a record added while the first load waits joins the stored lists, in stored order', async () => {
  for (const legacy of [false, true]) {
    const ctx = await openDB({ old: { churches_v1: [{ id: 'c2', name: 'B' }, { id: 'c1', name: 'A' }] } });
    db = ctx.db;
    if (legacy) {
      // A browser without the indexed database keeps whole lists in the old keys.
      const { createLocalDB } = await import('../../app/shell/localdb.js');
      db = createLocalDB({ ...ctx.env, indexedDB: null, console: { warn() {} } });
      await db.ready();
    }
    Object.assign(hooks, { db: () => db, say: () => {}, render: () => {}, eventsDropped: () => {}, wait: () => Promise.resolve() });
    lib.churchList = [];
    lib.loadedS = lib.loadedC = lib.loadedE = false;
    let release;
    db.hold(new Promise((r) => { release = r; }));
    const loading = lsLoad();
    const id = ensureChurch('Early');
    release();
    await loading;
    await db.flush();
    assert.deepEqual(lib.churchList.map((c) => c.name), ['B', 'A', 'Early'], legacy ? 'legacy' : 'idb');
    assert.equal(lib.churchList[2].id, id);
    assert.deepEqual((await db.loadAll()).churches.map((c) => c.name), ['B', 'A', 'Early'], legacy ? 'legacy' : 'idb');
  }
});
