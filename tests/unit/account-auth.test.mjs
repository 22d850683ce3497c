import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createAuth, SESSION_KEY, NO_CONNECTION, TOO_MANY } from '../../app/account/auth-core.js';
import { memoryStorage, fakeService, deferred } from './account-fakes.mjs';

const T0 = Date.UTC(2026, 0, 10, 12, 0, 0);
const sessionJson = (n, dueMs) => ({
  accessToken: 'acc' + n, refreshToken: 'ref' + n,
  expiresAt: dueMs === undefined ? null : new Date(T0 + dueMs).toISOString(),
  user: { id: 'u1', email: 'Pastor@Example.org' },
});

function setup(handler, { stored, now = () => T0 } = {}) {
  const ls = memoryStorage(stored ? { [SESSION_KEY]: JSON.stringify(stored) } : {});
  const svc = fakeService(handler);
  const ended = [];
  const seen = [];
  const auth = createAuth({ storage: () => ls, fetch: svc.fetch, base: svc.base, now, onEnded: () => ended.push(1) });
  auth.onChange((v) => seen.push(v));
  return { auth, ls, svc, ended, seen };
}

test('sign-in sends only the address and the code, and keeps the session it gets', async () => {
  const { auth, ls, svc, seen } = setup((path) => (path === 'auth/verify-code' ? { body: sessionJson(1, 3600e3) } : { body: { ok: true } }));
  assert.deepEqual(await auth.sendCode('  Pastor@Example.ORG '), { ok: true });
  const r = await auth.verifyCode('Pastor@Example.org', ' 123 456\t');
  assert.equal(r.ok, true);
  assert.deepEqual(svc.calls.map((c) => [c.path, c.body]), [
    ['auth/send-code', { email: 'pastor@example.org' }],
    ['auth/verify-code', { email: 'pastor@example.org', code: '123456' }],
  ]);
  for (const c of svc.calls) {
    assert.equal(c.init.credentials, 'omit');
    assert.equal(c.init.cache, 'no-store');
    assert.equal(c.init.headers.authorization, undefined);
  }
  assert.deepEqual(r.session, { email: 'pastor@example.org', userId: 'u1', expiresAt: new Date(T0 + 3600e3).toISOString() });
  assert.equal(JSON.parse(ls.getItem(SESSION_KEY)).refreshToken, 'ref1');
  assert.deepEqual(seen, [r.session]);
  assert.equal(JSON.stringify(auth.session()).includes('acc1'), false, 'the public view carries no token');
});

test('refusals show the service message, else the Part fallback; no answer means no connection', async () => {
  const cases = [
    [{ status: 400, body: { error: 'code_wrong', message: 'That code did not work. Check it, or ask for a new one.' } }, 'That code did not work. Check it, or ask for a new one.'],
    [{ status: 429, body: {} }, TOO_MANY],
    [{ status: 500 }, 'That code did not work. Ask for a new one.'],
    [{ status: 200, body: { accessToken: 'only-one' } }, 'That code did not work. Ask for a new one.'],
    ['offline', NO_CONNECTION],
  ];
  for (const [answer, message] of cases) {
    const { auth, ls } = setup(() => { if (answer === 'offline') throw new TypeError('Failed to fetch'); return answer; });
    const r = await auth.verifyCode('a@b.org', '123456');
    assert.equal(r.ok, false);
    assert.equal(r.message, message, JSON.stringify(answer));
    assert.equal(ls.getItem(SESSION_KEY), null);
  }
  const { auth } = setup(() => ({ status: 503, body: {} }));
  assert.equal((await auth.sendCode('a@b.org')).message, 'Could not send the code. Please try again.');
});

test('storage is the truth: another window’s change or removal is seen at once', () => {
  const { auth, ls } = setup(() => ({}), { stored: sessionJson(1, 3600e3) });
  assert.equal(auth.signedIn(), true);
  ls.setItem(SESSION_KEY, JSON.stringify({ ...sessionJson(2, 3600e3), user: { id: 'u2', email: 'b@c.org' } }));
  assert.equal(auth.session().email, 'b@c.org');
  ls.removeItem(SESSION_KEY);
  assert.equal(auth.signedIn(), false, 'the copy in memory is not used while storage can be read');
  ls.setItem(SESSION_KEY, '{"accessToken":"x"}');
  assert.equal(auth.signedIn(), false, 'one token is no session');
});

test('the memory copy stands in only when storage cannot be read', async () => {
  let broken = false;
  const ls = memoryStorage();
  const svc = fakeService(() => ({ body: sessionJson(1, 3600e3) }));
  const auth = createAuth({
    storage: () => (broken ? { getItem() { throw new Error('denied'); }, setItem() { throw new Error('denied'); }, removeItem() {} } : ls),
    fetch: svc.fetch, base: svc.base,
  });
  await auth.verifyCode('a@b.org', '123456');
  broken = true;
  assert.equal(auth.session().userId, 'u1');
});

test('one refresh at a time; an answer that arrives after a sign-out is dropped', async () => {
  const gate = deferred();
  const { auth, svc, ls } = setup(async (path) => {
    if (path === 'auth/refresh') { await gate.promise; return { body: sessionJson(2, 3600e3) }; }
    return { body: {} };
  }, { stored: sessionJson(1, 10e3) });
  const a = auth.refresh();
  const b = auth.refresh();
  const c = auth.getAccessToken();
  await auth.signOut();
  gate.resolve();
  assert.deepEqual(await Promise.all([a, b, c]), [false, false, '']);
  assert.deepEqual(svc.calls.map((x) => x.path), ['auth/refresh', 'auth/sign-out']);
  assert.equal(svc.calls[1].init.headers.authorization, 'Bearer acc1');
  assert.equal(ls.getItem(SESSION_KEY), null, 'the late answer did not bring the session back');
});

test('a refresh renews the session; 401 ends it and the account link, no answer keeps it', async () => {
  const answers = { ok: { body: sessionJson(2, 3600e3) }, gone: { status: 401, body: { error: 'session_ended', message: 'x' } } };
  let ans = 'ok';
  const { auth, ended } = setup(() => { if (ans === 'offline') throw new TypeError('Failed to fetch'); return answers[ans]; }, { stored: sessionJson(1, 10e3) });
  assert.equal(await auth.refresh(), true);
  assert.equal(await auth.getAccessToken(), 'acc2');
  ans = 'offline';
  assert.equal(await auth.refresh(), false);
  assert.equal(auth.signedIn(), true);
  ans = 'gone';
  assert.equal(await auth.refresh(), false);
  assert.equal(auth.signedIn(), false);
  assert.deepEqual(ended, [1]);
});

test('a token due in 30 seconds is renewed before it is handed out; one due in two minutes is not', async () => {
  for (const [dueMs, want, refreshes] of [[30e3, 'acc2', 1], [120e3, 'acc1', 0], [undefined, 'acc2', 1]]) {
    const { auth, svc } = setup(() => ({ body: sessionJson(2, 3600e3) }), { stored: sessionJson(1, dueMs) });
    assert.equal(await auth.getAccessToken(), want, String(dueMs));
    assert.equal(svc.calls.length, refreshes);
  }
});

test('a change in another window reaches onChange with the session as now stored', () => {
  const { auth, ls, seen } = setup(() => ({}));
  ls.setItem(SESSION_KEY, JSON.stringify(sessionJson(1, 3600e3)));
  auth.storageChanged();
  ls.removeItem(SESSION_KEY);
  auth.storageChanged();
  assert.deepEqual(seen.map((v) => v && v.email), ['pastor@example.org', null]);
});
