import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openSeeded, waitLoaded } from './search-app.mjs';

const LIB = {
  churches: [
    { id: 'c1', name: 'Grace Chapel', place: 'Springfield' },
    { id: 'c2', name: 'Hope Church', place: 'Rivertown' },
  ],
  stories: [{ id: 'st1', title: 'Lost Sheep', notes: 'cotton wool', cats: [] }],
  sermons: [
    { id: 's1', title: 'Amazing Grace', desc: 'Saved by grace', scripture: 'Romans 8:18-39', cats: ['Grace'], series: [],
      sstat: 'ready', updated: 5, preached: [] },
    { id: 's2', title: 'Waiting on God', desc: 'Strength renewed', scripture: 'Isaiah 40:31; Rom 8', cats: ['Hope'],
      series: ['Advent'], updated: 4, preached: [] },
    { id: 's3', title: 'The Potter', desc: 'Clay in his hands', scripture: 'Jeremiah 18', cats: [], series: [],
      sstat: 'archived', updated: 3, preached: [] },
    { id: 's4', title: 'Light of the World', desc: 'Shine', scripture: 'Sermon on the Mount', cats: [], series: [],
      updated: 2, preached: [] },
  ],
  events: [
    { id: 'e1', date: '2026-03-01', church_id: 'c1', sermon_id: 's1', children_story_id: 'st1' },
    { id: 'e2', date: '2025-07-06', church_id: 'c2', sermon_id: 's2' },
    { id: 'e3', date: '2026-04-12', church_id: 'c2', sermon_id: 's4' },
  ],
};

let app, page;

before(async () => {
  app = await openSeeded(LIB);
  page = app.page;
  await page.evaluate(() => window.showView('sermons'));
});
after(async () => { await app?.close(); });

const titles = () => page.$$eval('#sermonList .s-card', (cards) => cards.map((c) => c.querySelector('.s-title').textContent));
const chips = () => page.$$eval('#fChips .srch-chip', (cs) => cs.map((c) => c.firstChild.textContent));
const count = () => page.textContent('#sermonCount');

async function typeSearch(text) {
  await page.fill('#sSearch', text);
  // the list follows 180 ms after the last key
  await page.waitForFunction((t) => window.searchState().q === t, text);
}

test('typing filters the list after a pause and highlights the words', async () => {
  await page.click('#sSearch');
  await page.keyboard.type('springf');
  await page.waitForFunction(() => window.searchState().q === 'springf');
  assert.deepEqual(await titles(), ['Amazing Grace']);
  assert.equal(await count(), 'Showing 1 of 4 sermons');

  // the title, the church of the history and the open details are marked; the
  // Details button is not
  await typeSearch('');
  await page.click('#sermonList .s-card[data-id="s1"] .s-more');
  await typeSearch('grace');
  assert.deepEqual(await titles(), ['Amazing Grace']);
  assert.equal(await page.innerHTML('#sermonList .s-title'), 'Amazing <mark class="srch-hit">Grace</mark>');
  const marks = await page.$$eval('#sermonList mark.srch-hit', (ms) => ms.map((m) => m.textContent));
  assert.deepEqual(marks, ['Grace', 'Grace', 'grace']);
  assert.match(await page.innerHTML('#sermonList .s-details'), /Saved by <mark class="srch-hit">grace<\/mark>/);
  assert.equal(await page.textContent('#sermonList .s-more'), 'Details');
  await page.click('#sermonList .s-more');

  // Enter applies at once; Escape clears, then leaves the box
  await page.fill('#sSearch', 'clay');
  await page.press('#sSearch', 'Enter');
  assert.deepEqual(await titles(), ['The Potter']);
  await page.press('#sSearch', 'Escape');
  assert.equal(await page.inputValue('#sSearch'), '');
  assert.equal((await titles()).length, 4);
  assert.equal(await count(), '4 sermons');
  await page.press('#sSearch', 'Escape');
  assert.notEqual(await page.evaluate(() => document.activeElement?.id), 'sSearch');
});

