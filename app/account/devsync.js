// Page-wide QVXDeviceSync and QVX_SYNC_TRANSPORT: when the sync runs (before the
// library is first read, when the app is hidden or closed, on "Sync devices now"), the
// change marks that decide whether there is anything to send, and the "Sync your
// sermons" part of the Profile window's Sync & backup card.
import { STATE_KEY, absorb, makeSnapshot, merge, cleanState, checkSnapshot, overlaySnapshot } from './devsync-core.js';
import { createTransport } from './transport-core.js';
import { createStudioStore } from '../studio/core/store.js';
import { h } from '../shell/dom.js';

const w = window;
const RELOADED_KEY = 'qvx_devsync_reloaded';
const OPEN_WAIT_MS = 8000;
const READY_SNAPSHOT_MS = 4000;
const LEAVE_GAP_MS = 3000;
const say = (m, ms) => { if (typeof w.say === 'function') w.say(m, null, ms); };

// ---- state ----------------------------------------------------------------------

const kind = typeof w.isPhoneDevice === 'function' && w.isPhoneDevice() ? 'phone' : 'pc';
function readState() {
  let raw = null;
  try { raw = JSON.parse(w.localStorage.getItem(STATE_KEY) || 'null'); } catch { raw = null; }
  return cleanState(raw, { kind, now: Date.now(), random: Math.random });
}
function writeState(patch) {
  const st = { ...readState(), ...patch };
  try { w.localStorage.setItem(STATE_KEY, JSON.stringify(st)); } catch { /* kept in memory only for this run */ }
  return st;
}
writeState({}); // makes the device id once, and marks a computer's browser as such

// The sync's own connection to the Writing Studio store: its writes are not the
// person's changes, so they do not mark the library changed.
let studioStore = null;
const studio = () => {
  if (!studioStore) studioStore = createStudioStore(w.indexedDB);
  return {
    all: async () => ((await studioStore.ready()) ? studioStore.all() : []),
    put: (e) => studioStore.put(e),
    del: (id) => studioStore.del(id),
  };
};

const deps = () => ({
  localdb: w.LocalDB,
  studio: studio(),
  state: { get: readState, set: writeState },
  now: () => Date.now(),
});

// ---- transport ----------------------------------------------------------------------

const transport = createTransport({
  auth: () => w.QVXAuth,
  fetch: (...a) => w.fetch(...a),
  base: () => w.QVXBackend.base(),
  storage: () => w.localStorage,
  online: () => navigator.onLine !== false,
  localRecords: (c, ids) => w.LocalDB.get(c, ids),
});
w.QVX_SYNC_TRANSPORT = transport;

let tp = null;
const connected = () => !!(tp && typeof tp.download === 'function' && typeof tp.upload === 'function'
  && (typeof tp.ready !== 'function' || tp.ready()));

// ---- change marks and the snapshot kept ready for closing -------------------------------

let changeSeq = 0;      // rises with every local change in this page
let lastChangeAt = 0;
let ready = null;       // {snap, seq}: built after the last change settled
let readyTimer = 0;
// What was stored since the ready snapshot began: {key: {c, rec, seq}} and Studio
// entries {id: {entry, seq}}. Leaving lays them over the ready snapshot.
const recent = new Map();
const recentStudio = new Map();

function forget(upto) {
  for (const [k, v] of recent) if (v.seq <= upto) recent.delete(k);
  for (const [k, v] of recentStudio) if (v.seq <= upto) recentStudio.delete(k);
}

// The sync's own writes (applyRemote, its own Studio connection) raise neither the
// change hook nor the Studio's put event, so only the person's changes land here.
function changed() {
  changeSeq++;
  lastChangeAt = Date.now();
  if (!readState().dirty) writeState({ dirty: true });
  clearTimeout(readyTimer);
  readyTimer = setTimeout(async () => {
    const seq = changeSeq;
    try {
      const snap = await makeSnapshot(deps());
      if (!snap) return;
      ready = { snap, seq };
      forget(seq);
    } catch { /* a fresh one is made when leaving */ }
  }, READY_SNAPSHOT_MS);
}

