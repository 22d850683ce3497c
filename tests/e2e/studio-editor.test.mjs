// The Writing Studio in the real page: the manuscript editor, its toolbar and
// paste rules, autosave, flushes on leaving, a crash after typing, the phone layout.
// Sermons are seeded as studio-seed.mjs says.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, appUrl } from './harness.mjs';
import { seed, openStudio, entry, editorHtml, clean } from './studio-seed.mjs';

async function typeFresh(page, text) {
  await page.click('#stu-ms');
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Delete');
  await page.keyboard.type(text);
}

// The toolbar follows the caret on the browser's selection events, a moment after a key.
async function pressedState(page, sel, want) {
  await page.waitForFunction(([s, w]) => document.querySelector(s)?.getAttribute('aria-pressed') === w, [sel, want], { timeout: 3000 })
    .catch(() => {});
  return page.getAttribute(sel, 'aria-pressed');
}

let app;
let page;
before(async () => {
  app = await openApp();
  page = app.page;
  await seed(page);
  await openStudio(page);
});
after(async () => {
  if (app) await app.close();
});

test('typing and the toolbar shape the manuscript; toolbar buttons follow the caret', async () => {
  await typeFresh(page, 'Opening line');
  await page.keyboard.press('Enter');
  await page.click('.stu-tb-h2');
  await page.keyboard.type('First point');
  assert.equal(await pressedState(page, '.stu-tb-h2', 'true'), 'true');
  await page.keyboard.press('Enter');
  await page.keyboard.type('Plain then ');
  await page.keyboard.press('Control+B');
  await page.keyboard.type('bold');
  assert.equal(await pressedState(page, '.stu-tb-b', 'true'), 'true');
  await page.keyboard.press('Control+B');
  await page.keyboard.press('Enter');
  await page.click('.stu-tb-ul');
  await page.keyboard.type('item one');
  assert.equal(await pressedState(page, '.stu-tb-ul', 'true'), 'true');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  await page.keyboard.type('See John 3:16');
  // Select "John 3:16" and mark it as a Bible reference.
  for (let i = 0; i < 9; i++) await page.keyboard.press('Shift+ArrowLeft');
  await page.click('.stu-tb-bref');
  await page.keyboard.press('Control+Enter');
  await page.keyboard.type('Next page');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'stu-ms', 'toolbar presses keep the focus');

  const html = await clean(page, await editorHtml(page));
  assert.equal(html, '<p>Opening line</p><h2>First point</h2><p>Plain then <strong>bold</strong></p><ul><li>item one</li></ul>'
    + '<p>See <cite class="bref">John 3:16</cite> </p><div class="pgbrk" contenteditable="false"></div><p>Next page</p>');

  // Undo of the editing surface takes back the last typing.
  await page.click('.stu-tb-undo');
  assert.equal((await editorHtml(page)).includes('Next page'), false);
  await page.click('.stu-tb-redo');
  assert.equal((await editorHtml(page)).includes('Next page'), true);
  await page.waitForFunction(() => /^\d+ words · about 1 min/.test(document.getElementById('stu-words').textContent));
});

test('pasting HTML puts in only the sanitised part, undoably; plain text joins the paragraph', async () => {
  await typeFresh(page, 'Start ');
  const paste = (html, text) => page.evaluate(([h, t]) => {
    const dt = new DataTransfer();
    if (h) dt.setData('text/html', h);
    if (t) dt.setData('text/plain', t);
    document.getElementById('stu-ms').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  }, [html, text]);
  await paste('<span style="font-weight:700" onclick="window.pwned=1">Strong</span> <a href="javascript:window.pwned=2">link</a>'
    + '<img src="x" onerror="window.pwned=3"><script>window.pwned=4</script>', 'ignored');
  let html = await editorHtml(page);
  assert.doesNotMatch(html, /<img|<script|<a |onclick|onerror|javascript:/);
  assert.equal(await clean(page, html), '<p>Start <strong>Strong</strong> link</p>');
  assert.equal(await page.evaluate(() => window.pwned), undefined);

  await paste('', 'line one\nline two');
  html = await clean(page, await editorHtml(page));
  assert.match(html, /^<p>Start <strong>Strong<\/strong> link ?line one<br>line two<\/p>$/, 'one paragraph, joined at the caret');

  await page.click('.stu-tb-undo');
  html = await clean(page, await editorHtml(page));
  assert.equal(html, '<p>Start <strong>Strong</strong> link</p>', 'the paste is undone as one step');

  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await paste('<h1>Big heading</h1><p>after it</p>', '');
  assert.match(await clean(page, await editorHtml(page)), /<h2>Big heading<\/h2><p>after it<\/p>/);

  // Through the page-wide hook the same rule holds.
  assert.equal(await page.evaluate(() => window.stuInsert('<p onmouseover="x()">Hooked <iframe src="//e"></iframe></p>')), true);
  assert.doesNotMatch(await editorHtml(page), /iframe|onmouseover/);
  assert.match(await editorHtml(page), /Hooked/);
});

test('a manuscript edit alone is saved 2 s later and the status line says so', async () => {
  await typeFresh(page, 'Autosaved words');
  assert.equal(await page.textContent('#stu-status'), '● Unsaved changes. Saving automatically…');
  await page.waitForTimeout(1500);
  assert.notEqual((await entry(page) || { studio: { ms: '' } }).studio.ms, '<p>Autosaved words</p>', 'not before 2 s');
  await page.waitForFunction(() => document.getElementById('stu-status').textContent.startsWith('✓ Saved. Last saved: '), null, { timeout: 4000 });
  assert.equal((await entry(page)).studio.ms, '<p>Autosaved words</p>');
});

