// The Bible panel against our service (Bible answers from build/bible): search and
// highlight, stepping, commentary, verses into the manuscript, a Bible downloaded and
// read offline, a Bible file loaded and removed, and the fallback for a version the
// service lacks. Only the launcher and the service are ever asked.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, writeFileSync, mkdtempSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openApp, root } from './harness.mjs';
import { startService } from './account-devices.mjs';
import { seed, openStudio, editorHtml } from './studio-seed.mjs';
import { axeViolations } from './axe.mjs';

const bibleDir = join(root, 'build/bible');
const skip = !existsSync(join(bibleDir, 'stamp')) && 'no Bible answers in build/bible';

let app, page, svc, files;
const asked = new Set();

before(async () => {
  if (skip) return;
  files = mkdtempSync(join(tmpdir(), 'vq-bible-'));
  svc = await startService(['--bible-dir', bibleDir]);
  app = await openApp();
  page = app.page;
  page.on('request', (r) => asked.add(new URL(r.url()).host));
  // The service's list of translations waits until BSB's first chapter has failed, as on
  // a slow line, so BSB is still offered when the panel opens.
  let release;
  const gate = new Promise((r) => { release = r; });
  await page.route('**/bible/api/available_translations.json', async (route) => { await gate; await route.continue(); });
  page.on('response', (r) => { if (r.url().includes('/bible/api/BSB/') && r.status() === 404) release(); });
  setTimeout(release, 60000);
  await page.reload();
  await seed(page);
  await openStudio(page);
  await page.waitForSelector('#bb-btn', { state: 'visible' });
});
after(async () => {
  if (app) await app.close();
  if (svc) await svc.stop();
  if (files) rmSync(files, { recursive: true, force: true });
});

const hl = () => page.$$eval('#bb-text .bb-v.hl', (ps) => ps.map((p) => `${p.dataset.c}:${p.dataset.v}`));
const heading = () => page.textContent('#bb-text .bb-ch');

async function searchFor(ref) {
  await page.fill('#bb-q', ref);
  await page.click('#bb-go');
}

async function waitHeading(want) {
  await page.waitForFunction((w) => document.querySelector('#bb-text .bb-ch')?.textContent === w, want, { timeout: 15000 });
}

test('a version the service lacks falls back to WEB, with a note, and the choice is kept', { skip }, async () => {
  await page.evaluate(() => { document.querySelector('#bb-q').value = ''; });
  await page.click('#bb-btn');
  await page.waitForSelector('#bb-panel.open');
  // The seeded sermon's passage is searched on opening; BSB is the first English entry.
  await waitHeading('Luke 15');
  assert.match(await page.textContent('#bb-notice'), /Berean Standard Bible \(BSB\) isn’t available from the Bible service\. Showing World English Bible \(WEB\) instead\./);
  assert.equal(await page.textContent('#bb-text .bb-vername'), 'World English Bible (WEB)');
  assert.equal(await page.evaluate(() => localStorage.getItem('tv_bible_vers')), null);
  assert.deepEqual((await hl()).slice(0, 2), ['15:11', '15:12']);
});

test("'jn 3.16' in KJV draws John 3 with verse 16 highlighted; Previous and Next step chapters", { skip }, async () => {
  await page.waitForFunction(() => [...document.querySelectorAll('#bb-ver option')].every((o) => o.value !== 'bsb'));
  await page.selectOption('#bb-ver', 'kjv');
  assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('tv_bible_vers')).en), 'kjv');
  await searchFor('jn 3.16');
  await waitHeading('John 3');
  assert.deepEqual(await hl(), ['3:16']);
  assert.match(await page.textContent('#bb-text .bb-v.hl'), /For God so loved the world/);
  assert.equal(await page.evaluate(() => window.BiblePanel.cur.ver), 'kjv');

  await page.click('#bb-next');
  await waitHeading('John 4');
  assert.deepEqual(await hl(), []);
  await page.click('#bb-prev');
  await page.click('#bb-prev');
  await waitHeading('John 2');
  // One-chapter books: "Jude 7" is a verse, and Next finds no chapter 2.
  await searchFor('Jude 7');
  await waitHeading('Jude 1');
  assert.deepEqual(await hl(), ['1:7']);
  await page.click('#bb-next');
  await page.waitForFunction(() => /Couldn’t find “Jude 2”/.test(document.querySelector('#bb-text').textContent));
  await searchFor('John 3:16x');
  await page.waitForFunction(() => /Couldn’t find “John 3:16x” in this version/.test(document.querySelector('#bb-text').textContent));
});

