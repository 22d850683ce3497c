// Word files in the page: export of the open sermon, import into it (a chosen file or
// its linked one), import from the sermon window, and filling empty manuscripts from
// Settings. Builds on the Studio published by core/studio.js.
import { h } from '../../shell/dom.js';
import { exportFile } from '../../shell/download.js';
import { dateText } from '../../shell/datefmt.js';
import { say, ask } from '../../library/core/ui.js';
import { sanitizeManuscript } from '../core/sanitize.js';
import { normStudio, localDate } from '../core/record.js';
import { isStorageError } from '../core/lib.js';
import { docxBytes, wordFileName, DOCX_MIME } from './docx-write.js';
import { wordParts, wordToManuscript } from './docx-read.js';
import { openFolder, findLinked } from './linked.js';
import { chooseFiles } from '../../library/autoloader/folder.js';
import { MSG, isOldDoc, isDocxName, msBlank, linkProblem, fillDone, fillStopped } from './word-text.js';

const Studio = window.Studio;
const { engine, view, pages } = Studio;
const S = engine.S;
const ALL = { details: true, bible: true, outline: true, ms: true, app: true, notes: true, ill: true };
const MS_ONLY = { details: false, bible: false, outline: false, ms: true, app: false, notes: false, ill: false };
const later = (ms) => new Promise((r) => setTimeout(r, ms));
const fullDate = (ms) => dateText(localDate(new Date(ms)), { fullMonth: true });
const errText = (e) => (e && e.message ? e.message : String(e));
const fn = (name) => (typeof window[name] === 'function' ? window[name] : null);

// A file chooser for .docx files; resolves the file, or null when cancelled.
const chooseDocx = async () => {
  const files = await chooseFiles({ accept: `.docx,${DOCX_MIME}` });
  return files ? files[0] : null;
};

// A Word file -> { html } or { msg }; damage throws.
async function convert(file) {
  const parts = await wordParts(file);
  if (!parts) return { msg: MSG.notWord };
  const html = wordToManuscript(parts.doc, parts.num, { clean: sanitizeManuscript });
  return msBlank(html) && !html.includes('pgbrk') ? { msg: MSG.noText } : { html };
}

// ---- export ----------------------------------------------------------------------------

let exporting = false;

async function exportWord(msOnly) {
  if (exporting || !S.id) return;
  exporting = true;
  try {
    let flushed;
    try { flushed = (await engine.flush()) !== false; } catch { flushed = false; }
    engine.copyEditor();
    if (msOnly && msBlank(S.rec && S.rec.ms)) {
      say(MSG.emptyMs);
      return;
    }
    const when = S.lastSave || Date.now();
    const title = S.title.trim() || 'Untitled sermon';
    const doc = new DOMParser().parseFromString(pages.documentHtml(msOnly ? MS_ONLY : ALL), 'text/html');
    if (msOnly) {
      const head = Array.from(doc.querySelectorAll('h2.doc-sec')).find((x) => x.textContent === 'Manuscript');
      if (head) head.remove();
    }
    const meta = doc.createElement('p');
    meta.className = 'doc-meta';
    meta.textContent = `Last edited: ${fullDate(when)}`;
    const h1 = doc.body.querySelector('h1');
    if (h1) h1.after(meta); else doc.body.prepend(meta);
    const bytes = docxBytes({ body: doc.body, title, when, page: window.stuPageParams() });
    const name = wordFileName(title, fullDate(when));
    if (!exportFile(name, new Blob([bytes], { type: DOCX_MIME }), true)) throw new Error('the download did not start.');
    say(MSG.exported(name) + (flushed ? '' : MSG.flushNote), null, 6000);
  } catch (e) {
    say(MSG.exportFailed(errText(e)));
  } finally {
    exporting = false;
  }
}

// ---- import into the open sermon -----------------------------------------------------

// Replace (true), add to end ('add') or stop (false), asked only when there is text.
async function replaceOrAdd(hasText, replaceQ, addQ) {
  if (!hasText) return true;
  if (await ask(replaceQ, 'Replace')) return true;
  await later(120);
  return (await ask(addQ, 'Add to end')) ? 'add' : false;
}

async function importIntoOpen(file) {
  if (!S.id || !file) return;
  if (isOldDoc(file.name)) { say(MSG.oldDoc); return; }
  const sid = S.id;
  say(MSG.reading(file.name));
  let got;
  try { got = await convert(file); } catch { say(MSG.damaged); return; }
  if (got.msg) { say(got.msg); return; }
  if (S.id !== sid) return;
  engine.copyEditor();
  const ed = view.editor;
  const before = ed.cleanHtml();
  const how = await replaceOrAdd(!msBlank(before) || before.includes('pgbrk'), MSG.replaceQ, MSG.addQ);
  if (!how || S.id !== sid) return;
  ed.setHtml(how === 'add' ? before + got.html : got.html);
  engine.msEdit();
  say(how === 'add' ? MSG.added : MSG.placed, () => {
    if (S.id !== sid) return;
    ed.setHtml(before);
    engine.msEdit();
  }, 8000);
}