test('switching view flushes at once; the Studio comes back on the Manuscript tab', async () => {
  await typeFresh(page, 'Flushed on leaving');
  await page.evaluate(() => (typeof window.showView === 'function' ? window.showView('home') : window.stuLeave()));
  await page.waitForFunction(() => document.getElementById('stu-status').textContent.startsWith('✓'), null, { timeout: 1500 });
  assert.equal((await entry(page)).studio.ms, '<p>Flushed on leaving</p>');
  await page.evaluate(() => (typeof window.showView === 'function' ? window.showView('studio') : window.stuEnter()));
  assert.equal(await page.isVisible('#stu-pane-ms'), true);
});

test('with a sermon open, another is chosen by clicking it in the sermon list', async () => {
  // the list drops over the status line, which shows only while a sermon is open
  await page.fill('#stu-pick', '');
  await page.keyboard.type('Shepherd');
  await page.click('#stu-pick-list .stu-pick-row', { timeout: 5000 });
  await page.waitForFunction(() => document.getElementById('stu-pick').value === 'The Good Shepherd');
  await openStudio(page);
});

test('outline, illustrations and the two Conclusion boxes are kept with the sermon', async () => {
  await page.click('#stu-more');
  await page.click('#stu-more-menu [data-tab="outline"]');
  await page.click('.stu-add-point >> nth=0');
  await page.keyboard.type('Point A');
  await page.click('.stu-add-point >> nth=1');
  await page.keyboard.type('Point B');
  await page.click('[data-pid] >> nth=1 >> [data-act="up"]');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.act), 'down', 'focus moves to the enabled button');
  const concl = page.locator('#stu-pane-outline [data-bind="o.conclusion"]');
  await concl.fill('Go in peace');
  assert.equal(await page.inputValue('#stu-pane-app [data-bind="o.conclusion"]'), 'Go in peace');

  await page.click('#stu-more');
  await page.click('#stu-more-menu [data-tab="ill"]');
  for (const [kind, title] of [['quote', 'Q1'], ['story', 'S1'], ['quote', 'Q2']]) {
    await page.click('#stu-il-add');
    await page.keyboard.type(title);
    await page.selectOption('.stu-il:last-child select', kind);
  }
  await page.selectOption('#stu-il-filter', 'quote');
  assert.match(await page.textContent('#stu-il-filter option[value="quote"]'), /Quotation \(2\)/);
  await page.click('.stu-il >> nth=1 >> [data-act="up"]');
  await page.evaluate(() => window.stuLeave());
  await page.waitForFunction(() => document.getElementById('stu-status').textContent.startsWith('✓'));
  const rec = (await entry(page)).studio;
  assert.deepEqual(rec.o.points.map((p) => p.t), ['Point B', 'Point A']);
  assert.equal(rec.o.conclusion, 'Go in peace');
  assert.deepEqual(rec.il.map((i) => i.title), ['Q2', 'S1', 'Q1'], 'quotations swapped around the story');
});

test('the Bible website button opens only web addresses, through the one link opener', async () => {
  await page.click('#stu-more');
  await page.click('#stu-more-menu [data-tab="bible"]');
  const opened = (site) => page.evaluate(async (s) => {
    const seen = [];
    const real = window.open;
    window.open = (u) => {
      seen.push(String(u));
      return { opener: window, location: { set href(v) { seen.push(String(v)); } }, close() {} };
    };
    window.tvPassageSite = s;
    try {
      document.getElementById('stu-site').click();
      await new Promise((r) => setTimeout(r, 50));
    } finally {
      window.open = real;
      delete window.tvPassageSite;
    }
    return seen;
  }, site);
  for (const bad of ['javascript:alert(document.domain)//', 'data:text/html,<script>alert(1)</script>', 'file:///C:/x']) {
    assert.deepEqual(await opened(bad), [], bad);
  }
  const good = await opened('https://site.example');
  assert.equal(good.length, 2, String(good));
  assert.match(good[1], /^https:\/\/site\.example\/passage\/\?search=/);
});

test('a page killed two seconds after typing comes back with the text', async () => {
  await page.evaluate(() => (typeof window.showView === 'function' ? window.showView('studio') : window.stuEnter()));
  await typeFresh(page, 'Written just before the crash');
  // No leave, hide or close: only the autosave can keep it. On a busy machine its
  // write may take a moment past the 2 s.
  await page.waitForTimeout(2000);
  await page.waitForFunction(() => document.getElementById('stu-status').textContent.startsWith('✓'), null, { timeout: 8000 });
  const cdp = await app.context.newCDPSession(page);
  const crashed = page.waitForEvent('crash');
  cdp.send('Page.crash').catch(() => {}); // answers only when the session goes away
  await crashed;

  page = await app.context.newPage();
  page.on('pageerror', (e) => app.pageErrors.push(e));
  await page.goto(appUrl);
  await seed(page);
  await openStudio(page);
  assert.equal(await clean(page, await editorHtml(page)), '<p>Written just before the crash</p>');
});

test('reloading with unsaved typing keeps it', async () => {
  await typeFresh(page, 'Typed and reloaded at once');
  // The browser asks before leaving; the flush started then has finished by the
  // time a person answers.
  let asked = false;
  page.once('dialog', (d) => {
    asked = d.type() === 'beforeunload';
    setTimeout(() => d.accept(), 1000);
  });
  await page.reload();
  assert.equal(asked, true, 'leaving with unsaved typing asks first');
  await seed(page);
  await openStudio(page);
  assert.equal(await clean(page, await editorHtml(page)), '<p>Typed and reloaded at once</p>');
  assert.deepEqual(app.pageErrors, []);
});
