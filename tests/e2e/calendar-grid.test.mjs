// The month grid: moving between months and days with the mouse and the keyboard,
// "Today", the day pop-up and the undated list, type colours and own types, and the
// Preaching / Church / Both views with a church events module present.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { seed } from './library-seed.mjs';
import { calendarApp, showMonth, answer as reply } from './calendar-app.mjs';

const ctx = calendarApp();
let page;

const title = () => page.textContent('#calTitle');
const monthOf = (iso) => showMonth(page, iso);
const answer = (yes) => reply(page, yes);

beforeEach(async () => {
  page = ctx.page;
  await seed(page, {
    churches: [{ id: 'c1', name: 'Grace Chapel', place: '' }, { id: 'c2', name: 'Zion', place: '' }],
    sermons: [{ id: 's1', title: 'Living Water', preached: [] }],
    events: [
      { id: 'pw', date: '2030-01-30', church_id: 'c1', prayer_week: true, days: 3 },
      { id: 'a', date: '2030-01-31', church_id: 'c2', sermon_id: 's1' },
      { id: 'b', date: '2030-01-31', church_id: 'c1', baptism: true, custom_types: ['Youth'] },
      { id: 'nodate', church_id: 'c1' },
    ],
  });
});

test('months move with the arrows, the keyboard and Today; days with the arrow keys; Enter opens a day', async () => {
  await monthOf('2030-01-15');
  assert.equal(await title(), 'Jan 2030');
  await page.click('#calNext');
  assert.equal(await title(), 'Feb 2030');
  await page.click('#calPrev');
  await page.click('#calPrev');
  assert.equal(await title(), 'Dec 2029', 'the year wraps');
  // arrow keys on the page move a month, not while typing
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press('ArrowRight');
  assert.equal(await title(), 'Jan 2030');
  await page.focus('#gsearch');
  await page.keyboard.press('ArrowRight');
  assert.equal(await title(), 'Jan 2030');
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press('Shift+ArrowRight');
  assert.equal(await title(), 'Jan 2030', 'not with a modifier held');

  // on a day: arrows move between days and carry the month along
  await page.focus('.cal-cell[data-date="2030-01-29"]');
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.date), '2030-01-30');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.date), '2030-02-06');
  assert.equal(await title(), 'Feb 2030');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.date), '2030-01-31');
  assert.equal(await title(), 'Jan 2030');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#dayDlg[open]');
  assert.match(await page.textContent('#dayTitle'), /Thursday,? 31 January 2030/);
  // the prayer week first, with its day, then the two events of that date
  const rows = await page.$$eval('#dayRows .day-row', (els) => els.map((e) => e.querySelector('.day-title').textContent + ' | ' + (e.querySelector('.day-mark')?.textContent || '')));
  assert.deepEqual(rows, ['🙏 No sermon set | Day 2 of 3', '📖 Living Water | ', '💧🏷️ No sermon set | ']);
  await page.keyboard.press('Escape');

  await page.click('#calToday');
  const now = await page.evaluate(() => new Date().toLocaleDateString(undefined, { month: 'short', year: 'numeric' }));
  assert.equal(await title(), now);
  assert.equal(await page.locator('.cal-cell.today').count(), 1);
});

test('a day with a run and two events shows the run first on each of its days and “+1 more”', async () => {
  await monthOf('2030-01-01');
  const first = (d) => page.$eval(`.cal-cell[data-date="${d}"] .chip`, (e) => e.dataset.ev);
  assert.equal(await first('2030-01-30'), 'pw');
  assert.equal(await first('2030-01-31'), 'pw');
  assert.equal(await page.textContent('.cal-cell[data-date="2030-01-31"] .cal-more'), '+1 more');
  // the run goes on into February: day 3 shows on the February grid
  await page.click('#calNext');
  assert.equal(await page.textContent('.cal-cell[data-date="2030-02-01"] .chip-day'), 'Day 3/3');
  assert.equal(await page.textContent('.cal-cell[data-date="2030-01-31"] .chip-day'), 'Day 2/3', 'leading days of the grid show it too');
  // the note line opens the events without a date
  assert.equal(await page.textContent('#calNote'), '1 event without a date');
  await page.click('#calNote .cal-undated');
  await page.waitForSelector('#dayDlg[open]');
  assert.equal(await page.textContent('#dayTitle'), 'Events without a date');
  assert.equal(await page.isVisible('#dayAdd'), false);
  assert.equal(await page.locator('#dayRows .day-row').count(), 1);
});

