import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createTransport, batches, reduceVisit, keepVisitDetails, STATE_KEY, MSG, MAX_PAGES } from '../../app/account/transport-core.js';
import { memoryStorage, fakeService } from './account-fakes.mjs';

const T0 = Date.UTC(2026, 0, 10, 12);

function setup(handler, { user = 'u1', local = {} } = {}) {
  const ls = memoryStorage();
  const svc = fakeService(handler);
  let session = { userId: user, email: 'a@b.org' };
  let token = 'tok';
  const refreshes = [];
  const warnings = [];
  const auth = {
    session: () => session,
    signedIn: () => !!session,
    getAccessToken: async () => (session ? token : ''),
    refresh: async () => { refreshes.push(1); token = 'tok2'; return true; },
  };
  let online = true;
  const t = createTransport({
    auth: () => auth, fetch: svc.fetch, base: svc.base, storage: () => ls, now: () => T0,
    console: { warn: (m) => warnings.push(m) }, online: () => online,
    localRecords: async (c, ids) => new Map(ids.filter((id) => local[c] && local[c][id]).map((id) => [String(id), local[c][id]])),
  });
  const state = () => JSON.parse(ls.getItem(STATE_KEY) || 'null');
  return { t, svc, ls, state, refreshes, warnings, setUser: (u) => { session = u && { userId: u, email: u + '@b.org' }; }, setOnline: (v) => { online = v; } };
}

const snapOf = (cols, studio = [], savedAt = T0) => ({ v: 1, app: 'qvx-devsync', deviceId: 'dv_me', deviceKind: 'pc', savedAt, cols, studio });

test('batches hold at most the count and the byte limit; a big item travels alone', () => {
  const items = (sizes) => sizes.map((size, i) => ({ i, size }));
  const shape = (bs) => bs.map((b) => b.items.map((x) => x.i));
  assert.deepEqual(shape(batches(items([1, 1, 1, 1, 1]), 2)), [[0, 1], [2, 3], [4]]);
  assert.deepEqual(shape(batches(items([40, 40, 40]), 500, 100)), [[0, 1], [2]]);
  assert.deepEqual(shape(batches(items([150, 10, 10]), 500, 100)), [[0], [1, 2]]);
  assert.equal(batches(items(new Array(1200).fill(10)), 500).length, 3);
  assert.equal(batches(items(new Array(120).fill(10)), 50).length, 3);
  assert.deepEqual(shape(batches(items(new Array(3).fill(2000000)), 500)), [[0, 1], [2]]); // 4 MiB
});

test('a visit leaves with the person’s name only, and an incoming copy keeps the details written here', () => {
  const visit = { id: 'v', visit: true, date: '2026-01-02', notes: 'private', visit_info: { who: ' Ann ', address: '1 Road', contact: '555', reason: 'ill', memberId: 'm1' } };
  assert.deepEqual(reduceVisit(visit), { id: 'v', visit: true, date: '2026-01-02', visit_info: { who: 'Ann' } });
  // Older or imported events carry visit_info without the flag: they leave reduced too.
  assert.deepEqual(reduceVisit({ id: 'w', visit_info: { who: 'Bo', address: 'x' }, notes: 'n' }), { id: 'w', visit_info: { who: 'Bo' } });
  assert.deepEqual(reduceVisit({ id: 'p', notes: 'sermon notes' }), { id: 'p', notes: 'sermon notes' });

  const back = keepVisitDetails({ id: 'v', visit: true, date: '2026-01-03', visit_info: { who: 'Ann Lee' } }, visit);
  assert.deepEqual(back.visit_info, { who: 'Ann Lee', address: '1 Road', contact: '555', reason: 'ill', memberId: 'm1' });
  assert.equal(back.notes, 'private');
  assert.equal(back.date, '2026-01-03');
  assert.equal(keepVisitDetails({ id: 'v', visit: true, visit_info: {}, notes: 'new' }, visit).notes, 'new');
  assert.equal(keepVisitDetails({ id: 'v', visit: true, visit_info: {} }, visit).visit_info.who, ' Ann ');
});

