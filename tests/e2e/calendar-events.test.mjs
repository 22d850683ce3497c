// The event window from the Calendar: adding a sermon and seeing it on the grid, in
// Upcoming Events and in the sermon's history; a Seminar with its series split; a
// visit; editing, deleting with Undo; a save that storage refuses.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { seed } from './library-seed.mjs';
import { calendarApp, lastSaid as saidLast, showMonth as goMonth, answer as reply } from './calendar-app.mjs';

const ctx = calendarApp();
let page;

const CHURCHES = [{ id: 'c1', name: 'Grace Chapel', place: 'Springfield' }, { id: 'c2', name: 'Bethel', place: 'Shelbyville' }];
const SERMONS = [
  { id: 's1', title: 'The Vine and the Branches', scripture: 'John 15:1-17', hymns: ['Abide with Me'], notes: 'Bring a vine', preached: [] },
  { id: 's2', title: 'Grace Upon Grace', scripture: 'John 1:16', hymns: [], notes: '', preached: [] },
  { id: 's3', title: 'Bread of Life', scripture: 'John 6:35', preached: [] },
];

const stored = (id) => page.evaluate(async (i) => {
  await window.LocalDB.flush();
  const all = await window.LocalDB.exportAll();
  const r = all.events.find((e) => e.id === i && e.sync_status !== 'deleted');
  if (!r) return null;
  const { sync_status, updated_at, deleted_at, ...rest } = r;
  return rest;
}, id);
const storedIds = () => page.evaluate(async () => {
  await window.LocalDB.flush();
  return (await window.LocalDB.exportAll()).events.filter((e) => e.sync_status !== 'deleted').map((e) => e.id).sort();
});
const lastSaid = () => saidLast(page);

async function pick(box, text, label) {
  await page.click('#' + box);
  await page.fill('#' + box, text);
  await page.click(`#${box}List .pick-opt:has-text("${label}")`);
}

async function tick(key) {
  if (!(await page.evaluate(() => document.getElementById('evTypes').open))) await page.click('#evTypeSum');
  await page.check(`#evTypes input[data-key="${key}"]`);
}

const showMonth = (iso) => goMonth(page, iso);
const answer = (yes) => reply(page, yes);

beforeEach(async () => {
  page = ctx.page;
  await seed(page, { churches: CHURCHES, sermons: SERMONS, events: [], stories: [{ id: 'k1', title: 'The Lost Sheep', notes: '', link: '', cats: [] }] });
  await page.evaluate(() => { window.seriesList = []; window.lsSrSave(); });
});

test('a sermon added from the calendar shows on the grid, in Upcoming Events and in the sermon’s history', async () => {
  await page.click('#calAdd');
  await page.waitForSelector('#eventDlg[open]');
  assert.equal(await page.textContent('#evHead'), 'Add event');
  assert.equal(await page.textContent('#evTypeSum'), '📖 Preaching (default)');

  // the date typed in words; numbers follow the date format (UK: day first)
  await page.fill('#evTyped', '14/3/2030');
  await page.waitForFunction(() => document.getElementById('evTypedLine').textContent.startsWith('→ '));
  await page.press('#evTyped', 'Enter');
  assert.equal(await page.inputValue('#evDate'), '2030-03-14');
  assert.match(await page.textContent('#evTypedLine'), /^✓ Date set to Thursday,? 14 March 2030$/);
  assert.equal(await page.textContent('.dbox:has(#evDate) .dbox-text'), '14 Mar 2030');
  await page.fill('#evTyped', 'someday soon');
  await page.press('#evTyped', 'Enter');
  assert.equal(await page.inputValue('#evDate'), '2030-03-14', 'text that cannot be read leaves the date');
  assert.match(await page.textContent('#evTypedLine'), /^Couldn’t read “someday soon” as a date/);

  // a church is required, and only a picked one counts
  await page.fill('#evChurch', 'Grace Chapel');
  await page.click('#evSave');
  assert.equal(await page.textContent('#evMsg'), 'Choose a church from the list.');
  await pick('evChurch', 'spring', 'Grace Chapel');
  // typed hymns are kept when the sermon is picked afterwards
  await page.fill('#evHymns', 'Be Thou My Vision');
  await pick('evSermon', 'vine', 'The Vine and the Branches');
  assert.equal(await page.inputValue('#evHymns'), 'Be Thou My Vision');
  assert.equal(await page.inputValue('#evNotes'), 'Bring a vine');
  await pick('evStory', 'lost', 'The Lost Sheep');
  await page.click('#evSave');
  await page.waitForSelector('#eventDlg', { state: 'hidden' });
  assert.equal(await lastSaid(), 'Event added to the calendar.');

  const ev = (await page.evaluate(() => window.eventList.map((e) => ({ ...e }))))[0];
  assert.deepEqual(await stored(ev.id), {
    id: ev.id, date: '2030-03-14', church_id: 'c1', sermon_id: 's1', children_story_id: 'k1', hymns: ['Be Thou My Vision'], prayer_week: false,
  });
  // the calendar moved to the event's month
  assert.equal(await page.textContent('#calTitle'), 'Mar 2030');
  const chip = page.locator('.cal-cell[data-date="2030-03-14"] .chip');
  assert.equal(await chip.locator('.chip-l1').textContent(), '⛪ Grace Chapel');
  assert.equal(await chip.locator('.chip-t').textContent(), '📖 The Vine and the Branches');
  assert.match(await page.textContent('#upList'), /14 Mar 2030.*Grace Chapel/);

  // the sermon's history follows the calendar
  await page.evaluate(() => window.open_(window.sermons.find((s) => s.id === 's1')));
  await page.waitForSelector('#sermonDlg[open]');
  assert.match(await page.textContent('#svOcc'), /Grace Chapel/);
  assert.equal(await page.getAttribute('#svOcc [data-ev]', 'data-date'), '2030-03-14');
  // the event page opened from the history links back to the open sermon: it just closes
  await page.click('#svOcc [data-ev]');
  await page.waitForSelector('#evPageDlg[open]');
  await page.click('#evPageDlg .evp-sermon .linkish');
  await page.waitForSelector('#evPageDlg', { state: 'hidden' });
  assert.equal(await page.evaluate(() => document.getElementById('sermonDlg').open), true);
  await page.evaluate(() => window.svClose());
});

