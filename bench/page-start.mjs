// Page start with the library at church scale: from navigation to the first frame
// showing the calendar drawn from the loaded library (5,000 sermons, 20,000 events),
// beside the floor: a blank page of the same byte size, served by the launcher on
// the same address, that reads the same IndexedDB stores raw. Prints the page's size
// too, since every feature adds to it. Prints figures; never fails.
import http from 'node:http';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startLauncher, launchBrowser, appContext, appUrl } from '../tests/e2e/harness.mjs';
import { SIZES, storeLibrary } from './library-data.mjs';

const RUNS = 7;
const COLLECTIONS = ['sermons', 'churches', 'categories', 'stories', 'events', 'projects', 'series'];

function getPage() {
  return new Promise((resolve) => {
    const req = http.get({ host: '127.0.0.1', port: 8080, path: '/', headers: { Host: 'localhost:8080' } }, (res) => {
      let n = 0;
      res.on('data', (d) => { n += d.length; });
      res.on('end', () => resolve({ status: res.statusCode, bytes: n }));
    });
    req.on('error', (e) => resolve({ status: 0, bytes: 0, error: e.message }));
  });
}

// Runs in the floor page once all of it has arrived: every store read raw, counted.
async function floorRead(cols) {
  const req = (x) => new Promise((res, rej) => { x.onsuccess = () => res(x.result); x.onerror = () => rej(x.error); });
  const db = await req(indexedDB.open('tv_local'));
  const tx = db.transaction([...cols, 'meta'], 'readonly');
  const all = await Promise.all(cols.map((c) => Promise.all([req(tx.objectStore(c).getAll()), req(tx.objectStore('meta').get('order:' + c))])));
  const counts = {};
  cols.forEach((c, i) => { counts[c] = all[i][0].filter((r) => r && r.sync_status !== 'deleted').length; });
  db.close();
  window.__counts = counts;
  document.body.dataset.floorDone = '1';
}

// The blank page: a comment pads it to the app page's size, and the reading script
// comes last, so it runs only once every byte has been parsed.
function floorPage(bytes) {
  const head = '<!doctype html><meta charset="utf-8"><title>floor</title><body><!--';
  const tail = `--><script>(${floorRead})(${JSON.stringify(COLLECTIONS)})</script>`;
  return head + 'x'.repeat(Math.max(0, bytes - Buffer.byteLength(head + tail))) + tail;
}

// In every page, before its own scripts: the first frame that shows the goal.
function watchStart() {
  const shown = () => (document.body && document.body.dataset.floorDone === '1')
    || (window.loadedS === true && window.loadedE === true && !!document.querySelector('#calGrid .chip'));
  const tick = () => {
    if (shown()) window.__started = performance.now();
    else requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

const median = (a) => { const s = a.slice().sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
const dir = mkdtempSync(join(tmpdir(), 'vq-page-start-'));
const floorFile = join(dir, 'floor.html');
const browser = await launchBrowser();
let launcher = null;
const serve = async (args = []) => {
  if (launcher) await launcher.stop();
  launcher = await startLauncher(args);
};

try {
  const context = await appContext(browser, { viewport: { width: 1400, height: 900 } });
  await context.addInitScript(watchStart);
  const page = await context.newPage();

  await serve();
  const ours = await getPage();
  if (ours.status !== 200) throw new Error(`the launcher answered ${ours.status || ours.error}`);
  writeFileSync(floorFile, floorPage(ours.bytes));

  await page.goto(appUrl);
  await page.waitForFunction(() => window.loadedS === true);
  if (!(await page.evaluate(storeLibrary, SIZES))) throw new Error('the generated library could not be stored');

  // One start of each: the app's lists are what the floor must read.
  const start = async (floor) => {
    await page.goto('about:blank');
    await serve(floor ? ['--html', floorFile] : []);
    await page.goto(appUrl, { waitUntil: 'commit' });
    await page.waitForFunction(() => window.__started !== undefined, null, { timeout: 120000 });
    return page.evaluate(() => ({
      ms: window.__started,
      counts: window.__counts || Object.fromEntries([['sermons', window.sermons], ['churches', window.churchList], ['categories', window.catList],
        ['stories', window.storyList], ['events', window.eventList], ['projects', window.projectList], ['series', window.seriesList]]
        .map(([c, list]) => [c, Array.isArray(list) ? list.length : -1])),
    }));
  };

  const app0 = await start(false);
  const floor0 = await start(true);
  const served = await getPage();
  const count = (c) => COLLECTIONS.map((k) => `${c[k]} ${k}`).join(', ');
  let failed = '';
  if (served.status !== 200) failed = `the floor page answered ${served.status || served.error}`;
  else if (served.bytes !== ours.bytes) failed = `the floor page has ${served.bytes} bytes, the app ${ours.bytes}`;
  else if (count(floor0.counts) !== count(app0.counts)) failed = `the floor read ${count(floor0.counts)}; the app loaded ${count(app0.counts)}`;
  else if (app0.counts.sermons !== SIZES.sermons || app0.counts.events !== SIZES.events) failed = `the app loaded ${count(app0.counts)}`;

  const app = [];
  const floor = [];
  if (!failed) {
    for (let i = 0; i < RUNS; i++) {
      app.push((await start(false)).ms);
      floor.push((await start(true)).ms);
    }
  }
  const f = (ms) => ms.toFixed(0).padStart(6) + ' ms';
  console.log(`page start: ${SIZES.sermons} sermons, ${SIZES.events} events; page ${(ours.bytes / 1024).toFixed(0)} KiB (${ours.bytes} bytes); median of ${RUNS}`);
  if (failed) {
    console.log(`  navigation to the calendar drawn   peer failed: ${failed}`);
  } else {
    const a = median(app);
    const b = median(floor);
    console.log(`  navigation to the calendar drawn ${f(a)}   floor (blank page of the same size, raw read of the stores) ${f(b)}   ratio ${(a / b).toFixed(2)}x   goal ≤ 1.5x`);
  }
} catch (e) {
  console.log('page start bench did not finish: ' + (e && e.message));
} finally {
  await browser.close().catch(() => {});
  if (launcher) await launcher.stop().catch(() => {});
  rmSync(dir, { recursive: true, force: true });
}