// A service that holds pushed items and pages them out by server time.
function memoryService({ epoch = 1 } = {}) {
  const items = [];
  const docs = [];
  let clock = 1000;
  const svc = { items, docs, epoch, pushes: [] };
  svc.handler = (path, body, init) => {
    if (init.headers.authorization !== 'Bearer tok' && init.headers.authorization !== 'Bearer tok2') return { status: 401, body: { error: 'x', message: 'x' } };
    if (path === 'sync/push' || path === 'sync/push-studio') {
      const list = path === 'sync/push' ? body.items : body.docs;
      svc.pushes.push({ path, n: list.length, bytes: init.body.length, keepalive: !!init.keepalive, body });
      clock++;
      const dst = path === 'sync/push' ? items : docs;
      for (const x of list) {
        const i = dst.findIndex((y) => y.c === x.c && String(y.id) === String(x.id));
        if (i >= 0) dst.splice(i, 1);
        dst.push({ ...x, t: clock });
      }
      return { body: { written: list.length } };
    }
    const src = path === 'sync/pull' ? items : docs;
    const since = body.since ? Date.parse(body.since) : 0;
    const start = body.after ? body.after.i + 1 : 0;
    const page = src.slice(start).slice(0, body.limit);
    void since;
    const last = page.length ? { t: new Date(T0 + page[page.length - 1].t).toISOString(), i: start + page.length - 1 } : body.after || null;
    const more = start + page.length < src.length;
    return { body: { [path === 'sync/pull' ? 'items' : 'docs']: page, last, more, epoch: svc.epoch } };
  };
  return svc;
}

test('upload sends what changed since the last upload; download turns it back into records with the right ids', async () => {
  const svc = memoryService();
  const a = setup(svc.handler, { local: { sermons: { 7: { id: 7, title: 'local' } } } });
  const cols = {
    sermons: [{ id: 7, title: 'Grace', sync_status: 'pending', updated_at: T0 - 10 }],
    churches: [{ id: 'c1', sync_status: 'deleted', updated_at: T0 - 5, deleted_at: T0 - 5 }],
    events: [{ id: 'e1', visit: true, visit_info: { who: 'Ann', address: 'secret' }, notes: 'secret', sync_status: 'pending', updated_at: T0 - 1 }],
  };
  const up = await a.t.upload(snapOf(cols, [{ id: 7, studio: { body: '<p>x</p>' }, u: T0 - 3 }]));
  assert.deepEqual([up.ok, up.sent, up.skipped], [true, 4, 0]);
  assert.equal(JSON.stringify(svc.pushes.map((p) => p.body)).includes('secret'), false);
  assert.deepEqual(svc.items.map((x) => [x.c, x.id, x.deleted]), [['sermons', 7, false], ['churches', 'c1', true], ['events', 'e1', false]]);
  assert.deepEqual([a.state().pushedAt, a.state().spushedAt], [T0, T0]);

  // Only records changed since the last upload (with a minute of overlap) go again.
  const again = await a.t.upload(snapOf({ ...cols, categories: [{ id: 'k', sync_status: 'pending', updated_at: T0 + 120000 }] }, [], T0 + 130000));
  assert.equal(again.sent, 4); // 3 inside the overlap + the new one
  const third = await a.t.upload(snapOf({ ...cols }, [], T0 + 300000));
  assert.equal(third.sent, 0);

  // The service answers ids as text; the data's own id (a number here) is kept.
  svc.items.forEach((x) => { x.id = String(x.id); });
  const b = setup(svc.handler, { local: { sermons: { 7: { id: 7, title: 'phone' } } } });
  const snap = await b.t.download();
  assert.equal(snap.complete, true);
  assert.deepEqual(snap.cols.sermons.map((r) => [r.id, r.title, r.sync_status]), [[7, 'Grace', 'synced']]);
  assert.deepEqual(snap.cols.churches, [{ id: 'c1', sync_status: 'deleted', updated_at: T0 - 5, deleted_at: T0 - 5 }]);
  assert.deepEqual(snap.studio.map((e) => e.id), [7], 'a manuscript takes its local sermon’s numeric id');
  assert.equal(b.state().cursor, undefined, 'cursors wait for commit');
  b.t.commit();
  assert.ok(b.state().cursor > 0);
  const next = await b.t.download();
  assert.equal(next.complete, false, 'a download after a stored cursor is never complete');
});

test('a new epoch makes the next upload send everything; another account starts afresh', async () => {
  const svc = memoryService();
  const a = setup(svc.handler);
  const cols = { sermons: [{ id: 's', sync_status: 'synced', updated_at: 5 }] };
  await a.t.download(); // the first epoch seen
  await a.t.upload(snapOf(cols));
  await a.t.download();
  a.t.commit();
  assert.equal((await a.t.upload(snapOf(cols, [], T0 + 1))).sent, 0);
  svc.epoch = 2;
  svc.items.length = 0;
  assert.equal(await a.t.download(), null);
  assert.deepEqual([a.state().epoch, a.state().pushedAt], [2, 0]);
  assert.equal((await a.t.upload(snapOf(cols, [], T0 + 2))).sent, 1);

  a.setUser('u2');
  assert.equal((await a.t.upload(snapOf(cols, [], T0 + 3))).sent, 1);
  assert.equal(a.state().user, 'u2');
  assert.equal(a.state().cursor, undefined);
});

