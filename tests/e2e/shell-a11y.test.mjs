// Every view and the main windows, with real content: axe-core (WCAG 2.1 A and AA)
// finds nothing; and the full-screen close button never sits over a control, at the
// widths and text sizes people use.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useShellApp } from './shell-app.mjs';
import { axeViolations } from './axe.mjs';
import { seedTour, seedMembers } from './tour-seed.mjs';

const page = useShellApp({}, async (p) => {
  await seedTour(p);
  await seedMembers(p);
});

const closeAll = () => page.evaluate(() => { for (const d of document.querySelectorAll('dialog[open]')) d.close(); });
const view = (name) => page.evaluate((v) => window.showView(v), name);

const SCREENS = {
  calendar: () => view('home'),
  sermons: () => view('sermons'),
  studio: async () => {
    await page.evaluate(() => window.stuOpenSermon('s1'));
    await page.waitForSelector('#stu-ms', { state: 'visible' });
  },
  reports: () => view('reports'),
  admin: () => view('admin'),
  library: () => view('library'),
  community: async () => {
    await view('community');
    await page.waitForSelector('#view-community[aria-busy="false"] .cm-row');
  },
  communityPreview: async () => {
    await view('community');
    await page.locator('#view-community[aria-busy="false"] .cm-row').first().click();
    await page.waitForSelector('#cmPreview[open]');
  },
  members: async () => {
    await page.evaluate(() => window.MembersUI.open());
    const group = page.locator('#members-win .mem-church').first();
    if ((await group.getAttribute('aria-expanded')) !== 'true') await group.click();
    await page.locator('#members-win .mem-card').first().click();
    await page.locator('#members-win .mem-name').waitFor();
  },
  visitForm: async () => {
    await page.evaluate(() => window.openEventForm(null, '', { visit: true }));
    await page.waitForSelector('#eventDlg[open]');
  },
  churches: async () => {
    await page.evaluate(() => window.openChurchWin('Grace Chapel of the Hills'));
    await page.waitForSelector('dialog[open] .ch-ev');
  },
};

test('axe-core finds no WCAG 2.1 A or AA violation on any view or window', async () => {
  for (const [name, show] of Object.entries(SCREENS)) {
    await closeAll();
    await show();
    assert.deepEqual(await axeViolations(page), [], name);
  }
  await closeAll();
});

// Visible controls outside the close button whose box meets its box.
const coveredBy = () => page.evaluate(() => {
  const x = document.getElementById('fsClose').getBoundingClientRect();
  const sel = 'button, input, select, textarea, a[href], [tabindex], .ver, .sync';
  return [...document.querySelectorAll(sel)].filter((el) => {
    if (el.id === 'fsClose' || el.closest('dialog:not([open]), [hidden]')) return false;
    const r = el.getBoundingClientRect();
    if (!r.width || !r.height || getComputedStyle(el).visibility === 'hidden') return false;
    return r.left < x.right && r.right > x.left && r.top < x.bottom && r.bottom > x.top;
  }).map((el) => el.id || el.className || el.tagName);
});

test('the full-screen close button has a corner of its own at every width and text size', async () => {
  await closeAll();
  await page.evaluate(() => document.body.classList.add('fs-on'));
  try {
    for (const [width, height] of [[1920, 1080], [1400, 900], [1366, 768], [390, 844]]) {
      await page.setViewportSize({ width, height });
      for (const fs of [1, 1.5]) {
        await page.evaluate((f) => { window.cfg.fs = f; window.applyCfg(); }, fs);
        for (const v of ['sermons', 'home', 'admin']) {
          await view(v);
          assert.equal(await page.isVisible('#fsClose'), true);
          assert.deepEqual(await coveredBy(), [], `${width}x${height} at ${fs * 100}%: ${v}`);
        }
      }
    }
  } finally {
    await page.evaluate(() => { document.body.classList.remove('fs-on'); window.cfg.fs = 1; window.applyCfg(); });
    await page.setViewportSize({ width: 1400, height: 900 });
  }
});

test('in a long manuscript Save, the status line, the toolbar and the word count stay in view', async () => {
  await closeAll();
  await page.setViewportSize({ width: 1366, height: 768 });
  try {
    await SCREENS.studio();
    await page.evaluate(() => {
      document.getElementById('stu-ms').innerHTML = '<p>A line of the manuscript that goes on.</p>'.repeat(120);
      window.scrollTo(0, document.documentElement.scrollHeight / 2);
    });
    const seen = await page.evaluate(() => ['#stu-save', '#stu-status', '.stu-tb', '#stu-words'].map((sel) => {
      const r = document.querySelector(sel).getBoundingClientRect();
      return [sel, r.top >= 0 && r.bottom <= innerHeight];
    }));
    assert.deepEqual(seen.filter(([, ok]) => !ok), []);
  } finally {
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.setViewportSize({ width: 1400, height: 900 });
  }
});

test('a small window with three buttons keeps them in one row', async () => {
  await closeAll();
  for (const fs of [1, 1.5]) {
    await page.evaluate((f) => { window.cfg.fs = f; window.applyCfg(); window.askUnsaved(); }, fs);
    const tops = await page.$$eval('#unsavedDlg .dlg-btns > button', (bs) => bs.map((b) => b.offsetTop));
    assert.equal(new Set(tops).size, 1, `at ${fs * 100}%: ${tops}`);
    await page.click('#unsavedStay');
  }
  await page.evaluate(() => { window.cfg.fs = 1; window.applyCfg(); });
});