test('a three-day Seminar shares a series over its days after the split is confirmed', async () => {
  await page.evaluate(() => {
    window.seriesList = [
      { id: 'sr7', title: 'John', items: [
        { id: 'i1', sermonId: 's1', title: '' }, { id: 'i2', sermonId: '', title: 'Planned two' }, { id: 'i3', sermonId: 's2', title: '' },
        { id: 'i4', sermonId: 's3', title: '' }, { id: 'i5', sermonId: '', title: 'Five' }, { id: 'i6', sermonId: '', title: 'Six' }, { id: 'i7', sermonId: '', title: 'Seven' },
      ] },
      { id: 'sr2', title: 'Psalms', items: [{ id: 'p1', sermonId: '', title: 'Ps 1' }, { id: 'p2', sermonId: '', title: 'Ps 23' }] },
    ];
    window.lsSrSave();
    window.openEventForm(null, '2030-06-01');
  });
  await page.waitForSelector('#eventDlg[open]');
  await pick('evChurch', 'bethel', 'Bethel');
  await tick('seminar');
  assert.equal(await page.isVisible('#evDays'), true);
  await page.fill('#evDays', '3');
  await page.press('#evDays', 'Tab');
  assert.equal(await page.inputValue('#evEnd'), '2030-06-03', 'the end date follows the days');
  assert.equal(await page.textContent('#evTypeSum'), '🎓 Seminar · 📆 3 days');

  // two sermons over three days need no question
  await page.selectOption('#evSeries', 'sr2');
  assert.equal(await page.isVisible('#evSplitDlg'), false);
  assert.deepEqual(await page.$$eval('#evPlan li', (els) => els.map((e) => e.textContent)),
    ['Day 1 · Sat 1 Jun: 1. Ps 1', 'Day 2 · Sun 2 Jun: 2. Ps 23', 'Day 3 · Mon 3 Jun: no sermon']);

  // seven sermons: the dialog asks; cancelling brings back the series chosen before
  await page.selectOption('#evSeries', 'sr7');
  await page.waitForSelector('#evSplitDlg[open]');
  assert.deepEqual(await page.$$eval('#evSplitDays input', (els) => els.map((e) => e.value)), ['3', '2', '2']);
  assert.equal(await page.textContent('#evSplitTotal'), 'Assigned 7 of 7 ✓');
  await page.click('#evSplitDlg .btn:has-text("Cancel")');
  assert.equal(await page.inputValue('#evSeries'), 'sr2');

  await page.selectOption('#evSeries', 'sr7');
  await page.waitForSelector('#evSplitDlg[open]');
  await page.fill('#evSplit0', '5');
  assert.equal(await page.textContent('#evSplitTotal'), 'Assigned 9 of 7 (too many)');
  assert.equal(await page.isDisabled('#evSplitUse'), true);
  await page.fill('#evSplit0', '3');
  await page.fill('#evSplit1', '3');
  await page.fill('#evSplit2', '1');
  await page.click('#evSplitUse');
  assert.deepEqual(await page.$$eval('#evPlan li', (els) => els.map((e) => e.textContent)), [
    'Day 1 · Sat 1 Jun: 1. The Vine and the Branches, 2. Planned two, 3. Grace Upon Grace',
    'Day 2 · Sun 2 Jun: 4. Bread of Life, 5. Five, 6. Six',
    'Day 3 · Mon 3 Jun: 7. Seven',
  ]);
  await page.click('#evSave');
  await page.waitForSelector('#eventDlg', { state: 'hidden' });
  const id = await page.evaluate(() => window.eventList[0].id);
  const ev = await stored(id);
  assert.equal(ev.days, 3);
  assert.equal(ev.endDate, '2030-06-03');
  assert.equal(ev.series_id, 'sr7');
  assert.deepEqual(ev.day_plan, [['i1', 'i2', 'i3'], ['i4', 'i5', 'i6'], ['i7']]);

  // one chip per day, joined within the week row
  await showMonth('2030-06-01');
  const days = await page.$$eval('.chip[data-ev]', (els) => els.map((e) => [e.dataset.date, e.querySelector('.chip-day').textContent]));
  assert.deepEqual(days, [['2030-06-01', 'Day 1/3'], ['2030-06-02', 'Day 2/3'], ['2030-06-03', 'Day 3/3']]);
  // Saturday 1 June ends a week row: its chip does not reach into Sunday
  assert.equal(await page.getAttribute('.chip[data-date="2030-06-01"]', 'class'), 'chip run');
  assert.match(await page.getAttribute('.chip[data-date="2030-06-02"]', 'class'), /join-r/);
  // each planned library sermon's history has the day it is planned on
  const hist = await page.evaluate(() => Object.fromEntries(window.sermons.map((s) => [s.id, s.preached.map((p) => p.date)])));
  assert.deepEqual(hist, { s1: ['2030-06-01'], s2: ['2030-06-01'], s3: ['2030-06-02'] });

  // the overview lists the days; a day page shows that day's sermons
  await page.click('.chip[data-date="2030-06-02"]');
  await page.waitForSelector('#evPageDlg[open]');
  assert.equal(await page.textContent('.evp-sub'), 'Seminar · 3 days');
  assert.match(await page.textContent('.evp-day.on'), /^Day 2/);
  const h1 = await page.evaluate(() => document.getElementById('evpBody').offsetHeight);
  await page.click('.evp-day[data-day="2030-06-03"]');
  assert.match(await page.textContent('#evpBody'), /Day 3 of 3/);
  assert.match(await page.textContent('#evpBody'), /Seven \(planned, not in your library yet\)/);
  assert.equal(await page.evaluate(() => document.getElementById('evpBody').offsetHeight), h1, 'moving between days keeps the size');
  await page.click('#evPageDlg .linkish:has-text("‹ Previous day")');
  assert.match(await page.textContent('#evpBody'), /📜 Sermons.*Bread of Life.*Five.*Six/s);
});

