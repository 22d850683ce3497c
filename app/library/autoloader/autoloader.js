// The Auto Loader on the page: Settings › Auto Loader (step 1 the folder, step 2 the
// scan with its preview), the welcome window of an empty library, the "📁" beside the
// sermon window's Local file path, and the page-wide SermonAutoLoader.
// Files are only ever read; the sermon list is saved once at the end of a change.
import { h } from '../../shell/dom.js';
import { dateText } from '../../shell/datefmt.js';
import { say, ask, isPhone } from '../core/ui.js';
import { makeLibrary, newSermonRecord } from '../../studio/core/lib.js';
import { openZip } from '../core/files.js';
import {
  SKIP_KEY, BAD_PATH, cleanPath, isFullPath, buildPath, isDocx, coreTitle, votePath, classify, tally,
  previewLines, planApply, applyMessage, planAddAll, addAllMessage, planLinkPaths, linkPathsMessage, statusLine,
  folderError, sermonFromFile, sortFiles,
} from './autoloader-core.js';
import {
  loadConfig, saveConfig, loadHandle, saveHandle, dropHandle, askRead, hasPicker, pickFolder, collectFromHandle,
  collectFromUpload, findByName, chooseFiles, SCAN_DEPTH,
} from './folder.js';

const lib = makeLibrary();
const sermons = () => lib.list() || [];
const when = (ms) => dateText(ms, { time: true });

let cfg = loadConfig();
const setCfg = (patch) => { cfg = { ...cfg, ...patch }; saveConfig(cfg); draw(); };

let busy = false;
let preview = null; // { items, source, folder, worked }
let lastSource = null; // the last folder read: { handle } or { upload, name, files }
let lastResult = null; // the last change applied: { kind, linked, added, skipped, message, at }
const ui = {};

// Others (the setup wizard) learn that a change was applied from this event and its
// counts, never from the wording of the note.
function publish(kind, counts, message) {
  lastResult = { kind, linked: counts.linked || 0, added: counts.added || 0, skipped: counts.skipped || 0, message, at: Date.now() };
  document.dispatchEvent(new CustomEvent('autoloader:applied', { detail: { ...lastResult } }));
}

// ---- picking and reading ---------------------------------------------------------------

// { handle, name } or { upload, name } or null when cancelled.
async function pick() {
  if (hasPicker()) {
    const handle = await pickFolder();
    return handle ? { handle, name: handle.name } : null;
  }
  const upload = await chooseFiles({ folder: true });
  if (!upload) return null;
  return { upload, name: collectFromUpload(upload).name };
}

async function titleOf(f) {
  if (!cfg.meta || !isDocx(f.name)) return f.title;
  try {
    const zip = await openZip(await f.file(), { entryLimit: 1024 * 1024 });
    const t = zip.has('docProps/core.xml') ? coreTitle(await zip.text('docProps/core.xml')) : '';
    return t || f.title;
  } catch {
    return f.title;
  }
}

async function filesOf(src, note) {
  let files;
  if (src.handle) {
    files = await collectFromHandle(src.handle, { sub: cfg.sub, onCount: (n) => note(`Scanning… ${n} Word files found`) });
  } else {
    files = collectFromUpload(src.upload, { sub: cfg.sub }).files;
  }
  for (const f of files) {
    f.folder = src.name;
    f.title = await titleOf(f);
  }
  return sortFiles(files);
}

const noFilesMsg = () => `No Word files (.docx or .doc) were found in that folder${cfg.sub ? '.' : ' (subfolders are switched off).'}`;

// ---- saving the list -------------------------------------------------------------------

