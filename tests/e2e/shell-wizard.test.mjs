// The Setup wizard on fresh profiles: it opens by itself once on an empty library
// (never on a library in use or a phone), Escape counts as Skip, samples are added
// once, a refused save takes them out again, a refused church is told and not chosen,
// the folder import is learnt from the Auto Loader's result, and Finish stores the
// choices and goes to the role's page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { startLauncher, launchBrowser, appContext, appUrl, chromiumArgs, TERMS_AGREED } from './harness.mjs';
import { recordSay, said } from './library-seed.mjs';
import { axeViolations } from './axe.mjs';

let launcher;
let browser;
before(async () => {
  launcher = await startLauncher();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close().catch(() => {});
  await launcher?.stop();
});

// A fresh profile with the wizard left to itself; the test gets the page and its errors.
async function fresh(fnBody, { viewport, url = appUrl } = {}) {
  const context = await appContext(browser, { wizard: true, ...(viewport ? { viewport } : {}) });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  try {
    await page.goto(url);
    await fnBody(page);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
}

const record = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('tv_onboarding_v1') || 'null'));
const text = (page, sel) => page.$eval(sel, (el) => el.textContent.trim());
const wizardOpen = (page) => page.$eval('#wizDlg', (d) => d.open).catch(() => false);

async function toStep2(page) {
  await page.click('#wizNext');
  assert.equal(await text(page, '#wizStep'), 'Step 2 of 4 · Sermon folder and import');
}

async function addSamplesOnce(page) {
  await page.click('#wizStore-samples');
  await page.click('#wizSamples');
  await page.waitForFunction(() => document.querySelector('.toast-msg'));
}

test('a fresh profile gets the wizard by itself; Escape on step 2 skips it for good', async () => {
  await fresh(async (page) => {
    await page.waitForSelector('#wizDlg[open]', { timeout: 15000 });
    await recordSay(page);
    assert.equal(await text(page, '#wizStep'), 'Step 1 of 4 · Role, Bible and help');
    assert.equal(await page.$eval('#wizRole-all', (r) => r.checked), true, 'no record: All Tools');
    assert.equal(await page.evaluate(() => window.setupWizard.owns()), true);
    // The Bible list is the Bible panel's, without versions still to download.
    const offered = await page.$$eval('#wizBible option', (o) => o.map((x) => x.value));
    const panel = await page.evaluate(() => window.BiblePanel.verOpts.map((o) => o.id).filter((id) => !id.startsWith('dl:')));
    assert.deepEqual(offered, ['', ...panel]);
    assert.match(await page.$eval('#wizBible option', (o) => o.textContent), /^Keep current: /);
    await toStep2(page);
    await page.keyboard.press('Escape');
    assert.equal(await wizardOpen(page), false);
    assert.deepEqual(await said(page), ['Setup skipped. Run it any time from Settings → Appearance → Setup wizard.']);
    const rec = await record(page);
    assert.equal(rec.onboardingSkipped, true);
    assert.equal(rec.onboardingCompleted, false);
    assert.ok(rec.skippedAt > 0);
    await page.reload();
    await page.waitForFunction(() => window.loadedS === true);
    await page.waitForTimeout(2500);
    assert.equal(await wizardOpen(page), false, 'skipped: not again by itself');
    // Settings says so, and runs it again at step 1.
    await page.click('#nav-settings');
    await page.click('#setList [data-sec="set-appearance"]');
    await page.click('#set-app-wizard > summary');
    assert.match(await text(page, '#wizSetLine'), /^Setup was skipped on .+\. You can run it whenever you like\.$/);
    await page.click('#wizRun');
    assert.equal(await page.$eval('#settingsDlg', (d) => d.open), false);
    assert.equal(await text(page, '#wizStep'), 'Step 1 of 4 · Role, Bible and help');
    await page.click('#wizSkip');
    assert.equal((await record(page)).onboardingSkipped, true);
  });
});

