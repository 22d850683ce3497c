import { test } from 'node:test';
import assert from 'node:assert/strict';
import { checkSnapshot, merge, absorb, cleanState, NOT_SYNC_FILE, MAX_LIVE } from '../../app/account/devsync-core.js';

const live = (id, u, fields = {}) => ({ id, sync_status: 'synced', updated_at: u, ...fields });
const tomb = (id, u) => ({ id, sync_status: 'deleted', updated_at: u, deleted_at: u });
const snap = (cols, studio, extra = {}) => ({ v: 1, app: 'qvx-devsync', deviceId: 'account', deviceKind: 'cloud', savedAt: 5000, cols, studio, ...extra });

test('a snapshot is accepted only in the shape this app writes; tombstones do not count toward the limit', () => {
  const many = (n, f) => Array.from({ length: n }, (_, i) => f('r' + i, 1));
  const bad = [
    null, [], { app: 'qvx-devsync', v: 2, cols: {} }, { app: 'other', v: 1, cols: {} }, { app: 'qvx-devsync', v: 1, cols: [] },
    snap({ members: [] }), snap({ sermons: {} }), snap({}, {}),
    snap({ sermons: many(MAX_LIVE, live), events: [live('e', 1)] }),
  ];
  for (const s of bad) assert.throws(() => checkSnapshot(s), { message: NOT_SYNC_FILE }, JSON.stringify(s)?.slice(0, 80));
  assert.doesNotThrow(() => checkSnapshot(snap({ sermons: many(MAX_LIVE, live), events: many(30000, tomb) })));
  assert.doesNotThrow(() => checkSnapshot(snap({ sermons: [] })));
});

test('merge, record by record', () => {
  const cases = [
    // name, local, incoming, taken (ids), changes
    ['new record is taken', [], [live('a', 5, { t: 'x' })], ['a'], 1],
    ['new tombstone is taken but is no change', [], [tomb('a', 5)], ['a'], 0],
    ['newer edit wins', [live('a', 5, { t: 'x' })], [live('a', 6, { t: 'y' })], ['a'], 1],
    ['older edit loses', [live('a', 5, { t: 'x' })], [live('a', 4, { t: 'y' })], [], 0],
    ['a tie keeps the local copy', [live('a', 5, { t: 'x' })], [live('a', 5, { t: 'y' })], [], 0],
    ['newer but equal content (keys in another order) is not taken', [live('a', 5, { t: 'x', n: 1 })], [live('a', 9, { n: 1, t: 'x' })], [], 0],
    ['newer tombstone deletes a live record', [live('a', 5, { t: 'x' })], [tomb('a', 6)], ['a'], 1],
    ['older tombstone leaves a live record', [live('a', 5, { t: 'x' })], [tomb('a', 4)], [], 0],
    ['newer live record brings back a tombstone', [tomb('a', 5)], [live('a', 6, { t: 'x' })], ['a'], 1],
    ['two tombstones are no change', [tomb('a', 5)], [tomb('a', 6)], [], 0],
    ['a missing time counts as 0', [{ id: 'a', t: 'x' }], [live('a', 1, { t: 'y' })], ['a'], 1],
    ['numeric and text ids are different records', [live(1, 5)], [live('1', 6, { t: 'y' })], ['1'], 1],
    ['invalid ids are ignored', [], [live('', 5), live(null, 5), live('x'.repeat(201), 5)], [], 0],
  ];
  for (const [name, mine, theirs, ids, n] of cases) {
    const m = merge({ cols: { churches: mine } }, { cols: { churches: theirs } });
    assert.deepEqual((m.take.churches || []).map((r) => r.id), ids, name);
    assert.equal(m.changed, n, name);
  }
});

test('adoption turns live local records the account does not hold into tombstones', () => {
  const local = { cols: { sermons: [live('keep', 1), live('mine', 1), tomb('old', 1)] } };
  const m = merge(local, { cols: { sermons: [live('keep', 1)] } }, { adopt: true, now: 777 });
  assert.deepEqual(m.take.sermons, [tomb('mine', 777)]);
  assert.equal(m.changed, 1);
  assert.deepEqual(merge(local, { cols: { sermons: [live('keep', 1)] } }).take, {});
});

test('Writing Studio entries follow their sermons: none for a dead sermon, and a deletion takes the manuscript', () => {
  const local = {
    cols: { sermons: [live('s1', 1), live('s2', 1), live(3, 1)] },
    studio: [{ id: 's1', studio: { b: 'old' }, u: 10 }, { id: 's2', studio: { b: 'x' }, u: 10 }, { id: 3, studio: { b: 'n' }, u: 10 }],
  };
  const incoming = {
    cols: { sermons: [tomb('s2', 5), live('s4', 5)] },
    studio: [
      { id: 's1', studio: { b: 'new' }, u: 11 },
      { id: 's2', studio: { b: 'revived?' }, u: 99 },
      { id: 's4', studio: { b: 'fresh' }, u: 1 },
      { id: 3, studio: { b: 'n' }, u: 50 },
      { id: 's5', studio: 'not a record', u: 1 },
    ],
  };
  const m = merge(local, incoming);
  assert.deepEqual(m.studioPut.map((e) => e.id), ['s1', 's4']);
  assert.deepEqual(m.studioDel, ['s2']);
  assert.equal(m.changed, 1 + 1 + 2); // tombstone of s2, new s4, two manuscripts
  // An older manuscript never replaces a newer one.
  assert.deepEqual(merge(local, { cols: {}, studio: [{ id: 's1', studio: { b: 'older' }, u: 9 }] }).studioPut, []);
});