test('query characters are plain text: "(" and "[a" find nothing and break nothing', async () => {
  for (const q of ['(', '[a', 'a+b*']) {
    await typeSearch(q);
    assert.deepEqual(await titles(), [], q);
    assert.equal(await page.textContent('#sermonList .lib-empty p'), 'No sermons match.');
  }
  assert.deepEqual(app.pageErrors, []);
  await page.click('#fChips .srch-clear');
  assert.equal((await titles()).length, 4);
});

test('filters narrow the list, show chips and a badge, and clear one by one or all at once', async () => {
  await page.selectOption('#fChurch', 'Grace Chapel');
  assert.deepEqual(await titles(), ['Amazing Grace']);
  assert.deepEqual(await chips(), ['Church: Grace Chapel']);
  assert.equal(await page.isHidden('#fAdvBtn .srch-badge'), true);

  // "Not yet preached" turns the church filter round
  await page.click('#fAdvBtn');
  await page.selectOption('#fPreach', 'not');
  assert.deepEqual(await titles(), ['Waiting on God', 'The Potter', 'Light of the World']);
  assert.deepEqual(await chips(), ['Church: Grace Chapel', 'Preaching: Not yet preached']);
  assert.equal(await page.textContent('#fAdvBtn .srch-badge'), '1');

  // a passage overlaps references; Enter applies it at once
  await page.fill('#fPassage', 'Romans 8:28');
  await page.press('#fPassage', 'Enter');
  assert.deepEqual(await titles(), ['Waiting on God']);
  assert.equal(await page.textContent('#fAdvBtn .srch-badge'), '2');

  // ✕ on the church chip clears only that filter
  await page.click('#fChips .srch-chip[data-key="church"] .srch-chip-x');
  assert.deepEqual(await chips(), ['Passage: Romans 8:28', 'Preaching: Not yet preached']);
  assert.equal(await page.inputValue('#fChurch'), '');
  assert.deepEqual(await titles(), []);

  await page.click('#fChips .srch-clear');
  assert.deepEqual(await chips(), []);
  assert.equal(await page.isHidden('#fChips'), true);
  assert.equal(await page.inputValue('#fPassage'), '');
  assert.equal(await page.inputValue('#fPreach'), '');
  assert.equal((await titles()).length, 4);
});

test('book, status, year and date filters; an unrecognised book is listed last', async () => {
  const books = await page.$$eval('#fBook option', (os) => os.map((o) => o.textContent));
  assert.deepEqual(books, ['Any book', 'Isaiah', 'Jeremiah', 'Romans', 'sermon on the mount']);
  await page.selectOption('#fBook', 'Romans');
  assert.deepEqual(await titles(), ['Amazing Grace', 'Waiting on God']);
  await page.selectOption('#fStatus', 'progress');
  assert.deepEqual(await titles(), ['Waiting on God']);
  await page.selectOption('#fBook', '');
  await page.selectOption('#fStatus', '');
  const years = await page.$$eval('#fYear option', (os) => os.map((o) => o.value));
  assert.deepEqual(years, ['', '2026', '2025']);
  await page.selectOption('#fYear', '2026');
  assert.deepEqual(await titles(), ['Amazing Grace', 'Light of the World']);
  await page.fill('#fTo', '2026-03-31');
  await page.dispatchEvent('#fTo', 'change');
  assert.deepEqual(await titles(), ['Amazing Grace']);
  assert.deepEqual(await chips(), ['Year: 2026', 'To: ' + await page.evaluate(() => window.fmtDate('2026-03-31'))]);
  await page.click('#fChips .srch-clear');
});

