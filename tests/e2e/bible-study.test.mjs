// Bible study on the panel against our service: verse marks across versions, notes and
// bookmarks, read marks and the last place, the notes list with export and import,
// compare wide and narrow, the original words with Strong's entries and the lexicon
// fallback, and a browser whose notes database can't be opened. Notes never leave it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync, mkdtempSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openApp, appContext, appUrl, root } from './harness.mjs';
import { startService } from './account-devices.mjs';
import { seed, openStudio } from './studio-seed.mjs';
import { axeViolations } from './axe.mjs';

const bibleDir = join(root, 'build/bible');
const skip = !existsSync(join(bibleDir, 'stamp')) && 'no Bible answers in build/bible';
const NOTE = 'Private note: the gift of the Son';
const DEAD = '127.0.0.1:9';

let app, page, svc, files;
const asked = [];

before(async () => {
  if (skip) return;
  files = mkdtempSync(join(tmpdir(), 'vq-bstudy-'));
  svc = await startService(['--bible-dir', bibleDir]);
  app = await openApp();
  page = app.page;
  page.on('request', (r) => asked.push({ host: new URL(r.url()).host, method: r.method(), body: r.postData() || '', url: r.url() }));
  await seed(page);
  await openStudio(page);
  await page.waitForSelector('#bb-btn', { state: 'visible' });
  await page.click('#bb-btn');
  await page.waitForSelector('#bb-panel.open');
  // The service's list drops BSB, which it lacks.
  await page.waitForFunction(() => [...document.querySelectorAll('#bb-ver option')].every((o) => o.value !== 'bsb'), null, { timeout: 15000 });
});
after(async () => {
  if (app) await app.close();
  if (svc) await svc.stop();
  if (files) rmSync(files, { recursive: true, force: true });
});

async function open(ref, ver) {
  if (ver) await page.selectOption('#bb-ver', ver);
  await page.fill('#bb-q', ref);
  await page.click('#bb-go');
  const want = ref.replace(/:.*$/, '');
  await page.waitForFunction((w) => document.querySelector('#bb-text .bb-ch')?.textContent === w, want, { timeout: 15000 });
}
const verse = (v) => `#bb-text .bb-v[data-v="${v}"]`;
const classes = (v) => page.getAttribute(verse(v), 'class');
const toast = (re) => page.waitForFunction((s) => new RegExp(s).test(document.body.textContent), re.source, { timeout: 10000 });

test('a highlight set in the WEB shows on the same verse in the KJV; note and bookmark show as marks', { skip }, async () => {
  await open('John 3:16', 'web');
  await page.waitForSelector('#bs-tools:not([hidden])');
  assert.equal(await page.textContent('#bs-tools .bs-bar-ref'), 'John 3:16');
  await page.click('#bs-tools .bs-sw[data-col="2"]');
  assert.match(await classes(16), /\bbs-c2\b/);
  assert.equal(await page.getAttribute('#bs-tools .bs-sw[data-col="2"]', 'aria-pressed'), 'true');

  await page.click('#bs-note-btn');
  await page.fill('#bs-note-text', NOTE);
  await page.click('#bs-note-save');
  await page.click('#bs-bm');
  assert.equal(await page.textContent('#bs-note-btn'), '📝 Edit note');
  assert.equal(await page.getAttribute('#bs-bm', 'title'), 'Remove the bookmark');
  assert.equal(await page.textContent('#bs-note-view'), NOTE);

  await open('John 3:16', 'kjv');
  assert.match(await classes(16), /\bbs-c2\b/);
  assert.equal(await page.getAttribute(verse(16), 'data-bs-marks'), '📝🔖');
  assert.equal(await page.getAttribute(verse(16), 'title'), NOTE);
  assert.match(await page.textContent(verse(16)), /For God so loved/);
  const rec = await page.evaluate(() => window.BibleStudy.note('JHN.3.16'));
  assert.deepEqual([rec.bi, rec.c, rec.v, rec.col, rec.bm, rec.ver], [42, 3, 16, 2, true, 'web']);
  assert.equal(rec.snip, 'For God so loved the world, that he gave his only born Son, that whoever beli…');

  // Escape in the note box closes the editor only.
  await page.click('#bs-note-btn');
  await page.press('#bs-note-text', 'Escape');
  assert.equal(await page.isHidden('#bs-editor'), true);
  assert.equal(await page.isVisible('#bb-panel'), true);

  // Colour 0 on a verse with nothing else removes its record.
  await page.click(verse(17));
  await page.click('#bs-tools .bs-sw[data-col="1"]');
  assert.ok(await page.evaluate(() => window.BibleStudy.note('JHN.3.17')));
  await page.click('#bs-unmark');
  assert.equal(await page.evaluate(() => window.BibleStudy.note('JHN.3.17')), null);
  assert.doesNotMatch(await classes(17), /bs-c/);
  // Tapping the only highlighted verse clears it, and the bar goes.
  await page.click(verse(17));
  assert.equal(await page.isHidden('#bs-tools'), true);
});

