import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openSeeded } from './search-app.mjs';

const LIB = {
  churches: [
    { id: 'c1', name: 'Grace Chapel', place: 'Springfield' },
    { id: 'c2', name: 'Hope Church', place: 'Rivertown' },
    { id: 'c3', name: 'Pager Hall', place: '' },
  ],
  stories: [{ id: 'st1', title: 'Lost Sheep', notes: 'cotton wool', cats: [] }],
  sermons: [
    { id: 's1', title: 'Amazing Grace', scripture: 'Ephesians 2:8', cats: [], series: [], updated: 2, preached: [] },
    { id: 's2', title: 'Waiting on God', scripture: 'Isaiah 40:31', cats: [], series: [], updated: 1, preached: [] },
  ],
  events: [
    { id: 'e1', date: '2026-03-01', church_id: 'c1', sermon_id: 's1', children_story_id: 'st1' },
    { id: 'e2', date: '2026-03-29', church_id: 'c2', sermon_id: 's2' },
    { id: 'e3', date: '2026-05-10', church_id: 'c2', sermon_id: 's1' },
    { id: 'e4', date: '2026-03-15', visit: true, visit_info: { who: 'Ann Lee', address: '4 Elm St', reason: 'hospital' } },
    ...Array.from({ length: 12 }, (_, i) => ({ id: 'p' + i, date: `2027-01-${String(i + 1).padStart(2, '0')}`, church_id: 'c3' })),
  ],
};

let app, page;

before(async () => {
  app = await openSeeded(LIB);
  page = app.page;
  // the windows a row opens are other modules'; record which record each row asks for
  await page.evaluate(() => {
    window.__opened = [];
    window.openEvent = (id) => window.__opened.push(['event', id]);
    window.open_ = (s) => window.__opened.push(['sermon', s && s.id]);
    window.openStoryWin = (id) => window.__opened.push(['story', id]);
  });
});
after(async () => { await app?.close(); });

const rows = () => page.$$eval('#gsResults .gs-row', (rs) => rs.map((r) => [r.dataset.type, r.querySelector('.gs-title').textContent]));

async function search(text) {
  await page.fill('#gsearch', text);
  await page.press('#gsearch', 'Enter');
}

test('typing in the global box brings the Calendar forward and lists a month', async () => {
  await page.evaluate(() => {
    window.showView('sermons');
    const box = document.getElementById('gsearch');
    box.value = '2026-03';
    box.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await page.waitForSelector('#gsResults:not([hidden])');
  assert.equal(await page.evaluate(() => window.view), 'home');
  assert.equal(await page.evaluate(() => window.gsActive()), true);
  assert.equal(await page.textContent('#gsResults .gs-count'), '8 results');
  // newest first; a sermon and a church are dated by their latest event (May)
  assert.deepEqual(await rows(), [
    ['sermon', 'Amazing Grace'], ['church', 'Hope Church'], ['event', 'Waiting on God'], ['sermon', 'Waiting on God'],
    ['event', '🏠 Visit: Ann Lee'], ['event', 'Amazing Grace'], ['story', 'Lost Sheep'], ['church', 'Grace Chapel'],
  ]);
  const info = await page.$$eval('#gsResults .gs-row[data-type="sermon"] .gs-info', (xs) => xs.map((x) => x.textContent));
  const last = await page.evaluate(() => window.fmtDate('2026-05-10'));
  assert.ok(info.includes(`2 events · last ${last} · Ephesians 2:8`), JSON.stringify(info));
});

test('show one kind, sort, and the nothing-found line', async () => {
  await search('2026-03');
  await page.selectOption('#gsShow', 'event');
  assert.deepEqual(await rows(), [
    ['event', 'Waiting on God'], ['event', '🏠 Visit: Ann Lee'], ['event', 'Amazing Grace'],
  ]);
  await page.selectOption('#gsSort', 'old');
  assert.deepEqual((await rows()).map((r) => r[1]), ['Amazing Grace', '🏠 Visit: Ann Lee', 'Waiting on God']);
  await page.selectOption('#gsShow', 'church');
  await page.selectOption('#gsSort', 'az');
  assert.deepEqual(await rows(), [['church', 'Grace Chapel'], ['church', 'Hope Church']]);
  assert.equal(await page.textContent('#gsResults .gs-count'), '2 results');
  await page.selectOption('#gsShow', 'all');
  await page.selectOption('#gsSort', 'new');

  await search('zzz (');
  assert.equal(await page.textContent('#gsResults .gs-count'), '0 results');
  assert.equal(await page.textContent('#gsResults .gs-empty'),
    'Nothing found. Try a church name, a sermon title, a story, or a date like 2026-03.');
  assert.deepEqual(app.pageErrors, []);
});

test('more than ten rows are paged', async () => {
  await search('2027-01');
  assert.equal(await page.textContent('#gsResults .gs-count'), '13 results');
  assert.equal((await rows()).length, 10);
  await page.click('#gsResults .gs-pager button:has-text("Next")');
  // newest first: the church (dated by its latest event) and nine events, then the three oldest
  assert.deepEqual(await rows(), Array(3).fill(['event', 'No sermon set']));
  // a new search starts again on the first page
  await search('pager hall');
  assert.equal(await page.textContent('#gsResults .gs-count'), '13 results');
  assert.equal((await rows()).length, 10);
});

test('each row opens its own record', async () => {
  await search('springfield');
  await page.click('#gsResults .gs-row[data-type="event"]');
  await page.click('#gsResults .gs-row[data-type="sermon"]');
  await page.focus('#gsResults .gs-row[data-type="story"]');
  await page.keyboard.press('Enter');
  assert.deepEqual(await page.evaluate(() => window.__opened), [['event', 'e1'], ['sermon', 's1'], ['story', 'st1']]);

  // a church row opens the Churches window on that church
  await page.click('#gsResults .gs-row[data-type="church"]');
  await page.waitForFunction(() => [...document.querySelectorAll('dialog[open]')].some((d) => d.textContent.includes('Grace Chapel')));
  await page.keyboard.press('Escape');
});

test('Escape clears the box and the calendar comes back', async () => {
  await search('ann elm');
  assert.deepEqual(await rows(), [['event', '🏠 Visit: Ann Lee']]);
  await page.press('#gsearch', 'Escape');
  assert.equal(await page.inputValue('#gsearch'), '');
  assert.equal(await page.isHidden('#gsResults'), true);
  assert.equal(await page.evaluate(() => window.gsActive()), false);
  await page.press('#gsearch', 'Escape');
  assert.notEqual(await page.evaluate(() => document.activeElement?.id), 'gsearch');
});
