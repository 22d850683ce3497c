// The Profile window and the sign-in panel against the real service. Screenshots of
// both Account states and the Sync card go to build/screenshots/ in each theme, wide
// and at a phone's width.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { openApp, root } from './harness.mjs';
import { startService, svcPath } from './account-devices.mjs';

const skip = !existsSync(svcPath) && 'service not built';
const shots = join(root, 'build/screenshots');
let svc, app, page;

before(async () => {
  if (skip) return;
  mkdirSync(shots, { recursive: true });
  svc = await startService();
  app = await openApp();
  page = app.page;
  await page.waitForSelector('#nav.grouped');
});

after(async () => {
  if (app) {
    await app.close();
    assert.deepEqual(app.pageErrors.map(String), []);
  }
  if (svc) await svc.stop();
});

const still = () => page.waitForFunction(() => document.getAnimations()
  .filter((a) => a.effect && Number.isFinite(a.effect.getComputedTiming().endTime))
  .every((a) => a.playState !== 'running'));

async function screens(name) {
  for (const [w, h] of [[1400, 900], [390, 844]]) {
    await page.setViewportSize({ width: w, height: h });
    for (const theme of ['dark', 'light', 'hcl', 'hcd']) {
      await page.evaluate((t) => { window.cfg.theme = t; window.applyCfg(); }, theme);
      for (const card of ['account', 'sync']) {
        await page.evaluate((c) => window.QVXProfile.open(c), card);
        await still();
        await page.screenshot({ path: join(shots, `profile-${name}-${card}-${theme}-${w}.png`) });
      }
    }
  }
  await page.setViewportSize({ width: 1400, height: 900 });
  await page.evaluate(() => { window.cfg.theme = 'dark'; window.applyCfg(); });
}

const visibleCard = () => page.$$eval('#profileDlg .pf-card', (cs) => cs.filter((c) => !c.classList.contains('pf-off') && c.getClientRects().length && c.offsetHeight > 1).map((c) => c.id));

test('the Profile window: Account chosen on a wide window, list and card in turn on a narrow one', { skip }, async () => {
  await page.click('#navg-profile');
  if (await page.isVisible('#navc-nav-profile')) await page.click('#navc-nav-profile');
  await page.waitForSelector('#profileDlg[open]');
  assert.deepEqual(await visibleCard(), ['pf-account']);
  assert.equal(await page.$eval('#pf-account .pf-chip', (c) => c.textContent), 'Not signed in');
  assert.deepEqual(await page.$$eval('#profileDlg .pf-item .pf-name', (n) => n.map((x) => x.textContent)), ['Account', 'Sync & backup', 'Privacy & contact']);
  assert.match(await page.$eval('#pf-devsync', (b) => b.textContent), /Not signed in: sync starts once you sign in/);
  await page.evaluate(() => window.QVXProfile.close());

  await page.setViewportSize({ width: 700, height: 800 });
  await page.evaluate(() => window.QVXProfile.open());
  assert.deepEqual(await visibleCard(), []);
  assert.equal(await page.isVisible('.pf-hint'), false, 'the list alone fills a narrow window');
  await page.click('.pf-item[data-card="privacy"]');
  assert.equal(await page.isVisible('.pf-list'), false);
  assert.equal(await page.textContent('.pf-back'), '‹ Profile');
  assert.match(await page.textContent('#pf-privacy'), /only your e-mail address and the code/);
  await page.click('.pf-back');
  assert.equal(await page.isVisible('.pf-list'), true);
  await page.evaluate(() => window.QVXProfile.close());
  await page.setViewportSize({ width: 1400, height: 900 });

  // Focus reaching a card chooses it, so other features can point into the window.
  await page.evaluate(() => window.QVXProfile.open('privacy'));
  await page.evaluate(() => document.getElementById('pfName').focus());
  assert.deepEqual(await visibleCard(), ['pf-account']);
  await page.evaluate(() => window.QVXProfile.close());
});

test('the sign-in panel sits inside the open window; Escape closes only the panel', { skip }, async () => {
  await page.evaluate(() => window.QVXProfile.open('account'));
  const settled = page.evaluate(() => window.QVXAuth.openSignIn('').then((v) => v, (e) => 'failed: ' + e.message));
  await page.waitForSelector('.si-panel:popover-open');
  assert.equal(await page.$eval('.si-panel', (p) => p.parentElement.id), 'profileDlg');
  await page.click('.si-panel button:has-text("Send code")');
  assert.equal(await page.textContent('.si-msg'), 'Enter your e-mail address.');
  await page.keyboard.press('Escape');
  assert.equal(await settled, 'failed: cancelled');
  assert.equal(await page.$eval('#profileDlg', (d) => d.open), true);
  await page.evaluate(() => window.QVXProfile.close());
});

test('signed out and signed in, in every theme', { skip }, async () => {
  await page.evaluate(() => window.QVXProfile.save({ email: 'pastor@example.org', displayName: 'Ann' }));
  await screens('signed-out');
  await page.evaluate(() => window.QVXProfile.close());

  // Sign in through the panel, on the page itself.
  const settled = page.evaluate(() => window.QVXAuth.openSignIn('pastor@example.org'));
  await page.waitForSelector('.si-panel:popover-open');
  assert.equal(await page.$eval('.si-panel', (p) => p.parentElement.tagName), 'BODY');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Send code');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.si-panel input[inputmode="numeric"]', { state: 'visible' });
  await page.fill('.si-panel input[inputmode="numeric"]', svc.code('pastor@example.org'));
  await page.keyboard.press('Enter');
  const view = await settled;
  assert.equal(view.email, 'pastor@example.org');
  assert.equal(await page.$('.si-panel'), null);

  await page.evaluate(() => window.QVXProfile.open('account'));
  assert.equal(await page.$eval('#pf-account .pf-chip', (c) => c.textContent), 'Signed in');
  assert.equal(await page.$eval('#pf-account .pf-initial', (c) => c.textContent), 'A');
  assert.match(await page.$eval('#pf-devsync', (b) => b.textContent), /^Sync your sermonsConnected\. This device: computer\. Last download: /);
  await screens('signed-in');
});