test('a series saved, then deleted, on the Series page reaches the series filter', async () => {
  const saveSeries = (list) => page.evaluate((l) => {
    window.seriesList = l;
    window.lsSrSave();
    window.seriesChanged();
  }, list);
  await saveSeries([{ id: 'sr1', title: 'Fruit  of the Spirit', items: [{ id: 'i1', sermonId: 's3', title: 'The Potter' }] },
    { id: 'sr2', title: 'advent', items: [] }]);
  const options = await page.$$eval('#fSeries option', (os) => os.map((o) => o.textContent));
  assert.deepEqual(options, ['All series/seasons', 'advent', 'Fruit of the Spirit']);
  assert.deepEqual(await page.evaluate(() => window.seriesNames()), ['advent', 'Fruit of the Spirit']);
  await page.selectOption('#fSeries', 'Fruit of the Spirit');
  assert.deepEqual(await titles(), ['The Potter']);
  // the series is found by a search too
  await typeSearch('fruit spirit');
  assert.deepEqual(await titles(), ['The Potter']);
  await saveSeries([]);
  assert.equal(await page.inputValue('#fSeries'), '');
  assert.deepEqual(await chips(), []);
  assert.deepEqual(await titles(), []);
  await page.click('#fChips .srch-clear');
  assert.equal((await titles()).length, 4);
});

test('manuscript search finds words inside manuscripts, with excerpts, and can be turned off', async () => {
  const ok = await page.evaluate(() => window.stuShareWrite('s3', {
    ms: '<p>Jeremiah went down to the house of the potter, and there he was working at the wheel.</p>'
      + '<p>The vessel was marred in the hand of the potter; so he made it again, another vessel.</p>',
  }));
  assert.ok(ok);
  await typeSearch('wheel vessel');
  await page.waitForSelector('#sermonList .srch-ms-box');
  assert.deepEqual(await titles(), ['The Potter']);
  assert.equal(await page.textContent('.srch-ms-head span'), '📝 Found in manuscript (3 matches)');
  const ex = await page.$$eval('.srch-ms-ex', (ps) => ps.map((p) => p.textContent));
  assert.ok(ex.length >= 1 && ex.length <= 3, JSON.stringify(ex));
  assert.ok(ex.some((x) => x.includes('working at the wheel')), JSON.stringify(ex));
  assert.ok(await page.$$eval('.srch-ms-ex mark', (m) => m.length) >= 2);
  assert.equal(await page.getAttribute('.srch-ms-open', 'title'), 'Open this manuscript in the Sermon Writing Studio');

  // a manuscript written later is found once the Studio's revision moves on
  await page.evaluate(() => window.stuShareWrite('s4', { ms: '<p>You are the salt of the earth and a wheel vessel.</p>' }));
  await typeSearch('salt');
  await page.waitForFunction(() => document.querySelectorAll('#sermonList .srch-ms-box').length === 1);
  assert.deepEqual(await titles(), ['Light of the World']);
  assert.equal(await page.textContent('.srch-ms-head span'), '📝 Found in manuscript (1 match)');

  // off: the manuscripts are no longer searched, and the choice is kept
  await page.uncheck('#sMs');
  assert.deepEqual(await titles(), []);
  assert.equal(await page.evaluate(() => localStorage.getItem('tv_search_ms')), '0');
  await page.reload();
  await waitLoaded(page);
  await page.evaluate(() => window.showView('sermons'));
  assert.equal(await page.isChecked('#sMs'), false);
  await page.check('#sMs');
  assert.equal(await page.evaluate(() => localStorage.getItem('tv_search_ms')), '1');
});

test('"/" puts the cursor in the search box of the view, never while typing elsewhere', async () => {
  await page.evaluate(() => window.showView('sermons'));
  await page.click('#sermonCount');
  await page.keyboard.press('/');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'sSearch');
  assert.equal(await page.inputValue('#sSearch'), '');
  // inside a text field "/" is just typed
  if (await page.isHidden('#fAdv')) await page.click('#fAdvBtn');
  await page.click('#fPassage');
  await page.keyboard.press('/');
  assert.equal(await page.inputValue('#fPassage'), '/');
  await page.fill('#fPassage', '');
  await page.press('#fPassage', 'Enter');
  await page.evaluate(() => window.showView('home'));
  // a spot that takes no focus (the calendar's days open their day window)
  await page.click('#calTitle');
  await page.keyboard.press('/');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'gsearch');
});