test('read marks, the notes list with filters and Continue reading', { skip }, async () => {
  await open('Psalms 23');
  assert.equal(await page.textContent('#bs-read'), '○ Read');
  await page.click('#bs-read');
  assert.equal(await page.textContent('#bs-read'), '✓ Read');
  assert.equal(await page.getAttribute('#bs-read', 'title'), 'You marked this chapter as read. Tap to undo.');
  await open('Genesis 1:3');
  await page.click('#bs-tools .bs-sw[data-col="5"]');
  await page.click('#bs-list-btn');
  await page.waitForSelector('#bs-list:not([hidden])');
  assert.match(await page.textContent('#bs-continue'), /▶ Continue reading: Genesis 1\s*1 chapter marked read/);
  assert.deepEqual(await page.$$eval('#bs-list .bs-row[data-vid]', (rs) => rs.map((r) => r.dataset.vid)), ['GEN.1.3', 'JHN.3.16']);
  assert.match(await page.textContent('#bs-list .bs-row[data-vid="JHN.3.16"]'), /John 3:16 🔖\s*Private note/);
  assert.match(await page.textContent('#bs-filter option[value="all"]'), /^All \(2\)$/);
  await page.selectOption('#bs-filter', 'bm');
  assert.deepEqual(await page.$$eval('#bs-list .bs-row[data-vid]', (rs) => rs.map((r) => r.dataset.vid)), ['JHN.3.16']);
  await page.selectOption('#bs-filter', 'c4');
  assert.match(await page.textContent('#bs-list'), /Nothing here with this filter\./);
  await page.selectOption('#bs-filter', 'all');
  assert.deepEqual(await axeViolations(page), [], 'the panel with the notes list');
  // Choosing a row opens its verse in the version it was marked in.
  await page.click('#bs-list .bs-row[data-vid="JHN.3.16"]');
  await page.waitForFunction(() => document.querySelector('#bb-text .bb-ch')?.textContent === 'John 3');
  assert.equal(await page.inputValue('#bb-ver'), 'web');
  assert.equal(await page.isHidden('#bs-list'), true);
  const prog = await page.evaluate(() => JSON.parse(localStorage.getItem('tv_bible_progress')));
  assert.deepEqual(prog.last, { bi: 42, c: 3, ver: 'web' });
  assert.deepEqual(Object.keys(prog.read), ['PSA.23']);
});