test('commentary follows the chapter and marks the note of the tapped verse', { skip }, async () => {
  await searchFor('John 3:16');
  await waitHeading('John 3');
  await page.click('#bb-comm-btn');
  await page.waitForSelector('#bb-comm-body .bb-note-item');
  assert.equal(await page.inputValue('#bb-comm-sel'), 'mhcc');
  assert.match(await page.textContent('#bb-comm-credit'), /Public domain/);
  // Verse 16 lies in the note that starts at verse 1.
  assert.equal(await page.getAttribute('#bb-comm-body .bb-note-item.mark', 'data-v'), '1');
  await page.click('#bb-text .bb-v[data-v="25"]');
  assert.equal(await page.getAttribute('#bb-comm-body .bb-note-item.mark', 'data-v'), '22');
  // Tapping the only highlighted verse clears it: the current reference is the chapter.
  await page.click('#bb-text .bb-v[data-v="25"]');
  assert.deepEqual(await hl(), []);
  assert.equal(await page.$('#bb-comm-body .bb-note-item.mark'), null);
  assert.deepEqual(await axeViolations(page), [], 'the open panel with commentary');
  await page.selectOption('#bb-comm-sel', 'tdavid');
  await page.waitForFunction(() => /has no notes for John 3/.test(document.querySelector('#bb-comm-body').textContent));
  await page.selectOption('#bb-comm-sel', 'mhcc');
  await page.click('#bb-comm-btn');
});

test('a right-click adds the highlighted verses to the manuscript', { skip }, async () => {
  await searchFor('Romans 8:28-30');
  await waitHeading('Romans 8');
  await page.click('#bb-text .bb-v[data-v="29"]', { button: 'right' });
  await page.waitForSelector('#bb-menu');
  const first = await page.textContent('#bb-menu .bb-menu-item.first');
  assert.equal(first, '📖 Add to manuscript – Romans 8:28-30');
  await page.click('#bb-menu .bb-menu-item.first');
  await page.waitForFunction(() => /Romans 8:28-30/.test(document.querySelector('#stu-ms').innerHTML));
  const html = await editorHtml(page);
  assert.match(html, /<blockquote><p>And we know that all things work together[^<]*<\/p><p><cite class="bref">Romans 8:28-30<\/cite> \(KJV\)<\/p><\/blockquote>/);
});

test('a Bible downloaded from the repository is read offline', { skip }, async () => {
  const ids = () => page.$$eval('#bb-ver option', (os) => os.map((o) => o.value));
  await page.waitForFunction(() => [...document.querySelectorAll('#bb-ver option')].some((o) => o.value === 'dl:gh:en_kjv.json'), null, { timeout: 10000 });
  assert.ok(!(await ids()).includes('dl:gh:es_rv1909.json'), 'only versions in the app language');
  await page.selectOption('#bb-ver', 'dl:gh:en_kjv.json');
  assert.match(await page.textContent('#bb-text'), /Press Search to download this Bible/);
  await searchFor('Psalm 23:1');
  await page.waitForSelector('#askDlg[open]');
  assert.match(await page.textContent('#askQ'), /Download “English \(kjv\)” from GitHub \(velquora\/bibles\)/);
  await page.click('#askYes');
  await waitHeading('Psalms 23');
  assert.equal(await page.inputValue('#bb-ver'), 'local:en-english-kjv');
  assert.ok(!(await ids()).includes('dl:gh:en_kjv.json'), 'a saved file is no longer offered');
  assert.equal(await page.textContent('#bb-text .bb-vername'), 'English (kjv)');

  await app.context.setOffline(true);
  try {
    await searchFor('1 Cor 13:4');
    await waitHeading('1 Corinthians 13');
    assert.deepEqual(await hl(), ['13:4']);
    await page.selectOption('#bb-ver', 'web');
    await searchFor('John 1:1');
    await page.waitForFunction(() => /You appear to be offline\. The Bible search needs an internet connection\./.test(document.querySelector('#bb-text').textContent));
    await page.click('#bb-comm-btn');
    await page.waitForFunction(() => /(Search a verse|You appear to be offline)/.test(document.querySelector('#bb-comm-body').textContent));
    await page.click('#bb-comm-btn');
  } finally {
    await app.context.setOffline(false);
  }
});