test('a Pastoral/Elder Visit needs only who and date', async () => {
  await page.evaluate(() => window.openEventForm(null, '2030-02-05', { visit: true }));
  await page.waitForSelector('#eventDlg[open]');
  assert.equal(await page.isVisible('#evVisitPane'), true);
  assert.equal(await page.isVisible('#evEnd'), false, 'no end date for visits');
  assert.equal(await page.inputValue('#evVDate'), '2030-02-05');
  await page.click('#evSave');
  assert.equal(await page.textContent('#evMsg'), 'Enter who is being visited.');
  await page.fill('#evWho', '  Ann   Lee ');
  await page.fill('#evReason', 'Hospital stay');
  await page.fill('#evVDate', '2030-02-06');
  await page.click('#evTabEvent');
  assert.equal(await page.textContent('label[for="evChurch"]'), 'Church (optional for visits)');
  assert.equal(await page.inputValue('#evDate'), '2030-02-06', 'the visit date and the event date are one');
  await page.click('#evSave');
  await page.waitForSelector('#eventDlg', { state: 'hidden' });
  const id = await page.evaluate(() => window.eventList[0].id);
  assert.deepEqual(await stored(id), {
    id, date: '2030-02-06', church_id: '', sermon_id: '', children_story_id: '',
    visit_info: { who: 'Ann Lee', address: '', contact: '', reason: 'Hospital stay' }, prayer_week: false, visit: true,
  });
  assert.equal(await page.textContent('.chip-visit .chip-l1'), '🏠 Ann Lee');
  assert.match(await page.textContent('#upList'), /Visit: Ann Lee/);
  await page.click('.chip-visit');
  await page.waitForSelector('#evPageDlg[open]');
  assert.deepEqual(await page.$$eval('#evpBody .evp-lbl', (els) => els.map((e) => e.textContent)), ['Type', '👤 Who', '📍 Address', '📞 Contact', '📝 Reason']);
});

