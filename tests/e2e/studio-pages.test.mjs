// The sermon's printed pages in the real page: the pagination rules seen on the
// Pages view and the guides, page setup, and printing checked with PDF readers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openApp } from './harness.mjs';
import { seed, openStudio } from './studio-seed.mjs';
import { axeViolations } from './axe.mjs';

const words = (n, w) => Array.from({ length: n }, (_, i) => `${w}${i}`).join(' ');

let app;
let page;
let dir;
before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'vq-pages-'));
  app = await openApp();
  page = app.page;
  await page.evaluate(() => localStorage.setItem('tv_studio_page', JSON.stringify({ size: 'letter', num: 'bottom', al: 'c' })));
  await page.reload();
  await seed(page);
  await openStudio(page);
});
after(async () => {
  if (app) await app.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

async function setMs(html, opts = { details: false, outline: false, app: false }) {
  await page.evaluate(([h, o]) => {
    Object.assign(window.Studio.pages.printOpts, o);
    window.Studio.view.editor.setHtml(h);
    window.Studio.engine.msEdit();
  }, [html, opts]);
}

// Each page of the Pages view: its blocks as {tag, text, cls, bottom (px below the
// content top, unscaled)} with the page's usable height and one line.
async function pagesNow() {
  await page.click('#pg-write');
  await page.click('#pg-pages');
  return page.evaluate(() => {
    const p = window.Studio.pages.params();
    const usable = (p.h - 2 * p.margin) * 96 - 2;
    const line = p.fs * (96 / 72) * 1.5;
    const flat = (el) => {
      // the block itself, under copies of its list and manuscript container
      let n = el;
      while (n.children.length === 1 && (n.tagName === 'DIV' || n.tagName === 'UL' || n.tagName === 'OL')) n = n.children[0];
      return n;
    };
    const out = [...document.querySelectorAll('#pg-view .pg-page')].map((pg) => {
      const body = pg.querySelector('.pg-body');
      return [...body.children].map((c) => {
        const b = flat(c);
        return { tag: b.tagName, text: b.textContent, cls: b.className, bottom: c.offsetTop + c.offsetHeight - body.offsetTop, top: c.offsetTop - body.offsetTop };
      });
    });
    return { pages: out, usable, line, count: document.getElementById('pg-count').textContent };
  });
}
const isHead = (b) => /^H[1-4]$/.test(b.tag);

test('page breaks first or twice in a row leave no empty page; the guides skip pages after a break', async () => {
  await setMs(`<div class="pgbrk"></div><p>First words</p><div class="pgbrk"></div><div class="pgbrk"></div><p>After two breaks</p>`,
    { details: false, outline: false, app: false });
  const r = await pagesNow();
  assert.equal(r.pages.length, 3, JSON.stringify(r.pages));
  assert.deepEqual(r.pages.map((p) => p.map((b) => b.text).join('|')), ['The Lost Son|Luke 15:11-32|Manuscript', 'First words', 'After two breaks']);
  assert.equal(r.count, '3 pages · Letter · normal margins');
  await page.click('#pg-write');
  await page.waitForTimeout(900);
  assert.equal(await page.locator('.pg-guide').count(), 0);
});

test('a heading never ends a page: it moves with the paragraph after it', async () => {
  let moved = 0;
  for (let k = 26; k <= 40; k += 2) {
    const filler = Array.from({ length: k }, (_, i) => `<p>Filler line ${i}</p>`).join('');
    await setMs(`${filler}<h2>Turning point</h2><p>${words(120, 'body')}</p>`);
    const r = await pagesNow();
    for (const p of r.pages) {
      if (p.length > 1) assert.equal(isHead(p[p.length - 1]), false, `k=${k}: a page ends with ${p[p.length - 1].text}`);
    }
    const at = r.pages.findIndex((p) => p.some((b) => b.text === 'Turning point'));
    if (at > 0 && r.pages[at][0].text === 'Turning point') {
      moved++;
      assert.match(r.pages[at][1].text, /^body0 /, 'its paragraph follows it');
    }
  }
  assert.ok(moved > 0, 'some filler length pushed the heading to the next page');
});

test('three-line rule: a long paragraph splits only with three lines of room, at a word; the guide names the words', async () => {
  let split = 0;
  let whole = 0;
  for (let k = 14; k <= 24; k++) {
    const filler = Array.from({ length: k }, (_, i) => `<p>Filler line ${i}</p>`).join('');
    await setMs(`${filler}<p>${words(200, 'long')}</p>`);
    const r = await pagesNow();
    const first = r.pages.findIndex((p) => p.some((b) => b.text.startsWith('long0')));
    const pg = r.pages[first];
    const i = pg.findIndex((b) => b.text.startsWith('long0'));
    const room = r.usable - (i > 0 ? pg[i - 1].bottom : 0);
    const full = words(200, 'long');
    if (pg[i].text === full) {
      if (i === 0) {
        whole++;
        const prev = r.pages[first - 1];
        assert.ok(r.usable - prev[prev.length - 1].bottom < 3 * r.line, `k=${k}: moved although three lines were free`);
      }
      continue;
    }
    split++;
    assert.ok(room >= 3 * r.line, `k=${k}: split with ${room}px of room`);
    const rest = r.pages[first + 1][0].text;
    assert.equal(`${pg[i].text}${rest}`.replace(/\s+/g, ' ').trim(), full, 'cut at a word boundary, nothing lost');
    assert.match(pg[i].text, /long\d+ ?$/);
    const nextWords = rest.trim().split(/\s+/).slice(0, 4).join(' ');
    await page.click('#pg-write');
    await page.waitForFunction((want) => [...document.querySelectorAll('.pg-guide')].some((g) => g.textContent.includes(want)),
      `Page ${first + 2} starts at “${nextWords}…”`, { timeout: 5000 });
  }
  assert.ok(split > 0 && whole > 0, `both outcomes seen (split ${split}, whole ${whole})`);
});

test('a single word longer than a line is cut inside; a block taller than a page stays on its own page', async () => {
  const long = 'x'.repeat(9000);
  await setMs(`<p>${long}</p>`);
  const r = await pagesNow();
  const parts = r.pages.flat().filter((b) => b.text.startsWith('x')).map((b) => b.text);
  assert.ok(parts.length >= 2, 'the word goes over pages');
  assert.equal(parts.join(''), long);
  const tall = `<ul><li>${words(900, 'item')}</li></ul>`;
  await setMs(`<p>Before</p>${tall}<p>After</p>`);
  const t = await pagesNow();
  const all = t.pages.flat().filter((b) => b.tag === 'LI').map((b) => b.text).join('');
  assert.equal(all.replace(/\s+/g, ' ').trim(), words(900, 'item'), 'a list item cut over pages keeps every word');
});

test('start each section on a new page', async () => {
  await page.evaluate(() => {
    const rec = window.Studio.engine.S.rec;
    rec.d.central = 'Grace';
    rec.o.intro = 'Intro text';
    rec.a.prayer = 'Amen';
  });
  await setMs('<p>Manuscript body</p>', { details: true, outline: true, app: true });
  if (!(await page.isChecked('#pg-sec'))) {
    await page.click('#pg-setup-btn');
    await page.check('#pg-sec');
  }
  const r = await pagesNow();
  const secs = r.pages.map((p) => p.findIndex((b) => b.cls.includes('doc-sec')));
  assert.deepEqual(secs, [-1, 0, 0, 0], JSON.stringify(r.pages));
  await page.uncheck('#pg-sec');
  assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('tv_studio_page'))).sec, 0);
});

