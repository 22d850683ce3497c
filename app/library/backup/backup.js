// Settings › Backup & data: the JSON backup, the spreadsheet ZIP and Import, wired
// to the library store and the Writing Studio's hooks. Publishes exportFile,
// zipStore, unzip and parseCSV for the other file writers and readers, and the
// backup and import entry points the cloud backup uses.
import '../../assets/backup.css';
import { exportFile, zipStore, unzip, parseCSV, ZipError } from '../core/files.js';
import {
  makeBackup, makeSheets, hasLibrary, attachStudio, buildBackup, backupMessage, sheetsMessage, NOTHING_TO_EXPORT, BACKUP_FAILED, EXPORT_FAILED,
} from './backup-export.js';
import { readDocuments, READ_FAILED } from './backup-read.js';
import { findDuplicates, duplicateText, applyPack, importMessage, IMPORT_CANCELLED } from './backup-apply.js';
import { lib, hooks, ensureChurch, ensureCat, ensureStory, lsSave, lsESave, lsPSave, lsSrSave } from '../core/store.js';
import { uid } from '../core/ids.js';
import { rawOf } from '../core/model.js';
import { h } from '../../shell/dom.js';

const fn = (name) => (typeof window[name] === 'function' ? window[name] : null);
const say = (msg, undo, ms) => { if (fn('say')) window.say(msg, undo, ms); };

const libView = () => ({
  sermons: lib.sermons, churches: lib.churchList, categories: lib.catList, stories: lib.storyList,
  events: lib.eventList, projects: lib.projectList, series: lib.seriesList,
});

async function flush() {
  const db = hooks.db();
  if (db && typeof db.flush === 'function') await db.flush();
}

const ops = {
  ensureChurch, ensureCat, ensureStory, uid,
  saveSermons: lsSave, saveEvents: lsESave, saveProjects: lsPSave, saveSeries: lsSrSave,
  flush, render: () => hooks.render(),
};

// The Studio's attach, when the Studio is on the page.
const attach = (list) => (fn('stuAttach') ? window.stuAttach(list) : list);

let statusEl = null;
let busy = false;

function status(text) {
  if (statusEl) statusEl.textContent = text || '';
}

// ---------- backup and export ----------

async function backupJSON() {
  const L = libView();
  if (!hasLibrary(L)) { say(NOTHING_TO_EXPORT); return false; }
  status('Preparing your backup…');
  try {
    const now = new Date();
    const made = await makeBackup(L, { attach, now });
    if (!exportFile(made.name, made.text, true)) throw new Error('download refused');
    // A file without its manuscripts is not the backup the reminder asks for.
    if (!made.studioFailed) {
      try { localStorage.setItem('tv_backup', String(now.getTime())); } catch { /* the file is saved all the same */ }
    }
    say(backupMessage(made.name, made.counts, made.studioFailed), null, made.studioFailed ? 15000 : 7000);
    return !made.studioFailed;
  } catch {
    say(BACKUP_FAILED, null, 7000);
    return false;
  } finally {
    status('');
  }
}

async function exportSheets() {
  const L = libView();
  if (!hasLibrary(L)) { say(NOTHING_TO_EXPORT); return false; }
  status('Preparing the spreadsheets…');
  try {
    const made = await makeSheets(L, { attach });
    if (!exportFile(made.name, made.bytes, true)) throw new Error('download refused');
    say(sheetsMessage(made.name, made.counts, made.written, made.studioFailed), null, made.studioFailed ? 12000 : 7000);
    return true;
  } catch {
    say(EXPORT_FAILED, null, 7000);
    return false;
  } finally {
    status('');
  }
}

// The backup object itself, for the cloud backup: { data, studioFailed }. The object
// shares the library's records, so its reader copies before it changes anything.
async function libraryBackupData() {
  const L = libView();
  const { sermons, failed } = await attachStudio(attach, L.sermons.map(rawOf));
  return { data: buildBackup(L, sermons), studioFailed: failed };
}

// ---------- import ----------

function isZip(file, bytes) {
  return /\.zip$/i.test(file.name) || (bytes[0] === 0x50 && bytes[1] === 0x4b && bytes[2] === 0x03 && bytes[3] === 0x04);
}

// Files -> documents: every .csv and .json inside a ZIP, any other file whole.
async function collectDocuments(files) {
  const docs = [];
  for (const file of files) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (isZip(file, bytes)) {
      for (const e of await unzip(bytes)) if (/\.(csv|json)$/i.test(e.name)) docs.push({ name: e.name, text: e.text });
    } else {
      docs.push({ name: file.name, text: new TextDecoder('utf-8').decode(bytes) });
    }
  }
  return docs;
}

let dupDlg = null;