test('a library in use never gets the wizard by itself, and the welcome waits for it', async () => {
  await fresh(async (page) => {
    await page.waitForFunction(() => window.loadedS === true && window.loadedC === true);
    await page.evaluate(async () => {
      window.churchList = [{ id: 'c1', name: 'Hill Chapel', place: '' }];
      window.lsCSave();
      await window.LocalDB.flush();
    });
    await page.reload();
    await page.waitForFunction(() => window.loadedS === true);
    await page.waitForTimeout(2500);
    assert.equal(await wizardOpen(page), false);
    assert.equal(await page.evaluate(() => window.setupWizard.owns()), false, 'nothing pending: the Auto Loader may greet');
    assert.equal(await record(page), null, 'nothing stored');
  });
});

test('samples are added once; deleting one and adding again adds only that one', async () => {
  await fresh(async (page) => {
    await page.waitForSelector('#wizDlg[open]', { timeout: 15000 });
    await recordSay(page);
    await toStep2(page);
    assert.equal(await text(page, '#wizSamples').catch(() => null), null, 'the panel shows only once chosen');
    await addSamplesOnce(page);
    const titles = () => page.evaluate(() => window.sermons.filter((s) => s.sample === true).map((s) => s.title).sort());
    assert.deepEqual(await titles(), ['[Sample] Faith That Moves', '[Sample] Loving Your Neighbour', '[Sample] The Lord Is My Shepherd']);
    assert.equal(await text(page, '#wizSamples'), '➕ Add any missing samples');
    assert.equal(await text(page, '#wizSampleStatus'), '✓ 3 sample sermons in your library. Find them in Sermons (titles start with “[Sample]”).');
    await page.click('#wizSamples');
    await page.waitForFunction(() => window.__said.length === 2);
    await page.evaluate(async () => {
      const s = window.sermons.find((x) => x.title === '[Sample] Faith That Moves');
      await window.delSermon(s.id);
    });
    await page.click('#wizSamples');
    await page.waitForFunction(() => window.__said.length === 3);
    assert.deepEqual(await said(page), ['Added 3 sample sermons.', 'The sample sermons are already in your library.', 'Added 1 sample sermon.']);
    assert.equal((await titles()).length, 3);
    const stored = await page.evaluate(async () => (await window.LocalDB.exportAll()).sermons.filter((s) => s.sample).map((s) => [s.notes, s.scripture, s.sstat]).sort());
    assert.deepEqual(stored, [
      ['Sample sermon added by the Setup Wizard.', 'Hebrews 11:1-6', 'progress'],
      ['Sample sermon added by the Setup Wizard.', 'Luke 10:25-37', 'revise'],
      ['Sample sermon added by the Setup Wizard.', 'Psalm 23', 'ready'],
    ]);
  });
});