// Applies links and new sermons to the live list and saves it once; on a failed
// save everything is put back and the reason given.
async function commit(links, adds, note) {
  const list = lib.list();
  if (!list) throw new Error('The sermon list is not available.');
  const now = Date.now();
  const old = links.map(([s]) => [s, s.local, s.updated]);
  links.forEach(([s, path], i) => {
    s.local = path;
    s.updated = now;
    if ((i + 1) % 10 === 0) note(`Linking… ${i + 1} of ${links.length}`);
  });
  const made = adds.map((it, i) => {
    if ((i + 1) % 10 === 0) note(`Adding sermons… ${i + 1} of ${adds.length}`);
    return sermonFromFile((title) => newSermonRecord(lib, { id: lib.uid(), title, updated: now }), it, now);
  });
  list.push(...made);
  let ok = false;
  let err = null;
  try { ok = await lib.save(); } catch (e) { err = e; }
  if (ok !== true) {
    for (const [s, local, updated] of old) { s.local = local; s.updated = updated; }
    const drop = new Set(made);
    for (let i = list.length - 1; i >= 0; i--) if (drop.has(list[i])) list.splice(i, 1);
    lib.render();
    throw Object.assign(new Error(`The sermon list could not be saved, so nothing was changed. ${lib.failText(err)}`), { saved: false });
  }
  lib.render();
  return made.length;
}

// ---- operations ------------------------------------------------------------------------

function run(task) {
  return async (...args) => {
    if (busy) return null;
    busy = true;
    draw();
    try {
      return await task(...args);
    } catch (e) {
      const message = e && e.saved === false ? e.message : folderError(e);
      note(message);
      return { failed: true, message };
    } finally {
      busy = false;
      draw();
    }
  };
}

function note(t) { if (ui.note) ui.note.textContent = t; }

// The typed path box: '' when empty, null (and the message) when not a full path.
function typedPath(box) {
  const p = cleanPath(box ? box.value : cfg.path);
  if (p && !isFullPath(p)) { note(BAD_PATH); return null; }
  return p;
}

// Step 1.
const chooseOnly = run(async () => {
  const typed = typedPath(ui.path);
  if (typed === null) return null;
  const src = await pick();
  if (!src) return null;
  preview = null;
  lastSource = src;
  const kept = src.handle ? await saveHandle(src.handle) : false;
  let path = typed;
  let worked = '';
  if (!path) {
    worked = votePath(sermons(), await filesOf(src, note));
    path = worked;
  }
  setCfg({ name: src.name, path, last: Date.now() });
  if (ui.path) ui.path.value = path;
  const saved = kept ? 'Folder saved.' : 'Folder chosen, but the browser could not remember it, so you will be asked to choose it again when you scan.';
  if (typed) note(kept ? 'Folder saved. Now press Scan folder to see what it contains.' : saved);
  else if (worked) note(`Folder saved. The full path was filled in from your existing sermons (${worked}) — please check it is right, then press Scan folder.`);
  else {
    note(`${saved} Now paste its full path in the box above (File Explorer: right-click the folder, Copy as path), then press Scan folder.`);
    if (ui.path) ui.path.focus();
  }
  return src;
});

// The remembered folder with read permission, or a newly picked one; null after a message.
async function folderForScan() {
  const handle = await loadHandle();
  if (handle) {
    if ((await askRead(handle)) !== 'granted') { note('Permission to read the folder was not given.'); return null; }
    return { handle, name: handle.name };
  }
  if (lastSource && lastSource.upload) return lastSource;
  note(hasPicker() ? 'Choose your sermon folder.' : 'Please choose your sermon folder again.');
  const src = await pick();
  if (src && src.handle) await saveHandle(src.handle);
  if (src) setCfg({ name: src.name });
  return src;
}

async function scanWith(src) {
  lastSource = src;
  const files = await filesOf(src, note);
  if (!files.length) { note(noFilesMsg()); preview = null; drawPreview(); return null; }
  let worked = '';
  if (!cfg.path) {
    worked = votePath(sermons(), files);
    if (worked) setCfg({ path: worked });
  }
  const items = classify({ files, sermons: sermons(), folderName: src.name, folderPath: cfg.path });
  preview = { items, folder: src.name, worked };
  setCfg({ last: Date.now() });
  note('');
  drawPreview();
  return preview;
}

// Step 2.
const scan = run(async () => {
  const src = await folderForScan();
  return src ? scanWith(src) : null;
});

