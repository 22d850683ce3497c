// Cloud backup on the page: QVXAccountBackup, saveLibraryToCloud,
// recoverLibraryFromCloud, the change hook that drives the schedule, the copies kept
// in "tv_cloudsync", the "Cloud backup" part of the Sync & backup card and the
// "Sync" light of the side menu.
import {
  KEYS, MSG, KEEP_VERSIONS, createBackupTransport, keepaliveFits, createSchedule, preparePayload, packFile, overLimit, sizeText,
  backupText, backupOf, zipBytesOf, syncedFiles, versionsOf, pruneIds, localId, localStamp, lightState, utf8Length,
} from './cloud-core.js';
import { OLD_KEYS } from '../shell/localdb.js';
import { h } from '../shell/dom.js';

const w = window;
const say = (m, ms) => { if (typeof w.say === 'function') w.say(m, null, ms); };
const phone = () => typeof w.isPhoneDevice === 'function' && !!w.isPhoneDevice();
const zipLib = () => (typeof w.JSZip === 'function' ? w.JSZip : null);

function get(k) { try { return w.localStorage.getItem(k); } catch { return null; } }
function put(k, v) { try { if (v === null) w.localStorage.removeItem(k); else w.localStorage.setItem(k, v); } catch { /* kept for this run only */ } }
const isOn = () => get(KEYS.on) === '1';
const syncedAt = () => Number(get(KEYS.synced)) || 0;
const when = (ms) => new Date(ms).toLocaleString(undefined, { day: 'numeric', month: 'short', year: 'numeric', hour: 'numeric', minute: '2-digit' });

// ---- transport --------------------------------------------------------------------------

const backup = createBackupTransport({
  auth: () => w.QVXAuth,
  fetch: (...a) => w.fetch(...a),
  base: () => w.QVXBackend.base(),
  online: () => navigator.onLine !== false,
});
w.QVXAccountBackup = { ID: backup.ID, on: backup.on, email: backup.email, call: backup.call };

// ---- copies on this computer ("tv_cloudsync") -------------------------------------------------

let dbP = null;
function copiesDb() {
  if (!dbP) {
    dbP = new Promise((resolve, reject) => {
      const req = w.indexedDB.open('tv_cloudsync', 1);
      req.onupgradeneeded = () => {
        const db = req.result;
        if (!db.objectStoreNames.contains('files')) db.createObjectStore('files', { keyPath: 'id' });
        if (!db.objectStoreNames.contains('blobs')) db.createObjectStore('blobs');
      };
      req.onsuccess = () => {
        const db = req.result;
        // A reset deletes the database: let it go at once.
        db.onversionchange = () => { db.close(); dbP = null; };
        resolve(db);
      };
      req.onerror = () => reject(req.error);
      req.onblocked = () => reject(new Error('blocked'));
    });
    dbP.catch(() => { dbP = null; });
  }
  return dbP;
}

function tx(stores, mode, work) {
  return copiesDb().then((db) => new Promise((resolve, reject) => {
    const t = db.transaction(stores, mode);
    let out;
    t.oncomplete = () => resolve(out);
    t.onerror = () => reject(t.error);
    t.onabort = () => reject(t.error || new Error('aborted'));
    out = work(t);
  }));
}

function allFiles() {
  return tx(['files'], 'readonly', (t) => {
    const r = t.objectStore('files').getAll();
    const box = { list: [] };
    r.onsuccess = () => { box.list = r.result || []; };
    return box;
  }).then((box) => box.list);
}

async function keepCopy(file, time) {
  const now = Date.now();
  const size = typeof file.body === 'string' ? utf8Length(file.body) : file.body.byteLength;
  const rec = { id: localId(now), name: file.name, size, created: now, versionId: String(time), kind: 'backup' };
  await tx(['files', 'blobs'], 'readwrite', (t) => {
    t.objectStore('files').put(rec);
    t.objectStore('blobs').put(file.body, rec.id);
  });
  const old = pruneIds(await allFiles(), KEEP_VERSIONS);
  if (old.length) {
    await tx(['files', 'blobs'], 'readwrite', (t) => {
      for (const id of old) { t.objectStore('files').delete(id); t.objectStore('blobs').delete(id); }
    });
  }
}

