// The Community Library against the real service: a sermon submitted by a signed-in
// user waits for review (seen only by its submitter), is approved with the admin
// command, listed, previewed and downloaded with its outline and manuscript; entries
// with links or code never get in; without the service the sample catalogue shows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { startService, startLauncher, device, svcPath, SVC_BASE } from './account-devices.mjs';

const EMAIL = 'pastor@example.org';
const skip = !existsSync(svcPath) && 'service not built';
let svc, launcher, pc, page;
const heads = [];

before(async () => {
  if (skip) return;
  svc = await startService();
  launcher = await startLauncher();
  pc = device('pc');
  await pc.open((ctx) => {
    ctx.on('request', (r) => { if (r.url().includes('/community/')) heads.push({ url: r.url(), headers: r.headers() }); });
  });
  page = pc.page;
  // A mail link is a navigation: keep it here and remember it.
  await page.evaluate(() => {
    // every message said, so a later one cannot hide an earlier one from the test
    window.__said = [];
    const say = window.say;
    window.say = (m, ...rest) => { window.__said.push(String(m)); return say(m, ...rest); };
    window.__mail = [];
    document.addEventListener('click', (e) => {
      const a = e.target && e.target.closest && e.target.closest('a[href^="mailto:"]');
      if (a) { e.preventDefault(); window.__mail.push(a.href); }
    }, true);
  });
});

after(async () => {
  if (pc) await pc.dispose();
  if (launcher) await launcher.stop();
  if (svc) await svc.stop();
});

async function apiToken(email) {
  const post = (path, body) => fetch(SVC_BASE + '/' + path, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) }).then((r) => r.json());
  await post('auth/send-code', { email });
  return (await post('auth/verify-code', { email, code: svc.code(email) })).accessToken;
}

const listed = async (token) => {
  const r = await fetch(SVC_BASE + '/community/sermons', { headers: token ? { authorization: 'Bearer ' + token } : {} });
  return (await r.json()).items.map((e) => e.title);
};

async function submit(entry) {
  return page.evaluate(async (e) => {
    const token = await window.QVXAuth.getAccessToken();
    const owner = JSON.parse(localStorage.getItem('tv_community_cfg')).owner;
    // shared from another device of this person unless the entry names its owner
    const r = await window.QVXBackend.call('community/submit', { body: { entry: { owner: 'OtherDevice42', ...e, ...(e.owner === 'mine' ? { owner } : {}) } }, token });
    return r.data.id;
  }, entry);
}

async function enter() {
  await page.evaluate(() => window.showView('community'));
  await page.waitForSelector('#view-community[aria-busy="false"]', { timeout: 20000 });
}
const rowTitles = () => page.$$eval('#view-community .cm-row .cm-tt', (els) => els.map((e) => e.textContent));
const rowOf = (title) => page.locator('#view-community .cm-row', { hasText: title });
async function toast(text) {
  try {
    await page.waitForFunction((t) => window.__said.some((m) => m.includes(t)), text, { timeout: 15000 });
  } catch (e) {
    throw new Error('not said: ' + text + '\nsaid: ' + (await page.evaluate(() => window.__said.join('\n'))));
  }
}

const BODY = {
  passage: 'Luke 15:11-32', topics: 'Grace; grace, Hope', series: ['Parables'], type: 'Expository',
  summary: 'The father runs to meet the son.', author: 'Ann Preacher', church: 'St Luke',
  studio: { o: { intro: 'Begin here', points: [{ t: 'The far country', refs: 'Luke 15:13' }], conclusion: '' }, ms: '<p>The father saw him far off.</p><p>He ran.</p>' },
};