test('too large records and manuscripts stay on the device and the rest goes on; leaving sends small batches as keepalive', async () => {
  const svc = memoryService();
  const a = setup(svc.handler);
  const big = 'x'.repeat(250001);
  const cols = { sermons: [{ id: 'big', notes: big, sync_status: 'pending', updated_at: 1 }, { id: 'ok', sync_status: 'pending', updated_at: 1 }] };
  const r = await a.t.upload(snapOf(cols, [{ id: 'ok', studio: { t: 'y'.repeat(1900001) }, u: 1 }, { id: 'ok2', studio: { t: 'z'.repeat(70000) }, u: 1 }]), { leaving: true });
  assert.deepEqual([r.ok, r.sent, r.skipped], [true, 2, 2]);
  assert.equal(a.warnings.length, 2);
  assert.ok(a.warnings.every((w) => !w.includes('xxxx')), 'the console gets ids and sizes, never content');
  assert.deepEqual(svc.pushes.map((p) => [p.path, p.keepalive]), [['sync/push', true], ['sync/push-studio', false]]);
});

test('transport errors: refusals, time-outs, offline, and one refresh and retry after a 401', async () => {
  const snap = snapOf({ sermons: [{ id: 's', sync_status: 'pending', updated_at: 1 }] });
  const cases = [
    [() => ({ status: 413, body: { error: 'too_many_items', message: 'Send at most 500 records at once.' } }), 'too_many_items', 'Send at most 500 records at once.'],
    [() => ({ status: 500 }), 'error', 'The service refused this request (500).'],
    [() => { throw new TypeError('Failed to fetch'); }, 'offline', MSG.unreachable],
  ];
  for (const [handler, reason, message] of cases) {
    const a = setup(handler);
    assert.deepEqual(await a.t.upload(snap), { ok: false, reason, message });
    assert.equal(a.state().pushedAt, undefined, 'marks stay as they were');
  }
  const off = setup(() => { throw new TypeError('Failed to fetch'); });
  off.setOnline(false);
  assert.equal((await off.t.upload(snap)).message, MSG.offline);

  let first = true;
  const r = setup((path, body, init) => {
    if (first) { first = false; return { status: 401, body: { error: 'expired', message: 'x' } }; }
    return init.headers.authorization === 'Bearer tok2' ? { body: { written: 1 } } : { status: 401 };
  });
  assert.equal((await r.t.upload(snap)).ok, true);
  assert.equal(r.refreshes.length, 1);

  const out = setup(() => ({}));
  out.setUser(null);
  assert.deepEqual(await out.t.upload(snap), { ok: false, reason: 'signed-out', message: MSG.signedOut });
  assert.equal(await out.t.download(), null);
});

test('a download stops after the page limit and is then not complete', async () => {
  let pages = 0;
  const a = setup((path) => {
    if (path === 'sync/pull-studio') return { body: { docs: [], last: null, more: false, epoch: 1 } };
    pages++;
    return { body: { items: [{ c: 'sermons', id: 'p' + pages, u: pages, deleted: false, data: { id: 'p' + pages } }], last: { t: new Date(T0 + pages).toISOString() }, more: true, epoch: 1 } };
  });
  const snap = await a.t.download();
  assert.equal(pages, MAX_PAGES);
  assert.equal(snap.complete, false);
  assert.equal(snap.cols.sermons.length, MAX_PAGES);
});

test('a timed-out request says so', async () => {
  const { createTransport: mk } = await import('../../app/account/transport-core.js');
  const never = (url, init) => new Promise((_, reject) => init.signal.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))));
  const realSetTimeout = globalThis.setTimeout;
  globalThis.setTimeout = (f) => realSetTimeout(f, 0); // the 45 s limit, without the wait
  try {
    const auth = { session: () => ({ userId: 'u' }), signedIn: () => true, getAccessToken: async () => 't', refresh: async () => false };
    const t = mk({ auth: () => auth, fetch: never, base: () => 'https://svc.test/f', storage: () => memoryStorage(), online: () => true });
    const r = await t.upload(snapOf({ sermons: [{ id: 's', updated_at: 1 }] }));
    assert.deepEqual([r.reason, r.message], ['timeout', MSG.timeout]);
  } finally {
    globalThis.setTimeout = realSetTimeout;
  }
});