function blobOf(id) {
  return tx(['blobs'], 'readonly', (t) => {
    const box = { v: null };
    const r = t.objectStore('blobs').get(id);
    r.onsuccess = () => { box.v = r.result; };
    return box;
  }).then((box) => box.v);
}

// ---- one run ----------------------------------------------------------------------------

let ahead = null; // {seq, user, prep, file}: a ZIP built after the last change settled

async function prepare() {
  if (typeof w.libraryBackupData !== 'function') throw new Error('The library is not ready yet.');
  const got = await w.libraryBackupData();
  if (got.studioFailed) throw new Error(MSG.studioUnread);
  return preparePayload(got.data, { userId: backup.userId(), now: new Date() });
}

async function body({ force, seq, kind }) {
  if (!backup.on()) return { status: 'failed', message: MSG.signedOut };
  const user = backup.userId();
  let prep;
  let file = null;
  const ready = ahead;
  ahead = null; // a ready ZIP is never used twice
  if (ready && ready.seq === seq && ready.user === user && zipLib()) {
    ({ prep, file } = ready);
  } else {
    prep = await prepare();
    if (!prep) return { status: 'empty', message: MSG.empty };
  }
  if (!force && prep.compare === get(KEYS.hash)) {
    put(KEYS.synced, String(Date.now()));
    put(KEYS.pending, null);
    return { status: 'unchanged', message: MSG.unchanged };
  }
  if (!file) file = await packFile(prep, zipLib());
  const over = overLimit(file);
  if (over) return { status: 'failed', message: over };
  const keepalive = (kind === 'close' || kind === 'freeze') && keepaliveFits(file);
  const reply = await backup.call({ op: 'save', name: file.name, body: file.body, type: file.type, keepalive });
  put(KEYS.hash, prep.compare);
  put(KEYS.synced, String(Date.now()));
  put(KEYS.pending, null);
  try {
    if (!phone()) await keepCopy(file, prep.time);
  } catch (e) {
    console.warn('Cloud backup: the copy on this computer was not kept (' + ((e && e.message) || e) + ')');
  }
  return { status: 'sent', message: MSG.sent(typeof reply.message === 'string' ? reply.message : ''), time: prep.time };
}

async function buildAhead(seq) {
  const user = backup.userId();
  const prep = await prepare();
  if (!prep || seq !== sched.seq() || user !== backup.userId()) return;
  const file = await packFile(prep, zipLib());
  if (overLimit(file) || seq !== sched.seq()) return;
  ahead = { seq, user, prep, file };
}

const sched = createSchedule({
  now: () => Date.now(),
  setTimeout: (f, ms) => setTimeout(f, ms),
  clearTimeout: (t) => clearTimeout(t),
  on: isOn,
  phone,
  hidden: () => document.visibilityState === 'hidden',
  pending: () => get(KEYS.pending) === '1',
  setPending: (v) => put(KEYS.pending, v ? '1' : null),
  dirtyStored: () => get(KEYS.dirty) === '1',
  setDirty: (v) => put(KEYS.dirty, v ? '1' : null),
  everSynced: () => syncedAt() > 0,
  canBuildAhead: () => backup.on() && !!zipLib(),
  buildAhead,
  run: body,
  onState: () => paint(),
  onResult: (r, kind) => heard(r, kind),
});

// Automatic runs say only the first failure of a series.
let failedBefore = false;
function heard(r, kind) {
  if (kind !== 'button' && r.status === 'failed' && !failedBefore) say('❌ ' + r.message, 7000);
  if (r.status !== 'busy') failedBefore = r.status === 'failed';
}

async function runSync({ force = false, kind = 'auto', loud = false } = {}) {
  const r = await sched.run(kind, { force });
  if (loud) say(r.status === 'failed' ? '❌ ' + r.message : r.message, 7000);
  paint();
  return r;
}

const saveLibraryToCloud = () => runSync({ force: true, kind: 'button', loud: true });

// ---- change hooks -----------------------------------------------------------------------

const prevHook = w.libraryChanged;
w.libraryChanged = function libraryChanged() {
  sched.change();
  if (typeof prevHook === 'function') return prevHook.apply(this, arguments);
  return undefined;
};
w.addEventListener('tv-studio-put', () => sched.change());
const oldKeys = new Set(Object.values(OLD_KEYS));
w.addEventListener('storage', (e) => {
  if (e.storageArea && e.storageArea !== w.localStorage) return;
  if (e.key === null || (oldKeys.has(e.key) && e.oldValue !== e.newValue)) sched.change();
  if (e.key === null || Object.values(KEYS).includes(e.key)) paint();
});

