// The library at scale in Chromium: 5,000 sermons, 20,000 events, 300 churches and
// 500 topics stored through LocalDB. Prints the time of loadAll, rebuild, a save that
// changes one record and render, beside the same reads and one put done with raw
// IndexedDB calls (the floor). Never fails.
import { startLauncher, launchBrowser, appUrl } from '../tests/e2e/harness.mjs';
import { SIZES, openStoredLibrary } from './library-data.mjs';

const RUNS = 7;

const launcher = await startLauncher();
const browser = await launchBrowser();
try {
  // Generate and store the library once, then reload so every figure reads from disk.
  const page = await openStoredLibrary(browser, appUrl);

  const r = await page.evaluate(async ({ runs, n }) => {
    const median = (a) => { const s = a.slice().sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
    const time = async (fn) => { const out = []; for (let i = 0; i < runs; i++) { const t = performance.now(); await fn(i); out.push(performance.now() - t); } return median(out); };
    const cols = window.LocalDB.collections;
    const raw = await new Promise((res, rej) => { const q = indexedDB.open('tv_local'); q.onsuccess = () => res(q.result); q.onerror = () => rej(q.error); });
    const req = (x) => new Promise((res, rej) => { x.onsuccess = () => res(x.result); x.onerror = () => rej(x.error); });
    const rawRead = () => {
      const tx = raw.transaction([...cols, 'meta'], 'readonly');
      return Promise.all(cols.flatMap((c) => [req(tx.objectStore(c).getAll()), req(tx.objectStore('meta').get('order:' + c))]));
    };
    const rawPut = async (i) => {
      const s = window.sermons[0];
      const tx = raw.transaction('sermons', 'readwrite');
      tx.objectStore('sermons').put({ ...window.rawOf(s), title: s.title, notes: 'raw ' + i, sync_status: 'pending', updated_at: Date.now() });
      return new Promise((res) => { tx.oncomplete = () => res(true); tx.onabort = () => res(false); });
    };
    // The floor must read and write what LocalDB does before its time means anything.
    const counts = (lists) => cols.map((c, i) => c + ' ' + lists[i].length).join(', ');
    const rawLists = (await rawRead()).filter((_, i) => i % 2 === 0).map((all) => all.filter((r) => r && r.sync_status !== 'deleted'));
    const ours = await window.LocalDB.loadAll();
    const rawCounts = counts(rawLists);
    const ourCounts = counts(cols.map((c) => ours[c] || []));
    const peer = {};
    if (rawCounts !== ourCounts) peer.read = `raw read found ${rawCounts}; loadAll ${ourCounts}`;
    else if ((ours.sermons || []).length !== n.sermons || (ours.events || []).length !== n.events) peer.read = `the stored library holds ${ourCounts}`;
    if (!(await rawPut(-1))) peer.put = 'the raw put was aborted';
    const out = {};
    out.rawRead = await time(rawRead);
    out.loadAll = await time(() => window.LocalDB.loadAll());
    out.rebuild = await time(() => window.rebuild());
    out.rawPut = await time(rawPut);
    let sync = [];
    out.save = await time(async (i) => {
      window.sermons[1].title = 'Changed ' + i;
      const t = performance.now();
      window.lsSave();
      sync.push(performance.now() - t);
      await window.LocalDB.flush();
    });
    out.saveSync = median(sync);
    out.render = await time(() => window.render());
    out.cards = document.querySelectorAll('#sermonList .s-card').length;
    raw.close();
    out.peer = peer;
    return out;
  }, { runs: RUNS, n: SIZES });

  const f = (ms) => ms.toFixed(1).padStart(8) + ' ms';
  console.log(`library in Chromium: ${SIZES.sermons} sermons, ${SIZES.events} events, ${SIZES.churches} churches, ${SIZES.topics} topics (median of ${RUNS})`);
  const ratio = (why, a, b) => (why ? `peer failed: ${why}` : `ratio ${(a / b).toFixed(2)}x`);
  console.log(`  loadAll              ${f(r.loadAll)}   raw IndexedDB read of every store ${f(r.rawRead)}   ${ratio(r.peer.read, r.loadAll, r.rawRead)}   goal ≤ 1.5x`);
  console.log(`  save of one record   ${f(r.save)}   raw IndexedDB put of one record   ${r.peer.put ? 'peer failed: ' + r.peer.put : f(r.rawPut)}   (diff before the write ${r.saveSync.toFixed(1)} ms)   goal < 30 ms`);
  console.log(`  rebuild histories    ${f(r.rebuild)}`);
  console.log(`  render (${r.cards} cards)   ${f(r.render)}   goal < 100 ms`);
} catch (e) {
  console.log('library bench did not finish: ' + (e && e.message));
} finally {
  await browser.close().catch(() => {});
  await launcher.stop().catch(() => {});
}
