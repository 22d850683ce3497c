import { test, mock } from 'node:test';
import assert from 'node:assert/strict';
import { IDBFactory } from 'fake-indexeddb';
import { createLocalDB, COLLECTIONS, SYNC } from '../../app/shell/localdb.js';
import { makeEnv, openDB, writesDuring, failNextPut, byId } from './core-fixture.mjs';

const s = (id, title, extra = {}) => ({ id, title, ...extra });

test('first start copies every old key as pending, in order, and leaves the keys alone', async () => {
  const old = {
    sermons_v1: [s('a', 'A', { updated: 1_600_000_000_000 }), 7, 'x', null, s('b', 'B', { updated: 5 }), { title: 'no id' }, s('a', 'dup')],
    churches_v1: '{not json',
    cats_v1: [{ id: 1, name: 'Grace' }],
    events_v1: { not: 'a list' },
  };
  const ctx = await openDB({ old });
  const { db, storage, clock } = ctx;
  assert.equal(db.mode(), 'idb');
  const all = await db.loadAll();
  assert.deepEqual(Object.keys(all), COLLECTIONS);
  assert.deepEqual(all.sermons.map((r) => r.title), ['A', 'B', 'no id']);
  assert.ok(all.sermons[2].id, 'a record without an id gets one');
  assert.deepEqual(all.categories, [{ id: 1, name: 'Grace' }]);
  assert.deepEqual([all.churches, all.events, all.stories], [[], [], []]);
  const stored = byId((await db.exportAll()).sermons);
  assert.equal(stored.a.sync_status, SYNC.PENDING);
  assert.equal(stored.a.updated_at, 1_600_000_000_000, 'a plausible `updated` is kept');
  assert.equal(stored.b.updated_at, clock.t, 'an implausible one becomes now');
  assert.equal(storage.getItem('sermons_v1'), JSON.stringify(old.sermons_v1));

  // A second start on the same profile copies nothing, even when the old keys change.
  storage.setItem('sermons_v1', JSON.stringify([s('z', 'Z')]));
  const again = createLocalDB(ctx.env);
  await again.ready();
  assert.deepEqual((await again.loadAll()).sermons.map((r) => r.id), ['a', 'b', all.sermons[2].id]);
});

test('save writes only what changed: records, tombstones and the order', async () => {
  const start = [s('a', 'A'), s('b', 'B'), s('c', 'C')];
  const cases = [
    { name: 'nothing changed', edit: (l) => l, want: [] },
    { name: 'one title changed', edit: (l) => [l[0], { ...l[1], title: 'B2' }, l[2]], want: [['sermons', 'b', 'pending']] },
    { name: 'reordered only', edit: (l) => [l[2], l[0], l[1]], want: [['meta', 'order:sermons', undefined]] },
    { name: 'one removed', edit: (l) => [l[0], l[2]], want: [['sermons', 'b', 'deleted'], ['meta', 'order:sermons', undefined]] },
    { name: 'duplicate id: the first wins', edit: (l) => [...l, s('a', 'second a')], want: [] },
    { name: 'sync fields on an item are ignored', edit: (l) => [{ ...l[0], sync_status: 'synced', updated_at: 1 }, l[1], l[2]], want: [] },
    { name: 'non-objects are skipped', edit: (l) => [l[0], null, 5, l[1], l[2]], want: [] },
  ];
  for (const c of cases) {
    const { db } = await openDB({ old: { sermons_v1: start } });
    await db.loadAll();
    const { result, w } = await writesDuring(db, () => db.save('sermons', c.edit(start.map((r) => ({ ...r })))));
    assert.equal(result, true, c.name);
    assert.deepEqual(w, c.want, c.name);
  }
});

test('a record without a valid id gets one on the in-memory item, and all records of one save share one time', async () => {
  const { db, clock } = await openDB();
  await db.loadAll();
  clock.t = 1_800_000_000_000;
  const list = [s('', 'new'), s('x', 'X'), { id: NaN, title: 'nan' }];
  assert.equal(db.save('sermons', list), true);
  await db.flush();
  assert.ok(list[0].id && list[2].id && !Number.isNaN(list[2].id));
  const stored = (await db.exportAll()).sermons;
  assert.equal(stored.length, 3);
  assert.ok(stored.every((r) => r.updated_at === clock.t && r.sync_status === 'pending'));
  assert.deepEqual((await db.loadAll()).sermons.map((r) => r.title), ['new', 'X', 'nan']);
});

