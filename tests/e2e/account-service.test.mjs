// The page talks to our own service on loopback: CORS, a sign-in code from the
// outbox, and the session it answers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { openApp } from './harness.mjs';
import { startService, svcPath } from './account-devices.mjs';

test('the page signs in against the local service with the code from its outbox', { skip: !existsSync(svcPath) && 'service not built' }, async () => {
  const svc = await startService();
  const app = await openApp();
  try {
    const { page } = app;
    assert.equal(await page.evaluate(() => window.QVXBackend.base()), 'http://127.0.0.1:8787/functions/v1');
    const langs = await page.evaluate(() => window.QVXBackend.call('lang/list', { method: 'GET' }));
    assert.equal(langs.ok, true);
    assert.ok(Array.isArray(langs.data.packs));

    const sent = await page.evaluate(() => window.QVXBackend.call('auth/send-code', { body: { email: 'pastor@example.org' } }));
    assert.equal(sent.ok, true, sent.message);
    const mails = readdirSync(join(svc.data, 'outbox'));
    assert.equal(mails.length, 1);
    const code = /\b(\d{6})\b/.exec(readFileSync(join(svc.data, 'outbox', mails[0]), 'utf8'))[1];

    const wrong = await page.evaluate(() => window.QVXBackend.call('auth/verify-code', { body: { email: 'pastor@example.org', code: '000000' } }));
    assert.equal(wrong.ok, false);
    assert.ok(wrong.message.length > 0);

    const session = await page.evaluate((c) => window.QVXBackend.call('auth/verify-code', { body: { email: 'pastor@example.org', code: c } }), code);
    assert.equal(session.ok, true, session.message);
    assert.equal(session.data.user.email, 'pastor@example.org');
    assert.ok(!Number.isNaN(Date.parse(session.data.expiresAt)));

    const list = await page.evaluate((t) => window.QVXBackend.call('backup/list', { body: {}, token: t }), session.data.accessToken);
    assert.equal(list.ok, true, list.message);
    assert.deepEqual(list.data.snapshots, []);
  } finally {
    await app.close();
    await svc.stop();
  }
});