const applyPreview = run(async (add) => {
  if (!preview) return null;
  const plan = planApply(preview.items, sermons(), add);
  const added = await commit(plan.links, plan.adds, note);
  const msg = applyMessage({ linked: plan.links.length, added, skipped: plan.skipped, addedNoPath: !cfg.path });
  preview = null;
  drawPreview();
  note(msg);
  say(msg);
  publish('apply', { linked: plan.links.length, added, skipped: plan.skipped }, msg);
  return { linked: plan.links.length, added };
});

// Adding at once (welcome window, onboarding): pick, remember, add.
const choose = run(async (typed) => {
  const p = cleanPath(typed ?? (ui.path ? ui.path.value : cfg.path));
  if (p && !isFullPath(p)) { note(BAD_PATH); say(BAD_PATH); return null; }
  const src = await pick();
  if (!src) return null;
  lastSource = src;
  if (src.handle) await saveHandle(src.handle);
  setCfg({ name: src.name, path: p || cfg.path, last: Date.now() });
  const files = await filesOf(src, note);
  if (!files.length) { note(noFilesMsg()); say(noFilesMsg()); return { added: 0 }; }
  const plan = planAddAll({ files, sermons: sermons(), folderName: src.name, folderPath: cfg.path });
  const added = await commit(plan.links, plan.adds, note);
  const msg = addAllMessage({ found: files.length, added, skipped: plan.skipped, linked: plan.links.length, noPath: !cfg.path });
  note(msg);
  say(msg);
  publish('add', { linked: plan.links.length, added, skipped: plan.skipped }, msg);
  return { added, msg };
});

const linkPaths = run(async () => {
  if (!cfg.path) { note('Enter the full folder path above first (like C:\\Sermons), so the app can build each file path.'); return null; }
  const src = await folderForScan();
  if (!src) return null;
  const files = await filesOf(src, note);
  const plan = planLinkPaths({ files, sermons: sermons(), folderName: src.name, folderPath: cfg.path });
  await commit(plan.links, [], note);
  const msg = linkPathsMessage(plan);
  note(msg);
  return plan.links.length;
});

async function forget() {
  if (busy || !(await ask('Forget the saved folder? Your sermons are not deleted.', 'Forget'))) return;
  await dropHandle();
  lastSource = null;
  preview = null;
  setCfg({ name: '', path: '', last: 0 });
  if (ui.path) ui.path.value = '';
  drawPreview();
}

// ---- Settings --------------------------------------------------------------------------

// Settings from another screen (the setup wizard's mirror of these boxes): a path
// that is not a full path is left out.
function setConfig(patch) {
  const p = {};
  if (patch && typeof patch.path === 'string') {
    const path = cleanPath(patch.path);
    if (!path || isFullPath(path)) p.path = path;
  }
  if (patch && typeof patch.sub === 'boolean') p.sub = patch.sub;
  if (patch && typeof patch.meta === 'boolean') p.meta = patch.meta;
  if (!Object.keys(p).length) return false;
  setCfg(p);
  if (ui.path && 'path' in p) ui.path.value = p.path;
  if (ui.sub) ui.sub.checked = cfg.sub;
  if (ui.meta) ui.meta.checked = cfg.meta;
  return true;
}

function draw() {
  if (!ui.status) return;
  ui.status.textContent = statusLine(cfg, when);
  ui.forget.hidden = !cfg.name && !cfg.path;
  for (const b of [ui.choose, ui.scan, ui.forget]) b.disabled = busy;
  if (ui.preview) for (const b of ui.preview.querySelectorAll('button')) b.disabled = busy;
}