function fakeDeps({ kind = 'phone', everPc = false, adopted = false, cols = {}, studio = [] } = {}) {
  let state = cleanState({ deviceId: 'dv_abcdefgh', kind, everPc, adopted }, { kind, now: 1, random: Math.random });
  const stored = { ...cols };
  const calls = [];
  const entries = new Map(studio.map((e) => [e.id, e]));
  return {
    calls,
    stored,
    get state() { return state; },
    entries,
    deps: {
      now: () => 9000,
      state: { get: () => state, set: (p) => { state = { ...state, ...p }; } },
      localdb: {
        exportAll: async () => stored,
        applyRemote: async (take) => { calls.push(['apply', take]); return 0; },
        freeze: (on) => calls.push(['freeze', on]),
      },
      studio: {
        all: async () => [...entries.values()],
        put: async (e) => { calls.push(['put', e.id]); entries.set(e.id, e); },
        del: async (id) => { calls.push(['del', id]); entries.delete(id); },
      },
    },
  };
}

test('a phone adopts only a complete first download from the account; a computer never does', async () => {
  const phoneLib = { sermons: [live('phone-only', 1)] };
  const incoming = (complete) => snap({ sermons: [live('acct', 2)] }, [], { complete });
  const cases = [
    ['phone, complete first download', { kind: 'phone' }, true, true],
    ['phone, incomplete download', { kind: 'phone' }, false, false],
    ['phone that once ran as a computer', { kind: 'phone', everPc: true }, true, false],
    ['phone that adopted already', { kind: 'phone', adopted: true }, true, false],
    ['computer', { kind: 'pc' }, true, false],
  ];
  for (const [name, opts, complete, adopts] of cases) {
    const f = fakeDeps({ ...opts, cols: phoneLib });
    const r = await absorb(f.deps, incoming(complete));
    const applied = f.calls.find((c) => c[0] === 'apply')[1].sermons.map((x) => x.id);
    assert.deepEqual(applied, adopts ? ['acct', 'phone-only'] : ['acct'], name);
    assert.equal(r.changed, adopts ? 2 : 1, name);
    assert.equal(f.state.adopted, adopts || !!opts.adopted, name);
    assert.equal(f.state.lastRemoteAt, 5000);
  }
});

test('absorbing into an open app freezes saves first; a failure unfreezes and is passed on', async () => {
  const f = fakeDeps({ kind: 'pc', cols: { sermons: [live('s1', 1)] }, studio: [{ id: 's1', studio: { a: 1 }, u: 1 }] });
  const r = await absorb(f.deps, snap({ sermons: [tomb('s1', 5)] }), { live: true });
  assert.deepEqual(f.calls.map((c) => c[0] === 'apply' ? 'apply' : c.join(' ')), ['freeze true', 'apply', 'del s1']);
  assert.equal(r.changed, 1);

  const g = fakeDeps({ kind: 'pc' });
  g.deps.localdb.applyRemote = async () => { throw new Error('disk full'); };
  await assert.rejects(absorb(g.deps, snap({ sermons: [live('x', 5)] }), { live: true }), /disk full/);
  assert.deepEqual(g.calls, [['freeze', true], ['freeze', false]]);
  assert.equal(g.state.lastPullAt, 0, 'nothing marked as pulled');

  const n = fakeDeps({ kind: 'pc', cols: { sermons: [live('x', 5)] } });
  assert.deepEqual(await absorb(n.deps, snap({ sermons: [live('x', 5)] }), { live: true }), { changed: 0 });
  assert.deepEqual(n.calls, [], 'nothing to write: no freeze');
  assert.equal(n.state.lastPullAt, 9000);
});

test('leaving: records stored after the ready snapshot are laid over it; without one the snapshot is partial', async () => {
  const { overlaySnapshot } = await import('../../app/account/devsync-core.js');
  const base = snap({ sermons: [live('a', 1, { t: 'old' }), live('b', 1)], churches: [live('c', 1)] }, [{ id: 'a', studio: { ms: 'old' }, u: 1 }]);
  const recent = { cols: { sermons: [live('a', 9, { t: 'new' }), tomb('x', 9)] }, studio: [{ id: 'a', studio: { ms: 'new' }, u: 9 }] };
  const o = overlaySnapshot(base, recent, { deviceId: 'dv_me', kind: 'pc', now: 99 });
  assert.deepEqual(o.cols.sermons.map((r) => [r.id, r.t, r.updated_at]), [['a', 'new', 9], ['b', undefined, 1], ['x', undefined, 9]]);
  assert.equal(o.cols.churches.length, 1);
  assert.deepEqual(o.studio, [{ id: 'a', studio: { ms: 'new' }, u: 9 }]);
  assert.deepEqual([o.savedAt, o.partial], [99, undefined]);
  assert.equal(base.cols.sermons[0].t, 'old', 'the ready snapshot itself is left as it was');
  const p = overlaySnapshot(null, recent, { deviceId: 'dv_me', kind: 'pc', now: 99 });
  assert.equal(p.partial, true);
  assert.deepEqual(Object.keys(p.cols), ['sermons']);
  assert.doesNotThrow(() => checkSnapshot(p));
});
