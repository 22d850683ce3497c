// How the sermon list redraws: once per search, fitted again when its view returns,
// and never from a stale order or stale drop-downs after the library changed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openApp } from './harness.mjs';
import { seed, sermonsOf } from './library-seed.mjs';

let app, page;
before(async () => {
  app = await openApp({ viewport: { width: 1400, height: 900 } });
  page = app.page;
});
after(async () => { await app?.close(); });

const settle = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
const titles = () => page.$$eval('#sermonList .s-card .s-title', (els) => els.map((e) => e.textContent));
const cards = () => page.$$eval('#sermonList .s-card', (els) => els.length);

async function search(text) {
  await page.fill('#sSearch', text);
  await page.press('#sSearch', 'Enter');
  await settle();
}

// Counts the drawings of the list from now on.
const countDraws = () => page.evaluate(() => {
  window.__draws = 0;
  window.__drawObs?.disconnect();
  window.__drawObs = new MutationObserver((recs) => { window.__draws += recs.length; });
  window.__drawObs.observe(document.getElementById('sermonList'), { childList: true });
});
const draws = () => page.evaluate(() => window.__draws);

test('a search draws the list once, and a query that finds nothing keeps the page size', async () => {
  await seed(page, { sermons: sermonsOf(60, (i) => ({ title: (i % 2 ? 'Grace ' : 'Hope ') + String(i).padStart(2, '0') })) });
  await page.evaluate(() => { window.showView('sermons'); window.render(); });
  await page.uncheck('#sMs');
  await search('grace');
  const per = await cards();
  assert.ok(per >= 3 && per < 30, `a fitted page of grace sermons, got ${per}`);

  await countDraws();
  await search('nothing like this');
  assert.match(await page.textContent('#sermonList'), /No sermons match\./);
  assert.equal(await draws(), 1, 'one drawing for a query without results');
  await search('grace');
  assert.equal(await draws(), 2, 'one drawing when the results come back');
  assert.equal(await cards(), per);
  await search('');
});

test('the page is fitted again when the Sermons view returns after a resize elsewhere', async () => {
  await seed(page, { sermons: sermonsOf(60) });
  await page.evaluate(() => { window.showView('sermons'); window.render(); });
  await settle();
  const before1 = await cards();
  const cases = [
    // window size while another view shows -> cards per page on return
    [{ width: 1400, height: 1300 }, 'more'],
    [{ width: 800, height: 900 }, 10],
    [{ width: 1400, height: 900 }, before1],
  ];
  for (const [size, want] of cases) {
    await page.evaluate(() => window.showView('home'));
    await page.setViewportSize(size);
    await settle();
    await page.evaluate(() => window.showView('sermons'));
    await settle();
    await settle();
    const n = await cards();
    if (want === 'more') assert.ok(n > before1, `a taller window holds more than ${before1} cards, got ${n}`);
    else assert.equal(n, want, JSON.stringify(size));
    if (size.width >= 900) {
      const fit = await page.evaluate(() => {
        const area = document.getElementById('sermonArea');
        const pager = document.getElementById('sermonPager').getBoundingClientRect();
        return { scroll: area.scrollHeight - area.clientHeight, below: pager.bottom <= window.innerHeight };
      });
      assert.deepEqual(fit, { scroll: 0, below: true }, 'whole cards and the pager inside the window');
    }
  }
});

test('after the library changes, the next search and sort use the new order and drop-downs', async () => {
  await seed(page, { sermons: sermonsOf(30, (i) => ({ desc: i < 10 ? 'early days' : '' })) });
  await page.evaluate(() => { window.showView('sermons'); window.render(); });
  await page.selectOption('#sermonSort', 'updated');
  await search('early');
  assert.equal((await titles())[0], 'Sermon 09', 'recently updated first');

  await page.evaluate(() => {
    const s1 = window.sermons.find((s) => s.id === 's1');
    Object.assign(s1, { title: 'Sermon 01 revised', updated: Date.now(), cats: ['Revival'] });
    window.sermons.find((s) => s.id === 's5').title = 'Aardvark sermon 05';
    window.render();
  });
  await search('early days');
  assert.equal((await titles())[0], 'Sermon 01 revised');
  assert.ok(await page.$$eval('#fTopic option', (os) => os.some((o) => o.value === 'Revival')), 'the new topic is offered');
  await page.selectOption('#sermonSort', 'az');
  assert.deepEqual((await titles()).slice(0, 3), ['Aardvark sermon 05', 'Sermon 01 revised', 'Sermon 02']);
  await search('');
  await page.selectOption('#sermonSort', 'updated');
});
