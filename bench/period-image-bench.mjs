// The Period Image of a month with 40 events (long key info, so the picture reaches its
// height limit): layout and painting at 2160 device pixels wide, beside the floor of
// filling a canvas of that size once. Both must give the same canvas size before any
// time is taken. Goal: under 150 ms. Prints figures; never fails.
import { startLauncher, launchBrowser, appUrl } from '../tests/e2e/harness.mjs';

const RUNS = 15;
const median = (a) => { const s = a.slice().sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
const p90 = (a) => { const s = a.slice().sort((x, y) => x - y); return s[Math.min(s.length - 1, Math.floor(s.length * 0.9))]; };
const ms = (x) => x.toFixed(2).padStart(7) + ' ms';

const launcher = await startLauncher();
const browser = await launchBrowser();
try {
  const page = await (await browser.newContext({ viewport: { width: 1400, height: 900 } })).newPage();
  await page.goto(appUrl);
  await page.waitForFunction(() => window.periodImage && document.fonts.status === 'loaded');
  const r = await page.evaluate(async (runs) => {
    const entries = Array.from({ length: 40 }, (_, i) => {
      const d = '2030-05-' + String(1 + (i % 31)).padStart(2, '0');
      return { start: d, end: d, eff: d, time: '18:30', title: 'Evening meeting number ' + i, loc: 'Fellowship hall', inCharge: 'Deacon ' + i,
        key: 'Bring the chairs and the projector. '.repeat(6), church: '' };
    });
    const data = { church: 'Grace Church', multiChurch: false, title: 'May at Grace', period: 'May 2030', note: 'Welcome to all our events this month.', entries, start: '2030-05-01', end: '2030-05-31' };
    const pi = window.periodImage;
    const ours = document.createElement('canvas');
    const floor = document.createElement('canvas');
    const got = { ours: [], floor: [] };
    let size = '', floorSize = '';
    for (let i = 0; i < runs; i++) {
      let t = performance.now();
      const laid = pi.layout(data);
      pi.paint(ours, laid);
      ours.getContext('2d').getImageData(0, 0, 1, 1); // the drawing is done
      got.ours.push(performance.now() - t);
      size = ours.width + 'x' + ours.height;
      t = performance.now();
      floor.width = ours.width;
      floor.height = ours.height;
      const c = floor.getContext('2d');
      c.fillStyle = '#f6f7fb';
      c.fillRect(0, 0, floor.width, floor.height);
      c.getImageData(0, 0, 1, 1);
      got.floor.push(performance.now() - t);
      floorSize = floor.width + 'x' + floor.height;
    }
    return { ...got, size, floorSize, shown: pi.layout(data).shown };
  }, RUNS);
  console.log(`period image: 40 events in May 2030, ${r.size} device pixels, ${r.shown} cards fit`);
  if (r.size !== r.floorSize) console.log('peer failed: the canvas fill gave ' + r.floorSize);
  else {
    console.log(`  layout and paint (Chromium)      median ${ms(median(r.ours))}   p90 ${ms(p90(r.ours))}`);
    console.log(`  bare canvas fill (floor)         median ${ms(median(r.floor))}   p90 ${ms(p90(r.floor))}`);
    console.log(`  ratio to the floor               ${(median(r.ours) / Math.max(median(r.floor), 0.01)).toFixed(1)}x   goal: under 150 ms`);
  }
} finally {
  await browser.close();
  await launcher.stop();
}
