import { test } from 'node:test';
import assert from 'node:assert/strict';
import { appUrl } from './harness.mjs';
import { useShellApp } from './shell-app.mjs';

// A computer trying the phone layout with viewonly=1, at a phone's width.
const page = useShellApp({ viewport: { width: 390, height: 844 }, url: appUrl + '?viewonly=1' });

const visibleTexts = (sel) => page.$$eval(sel, (els) => els.filter((e) => e.getClientRects().length).map((e) => e.textContent.trim()));

test('viewonly=1 gives the phone layout: no Church Admin, no computer-only choices', async () => {
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('phone-device') && window.isPhoneDevice()), true);
  const entries = await page.$$eval('#nav > .nb', (bs) => bs.filter((b) => getComputedStyle(b).display !== 'none').map((b) => b.textContent.trim()));
  assert.deepEqual(entries, ['Calendar', 'Writing Studio', 'Sermons', 'Library', 'Community Library', 'Settings', 'Help', 'Profile']);
  assert.equal(await page.$('#navg-admin'), null);

  // The tab bar sits at the bottom.
  const bar = await page.$eval('#navwrap', (w) => w.getBoundingClientRect().toJSON());
  assert.equal(Math.round(bar.bottom), 844);

  await page.click('#navg-sermons');
  assert.deepEqual(await visibleTexts('#navbar-sermons .navc'), ['Sermon Library', 'Churches']);
  await page.click('#navc-nav-sermons');
  assert.equal(await page.evaluate(() => window.view), 'sermons');

  // The Library group still opens the Library view.
  await page.evaluate(() => document.getElementById('navg-library').scrollIntoView());
  await page.click('#navg-library');
  assert.equal(await page.evaluate(() => window.view), 'library');
});

test('the tab bar shows fades where entries are hidden and brings the active entry into view', async () => {
  const fades = () => page.evaluate(() => [...document.querySelectorAll('.nav-fade')].map((f) => f.classList.contains('show')));
  await page.evaluate(() => { document.getElementById('nav').scrollLeft = 0; });
  await page.waitForFunction(() => !document.querySelector('.nav-fade-l').classList.contains('show'));
  assert.deepEqual(await fades(), [false, true]);
  assert.equal(await page.$eval('.nav-fade-r', (f) => f.textContent), '›');

  await page.evaluate(() => window.showView('community'));
  // Fully visible, clear of the fades.
  await page.waitForFunction(() => {
    const nav = document.getElementById('nav').getBoundingClientRect();
    const b = document.getElementById('nav-community').getBoundingClientRect();
    return b.left >= nav.left + 32 - 1 && b.right <= nav.right - 32 + 1;
  });
  assert.deepEqual(await fades(), [true, true]);

  await page.evaluate(() => { const n = document.getElementById('nav'); n.scrollLeft = n.scrollWidth; });
  await page.waitForFunction(() => !document.querySelector('.nav-fade-r').classList.contains('show'));
  assert.deepEqual(await fades(), [true, false]);

  // While a help guide runs, the bar keeps its place.
  await page.evaluate(async () => {
    const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    document.documentElement.classList.add('gd-on');
    window.showView('home');
    await frames();
    document.getElementById('nav').scrollLeft = 0;
    window.showView('community');
    await frames();
    await new Promise((r) => setTimeout(r, 400));
  });
  assert.equal(await page.$eval('#nav', (n) => n.scrollLeft), 0);
  await page.evaluate(() => document.documentElement.classList.remove('gd-on'));
});

test('narrow Settings: phone sections only, the list first, then one section with a back button', async () => {
  await page.evaluate(() => window.openSettings());
  assert.deepEqual(await visibleTexts('#setList .set-name'), ['Appearance', 'Language', 'Terms, Rules, and Conditions', 'Support', 'Advanced']);
  assert.equal(await page.$eval('#setPane', (p) => p.getClientRects().length), 0, 'details hidden');

  await page.click('#setList [data-sec="set-language"]');
  assert.equal(await page.$eval('#setList', (l) => l.getClientRects().length), 0, 'list hidden');
  assert.equal(await page.$eval('#setBack', (b) => b.getClientRects().length > 0 && b.textContent), '‹ Settings');
  assert.deepEqual(await visibleTexts('#set-language .set-sub > summary'), ['App language', 'Language updates']);

  await page.click('#setBack');
  assert.deepEqual(await visibleTexts('#setList .set-name'), ['Appearance', 'Language', 'Terms, Rules, and Conditions', 'Support', 'Advanced']);
  await page.click('#setList [data-sec="set-advanced"]');
  assert.deepEqual(await visibleTexts('#set-advanced .set-sub > summary'), ['Reset settings', 'Delete all records']);

  // It always reopens on its list.
  await page.click('#setClose');
  await page.evaluate(() => window.openSettings());
  assert.equal(await page.$eval('#setList', (l) => l.getClientRects().length > 0), true);
  assert.equal(await page.$eval('#setPane', (p) => p.getClientRects().length), 0);
  await page.click('#setClose');
});

test('phone Sermons: only the search box and Filters above the list; the other filters open with Filters', async () => {
  await page.evaluate(() => window.showView('sermons'));
  const shown = () => page.evaluate(() => ['#sSearch', '#fAdvBtn', '#fChurch', '#fTopic', '#fSeries', '#sMs']
    .filter((s) => document.querySelector(s).getClientRects().length > 0));
  assert.deepEqual(await shown(), ['#sSearch', '#fAdvBtn']);
  const row = await page.evaluate(() => [document.getElementById('sSearch').getBoundingClientRect().top, document.getElementById('fAdvBtn').getBoundingClientRect().top]);
  assert.ok(Math.abs(row[0] - row[1]) < 8, 'one row');
  await page.click('#fAdvBtn');
  assert.deepEqual(await shown(), ['#sSearch', '#fAdvBtn', '#fChurch', '#fTopic', '#fSeries', '#sMs']);
  await page.click('#fAdvBtn');
});
