// A computer and a phone of one person, signed in to the same account: the library
// and its manuscripts follow between them through the service, newest edit winning,
// and nothing private leaves either device.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { startService, startPhoneHost, startLauncher, device, svcPath, SVC_BASE } from './account-devices.mjs';

const EMAIL = 'pastor@example.org';
const skip = !existsSync(svcPath) && 'service not built';
let svc, launcher, phoneHost, pc, phone;

before(async () => {
  if (skip) return;
  svc = await startService();
  launcher = await startLauncher();
  phoneHost = await startPhoneHost();
  pc = device('pc');
  phone = device('phone', { phone: true });
});

after(async () => {
  for (const d of [pc, phone]) if (d) await d.dispose();
  if (phoneHost) await phoneHost.close();
  if (launcher) await launcher.stop();
  if (svc) await svc.stop();
});

// On a failure, what each device's sync knew and logged: enough to tell a missed
// download from a refused adoption on a machine where this cannot be watched.
const explained = (fn) => async (t) => {
  try {
    await fn(t);
  } catch (e) {
    for (const d of [pc, phone]) {
      if (!d) continue;
      let state = 'closed';
      if (d.page) state = await d.page.evaluate(() => JSON.stringify({ sync: localStorage.getItem('qvx_devsync_v1'), onLine: navigator.onLine })).catch((x) => String(x));
      console.error(`--- ${d.name}: ${state}\n${d.console.slice(-40).join('\n')}\n${d.requests.slice(-40).map((r) => r.method + ' ' + r.url).join('\n')}`);
    }
    throw e;
  }
};

// Signs in through the Profile window's Account card with the code from the outbox.
async function signIn(dev, email = EMAIL) {
  const { page } = dev;
  await page.evaluate(() => window.QVXProfile.open('account'));
  await page.fill('#pfEmail', email);
  for (;;) {
    await page.click('#pf-account button:has-text("Send code")');
    await page.waitForFunction(() => !/^Sending/.test(document.querySelector('#pf-account .pf-msg').textContent));
    const msg = await page.$eval('#pf-account .pf-msg', (m) => m.textContent);
    // The service allows one code per address every 30 seconds: wait as a person would.
    const wait = /wait (\d+) seconds/.exec(msg);
    if (!wait) break;
    await page.waitForTimeout((Number(wait[1]) + 1) * 1000);
  }
  await page.waitForSelector('#pfCode', { state: 'visible', timeout: 5000 });
  await page.fill('#pfCode', svc.code(email).slice(0, 3) + ' ' + svc.code(email).slice(3));
  await page.click('#pf-account button:has-text("Sign in")');
  await page.waitForFunction(() => document.querySelector('#pf-account .pf-msg').textContent === '✔ Signed in.');
  await page.evaluate(() => window.QVXProfile.close());
}

const addSermon = (page, s, ms) => page.evaluate(async ([rec, html]) => {
  window.sermons.push({ cats: [], series: [], hymns: [], preached: [], _raw: [], ...rec });
  window.lsSave();
  await window.LocalDB.flush();
  if (html) await window.stuShareWrite(rec.id, { ms: html });
}, [s, ms]);

const sermonTitles = (page) => page.evaluate(() => window.sermons.map((s) => s.title).sort());
const manuscript = (page, id) => page.evaluate((sid) => window.stuShareRead(sid).then((r) => (r ? r.ms : null)), id);
const event = (page, id) => page.evaluate((eid) => window.eventList.find((e) => e.id === eid) || null, id);
const toastSeen = (page, text) => page.waitForFunction((t) => {
  const el = document.getElementById('toast');
  return !!el && el.textContent.includes(t);
}, text, { timeout: 15000 });

// What went to the service, as parsed bodies.
const sent = (dev, path) => dev.requests.filter((r) => r.url === SVC_BASE + '/' + path && r.method === 'POST').map((r) => JSON.parse(r.body));

