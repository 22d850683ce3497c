// The Library page and chain-reference Bible studies against our service (Bible
// answers from build/bible): the tiles, the studies window and its search, lesson 4
// taught in Bible Mode by keys with marks and a teaching note kept over a reload, the
// side panels, Present's in-page fall-back, clones and the editor's checks, the file
// and an older import, a failed marks write, and the phone's tiles. Studies, marks and
// notes never leave the browser.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openApp, root, appUrl } from './harness.mjs';
import { startService } from './account-devices.mjs';
import { axeViolations } from './axe.mjs';

const bibleDir = join(root, 'build/bible');
const skip = !existsSync(join(bibleDir, 'stamp')) && 'no Bible answers in build/bible';
const NOTE = 'Ask who saw him go up — Zanzibar';

let app, page, svc, files;
const sent = [];

before(async () => {
  if (skip) return;
  files = mkdtempSync(join(tmpdir(), 'vq-studies-'));
  svc = await startService(['--bible-dir', bibleDir]);
  app = await openApp();
  page = app.page;
  page.on('request', (r) => sent.push({ url: r.url(), body: r.postData() || '' }));
  await ready();
});
after(async () => {
  if (app) await app.close();
  if (svc) await svc.stop();
  if (files) rmSync(files, { recursive: true, force: true });
});

// The page is up and the Bible panel knows the service's versions (BSB is not among them).
async function ready() {
  await page.waitForFunction(() => window.LibraryPage && window.BiblePanel && window.loadedE === true);
  await page.waitForFunction(() => window.BiblePanel.verOpts.some((o) => o.id === 'kjv') && !window.BiblePanel.verOpts.some((o) => o.id === 'bsb'), null, { timeout: 20000 });
}

const said = (t) => page.waitForFunction((x) => document.getElementById('toast')?.textContent.includes(x), t, { timeout: 15000 });
const text = (sel) => page.textContent(sel);
const waitText = (sel, re) => page.waitForFunction(([s, r]) => new RegExp(r).test(document.querySelector(s)?.textContent || ''), [sel, re.source], { timeout: 15000 });
const stepIs = (i, n) => page.waitForFunction((t) => document.getElementById('bm-pos')?.textContent === t, `Step ${i} of ${n}`);

async function openWindow() {
  await page.click('#navg-library');
  await page.click('#lp-tile-studies');
  await page.waitForSelector('#bsDlg[open]');
}

async function search(q) {
  await page.fill('#bsQ', q);
  await page.waitForFunction((x) => [...document.querySelectorAll('#bsDlg .bs-card')].length && document.getElementById('bsQ').value === x, q);
  await page.waitForTimeout(300);
}

const cards = () => page.$$eval('#bsDlg .bs-card', (els) => els.map((e) => e.dataset.id));

test('the Library page: four tiles with their tooltips; a tile runs its menu button', { skip }, async () => {
  await page.click('#navg-library');
  const view = page.locator('#view-library');
  await view.getByRole('heading', { name: '📚 Library', level: 1 }).waitFor();
  assert.deepEqual(await view.locator('.lp-name').allTextContents(), ['Bible Studies', 'Series', 'Topics', 'Stories']);
  assert.equal(await page.getAttribute('#lp-tile-topics', 'title'), 'Labels you put on sermons so you can find them again.');
  assert.deepEqual(await axeViolations(page), []);
  // The tile stands for the hidden menu button, for the help guides.
  assert.equal(await page.evaluate(() => window.LibraryPage.tileFor('nav-stories')?.id), 'lp-tile-stories');
  await page.evaluate(() => { window.__storiesClicks = 0; document.getElementById('nav-stories').addEventListener('click', () => { window.__storiesClicks++; }); });
  await page.click('#lp-tile-stories');
  assert.equal(await page.evaluate(() => window.__storiesClicks), 1);
  await page.evaluate(() => { for (const d of document.querySelectorAll('dialog[open]')) d.close(); });
});