// ---- leaving and coming back ---------------------------------------------------------------

w.addEventListener('pagehide', () => sched.flush('close'));
document.addEventListener('freeze', () => sched.flush('freeze'));
w.addEventListener('online', () => sched.flush('online'));
w.addEventListener('blur', () => sched.flush('blur'));
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden') sched.flush('hide');
  else sched.visible();
});
w.addEventListener('pageshow', (e) => { if (e.persisted) sched.visible(); });

// ---- recovery -------------------------------------------------------------------------------

let recovering = false;

function dialog(id, title) {
  const head = h('h2', { id: id + 'H', text: title });
  const list = h('div', { class: 'cb-list' });
  const lead = h('p', { class: 'note' });
  const foot = h('div', { class: 'dlg-btns' });
  const dlg = h('dialog', { id, class: 'small-dlg cb-dlg', 'aria-labelledby': id + 'H' }, head, lead, list, foot);
  document.body.append(dlg);
  return { dlg, lead, list, foot };
}

let pickWin = null;
// Resolves the chosen backup, or null.
function choose(backups) {
  if (!pickWin) {
    pickWin = dialog('cbRecoverDlg', 'Recover from cloud');
    pickWin.foot.append(h('button', { type: 'button', class: 'btn', value: 'cancel', text: 'Cancel' }));
  }
  const { dlg, lead, list } = pickWin;
  lead.textContent = 'Choose a backup. Recovering only adds what this library does not have; nothing is deleted or overwritten.';
  list.textContent = '';
  backups.forEach((b, i) => {
    list.append(h('div', { class: 'cb-row' },
      h('div', { class: 'cb-what' },
        h('b', { text: (b.time ? when(b.time) : 'Unknown time') + (i === 0 ? ' ' : '') }, i === 0 ? h('span', { class: 'cb-latest', text: 'Latest' }) : null),
        h('span', { class: 'cb-name', text: b.fileName }),
        h('span', { class: 'note', text: sizeText(b.size) })),
      h('button', { type: 'button', class: 'btn pri', value: String(i), text: 'Restore this', 'aria-label': 'Restore this: ' + b.fileName })));
  });
  return new Promise((resolve) => {
    let pick = null;
    const onClick = (e) => {
      const btn = e.target.closest('button[value]');
      if (!btn) return;
      pick = btn.value === 'cancel' ? null : backups[Number(btn.value)] || null;
      dlg.close();
    };
    dlg.addEventListener('click', onClick);
    dlg.addEventListener('close', () => { dlg.removeEventListener('click', onClick); resolve(pick); }, { once: true });
    dlg.showModal();
  });
}

async function recoverLibraryFromCloud() {
  if (sched.busy() || recovering) { say(MSG.waitTask); return false; }
  if (!backup.on()) { say('❌ ' + MSG.signedOut); return false; }
  recovering = true;
  paint();
  try {
    say(MSG.looking, 30000);
    const listed = await backup.call({ op: 'list' });
    const backups = (Array.isArray(listed.snapshots) ? listed.snapshots : [])
      .filter((b) => b && typeof b.id === 'string' && typeof b.fileName === 'string')
      .map((b) => ({ ...b, time: Date.parse(b.timestamp) || 0 }));
    if (!backups.length) { say(MSG.noBackups); return false; }
    if (typeof w.killToast === 'function') w.killToast();
    const pick = await choose(backups);
    if (!pick) { say(MSG.cancelled); return false; }
    say(MSG.downloading, 60000);
    const got = await backup.call({ op: 'get', id: pick.id });
    const text = await backupText(got.payload, typeof w.unzip === 'function' ? (bytes) => w.unzip(bytes) : null);
    backupOf(text);
    if (typeof w.importLibraryFiles !== 'function' || typeof File !== 'function') throw new Error(MSG.cannotRestore);
    const file = new File([text], 'cloud-recovery_' + localStamp() + '.json', { type: 'application/json' });
    return !!(await w.importLibraryFiles([file]));
  } catch (e) {
    say('❌ ' + ((e && e.message) || 'The recovery did not finish.'), 9000);
    return false;
  } finally {
    recovering = false;
    paint();
  }
}

