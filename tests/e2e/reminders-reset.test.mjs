// Reminders at a fixed clock, "Delete all records…" and the factory reset in the real
// page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openApp } from './harness.mjs';
import { axeViolations } from './axe.mjs';
import { seedCollections, STUDIO } from '../fixtures/backup-library.mjs';

let app;
let page;
const NOW = new Date('2026-05-20T10:00:00'); // a Wednesday
const DAY = 86400000;

before(async () => {
  app = await openApp();
  page = app.page;
  await page.clock.setFixedTime(NOW);
});

after(async () => { if (app) await app.close(); });

const ready = () => page.waitForFunction(() => window.loadedS === true && typeof window.deleteAllRecords === 'function');
async function reload() {
  await page.reload();
  await ready();
}
const toastSeen = (text) => page.waitForFunction((t) => (document.getElementById('toast') || {}).textContent?.includes(t), text, { timeout: 15000 });

async function seedLibrary(extraEvents = []) {
  await page.evaluate(async ({ data, studio, extra }) => {
    window.churchList = data.churches; window.catList = data.categories; window.storyList = data.stories;
    window.sermons = data.sermons.map((s) => ({ ...s, _raw: s.preached }));
    window.eventList = [...data.events, ...extra]; window.seriesList = data.series; window.projectList = data.projects;
    window.lsCSave(); window.lsKSave(); window.lsStSave(); window.lsSave(); window.lsESave(); window.lsSrSave(); window.lsPSave();
    await window.stuNew('s1', studio);
    await window.LocalDB.flush();
  }, { data: seedCollections(), studio: STUDIO, extra: extraEvents });
}

test('the weekly list comes first, then the overdue backup reminder; snoozed, it stays away', async () => {
  await ready();
  const old = NOW.getTime() - 40 * DAY;
  await seedLibrary([
    { id: 'w1', date: '2026-05-22', church_id: 'c1', sermon_id: 's1', prayer_week: false },
    { id: 'w2', date: '2026-05-21', church_id: '', title: 'Youth rally' },
    { id: 'w3', date: '2026-05-27', church_id: 'c1' }, // the seventh day: not this week
  ]);
  await page.evaluate((t) => {
    for (const s of window.sermons) s.updated = t;
    window.lsSave();
    localStorage.setItem('tv_notif', JSON.stringify({ wk: true, bk: 'monthly' }));
    for (const k of ['tv_first', 'tv_snooze', 'tv_backup', 'tv_wkshown']) localStorage.removeItem(k);
    return window.LocalDB.flush();
  }, old);
  await reload();
  await page.waitForSelector('#weekDlg[open]');
  assert.equal(await page.textContent('#wkSub'), '2 events in the next 7 days. Contact each church to confirm.');
  const groups = await page.$$eval('#weekDlg .wk-group', (gs) => gs.map((g) => [g.querySelector('h3').textContent, g.querySelector('p').textContent, g.querySelectorAll('.wk-ev').length]));
  assert.deepEqual(groups, [
    ['⛪ No church', 'No church set for this event.', 1],
    ['⛪ Grace Chapel', '👤 Ann Lee · 555-0100', 1],
  ]);
  assert.equal(await page.getAttribute('#weekDlg a[href^="tel:"]', 'href'), 'tel:555-0100'.replace('-', ''));
  assert.match(await page.textContent('#weekDlg .wk-ev'), /Thu.*(May 21|21 May) · Youth rally/);
  assert.equal(await page.evaluate(() => localStorage.getItem('tv_wkshown')), '2026-05-18');
  // The first-use moment is taken a little after the weekly list opens.
  await page.waitForFunction(() => localStorage.getItem('tv_first') !== null);
  assert.equal(Number(await page.evaluate(() => localStorage.getItem('tv_first'))), old);
  assert.equal(await page.isVisible('#remindDlg'), false, 'the reminder waits for the list');
  assert.deepEqual(await axeViolations(page, { include: '#weekDlg' }), []);

  // A line opens the event.
  await page.evaluate(() => { window.openedEvent = null; window.openEvent = (id, date) => { window.openedEvent = [id, date]; }; });
  await page.locator('#weekDlg .wk-ev', { hasText: 'Youth rally' }).click();
  assert.deepEqual(await page.evaluate(() => window.openedEvent), ['w2', '2026-05-21']);

  await page.waitForSelector('#remindDlg[open]');
  assert.equal(await page.textContent('#remH'), 'Time for your 30-day backup');
  assert.equal(await page.textContent('#remText'), 'You haven’t made a backup yet.');
  assert.deepEqual(await axeViolations(page, { include: '#remindDlg' }), []);
  await page.click('#remLater');
  assert.equal(Number(await page.evaluate(() => localStorage.getItem('tv_snooze'))), NOW.getTime());

  // Snoozed and shown this week: neither comes back at the next start.
  await reload();
  await page.waitForTimeout(1500);
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('dialog[open]')].map((d) => d.id)), []);
  assert.deepEqual(app.pageErrors, []);
});