test('a submission waits for review, is approved, listed, previewed and downloaded once', { skip }, async () => {
  await page.evaluate(async (email) => { await window.QVXAuth.sendCode(email); }, EMAIL);
  await page.evaluate(async ([email, code]) => { await window.QVXAuth.verifyCode(email, code); }, [EMAIL, svc.code(EMAIL)]);
  await enter();
  const mine = await submit({ title: 'Awaiting One', passage: 'Psalm 23', owner: 'mine' });
  const id = await submit({ title: 'The Running Father', ...BODY });

  // pending: this browser's own share is listed and marked; nobody else sees either
  await enter();
  assert.deepEqual(await rowTitles(), ['Awaiting One']);
  assert.equal(await rowOf('Awaiting One').locator('.cm-pending').textContent(), 'Awaiting review');
  assert.equal(await rowOf('Awaiting One').locator('.cm-own').textContent(), 'Shared by you');
  assert.deepEqual(await listed(''), []);
  assert.deepEqual(await listed(await apiToken('other@example.org')), []);
  assert.ok(mine);

  await svc.admin('community', 'approve', id);
  const bad = {
    link: await submit({ title: 'Linked', passage: 'John 1', summary: 'More at www.example.com today.' }),
    js: await submit({ title: 'Scripted link', passage: 'John 2', studio: { ms: '<p>click</p><p>javascript:alert(1)</p>' } }),
    tag: await submit({ title: 'Script tag', passage: 'John 3', studio: { ms: '<p>hi</p><script>alert(1)</script>' } }),
  };
  for (const x of Object.values(bad)) await svc.admin('community', 'approve', x);
  await page.evaluate(() => {
    window.sermons.push({ id: 'same1', title: 'Scripted Link', scripture: 'john 2', cats: [], series: [], hymns: [], preached: [], _raw: [] });
    window.lsSave();
  });

  await enter();
  assert.deepEqual((await rowTitles()).sort(), ['Awaiting One', 'Script tag', 'Scripted link', 'The Running Father'], 'the entry with a web address is not listed');
  assert.equal(await page.textContent('#view-community .cm-src'), 'Shared sermons from churches everywhere. Every share is checked and reviewed before it appears.');
  assert.equal(await rowOf('The Running Father').locator('.cm-pending').count(), 0);

  // preview and download
  await rowOf('The Running Father').click();
  await page.waitForSelector('#cmPreview[open]');
  assert.match(await page.textContent('#cmPreview .cm-pline'), /^📖 Luke 15:11-32 · Ann Preacher · St Luke · Expository · /);
  assert.equal(await page.textContent('#cmPreview .cm-pres'), '📝 Outline + 📄 Manuscript');
  assert.equal(await page.textContent('#cmPreview .cm-psum'), 'The father runs to meet the son.');
  await page.click('#cmPreview button:has-text("Download to Library")');
  await toast('“The Running Father” was added to your library with its outline and manuscript.');
  const got = await page.evaluate(async (eid) => {
    const s = window.sermons.find((x) => x.cmFrom && x.cmFrom.id === eid);
    const st = s ? await window.stuShareRead(s.id) : null;
    return s && { cats: s.cats, notes: s.notes, ms: st && st.ms, intro: st && st.o && st.o.intro };
  }, id);
  assert.deepEqual(got.cats, ['Grace', 'Hope']);
  assert.match(got.notes, /^Downloaded from the Community Library on .+ \(Ann Preacher, St Luke\)\.$/);
  assert.match(got.ms, /The father saw him far off/);
  assert.equal(got.intro, 'Begin here');
  await page.waitForSelector('#cmPreview .cm-state:has-text("✓ Downloaded")');
  const count = await page.evaluate(() => window.sermons.length);
  await page.click('#cmPreview button:has-text("✕ Close")');
  await rowOf('The Running Father').click();
  assert.equal(await page.locator('#cmPreview button:has-text("Download")').count(), 0, 'a second download is not offered');
  assert.equal(await page.evaluate(() => window.sermons.length), count);
  await page.click('#cmPreview button:has-text("✕ Close")');

  // the same title and passage asks first; declined, nothing is added
  await rowOf('Scripted link').click();
  await page.click('#cmPreview button:has-text("Download a copy")');
  await page.waitForSelector('#askDlg[open]');
  assert.match(await page.textContent('#askQ'), /^A sermon called “Scripted link” with the same passage is already in your library\./);
  await page.click('#askYes');
  await toast('This sermon was not opened: it contains computer code or a hidden file.');
  await page.click('#cmPreview button:has-text("✕ Close")');

  await rowOf('Script tag').click();
  await page.click('#cmPreview button:has-text("Download to Library")');
  await toast('This sermon was not opened: it contains computer code or a hidden file.');
  await page.click('#cmPreview button:has-text("✕ Close")');
  assert.equal(await page.evaluate(() => window.sermons.length), count, 'nothing with code got in');
  assert.equal(await page.evaluate(() => document.querySelectorAll('script:not([src])').length > 0 && [...document.querySelectorAll('script')].some((s) => s.textContent.includes('alert(1)'))), false);

  // network: catalogue reads carry no cookie; the full read sends no token
  const full = heads.filter((r) => /\/community\/sermons\/./.test(r.url));
  assert.ok(full.length >= 1);
  assert.ok(full.every((r) => !r.headers.authorization && !r.headers.cookie));
  assert.ok(heads.every((r) => !r.headers.cookie));
});