test('a field text never becomes markup in the document', async () => {
  await page.evaluate(() => {
    window.Studio.engine.S.rec.d.central = '<img src=x onerror="window.__hit=1">';
  });
  await setMs('<p>x</p>', { details: true, outline: false, app: false });
  const r = await pagesNow();
  assert.ok(r.pages.flat().some((b) => b.text === '<img src=x onerror="window.__hit=1">'));
  assert.equal(await page.evaluate(() => window.__hit), undefined);
});

test('a layout run cut short is said on the count line, asked before Print, and noted in the printout', async () => {
  await setMs(`<p>${words(40, 'cut')}</p>`.repeat(12), { details: false, outline: false, app: false });
  await page.evaluate(() => {
    // Measuring fails after a few blocks, as a broken layout would.
    const real = Element.prototype.getBoundingClientRect;
    let n = 0;
    window.__restore = () => { Element.prototype.getBoundingClientRect = real; };
    Element.prototype.getBoundingClientRect = function rect() {
      if (this.closest && this.closest('.pg-measure') && ++n > 12) throw new Error('measuring failed');
      return real.call(this);
    };
    window.__printed = 0;
    window.print = () => { window.__printed++; };
  });
  try {
    await page.click('#pg-print-btn');
    await page.waitForSelector('#askDlg[open]');
    assert.match(await page.textContent('#askQ'), /^The page layout stopped early, so only \d+ pages? (is|are) ready/);
    assert.match(await page.textContent('#pg-count'), /the layout stopped early/);
    await page.click('#askNo');
    await page.waitForTimeout(200);
    assert.equal(await page.evaluate(() => window.__printed), 0);
    assert.equal(await page.$('#pg-print'), null);
    await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
    assert.match(await page.textContent('#pg-print'), /The page layout stopped early: text after page \d+ is missing from this printout\./);
    await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  } finally {
    await page.evaluate(() => window.__restore());
  }
  await pagesNow();
  assert.doesNotMatch(await page.textContent('#pg-count'), /stopped early/);
});

