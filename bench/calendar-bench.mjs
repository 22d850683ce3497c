// The month grid of a month with 200 events (runs, visits, coloured types) in
// Chromium: drawCal alone (it sizes the rows from the last fitting and leaves the
// exact fitting to the next frame), and drawCal with the fitting and the layout done
// at once, beside the placing of the events in Node. Goal: under 50 ms for the whole
// drawing. Prints figures; never fails.
import { startLauncher, launchBrowser, appUrl } from '../tests/e2e/harness.mjs';
import { placeEvents, monthGrid } from '../app/library/calendar/calendar-logic.js';

const EVENTS = 200;
const RUNS = 15;

function makeEvents(n) {
  let seed = 7;
  const rnd = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff);
  return Array.from({ length: n }, (_, i) => {
    const ev = { id: 'e' + i, date: '2030-05-' + String(1 + Math.floor(rnd() * 31)).padStart(2, '0'), church_id: 'c' + (i % 12), sermon_id: 's' + (i % 40), children_story_id: '', prayer_week: false };
    if (i % 17 === 0) { ev.prayer_week = true; ev.days = 1 + Math.floor(rnd() * 6); }
    else if (i % 11 === 0) { ev.seminar = true; ev.endDate = '2030-06-0' + (1 + Math.floor(rnd() * 5)); }
    else if (i % 9 === 0) { ev.visit = true; ev.visit_info = { who: 'Member ' + i, reason: 'Care' }; }
    else if (i % 5 === 0) { ev.baptism = true; ev.custom_types = ['Youth']; }
    if (i % 4 === 0) { ev.inCharge = 'Deacon ' + i; ev.keyInfo = 'Bring the chairs\nand the projector'; ev.time = '18:30'; }
    return ev;
  });
}

const median = (a) => { const s = a.slice().sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
const p90 = (a) => { const s = a.slice().sort((x, y) => x - y); return s[Math.min(s.length - 1, Math.floor(s.length * 0.9))]; };
const ms = (x) => x.toFixed(2).padStart(7) + ' ms';

const events = makeEvents(EVENTS);
const g = monthGrid(2030, 4);
const node = [];
for (let i = 0; i < RUNS * 4; i++) { const t = performance.now(); placeEvents(events, g.start, g.end); node.push(performance.now() - t); }
console.log(`calendar: ${EVENTS} events in May 2030`);
console.log(`  placing the events (Node)        median ${ms(median(node))}   p90 ${ms(p90(node))}`);

const launcher = await startLauncher();
const browser = await launchBrowser();
try {
  const page = await (await browser.newContext({ viewport: { width: 1400, height: 900 } })).newPage();
  await page.goto(appUrl);
  await page.waitForFunction(() => window.loadedS === true && window.loadedE === true);
  const r = await page.evaluate(async ({ evs, runs }) => {
    window.churchList = Array.from({ length: 12 }, (_, i) => ({ id: 'c' + i, name: 'Church of the Good Shepherd ' + i, place: '' }));
    window.sermons = Array.from({ length: 40 }, (_, i) => ({ id: 's' + i, title: 'Sermon number ' + i, preached: [] }));
    window.eventList = evs;
    localStorage.setItem('evt_colors_v1', JSON.stringify({ baptism: '#2d9cdb', 'c:youth': '#aa3355' }));
    window.lsCSave(); window.lsSave(); window.lsESave();
    await window.LocalDB.flush();
    window.calGoTo('2030-05-01');
    const draw = [];
    const withLayout = [];
    for (let i = 0; i < runs; i++) {
      let t = performance.now();
      window.drawCal();
      draw.push(performance.now() - t);
      // the whole drawing: the grid built, then fitted and laid out at once
      t = performance.now();
      window.drawCal();
      window.fitCal();
      void document.getElementById('calGrid').offsetHeight;
      withLayout.push(performance.now() - t);
      await new Promise((res) => requestAnimationFrame(() => res()));
    }
    return { draw, withLayout, chips: document.querySelectorAll('#calGrid .chip').length };
  }, { evs: events, runs: RUNS });
  console.log(`  drawCal (building the grid)       median ${ms(median(r.draw))}   p90 ${ms(p90(r.draw))}`);
  console.log(`  drawCal, fitting and layout       median ${ms(median(r.withLayout))}   p90 ${ms(p90(r.withLayout))}   goal < 50 ms   (${r.chips} chips drawn)`);
} finally {
  await browser.close().catch(() => {});
  await launcher.stop();
}
