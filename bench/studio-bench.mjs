// A 20,000-word manuscript in the Writing Studio: key-to-frame latency while typing
// (beside a bare contenteditable holding the same text), the word count, copying the
// editor into the record (the sanitiser), an autosave, and the longest task seen
// while typing. Prints figures; never fails.
import { openApp } from '../tests/e2e/harness.mjs';
import { seed } from '../tests/e2e/studio-seed.mjs';
import { manuscript } from './studio-text.mjs';

const KEYS = 150;

const stats = (a) => {
  const s = [...a].sort((x, y) => x - y);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { median: q(0.5), p95: q(0.95), max: s[s.length - 1] };
};
const ms = (v) => `${v.toFixed(1)} ms`;

// Installs the key-to-frame probe and the long-task observer on an element.
const probe = (sel) => {
  const el = document.querySelector(sel);
  window.__lat = [];
  window.__long = [];
  el.addEventListener('keydown', () => {
    const t0 = performance.now();
    requestAnimationFrame(() => setTimeout(() => window.__lat.push(performance.now() - t0), 0));
  });
  try {
    new PerformanceObserver((l) => { for (const e of l.getEntries()) window.__long.push(e.duration); })
      .observe({ type: 'longtask', buffered: false });
  } catch { /* no long-task timing */ }
};

async function typeInto(page, sel, where) {
  const size = () => page.evaluate((s) => document.querySelector(s).textContent.length, sel);
  const start = await size();
  await page.evaluate(([s, w]) => {
    const el = document.querySelector(s);
    el.focus();
    const blocks = el.querySelectorAll('p');
    const target = w === 'middle' ? blocks[Math.floor(blocks.length / 2)] : blocks[blocks.length - 1];
    const r = document.createRange();
    r.selectNodeContents(target);
    r.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(r);
  }, [sel, where]);
  const text = ' and the father ran to meet him'.repeat(Math.ceil(KEYS / 31)).slice(0, KEYS);
  await page.keyboard.type(text, { delay: 35 });
  await page.waitForTimeout(400);
  const typed = (await size()) - start;
  return page.evaluate((n) => ({ lat: window.__lat.slice(), long: window.__long.slice(), typed: n }), typed);
}

const app = await openApp();
try {
  const { page } = app;
  const html = manuscript();
  await seed(page, [{ id: 'bench-1', title: 'Bench sermon', scripture: 'Luke 15', updated: 1 }]);
  const openMs = await page.evaluate(async (ms) => {
    await window.stuShareWrite('bench-1', { ms });
    const t0 = performance.now();
    await window.stuOpenSermon('bench-1');
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    return performance.now() - t0;
  }, html);
  const words = await page.evaluate(() => document.getElementById('stu-words').textContent);

  await page.evaluate(probe, '#stu-ms');
  const end = await typeInto(page, '#stu-ms', 'end');
  await page.evaluate(probe, '#stu-ms');
  const mid = await typeInto(page, '#stu-ms', 'middle');

  const costs = await page.evaluate(async () => {
    const { view, engine } = window.Studio;
    const ed = view.editor;
    const time = async (f, n) => {
      const t = [];
      for (let i = 0; i < n; i++) {
        const t0 = performance.now();
        await f(i);
        t.push(performance.now() - t0);
      }
      t.sort((a, b) => a - b);
      return t[Math.floor(n / 2)];
    };
    const last = () => [...ed.surface.querySelectorAll('p')].pop();
    const count = await time(() => ed.refreshWords(), 15);
    const full = await time(() => window.stuShareClean(ed.getHtml()), 5);
    // After an edit only the edited block is cleaned again.
    const copy = await time((i) => { last().append(` w${i}`); ed.cleanHtml(); }, 15);
    const save = await time(async (i) => {
      last().append(` s${i}`);
      engine.msEdit();
      await engine.save(false);
    }, 7);
    return { count, full, copy, save, size: JSON.stringify(engine.S.rec).length };
  });

  // The peer: a bare contenteditable with the same text and no handlers.
  await page.evaluate((ms) => {
    const d = document.createElement('div');
    d.id = 'bench-bare';
    d.contentEditable = 'true';
    d.style.cssText = 'position:fixed;inset:0;overflow:auto;background:#fff;color:#000;z-index:99;font:17px Georgia;padding:20px';
    d.innerHTML = ms;
    document.body.append(d);
  }, html);
  await page.evaluate(probe, '#bench-bare');
  const bare = await typeInto(page, '#bench-bare', 'end');

  const row = (name, r) => {
    const s = stats(r.lat);
    const longest = r.long.length ? Math.max(...r.long) : 0;
    console.log(`  ${name.padEnd(34)} median ${ms(s.median)}, p95 ${ms(s.p95)}, max ${ms(s.max)}; long tasks ${r.long.length} (longest ${ms(longest)})`);
  };
  console.log(`Writing Studio, 20,000-word manuscript (${words || 'word count empty'}; record ${(costs.size / 1024).toFixed(0)} KiB)`);
  console.log(`  open the sermon in the Studio        ${ms(openMs)}`);
  console.log(`  key to next frame (${KEYS} keys, 35 ms apart):`);
  row('Studio editor, typing at the end', end);
  row('Studio editor, typing in the middle', mid);
  // The peer counts only when it took every key, as the Studio editor did.
  if (bare.typed !== KEYS) console.log(`  peer failed: the bare contenteditable took ${bare.typed} of ${KEYS} characters`);
  else if (end.typed !== KEYS) console.log(`  peer failed: the Studio editor took ${end.typed} of ${KEYS} characters, so no comparison`);
  else row('peer: bare contenteditable', bare);
  console.log(`  word count (300 ms after typing)     ${ms(costs.count)}`);
  console.log(`  sanitise the whole manuscript        ${ms(costs.full)}   (opening, printing, export)`);
  console.log(`  copy editor into record after an edit ${ms(costs.copy)}  (only edited blocks are cleaned)`);
  console.log(`  autosave: copy, write tv_studio      ${ms(costs.save)}`);
} catch (e) {
  console.log(`studio bench did not finish: ${e && e.message ? e.message : e}`);
} finally {
  await app.close();
}
