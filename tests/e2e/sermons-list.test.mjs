// The Sermons view and the Churches window on a seeded library.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openApp } from './harness.mjs';
import { seed, recordSay, said, sermonsOf, waitLoaded } from './library-seed.mjs';

let app;
before(async () => { app = await openApp({ viewport: { width: 800, height: 900 } }); });
after(async () => { await app?.close(); });

const titles = (page) => page.$$eval('#sermonList .s-card .s-title', (els) => els.map((e) => e.textContent));
// The pager as read aloud: the page drop-down counts as its chosen number.
const pagerText = (page) => page.$eval('#sermonPager .pg-info', (el) => [...el.childNodes]
  .map((n) => (n.tagName === 'SELECT' ? n.selectedOptions[0].text : n.textContent)).join('').replace(/\s+/g, ' ').trim());
const settle = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

async function showSermons(page) {
  await page.evaluate(() => { window.showView('sermons'); window.render(); });
  await page.waitForSelector('#sermonList .s-card');
}

test('a narrow window pages 25 sermons by 10 with the full pager', async () => {
  const { page } = app;
  await seed(page, { sermons: sermonsOf(25) });
  await showSermons(page);
  assert.equal(await page.textContent('#sermonCount'), '25 sermons');
  const first = await titles(page);
  assert.equal(first.length, 10);
  assert.equal(first[0], 'Sermon 25', 'recently updated first');
  assert.match(await pagerText(page), /Page 1 of 3 · 1–10 of 25/);
  assert.equal(await page.isDisabled('#sermonPager >> text=« First'), true);
  await page.click('#sermonPager >> text=Last »');
  assert.deepEqual(await titles(page), ['Sermon 05', 'Sermon 04', 'Sermon 03', 'Sermon 02', 'Sermon 01']);
  assert.match(await pagerText(page), /Page 3 of 3 · 21–25 of 25/);
  assert.equal(await page.isDisabled('#sermonPager >> text=Next ›'), true);
  await page.selectOption('#sermonPager select', { label: '2' });
  assert.equal((await titles(page))[0], 'Sermon 15');
  await page.selectOption('#sermonSort', 'az');
  assert.equal((await titles(page))[0], 'Sermon 01', 'a new sort starts on page 1');
});

test('a wide window fits whole collapsed cards, and resizing keeps the place', async () => {
  const { page } = app;
  await page.setViewportSize({ width: 1400, height: 900 });
  await page.selectOption('#sermonSort', 'updated');
  await settle(page);
  const fit = await page.evaluate(() => {
    const area = document.getElementById('sermonArea');
    return { cards: document.querySelectorAll('#sermonList .s-card').length, scroll: area.scrollHeight - area.clientHeight };
  });
  assert.ok(fit.cards >= 3, 'at least three cards');
  assert.ok(fit.scroll <= 1, 'no scrolling needed for a page of collapsed cards');
  // an open card in the middle of the page does not change the page size
  await page.click('#sermonList .s-card >> nth=1 >> .s-more');
  await page.evaluate(() => window.render());
  await settle(page);
  assert.equal(await page.evaluate(() => document.querySelectorAll('#sermonList .s-card').length), fit.cards);
  await page.click('#sermonList .s-card >> nth=1 >> .s-more');
  // on page 2 of n, a taller window shows more per page and stays near the same cards
  await page.click('#sermonPager >> text=Next ›');
  const before1 = (await titles(page))[0];
  await page.setViewportSize({ width: 1400, height: 1400 });
  await page.waitForFunction((n) => document.querySelectorAll('#sermonList .s-card').length > n, fit.cards);
  await settle(page);
  const per = await page.evaluate(() => document.querySelectorAll('#sermonList .s-card').length);
  const shown = await titles(page);
  const n = Number(before1.slice(-2));
  const index = Math.floor((1 * fit.cards) / per);
  assert.equal(shown[0], 'Sermon ' + String(25 - index * per).padStart(2, '0'));
  assert.ok(25 - n >= index * per, 'the first card of before is on this page or after its start');
  await page.setViewportSize({ width: 800, height: 900 });
});

