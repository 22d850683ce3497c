// Search speed in the real page: 5,000 sermons with manuscripts in Chromium, timed
// from the applied keystroke to the drawn, highlighted list. Prints figures only.
import { openApp } from '../tests/e2e/harness.mjs';
import { waitLoaded } from '../tests/e2e/library-seed.mjs';

const N = Number(process.argv[2]) || 5000;
const app = await openApp();
try {
  const { page } = app;
  await waitLoaded(page);
  await page.evaluate(async (n) => {
    const W = 'grace faith hope love mercy peace joy kingdom shepherd light salt covenant promise prayer spirit forgiveness healing cross glory praise wisdom servant harvest river mountain bread water lamp door vine seed field storm sea'.split(' ');
    let seed = 7;
    const rnd = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff);
    const words = (k) => Array.from({ length: k }, () => W[Math.floor(rnd() * W.length)]).join(' ');
    const churches = Array.from({ length: 40 }, (_, i) => ({ id: 'c' + i, name: 'Church ' + i, place: 'Town ' + i }));
    const sermons = [];
    const events = [];
    for (let i = 0; i < n; i++) {
      let ms = '';
      for (let p = 0; p < 20; p++) ms += '<p>' + words(100) + '</p>';
      sermons.push({ id: 's' + i, title: words(4), desc: words(10), cats: [W[i % W.length]], series: [],
        scripture: 'John ' + (1 + (i % 21)) + ':' + (1 + (i % 30)), hymns: [words(3)], notes: words(30), preached: [],
        updated: i, studio: { ms } });
      if (i % 2) events.push({ id: 'e' + i, date: '2025-0' + (1 + (i % 9)) + '-1' + (i % 9), church_id: 'c' + (i % 40), sermon_id: 's' + i });
    }
    window.churchList = churches;
    window.sermons = sermons;
    window.eventList = events;
    window.render();
    window.showView('sermons');
  }, N);

  // one applied search (Enter skips the pause) timed to the end of the redraw
  const timeSearch = (q) => page.evaluate((text) => {
    const box = document.getElementById('sSearch');
    box.value = text;
    const t0 = performance.now();
    box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    return performance.now() - t0;
  }, q);
  const median = async (fn, runs = 9) => {
    const t = [];
    for (let i = 0; i < runs; i++) t.push(await fn(i));
    t.sort((a, b) => a - b);
    return t[t.length >> 1];
  };
  const print = (label, ms, note, what = 'median') => console.log(`${label.padEnd(44)} ${what.padEnd(6)} ${ms.toFixed(1).padStart(8)} ms  (${note})`);

  await page.uncheck('#sMs');
  print('page: quick search keystroke', await median((i) => timeSearch(i % 2 ? 'grace shepherd' : 'grace shepherds')), 'goal under 50 ms');
  await page.check('#sMs');
  await timeSearch('river lamp');
  await page.waitForFunction(() => !window.searchState().loading, null, { timeout: 0 });
  print('page: manuscript search keystroke', await median((i) => timeSearch(i % 2 ? 'river lamp' : 'river lamps')), 'goal under 200 ms');
  const first = await page.evaluate(async () => {
    window.stuRev = (window.stuRev || 0) + 1;
    const box = document.getElementById('sSearch');
    box.value = 'mercy';
    const t0 = performance.now();
    box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    while (window.searchState().loading) await new Promise((r) => setTimeout(r, 5));
    return performance.now() - t0;
  });
  print('page: reading every manuscript, then search', first, 'mostly the Studio’s text index', 'once');
} finally {
  await app.close();
}