test('a computer and a phone share the library through the account, with nothing private leaving', { skip }, explained(async () => {
  // The phone was used on its own before; its records give way to the account's copy.
  await phone.open();
  await addSermon(phone.page, { id: 'phone-only', title: 'Phone draft' });
  await phone.close();

  const pcPage = await pc.open();
  await signIn(pc);
  const auth = sent(pc, 'auth/send-code').concat(sent(pc, 'auth/verify-code'));
  assert.deepEqual(auth.map((b) => Object.keys(b).sort().join()), ['email', 'code,email']);
  assert.equal(sent(pc, 'auth/verify-code')[0].code.length, 6, 'the code goes without the space typed in it');

  await addSermon(pcPage, { id: 'S1', title: 'Grace Abounds', notes: 'outline' }, '<p>In the beginning was grace.</p>');
  await pcPage.evaluate(() => window.saveEvent({
    id: 'V1', date: '2026-03-02', visit: true, notes: 'Prayed about the surgery',
    visit_info: { who: 'Ann Lee', address: '12 Hill Road', contact: '555-0101', reason: 'Hospital' },
  }));
  await pcPage.evaluate(() => window.LocalDB.flush());
  const written = await event(pcPage, 'V1');
  await pc.close();

  const phonePage = await phone.open();
  await signIn(phone);
  // Signing in does not pull by itself: the next opening does. It opens beside the
  // signed-in window, which has not been left yet, so the phone's own draft has not
  // gone up and the opening adopts the account's copy (a draft uploaded on leaving
  // would rightly stay; whether a closing page's request gets out is up to the browser).
  await phone.reopen();
  await toastSeen(phone.page, '☁️ Updated from your other device (');
  assert.deepEqual(await sermonTitles(phone.page), ['Grace Abounds'], 'the phone’s earlier record was replaced');
  assert.equal(await manuscript(phone.page, 'S1'), '<p>In the beginning was grace.</p>');
  assert.deepEqual(await phone.page.evaluate(() => { const d = JSON.parse(localStorage.getItem('qvx_devsync_v1')); return [d.kind, d.everPc, d.adopted]; }), ['phone', false, true]);
  const v = await event(phone.page, 'V1');
  assert.deepEqual(v.visit_info, { who: 'Ann Lee' });
  assert.equal(v.notes, undefined);
  void phonePage;

  // The phone renames the visited person; the computer keeps the address and notes.
  await phone.page.evaluate(() => {
    const ev = { ...window.eventList.find((e) => e.id === 'V1') };
    ev.visit_info = { ...ev.visit_info, who: 'Ann Lee-Smith' };
    window.saveEvent(ev);
  });
  await phone.page.evaluate(() => window.LocalDB.flush());
  await phone.close();

  await pc.open();
  await toastSeen(pc.page, '☁️ Updated from your other device (');
  const back = await event(pc.page, 'V1');
  assert.deepEqual(back.visit_info, { ...written.visit_info, who: 'Ann Lee-Smith' });
  assert.equal(back.visit_info.address, '12 Hill Road');
  assert.equal(back.notes, 'Prayed about the surgery');

  // The phone never ran as a computer, so its first download could replace its library.
  const st = await pc.page.evaluate(() => JSON.parse(localStorage.getItem('qvx_devsync_v1')));
  assert.deepEqual([st.kind, st.everPc], ['pc', true]);

  // Privacy: no push carried visit details or anything that is not a library record,
  // and no device talked to any host but the service.
  if (!phone.page) await phone.open();
  for (const dev of [pc, phone]) {
    const all = await dev.fetches();
    const pushes = all.filter((r) => r.url.startsWith(SVC_BASE + '/sync/push'));
    assert.ok(pushes.length > 0, dev.name + ' pushed');
    for (const p of pushes) {
      for (const secret of ['12 Hill Road', '555-0101', 'Hospital', 'surgery', 'qvx_user_profile', 'profileId', 'tv_members', 'pin', 'accessToken']) {
        assert.equal(p.body.includes(secret), false, `${dev.name} sent ${secret}`);
      }
      const body = JSON.parse(p.body);
      for (const it of body.items || []) assert.ok(['sermons', 'churches', 'categories', 'stories', 'events', 'projects', 'series'].includes(it.c));
    }
    // Tokens and codes never reach the console.
    const session = await dev.page.evaluate(() => JSON.parse(localStorage.getItem('qvx_session_v1')));
    const codes = all.filter((r) => r.url.endsWith('/auth/verify-code')).map((r) => JSON.parse(r.body).code);
    for (const secret of [session.accessToken, session.refreshToken, ...codes]) {
      assert.equal(dev.console.some((m) => m.includes(secret)), false, dev.name + ' logged a token or code');
    }
    const hosts = new Set(all.concat(dev.requests).map((r) => new URL(r.url).origin));
    hosts.delete(new URL(dev.url).origin);
    assert.deepEqual([...hosts], ['http://127.0.0.1:8787'], dev.name + ' talked to no other host');
  }
}));

const edit = (page, id, patch) => page.evaluate(async ([sid, p]) => {
  Object.assign(window.sermons.find((s) => s.id === sid), p);
  window.lsSave();
  await window.LocalDB.flush();
}, [id, patch]);
const syncNow = async (page) => {
  await page.evaluate(() => window.QVXProfile.open('sync'));
  await page.click('#pf-devsync button');
  await page.waitForFunction(() => /Synced|Updated|failed|tried again/.test(document.querySelector('#pf-devsync .pf-msg').textContent));
  return page.$eval('#pf-devsync .pf-msg', (m) => m.textContent);
};

