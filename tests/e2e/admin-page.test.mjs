// The Church Admin page: from a fresh start the menu's Church Admin shows the page,
// and its cards open Members and the visit form, by clicks only.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useShellApp } from './shell-app.mjs';
import { axeViolations } from './axe.mjs';

const page = useShellApp({}, (p) => p.waitForFunction(() => window.MembersUI && window.loadedE === true));

test('Members is reached by clicks: Church Admin in the menu, then its Members card', async () => {
  await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Church Admin' }).click();
  const view = page.locator('#view-admin');
  await view.getByRole('heading', { name: 'Church Admin', level: 1 }).waitFor();
  assert.deepEqual(await view.locator('.adm-name').allTextContents(), ['Members', 'Church Calendar', 'Visitation Reports', 'Schedule Visit']);
  assert.deepEqual(await axeViolations(page), []);

  await view.getByRole('button', { name: /^Members/ }).click();
  const win = page.locator('#members-win');
  await win.getByRole('heading', { name: 'Members' }).waitFor();
  await win.getByRole('button', { name: 'Close Members' }).click();
  await win.waitFor({ state: 'hidden' });
  assert.equal(await page.evaluate(() => window.view), 'admin', 'closing Members returns to the page');
});

test('Schedule Visit opens the event form with the visit type ticked', async () => {
  await page.locator('#view-admin').getByRole('button', { name: /^Schedule Visit/ }).click();
  const form = page.locator('#eventDlg');
  await form.waitFor();
  assert.equal(await form.locator('#evT_visit').isChecked(), true);
  await form.getByRole('button', { name: 'Cancel' }).click();
  await form.waitFor({ state: 'hidden' });
});