test('the folder import is learnt from the Auto Loader’s result, and its parts go back', async () => {
  await fresh(async (page) => {
    await page.waitForSelector('#wizDlg[open]', { timeout: 15000 });
    await page.evaluate(async () => {
      const root = await navigator.storage.getDirectory();
      const top = await root.getDirectoryHandle('Preaching', { create: true });
      for (const name of ['Hope.docx', 'Joy.docx', '~$Joy.docx']) {
        const w = await (await top.getFileHandle(name, { create: true })).createWritable();
        await w.write(new Uint8Array([80, 75]));
        await w.close();
      }
      window.showDirectoryPicker = async () => top;
    });
    await toStep2(page);
    await page.click('#wizStore-folder');
    assert.equal(await text(page, '#wizFolderStatus'), 'No folder chosen yet.');
    await page.fill('#wizPath', 'D:/Preaching');
    assert.equal(await page.evaluate(() => window.SermonAutoLoader.config.path), 'D:/Preaching', 'mirrored into the Auto Loader');
    await page.click('#wizChoose');
    await page.waitForFunction(() => /Folder chosen/.test(document.getElementById('wizFolderStatus').textContent));
    assert.equal(await text(page, '#wizFolderStatus'), '✓ Folder chosen: Preaching (D:/Preaching)');
    await page.click('#wizPreview');
    await page.waitForSelector('#wizDlg #al-preview #al-add');
    assert.equal(await text(page, '#wizFolderNote'), 'Preview ready. Choose Link only or Link & add in the panel above.');
    // Someone rewords the Auto Loader's note: the wizard does not care.
    await page.evaluate(() => {
      const n = document.getElementById('al-note');
      new MutationObserver(() => { if (n.textContent && !n.textContent.startsWith('¡')) n.textContent = '¡' + n.textContent; }).observe(n, { childList: true, characterData: true, subtree: true });
    });
    await page.click('#wizDlg #al-add');
    await page.waitForFunction(() => /new in this setup/.test(document.getElementById('wizFolderNote').textContent));
    assert.equal(await text(page, '#wizFolderNote'), '✓ Added 2 new sermons. (2 new in this setup.)');
    await page.click('#wizNext');
    await page.click('#wizGuest');
    const row = await page.$$eval('.wiz-sum-row', (rs) => rs.map((r) => r.querySelector('dd > span').textContent));
    assert.equal(row[3], 'Folder: Preaching · Added 2 new sermons. (2 new in this setup.)');
    await page.click('#wizFinish');
    const rec = await record(page);
    assert.deepEqual(rec.sermonFolder, { mode: 'folder', name: 'Preaching', path: 'D:/Preaching', handleRef: 'indexedDB:tv_autoloader/handles/dir' });
    assert.equal(await page.$eval('#al-preview', (el) => !!el.closest('#set-al-scan')), true, 'the preview is back in Settings');
    assert.equal(await page.$eval('#al-note', (el) => !!el.closest('#set-autoloader') && !el.closest('#wizDlg')), true, 'the note is back too');
  });
});