test('edits travel both ways, a deletion takes the manuscript, an edit just before closing arrives', { skip }, explained(async () => {
  if (phone.page) await phone.close();
  await edit(pc.page, 'S1', { title: 'Grace (computer)' });
  await addSermon(pc.page, { id: 'S2', title: 'Hope' }, '<p>Hope text</p>');
  await pc.close();

  await phone.open();
  await toastSeen(phone.page, 'Updated from your other device');
  assert.deepEqual(await sermonTitles(phone.page), ['Grace (computer)', 'Hope']);
  await edit(phone.page, 'S1', { title: 'Grace (phone)' });
  await phone.page.evaluate(() => window.stuShareWrite('S2', { ms: '<p>Hope, edited on the phone</p>' }));
  await phone.page.evaluate(() => window.delSermon('S1'));
  await phone.page.waitForTimeout(1000);
  await phone.close();

  await pc.open();
  await toastSeen(pc.page, 'Updated from your other device');
  assert.deepEqual(await sermonTitles(pc.page), ['Hope']);
  assert.equal(await manuscript(pc.page, 'S1'), null, 'the deletion took the manuscript');
  assert.equal(await pc.page.evaluate(() => new Promise((resolve) => {
    const req = indexedDB.open('tv_studio', 1);
    req.onsuccess = () => { const g = req.result.transaction('studio').objectStore('studio').get('S1'); g.onsuccess = () => resolve(g.result || null); };
  })), null);
  assert.equal(await manuscript(pc.page, 'S2'), '<p>Hope, edited on the phone</p>');

  // Nothing new: "Sync devices now" uploads and says so.
  assert.equal(await syncNow(pc.page), '✔ Synced. Your other device gets these changes when it opens.');
}));

test('after the service copy is reset everything is sent again; another account starts complete; every window follows a sign-in', { skip }, explained(async () => {
  await svc.admin('sync', 'reset', EMAIL);
  await pc.close();
  await pc.open(); // the new epoch is seen here
  await edit(pc.page, 'S2', { notes: 'after the reset' });
  await addSermon(pc.page, { id: 'S3', title: 'Faith' });
  await pc.page.evaluate(() => window.QVXProfile.close());
  const before = (await pc.fetches()).length;
  assert.equal(await syncNow(pc.page), '✔ Synced. Your other device gets these changes when it opens.');
  const pushed = (await pc.fetches()).slice(before).filter((r) => r.url.endsWith('/sync/push')).flatMap((r) => JSON.parse(r.body).items);
  const stored = await pc.page.evaluate(async () => Object.values(await window.LocalDB.exportAll()).flat().length);
  assert.equal(pushed.length, stored, 'every stored record, tombstones included');

  // A second window of the computer follows a sign-out and a sign-in at once.
  const other = await pc.ctx.newPage();
  await other.goto(pc.url);
  await other.waitForFunction(() => window.loadedS === true);
  await other.evaluate(() => window.QVXProfile.open('account'));
  const chip = () => other.$eval('#pf-account .pf-chip', (c) => c.textContent);
  assert.equal(await chip(), 'Signed in');
  await pc.page.evaluate(() => window.QVXProfile.open('account'));
  await pc.page.click('#pf-account button:has-text("Sign out")');
  await other.waitForFunction(() => document.querySelector('#pf-account .pf-chip').textContent === 'Not signed in');
  await pc.page.evaluate(() => window.QVXProfile.close());
  await signIn(pc, 'second@example.org');
  await other.waitForFunction(() => document.querySelector('#pf-account .pf-chip').textContent === 'Signed in');
  await other.close();

  // The other account's first upload sends everything, and its transport state is its own.
  const before2 = (await pc.fetches()).length;
  assert.match(await syncNow(pc.page), /Synced/);
  const pushed2 = (await pc.fetches()).slice(before2).filter((r) => r.url.endsWith('/sync/push')).flatMap((r) => JSON.parse(r.body).items);
  assert.equal(pushed2.length, stored);
  const st = await pc.page.evaluate(() => JSON.parse(localStorage.getItem('qvx_supasync_v1')));
  assert.equal(st.user, await pc.page.evaluate(() => window.QVXAuth.session().userId));
}));

test('a download that ends after the library was read is merged into the open app, which reloads', { skip }, explained(async () => {
  // The computer changed the first account's library after the reset; the phone has not
  // seen it. Its first pull now answers only after the 8 s wait is over.
  let held = true;
  await phone.open(async (ctx) => {
    await ctx.route('**/functions/v1/sync/pull', async (route) => {
      if (held) { held = false; await new Promise((r) => setTimeout(r, 9500)); }
      await route.continue();
    });
  });
  assert.deepEqual(await sermonTitles(phone.page), ['Hope'], 'the library opened as it was');
  await toastSeen(phone.page, '☁️ Updated from your other device. Reloading…');
  await phone.page.waitForFunction(() => window.QVXDeviceSync && window.QVXDeviceSync.reloadedNow() && window.loadedS === true, null, { timeout: 20000 });
  assert.deepEqual(await sermonTitles(phone.page), ['Faith', 'Hope']);
  assert.equal(await phone.page.evaluate(() => window.sermons.find((s) => s.id === 'S2').notes), 'after the reset');
}));
