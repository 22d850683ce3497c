import { test, mock, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { storeSermon, serial, sameStored, STEP_MS, CHECK_MS, REASON_TIMEOUT, REASON_REFUSED } from '../../app/library/sermons/sermon-window-save.js';
import { rawOf } from '../../app/library/core/model.js';

beforeEach(() => mock.timers.enable({ apis: ['setTimeout'] }));
afterEach(() => mock.timers.reset());

// Lets pending promise callbacks run (setImmediate is not faked).
const settle = async () => { for (let i = 0; i < 5; i++) await new Promise((r) => setImmediate(r)); };

function deferred() {
  let resolve;
  const promise = new Promise((r) => { resolve = r; });
  return { promise, resolve };
}

// A database stub. Each accepted save is one write that ends when the test says so:
// `outcome` 'ok' lands at once, 'fail' fails at once, 'hold' waits for finish(i, ok).
// The stored copy changes only when a write lands. `others` are writes of other
// features that commit also waits for.
function stubDb(list, { outcome = 'ok', refuse = false, readHangs = false } = {}) {
  const db = { stored: new Map(), writes: [], others: [], renders: 0, late: [], refuse, readHangs, reasonText: 'Something went wrong (disk).' };
  for (const s of list) db.stored.set(s.id, { ...rawOf(s), sync_status: 'synced', updated_at: 1 });
  db.finish = (i, ok) => db.writes[i].resolve(ok);
  db.deps = (over = {}) => ({
    list: () => list,
    ensureCat: () => {},
    save: () => {
      if (db.refuse) return false;
      const copy = list.map((s) => rawOf(s));
      const w = deferred();
      w.promise.then((ok) => { if (ok) for (const r of copy) db.stored.set(r.id, { ...r, sync_status: 'pending', updated_at: 2 }); });
      db.writes.push(w);
      if (outcome === 'ok') w.resolve(true);
      if (outcome === 'fail') w.resolve(false);
      return true;
    },
    commit: (run) => {
      if (!run()) return Promise.resolve(false);
      return Promise.all([...db.writes, ...db.others].map((w) => w.promise)).then((r) => r.every(Boolean));
    },
    toStored: rawOf,
    readStored: (id) => (db.readHangs ? new Promise(() => {}) : Promise.resolve(db.stored.get(id) ?? null)),
    reason: () => db.reasonText,
    render: () => { db.renders++; },
    onLate: (o) => db.late.push(o),
    ...over,
  });
  return db;
}

const sermon = (id, title, extra = {}) => ({ id, title, _raw: [], preached: [], updated: 1, ...extra });

test('a save that lands puts the record in the list and the database', async () => {
  const old = sermon('s1', 'Old');
  const list = [old, sermon('s2', 'Other')];
  const db = stubDb(list);
  const rec = sermon('s1', 'New', { updated: 5 });
  assert.deepEqual(await storeSermon(rec, db.deps()), { ok: true });
  assert.equal(list[0], rec);
  assert.equal(db.stored.get('s1').title, 'New');
  assert.ok(db.renders >= 1, 'the library is redrawn');

  const added = sermon('n1', 'Added');
  assert.deepEqual(await storeSermon(added, db.deps()), { ok: true });
  assert.equal(list.at(-1), added, 'a new sermon is appended');
});

test('a write refused at once or failed later puts the list back as it was', async () => {
  const cases = [
    ['refused, edited', { refuse: true }, 's1', REASON_REFUSED],
    ['refused, new', { refuse: true }, 'n1', REASON_REFUSED],
    ['failed later, edited', { outcome: 'fail' }, 's1', 'Something went wrong (disk).'],
    ['failed later, new', { outcome: 'fail' }, 'n1', 'Something went wrong (disk).'],
  ];
  for (const [label, opts, id, reason] of cases) {
    const old = sermon('s1', 'Old');
    const list = [old, sermon('s2', 'Other')];
    const db = stubDb(list, opts);
    const res = await storeSermon(sermon(id, 'Changed'), db.deps());
    assert.deepEqual(res, { ok: false, reason }, label);
    assert.deepEqual(list.map((s) => s.id), ['s1', 's2'], label);
    assert.equal(list[0], old, label + ': the very same record is back');
    assert.equal(db.stored.get('s1').title, 'Old', label);
    assert.ok(db.renders >= 1, label + ': redrawn after the roll-back');
  }
});

test('another write failing does not undo a record that landed', async () => {
  const list = [sermon('s1', 'Old')];
  const db = stubDb(list);
  const other = deferred();
  db.others.push(other);
  other.resolve(false);
  const rec = sermon('s1', 'New');
  assert.deepEqual(await storeSermon(rec, db.deps()), { ok: true });
  assert.equal(list[0], rec);
});

test('topic records come first, each step limited in time', async () => {
  const list = [sermon('s1', 'Old')];
  const db = stubDb(list);
  const made = [];
  const deps = db.deps({ ensureCat: (n) => { made.push(n); return n === 'Stuck' ? new Promise(() => {}) : undefined; } });
  const run = storeSermon(sermon('s1', 'New', { cats: ['Hope', 'Stuck', 'Never'] }), deps);
  await settle();
  mock.timers.tick(STEP_MS - 1);
  await settle();
  assert.equal(db.writes.length, 0, 'no write before the topics are done');
  mock.timers.tick(1);
  assert.deepEqual(await run, { ok: false, reason: REASON_TIMEOUT });
  assert.deepEqual(made, ['Hope', 'Stuck']);
  assert.equal(list[0].title, 'Old', 'the list is untouched');
});

test('a write that outlasts its time is checked: landed means saved', async () => {
  const list = [sermon('s1', 'Old')];
  const db = stubDb(list, { outcome: 'hold' });
  const hang = deferred();
  db.others.push(hang); // some other write hangs, so the flush never ends
  const rec = sermon('s1', 'New');
  const run = storeSermon(rec, db.deps());
  await settle();
  db.finish(0, true); // ours landed
  await settle();
  mock.timers.tick(STEP_MS);
  assert.deepEqual(await run, { ok: true });
  assert.equal(list[0], rec);
  assert.deepEqual(db.late, []);
});

test('a write still under way after its time: reported, kept in the list, settled later', async () => {
  for (const lateOk of [true, false]) {
    const old = sermon('s1', 'Old');
    const list = [old, sermon('s2', 'Other')];
    const db = stubDb(list, { outcome: 'hold' });
    const rec = sermon('s1', 'New');
    const run = storeSermon(rec, db.deps());
    await settle();
    mock.timers.tick(STEP_MS);
    const res = await run;
    assert.deepEqual(res, { ok: false, reason: REASON_TIMEOUT, pending: true });
    assert.equal(list[0], rec, 'while it may still land the list keeps the new record');

    const meanwhile = sermon('s2', 'Changed elsewhere');
    list[1] = meanwhile;
    db.finish(0, lateOk);
    await settle();
    assert.equal(db.late.length, 1);
    if (lateOk) {
      assert.deepEqual(db.late[0], { ok: true });
      assert.equal(list[0], rec);
      assert.equal(db.stored.get('s1').title, 'New');
    } else {
      assert.deepEqual(db.late[0], { ok: false, reason: 'Something went wrong (disk).' });
      assert.equal(list[0], old, 'a late failure puts the old record back');
      assert.equal(db.stored.get('s1').title, 'Old');
    }
    assert.equal(list[1], meanwhile, 'changes made by others meanwhile stay');
  }
});

test('when the check hangs too, the save reports the time-out after the check limit', async () => {
  const list = [sermon('s1', 'Old')];
  const db = stubDb(list, { outcome: 'hold', readHangs: true });
  let res = null;
  storeSermon(sermon('s1', 'New'), db.deps()).then((r) => { res = r; });
  await settle();
  mock.timers.tick(STEP_MS);
  await settle();
  assert.equal(res, null, 'the check is still under way');
  mock.timers.tick(CHECK_MS);
  await settle();
  assert.deepEqual(res, { ok: false, reason: REASON_TIMEOUT, pending: true });
});

test('a late failure does not remove a record that a later save replaced', async () => {
  const list = [];
  const db = stubDb(list, { outcome: 'hold' });
  const first = sermon('n1', 'First try');
  const run = storeSermon(first, db.deps());
  await settle();
  mock.timers.tick(STEP_MS);
  await run;
  const retry = sermon('n1', 'Retry');
  list[0] = retry; // the retry writes the same id
  db.finish(0, false);
  await settle();
  assert.deepEqual(list, [retry]);
});

test('the stored copy matches whatever its key order and sync fields', () => {
  const rec = { id: 'a', title: 'T', evt: { prayer_week: false, seminar: true }, preached: [] };
  assert.equal(sameStored({ preached: [], evt: { seminar: true, prayer_week: false }, title: 'T', id: 'a', sync_status: 'pending', updated_at: 9 }, rec), true);
  assert.equal(sameStored({ ...rec, title: 'Older' }, rec), false);
  assert.equal(sameStored({ id: 'a', sync_status: 'deleted', updated_at: 1, deleted_at: 1 }, { id: 'a' }), false);
  assert.equal(sameStored(null, rec), false);
});

test('saves asked for together run one after another, each with its own outcome', async () => {
  const order = [];
  const gates = [deferred(), deferred(), deferred()];
  const run = serial(async (i) => {
    order.push('start ' + i);
    const ok = await gates[i].promise;
    order.push('end ' + i);
    if (ok === 'throw') throw new Error('boom');
    return ok;
  });
  const a = run(0);
  const b = run(1);
  const c = run(2);
  await settle();
  assert.deepEqual(order, ['start 0'], 'the second waits for the first');
  gates[0].resolve('throw');
  await assert.rejects(a);
  await settle();
  assert.deepEqual(order, ['start 0', 'end 0', 'start 1'], 'a failed save does not block the next');
  gates[1].resolve(false);
  gates[2].resolve(true);
  assert.equal(await b, false);
  assert.equal(await c, true);
});