function pdfText(file, ...args) {
  return execFileSync('pdftotext', ['-layout', ...args, file, '-'], { encoding: 'utf8' });
}

test('🖨 Print: the printout has the pages of the count line, on the paper chosen, every word once and in order', async () => {
  const ms = [];
  let n = 0;
  const seq = (k) => Array.from({ length: k }, () => `w${String(n++).padStart(4, '0')}`).join(' ');
  for (let s = 0; s < 6; s++) ms.push(`<h2>Heading ${s}</h2><p>${seq(150)}</p><p>${seq(40)}</p>`);
  await setMs(ms.join(''), { details: false, outline: false, app: false });
  await page.evaluate(() => { window.print = () => { window.__printed = (window.__printed || 0) + 1; }; });
  await page.click('#pg-write');
  await page.click('#pg-print-btn');
  await page.waitForFunction(() => window.__printed === 1);
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('pg-printing')), true);
  assert.equal(await page.getAttribute('#pg-print', 'data-nolang'), '');
  const count = Number((await page.textContent('#pg-count')).split(' ')[0]);
  const file = join(dir, 'print.pdf');
  writeFileSync(file, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
  execFileSync('pdftoppm', ['-png', '-r', '40', '-f', '1', '-l', '2', file, join(dir, 'print')]);
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  assert.equal(Number(/Pages:\s+(\d+)/.exec(info)[1]), count);
  assert.match(info, /Page size:\s+612 x 792 pts/);
  const text = pdfText(file);
  const got = text.match(/w\d{4}/g);
  assert.deepEqual(got, Array.from({ length: n }, (_, i) => `w${String(i).padStart(4, '0')}`));
  const pagesText = text.split('\f').filter((t) => t.trim());
  assert.equal(pagesText.length, count);
  pagesText.forEach((t, i) => {
    const lines = t.split('\n').map((l) => l.trim()).filter(Boolean);
    assert.equal(lines[lines.length - 1], `Page ${i + 1} of ${count}`);
    assert.doesNotMatch(lines[lines.length - 2], /^Heading \d$/, `page ${i + 1} ends with a heading`);
  });
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  assert.equal(await page.$('#pg-print'), null);
  assert.equal(await page.$('#pg-print-style'), null);
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('pg-printing')), false);
});

test('the browser\'s own print: the sermon\'s pages with a sermon open, the app screen without', async () => {
  await setMs(`<p>${words(30, 'own')}</p>`, { details: false, outline: false, app: false });
  await page.evaluate(() => { document.getElementById('pg-setup').open = true; });
  await page.selectOption('#pg-setup select >> nth=0', 'a4');
  assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('tv_studio_page'))).size, 'a4');
  await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
  const file = join(dir, 'own.pdf');
  writeFileSync(file, await page.pdf({ preferCSSPageSize: true }));
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  assert.match(execFileSync('pdfinfo', [file], { encoding: 'utf8' }), /Page size:.*\(A4\)/);
  const t = pdfText(file);
  assert.match(t, /own0 own1/);
  assert.doesNotMatch(t, /Sermon Writing Studio/);
  await page.evaluate(() => window.Studio.engine.close());
  await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
  assert.equal(await page.$('#pg-print'), null);
  const screenFile = join(dir, 'screen.pdf');
  writeFileSync(screenFile, await page.pdf());
  assert.match(pdfText(screenFile), /Sermon Writing Studio/);
  await openStudio(page);
});

test('axe finds nothing on the page setup panel, the Pages view and the prompter in both themes', async () => {
  await setMs(`<h2>Heading</h2><p>${words(80, 'ax')}</p>`);
  await page.evaluate(() => { document.getElementById('pg-setup').open = true; });
  await page.click('#pg-pages');
  assert.deepEqual(await axeViolations(page), []);
  await page.click('#pg-write');
  await page.click('#pp-open');
  await page.waitForSelector('#pp[open]');
  assert.deepEqual(await axeViolations(page, { include: '#pp' }), [], 'dark');
  await page.click('#pp-theme');
  assert.deepEqual(await axeViolations(page, { include: '#pp' }), [], 'light');
  await page.click('#pp-theme');
  await page.keyboard.press('Escape');
});