// ---- synced files -------------------------------------------------------------------------

let filesWin = null;

function saveFile(name, data, size) {
  const ok = typeof w.exportFile === 'function' && w.exportFile(name, data, true);
  say(ok ? `✅ Saved ${name} (${sizeText(size)}). Look in your Downloads folder. Load it with Import (Backup & data).` : '❌ Couldn’t save that file.', 8000);
}

function downloadButton(label, run) {
  const b = h('button', { type: 'button', class: 'btn', text: '⬇ Download', 'aria-label': '⬇ Download ' + label });
  b.addEventListener('click', async () => {
    b.disabled = true;
    b.textContent = 'Downloading…';
    try { await run(); } catch (e) { say('❌ ' + ((e && e.message) || 'Download failed.'), 7000); }
    b.disabled = false;
    b.textContent = '⬇ Download';
  });
  return b;
}

async function fillFiles() {
  const { lead, list } = filesWin;
  list.textContent = '';
  lead.textContent = 'Loading…';
  let copies = [];
  if (!phone()) {
    try { copies = await allFiles(); } catch { copies = []; }
  }
  if (copies.length) {
    lead.textContent = `Backups the cloud service accepted from this computer. A copy of the latest ${KEEP_VERSIONS} is kept on this device so you can download them.`;
    versionsOf(copies).forEach((v, i) => {
      const group = h('div', { class: 'cb-version' }, h('b', { text: when(v.time) + ' ' }, i === 0 ? h('span', { class: 'cb-latest', text: 'Latest' }) : null));
      for (const f of v.files) {
        group.append(h('div', { class: 'cb-row' },
          h('div', { class: 'cb-what' }, h('span', { text: '💾 Backup & written sermons' }), h('span', { class: 'cb-name', text: f.name }), h('span', { class: 'note', text: sizeText(f.size) })),
          downloadButton(f.name, async () => {
            const data = await blobOf(f.id);
            if (data === null || data === undefined) throw new Error('That copy is no longer on this device.');
            saveFile(f.name, data, f.size);
          })));
      }
      list.append(group);
    });
    return;
  }
  if (!backup.on()) {
    lead.textContent = phone() ? 'Sign in to your account (Profile › Account) first.'
      : 'No synced files yet. Sign in to your account (Profile › Account), then tap Back up now to send the first backup.';
    return;
  }
  try {
    const listed = await backup.call({ op: 'list' });
    const files = syncedFiles(listed.snapshots);
    lead.textContent = phone() ? 'Backups saved in your account.' : 'No backup copy is stored on this device yet, so this lists the backups saved in your account.';
    if (!files.length) { lead.textContent = 'No synced files yet.'; return; }
    files.forEach((f, i) => {
      list.append(h('div', { class: 'cb-row' },
        h('div', { class: 'cb-what' },
          h('b', { text: (f.time ? when(f.time) : '') + ' ' }, i === 0 ? h('span', { class: 'cb-latest', text: 'Latest' }) : null),
          h('span', { class: 'cb-name', text: f.fileName }), h('span', { class: 'note', text: sizeText(f.size) })),
        downloadButton(f.fileName, async () => {
          const got = await backup.call({ op: 'get', id: f.id });
          if (typeof got.payload !== 'string') throw new Error('Download failed.');
          const bytes = /\.zip$/i.test(f.fileName) ? zipBytesOf(got.payload) : null;
          saveFile(f.fileName, bytes || got.payload, bytes ? bytes.byteLength : f.size);
        })));
    });
  } catch (e) {
    lead.textContent = '❌ ' + ((e && e.message) || 'The list could not be loaded.');
  }
}

function openSyncedFiles() {
  if (!filesWin) {
    filesWin = dialog('cbFilesDlg', 'Synced files');
    filesWin.foot.append(
      h('button', { type: 'button', class: 'btn', text: '↻ Refresh', onclick: () => fillFiles() }),
      h('button', { type: 'button', class: 'btn pri', text: 'Close', onclick: () => filesWin.dlg.close() }));
  }
  if (!filesWin.dlg.open) filesWin.dlg.showModal();
  return fillFiles();
}

// ---- the card ---------------------------------------------------------------------------