test('Finish as a lay preacher: the church added, the Studio opened, tips panel shown once', async () => {
  await fresh(async (page) => {
    await page.waitForSelector('#wizDlg[open]', { timeout: 15000 });
    await recordSay(page);
    await page.evaluate(() => {
      window.__hp = [];
      window.hpSetOpen = (...a) => window.__hp.push(a);
      window.cfg.tips = false;
      window.applyCfg();
    });
    await page.evaluate(() => window.setupWizard.open({ step: 1 }));
    assert.equal(await page.$eval('#wizTips', (b) => b.checked), false, 'the box follows the setting');
    await page.check('#wizRole-lay');
    await page.check('#wizTips');
    const kjv = await page.$$eval('#wizBible option', (o) => o.map((x) => x.value).find((v) => v === 'kjv'));
    assert.equal(kjv, 'kjv');
    await page.selectOption('#wizBible', 'kjv');
    await page.click('#wizNext');
    await page.click('#wizNext');
    assert.equal(await text(page, '#wizStep'), 'Step 3 of 4 · Home church (optional)');
    assert.ok((await text(page, '#wizBody')).includes('No churches in your library yet. Add one below, or skip.'));
    await page.fill('#wizChurchName', '  Grace   Chapel ');
    await page.click('#wizChurchAdd');
    await page.waitForFunction(() => /home church/.test(document.getElementById('wizChurchNote').textContent));
    assert.equal(await text(page, '#wizChurchNote'), '“Grace Chapel” will be your home church. Press Next to continue.');
    const cid = await page.evaluate(() => window.churchList.find((c) => c.name === 'Grace Chapel')?.id);
    assert.ok(cid);
    assert.equal(await page.$eval('#wizChurch', (s) => s.value), cid);
    await page.click('#wizNext');
    const rows = await page.$$eval('.wiz-sum-row', (rs) => rs.map((r) => [r.querySelector('dt').textContent, r.querySelector('dd > span').textContent]));
    assert.deepEqual(rows.map((r) => r[0]), ['Starting focus', 'Default Bible', 'Help & Tips', 'Sermon folder & import', 'Home church']);
    assert.equal(rows[0][1], 'Lay / Guest Preacher');
    assert.equal(rows[2][1], 'Shown');
    assert.equal(rows[4][1], 'Grace Chapel');
    // "Change" goes back to the row's step.
    await page.click('.wiz-sum-row:nth-child(4) .wiz-change');
    assert.equal(await text(page, '#wizStep'), 'Step 2 of 4 · Sermon folder and import');
    await page.click('#wizNext');
    await page.click('#wizNext');
    assert.match(await text(page, '#wizGoStudio'), /Go to Studio\s*Suggested$/);
    assert.equal(await page.$eval('#wizGoStudio', (b) => b.classList.contains('pri')), true);
    assert.equal(await page.$eval('#wizGoSermons', (b) => b.classList.contains('pri')), false);
    await page.click('#wizGoStudio');
    await page.waitForFunction(() => window.view === 'studio');
    await page.waitForFunction(() => window.__hp.length === 1);
    assert.deepEqual(await page.evaluate(() => window.__hp), [[true, false]], 'opened, not remembered');
    const rec = await record(page);
    assert.equal(rec.onboardingCompleted, true);
    assert.equal(rec.onboardingSkipped, false);
    assert.equal(rec.userRolePreset, 'lay');
    assert.equal(rec.helpTipsVisible, true);
    assert.equal(rec.homeChurchId, cid);
    assert.equal(rec.defaultBibleTranslation, 'kjv');
    assert.deepEqual(rec.sermonFolder, { mode: 'app', name: '', path: '', handleRef: '' });
    assert.equal(await page.evaluate(() => localStorage.getItem('tv_bible_ver')), 'kjv');
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('tv_mem_church'))), { id: cid, name: 'Grace Chapel' });
    assert.equal(await page.evaluate(() => window.cfg.tips), true);
    assert.deepEqual(await said(page), ['Setup finished. You can run it again from Settings → Appearance → Setup wizard.']);
    // Running it again and skipping changes nothing.
    await page.evaluate(() => window.setupWizard.open());
    await page.click('#wizSkip');
    assert.equal((await said(page)).at(-1), 'Setup closed. Nothing was changed.');
    assert.equal((await record(page)).onboardingCompleted, true);
    // A church saved earlier goes only when the choice was changed to none.
    await page.evaluate(() => window.setupWizard.open({ step: 3 }));
    assert.equal(await page.$eval('#wizChurch', (s) => s.value), cid, 'preset from the saved local church');
    await page.click('#wizNext');
    await page.click('#wizFinish');
    assert.ok(await page.evaluate(() => localStorage.getItem('tv_mem_church')), 'kept when untouched');
    await page.evaluate(() => window.setupWizard.open({ step: 3 }));
    await page.selectOption('#wizChurch', '');
    await page.click('#wizNext');
    await page.click('#wizFinish');
    assert.equal(await page.evaluate(() => localStorage.getItem('tv_mem_church')), null, 'removed when changed to none');
    assert.equal((await record(page)).homeChurchId, '');
  });
});

test('on a phone it never opens by itself, and the computer-only choices are off', async () => {
  await fresh(async (page) => {
    await page.waitForFunction(() => window.loadedS === true);
    await page.waitForTimeout(2000);
    assert.equal(await wizardOpen(page), false);
    await page.evaluate(() => window.setupWizard.open());
    assert.equal(await page.$eval('#wizBible', (s) => s.disabled && s.options[0].textContent), 'Not available on this device');
    assert.equal(await text(page, '#wizBibleNote'), 'The Bible panel belongs to the Writing Studio on computers.');
    assert.deepEqual(await page.$eval('#wizTips', (b) => [b.disabled, b.checked]), [true, false]);
    await page.click('#wizNext');
    assert.equal(await page.$eval('#wizStore-folder', (r) => r.disabled), true);
    assert.ok((await text(page, '#wizBody')).includes('Choosing a folder works on computers only.'));
  }, { viewport: { width: 390, height: 844 }, url: `${appUrl}?viewonly=1` });
});