test('a Bible file is loaded in Settings, listed, and removed; a bad file is refused', { skip }, async () => {
  const good = join(files, 'af_test.json');
  const books = Array.from({ length: 66 }, (_, i) => ({ book: i === 42 ? 'Johannes' : 'Boek ' + i, chapters: [['Een', 'Twee']] }));
  writeFileSync(good, JSON.stringify({ meta: { code: 'en', name: 'Test Bible', id: 'test', lic: 'javascript:alert(1)' }, books: books.map((b) => b.chapters) }));
  const bad = join(files, 'bad.json');
  writeFileSync(bad, JSON.stringify({ meta: { code: 'en', name: 'Bad' }, books: ['not a book'] }));
  await page.evaluate(() => window.openSettings('set-language'));
  await page.evaluate(() => { const d = document.getElementById('set-lang-bible'); if (d && 'open' in d) d.open = true; });
  await page.setInputFiles('#bb-file', bad);
  await page.waitForFunction(() => /That file is not a valid Bible file\./.test(document.body.textContent));
  await page.setInputFiles('#bb-file', good);
  await page.waitForFunction(() => /Test Bible \(English\)/.test(document.getElementById('bb-saved').textContent));
  assert.equal(await page.$$eval('#bb-saved a', (as) => as.filter((a) => a.closest('.bb-saved-row').textContent.includes('Test Bible')).length), 0, 'no licence link for a script address');
  assert.equal(await page.inputValue('#bb-ver'), 'local:test');
  await page.click('#bb-saved button[aria-label="Remove Test Bible"]');
  await page.waitForSelector('#askDlg[open]');
  await page.click('#askYes');
  await page.waitForFunction(() => !/Test Bible/.test(document.getElementById('bb-saved').textContent));
  assert.ok(!(await page.$$eval('#bb-ver option', (os) => os.map((o) => o.value))).includes('local:test'));
  await page.keyboard.press('Escape');
});

test('screenshots: side, widened and with commentary, in four themes', { skip }, async () => {
  const shots = join(root, 'build/screenshots');
  mkdirSync(shots, { recursive: true });
  await page.setViewportSize({ width: 1400, height: 900 });
  if (await page.isHidden('#bb-panel')) await page.click('#bb-btn');
  await page.selectOption('#bb-ver', 'kjv');
  await searchFor('John 3:16');
  await waitHeading('John 3');
  for (const [theme, scheme] of [['light', 'dark'], ['dark', 'light'], ['hcl', 'dark'], ['hcd', 'light']]) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.evaluate((t) => { window.cfg.theme = t; window.applyCfg(); }, theme);
    await page.screenshot({ path: join(shots, `bible-${theme}-side.png`) });
    await page.click('#bb-widen');
    const box = await page.$eval('#bb-panel', (e) => e.getBoundingClientRect().toJSON());
    assert.ok(box.width > 900 && Math.round(box.right) === 1400, JSON.stringify(box));
    await page.screenshot({ path: join(shots, `bible-${theme}-wide.png`) });
    await page.click('#bb-widen');
    if ((await page.getAttribute('#bb-comm-btn', 'aria-pressed')) !== 'true') await page.click('#bb-comm-btn');
    await page.waitForSelector('#bb-comm-body .bb-note-item.mark');
    await page.screenshot({ path: join(shots, `bible-${theme}-commentary.png`) });
    await page.click('#bb-comm-btn');
  }
  await page.keyboard.press('Escape');
  assert.equal(await page.isHidden('#bb-panel'), true, 'Escape closes the panel');
});

test('only the launcher and the service were asked; no page errors', { skip }, async () => {
  assert.deepEqual([...asked].filter((h) => h !== 'localhost:8080' && h !== '127.0.0.1:8787'), []);
  assert.deepEqual(app.pageErrors.map(String), []);
});