test('export, then import twice; older and timeless copies never replace a stored note', { skip }, async () => {
  await page.click('#bs-list-btn');
  const [dl] = await Promise.all([page.waitForEvent('download'), page.click('#bs-export')]);
  assert.match(dl.suggestedFilename(), /^Bible-notes-\d{4}-\d{2}-\d{2}\.json$/);
  const path = join(files, 'notes.json');
  await dl.saveAs(path);
  const text = readFileSync(path, 'utf8');
  assert.match(text, /^\{\n "app": "qvx-bible-notes",/);
  const file = JSON.parse(text);
  assert.equal(file.items.length, 2);
  await toast(/Saved 2 notes to a file\./);

  await page.setInputFiles('#bs-import-file', path);
  await toast(/Nothing new in that file\./);

  const stored = file.items.find((x) => x.vid === 'JHN.3.16');
  const other = join(files, 'other.json');
  writeFileSync(other, JSON.stringify({
    app: 'qvx-bible-notes', v: 1, progress: { read: { 'ROM.8': 5, 'XYZ.1': 5, 'ROM.9': -1 } },
    items: [
      { ...stored, col: 4, updated: stored.updated - 1000 },
      { ...stored, col: 3, updated: undefined },
      { vid: 'GEN.1.3', col: 1, updated: 'later' },
      { vid: 'ROM.8.28', bi: 0, c: 1, v: 1, col: 3, note: 'imported', updated: Date.now() },
    ],
  }));
  await page.setInputFiles('#bs-import-file', other);
  await toast(/Loaded 1 note \(newer ones kept\)\./);
  const got = await page.evaluate(() => ['JHN.3.16', 'GEN.1.3', 'ROM.8.28'].map((v) => window.BibleStudy.note(v)));
  assert.deepEqual(got.map((r) => r.col), [2, 5, 3]);
  assert.deepEqual([got[2].bi, got[2].c, got[2].v], [44, 8, 28]);
  assert.deepEqual(Object.keys((await page.evaluate(() => window.BibleStudy.progress)).read).sort(), ['PSA.23', 'ROM.8']);
  await page.setInputFiles('#bs-import-file', other);
  await toast(/Nothing new in that file\./);

  const bad = join(files, 'bad.json');
  writeFileSync(bad, '{"app":"something-else","items":[]}');
  await page.setInputFiles('#bs-import-file', bad);
  await toast(/That is not a Bible notes file\./);

  // Stored, not only in memory: a reload keeps them.
  await page.reload();
  await page.waitForFunction(() => window.BibleStudy && window.BibleStudy.ready());
  await page.evaluate(() => window.BibleStudy.ready());
  assert.equal(await page.evaluate(() => window.BibleStudy.notes.length), 3);
  await openStudio(page);
  await page.click('#bb-btn');
  await page.waitForSelector('#bb-panel.open');
});

test('compare: grey lines in the side panel, columns when widened, "—" for a verse the second lacks', { skip }, async () => {
  // The WEB's Romans 16 without verse 27, as a version numbered differently would be.
  await page.route('**/bible/api/ENGWEBP/ROM/16.simple.json', async (route) => {
    const r = await route.fetch();
    const j = await r.json();
    j.chapter.content = j.chapter.content.filter((x) => x.number !== 27);
    await route.fulfill({ response: r, json: j });
  });
  await open('Romans 16:25', 'kjv');
  await page.click('#bs-cmp-btn');
  assert.equal(await page.isVisible('#bs-cmp-row'), true);
  await page.selectOption('#bs-cmp-sel', 'web');
  assert.ok(!(await page.$$eval('#bs-cmp-sel option', (os) => os.map((o) => o.value))).includes('kjv'), 'the first version is not offered');
  await page.waitForFunction(() => document.querySelector('.bs-cmp-note')?.textContent === 'Grey lines: WEB');
  assert.equal(await page.$$eval('#bb-text .bs-v2', (s) => s.length), await page.$$eval('#bb-text .bb-v', (s) => s.length));
  const v27 = '#bb-text .bs-v2[data-v="27"]';
  assert.equal(await page.textContent(v27), '—');
  assert.equal(await page.getAttribute(v27, 'title'), 'Not in WEB (verse numbering differs)');
  assert.match(await page.getAttribute('#bb-text .bs-v2[data-v="25"]', 'class'), /\bhl\b/);
  // A click on a second line is a click on its verse.
  await page.click('#bb-text .bs-v2[data-v="26"]');
  assert.deepEqual(await page.evaluate(() => window.BiblePanel.cur.hl), [{ c: 16, v: 26 }]);

  await page.click('#bb-widen');
  await page.waitForSelector('#bb-text.bs-cols .bs-cmp-head');
  assert.equal(await page.textContent('#bb-text .bs-cmp-head'), 'KJVWEB');
  const [a, b] = await page.$$eval('#bb-text .bb-v[data-v="26"], #bb-text .bs-v2[data-v="26"]', (els) => els.map((e) => e.getBoundingClientRect().toJSON()));
  assert.ok(Math.abs(a.top - b.top) < 2 && b.left > a.right - 1, 'side by side');
  await page.click('#bb-widen');
  await page.waitForFunction(() => !document.querySelector('#bb-text.bs-cols') && document.querySelector('.bs-cmp-note'));
  const saved = await page.evaluate(() => JSON.parse(localStorage.getItem('tv_bible_compare')));
  assert.deepEqual(saved, { on: true, v: 'web' });
  await page.click('#bs-cmp-btn');
  assert.equal(await page.$$eval('#bb-text .bs-v2', (s) => s.length), 0);
  await page.unroute('**/bible/api/ENGWEBP/ROM/16.simple.json');
});

test('original words: Greek for John 1:1 with its definition, Aramaic and Hebrew for Daniel 2:4', { skip }, async () => {
  await open('John 1:1', 'kjv');
  await page.click('#bs-orig');
  await page.waitForSelector('#ws-row .ws-card');
  assert.equal(await page.textContent('#ws-title'), '🔤 John 1:1 · Greek');
  assert.equal(await page.getAttribute('#ws-row', 'dir'), 'ltr');
  const nums = await page.$$eval('#ws-row .ws-num', (bs) => bs.map((b) => b.textContent));
  assert.deepEqual(nums.slice(0, 4), ['G1722', 'G0746', 'G2258', 'G3056']);
  assert.equal(await page.textContent('#ws-row .ws-card:nth-child(4) .ws-orig'), 'λόγος');
  assert.equal(await page.textContent('#ws-row .ws-card:nth-child(4) .ws-gloss'), 'Word');

  await page.click('#ws-row .ws-num[data-strongs="G3056"]');
  await page.waitForSelector('#ws-def .ws-def-text');
  assert.match(await page.textContent('#ws-def .ws-def-head'), /Strong’s G3056/);
  const def = await page.textContent('#ws-def .ws-def-text');
  assert.match(def, /something said/);
  assert.doesNotMatch(def, /see GREEK for/);
  assert.deepEqual(await page.$$eval('#ws-def .ws-see .ws-num', (bs) => bs.map((b) => b.textContent)), ['G3004']);
  assert.match(await page.textContent('#ws-def .bb-credit'), /Strong’s Greek Bible Dictionary/);

  await open('Daniel 2:4');
  await page.waitForFunction(() => /Daniel 2:4/.test(document.querySelector('#ws-title').textContent) && document.querySelector('#ws-row .ws-card'));
  assert.equal(await page.textContent('#ws-title'), '🔤 Daniel 2:4 · Aramaic / Hebrew');
  assert.equal(await page.getAttribute('#ws-row', 'dir'), 'rtl');
  const langs = await page.$$eval('#ws-row .ws-card', (cs) => cs.map((c) => [c.querySelector('.ws-num')?.textContent, c.querySelector('.ws-orig').lang]));
  assert.ok(langs.some(([n, l]) => n === 'H4430' && l === 'arc'), JSON.stringify(langs));
  assert.ok(langs.some(([n, l]) => n === 'H3778' && l === 'he'), JSON.stringify(langs));
});

test('▼ steps rows then verses and stops after the chapter’s last verse', { skip }, async () => {
  await page.setViewportSize({ width: 900, height: 900 });
  await open('John 1:50');
  await page.waitForFunction(() => /John 1:50/.test(document.querySelector('#ws-title').textContent) && document.querySelector('#ws-row .ws-card'));
  for (let i = 0; i < 20 && /1:50/.test(await page.textContent('#ws-title')); i++) {
    const tip = await page.getAttribute('#ws-down', 'title');
    assert.match(tip, /^(Next row of words \(\d+ of \d+\)|Next verse \(John 1:51\))$/);
    await page.click('#ws-down');
  }
  await page.waitForFunction(() => /John 1:51/.test(document.querySelector('#ws-title').textContent) && document.querySelector('#ws-row .ws-card'));
  for (let i = 0; i < 20 && !(await page.isDisabled('#ws-down')); i++) await page.click('#ws-down');
  assert.equal(await page.isDisabled('#ws-down'), true);
  assert.match(await page.textContent('#ws-title'), /John 1:51/);
  // ▲ from the first row goes back to the previous verse, at its last row.
  await page.evaluate(() => { const r = document.getElementById('ws-row'); r.focus(); });
  for (let i = 0; i < 20 && /1:51/.test(await page.textContent('#ws-title')); i++) await page.keyboard.press('ArrowUp');
  await page.waitForFunction(() => /John 1:50/.test(document.querySelector('#ws-title').textContent) && document.querySelector('#ws-row .ws-card'));
  assert.equal(await page.getAttribute('#ws-up', 'title'), (await page.$$eval('#ws-row .ws-card', (cs) => new Set(cs.map((c) => c.offsetTop)).size)) > 1 ? 'Previous row of words' : 'Previous verse (John 1:49)');
  await page.setViewportSize({ width: 1400, height: 900 });
});

test('with the dictionary address dead, the lexicon answers', { skip }, async () => {
  await page.evaluate((d) => { window.QVX_STRONGS_BASE = `http://${d}/strongs`; }, DEAD);
  await open('Genesis 1:1');
  await page.waitForFunction(() => /Genesis 1:1/.test(document.querySelector('#ws-title').textContent) && document.querySelector('#ws-row .ws-card'));
  assert.equal(await page.textContent('#ws-title'), '🔤 Genesis 1:1 · Hebrew');
  await page.click('#ws-row .ws-num[data-strongs="H0430"]');
  await page.waitForSelector('#ws-def .ws-sense');
  assert.match(await page.textContent('#ws-def .ws-sense'), /אלהים/);
  assert.match(await page.textContent('#ws-def .bb-credit'), /Strong’s Hebrew Bible Dictionary/);
  assert.ok(asked.some((r) => r.host === DEAD), 'the dictionary was tried first');
  await page.evaluate(() => { delete window.QVX_STRONGS_BASE; });
});

test('screenshots: the notes list, Hebrew cards, compare columns, in four themes', { skip }, async () => {
  const shots = join(root, 'build/screenshots');
  mkdirSync(shots, { recursive: true });
  await page.setViewportSize({ width: 1400, height: 900 });
  await open('Genesis 1:1', 'kjv');
  await page.waitForSelector('#ws-row .ws-card');
  for (const [theme, scheme] of [['light', 'dark'], ['dark', 'light'], ['hcl', 'dark'], ['hcd', 'light']]) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.evaluate((t) => { window.cfg.theme = t; window.applyCfg(); }, theme);
    await page.screenshot({ path: join(shots, `bible-study-${theme}-hebrew.png`) });
    await page.click('#bs-list-btn');
    await page.waitForSelector('#bs-list:not([hidden])');
    await page.screenshot({ path: join(shots, `bible-study-${theme}-notes.png`) });
    await page.click('#bs-list-btn');
  }
  await page.evaluate(() => { window.cfg.theme = 'light'; window.applyCfg(); });
});