test('type colours: the built-in type first, a dot for each further one; own types renamed and deleted with Undo', async () => {
  await page.evaluate(() => {
    localStorage.setItem('evt_colors_v1', JSON.stringify({ baptism: '#2d9cdb', 'c:youth': '#aa3355', seminar: 'blue' }));
    window.saveEvent({ ...window.eventList.find((e) => e.id === 'b'), date: '2030-01-20' });
    window.render();
  });
  await monthOf('2030-01-01');
  const chip = page.locator('.chip[data-ev="b"]');
  assert.equal(await chip.evaluate((e) => e.style.getPropertyValue('--fill')), '#2d9cdb');
  assert.deepEqual(await chip.locator('.chip-dot').evaluateAll((els) => els.map((e) => e.style.background)), ['rgb(170, 51, 85)']);

  await page.evaluate(() => window.openEventForm(window.eventList.find((e) => e.id === 'a')));
  await page.waitForSelector('#eventDlg[open]');
  await page.click('#evTypeSum');
  // a new own type, then renamed onto an existing one: merged, colour kept, Undo
  await page.fill('#evOwnAdd', 'youth  night');
  await page.press('#evOwnAdd', 'Enter');
  assert.equal(await page.textContent('#evTypeSum'), '🏷️ youth night');
  const youth = '#evOwnList .ew-trow:has(.ew-tn:text-is("Youth"))';
  await page.click(youth + ' .ew-ren');
  await page.fill('#evOwnList .ew-rename', 'YOUTH NIGHT');
  await page.press('#evOwnList .ew-rename', 'Enter');
  await page.waitForFunction(() => window.__said.includes('Renamed and merged with the existing type.'));
  const types = () => page.evaluate(() => window.eventList.find((e) => e.id === 'b').custom_types);
  assert.deepEqual(await types(), ['youth night']);
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('evt_colors_v1')))['c:youth night'], '#aa3355');
  await page.click('#toast .toast-undo');
  await page.waitForFunction(() => window.__said.includes('Restored.'));
  assert.deepEqual(await types(), ['Youth']);

  // deleting asks first
  await page.click(youth + ' .ew-del');
  assert.equal(await answer(false), 'Delete the event type “Youth”? It will be removed from 1 event. The events themselves are kept.');
  assert.deepEqual(await types(), ['Youth']);
  await page.click(youth + ' .ew-del');
  await answer(true);
  await page.waitForFunction(() => window.__said.includes('Type deleted. Removed from 1 event.'));
  assert.equal(await page.evaluate(() => 'custom_types' in window.eventList.find((e) => e.id === 'b')), false);
  const stored = await page.evaluate(async () => { await window.LocalDB.flush(); return (await window.LocalDB.exportAll()).events.find((e) => e.id === 'b'); });
  assert.equal('custom_types' in stored, false);
  await page.click('#toast .toast-undo');
  await page.waitForFunction(() => window.__said.filter((m) => m === 'Restored.').length === 2);
  assert.deepEqual(await types(), ['Youth']);
});

