// One date style on every screen: the same dates and times, read from the Studio's
// Sermon History, the church page, the Upcoming list, the event page and the Members
// care log, follow the date-format setting (the browser's own language is en-US).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useShellApp } from './shell-app.mjs';
import { seed } from './library-seed.mjs';

const PAST = '2026-11-10';
const NEXT = '2030-12-20';

const page = useShellApp({}, async (p) => {
  await seed(p, {
    churches: [{ id: 'c1', name: 'Grace Chapel', place: '' }],
    sermons: [{ id: 's1', title: 'Living Water', scripture: 'John 4', preached: [] }],
    events: [
      { id: 'e1', date: PAST, church_id: 'c1', sermon_id: 's1' },
      { id: 'e2', date: NEXT, church_id: 'c1', sermon_id: 's1', time: '14:30' },
    ],
  });
  await p.waitForFunction(() => window.MembersDB);
  await p.evaluate(async (day) => {
    const m = await window.MembersDB.saveMember({ firstName: 'Ann', lastName: 'Lee' });
    await window.MembersDB.addInteraction({ memberId: m.id, type: 'home visit', dateTime: day + 'T14:30' });
  }, PAST);
});

const nb = (s) => s.replace(/\u202f/g, ' ').trim();
const closeAll = () => page.evaluate(() => { for (const d of document.querySelectorAll('dialog[open]')) d.close(); });

// Each screen: how to show it, then the text it shows for the dates above.
const SCREENS = {
  async studioHistory() {
    await page.evaluate(() => window.stuOpenSermon('s1'));
    await page.click('#stu-tab-hist');
    return page.locator('.stu-hist-date').first().textContent();
  },
  async churchPage() {
    await page.evaluate(() => window.openChurchWin('Grace Chapel'));
    return page.locator('.ch-ev .ch-date').first().textContent();
  },
  async upcoming() {
    await page.evaluate(() => window.showView('home'));
    return page.locator('#upcoming .up-date').first().textContent();
  },
  async eventTime() {
    await page.evaluate((d) => window.openEvent('e2', d), NEXT);
    return page.locator('dialog[open] .evp-row', { hasText: 'Time' }).textContent();
  },
  async memberVisit() {
    await page.evaluate(() => window.MembersUI.open());
    const group = page.locator('#members-win .mem-church');
    if ((await group.getAttribute('aria-expanded')) !== 'true') await group.click();
    await page.locator('#members-win .mem-card').click();
    await page.locator('#members-win').getByRole('tab', { name: /Visit History/ }).click();
    return page.locator('#members-win .mv-when').first().textContent();
  },
};

const WANT = {
  uk: { studioHistory: '20 Dec 2030', churchPage: '10 Nov 2026', upcoming: '20 Dec 2030', eventTime: /2:30 pm$/, memberVisit: '10 Nov 2026, 2:30 pm' },
  us: { studioHistory: 'Dec 20, 2030', churchPage: 'Nov 10, 2026', upcoming: 'Dec 20, 2030', eventTime: /2:30 PM$/, memberVisit: 'Nov 10, 2026, 2:30 PM' },
  auto: { studioHistory: 'Dec 20, 2030', churchPage: 'Nov 10, 2026', upcoming: 'Dec 20, 2030', eventTime: /2:30 PM$/, memberVisit: 'Nov 10, 2026, 2:30 PM' },
};

test('dates and times follow the date format on every screen', async () => {
  for (const [fmt, want] of Object.entries(WANT)) {
    await page.evaluate((f) => { window.cfg.datefmt = f; window.applyCfg(); }, fmt);
    for (const [name, show] of Object.entries(SCREENS)) {
      await closeAll();
      const got = nb(await show());
      if (want[name] instanceof RegExp) assert.match(got, want[name], `${fmt}: ${name}`);
      else assert.equal(got, want[name], `${fmt}: ${name}`);
    }
  }
});