test('a browser that can’t open the notes database keeps notes in memory and says so', { skip }, async () => {
  const ctx = await appContext(app.browser);
  await ctx.addInitScript(() => {
    const open = IDBFactory.prototype.open;
    IDBFactory.prototype.open = function (name, ...rest) {
      if (name === 'tv_bible_notes') throw new DOMException('blocked', 'SecurityError');
      return open.call(this, name, ...rest);
    };
  });
  const p2 = await ctx.newPage();
  const errors = [];
  p2.on('pageerror', (e) => errors.push(e));
  p2.on('request', (r) => asked.push({ host: new URL(r.url()).host, method: r.method(), body: r.postData() || '', url: r.url() }));
  try {
    await p2.goto(appUrl);
    await seed(p2);
    await openStudio(p2);
    await p2.click('#bb-btn');
    await p2.waitForSelector('#bb-panel.open');
    await p2.fill('#bb-q', 'John 3:16');
    await p2.click('#bb-go');
    await p2.waitForSelector('#bs-tools:not([hidden])', { timeout: 15000 });
    await p2.click('#bs-tools .bs-sw[data-col="3"]');
    await p2.waitForFunction(() => /Notes can’t be saved in this browser; they will be lost when the app closes\./.test(document.body.textContent));
    assert.match(await p2.getAttribute('#bb-text .bb-v[data-v="16"]', 'class'), /\bbs-c3\b/);
    await p2.click('#bs-list-btn');
    assert.match(await p2.textContent('#bs-list'), /This browser can’t store notes; they will be lost when the app closes\./);
    assert.deepEqual(errors.map(String), []);
  } finally {
    await ctx.close();
  }
});

test('notes, marks and read marks never left the browser; only the launcher and the service were asked', { skip }, async () => {
  assert.deepEqual([...new Set(asked.map((r) => r.host))].filter((x) => x !== 'localhost:8080' && x !== '127.0.0.1:8787' && x !== DEAD), []);
  const leaked = asked.filter((r) => r.body.includes('Private note') || r.body.includes('JHN.3.16') || r.url.includes('Private'));
  assert.deepEqual(leaked.map((r) => r.url), []);
  assert.deepEqual(asked.filter((r) => r.host !== 'localhost:8080' && r.method !== 'GET').map((r) => r.url), []);
  assert.deepEqual(app.pageErrors.map(String), []);
});