const prevHook = w.libraryChanged;
w.libraryChanged = function libraryChanged(collection, records) {
  changed();
  if (Array.isArray(records)) for (const r of records) recent.set(collection + '\u0001' + typeof r.id + String(r.id), { c: collection, rec: r, seq: changeSeq });
  if (typeof prevHook === 'function') return prevHook.apply(this, arguments);
  return undefined;
};
w.addEventListener('tv-studio-put', (e) => {
  changed();
  const entry = e.detail && e.detail.entry;
  if (entry && entry.id !== undefined) recentStudio.set(String(entry.id), { entry, seq: changeSeq });
});

function leaveSnapshot() {
  if (ready && ready.seq === changeSeq) return ready.snap;
  if (!ready && !recent.size && !recentStudio.size) return null;
  const cols = {};
  for (const { c, rec } of recent.values()) (cols[c] || (cols[c] = [])).push(rec);
  const st = readState();
  return overlaySnapshot(ready && ready.snap, { cols, studio: [...recentStudio.values()].map((v) => v.entry) },
    { deviceId: st.deviceId, kind: st.kind, now: Date.now() });
}

async function upload(snap, opts) {
  const r = await tp.upload(snap, opts);
  if (r && r.ok) {
    // A change newer than what was sent keeps the mark, so it goes next time.
    const patch = { lastPushAt: Date.now() };
    if (lastChangeAt <= snap.savedAt && !snap.partial) patch.dirty = false;
    writeState(patch);
  }
  return r || { ok: false, reason: 'error', message: 'The upload did not finish.' };
}

// ---- leaving ----------------------------------------------------------------------

let lastLeave = 0;
function leaving() {
  if (!connected() || !readState().dirty || Date.now() - lastLeave < LEAVE_GAP_MS) return;
  lastLeave = Date.now();
  // Made without reading the database, so the requests start before the page is gone.
  const snap = leaveSnapshot();
  const go = snap ? upload(snap, { leaving: true }) : makeSnapshot(deps()).then((s) => s && upload(s, { leaving: true }));
  Promise.resolve(go).catch((e) => console.warn('Device sync: the upload on leaving failed (' + ((e && e.message) || e) + ')'));
}
document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'hidden') leaving(); });
w.addEventListener('pagehide', leaving);

// ---- opening ------------------------------------------------------------------------

let reloaded = false;
try {
  reloaded = w.sessionStorage.getItem(RELOADED_KEY) === '1';
  w.sessionStorage.removeItem(RELOADED_KEY);
} catch { reloaded = false; }

function reloadAfterMerge() {
  try { w.sessionStorage.setItem(RELOADED_KEY, '1'); } catch { /* reloads anyway */ }
  say('☁️ Updated from your other device. Reloading…', 5000);
  setTimeout(() => w.location.reload(), 600);
}

const reasonOf = (e) => (e && e.message) || 'no connection';

async function absorbDownload(live) {
  const snap = await tp.download();
  if (!snap) return { changed: 0, live };
  // The library was read already (the wait ran out): merge into the open app.
  const isLive = live || !!w.loadedS;
  const r = await absorb(deps(), snap, { live: isLive });
  tp.commit();
  return { changed: r.changed, live: isLive };
}

const openedP = new Promise((resolve) => {
  if (reloaded) { resolve(); return; }
  // One turn first, so the transport is set.
  setTimeout(async () => {
    if (!connected() || navigator.onLine === false) { resolve(); return; }
    try {
      const r = await absorbDownload(false);
      if (r.changed && r.live) reloadAfterMerge();
      else if (r.changed) setTimeout(() => say(`☁️ Updated from your other device (${r.changed} ${r.changed === 1 ? 'change' : 'changes'}).`, 5000), 1500);
    } catch (e) {
      const msg = `Could not update from your other device (${reasonOf(e)}). Your library opened as it was.`;
      setTimeout(() => say(msg, 6000), 1500);
    }
    resolve();
  }, 0);
});
if (w.LocalDB && typeof w.LocalDB.hold === 'function') w.LocalDB.hold(openedP, OPEN_WAIT_MS);

