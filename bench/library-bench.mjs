// The library at scale in Chromium: 5,000 sermons, 20,000 events, 300 churches and
// 500 topics stored through LocalDB. Prints the time of loadAll, rebuild, a save that
// changes one record and render, beside the same reads and one put done with raw
// IndexedDB calls (the floor). Never fails.
import { startLauncher, launchBrowser, appUrl } from '../tests/e2e/harness.mjs';

const SIZES = { sermons: 5000, events: 20000, churches: 300, topics: 500 };
const RUNS = 7;

const launcher = await startLauncher();
const browser = await launchBrowser();
try {
  const page = await (await browser.newContext({ viewport: { width: 1400, height: 900 } })).newPage();
  await page.goto(appUrl);
  await page.waitForFunction(() => window.loadedS === true);

  // Generate and store the library once, then reload so every figure reads from disk.
  const stored = await page.evaluate(async (n) => {
    let seed = 11;
    const rnd = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff);
    const pick = (a) => a[Math.floor(rnd() * a.length)];
    const words = 'grace faith hope love mercy peace joy kingdom shepherd light salt covenant promise prayer spirit harvest river bread'.split(' ');
    const text = (k) => Array.from({ length: k }, () => pick(words)).join(' ');
    const churches = Array.from({ length: n.churches }, (_, i) => ({ id: 'c' + i, name: 'Church ' + i + ' ' + pick(words), place: 'Town ' + (i % 40) }));
    const topics = Array.from({ length: n.topics }, (_, i) => ({ id: 't' + i, name: 'Topic ' + i }));
    const sermons = Array.from({ length: n.sermons }, (_, i) => ({
      id: 's' + i, title: text(4), desc: text(10), cats: [pick(topics).name, pick(topics).name], series: [],
      scripture: 'John ' + (1 + (i % 21)) + ':' + (1 + (i % 30)), storyId: '', kidsTitle: '', kidsNotes: '',
      hymns: [text(3)], notes: text(40), reflections: '', sstat: pick(['progress', 'ready', 'revise', 'archived']),
      preached: i % 10 === 0 ? [{ church: pick(churches).name, date: '' }] : [], drive: '', local: '',
      evt: { prayer_week: false }, updated: 1_700_000_000_000 + i,
    }));
    const events = Array.from({ length: n.events }, (_, i) => ({
      id: 'e' + i, date: '20' + (10 + Math.floor(rnd() * 17)) + '-0' + (1 + Math.floor(rnd() * 9)) + '-1' + Math.floor(rnd() * 9),
      church_id: pick(churches).id, sermon_id: 's' + Math.floor(rnd() * n.sermons), children_story_id: '', prayer_week: false,
    }));
    Object.assign(window, { churchList: churches, catList: topics, sermons, eventList: events });
    const ok = [window.lsCSave(), window.lsKSave(), window.lsSave(), window.lsESave()].every(Boolean);
    await window.LocalDB.flush();
    return ok && !window.storageFailed;
  }, SIZES);
  if (!stored) throw new Error('the generated library could not be stored');
  await page.reload();
  await page.waitForFunction(() => window.loadedS === true && window.sermons.length > 0);
  await page.evaluate(() => window.showView && window.showView('sermons'));

  const r = await page.evaluate(async (runs) => {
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
      await new Promise((res) => { tx.oncomplete = res; tx.onabort = res; });
    };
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
    return out;
  }, RUNS);

  const f = (ms) => ms.toFixed(1).padStart(8) + ' ms';
  console.log(`library in Chromium: ${SIZES.sermons} sermons, ${SIZES.events} events, ${SIZES.churches} churches, ${SIZES.topics} topics (median of ${RUNS})`);
  console.log(`  loadAll              ${f(r.loadAll)}   raw IndexedDB read of every store ${f(r.rawRead)}   ratio ${(r.loadAll / r.rawRead).toFixed(2)}x   goal ≤ 1.5x`);
  console.log(`  save of one record   ${f(r.save)}   raw IndexedDB put of one record   ${f(r.rawPut)}   (diff before the write ${r.saveSync.toFixed(1)} ms)   goal < 30 ms`);
  console.log(`  rebuild histories    ${f(r.rebuild)}`);
  console.log(`  render (${r.cards} cards)   ${f(r.render)}   goal < 100 ms`);
} catch (e) {
  console.log('library bench did not finish: ' + (e && e.message));
} finally {
  await browser.close().catch(() => {});
  await launcher.stop().catch(() => {});
}