test('cards: status dot, safe link icons, details and opening the sermon', async () => {
  const { page } = app;
  await seed(page, {
    sermons: [
      { id: 'a', title: 'Web and paths', desc: 'Short one', scripture: 'Romans 8:28-39', sstat: 'ready', updated: 3, preached: [],
        drive: 'https://example.com/doc', local: 'C:\\Sermons\\a.docx', ppt: '\\\\server\\share\\a.pptx' },
      { id: 'b', title: '<img src=x onerror="window.__xss=1">', sstat: 'nonsense', updated: 2, preached: [], drive: 'javascript:window.__xss=2', local: 'relative\\path' },
    ],
  });
  await showSermons(page);
  await page.evaluate(() => { window.__opened = []; window.open_ = (s) => window.__opened.push(s ? s.id : null); });
  const a = '.s-card[data-id="a"]';
  const b = '.s-card[data-id="b"]';
  assert.equal(await page.getAttribute(`${a} .s-dot`, 'aria-label'), 'Sermon status: Ready to Preach');
  assert.equal(await page.getAttribute(`${b} .s-dot`, 'aria-label'), 'Sermon status: In Progress');
  assert.deepEqual(await page.$$eval(`${a} .s-link`, (els) => els.map((e) => e.textContent)), ['🌐', '💻', '📊']);
  assert.match(await page.getAttribute(`${a} .s-link >> nth=2`, 'title'), /^Copy the slides’ file location .*\\\\server\\share\\a\.pptx$/);
  assert.equal(await page.$$eval(`${b} .s-link`, (els) => els.length), 0, 'no icon for a script address or a relative path');
  assert.equal(await page.textContent(`${b} .s-title`), '<img src=x onerror="window.__xss=1">');
  assert.equal(await page.evaluate(() => window.openLink('javascript:window.__xss=3')), false);

  await page.context().route('https://example.com/**', (r) => r.fulfill({ contentType: 'text/html', body: '<title>doc</title>' }));
  const [popup] = await Promise.all([page.context().waitForEvent('page'), page.click(`${a} .s-link >> nth=0`)]);
  await popup.waitForURL('https://example.com/doc');
  assert.equal(await popup.evaluate(() => window.opener), null);
  await popup.close();

  await page.click(`${a} .s-more`);
  assert.equal(await page.getAttribute(`${a} .s-more`, 'aria-expanded'), 'true');
  const det = await page.textContent(`${a} .s-details`);
  assert.match(det, /Short description\s*Short one/);
  assert.match(det, /Scripture read\s*Romans 8:28-39/);
  assert.match(det, /Click on this tab to open the full sermon page\./);
  await page.evaluate(() => window.render());
  assert.equal(await page.isVisible(`${a} .s-details`), true, 'stays open across redraws');
  await page.click(`${a} .s-details`);
  await page.click(`${b} .s-row`, { position: { x: 5, y: 5 } });
  assert.deepEqual(await page.evaluate(() => window.__opened), ['a', 'b']);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
});

test('empty library: a first step instead of a blank list', async () => {
  const { page } = app;
  await seed(page, { sermons: [] });
  await page.evaluate(() => window.render());
  assert.equal(await page.textContent('#sermonCount'), '');
  assert.match(await page.textContent('#sermonList'), /No sermons yet — add your first one\./);
  assert.equal(await page.isVisible('#sermonList .lib-empty button'), true);
});