test("the studies window: 32 studies; 'TK' and 'John 14' find lesson 4; no match says so", { skip }, async () => {
  await openWindow();
  assert.equal(await text('#bsCount'), '32 studies');
  assert.deepEqual((await cards()).slice(0, 3), ['slot-31', 'slot-32', 'pre-01']);
  await search('TK');
  assert.deepEqual(await cards(), ['pre-04']);
  assert.equal(await text('#bsCount'), 'Showing 1 of 32');
  await search('John 14');
  assert.ok((await cards()).includes('pre-04'));
  await page.fill('#bsQ', 'zebra crossing');
  await waitText('#bsBody', /No study matches “zebra crossing”\. Try a topic, a verse or a code\./);
  await page.selectOption('#bsFilter', 'own');
  await search('');
  assert.deepEqual(await cards(), ['slot-31', 'slot-32']);
  await page.selectOption('#bsFilter', 'all');
  assert.deepEqual(await axeViolations(page), []);
  // A click outside the window closes it.
  await page.mouse.click(5, 5);
  await page.waitForSelector('#bsDlg', { state: 'hidden' });
});

test('lesson 4 in Bible Mode: keys move and mark, the note and marks outlive a reload, Clear marks keeps notes', { skip }, async () => {
  await openWindow();
  await page.click('#bsDlg .bs-card[data-id="pre-04"] .bs-open');
  await page.waitForSelector('#bm:not([hidden])');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'bm-next');
  assert.equal(await text('#bm-title'), 'Lesson 4: The Second Coming');
  assert.equal(await text('#bm-sub'), '8 steps · codes TK-1 to TK-8');
  assert.equal(await page.isVisible('#stu-ms'), false, 'the Studio’s own content is hidden');
  assert.equal(await page.evaluate(() => document.getElementById('nav-studio').classList.contains('on')), false);
  await page.waitForFunction(() => document.getElementById('navg-library').classList.contains('on'), null, { timeout: 5000 });
  await page.selectOption('#bm-ver', 'kjv');
  await page.locator('#bm-pos').click(); // keys do nothing while a field has the focus
  await waitText('#bm-text', /So Christ was once offered to bear the sins of many/);
  assert.equal(await text('#bm-vername'), 'King James Version (KJV)');

  await page.keyboard.press('ArrowRight');
  await stepIs(2, 8);
  await waitText('#bm-text', /Let not your heart be troubled/);
  assert.equal(await text('#bm-code'), 'TK-2');
  await page.keyboard.press('5');
  await stepIs(5, 8);
  assert.equal(await text('#bm-ref'), 'Revelation 1:7');
  await page.keyboard.press('End');
  await stepIs(8, 8);
  assert.equal(await page.isDisabled('#bm-next'), true);
  await page.keyboard.press('PageDown');
  await said('That was the last step of this study.');
  await page.keyboard.press('Home');
  await stepIs(1, 8);
  assert.equal(await page.isDisabled('#bm-prev'), true);

  await page.keyboard.press('c');
  await page.keyboard.press('h');
  assert.equal(await text('#bm-badge'), '✓ Covered · ★ Highlighted');
  assert.equal(await text('#bm-prog'), '1 of 8 covered');
  await page.click('#bm-note-btn');
  await page.fill('#bm-note', NOTE);
  // Typing in the note does not move the study.
  await page.keyboard.press('ArrowRight');
  await stepIs(1, 8);
  await page.waitForFunction((k) => (localStorage.getItem(k) || '').includes('Zanzibar'), 'tv_bible_chain_marks_v1');

  await page.reload();
  await ready();
  await page.evaluate(() => window.LibraryPage.openStudy('pre-04', 0));
  await page.waitForSelector('#bm:not([hidden])');
  assert.equal(await page.inputValue('#bm-ver'), 'kjv', 'the version is remembered');
  assert.equal(await page.inputValue('#bm-note'), NOTE);
  assert.equal(await text('#bm-badge'), '✓ Covered · ★ Highlighted');
  assert.match(await page.getAttribute('#bm-pills .bm-pill:first-child', 'class'), /cur.*covered.*hl.*noted/);

  await page.click('#bm-clear');
  await page.click('#askYes');
  await page.waitForFunction(() => document.getElementById('bm-badge').hidden);
  assert.equal(await text('#bm-prog'), '0 of 8 covered');
  assert.equal(await page.inputValue('#bm-note'), NOTE, 'notes are kept');

  // The card shows the progress once a step is covered; leaving ends Bible Mode.
  await page.keyboard.press('c');
  await page.click('#bm-back');
  await page.waitForSelector('#bsDlg[open]');
  assert.equal(await page.evaluate(() => window.LibraryPage.isBibleMode()), false);
  assert.match(await text('#bsDlg .bs-card[data-id="pre-04"] .bs-prog'), /✓ 1 of 8 covered/);
  await page.evaluate(() => { for (const d of document.querySelectorAll('dialog[open]')) d.close(); });
});