function drawPreview() {
  if (!ui.preview) return;
  if (!preview) { ui.preview.replaceChildren(); return; }
  const c = tally(preview.items);
  const kids = [h('p', { class: 'al-head', text: `Found ${preview.items.length} Word files in “${preview.folder}”:` })];
  const lines = previewLines(c);
  if (lines.length) kids.push(h('ul', { class: 'al-lines' }, lines.map((t) => h('li', { text: t }))));
  if (preview.worked) kids.push(h('p', { class: 'note', text: `The folder path was filled in from your existing sermons: ${preview.worked}. Please check it is right.` }));
  if (!cfg.path) {
    const box = h('input', { type: 'text', id: 'al-use-path', placeholder: 'C:\\Sermons', 'aria-label': 'Full folder path', spellcheck: false });
    const use = h('button', { type: 'button', class: 'btn', text: 'Use this path' });
    use.addEventListener('click', run(async () => {
      const p = cleanPath(box.value);
      if (!isFullPath(p)) { note(BAD_PATH); return null; }
      setCfg({ path: p });
      if (ui.path) ui.path.value = p;
      return lastSource ? scanWith(lastSource) : null;
    }));
    kids.push(h('p', { text: 'To link files to sermons the app needs the full folder path, because the browser does not tell it. Paste it here (File Explorer: right-click the folder, Copy as path):' }),
      h('div', { class: 'stu-set-row' }, box, use));
  }
  const nothing = !c.link && !c.new;
  if (nothing) kids.push(h('p', { text: 'Everything is already up to date. Nothing to add or link.' }));
  const btns = [];
  if (c.link) btns.push(h('button', { type: 'button', class: 'btn', id: 'al-link', text: `🔗 Link only (${c.link})`, onclick: () => applyPreview(false) }));
  if (c.new) btns.push(h('button', { type: 'button', class: 'btn pri', id: 'al-add', text: c.link ? `➕ Link & add ${c.new} new` : `➕ Add ${c.new} new`, onclick: () => applyPreview(true) }));
  btns.push(h('button', { type: 'button', class: 'btn', id: 'al-cancel', text: nothing ? 'OK' : 'Cancel', onclick: () => { preview = null; drawPreview(); } }));
  kids.push(h('div', { class: 'stu-set-row' }, btns));
  ui.preview.replaceChildren(...kids);
  draw();
}

function mountSettings() {
  const sec = document.getElementById('set-autoloader');
  const step1 = document.querySelector('#set-al-folder .set-sub-body');
  const step2 = document.querySelector('#set-al-scan .set-sub-body');
  if (!sec || !step1 || !step2) return;
  ui.status = h('p', { id: 'al-status', class: 'note' });
  ui.note = h('p', { id: 'al-note', class: 'note', role: 'status', 'aria-live': 'polite' });
  ui.path = h('input', { type: 'text', id: 'al-path', placeholder: 'C:\\Sermons', spellcheck: false, value: cfg.path });
  ui.choose = h('button', { type: 'button', id: 'al-choose', class: 'btn', text: '📂 Choose sermon folder' });
  ui.forget = h('button', { type: 'button', id: 'al-forget', class: 'btn', text: '✖ Forget folder' });
  const sub = h('input', { type: 'checkbox', id: 'al-sub', checked: cfg.sub });
  const meta = h('input', { type: 'checkbox', id: 'al-meta', checked: cfg.meta });
  ui.sub = sub;
  ui.meta = meta;
  ui.scan = h('button', { type: 'button', id: 'al-scan', class: 'btn pri', text: '🔍 Scan folder' });
  ui.preview = h('div', { id: 'al-preview', class: 'al-preview' });
  step1.append(
    h('label', { for: 'al-path', text: 'Full folder path (lets each sermon link to its file)' }), ui.path,
    h('div', { class: 'stu-set-row' }, ui.choose, ui.forget),
  );
  step2.append(
    h('label', { class: 'stu-set-check', for: 'al-sub' }, sub, ' Include subfolders'),
    h('label', { class: 'stu-set-check', for: 'al-meta' }, meta, ' Use the title saved inside the Word file when it has one (.docx only)'),
    h('div', { class: 'stu-set-row' }, ui.scan),
    ui.preview,
  );
  const body = sec.querySelector('.set-body') || sec;
  body.prepend(ui.status, ui.note);

  ui.path.addEventListener('input', () => {
    const p = cleanPath(ui.path.value);
    if (!p || isFullPath(p)) setCfg({ path: p });
  });
  ui.path.addEventListener('change', () => {
    const p = cleanPath(ui.path.value);
    if (p && !isFullPath(p)) note(BAD_PATH);
  });
  sub.addEventListener('change', () => setCfg({ sub: sub.checked }));
  meta.addEventListener('change', () => setCfg({ meta: meta.checked }));
  ui.choose.addEventListener('click', () => chooseOnly());
  ui.forget.addEventListener('click', () => forget());
  ui.scan.addEventListener('click', () => scan());
  // The preview belongs to this visit of Settings.
  const dlg = sec.closest('dialog');
  if (dlg) dlg.addEventListener('close', () => { preview = null; drawPreview(); });
  draw();
}