// "Duplicate events found": resolves 'cancel', 'all' or 'skip'.
function askDuplicates(found) {
  if (!dupDlg) {
    dupDlg = h('dialog', { id: 'bkDupDlg', class: 'small-dlg bk-dup', 'aria-labelledby': 'bkDupH' },
      h('h2', { id: 'bkDupH', text: 'Duplicate events found' }),
      h('p', { id: 'bkDupText', class: 'bk-dup-text' }),
      h('p', { class: 'note', text: 'Skip duplicates adds only the new events. Add all also adds the duplicates as separate copies. Cancel imports nothing.' }),
      h('div', { class: 'dlg-btns' },
        h('button', { type: 'button', class: 'btn', value: 'cancel', text: 'Cancel' }),
        h('button', { type: 'button', class: 'btn', value: 'all', text: 'Add all (including duplicates)' }),
        h('button', { type: 'button', class: 'btn pri', value: 'skip', text: 'Skip duplicates' })));
    document.body.append(dupDlg);
  }
  dupDlg.querySelector('#bkDupText').textContent = duplicateText(found);
  return new Promise((resolve) => {
    let answer = 'cancel';
    const onClick = (e) => {
      const b = e.target.closest('button[value]');
      if (!b) return;
      answer = b.value;
      dupDlg.close();
    };
    dupDlg.addEventListener('click', onClick);
    dupDlg.addEventListener('close', () => { dupDlg.removeEventListener('click', onClick); resolve(answer); }, { once: true });
    dupDlg.showModal();
    dupDlg.querySelector('button[value="skip"]').focus();
  });
}

function readFailure(err) {
  if (err instanceof ZipError && err.code === 'too-large') return err.message;
  if (err instanceof ZipError) return `${READ_FAILED} (${err.message})`;
  return READ_FAILED;
}

// Imports files (a .json, a .zip or .csv sheets); only ever adds. Resolves the result
// counts, or null when nothing was imported.
async function importLibraryFiles(fileList) {
  const files = [...(fileList || [])];
  if (busy) { say('An import or backup is already running.'); return null; }
  busy = true;
  try {
    let pack;
    try {
      status('Reading…');
      pack = readDocuments(await collectDocuments(files));
    } catch (err) {
      say(readFailure(err), null, 9000);
      return null;
    }
    let mode = 'skip';
    try {
      const found = findDuplicates(pack, lib);
      if (found.n > 0) {
        status('');
        mode = await askDuplicates(found);
        if (mode === 'cancel') { say(IMPORT_CANCELLED); return null; }
      }
    } catch {
      mode = 'skip';
    }
    const progress = (text) => { status(text); say(text, null, 60000); };
    const r = await applyPack(pack, lib, ops, {
      fill: fn('stuFill') ? (s, rec) => window.stuFill(s, rec) : null,
      addNew: fn('stuNew') ? (id, rec) => window.stuNew(id, rec) : null,
      importSeries: fn('importSeries'),
      importProject: fn('importProject'),
      progress,
    }, { mode });
    say(importMessage(r), null, r.storageFailed && !r.error ? 12000 : 7000);
    return r;
  } finally {
    busy = false;
    status('');
  }
}

// ---------- Settings ----------

function settingsBody(id) {
  if (fn('settingsBody')) return window.settingsBody(id);
  const sub = document.getElementById(id);
  return sub ? sub.querySelector('.set-sub-body') : null;
}

function buildSettings() {
  const main = settingsBody('set-bk-main');
  if (main) {
    const input = h('input', { type: 'file', id: 'bkImportFile', accept: '.json,.csv,.zip', multiple: true, hidden: true });
    const guard = (run) => async () => {
      if (busy) { say('An import or backup is already running.'); return; }
      busy = true;
      try { await run(); } finally { busy = false; }
    };
    input.addEventListener('change', async () => {
      const files = [...input.files];
      input.value = '';
      if (files.length) await importLibraryFiles(files);
    });
    statusEl = h('p', { id: 'bkStatus', class: 'note bk-status', role: 'status', 'aria-live': 'polite' });
    main.append(
      h('p', { class: 'bk-intro', text: 'Your library lives in this browser. Keep a copy somewhere safe, or move it to another computer.' }),
      h('div', { class: 'bk-actions' },
        h('button', { type: 'button', id: 'bkSheets', class: 'btn', text: '⬇ Export spreadsheets', onclick: guard(exportSheets) }),
        h('button', { type: 'button', id: 'bkJson', class: 'btn pri', text: '⬇ Backup (JSON)', onclick: guard(backupJSON) }),
        h('button', { type: 'button', id: 'bkImport', class: 'btn', text: '⬆ Import', onclick: () => input.click() })),
      input,
      h('p', { class: 'note bk-note', text: 'Import only adds, never deletes or overwrites anything, and accepts a .json, a .zip or the .csv sheets.' }),
      statusEl);
  }
  const files = settingsBody('set-bk-files');
  if (files) {
    const row = (name, what) => h('li', null, h('b', { text: name }), ' ', what);
    files.append(h('ul', { class: 'bk-files' },
      row('Backup (JSON)', 'is the complete copy: every sermon with its Writing Studio writing, churches, topics, kids’ stories, calendar events, series and to-do lists, with every link between them. Use it to restore or to move to another computer.'),
      row('Export spreadsheets', 'is a .zip of sheets that Excel or any spreadsheet opens: sermons, events, stories, churches, topics and to-do lists, the written sermons as writing-studio.json, and a README.txt. It can be imported again, but the links between records are kept only by the JSON backup.'),
      row('Import', 'reads either file, or single .csv sheets, and only adds what your library does not have yet.')));
  }
}

buildSettings();

Object.assign(window, {
  exportFile, zipStore, unzip, parseCSV,
  backupLibraryJSON: backupJSON, exportLibrarySheets: exportSheets, importLibraryFiles, libraryBackupData,
});