test('every step passes axe-core (WCAG 2.1 A and AA) in a light and a high-contrast theme', async () => {
  await fresh(async (page) => {
    await page.waitForSelector('#wizDlg[open]', { timeout: 15000 });
    for (const theme of ['light', 'hcd']) {
      await page.evaluate((t) => { window.cfg.theme = t; window.applyCfg(); window.setupWizard.open({ step: 1 }); }, theme);
      for (let step = 1; step <= 4; step++) {
        if (step > 1) await page.click('#wizNext');
        if (step === 2) await page.click('#wizStore-folder');
        assert.deepEqual(await axeViolations(page, { include: '#wizDlg' }), [], `${theme}, step ${step}`);
      }
    }
  });
});

// Quota is enforced only for a profile on disk, so this one has its own.
test('a refused save takes the samples out again; a refused church is told and not chosen', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'vq-wiz-'));
  const ctx = await chromium.launchPersistentContext(dir, { executablePath: '/usr/bin/chromium', args: chromiumArgs, headless: true });
  try {
    await ctx.addInitScript((rec) => {
      if (!localStorage.getItem('tv_trc')) localStorage.setItem('tv_trc', rec);
      localStorage.setItem('tv_fs_start', '0');
      localStorage.setItem('tv_al_skip', '1');
    }, JSON.stringify(TERMS_AGREED));
    const page = await ctx.newPage();
    const cdp = await ctx.newCDPSession(page);
    const origin = new URL(appUrl).origin;
    await cdp.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: 200000 });
    await page.goto(appUrl);
    await page.waitForSelector('#wizDlg[open]', { timeout: 15000 });
    await recordSay(page);
    // Something else fills the space to the brim, as on a full disk: ever smaller
    // pieces, each in its own write, until even the smallest is refused.
    await page.evaluate(async () => {
      const db = await new Promise((resolve) => {
        const req = indexedDB.open('filler');
        req.onupgradeneeded = () => req.result.createObjectStore('s');
        req.onsuccess = () => resolve(req.result);
      });
      const put = (key, size) => new Promise((resolve) => {
        const tx = db.transaction('s', 'readwrite');
        tx.objectStore('s').put(crypto.getRandomValues(new Uint8Array(size)), key);
        tx.oncomplete = () => resolve(true);
        tx.onabort = () => resolve(false);
      });
      let key = 0;
      for (const size of [50000, 10000, 2000, 400]) {
        for (let i = 0; i < 40 && (await put(++key, size)); i++) { /* until refused */ }
      }
      db.close();
    });
    await toStep2(page);
    await addSamplesOnce(page);
    await page.waitForFunction(() => window.__said.includes('The sample sermons could not be saved on this device.'));
    assert.equal(await page.evaluate(() => window.sermons.length), 0, 'taken out of the list');
    assert.equal(await page.$eval('#wizSampleStatus', (p) => p.textContent), '', 'and the step redrawn without them');
    assert.equal(await text(page, '#wizSamples'), '➕ Add sample sermons');
    assert.deepEqual(await page.evaluate(async () => (await window.LocalDB.exportAll()).sermons), []);
    // A long name makes the church write big enough to be refused too.
    await page.click('#wizNext');
    await page.evaluate(() => { document.getElementById('wizChurchName').maxLength = 30000; });
    await page.fill('#wizChurchName', 'Full Disk Chapel ' + 'x'.repeat(20000));
    await page.click('#wizChurchAdd');
    await page.waitForFunction(() => /Couldn’t add/.test(document.getElementById('wizChurchNote').textContent));
    assert.equal(await text(page, '#wizChurchNote'), 'Couldn’t add the church. This browser is out of storage space.');
    assert.equal(await page.$eval('#wizChurch', (s) => s.value), '', 'not chosen');
    assert.equal(await page.evaluate(() => window.churchList.length), 0, 'not left in the list');
  } finally {
    await ctx.close();
    rmSync(dir, { recursive: true, force: true });
  }
});
