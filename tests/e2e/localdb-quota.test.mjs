// A real quota failure in Chromium. Quota is enforced only for a profile on disk,
// so this file runs its own persistent browser profile.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { appUrl, startLauncher, chromiumArgs } from './harness.mjs';
import { waitLoaded, seed, recordSay, said, sermonsOf } from './library-seed.mjs';

const FAILED = 'This device couldn’t save your last change (storage may be full). Please make a backup.';

test('a write refused for lack of space rolls back, is reported, and the next save stores it', async () => {
  const launcher = await startLauncher();
  const dir = mkdtempSync(join(tmpdir(), 'vq-profile-'));
  const ctx = await chromium.launchPersistentContext(dir, { executablePath: '/usr/bin/chromium', args: chromiumArgs, headless: true });
  try {
    const page = await ctx.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e));
    // The quota is taken when the database opens, so it is lowered before the page loads.
    const cdp = await ctx.newCDPSession(page);
    const origin = new URL(appUrl).origin;
    await cdp.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: 200000 });
    await page.goto(appUrl);
    await seed(page, { sermons: sermonsOf(3) });
    await recordSay(page);
    // Something else fills the space first, as on a full disk: chunks until the browser
    // refuses one, so the quota's own count of the space in use is certainly full.
    const filled = await page.evaluate(() => new Promise((resolve) => {
      const req = indexedDB.open('filler');
      req.onupgradeneeded = () => req.result.createObjectStore('s');
      req.onsuccess = () => {
        const db = req.result;
        const put = (n) => {
          const tx = db.transaction('s', 'readwrite');
          tx.objectStore('s').put(crypto.getRandomValues(new Uint8Array(20000)), n);
          tx.oncomplete = () => (n < 100 ? put(n + 1) : (db.close(), resolve(false)));
          tx.onabort = () => { db.close(); resolve(true); };
        };
        put(1);
      };
    }));
    assert.equal(filled, true, 'the filler reached the quota');
    const accepted = await page.evaluate(async () => {
      window.sermons.push({ id: 'big', title: 'Big sermon', notes: 'x'.repeat(300000), preached: [] });
      const ok = window.lsSave();
      await window.LocalDB.flush();
      return ok;
    });
    assert.equal(accepted, true, 'the write was accepted before the browser refused it');
    assert.deepEqual(await said(page), [FAILED]);
    assert.equal(await page.evaluate(() => window.storageFailed), true);
    const stored = await page.evaluate(async () => (await window.LocalDB.exportAll()).sermons.map((r) => r.id));
    assert.deepEqual(stored.sort(), ['s1', 's2', 's3'], 'nothing half-written');
    assert.equal(await page.evaluate(() => window.sermons.length), 4, 'the list keeps the new sermon');

    await cdp.send('Storage.overrideQuotaForOrigin', { origin });
    const retried = await page.evaluate(async () => {
      window.storageFailed = false;
      window.lsSave();
      await window.LocalDB.flush();
      return !window.storageFailed;
    });
    assert.equal(retried, true, 'the next save writes the same change again');
    await page.reload();
    await waitLoaded(page);
    assert.equal(await page.evaluate(() => window.sermons.find((s) => s.id === 'big')?.notes.length), 300000);
    assert.deepEqual(errors, []);
  } finally {
    await ctx.close();
    await launcher.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

