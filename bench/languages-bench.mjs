// Applying Spanish (the built pack) to the page with the 5,000-sermon list shown, and
// back to English, beside the floor: one walk that reads every text node of the
// sermon list. Each of ours also redraws the list, as a language change does. Never fails.
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { startLauncher, launchBrowser, appUrl, root } from '../tests/e2e/harness.mjs';
import { openStoredLibrary } from './library-data.mjs';

const RUNS = 7;
const packFile = join(root, 'build/lang/lang-es.json');
if (!existsSync(packFile)) {
  console.log('languages: build/lang/lang-es.json not built');
  process.exit(0);
}
const pack = JSON.parse(readFileSync(packFile, 'utf8'));

const launcher = await startLauncher();
const browser = await launchBrowser();
try {
  const page = await openStoredLibrary(browser, appUrl);
  // The pack saved as a download would save it, so choosing it needs no network.
  await page.evaluate((p) => new Promise((resolve) => {
    const r = indexedDB.open('tv_lang_packs', 1);
    r.onupgradeneeded = () => r.result.createObjectStore('packs');
    r.onsuccess = () => { const t = r.result.transaction('packs', 'readwrite'); t.objectStore('packs').put(p, 'es'); t.oncomplete = () => { r.result.close(); resolve(); }; };
  }), pack);

  const r = await page.evaluate(async (runs) => {
    const median = (a) => { const s = a.slice().sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
    const time = async (fn) => { const out = []; for (let i = 0; i < runs; i++) { const t = performance.now(); await fn(); out.push(performance.now() - t); } return median(out); };
    const walk = () => {
      const w = document.createTreeWalker(document.getElementById('view-sermons'), NodeFilter.SHOW_TEXT);
      let n = 0;
      let chars = 0;
      for (let x = w.nextNode(); x; x = w.nextNode()) { n++; chars += x.data.length; }
      return { n, chars };
    };
    const L = window.tvLanguages;
    const before = walk().n;
    const ok = await L.choose('es');
    const after = walk().n;
    const back = await L.choose('en');
    const peer = !ok || !back ? 'choosing the saved pack failed' : before !== after ? `the floor found ${before} text nodes in the list in English, ${after} in Spanish` : '';
    return {
      peer, nodes: before,
      floor: await time(() => walk()),
      es: await time(() => L.choose('es')),
      en: await time(() => L.choose('en')),
    };
  }, RUNS);
  console.log(`languages: ${r.nodes} text nodes on the page in the sermon list, median of ${RUNS}`);
  console.log(`  floor, one walk reading the list's text ${r.floor.toFixed(1)} ms`);
  console.log(`  Spanish applied (and the list redrawn)    ${r.es.toFixed(1)} ms`);
  console.log(`  English restored (and the list redrawn)   ${r.en.toFixed(1)} ms`);
  if (r.peer) console.log('  peer failed: ' + r.peer);
  else console.log(`  ratio Spanish / floor: ${(r.es / r.floor).toFixed(1)}`);
} finally {
  await browser.close();
  await launcher.stop();
}