// The open sermon's linked file: { file } or { msg } (message already worded).
async function findFor(path) {
  const folder = await openFolder();
  if (folder.msg) return folder;
  return findLinked(folder.dir, String(path).trim());
}

async function importLinked(path) {
  const problem = linkProblem(path);
  if (problem) { say(problem); return; }
  const got = await findFor(path);
  if (got.msg) { say(got.msg); return; }
  await importIntoOpen(got.file);
}

// ---- the Import & Export tab ---------------------------------------------------------

function mountTab() {
  const box = document.getElementById('stu-io-word');
  if (!box) return;
  const linked = h('button', {
    type: 'button', id: 'stu-word-linked', class: 'stu-btn', text: '📄 Import from linked Word file',
    title: 'Read the Word file linked to this sermon (its Local file path) and put its text here',
  });
  const choose = h('button', { type: 'button', id: 'stu-word-choose', class: 'stu-btn', text: '📂 Choose Word file…' });
  const all = h('button', { type: 'button', id: 'stu-word-export', class: 'stu-btn', text: '📤 Export sermon to Word' });
  const msOnly = h('button', { type: 'button', id: 'stu-word-export-ms', class: 'stu-btn', text: '📄 Export manuscript only' });
  box.append(
    h('h3', { class: 'stu-sub', text: 'Import from Word' }),
    h('div', { class: 'stu-row' }, linked, choose),
    h('p', { class: 'stu-muted', text: 'Reads .docx files: text, headings, bold, italics and lists come across; pictures are left out. The text goes into the Manuscript tab.' }),
    h('h3', { class: 'stu-sub', text: 'Export to Word' }),
    h('div', { class: 'stu-row' }, all, msOnly),
    h('p', { class: 'stu-muted', text: 'The file is named after the sermon title and the date it was last edited, and uses the paper size, margins and font of the page setup.' }),
  );
  linked.addEventListener('click', () => {
    const s = (window.sermons || []).find((x) => x && x.id === S.id);
    importLinked(s ? s.local : '').catch(() => say(MSG.damaged));
  });
  choose.addEventListener('click', async () => {
    const file = await chooseDocx();
    if (file) await importIntoOpen(file);
  });
  all.addEventListener('click', () => exportWord(false));
  msOnly.addEventListener('click', () => exportWord(true));
}

// ---- the sermon window -----------------------------------------------------------------

let svNote = null;
let svTimer = 0;

function svSay(text, chooser) {
  say(text);
  if (!svNote) return;
  clearTimeout(svTimer);
  svNote.replaceChildren(h('span', { text }));
  if (chooser) {
    // The chooser must open from a press: a browser refuses it long after the click.
    svNote.append(' ', h('button', { type: 'button', class: 'btn', id: 'svWordChoose', text: 'Choose Word file…', onclick: chooser }));
    return;
  }
  svTimer = setTimeout(() => { if (svNote) svNote.textContent = ''; }, 3000);
}

async function importToRecord(sid, file) {
  if (isOldDoc(file.name)) { svSay(MSG.oldDoc); return; }
  svSay(MSG.reading(file.name));
  let got;
  try { got = await convert(file); } catch { svSay(MSG.damaged); return; }
  if (got.msg) { svSay(got.msg); return; }
  const s = (window.sermons || []).find((x) => x && x.id === sid);
  if (!s) { svSay(MSG.saveFirst); return; }
  try {
    const rec = normStudio((await engine.readFor(s)).raw);
    const how = await replaceOrAdd(!msBlank(rec.ms) || rec.ms.includes('pgbrk'), MSG.svReplaceQ, MSG.svAddQ);
    if (!how) return;
    rec.ms = how === 'add' ? rec.ms + got.html : got.html;
    await engine.storeFor(sid, rec);
    if (S.id === sid) await engine.reopen(sid);
    svSay(MSG.svPlaced(String(s.title || '').trim() || 'Untitled sermon'));
  } catch (e) {
    svSay(isStorageError(e) || (e && e.storage) ? MSG.storeFailed(errText(e)) : MSG.damaged);
  }
}