// ---- Sync devices now -------------------------------------------------------------------

let running = false;
async function syncNow() {
  if (!connected()) return { ok: false, message: 'Sign in to your account first (Profile › Account › Sign in). Syncing between your devices then starts on its own.' };
  if (running) return { ok: false, busy: true, message: '' };
  running = true;
  try {
    const r = await absorbDownload(true);
    if (r.changed) {
      reloadAfterMerge();
      return { ok: true, message: '☁️ Updated from your other device. Reloading…' };
    }
    const snap = await makeSnapshot(deps());
    if (!snap) throw new Error('The local database is not available.');
    const up = await upload(snap, {});
    if (up.ok) return { ok: true, message: '✔ Synced. Your other device gets these changes when it opens.' };
    return { ok: false, message: (up.message || 'The upload did not finish.') + ' It will be tried again when the app closes.' };
  } catch (e) {
    return { ok: false, message: `Sync failed: ${reasonOf(e)}. Nothing on this device was changed.` };
  } finally {
    running = false;
  }
}

// ---- publish ------------------------------------------------------------------------

w.QVXDeviceSync = {
  KEY: STATE_KEY,
  setTransport: (t) => { tp = t || null; paint(); },
  connected,
  syncNow,
  snapshot: () => makeSnapshot(deps()),
  absorb: (snap, opts) => absorb(deps(), snap, opts),
  merge,
  check: checkSnapshot,
  status: () => { const st = readState(); return { ...st, connected: connected(), dirty: st.dirty, kind: st.kind }; },
  opened: () => openedP,
  reloadedNow: () => reloaded,
};

// ---- the card -----------------------------------------------------------------------

const line = h('p', { class: 'pf-sync-line' });
const btn = h('button', { type: 'button', class: 'btn pri', text: 'Sync devices now' });
const out = h('span', { class: 'pf-msg', role: 'status', 'aria-live': 'polite' });
const box = h('div', { class: 'pf-box', id: 'pf-devsync' },
  h('h4', { text: 'Sync your sermons' }), line,
  h('div', { class: 'pf-row' }, btn, out),
  h('p', { class: 'pf-note', text: 'When the app opens it downloads the latest save from your other device; when it closes it uploads your changes. If the same item was changed on both, the newest edit wins. Members stay on the computer only.' }));

const when = (ms) => (ms > 0 ? new Date(ms).toLocaleString(undefined, { day: 'numeric', month: 'short', hour: 'numeric', minute: '2-digit' }) : 'never');

function paint() {
  const st = readState();
  line.textContent = (connected() ? 'Connected. ' : 'Not signed in: sync starts once you sign in to your account (Profile › Account). ')
    + 'This device: ' + (st.kind === 'phone' ? 'phone' : 'computer')
    + '. Last download: ' + when(st.lastPullAt) + '. Last upload: ' + when(st.lastPushAt) + '.';
}

btn.addEventListener('click', async () => {
  btn.disabled = true;
  btn.textContent = 'Syncing…';
  out.textContent = '';
  const r = await syncNow();
  btn.disabled = false;
  btn.textContent = 'Sync devices now';
  if (r.message) out.textContent = r.message;
  paint();
});

const body = w.QVXProfile && typeof w.QVXProfile.cardBody === 'function' ? w.QVXProfile.cardBody('sync') : null;
if (body) {
  body.append(box);
  const card = body.closest('.pf-card');
  if (card) card.addEventListener('pf-shown', paint);
}

// The transport is in place before the sync reads it, and again after every change of
// the session.
w.QVXDeviceSync.setTransport(transport);
if (w.QVXAuth) w.QVXAuth.onChange(() => w.QVXDeviceSync.setTransport(w.QVX_SYNC_TRANSPORT));