test('steps that span chapters, skip verses, or name a one-chapter book by verse', { skip }, async () => {
  await page.evaluate(() => window.LibraryPage.openStudy('pre-10', 4));
  await waitText('#bm-ref', /^Luke 23:54-56; 24:1$/);
  await page.waitForFunction(() => document.querySelectorAll('#bm-text .bm-vn').length === 4);
  assert.deepEqual(await page.$$eval('#bm-text .bm-vn', (s) => s.map((x) => x.textContent)), ['23:54', '55', '56', '24:1']);

  await page.evaluate(() => window.LibraryPage.openStudy('pre-02', 5));
  await page.waitForFunction(() => document.querySelectorAll('#bm-text .bm-gap').length === 2);
  assert.equal(await page.$$eval('#bm-text .bm-vn', (s) => s.length), 3 + 5 + 8);

  await page.evaluate(() => window.LibraryPage.openStudy('pre-30', 3));
  await waitText('#bm-text', /Sodom and Gomorrha/);
  assert.deepEqual(await page.$$eval('#bm-text .bm-vn', (s) => s.map((x) => x.textContent)), ['7']);
  // Nine in a study of five steps does nothing.
  await page.evaluate(() => window.LibraryPage.openStudy('pre-29', 0));
  await stepIs(1, 5);
  await page.keyboard.press('9');
  await page.waitForTimeout(200);
  assert.equal(await text('#bm-pos'), 'Step 1 of 5');
});

test('compare beside the step: another translation, another step, any passage; commentary and own notes', { skip }, async () => {
  await page.evaluate(() => window.LibraryPage.openStudy('pre-04', 1));
  await waitText('#bm-text', /Let not your heart be troubled/);
  await page.click('#bm-cmp-btn');
  await page.selectOption('#bm-cmp-mode', 'ver');
  await page.selectOption('#bm-cmp-ver', 'web');
  await waitText('#bm-cmp-body', /World English Bible/);
  assert.match(await text('#bm-cmp-body'), /John 14:1-3/);

  await page.selectOption('#bm-cmp-mode', 'step');
  assert.equal(await page.inputValue('#bm-cmp-step'), '2', 'the next step by default');
  await waitText('#bm-cmp-body', /TK-3\s+Acts 1:9-11/);

  await page.selectOption('#bm-cmp-mode', 'ref');
  await waitText('#bm-cmp-body', /Type a passage above, e\.g\. Isaiah 53:5, and tap Show\./);
  await page.fill('#bm-cmp-ref', 'Isaiah 53:5');
  await page.press('#bm-cmp-ref', 'Enter');
  await waitText('#bm-cmp-body', /wounded for our transgressions/);
  // The current step stays in the main card.
  assert.match(await text('#bm-text'), /Let not your heart be troubled/);

  await page.click('#bm-cm-btn');
  await page.waitForFunction(() => {
    const t = document.getElementById('bm-cm-body').textContent;
    return t && !/Loading/.test(t);
  }, null, { timeout: 15000 });
  assert.doesNotMatch(await text('#bm-cm-body'), /Couldn’t load/);
  await page.fill('#bm-own', 'Mansions: room for all');
  await page.keyboard.press('Tab');
  await page.waitForFunction(() => (localStorage.getItem('tv_bible_chain_marks_v1') || '').includes('Mansions'));
  const ui = await page.evaluate(() => JSON.parse(localStorage.getItem('tv_bible_chain_marks_v1')).ui);
  assert.deepEqual([ui.cmp, ui.cm, ui.cmpMode], [true, true, 'ref']);
  assert.deepEqual(await axeViolations(page), []);
});

