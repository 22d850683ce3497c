import { test } from 'node:test';
import assert from 'node:assert/strict';
import { appUrl } from './harness.mjs';
import { useShellApp } from './shell-app.mjs';

// A first start: no agreement stored, and the app's own default of asking for full
// screen at the first click.
const page = useShellApp({ agreeTerms: false, fullScreenAtStart: true });

const termsOpen = () => page.$eval('#termsDlg', (d) => d.open);
const fullScreen = () => page.evaluate(() => !!document.fullscreenElement);
const settle = () => page.evaluate(() => new Promise((r) => setTimeout(r, 100)));

test('the Terms window asks for agreement at the first start and cannot be dismissed', async () => {
  assert.equal(await termsOpen(), true);
  const form = await page.evaluate(() => {
    const shown = (id) => !document.getElementById(id).hidden;
    return {
      intro: document.getElementById('trcIntro').textContent,
      box: document.getElementById('trcBox').checked,
      agreeDisabled: document.getElementById('trcAgree').disabled,
      decline: shown('trcDecline'), close: shown('trcClose'),
    };
  });
  assert.deepEqual(form, { intro: 'Please read these terms and agree to them to use the app.', box: false, agreeDisabled: true, decline: true, close: false });

  await page.keyboard.press('Escape');
  await settle();
  assert.equal(await termsOpen(), true, 'Escape does nothing');
  await page.evaluate(() => document.getElementById('termsDlg').close());
  await settle();
  assert.equal(await termsOpen(), true, 'closed anyway, it opens again');

  await page.evaluate(() => { window.close = () => { window.closeAsked = true; }; });
  await page.click('#trcDecline');
  assert.equal(await page.evaluate(() => window.closeAsked), true, 'asks the browser to close the app window');
  assert.match(await page.$eval('#trcNote', (n) => n.textContent), /^You need to agree to the Terms, Rules, and Conditions to use Velquora\. Nothing in your library has been changed\./);
  assert.equal(await termsOpen(), true);

  await page.click('#trcBox');
  assert.equal(await page.$eval('#trcAgree', (b) => b.disabled), false);
  await page.click('#trcAgree');
  assert.equal(await termsOpen(), false);
  const rec = await page.evaluate(() => JSON.parse(localStorage.getItem('tv_trc')));
  assert.equal(rec.v, '2026-12-04');
  assert.ok(Math.abs(rec.at - Date.now()) < 60000);
  // Clicks made while a window was open did not ask for full screen.
  assert.equal(await fullScreen(), false);
});

test('with "Open in full screen" on, the first real click after the windows close enters full screen', async () => {
  await page.mouse.click(700, 500);
  await page.waitForFunction(() => !!document.fullscreenElement);
  assert.equal(await page.evaluate(() => document.body.classList.contains('fs-on')), true);
  await page.evaluate(() => document.exitFullscreen());
  await page.waitForFunction(() => !document.fullscreenElement);
  await page.mouse.click(700, 500);
  await settle();
  assert.equal(await fullScreen(), false, 'only once per load');

  // After a reload: clicks made by the page itself and modifier keys do not count.
  await page.reload();
  await page.waitForSelector('#nav.grouped');
  assert.equal(await termsOpen(), false, 'agreed already');
  await page.evaluate(() => document.getElementById('main').click());
  await page.keyboard.press('Shift');
  await page.keyboard.press('Escape');
  await settle();
  assert.equal(await fullScreen(), false);
  await page.keyboard.press('KeyA');
  await page.waitForFunction(() => !!document.fullscreenElement);
  await page.evaluate(() => document.exitFullscreen());
});

test('an agreement to an older version of the terms does not count', async () => {
  await page.evaluate(() => localStorage.setItem('tv_trc', JSON.stringify({ v: '2025-01-01', at: Date.now() })));
  await page.reload();
  await page.waitForSelector('#nav.grouped');
  assert.equal(await termsOpen(), true);
  await page.click('#trcBox');
  await page.click('#trcAgree');
  assert.equal(await termsOpen(), false);
});

test('the version label comes from the page file\'s first comment', async () => {
  assert.deepEqual(await page.$eval('#verLabel', (l) => [l.textContent, l.title]), ['V0.95', 'Velquora V0.95']);
  const serve = async (edit) => {
    await page.unroute(appUrl);
    await page.route(appUrl, async (route) => {
      const res = await route.fetch();
      route.fulfill({ response: res, body: edit(await res.text()) });
    });
    await page.goto(appUrl);
    await page.waitForSelector('#nav.grouped');
    return page.$eval('#verLabel', (l) => [l.textContent, l.title]);
  };
  assert.deepEqual(await serve((h) => h.replace('<!--QVX-VERSION: 0.95-->', '<!--QVX-VERSION: 1.2.3-beta-->')), ['V1.2.3-beta', 'Velquora V1.2.3-beta']);
  assert.deepEqual(await serve((h) => h.replace('<!--QVX-VERSION: 0.95-->', '<!-- built by hand --><!--QVX-VERSION: 2.0-->')), ['V2.0', 'Velquora V2.0']);
  assert.deepEqual(await serve((h) => h.replace('<!--QVX-VERSION: 0.95-->', '')), ['V0.95', 'Velquora V0.95']);
  assert.deepEqual(await serve((h) => h.replace('<!--QVX-VERSION: 0.95-->', '<!--QVX-VERSION: next-->')), ['V0.95', 'Velquora V0.95']);
  await page.unroute(appUrl);
  await page.goto(appUrl);
  await page.waitForSelector('#nav.grouped');
});

test('a pending factory reset empties storage before anything else runs', async () => {
  const PROBED = ['tv_studio', 'tv_local', 'tv_bible_notes', 'tv_lang_packs'];
  await page.evaluate(async (names) => {
    localStorage.setItem('sermons_v1', '[{"id":"s1","title":"Grace"}]');
    localStorage.setItem('tv_settings', '{"theme":"light","fs":1.5}');
    for (const name of names) {
      await new Promise((resolve, reject) => {
        const r = indexedDB.open(name, 50);
        r.onupgradeneeded = () => r.result.createObjectStore('probe').put('old record', 1);
        r.onsuccess = () => { r.result.close(); resolve(); };
        r.onerror = () => reject(r.error);
      });
    }
    sessionStorage.setItem('qvx_reset', '1');
    // A module that saves while the old page unloads.
    addEventListener('pagehide', () => localStorage.setItem('sermons_v1', '[{"id":"late"}]'));
  }, PROBED);
  await page.reload();
  await page.waitForSelector('#nav.grouped');
  const after = await page.evaluate(async (names) => {
    await window.factoryResetDone;
    const dbs = await indexedDB.databases();
    const probes = {};
    for (const name of names) {
      const listed = dbs.find((d) => d.name === name);
      probes[name] = listed ? listed.version < 50 : true;
    }
    return {
      pending: sessionStorage.getItem('qvx_reset'),
      sermons: localStorage.getItem('sermons_v1'),
      theme: document.documentElement.getAttribute('data-theme'),
      fs: window.cfg.fs,
      terms: document.getElementById('termsDlg').open,
      probes,
    };
  }, PROBED);
  assert.deepEqual(after, {
    pending: null, sermons: null, theme: 'dark', fs: 1, terms: true,
    probes: Object.fromEntries(PROBED.map((n) => [n, true])),
  });
  // Without the marker the next load keeps what is stored.
  await page.evaluate(() => localStorage.setItem('sermons_v1', '[]'));
  await page.reload();
  await page.waitForSelector('#nav.grouped');
  assert.equal(await page.evaluate(() => localStorage.getItem('sermons_v1')), '[]');
});