test('the converter decides what is stored; the item itself is never changed', async () => {
  const { db } = await openDB();
  await db.loadAll();
  const item = { id: 'a', title: 'A', preached: [{ church: 'x' }], _raw: [] };
  const conv = (it) => { const o = { ...it, preached: it._raw }; delete o._raw; return o; };
  db.save('sermons', [item], conv);
  await db.flush();
  assert.deepEqual((await db.loadAll()).sermons, [{ id: 'a', title: 'A', preached: [] }]);
  assert.deepEqual(Object.keys(item), ['id', 'title', 'preached', '_raw']);
  const { w } = await writesDuring(db, () => db.save('sermons', [item], conv));
  assert.deepEqual(w, [], 'loaded snapshot matches the converted record');
});

test('a deletion leaves a tombstone that pending reports and markSynced purges', async () => {
  const { db, clock } = await openDB({ old: { sermons_v1: [s('a', 'A'), s('b', 'B')] } });
  await db.loadAll();
  clock.t += 1000;
  db.save('sermons', [s('a', 'A')]);
  await db.flush();
  const tomb = byId((await db.exportAll()).sermons).b;
  assert.deepEqual(tomb, { id: 'b', sync_status: 'deleted', updated_at: clock.t, deleted_at: clock.t });
  assert.deepEqual((await db.loadAll()).sermons.map((r) => r.id), ['a']);
  const pend = await db.pending('sermons');
  assert.deepEqual(pend.map((p) => [p.collection, p.record.id, p.record.sync_status]), [['sermons', 'a', 'pending'], ['sermons', 'b', 'deleted']]);
  assert.equal(await db.markSynced('sermons', 'b', clock.t), 'purged');
  assert.equal(await db.markSynced('sermons', 'b'), 'missing');
  assert.deepEqual((await db.exportAll()).sermons.map((r) => r.id), ['a']);
});

test('markSynced answers synced, changed or missing', async () => {
  const { db, clock } = await openDB({ old: { churches_v1: [{ id: 'c', name: 'C', updated: 1_650_000_000_000 }] } });
  await db.loadAll();
  const cases = [
    { args: ['churches', 'c', 1_600_000_000_000], want: 'changed', status: 'pending' },
    { args: ['churches', 'nope'], want: 'missing', status: 'pending' },
    { args: ['nonsense', 'c'], want: 'missing', status: 'pending' },
    { args: ['churches', 'c', 1_650_000_000_000], want: 'synced', status: 'synced' },
  ];
  for (const c of cases) {
    assert.equal(await db.markSynced(...c.args), c.want, c.args.join());
    assert.equal((await db.exportAll()).churches[0].sync_status, c.status);
  }
  assert.deepEqual((await db.stats()).churches, { total: 1, synced: 1, pending: 0, deleted: 0 });
  // A later edit makes it pending again and a stale sent time leaves it so.
  clock.t += 5;
  db.save('churches', [{ id: 'c', name: 'C2', updated: 1_650_000_000_000 }]);
  assert.equal(await db.markSynced('churches', 'c', 1_650_000_000_000), 'changed');
  assert.equal((await db.pending()).length, 1);
});

test('a write that aborts later rolls back: the user is told and the next save writes it again', async () => {
  const { db, errors, changes } = await openDB({ old: { sermons_v1: [s('a', 'A'), s('b', 'B')] } });
  await db.loadAll();
  const list = [s('a', 'A2'), s('c', 'C')];
  failNextPut('abort');
  assert.equal(db.save('sermons', list), true, 'accepted, fails later');
  await db.flush();
  assert.equal(errors.length, 1);
  assert.deepEqual(changes, []);
  assert.deepEqual((await db.exportAll()).sermons.map((r) => [r.id, r.title, r.sync_status]), [['a', 'A', 'pending'], ['b', 'B', 'pending']]);

  const { w } = await writesDuring(db, () => db.save('sermons', list));
  assert.deepEqual(w.map((x) => x.slice(0, 2)).sort(), [['meta', 'order:sermons'], ['sermons', 'a'], ['sermons', 'b'], ['sermons', 'c']]);
  assert.deepEqual(changes, ['sermons']);
  assert.deepEqual((await db.loadAll()).sermons.map((r) => r.title), ['A2', 'C']);
});

test('a write that fails at once returns false, reports, and changes nothing', async () => {
  const { db, errors } = await openDB({ old: { sermons_v1: [s('a', 'A')] } });
  await db.loadAll();
  failNextPut('throw');
  assert.equal(db.save('sermons', [s('a', 'A2')]), false);
  assert.equal(errors.length, 1);
  const { w } = await writesDuring(db, () => db.save('sermons', [s('a', 'A2')]));
  assert.deepEqual(w, [['sermons', 'a', 'pending']]);
});

