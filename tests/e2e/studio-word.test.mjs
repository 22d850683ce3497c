// Word files and the sermon folder in the real page: the folder is an origin-private
// directory handed out by a stubbed picker; the Auto Loader's scan and preview, the bulk
// fill, imports into the open sermon and from the sermon window, "📁", the export
// download, and the welcome window of an empty library.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openApp, appContext } from './harness.mjs';
import { seed, openStudio, editorHtml } from './studio-seed.mjs';
import { zipStore } from '../../app/library/core/files.js';
import { wordParts } from '../../app/studio/word/docx-read.js';

const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"';
const docx = (paras) => Buffer.from(zipStore([{
  name: 'word/document.xml',
  text: `<?xml version="1.0"?><w:document ${W}><w:body>${paras.map((t) => `<w:p><w:r>${t === '\t' ? '<w:tab/>' : `<w:t>${t}</w:t>`}</w:r></w:p>`).join('')}</w:body></w:document>`,
}])).toString('base64');

// The sermon folder: path inside it -> file content (base64).
const FOLDER = {
  'Grace.docx': docx(['Grace text']),
  'Hope.docx': docx(['Hope text']),
  'Joy.docx': docx(['Joy text']),
  'a/Twice.docx': docx(['Twice a']),
  'b/Twice.docx': docx(['Twice b']),
  'sub/Peace.docx': docx(['Peace text']),
  'Blank.docx': docx(['\t']),
  '~$Grace.docx': docx(['lock']),
  'notes.txt': Buffer.from('not Word').toString('base64'),
};

const S = (id, title, local = '') => ({ id, title, local, updated: Date.UTC(2026, 0, 5) });
const LIBRARY = [
  S('w-grace', 'Grace'), S('w-peace', 'Peace', 'C:\\Sermons\\old\\Peace.docx'), S('w-joy', 'Joy', 'C:\\Sermons\\Joy.docx'),
  S('w-dup', 'Dup', 'D:\\Elsewhere\\Twice.docx'), S('w-none', 'NoPath'), S('w-old', 'Old', 'C:\\Sermons\\x.doc'),
  S('w-gone', 'Gone', 'C:\\Sermons\\Gone.docx'),
];