test('with church events the view switch appears; the Church view and the chooser', async () => {
  await page.evaluate(() => {
    window.__ce = [];
    window.churchEvents = {
      list: () => [{ id: 'ce_abcd1', date: '2030-01-31', time: '18:30', title: 'Youth night', inCharge: 'Sam', private: true }],
      openForm: (...a) => window.__ce.push(a),
    };
    window.calRedraw();
  });
  await monthOf('2030-01-01');
  // nothing stored and no church events stored: the preaching calendar
  assert.equal(await page.isVisible('.cal-views'), false);
  assert.equal(await page.locator('.chip-ce').count(), 0);
  await page.evaluate(() => { localStorage.setItem('tv_cal_full_v1', '1'); window.calRedraw(); });
  assert.equal(await page.isVisible('.cal-views'), true);
  // Both: the church event after the preaching events of the day
  assert.deepEqual(await page.$$eval('.cal-cell[data-date="2030-01-31"] .chip', (els) => els.map((e) => e.dataset.ev || e.dataset.ce)), ['pw', 'a']);
  assert.equal(await page.textContent('.cal-cell[data-date="2030-01-31"] .cal-more'), '+2 more');
  await page.click('.cal-view[data-view="c"]');
  assert.equal(await page.evaluate(() => localStorage.getItem('tv_cal_mode_v1')), 'c');
  assert.equal(await page.textContent('.chip-ce .chip-l2'), '🔒 Youth night');
  assert.match(await page.textContent('.chip-ce .chip-l1'), /^🎉 6:30\s?pm · Sam$/i);
  assert.equal(await page.locator('.chip[data-ev]').count(), 0);
  assert.match(await page.textContent('#upList'), /Youth night/);

  // the chooser: the Church view's choice has the focus; a church event opens its form on the day
  await page.click('.cal-cell[data-date="2030-01-20"]');
  await page.waitForSelector('#dayDlg[open]');
  await page.click('#dayAdd');
  await page.waitForSelector('#evChooseDlg[open]');
  assert.match(await page.textContent('#evChooseQ'), /^What is this event for\? \(Sunday,? 20 January\)$/);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'evChooseCh');
  await page.click('#evChooseCh');
  assert.deepEqual(await page.evaluate(() => window.__ce), [[null, '2030-01-20']]);
  await page.click('.chip-ce');
  assert.deepEqual(await page.evaluate(() => window.__ce.at(-1)), ['ce_abcd1']);

  // switched back to the preaching calendar, church events are gone even with "c" stored
  await page.evaluate(() => { localStorage.setItem('tv_cal_full_v1', '0'); window.calRedraw(); });
  assert.equal(await page.isVisible('.cal-views'), false);
  assert.equal(await page.locator('.chip-ce').count(), 0);
  await page.click('#calAdd');
  await page.waitForSelector('#eventDlg[open]');
  assert.equal(await page.isVisible('#evChooseDlg'), false, 'without church events the event window opens directly');
});

test('the rows fill the window; chips use the lines their row has; with enlarged text the titles give way and the rows grow until church names fit', async () => {
  await page.evaluate(() => {
    window.churchList.push({ id: 'c3', name: 'Saint Bartholomew the Apostle Fellowship', place: '' });
    window.saveEvent({ id: 'long', date: '2030-01-16', church_id: 'c3', sermon_id: 's1' });
    window.render();
  });
  await monthOf('2030-01-01');
  const measure = () => page.evaluate(() => new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(() => {
    const grid = document.getElementById('calGrid');
    const box = (d) => document.querySelector(`.cal-cell[data-date="${d}"] .cal-chips`);
    res({
      bottom: grid.getBoundingClientRect().bottom + window.scrollY,
      winH: window.innerHeight,
      noTitles: grid.classList.contains('no-titles'),
      cut: [...grid.querySelectorAll('.cal-chips')].some((b) => b.scrollHeight > b.clientHeight + 1),
      rowH: box('2030-01-16').closest('.cal-cell').offsetHeight,
      // the long church name: how many lines it takes
      line: (() => {
        const l1 = box('2030-01-16').querySelector('.chip-l1');
        const lh = parseFloat(getComputedStyle(l1).lineHeight);
        return { lines: Math.round(l1.clientHeight / lh) };
      })(),
      // words never break inside: a line too short cuts with "…"
      breaksWords: [...grid.querySelectorAll('.chip-l1, .chip-t')].some((l) => {
        const cs = getComputedStyle(l);
        return cs.overflowWrap !== 'normal' || cs.wordBreak !== 'normal';
      }),
    });
  }))));
  const plain = await measure();
  assert.ok(plain.bottom <= plain.winH && plain.bottom > plain.winH - 150, `the grid ends near the bottom of the window (${plain.bottom} of ${plain.winH})`);
  assert.equal(plain.noTitles, false);
  assert.ok(plain.line.lines >= 2, 'a long church name uses the lines its cell has room for');
  assert.equal(plain.breaksWords, false);

  await page.evaluate(() => { window.cfg.fs = 1.5; window.applyCfg(); });
  const big = await measure();
  assert.equal(big.noTitles, true);
  assert.equal(big.cut, false, 'no church line is cut off');
  assert.equal(big.breaksWords, false, 'no word is broken at enlarged text');
  assert.ok(big.rowH >= 108, 'at least 72 px times the text size');
  await page.evaluate(() => { window.cfg.fs = 1; window.applyCfg(); });
  assert.equal((await measure()).noTitles, false);
});