// ---- the sermon window's "📁" ------------------------------------------------------------

const FILE_MSG = {
  unclear: (name) => `“${name}” appears in more than one subfolder of your sermon folder, so its exact location is unclear. Paste the path instead.`,
  noRoot: 'Enter the full sermon folder path under Settings → Auto Loader first, so the app can build the path.',
  outside: 'That file is not inside your saved sermon folder, and the browser does not reveal a file’s location. Paste its path instead (Shift + right-click the file, Copy as path).',
  assumed: (path) => `The browser only gives the file name, so this assumes the file is directly inside ${path}. Please check the path.`,
  unknown: 'The browser only gives the file name, not its location. Enter your sermon folder path under Settings → Auto Loader (or paste this file’s path here) so it can be filled in.',
  filled: 'Path filled in.',
};

// The file's path inside the folder: [rel] or [] (outside) or null (more than one place).
async function relIn(dir, picked) {
  if (picked.handle && typeof dir.resolve === 'function') {
    try {
      const parts = await dir.resolve(picked.handle);
      if (parts) return [parts.join('/')];
    } catch { /* searched below */ }
  }
  const hits = await findByName(dir, picked.name, { depth: SCAN_DEPTH, entries: Infinity });
  if (hits.length > 1) return null;
  return hits.map((x) => x.rel);
}

async function pickOneFile(dir) {
  if (typeof window.showOpenFilePicker === 'function') {
    const types = [{ description: 'Word files', accept: { 'application/vnd.openxmlformats-officedocument.wordprocessingml.document': ['.docx'], 'application/msword': ['.doc'] } }];
    const tryPick = async (opts) => {
      const [handle] = await window.showOpenFilePicker({ types, ...opts });
      return { handle, name: handle.name };
    };
    try {
      return await tryPick(dir ? { startIn: dir } : {});
    } catch (e) {
      if (e && e.name === 'AbortError') return null;
      try { return await tryPick({}); } catch { return null; }
    }
  }
  const files = await chooseFiles({ accept: '.docx,.doc' });
  return files ? { name: files[0].name } : null;
}

function mountFileButton() {
  let noteEl = null;
  const fill = async () => {
    const box = document.getElementById('svLocal');
    if (!box) return;
    const dir = await loadHandle();
    const picked = await pickOneFile(dir);
    if (!picked) return;
    let readable = false;
    if (dir) { try { readable = (await askRead(dir)) === 'granted'; } catch { readable = false; } }
    let path = '';
    let msg = '';
    if (readable) {
      const rel = await relIn(dir, picked);
      if (rel === null) msg = FILE_MSG.unclear(picked.name);
      else if (!rel.length) msg = FILE_MSG.outside;
      else if (!cfg.path) msg = FILE_MSG.noRoot;
      else path = buildPath(cfg.path, rel[0]);
    } else if (cfg.path) {
      path = buildPath(cfg.path, picked.name);
      msg = FILE_MSG.assumed(cfg.path);
    } else msg = FILE_MSG.unknown;
    if (path) {
      box.value = path;
      box.dispatchEvent(new Event('input', { bubbles: true }));
    }
    noteEl.textContent = msg || (path ? FILE_MSG.filled : '');
  };
  document.addEventListener('sv-open', () => {
    const tools = document.getElementById('svLocalTools');
    if (!tools) return;
    if (!document.getElementById('svPickFile')) {
      noteEl = h('p', { id: 'svPickNote', class: 'note', role: 'status', 'aria-live': 'polite' });
      tools.prepend(h('button', {
        type: 'button', id: 'svPickFile', class: 'btn', text: '📁', title: 'Choose the Word file', 'aria-label': 'Choose the Word file', onclick: () => { fill().catch((e) => { noteEl.textContent = folderError(e); }); },
      }));
      tools.append(noteEl);
      const dlg = tools.closest('dialog');
      if (dlg) dlg.addEventListener('close', () => { noteEl.textContent = ''; });
    }
    noteEl.textContent = '';
  });
}