// Writes the folder into the origin-private file system and stubs the pickers:
// window.__pick decides what the directory picker does ('ok', 'cancel', 'refuse').
async function makeFolder(page) {
  await page.evaluate(async (files) => {
    const root = await navigator.storage.getDirectory();
    const top = await root.getDirectoryHandle('Sermons', { create: true });
    for (const [path, b64] of Object.entries(files)) {
      const parts = path.split('/');
      let d = top;
      for (const p of parts.slice(0, -1)) d = await d.getDirectoryHandle(p, { create: true });
      const w = await (await d.getFileHandle(parts.at(-1), { create: true })).createWritable();
      await w.write(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
      await w.close();
    }
    window.__pick = 'ok';
    window.showDirectoryPicker = async () => {
      if (window.__pick === 'cancel') throw new DOMException('cancelled', 'AbortError');
      if (window.__pick === 'refuse') throw new DOMException('blocked', 'SecurityError');
      return top;
    };
  }, FOLDER);
}

const note = (page, sel) => page.textContent(sel).then((t) => t.trim());
const toast = (page) => page.textContent('.toast-msg');

let app;
let page;
let dir;
before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'vq-word-e2e-'));
  app = await openApp();
  page = app.page;
  await seed(page, LIBRARY);
  await makeFolder(page);
});
after(async () => {
  if (app) await app.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test('Auto Loader: choose the folder, scan, preview, link and add', async () => {
  await page.evaluate(() => {
    window.openSettings('set-autoloader');
    document.getElementById('set-al-folder').open = true;
  });
  await page.fill('#al-path', 'Sermons\\2025');
  await page.press('#al-path', 'Tab');
  assert.equal(await note(page, '#al-note'), 'Use the full folder path, like C:\\Sermons');

  await page.fill('#al-path', '"C:\\Sermons"');
  await page.evaluate(() => { window.__pick = 'refuse'; });
  await page.click('#al-choose');
  await page.waitForFunction(() => /would not open that folder/.test(document.getElementById('al-note').textContent));
  await page.evaluate(() => { window.__pick = 'cancel'; });
  await page.click('#al-choose');
  assert.equal(await note(page, '#al-status'), 'No folder chosen yet.');

  await page.evaluate(() => { window.__pick = 'ok'; });
  await page.click('#al-choose');
  await page.waitForFunction(() => /^Folder saved\./.test(document.getElementById('al-note').textContent));
  assert.equal(await note(page, '#al-note'), 'Folder saved. Now press Scan folder to see what it contains.');
  assert.match(await note(page, '#al-status'), /^Folder: Sermons {2}\(C:\\Sermons\) · last scan /);

  await page.evaluate(() => { document.getElementById('set-al-scan').open = true; });
  await page.click('#al-scan');
  await page.waitForSelector('#al-preview .al-head');
  assert.equal(await note(page, '#al-preview .al-head'), 'Found 7 Word files in “Sermons”:');
  assert.deepEqual(await page.$$eval('#al-preview li', (l) => l.map((x) => x.textContent)), [
    '2 already in your library, with their file path (nothing to do)',
    '1 match a sermon that has no file path yet — can be linked now',
    '3 are new — not in your library yet',
    '1 could match more than one sermon or file — skipped',
  ]);
  assert.equal(await note(page, '#al-link'), '🔗 Link only (1)');
  assert.equal(await note(page, '#al-add'), '➕ Link & add 3 new');
  await page.click('#al-add');
  await page.waitForFunction(() => /^Linked/.test(document.getElementById('al-note').textContent));
  assert.equal(await note(page, '#al-note'), 'Linked 1 sermon to their files. Added 3 new sermons.');
  const got = await page.evaluate(() => window.sermons.map((s) => [s.title, s.local, s.auto ? s.auto.rel : '']));
  assert.deepEqual(got.filter(([t]) => ['Grace', 'Hope', 'Twice', 'Blank'].includes(t)).sort(), [
    ['Blank', 'C:\\Sermons\\Blank.docx', 'Blank.docx'], ['Grace', 'C:\\Sermons\\Grace.docx', ''],
    ['Hope', 'C:\\Sermons\\Hope.docx', 'Hope.docx'], ['Twice', 'C:\\Sermons\\a\\Twice.docx', 'a/Twice.docx'],
  ]);

  // Scanning again finds nothing to do.
  await page.click('#al-scan');
  await page.waitForFunction(() => /Everything is already up to date/.test(document.getElementById('al-preview').textContent));
  assert.equal(await note(page, '#al-cancel'), 'OK');
  await page.click('#al-cancel');
});

test('Auto Loader: refused read permission is said, nothing is scanned', async () => {
  await page.evaluate(() => {
    window.__perm = [FileSystemHandle.prototype.queryPermission, FileSystemHandle.prototype.requestPermission];
    FileSystemHandle.prototype.queryPermission = async () => 'prompt';
    FileSystemHandle.prototype.requestPermission = async () => 'denied';
  });
  await page.click('#al-scan');
  await page.waitForFunction(() => document.getElementById('al-note').textContent === 'Permission to read the folder was not given.');
  assert.equal(await page.$$eval('#al-preview *', (l) => l.length), 0);
  await page.evaluate(() => { [FileSystemHandle.prototype.queryPermission, FileSystemHandle.prototype.requestPermission] = window.__perm; });
});

test('Fill empty manuscripts counts every sermon once', async () => {
  await page.evaluate(() => {
    window.openSettings('set-studio');
    document.getElementById('set-stu-word').open = true;
  });
  await page.click('#stu-word-fill');
  await page.waitForFunction(() => /^Done: /.test(document.getElementById('stu-word-fill-note').textContent), null, { timeout: 20000 });
  assert.equal(await note(page, '#stu-word-fill-note'), 'Done: 5 manuscripts filled from Word files; 1 file not found in your sermon folder; '
    + '1 file name is in more than one folder (choose it yourself); 1 Word file had no text; 1 could not be read (not .docx or damaged); 1 with no Local file path.');
  // Run again: the filled ones are left as they are.
  await page.click('#stu-word-fill');
  await page.waitForFunction(() => /already had text/.test(document.getElementById('stu-word-fill-note').textContent), null, { timeout: 20000 });
  assert.match(await note(page, '#stu-word-fill-note'), /^Done: 0 manuscripts filled from Word files; 5 already had text \(left as they are\); /);
  await page.keyboard.press('Escape');
});

test('Studio: linked import by path and by name, Replace, Add to end and Undo; export', async () => {
  await openStudio(page, 'w-grace');
  await page.click('#stu-tab-io');
  assert.match(await editorHtml(page), /Grace text/);
  await page.click('#stu-word-linked');
  await page.waitForSelector('#askYes', { state: 'visible' });
  assert.equal(await page.textContent('#askQ'), 'The manuscript already has text. Replace it with the Word document? (Cancel keeps it.)');
  await page.click('#askNo');
  await page.waitForFunction(() => document.getElementById('askQ').textContent.startsWith('Add the Word text'));
  await page.click('#askYes');
  await page.waitForFunction(() => (document.getElementById('stu-ms').textContent.match(/Grace text/g) || []).length === 2);
  assert.equal(await toast(page), 'Word text added to the end of the manuscript.');
  await page.click('.toast-undo');
  await page.waitForFunction(() => (document.getElementById('stu-ms').textContent.match(/Grace text/g) || []).length === 1);

  // Export: the download carries the title and the text.
  const [dl] = await Promise.all([page.waitForEvent('download'), page.click('#stu-word-export')]);
  assert.match(dl.suggestedFilename(), /^Grace - .+ \d{4}\.docx$/);
  const file = join(dir, 'grace.docx');
  await dl.saveAs(file);
  const parts = await wordParts(readFileSync(file));
  assert.match(parts.doc, /<w:pStyle w:val="Title"\/><\/w:pPr><w:r><w:t xml:space="preserve">Grace<\/w:t>/);
  assert.match(parts.doc, /Last edited: /);
  assert.match(parts.doc, /Grace text/);
  assert.match(await toast(page), /^Exported “Grace - .+\.docx”\. Look in your Downloads folder\.$/);

  // By name: the link's folders differ from the file's place.
  await openStudio(page, 'w-dup');
  await page.click('#stu-tab-io');
  await page.click('#stu-word-linked');
  await page.waitForFunction(() => /more than one folder/.test(document.querySelector('.toast-msg').textContent));
  assert.equal(await toast(page), '“Twice.docx” is in more than one folder of your sermon folder, so it is unclear which one to read. Tap “Choose Word file”.');

  await openStudio(page, 'w-none');
  await page.click('#stu-tab-io');
  await page.click('#stu-word-export-ms');
  await page.waitForFunction(() => document.querySelector('.toast-msg').textContent.startsWith('The manuscript is empty'));
});

test('Sermon window: import with the chooser from the note, and "📁"', async () => {
  await page.evaluate(() => window.showView && window.showView('sermons'));
  await page.evaluate(() => window.open_(window.sermons.find((s) => s.id === 'w-dup')));
  await page.evaluate(() => { document.getElementById('svLocal').closest('details').open = true; });
  await page.waitForSelector('#svWordImport');
  await page.click('#svWordImport');
  await page.waitForSelector('#svWordChoose');
  assert.match(await note(page, '#svWordNote'), /^“Twice\.docx” is in more than one folder/);
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#svWordChoose')]);
  await chooser.setFiles({ name: 'Twice.docx', mimeType: 'application/octet-stream', buffer: Buffer.from(FOLDER['b/Twice.docx'], 'base64') });
  await page.waitForFunction(() => /placed in the manuscript/.test(document.getElementById('svWordNote').textContent));
  assert.equal(await note(page, '#svWordNote'), 'Word text placed in the manuscript of “Dup”.');
  const ms = await page.evaluate(async () => (await window.Studio.engine.readFor(window.sermons.find((s) => s.id === 'w-dup'))).raw.ms);
  assert.match(ms, /Twice b/);

  // "📁": the picked file's place inside the folder builds its path.
  await page.evaluate(async () => {
    const top = await (await navigator.storage.getDirectory()).getDirectoryHandle('Sermons');
    const fh = await (await top.getDirectoryHandle('sub')).getFileHandle('Peace.docx');
    window.showOpenFilePicker = async () => [fh];
  });
  await page.fill('#svLocal', '');
  await page.click('#svPickFile');
  await page.waitForFunction(() => document.getElementById('svLocal').value !== '');
  assert.equal(await page.inputValue('#svLocal'), 'C:\\Sermons\\sub\\Peace.docx');
  assert.equal(await note(page, '#svPickNote'), 'Path filled in.');
});

test('Auto Loader: a refused save of the sermon list is said and the list put back', async () => {
  await page.evaluate(async () => {
    const top = await (await navigator.storage.getDirectory()).getDirectoryHandle('Sermons');
    const w = await (await top.getFileHandle('Faith.docx', { create: true })).createWritable();
    await w.write(new Uint8Array([1, 2, 3]));
    await w.close();
    if (document.getElementById('sermonDlg').open) await window.svClose();
    window.__lsSave = window.lsSave;
    window.lsSave = () => false;
    window.openSettings('set-autoloader');
    document.getElementById('set-al-scan').open = true;
  });
  const before = await page.evaluate(() => window.sermons.length);
  await page.click('#al-scan');
  await page.waitForSelector('#al-add');
  assert.equal(await note(page, '#al-add'), '➕ Add 1 new');
  await page.click('#al-add');
  await page.waitForFunction(() => /could not be saved/.test(document.getElementById('al-note').textContent));
  assert.match(await note(page, '#al-note'), /^The sermon list could not be saved, so nothing was changed\./);
  assert.equal(await page.evaluate(() => window.sermons.length), before);
  assert.ok(await page.$('#al-add'), 'the preview stays for another try');
  await page.evaluate(() => { window.lsSave = window.__lsSave; });
});

test('welcome window of a library without sermons adds the folder at once', async () => {
  const context = await appContext(app.browser, { welcome: true });
  const p = await context.newPage();
  try {
    // A library with only a church: the setup wizard (which owns an empty library's
    // first start) stays away, and the welcome offers the folder.
    await p.goto('http://localhost:8080/');
    await p.waitForFunction(() => window.loadedC === true);
    await p.evaluate(async () => {
      window.churchList = [{ id: 'wc1', name: 'Welcome Chapel', place: '' }];
      window.lsCSave();
      await window.LocalDB.flush();
    });
    await p.reload();
    await makeFolder(p);
    await p.waitForSelector('#al-welcome', { state: 'visible', timeout: 20000 });
    await p.fill('#al-w-path', 'D:/Preaching');
    await p.click('#al-w-choose');
    await p.waitForSelector('#al-welcome', { state: 'detached', timeout: 20000 });
    const titles = await p.evaluate(() => window.sermons.map((s) => [s.title, s.local]).sort());
    assert.deepEqual(titles, [['Blank', 'D:/Preaching/Blank.docx'], ['Grace', 'D:/Preaching/Grace.docx'], ['Hope', 'D:/Preaching/Hope.docx'],
      ['Joy', 'D:/Preaching/Joy.docx'], ['Peace', 'D:/Preaching/sub/Peace.docx'], ['Twice', 'D:/Preaching/a/Twice.docx']]);
    assert.match(await p.textContent('.toast-msg'), /^Found 7 Word files\. Added 6 new sermons, skipped 1 already in your library\.$/);
  } finally {
    await context.close();
  }
});