const onBox = h('input', { type: 'checkbox', id: 'cbAuto', role: 'switch' });
const nowBtn = h('button', { type: 'button', class: 'btn pri', id: 'cbNow', text: '☁️ Back up now' });
const filesBtn = h('button', { type: 'button', class: 'btn', id: 'cbFiles', text: '📂 View Synced Files' });
const recoverBtn = h('button', { type: 'button', class: 'btn', id: 'cbRecover', text: '♻️ Recover from cloud' });
const rows = h('dl', { class: 'cb-status', id: 'cbStatus' });
const box = h('div', { class: 'pf-box', id: 'pf-cloud' },
  h('h4', { text: 'Automatic cloud backup' }),
  h('label', { class: 'cb-switch' }, onBox, h('span', { text: 'Back up automatically' })),
  h('p', { class: 'pf-note', text: 'After changes, and when you close the app, a copy of your library goes to your account. Phones do not send backups; their changes travel with the device sync.' }),
  h('div', { class: 'pf-row' }, nowBtn),
  h('h4', { text: 'Synced files & recovery' }),
  h('div', { class: 'pf-row' }, filesBtn, recoverBtn),
  h('h4', { text: 'Status' }),
  rows,
  h('p', { class: 'pf-note', text: 'Backups go to your own account. A backup never removes anything from this computer.' }));

function row(name, value, bad) {
  rows.append(h('dt', { text: name }), h('dd', { text: value, class: bad ? 'cb-bad' : '' }));
}

function paintCard() {
  rows.textContent = '';
  const on = backup.on();
  row('Backs up to', on ? `Your account (${backup.email()})` : 'Not signed in', !on);
  row('Auto backup', isOn() ? 'On' : 'Off');
  row('Last synced', syncedAt() ? when(syncedAt()) : 'Not yet');
  const next = sched.nextAt();
  if (isOn() && Number.isFinite(next)) row('Next sync', `about ${new Date(next).toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' })}, or when you close the app`);
  if (sched.busy()) row('Now', 'Syncing…');
  if (sched.failures() > 0) row('Problem', sched.lastFailure(), true);
  onBox.checked = isOn();
  nowBtn.disabled = sched.busy();
  recoverBtn.disabled = sched.busy() || recovering;
}

// ---- the light ------------------------------------------------------------------------------

const light = document.getElementById('syncLight');

function paintLight() {
  if (!light) return;
  const s = lightState({ signedIn: backup.on(), on: isOn(), failure: sched.failures() > 0 ? sched.lastFailure() || 'unknown error' : '', synced: syncedAt() }, when);
  light.classList.toggle('ok', s.ok);
  light.classList.toggle('bad', !s.ok);
  light.title = s.title;
  light.setAttribute('aria-label', (s.ok ? 'Sync: working. ' : 'Sync: needs attention. ') + s.title);
}

function paint() {
  paintLight();
  if (cardBody && cardBody.isConnected) paintCard();
}

const cardBody = w.QVXProfile && typeof w.QVXProfile.cardBody === 'function' ? w.QVXProfile.cardBody('sync') : null;
if (cardBody) {
  cardBody.append(box);
  const card = cardBody.closest('.pf-card');
  if (card) card.addEventListener('pf-shown', paint);
}
setInterval(() => { const d = document.getElementById('profileDlg'); if (d && d.open) paintCard(); }, 30000);
setInterval(paintLight, 60000);
if (light) {
  light.addEventListener('click', () => { if (w.QVXProfile && w.QVXProfile.open) w.QVXProfile.open('sync'); });
}

onBox.addEventListener('change', () => {
  put(KEYS.on, onBox.checked ? '1' : '0');
  if (onBox.checked) {
    sched.switchedOn();
    runSync({ kind: 'button', loud: true });
  } else {
    sched.switchedOff();
  }
  paint();
});
nowBtn.addEventListener('click', () => saveLibraryToCloud());
filesBtn.addEventListener('click', () => openSyncedFiles());
recoverBtn.addEventListener('click', () => recoverLibraryFromCloud());
if (w.QVXAuth) w.QVXAuth.onChange(() => paint());

// ---- start ---------------------------------------------------------------------------------

Object.assign(w, { saveLibraryToCloud, recoverLibraryFromCloud });
w.QVXCloudBackup = { runSync, openSyncedFiles, status: () => ({ busy: sched.busy(), seq: sched.seq(), handled: sched.handled(), failures: sched.failures() }) };
sched.start();
paint();