test('closing the form asks first only when something was typed: Escape, Cancel and ✕', async () => {
  const open = async () => {
    await page.evaluate(() => window.openEventForm(null, '2030-02-05', { visit: true }));
    await page.waitForSelector('#eventDlg[open]');
  };
  const ways = { Escape: () => page.keyboard.press('Escape'), Cancel: () => page.click('#evCancel'), '✕': () => page.click('#eventDlg .ew-top .icon-btn') };
  for (const [way, close] of Object.entries(ways)) {
    await open();
    await close();
    await page.waitForSelector('#eventDlg', { state: 'hidden' });
    assert.equal(await page.isVisible('#askDlg'), false, `${way}: nothing typed, nothing asked`);

    await open();
    await page.fill('#evWho', 'Ann Lee');
    await page.fill('#evReason', 'Hospital stay');
    await close();
    assert.equal(await reply(page, false), 'You have unsaved changes. Leave without saving?', way);
    assert.equal(await page.inputValue('#evReason'), 'Hospital stay', `${way}: staying keeps the typed work`);
    await close();
    await reply(page, true);
    await page.waitForSelector('#eventDlg', { state: 'hidden' });
  }
  assert.deepEqual(await page.evaluate(() => window.eventList.length), 0, 'nothing was saved');
});

test('editing an event, and deleting it with Undo', async () => {
  await seed(page, { events: [{ id: 'e1', date: '2030-04-07', church_id: 'c1', sermon_id: 's1', title: 'Easter', time: '10:30' }] });
  await showMonth('2030-04-07');
  await page.click('.chip[data-ev="e1"]');
  await page.waitForSelector('#evPageDlg[open]');
  assert.match(await page.textContent('#evpBody'), /📝 Event name\s*Easter/);
  await page.click('#evpEdit');
  await page.waitForSelector('#eventDlg[open]');
  assert.equal(await page.textContent('#evHead'), 'Edit event');
  assert.equal(await page.isVisible('#evTyped'), false, 'no typed date when editing');
  assert.equal(await page.inputValue('#evSermon'), 'The Vine and the Branches');
  await pick('evSermon', 'bread', 'Bread of Life');
  await page.fill('#evDate', '2030-04-14');
  await page.click('#evSave');
  await page.waitForSelector('#eventDlg', { state: 'hidden' });
  assert.equal(await lastSaid(), 'Event updated.');
  const ev = await stored('e1');
  assert.equal(ev.sermon_id, 's3');
  assert.equal(ev.date, '2030-04-14');
  assert.equal(ev.title, 'Easter', 'planning fields are kept');
  assert.equal(ev.time, '10:30');
  assert.equal(await page.locator('.cal-cell[data-date="2030-04-07"] .chip').count(), 0);

  await page.click('.chip[data-ev="e1"]');
  await page.waitForSelector('#evPageDlg[open]');
  await page.click('#evpDelete');
  assert.equal(await answer(true), 'Delete this event? The church, sermon and story are kept.');
  await page.waitForFunction(() => window.__said.includes('Event deleted.'));
  assert.deepEqual(await storedIds(), []);
  assert.equal(await page.locator('.chip[data-ev="e1"]').count(), 0);
  await page.click('#toast .toast-undo');
  await page.waitForFunction(() => window.__said.includes('Restored.'));
  assert.deepEqual(await storedIds(), ['e1']);
  assert.equal(await page.locator('.chip[data-ev="e1"]').count(), 1);
});

test('a save that storage refuses leaves nothing on the calendar and keeps what was typed', async () => {
  await page.evaluate(() => window.openEventForm(null, '2030-08-04'));
  await page.waitForSelector('#eventDlg[open]');
  await pick('evChurch', 'grace', 'Grace Chapel');
  await page.fill('#evNotes', 'Bring the projector');
  // the next write of events is lost the way a full disk loses it
  await page.evaluate(() => {
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (...args) {
      if (this.name === 'events') {
        IDBObjectStore.prototype.put = put;
        const tx = this.transaction;
        queueMicrotask(() => tx.abort());
      }
      return put.apply(this, args);
    };
  });
  await page.click('#evSave');
  await page.waitForFunction(() => document.getElementById('evMsg').textContent !== '');
  assert.match(await page.textContent('#evMsg'), /could NOT be saved/);
  assert.equal(await page.evaluate(() => document.getElementById('eventDlg').open), true, 'the window stays open');
  assert.equal(await page.inputValue('#evNotes'), 'Bring the projector');
  assert.equal(await page.evaluate(() => window.eventList.length), 0, 'the list is put back');
  assert.equal(await page.locator('.cal-cell[data-date="2030-08-04"] .chip').count(), 0);
  // once there is room again the same window saves it
  await page.click('#evSave');
  await page.waitForSelector('#eventDlg', { state: 'hidden' });
  assert.equal((await storedIds()).length, 1);
  assert.equal(await page.locator('.cal-cell[data-date="2030-08-04"] .chip').count(), 1);
});
