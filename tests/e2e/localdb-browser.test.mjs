// LocalDB on Chromium's real IndexedDB, through the library's page-wide names.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, appUrl } from './harness.mjs';
import { waitLoaded, seed, recordSay, said, sermonsOf } from './library-seed.mjs';

let app;
before(async () => { app = await openApp(); });
after(async () => { await app?.close(); });

test('a library survives a reload exactly, in order, with tombstones for what was removed', async () => {
  const { page } = app;
  const sermons = sermonsOf(30, (i) => ({ preached: i === 3 ? [{ church: 'Old Hall', date: '' }] : [] })).reverse();
  await seed(page, {
    sermons,
    churches: [{ id: 'c1', name: 'Grace Chapel', place: 'Springfield' }],
    events: [{ id: 'e1', date: '2026-03-01', church_id: 'c1', sermon_id: 's5', seminar: true, days: 3 }],
  });
  const expected = await page.evaluate(async () => {
    const list = window.sermons;
    list.unshift(list.pop());          // reorder
    list[5].title = 'Changed title';    // edit
    list.splice(10, 1);                 // remove one
    window.lsSave();
    await window.LocalDB.flush();
    return list.map((s) => [s.id, s.title]);
  });
  await page.reload();
  await waitLoaded(page);
  const back = await page.evaluate(() => ({
    sermons: window.sermons.map((s) => [s.id, s.title]),
    raw: window.sermons.find((s) => s.id === 's3')._raw,
    history: window.sermons.find((s) => s.id === 's5').preached,
    events: window.eventList,
  }));
  assert.deepEqual(back.sermons, expected);
  assert.deepEqual(back.raw, [{ church: 'Old Hall', date: '' }]);
  assert.deepEqual(back.history, [{ church: 'Grace Chapel', date: '2026-03-01', eventId: 'e1', storyId: '' }]);
  assert.equal(back.events[0].days, 3);
  const removed = expected.length === 29 ? sermons.find((s) => !expected.some(([id]) => id === s.id)).id : null;
  const tomb = await page.evaluate(async (id) => (await window.LocalDB.exportAll()).sermons.find((r) => r.id === id), removed);
  assert.equal(tomb.sync_status, 'deleted');
  assert.equal(tomb.updated_at, tomb.deleted_at);
  assert.equal(tomb.title, undefined);
});

test('a second tab upgrading the database closes this one, and its next save is reported', async () => {
  const { page, context } = app;
  await waitLoaded(page);
  await recordSay(page);
  const other = await context.newPage();
  try {
    await other.goto(appUrl);
    await other.evaluate(() => new Promise((resolve, reject) => {
      const req = indexedDB.open('tv_local', 2);
      req.onsuccess = () => { req.result.close(); resolve(); };
      req.onerror = () => reject(req.error);
    }));
  } finally {
    await other.close();
  }
  assert.equal(await page.evaluate(() => window.LocalDB.mode()), 'closed');
  const ok = await page.evaluate(() => { window.sermons[0].title = 'After close'; return window.lsSave(); });
  assert.equal(ok, false);
  const msgs = await said(page);
  assert.match(msgs.at(-1), /Reload this window/);
  assert.deepEqual(app.pageErrors, []);
});