test('freeze stops saves; applyRemote stores winners as synced and keeps them out of the next diff', async () => {
  const { db, clock } = await openDB({ old: { events_v1: [{ id: 'e1', date: '2026-01-01' }] } });
  const all = await db.loadAll();
  db.freeze(true);
  const { result, w } = await writesDuring(db, () => db.save('events', []));
  assert.deepEqual([result, w], [true, []]);
  db.freeze(false);
  const n = await db.applyRemote({
    events: [
      { id: 'e1', date: '2026-02-02', sync_status: 'pending', updated_at: 42 },
      { id: 'e2', date: '2026-03-03', updated_at: 0 },
      { id: 'e3', sync_status: 'deleted', updated_at: 50, title: 'gone' },
      { title: 'no id' }, 'junk',
    ],
    sermons: [],
  });
  assert.equal(n, 3);
  const ev = byId((await db.exportAll()).events);
  assert.deepEqual(ev.e1, { id: 'e1', date: '2026-02-02', sync_status: 'synced', updated_at: 42 });
  assert.equal(ev.e2.updated_at, clock.t);
  assert.deepEqual(ev.e3, { id: 'e3', sync_status: 'deleted', updated_at: 50, deleted_at: 50 });
  // The page's list still holds the old e1; after a reload nothing needs writing.
  assert.equal(all.events[0].date, '2026-01-01');
  const again = await db.loadAll();
  assert.deepEqual(again.events.map((e) => e.id), ['e1', 'e2'], 'remote records load after the listed ones');
  const second = await writesDuring(db, () => db.save('events', again.events));
  assert.deepEqual(second.w, []);
});

test('loadAll waits for holds, at most their limit, and a rejected hold counts as done', async () => {
  const { db } = await openDB();
  let released = false;
  db.hold(new Promise((r) => setTimeout(() => { released = true; r(); }, 20)));
  db.hold(Promise.reject(new Error('sync failed')));
  db.hold(new Promise(() => {}), 30);
  await db.loadAll();
  assert.equal(released, true);
});

test('a hold that never settles delays loadAll by the default 8 seconds, not more', async () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  try {
    const { db } = await openDB();
    db.hold(new Promise(() => {}));
    let done = false;
    const p = db.loadAll().then(() => { done = true; });
    for (let i = 0; i < 20; i++) await new Promise((r) => setImmediate(r));
    mock.timers.tick(7999);
    for (let i = 0; i < 20; i++) await new Promise((r) => setImmediate(r));
    assert.equal(done, false);
    mock.timers.tick(1);
    await p;
    assert.equal(done, true);
  } finally {
    mock.timers.reset();
  }
});

test('without an indexed database the seven old keys are read and written whole', async () => {
  const ctx = makeEnv({ old: { stories_v1: [{ id: 's1', title: 'Lost sheep' }, 3], cats_v1: 'garbage' }, idb: null });
  const db = createLocalDB(ctx.env);
  const errors = [];
  db.onError = (e) => errors.push(e);
  await db.ready();
  assert.equal(db.mode(), 'legacy');
  assert.deepEqual(ctx.warnings, ['LocalDB: using localStorage instead (IndexedDB is not available)']);
  const all = await db.loadAll();
  assert.deepEqual(all.stories, [{ id: 's1', title: 'Lost sheep' }]);
  assert.deepEqual(all.categories, []);
  assert.equal(db.save('sermons', [{ id: 'x', _raw: [], title: 'T' }], (it) => ({ id: it.id, title: it.title })), true);
  assert.equal(ctx.storage.getItem('sermons_v1'), '[{"id":"x","title":"T"}]');
  assert.deepEqual([await db.pending(), await db.stats(), await db.exportAll()], [[], {}, null]);
  await assert.rejects(db.applyRemote({ sermons: [{ id: 'y' }] }), /not available/);
  ctx.storage.failWrites = true;
  assert.equal(db.save('sermons', []), false);
  assert.equal(errors.length, 1);
  db.dropLegacy();
  assert.equal(ctx.storage.getItem('stories_v1'), null);
});

test('another page upgrading the database closes this one; saves then fail and are reported', async () => {
  const idb = new IDBFactory();
  const { db, errors } = await openDB({ idb, old: { sermons_v1: [s('a', 'A')] } });
  await db.loadAll();
  await new Promise((resolve, reject) => {
    const req = idb.open('tv_local', 2);
    req.onsuccess = () => { req.result.close(); resolve(); };
    req.onerror = () => reject(req.error);
  });
  assert.equal(db.mode(), 'closed');
  assert.equal(db.save('sermons', [s('a', 'A2')]), false);
  assert.equal(errors.length, 1);
  assert.deepEqual(await db.pending(), []);
});

test('a failure while opening falls back to the old keys', async () => {
  const idb = { open() { throw new Error('disk on fire'); } };
  const ctx = makeEnv({ idb, old: { sermons_v1: [s('a', 'A')] } });
  const db = createLocalDB(ctx.env);
  await db.ready();
  assert.equal(db.mode(), 'legacy');
  assert.deepEqual(ctx.warnings, ['LocalDB: using localStorage instead (disk on fire)']);
  assert.deepEqual((await db.loadAll()).sermons, [s('a', 'A')]);
});
