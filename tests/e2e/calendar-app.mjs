// Shared set-up of the calendar's browser tests: one app per test file with every
// message recorded, a fresh state before each test (UK dates, no open windows, no
// calendar settings), and small helpers.
import { before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { openApp } from './harness.mjs';
import { waitLoaded, recordSay, said } from './library-seed.mjs';

// Registers the hooks; ctx.page is the page once the app is open.
export function calendarApp() {
  const ctx = { app: null, page: null };
  before(async () => {
    ctx.app = await openApp();
    ctx.page = ctx.app.page;
    await waitLoaded(ctx.page);
    await recordSay(ctx.page);
  });
  after(async () => {
    assert.deepEqual(ctx.app.pageErrors.map(String), []);
    await ctx.app?.close();
  });
  beforeEach(async () => {
    await ctx.page.evaluate(() => {
      for (const d of document.querySelectorAll('dialog[open]')) d.close();
      window.__said.length = 0;
      delete window.churchEvents;
      for (const k of ['tv_cal_full_v1', 'tv_cal_mode_v1', 'evt_colors_v1']) localStorage.removeItem(k);
      // day first: "14/3/2030" and "1 Jun" read the same on every machine
      window.cfg.datefmt = 'uk';
      window.applyCfg();
    });
  });
  return ctx;
}

export const lastSaid = async (page) => (await said(page)).at(-1);
export const showMonth = (page, iso) => page.evaluate((d) => window.calGoTo(d), iso);

// Answers the open question and gives its text.
export async function answer(page, yes) {
  await page.waitForSelector('#askDlg[open]');
  const q = await page.textContent('#askQ');
  await page.click(yes ? '#askYes' : '#askNo');
  return q;
}