test('Present falls back to the in-page full view when the browser refuses; Escape leaves it', { skip }, async () => {
  await page.evaluate(() => {
    Element.prototype.requestFullscreen = () => Promise.reject(new TypeError('refused'));
    window.LibraryPage.openStudy('pre-04', 0);
  });
  await page.click('#bm-present');
  await page.waitForSelector('#bm.bm-full');
  assert.equal(await text('#bm-present'), '⤡ Exit');
  await page.locator('#bm-pos').click();
  await page.keyboard.press('Escape');
  await page.waitForSelector('#bm:not(.bm-full)');
  assert.equal(await text('#bm-present'), '⛶ Present');
  // The Writing Studio button ends Bible Mode and brings back the Studio.
  await page.click('#nav-studio');
  await page.waitForSelector('#bm', { state: 'hidden' });
  assert.equal(await page.evaluate(() => window.LibraryPage.isBibleMode()), false);
});

test('editing lesson 4 clones it; the editor’s checks; saving and deleting the copy', { skip }, async () => {
  await openWindow();
  await search('TK');
  assert.equal(await page.$('#bsDlg .bs-card[data-id="pre-04"] .bs-edit'), null, 'ready-made studies have no Edit');
  await page.click('#bsDlg .bs-card[data-id="pre-04"] .bs-clone');
  await page.waitForSelector('#bsEd[open]');
  assert.equal(await page.inputValue('#bsEdTitle'), 'The Second Coming (copy)');
  assert.equal(await page.inputValue('#bsQ'), '', 'the filter is cleared');
  assert.equal(await page.evaluate(() => window.LibraryPage.study('pre-04').title), 'The Second Coming');
  const copyId = await page.evaluate(() => window.LibraryPage.studies().find((s) => s.from === 'pre-04').id);

  // Down to two rows, the first only "Romans": refused.
  await page.evaluate(() => { const rows = document.querySelectorAll('#bsEdRows .bs-row'); for (const r of [...rows].slice(2)) r.remove(); });
  await page.fill('#bsEdRows .bs-row:nth-child(1) .bs-ref', 'Romans');
  await page.click('#bsEdSave');
  assert.equal(await text('#bsEdMsg'), '“Romans” does not look like a reference. Use a book, chapter and verse, e.g. John 3:16.');

  await page.fill('#bsEdPrefix', 'LG');
  await page.fill('#bsEdRows .bs-row:nth-child(1) .bs-ref', 'Romans 5:8');
  await page.click('#bsEdAdd');
  assert.equal(await page.evaluate(() => document.activeElement.classList.contains('bs-code')), true);
  await page.fill('#bsEdRows .bs-row:nth-child(3) .bs-ref', '1 John 4:7–8');
  await page.click('#bsEdSave');
  await said('Study saved.');
  const saved = await page.evaluate((id) => window.LibraryPage.study(id), copyId);
  assert.deepEqual(saved.steps.map((s) => [s.code, s.ref]), [['TK-1', 'Romans 5:8'], ['TK-2', 'John 14:1-3'], ['LG-3', '1 John 4:7-8']]);
  assert.ok(await page.isVisible(`#bsDlg .bs-card[data-id="${copyId}"] .bs-steplist`), 'its steps are shown');
  assert.equal(await page.evaluate(() => window.LibraryPage.study('pre-04').steps.length), 8);

  await page.click(`#bsDlg .bs-card[data-id="${copyId}"] .bs-edit`);
  await page.click('#bsEdDel');
  await page.click('#askYes');
  await said('Study deleted.');
  assert.equal(await page.evaluate((id) => window.LibraryPage.study(id), copyId), null);
  await page.evaluate(() => { for (const d of document.querySelectorAll('dialog[open]')) d.close(); });
});

