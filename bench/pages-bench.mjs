// Printed pages of a 20,000-word sermon: one pagination run (what the Pages view,
// the guides and printing each make) beside the floor of laying the same document
// out once on one endless page; and opening the pulpit prompter on it. The floor
// counts only when it holds the same words as the pages. Prints figures; never fails.
import { openApp } from '../tests/e2e/harness.mjs';
import { seed } from '../tests/e2e/studio-seed.mjs';
import { manuscript } from './studio-text.mjs';

const RUNS = 5;
const ms = (v) => `${v.toFixed(1)} ms`;

const app = await openApp();
try {
  const { page } = app;
  await seed(page, [{ id: 'bench-1', title: 'Bench sermon', scripture: 'Luke 15', updated: 1 }]);
  await page.evaluate(async (html) => {
    await window.stuShareWrite('bench-1', { ms: html });
    await window.stuOpenSermon('bench-1');
  }, manuscript());
  const r = await page.evaluate((runs) => {
    const { pages } = window.Studio;
    const median = (f) => {
      const t = [];
      let out;
      for (let i = 0; i < runs; i++) {
        const t0 = performance.now();
        out = f();
        t.push(performance.now() - t0);
      }
      t.sort((a, b) => a - b);
      return { ms: t[Math.floor(runs / 2)], out };
    };
    // Words of every text piece, so blocks that touch are not run together.
    const wordsOf = (el) => {
      let n = 0;
      const w = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let t = w.nextNode(); t; t = w.nextNode()) n += t.data.split(/\s+/).filter(Boolean).length;
      return n;
    };
    const run = median(() => pages.layout());
    const ours = run.out.pages.reduce((n, p) => n + wordsOf(p.body), 0);
    const html = pages.documentHtml();
    const p = pages.params();
    const floor = median(() => {
      const d = document.createElement('div');
      d.className = 'pg-page pg-measure';
      Object.assign(d.style, { width: `${p.w}in`, height: 'auto', padding: `${p.margin}in`, fontFamily: p.font, fontSize: `${p.fs}pt` });
      const t = document.createElement('template');
      t.innerHTML = html;
      d.append(t.content);
      document.body.append(d);
      const hgt = d.offsetHeight;
      const words = wordsOf(d);
      d.remove();
      return { hgt, words };
    });
    return { pages: run.out.pages.length, partial: run.out.partial, ms: run.ms, words: ours, floor: floor.ms, floorWords: floor.out.words };
  }, RUNS);
  const open = await page.evaluate(async () => {
    const t0 = performance.now();
    document.getElementById('pp-open').click();
    await new Promise((res) => requestAnimationFrame(() => setTimeout(res, 0)));
    const t = performance.now() - t0;
    const st = window.Studio.prompter.state();
    window.Studio.prompter.exit();
    return { ms: t, pages: st.pages.length, words: st.words };
  });
  console.log(`Printed pages, 20,000-word sermon (${r.words.toLocaleString('en')} words on ${r.pages} pages${r.partial ? ', layout cut short' : ''})`);
  console.log(`  one pagination run                 ${ms(r.ms)}   (median of ${RUNS})`);
  if (r.floorWords !== r.words) console.log(`  peer failed: the unpaginated layout holds ${r.floorWords} words, the pages ${r.words}`);
  else console.log(`  floor: one unpaginated layout      ${ms(r.floor)}   (ratio ${(r.ms / r.floor).toFixed(1)}x)`);
  console.log(`  open the pulpit prompter           ${ms(open.ms)}   (${open.words.toLocaleString('en')} words, ${open.pages} screens)`);
} catch (e) {
  console.log(`pages bench did not finish: ${e && e.message ? e.message : e}`);
} finally {
  await app.close();
}