async function importFromWindow(pathText) {
  const sid = fn('svCurrentId') ? window.svCurrentId() : '';
  if (!sid) { svSay(MSG.saveFirst); return; }
  if (S.id === sid) {
    // Open in the Studio: its editor is the truth, so the import goes there.
    const problem = linkProblem(pathText);
    if (problem) { svSay(problem); return; }
    const got = await findFor(pathText);
    if (got.msg) { svSay(got.msg); return; }
    await importIntoOpen(got.file);
    return;
  }
  const p = String(pathText ?? '').trim();
  if (!p) { svSay(MSG.svNoPath); return; }
  if (!isDocxName(p)) { svSay(MSG.svNotDocx); return; }
  const got = await findFor(p);
  if (got.msg) {
    svSay(got.msg, async () => {
      const file = await chooseDocx();
      if (file && (!fn('svCurrentId') || window.svCurrentId() === sid)) await importToRecord(sid, file);
    });
    return;
  }
  await importToRecord(sid, got.file);
}

function mountSermonWindow() {
  const add = () => {
    const tools = document.getElementById('svLocalTools');
    if (!tools || document.getElementById('svWordImport')) return !!tools;
    const btn = h('button', {
      type: 'button', id: 'svWordImport', class: 'btn', text: '📄 Import into manuscript',
      title: 'Read the Word file named above and put its text into this sermon’s manuscript',
    });
    svNote = h('div', { id: 'svWordNote', class: 'note sv-word-note', role: 'status', 'aria-live': 'polite' });
    btn.addEventListener('click', () => {
      const box = document.getElementById('svLocal');
      importFromWindow(box ? box.value : '').catch(() => svSay(MSG.damaged));
    });
    tools.append(btn);
    tools.after(svNote);
    return true;
  };
  document.addEventListener('sv-open', () => {
    add();
    clearTimeout(svTimer);
    if (svNote) svNote.textContent = '';
  });
}

// ---- Settings: fill empty manuscripts ------------------------------------------------

let filling = false;

async function fillAll(note) {
  if (filling) return;
  filling = true;
  const c = { done: 0, had: 0, missing: 0, unclear: 0, noText: 0, bad: 0, none: 0 };
  try {
    try { await engine.flush(); } catch { /* the open sermon keeps its edits on screen */ }
    const folder = await openFolder();
    if (folder.msg) { note(folder.msg); return; }
    let i = 0;
    for (const s of (Array.isArray(window.sermons) ? window.sermons : []).slice()) {
      if (!s || !s.id) continue;
      const path = String(s.local || '').trim();
      if (!path) { c.none++; continue; }
      if (!isDocxName(path)) { c.bad++; continue; }
      let rec;
      try { rec = normStudio((await engine.readFor(s)).raw); } catch { c.bad++; continue; }
      if (!msBlank(rec.ms) || rec.ms.includes('pgbrk')) { c.had++; continue; }
      i++;
      note(`Reading Word files… ${i} (${String(s.title || '').trim()})`);
      const found = await findLinked(folder.dir, path);
      if (found.code === 'missing') { c.missing++; continue; }
      if (found.code === 'unclear') { c.unclear++; continue; }
      if (!found.file) { c.bad++; continue; }
      let got;
      try { got = await convert(found.file); } catch { c.bad++; continue; }
      if (got.msg) {
        if (got.msg === MSG.noText) c.noText++; else c.bad++;
        continue;
      }
      rec.ms = got.html;
      try {
        await engine.storeFor(s.id, rec);
      } catch (e) {
        // Storage is full or blocked: every later sermon would fail the same way.
        note(fillStopped(String(s.title || '').trim(), errText(e), c));
        return;
      }
      c.done++;
      if (S.id === s.id) await engine.reopen(s.id);
    }
    if (Studio.settings && typeof Studio.settings.refresh === 'function') Studio.settings.refresh().catch(() => {});
    note(fillDone(c));
  } catch (e) {
    note(MSG.fillFailed(errText(e)));
  } finally {
    filling = false;
  }
}

function mountSettings() {
  const body = document.querySelector('#set-stu-word .set-sub-body');
  if (!body) return;
  const btn = h('button', { type: 'button', id: 'stu-word-fill', class: 'btn', text: '📄 Fill empty manuscripts from linked Word files' });
  const out = h('p', { id: 'stu-word-fill-note', class: 'note', role: 'status', 'aria-live': 'polite' });
  body.append(
    h('div', { class: 'stu-set-row' }, btn),
    h('p', { class: 'note', text: 'Manuscripts that already have text are never touched.' }),
    out,
  );
  btn.addEventListener('click', () => fillAll((t) => { out.textContent = t; }));
}

mountTab();
mountSermonWindow();
mountSettings();