test('filters, sorting headings and the e-mail submission draft', { skip }, async () => {
  await enter();
  await page.selectOption('#view-community select[aria-label="All topics"]', 'Hope');
  assert.deepEqual(await rowTitles(), ['The Running Father']);
  assert.equal(await page.textContent('#view-community .cm-count'), '1 of 4 shared sermons');
  assert.equal(await page.isVisible('#view-community .cm-clear'), true);
  await page.click('#view-community .cm-clear');
  assert.equal(await page.textContent('#view-community .cm-count'), '4 shared sermons');
  await page.click('#view-community button[data-sort="bible"]');
  assert.deepEqual(await rowTitles(), ['Awaiting One', 'The Running Father', 'Scripted link', 'Script tag']);
  await page.click('#view-community button[data-sort="bible"]');
  assert.deepEqual(await rowTitles(), ['Script tag', 'Scripted link', 'The Running Father', 'Awaiting One']);
  await page.click('#view-community .cm-mine');
  assert.deepEqual(await rowTitles(), ['Awaiting One']);
  await page.click('#view-community .cm-mine');
  await page.fill('#view-community .cm-search', 'running');
  await page.waitForFunction(() => document.querySelectorAll('#view-community .cm-row').length === 1);
  await page.fill('#view-community .cm-search', '');

  // the submit picker offers the e-mail draft as its other way
  await page.click('#view-community .cm-submit');
  await page.waitForSelector('#msPick[open]');
  await page.click('#msPick >> text=✉️ Send it by e-mail instead');
  const href = await page.evaluate(() => window.__mail[0]);
  assert.match(href, /^mailto:[^?]+\?subject=Community%20Library%20sermon%20submission&body=Please%20fill%20in/);
  await toast('Opening your email app… If nothing opens, email your sermon to ');

  // a full read that fails says the outline and manuscript did not come; a refused save
  // puts the list back
  const lost = await submit({ title: 'Lost Body', passage: 'Mark 2', studio: { o: { intro: 'Intro' } } });
  const refused = await submit({ title: 'No Room', passage: 'Mark 3' });
  for (const x of [lost, refused]) await svc.admin('community', 'approve', x);
  await enter();
  await page.route('**/community/sermons/' + lost, (r) => r.abort());
  await rowOf('Lost Body').click();
  await page.click('#cmPreview button:has-text("Download to Library")');
  await toast('“Lost Body” was added to your library. The outline and manuscript could not be downloaded.');
  await page.click('#cmPreview button:has-text("✕ Close")');
  const before = await page.evaluate(() => window.sermons.length);
  await page.evaluate(() => { window.__committed = window.libCommitted; window.libCommitted = async () => false; });
  await rowOf('No Room').click();
  await page.click('#cmPreview button:has-text("Download to Library")');
  await toast('Couldn’t download: this browser has no storage space left.');
  await page.evaluate(() => { window.libCommitted = window.__committed; });
  assert.equal(await page.evaluate(() => window.sermons.length), before);
  assert.equal(await page.evaluate(() => window.sermons.some((x) => x.title === 'No Room')), false);
  await page.click('#cmPreview button:has-text("✕ Close")');

  // signed out, the list call carries no token: the own pending entry is gone
  await page.evaluate(() => window.QVXAuth.signOut());
  await enter();
  assert.deepEqual((await rowTitles()).sort(), ['Lost Body', 'No Room', 'Script tag', 'Scripted link', 'The Running Father']);
  const last = heads.filter((r) => /\/community\/sermons$/.test(r.url)).pop();
  assert.equal(last.headers.authorization, undefined);
});

test('with the service stopped, the warning line and the six samples', { skip }, async () => {
  await svc.stop();
  svc = null;
  await enter();
  assert.equal(await page.textContent('#view-community .cm-src'), '⚠ Couldn’t reach the Community Library (no connection). Showing the preview catalog on this device instead.');
  assert.equal((await rowTitles()).length, 6);
  assert.equal(await page.locator('#view-community .cm-sample').count(), 6);
  assert.equal(pc.errors.length, 0, pc.errors.join('\n'));
});