// ---- the welcome window ------------------------------------------------------------------

function dialogOpen() {
  return !!document.querySelector('dialog[open]') || (typeof window.termsOpen === 'function' && window.termsOpen());
}

function showWelcome() {
  if (document.getElementById('al-welcome')) return;
  const box = h('input', { type: 'text', id: 'al-w-path', placeholder: 'C:\\Sermons', spellcheck: false, value: cfg.path });
  const skip = h('input', { type: 'checkbox', id: 'al-w-skip' });
  const wNote = h('p', { class: 'note', role: 'status', 'aria-live': 'polite' });
  const dlg = h('dialog', { id: 'al-welcome', class: 'lib-dlg al-welcome', 'aria-labelledby': 'al-w-h' },
    h('h2', { id: 'al-w-h', text: 'Welcome — load your sermons' }),
    h('label', { for: 'al-w-path', text: 'Folder location on this computer (recommended)' }), box,
    h('label', { class: 'stu-set-check', for: 'al-w-skip' }, skip, ' Don’t show this again'),
    wNote,
    h('div', { class: 'stu-set-row' },
      h('button', { type: 'button', class: 'btn', id: 'al-w-later', text: 'Not now', onclick: () => dlg.close() }),
      h('button', {
        type: 'button', class: 'btn pri', id: 'al-w-choose', text: 'Choose folder…',
        onclick: async () => {
          const out = await choose(box.value);
          if (ui.note && ui.note.textContent) wNote.textContent = ui.note.textContent;
          if (out && out.added) {
            dlg.close();
            say(out.msg); // again: the toast shown over the window went with it
          }
        },
      })));
  dlg.addEventListener('close', () => {
    if (skip.checked) { try { localStorage.setItem(SKIP_KEY, '1'); } catch { /* asked again next time */ } }
    dlg.remove();
  });
  document.body.append(dlg);
  dlg.showModal();
}

function skipped() {
  try { return localStorage.getItem(SKIP_KEY) === '1'; } catch { return false; }
}

function welcomeLater() {
  let tries = 0;
  const waitLoad = () => {
    if (!lib.loaded() && ++tries < 40) { setTimeout(waitLoad, 300); return; }
    setTimeout(() => {
      let checks = 0;
      const tryShow = () => {
        if (sermons().length || isPhone() || skipped()) return;
        if (typeof window.wizardHandlesFolder === 'function' && window.wizardHandlesFolder()) return;
        if (dialogOpen()) { if (++checks < 12) setTimeout(tryShow, 1500); return; }
        showWelcome();
      };
      tryShow();
    }, 1600);
  };
  waitLoad();
}

// ---- page-wide ------------------------------------------------------------------------------

window.SermonAutoLoader = {
  choose: (path) => choose(path),
  chooseOnly: () => chooseOnly(),
  preview: () => scan(),
  rescan: () => scan(),
  scan: () => scan(),
  linkPaths: () => linkPaths(),
  setConfig,
  get config() { return { ...cfg }; },
  get busy() { return busy; },
  // a folder chosen here is remembered for the next visit
  get remembers() { return hasPicker(); },
  get lastResult() { return lastResult ? { ...lastResult } : null; },
  // the preview panel and the note line, for a screen that shows them for a while
  get parts() { return { preview: ui.preview || null, note: ui.note || null }; },
};

mountSettings();
mountFileButton();
welcomeLater();