test('export, then an older import keeps the stored study, and a new one is added', { skip }, async () => {
  await openWindow();
  await page.click('#bsDlg .bs-card[data-id="slot-31"] .bs-add');
  await page.fill('#bsEdTitle', 'Walking with God');
  await page.fill('#bsEdRows .bs-row:nth-child(1) .bs-ref', 'Micah 6:8');
  await page.click('#bsEdSave');
  await said('Study saved.');

  const [dl] = await Promise.all([page.waitForEvent('download'), page.click('#bsExport')]);
  assert.match(dl.suggestedFilename(), /^bible-studies-\d{4}-\d\d-\d\d\.json$/);
  const out = join(files, 'out.json');
  await dl.saveAs(out);
  const file = JSON.parse(readFileSync(out, 'utf8'));
  assert.equal(file.app, 'qvx-bible-chains');
  assert.deepEqual(file.chains.map((c) => c.id), ['slot-31']);
  assert.ok(file.marks['pre-04'].st.s1.n.includes('Zanzibar'));

  const older = { ...file, chains: [{ ...file.chains[0], title: 'Old title', updated: file.chains[0].updated - 1000 }] };
  const olderPath = join(files, 'older.json');
  writeFileSync(olderPath, JSON.stringify(older));
  await page.setInputFiles('#bsFile', olderPath);
  await said('Imported: 0 new, 0 updated.');
  assert.equal(await page.evaluate(() => window.LibraryPage.study('slot-31').title), 'Walking with God');

  const more = { app: 'qvx-bible-chains', v: 1, chains: [{ id: 'bc_imported1', title: 'From a friend', steps: [{ ref: 'Psalm 23:1' }], updated: Date.now() }] };
  const morePath = join(files, 'more.json');
  writeFileSync(morePath, JSON.stringify(more));
  await page.evaluate(() => document.getElementById('toast').replaceChildren());
  await page.setInputFiles('#bsFile', morePath);
  await said('Imported: 1 new, 0 updated.');
  await page.waitForSelector('#bsDlg .bs-card[data-id="bc_imported1"]');

  const notFile = join(files, 'not.json');
  writeFileSync(notFile, '{"app":"something else"}');
  await page.setInputFiles('#bsFile', notFile);
  await said('That is not a Bible studies file.');
  await page.evaluate(() => { for (const d of document.querySelectorAll('dialog[open]')) d.close(); });
});

test('a failed marks write is said once, kept, and written on page hide', { skip }, async () => {
  await page.evaluate(() => {
    window.__realSet = Storage.prototype.setItem;
    Storage.prototype.setItem = function setItem(k, v) {
      if (k === 'tv_bible_chain_marks_v1') throw new DOMException('full', 'QuotaExceededError');
      return window.__realSet.call(this, k, v);
    };
    window.__said = [];
    const real = window.say;
    window.say = (m, ...rest) => { window.__said.push(m); return real(m, ...rest); };
    window.LibraryPage.openStudy('pre-01', 0);
  });
  await page.keyboard.press('c');
  await page.waitForTimeout(500);
  await page.keyboard.press('h');
  await page.waitForTimeout(500);
  const fails = await page.evaluate(() => window.__said.filter((m) => m === 'Couldn’t save your teaching marks in this browser.').length);
  assert.equal(fails, 1);
  await page.evaluate(() => {
    Storage.prototype.setItem = window.__realSet;
    window.dispatchEvent(new Event('pagehide'));
  });
  const st = await page.evaluate(() => JSON.parse(localStorage.getItem('tv_bible_chain_marks_v1')).s['pre-01'].st.s1);
  assert.deepEqual([st.c, st.h], [1, 1]);
  await page.evaluate(() => window.showView('home'));
});

test('studies, marks and notes never left the browser', { skip }, async () => {
  const leaked = sent.filter((r) => /Zanzibar|Mansions|Walking with God|tv_bible_chain/.test(decodeURIComponent(r.url) + r.body));
  assert.deepEqual(leaked, []);
  const hosts = new Set(sent.filter((r) => /^https?:/.test(r.url)).map((r) => new URL(r.url).host));
  assert.deepEqual([...hosts].filter((x) => x !== 'localhost:8080' && x !== '127.0.0.1:8787'), []);
});

test('on a phone the Library page offers Bible Studies and Stories only', { skip }, async () => {
  await page.setViewportSize({ width: 390, height: 844 });
  await page.goto(appUrl + '?viewonly=1');
  await page.waitForFunction(() => window.LibraryPage && window.isPhoneDevice && window.isPhoneDevice());
  await page.evaluate(() => window.LibraryPage.open());
  await page.waitForSelector('#lp-tile-studies');
  assert.deepEqual(await page.locator('#view-library .lp-name').allTextContents(), ['Bible Studies', 'Stories']);
  await page.setViewportSize({ width: 1400, height: 900 });
});