test('the Churches window: list, a church page with history and upcoming, contact, delete with Undo', async () => {
  const { page } = app;
  await page.setViewportSize({ width: 1400, height: 900 });
  const past = (d) => '2020-01-' + String(d).padStart(2, '0');
  await seed(page, {
    churches: [{ id: 'c1', name: 'Grace Chapel', place: 'Springfield' }, { id: 'c2', name: 'Hilltop', place: '' }],
    stories: [{ id: 'k1', title: 'The lost sheep', notes: '', link: '', cats: [] }],
    sermons: [
      { id: 's1', title: 'Amazing grace', scripture: 'Ephesians 2:8-9', updated: 2, preached: [{ church: 'Grace Chapel', date: '' }, { church: 'Old Hall', date: '' }] },
      { id: 's2', title: 'Hope', updated: 1, preached: [] },
    ],
    events: [
      { id: 'e1', date: past(5), church_id: 'c1', sermon_id: 's1', children_story_id: 'k1' },
      { id: 'e2', date: '2099-05-01', church_id: 'c1', sermon_id: 's2', seminar: true, days: 3 },
      { id: 'e3', date: past(6), church_id: 'c2', sermon_id: 's2' },
    ],
  });
  await recordSay(page);
  await page.evaluate(() => window.openChurches());
  assert.match(await page.textContent('#chList'), /Search above, or tap “Show all”\./);
  await page.click('#chToggle');
  assert.equal(await page.textContent('#chToggle'), 'Hide list');
  const rows = await page.$$eval('#chList .ch-row', (els) => els.map((e) => [e.dataset.name, e.querySelector('.ch-place').textContent, e.querySelector('.ch-count').textContent, !!e.querySelector('.ch-del')]));
  assert.deepEqual(rows, [['Grace Chapel', 'Springfield', '2 sermons', true], ['Hilltop', '', '1 sermon', true], ['Old Hall', '', '1 sermon', true]]);
  await page.fill('#chSearch', 'spring');
  assert.deepEqual(await page.$$eval('#chList .ch-row', (els) => els.map((e) => e.dataset.name)), ['Grace Chapel']);
  await page.press('#chList .ch-row', 'Enter');

  assert.equal(await page.textContent('#chPage .ch-line'), 'Church page · 3 events here');
  assert.deepEqual(await page.$$eval('#chPage .ch-tab', (els) => els.map((e) => e.textContent)), ['History (2)', 'Upcoming (1)']);
  const hist = await page.$$eval('#chPage .ch-ev', (els) => els.map((e) => e.textContent));
  // dates in the app's date format, like every other list
  const day = await page.evaluate(() => window.fmtDate('2020-01-05'));
  assert.deepEqual(hist, [day + 'Amazing graceEphesians 2:8-9🌈 Kids’ story: The lost sheep', 'No dateAmazing graceEphesians 2:8-9No kids’ story']);
  await page.click('#chPage .ch-tab >> text=Upcoming (1)');
  assert.deepEqual(await page.$$eval('#chPage .ch-ev .ch-date', (els) => els.map((e) => e.textContent)), [await page.evaluate(() => window.fmtDate('2099-05-01') + ' – ' + window.fmtDate('2099-05-03'))]);

  await page.click('#chPage .ch-contact summary');
  await page.fill('#chContact', '  Pastor Ann  ');
  await page.fill('#chPhone', '555 0100');
  await page.click('#chPage >> text=Save contact');
  await page.waitForFunction(() => window.__said.includes('Contact saved.'));
  assert.deepEqual(await page.evaluate(() => window.churchList[0]), { id: 'c1', name: 'Grace Chapel', place: 'Springfield', contact: 'Pastor Ann', phone: '555 0100' });

  // delete with its events, then Undo
  await page.click('#chList .ch-row[data-name="Grace Chapel"] .ch-del');
  assert.equal(await page.textContent('#askQ'), 'Delete “Grace Chapel”? Its 2 calendar events will be deleted too (sermons and stories are kept).');
  await page.click('#askYes');
  await page.waitForFunction(() => window.__said.includes('Deleted “Grace Chapel”.'));
  const gone = await page.evaluate(async () => {
    const all = await window.LocalDB.exportAll();
    const live = (l) => l.filter((r) => r.sync_status !== 'deleted').map((r) => r.id).sort();
    return { churches: live(all.churches), events: live(all.events), raw: all.sermons.find((s) => s.id === 's1').preached };
  });
  assert.deepEqual(gone, { churches: ['c2'], events: ['e3'], raw: [{ church: 'Old Hall', date: '' }] });
  assert.match(await page.textContent('#chPage'), /Pick a church on the left/);
  await page.click('#toast .toast-undo');
  await page.waitForFunction(() => window.__said.includes('Restored.'));
  await page.reload();
  await waitLoaded(page);
  const back = await page.evaluate(() => ({
    churches: window.churchList.map((c) => c.id).sort(),
    events: window.eventList.map((e) => e.id).sort(),
    raw: window.sermons.find((s) => s.id === 's1')._raw,
    contact: window.churchList.find((c) => c.id === 'c1').contact,
  }));
  assert.deepEqual(back, { churches: ['c1', 'c2'], events: ['e1', 'e2', 'e3'], raw: [{ church: 'Grace Chapel', date: '' }, { church: 'Old Hall', date: '' }], contact: 'Pastor Ann' });
});

test('a virtual church has no contact section, and deleting it removes its entries', async () => {
  const { page } = app;
  await recordSay(page);
  await page.evaluate(() => window.openChurchWin('Old Hall'));
  assert.equal(await page.isVisible('#chPage .ch-contact'), false);
  assert.equal(await page.textContent('#chPage .ch-line'), 'Church page · 1 event here');
  await page.click('#chList .ch-row[data-name="Old Hall"] .ch-del');
  assert.equal(await page.textContent('#askQ'), 'Delete “Old Hall”?');
  await page.click('#askYes');
  await page.waitForFunction(() => window.__said.includes('Deleted “Old Hall”.'));
  assert.deepEqual(await page.evaluate(() => window.sermons.find((s) => s.id === 's1')._raw), [{ church: 'Grace Chapel', date: '' }]);
  await page.keyboard.press('Escape');
});

test('a narrow window shows the church list first, then the church with a way back', async () => {
  const { page } = app;
  await page.setViewportSize({ width: 600, height: 900 });
  await page.evaluate(() => window.openChurches());
  await page.click('#chToggle');
  assert.equal(await page.isVisible('#chPage'), false);
  await page.click('#chList .ch-row[data-name="Hilltop"]');
  assert.equal(await page.isVisible('#chList'), false);
  assert.equal(await page.textContent('#chPage .ch-title'), 'Hilltop');
  await page.click('.ch-back');
  assert.equal(await page.isVisible('#chList'), true);
  await page.keyboard.press('Escape');
  assert.deepEqual(app.pageErrors, []);
});