test('Delete all records: both questions, the DELETE box, and what stays', async () => {
  await seedLibrary();
  await page.evaluate(() => {
    localStorage.setItem('tv_church_events_v1', JSON.stringify({ events: [{ id: 'ce1', date: '2026-05-01', title: 'Choir' }] }));
    return window.MembersDB.saveMember({ firstName: 'Kept', lastName: 'Member' });
  });
  await page.evaluate(() => { window.openSettings('set-advanced'); document.getElementById('set-adv-delete').open = true; });
  await page.click('#delAll');
  await page.waitForSelector('#askDlg[open]');
  const q = await page.textContent('#askQ');
  assert.match(q, /delete all 3 sermons, \d+ church(es)?, \d+ topics?, 1 story, \d+ calendar events, 1 series and 1 written manuscript\./);
  await page.click('#askYes');
  await page.waitForSelector('#deleteAllDlg[open]');
  const cases = [['delete', true, 'Delete Everything'], ['Delete', true, 'Delete Everything'], ['  DELETE  ', false, 'Delete Everything'],
    ['7390', false, 'Reset to New Install'], ['DELETE', false, 'Delete Everything']];
  for (const [text, disabled, label] of cases) {
    await page.fill('#delTyped', text);
    assert.equal(await page.isDisabled('#delGo'), disabled, text);
    assert.equal(await page.textContent('#delGo'), label, text);
  }
  assert.deepEqual(await axeViolations(page, { include: '#deleteAllDlg' }), []);
  await page.click('#delGo');
  await toastSeen('All records deleted.');
  const left = await page.evaluate(async () => ({
    lists: [window.sermons.length, window.churchList.length, window.catList.length, window.storyList.length, window.eventList.length, window.seriesList.length],
    projects: window.projectList.length,
    written: (await window.stuAttach([{ id: 's1' }])).filter((s) => s.studio).length,
    churchEvents: localStorage.getItem('tv_church_events_v1') !== null,
    members: (await window.MembersDB.count()).members,
  }));
  assert.deepEqual(left, { lists: [0, 0, 0, 0, 0, 0], projects: 2, written: 0, churchEvents: true, members: 1 });
  await reload();
  assert.deepEqual(await page.evaluate(() => [window.sermons.length, window.projectList.length]), [0, 2]);
  // Nothing left (projects are not records here): DELETE then only says so.
  await page.evaluate(() => { window.deleteAllRecords(); });
  await page.waitForSelector('#deleteAllDlg[open]');
  await page.fill('#delTyped', 'DELETE');
  await page.click('#delGo');
  await toastSeen('There are no records to delete.');
});

const KEYS = ['selectedLanguage', 'sermon_draft_v1', 'evt_colors_v1', 'ph_edfs', 'rptV_cfg', 'rptV_draft', 'sermon_scan_remote_v1',
  'sermon_scan_rules_v1', 'bhm_prefs_v1', 'qvx_session_v1', 'qvx_profile_v1', 'tv_cloud_on', 'tv_cloud_hash', 'tv_notif', 'tv_backup',
  'tv_church_events_v1', 'tv_mem_pin', 'tv_settings', 'sermons_v1'];

test('a reset over data in every store starts as a new install', async () => {
  await seedLibrary();
  const counts = await page.evaluate(async (keys) => {
    for (const k of keys) localStorage.setItem(k, 'old-' + k);
    localStorage.setItem('tv_church_events_v1', JSON.stringify({ events: [{ id: 'a' }, { id: 'b' }] }));
    sessionStorage.setItem('some_session', 'x');
    const m = await window.MembersDB.saveMember({ firstName: 'Ruth', lastName: 'Old' });
    await window.MembersDB.addInteraction({ memberId: m.id, type: 'home visit', dateTime: '2026-05-01T10:00' });
    await new Promise((resolve, reject) => {
      const r = indexedDB.open('tv_cloudsync', 1);
      r.onupgradeneeded = () => { r.result.createObjectStore('files', { keyPath: 'id' }); r.result.createObjectStore('blobs'); };
      r.onsuccess = () => {
        const t = r.result.transaction(['files'], 'readwrite');
        t.objectStore('files').put({ id: 'loc-1', name: 'x.zip' });
        t.oncomplete = () => { r.result.close(); resolve(); };
      };
      r.onerror = () => reject(r.error);
    });
    await (await caches.open('vq-old')).put('/old', new Response('old'));
    return (await window.MembersDB.count());
  }, KEYS);
  assert.equal(counts.members, 2); // the member kept by the delete-all test, and Ruth

  await page.evaluate(() => { window.deleteAllRecords(); });
  await page.waitForSelector('#askDlg[open]');
  await page.click('#askYes');
  await page.waitForSelector('#deleteAllDlg[open]');
  await page.fill('#delTyped', '7390');
  await page.waitForFunction(() => /2 members with 1 recorded visit/.test(document.getElementById('delText').textContent));
  const said = await page.textContent('#delText');
  for (const part of ['2 church events', '1 written manuscript', 'every setting', 'your sign-in']) assert.ok(said.includes(part), part);
  await Promise.all([page.waitForEvent('load', { timeout: 20000 }), page.click('#delGo')]);
  await ready();
  const after = await page.evaluate(async (keys) => ({
    keys: keys.filter((k) => localStorage.getItem(k) !== null && /^old-|"id":"a"/.test(localStorage.getItem(k))),
    session: [sessionStorage.getItem('some_session'), sessionStorage.getItem('qvx_reset')],
    lists: [window.sermons.length, window.churchList.length, window.eventList.length, window.projectList.length, window.seriesList.length],
    written: (await window.stuAttach([{ id: 's1' }])).filter((s) => s.studio).length,
    members: await window.MembersDB.count(),
    cloud: (await indexedDB.databases()).some((d) => d.name === 'tv_cloudsync'),
    caches: await caches.keys(),
  }), KEYS);
  assert.deepEqual(after, {
    keys: [], session: [null, null], lists: [0, 0, 0, 0, 0], written: 0,
    members: { members: 0, deleted: 0, households: 0, interactions: 0 }, cloud: false, caches: [],
  });
  assert.deepEqual(app.pageErrors, []);
});
