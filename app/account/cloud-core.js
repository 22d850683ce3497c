// Cloud backup: the payload and its fingerprint, the backup file, the transport to the
// account's backup routes, reading a backup back, the synced-file lists and the
// schedule that decides when an automatic backup runs. Pure: the clock, timers,
// storage, fetch and the ZIP library come in as parameters, so Node tests drive it.
import { isObj } from '../shell/util.js';
import { callBackend } from './backend-core.js';
import { reduceVisit, MSG as SYNC_MSG, KEEPALIVE_MAX } from './transport-core.js';

export const ACCOUNT_ID = 'qvx-account';
export const KEYS = Object.freeze({
  on: 'tv_cloud_on', synced: 'tv_cloud_synced', hash: 'tv_cloud_hash', pending: 'tv_cloud_pending', dirty: 'tv_cloud_dirty',
});
export const LIMIT_BYTES = 20000000;
export const SIZE_SLACK = 300;
export const KEEP_VERSIONS = 5;
export const FORMAT = 'tarnvesh-backup';

export const MSG = {
  signedOut: 'Please sign in to your account first (Profile › Account).',
  tooLarge: 'This backup is too large for the cloud service.',
  refused: (status) => `The cloud backup service returned an error (${status}).`,
  studioUnread: 'The written sermons could not be read from this browser’s database, so no backup was sent. Reload the app and try again.',
  compress: (reason) => `The backup could not be compressed (${reason || 'unknown error'}). Nothing was sent.`,
  overLimit: (size) => `Your library backup is ${size}, which is over the cloud limit of about 19.1 MB. Use Backup (JSON) under Backup & data for a local copy.`,
  sent: (message) => '✅ Cloud backup complete' + (message ? ': ' + message : '.'),
  unchanged: '☁️ Already up to date. Nothing has changed since the last backup.',
  empty: 'There is nothing in the library to back up yet.',
  busy: 'A backup is already running.',
  phone: 'Cloud backups are sent from a computer. On a phone your changes travel with the device sync.',
  waitTask: 'Please wait, a cloud task is already running.',
  looking: '☁️ Looking for your backups…',
  noBackups: 'No cloud backups were found in your account yet.',
  cancelled: 'Recovery cancelled. Nothing was changed.',
  downloading: '⬇ Downloading the backup…',
  noData: 'The cloud service did not send the backup data. Nothing was changed.',
  noZipLib: 'This backup is a compressed .zip and the compression library (JSZip) is not loaded. Check your internet connection, reload the app and try again. Nothing was changed.',
  damagedFile: 'The saved backup file is damaged. Nothing was changed.',
  noEntry: 'The saved .zip does not contain a backup. Nothing was changed.',
  damagedJson: 'The recovered backup is damaged and was not restored. Nothing was changed.',
  notOurs: 'The recovered file is not a Velquora backup. Nothing was changed.',
  cannotRestore: 'This browser cannot restore automatically. Download the file with View Synced Files and use Import under Backup & data.',
};

const arr = (v) => (Array.isArray(v) ? v : []);
const str = (v) => (v === undefined || v === null ? '' : String(v));
const two = (n) => String(n).padStart(2, '0');
export const utf8Length = (text) => (typeof Buffer !== 'undefined' ? Buffer.byteLength(text) : new TextEncoder().encode(text).length);

// ---- payload and fingerprint ----------------------------------------------------------

// 53-bit string hash over UTF-16 code units (seed 0).
export function cyrb53(text, seed = 0) {
  let h1 = 0xdeadbeef ^ seed;
  let h2 = 0x41c6ce57 ^ seed;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 2654435761);
    h2 = Math.imul(h2 ^ c, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return 4294967296 * (2097151 & h2) + (h1 >>> 0);
}

export const fingerprint = (text) => cyrb53(text).toString(36) + '-' + text.length.toString(36);

// The account is part of the value, so another account's first run always sends.
export const compareValue = (fp, userId) => `${fp}|${ACCOUNT_ID}|${str(userId)}`;

export function hasRecords(data) {
  return ['sermons', 'churches', 'events', 'stories', 'projects'].some((k) => arr(data && data[k]).length > 0);
}

// The backup object of the library (sermons with their manuscripts attached) -> the
// payload object, with `exported` left empty; null for an empty library. Visits leave
// with the visited person's name only, whether or not they carry the visit flag.
export function payloadOf(data) {
  if (!isObj(data) || !hasRecords(data)) return null;
  const sermons = arr(data.sermons);
  const written = sermons.filter((s) => isObj(s) && isObj(s.studio));
  return {
    ...data,
    format: FORMAT,
    version: 2,
    exported: '',
    counts: { ...(isObj(data.counts) ? data.counts : {}), writtenSermons: written.length },
    events: arr(data.events).map((e) => reduceVisit(e)),
    writingStudio: {
      format: FORMAT, kind: 'writing-studio', version: 2,
      counts: { sermons: written.length },
      sermons: written.map((s) => ({ id: s.id, title: str(s.title), scripture: str(s.scripture), updated: Number(s.updated) || 0 })),
    },
  };
}

const EXPORTED_EMPTY = '"exported":""';

// Payload text, fingerprint and comparison value. The fingerprint is taken while
// `exported` is empty, so it changes only with the data; the time goes in after.
export function preparePayload(data, { userId = '', now = new Date() } = {}) {
  const p = payloadOf(data);
  if (!p) return null;
  const blank = JSON.stringify({ format: p.format, version: p.version, exported: '', ...p });
  const fp = fingerprint(blank);
  const at = blank.indexOf(EXPORTED_EMPTY);
  const text = blank.slice(0, at) + `"exported":${JSON.stringify(now.toISOString())}` + blank.slice(at + EXPORTED_EMPTY.length);
  return { text, fingerprint: fp, compare: compareValue(fp, userId), time: now.getTime() };
}

export function localStamp(d = new Date()) {
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}_${two(d.getHours())}-${two(d.getMinutes())}-${two(d.getSeconds())}`;
}

export const syncName = (d = new Date()) => 'tarnvesh-sync_' + localStamp(d);

// The file sent: the payload deflated into a one-entry ZIP, or the JSON itself when
// there is no ZIP library. Throws with the compression message.
export async function packFile(prep, JSZip, when = new Date(prep.time)) {
  const base = syncName(when);
  if (typeof JSZip !== 'function') {
    const size = utf8Length(JSON.stringify(prep.text)) + SIZE_SLACK;
    return { name: base + '.json', body: prep.text, type: 'application/json', size };
  }
  let bytes;
  try {
    const zip = new JSZip();
    zip.file(base + '.json', prep.text);
    bytes = await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE', compressionOptions: { level: 6 } });
  } catch (e) {
    throw new Error(MSG.compress(e && e.message));
  }
  return { name: base + '.zip', body: bytes, type: 'application/zip', size: bytes.byteLength + SIZE_SLACK };
}

export function sizeText(n) {
  const b = Math.max(0, Number(n) || 0);
  if (b < 1024) return `${b} bytes`;
  if (b < 1048576) return `${(b / 1024).toFixed(b < 10240 ? 1 : 0)} KB`;
  return `${(b / 1048576).toFixed(1)} MB`;
}

// A closing page's request outlives it only with keepalive, which browsers allow for
// small bodies alone.
export const keepaliveFits = (file) => file.size - SIZE_SLACK < KEEPALIVE_MAX;

export const overLimit = (file) => (file.size > LIMIT_BYTES ? MSG.overLimit(sizeText(file.size)) : '');

// ---- transport ------------------------------------------------------------------------

const TIMEOUT = { save: 120000, list: 45000, get: 120000 };

// QVXAccountBackup.call: {op: 'save', name, body, type} | {op: 'list'} | {op: 'get', id}.
// Settles with the reply's data, or throws with the message to show.
export function createBackupTransport(env) {
  const auth = () => env.auth();
  const online = () => (env.online ? env.online() : true);
  async function call(req) {
    const a = auth();
    if (!a || !a.signedIn()) throw new Error(MSG.signedOut);
    const op = req && req.op;
    let path;
    let body;
    let headers = {};
    if (op === 'save') {
      path = 'backup/save';
      body = req.body;
      headers = { 'content-type': req.type === 'application/json' ? 'application/json' : 'application/zip', 'x-qvx-file': str(req.name) };
    } else if (op === 'list') {
      path = 'backup/list';
      body = {};
    } else if (op === 'get') {
      path = 'backup/get';
      body = { id: str(req.id) };
    } else {
      throw new Error('Unknown backup request.');
    }
    for (let attempt = 0; ; attempt++) {
      const token = await a.getAccessToken();
      if (!token) throw new Error(MSG.signedOut);
      const r = await callBackend(env.fetch, env.base(), path, { body, token, headers, timeout: TIMEOUT[op], keepalive: req.keepalive === true });
      if (r.status === 401 && attempt === 0 && (await a.refresh())) continue;
      const d = isObj(r.data) ? r.data : {};
      const m = typeof d.message === 'string' ? d.message.trim() : '';
      if (r.status === 200 && d.status === 'success') return d;
      if (r.status === 0) throw new Error(r.timedOut ? SYNC_MSG.timeout : !online() ? SYNC_MSG.offline : SYNC_MSG.unreachable);
      if (r.status === 401) throw new Error(MSG.signedOut);
      if (r.status === 413) throw new Error(m || MSG.tooLarge);
      throw new Error(m || MSG.refused(r.status));
    }
  }
  return {
    ID: ACCOUNT_ID,
    on: () => { const a = auth(); return !!(a && a.signedIn()); },
    email: () => { const a = auth(); const v = a && a.session(); return v ? v.email : ''; },
    userId: () => { const a = auth(); const v = a && a.session(); return v ? v.userId : ''; },
    call,
  };
}

// ---- reading a backup back ------------------------------------------------------------

function base64Bytes(text) {
  const clean = text.replace(/^\s*data:[^,]*,/i, '').replace(/\s+/g, '');
  if (!clean || clean.length % 4 === 1 || /[^A-Za-z0-9+/=_-]/.test(clean)) return null;
  try {
    if (typeof Buffer !== 'undefined') return new Uint8Array(Buffer.from(clean, 'base64'));
    const bin = atob(clean.replace(/-/g, '+').replace(/_/g, '/'));
    const out = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
    return out;
  } catch {
    return null;
  }
}

const looksJson = (text) => /^\s*[[{]/.test(text);

// The payload text of a backup fetched back: JSON as it is, else a Base64 ZIP whose
// first ".json" entry is read with `unzip` (bytes -> [{name, text}]). Throws with the
// message to show.
export async function backupText(payload, unzip) {
  if (typeof payload !== 'string' || !payload) throw new Error(MSG.noData);
  if (looksJson(payload)) return payload;
  if (typeof unzip !== 'function') throw new Error(MSG.noZipLib);
  const bytes = base64Bytes(payload);
  if (!bytes) throw new Error(MSG.damagedFile);
  let entries;
  try {
    entries = await unzip(bytes);
  } catch (e) {
    if (e && e.code === 'too-large') throw new Error(e.message);
    throw new Error(MSG.damagedFile);
  }
  const hit = arr(entries).find((e) => e && /\.json$/i.test(str(e.name)));
  if (!hit) throw new Error(MSG.noEntry);
  return str(hit.text);
}

// The backup object to import, checked.
export function backupOf(text) {
  let data;
  try { data = JSON.parse(text); } catch { throw new Error(MSG.damagedJson); }
  if (!isObj(data) || data.format !== FORMAT) throw new Error(MSG.notOurs);
  return data;
}

// The raw bytes of a ".zip" fetched from the account (for saving the file itself).
export const zipBytesOf = (payload) => (typeof payload === 'string' && !looksJson(payload) ? base64Bytes(payload) : null);

// ---- synced files ---------------------------------------------------------------------

const SYNC_FILE = /^tarnvesh-sync_.*\.(zip|json)$/i;
const ANY_FILE = /\.(zip|json)$/i;
const NAME_TIME = /(\d{4})-(\d{2})-(\d{2})_(\d{2})-(\d{2})-(\d{2})/;

function timeOf(b) {
  const t = Date.parse(str(b.timestamp));
  if (Number.isFinite(t)) return t;
  const m = NAME_TIME.exec(str(b.fileName));
  if (!m) return 0;
  return new Date(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]).getTime() || 0;
}

// The account's list for "Synced files": our own backups (or, when there are none,
// every .zip and .json), newest first, ties by name in reverse.
export function syncedFiles(list) {
  const all = arr(list).filter((b) => isObj(b) && typeof b.fileName === 'string');
  const ours = all.filter((b) => SYNC_FILE.test(b.fileName));
  const pick = ours.length ? ours : all.filter((b) => ANY_FILE.test(b.fileName));
  return pick.map((b) => ({ ...b, time: timeOf(b) }))
    .sort((a, b) => b.time - a.time || (a.fileName < b.fileName ? 1 : a.fileName > b.fileName ? -1 : 0));
}

// Local copies grouped by version, newest first: [{key, time, files}].
export function versionsOf(files) {
  const m = new Map();
  for (const f of arr(files)) {
    if (!isObj(f)) continue;
    const key = f.versionId ? 'v' + f.versionId : 't' + f.created;
    const time = Number(f.versionId) || Number(f.created) || 0;
    if (!m.has(key)) m.set(key, { key, time, files: [] });
    m.get(key).files.push(f);
  }
  return [...m.values()].sort((a, b) => b.time - a.time || (a.key < b.key ? 1 : -1));
}

// Ids of the local copies past the newest `keep` versions.
export function pruneIds(files, keep = KEEP_VERSIONS) {
  return versionsOf(files).slice(keep).flatMap((v) => v.files.map((f) => f.id));
}

export function localId(now, random = Math.random) {
  let r = '';
  for (let i = 0; i < 5; i++) r += Math.floor(random() * 36).toString(36);
  return 'loc-' + now.toString(36) + r;
}

// The side menu's "Sync" light: {ok, title}.
export function lightState({ signedIn, on, failure, synced }, fmt = (ms) => new Date(ms).toISOString()) {
  if (!signedIn) return { ok: false, title: 'Cloud backup is not set up. Tap to sign in to your account.' };
  if (!on) return { ok: false, title: 'Cloud backup is off. Tap to turn it on.' };
  if (failure) return { ok: false, title: `The last cloud backup did not work: ${failure}` };
  if (!synced) return { ok: false, title: 'Cloud backup is on. Waiting for the first backup.' };
  return { ok: true, title: `Cloud backup is working. Last synced ${fmt(synced)}.` };
}

// ---- schedule ---------------------------------------------------------------------------

export const QUIET_MS = 20000;
export const QUIET_HIDDEN_MS = 1500;
export const CAP_MS = 120000;
export const AHEAD_MS = 4000;
export const BUSY_RETRY_MS = 3000;
export const START_DELAY_MS = 8000;
export const FLUSH_DELAY_MS = 600;
export const BLUR_GAP_MS = 30000;
export const FLUSH_REPEAT_MS = 2000;

export const retryDelay = (failures) => Math.min(15000 * 2 ** Math.max(0, failures - 1), 600000);

const LIFECYCLE = new Set(['close', 'hide', 'freeze', 'blur', 'online', 'start']);
const LEAVING = new Set(['close', 'hide', 'freeze']);
const AT_ONCE = new Set(['close', 'freeze', 'online']);

// env: now(), setTimeout, clearTimeout, on(), phone(), hidden(), pending(),
// setPending(bool), dirtyStored(), setDirty(bool), everSynced(), run({force, kind, seq})
// -> {status: 'sent'|'unchanged'|'empty'|'failed'|'skipped', message}, canBuildAhead(),
// buildAhead(seq) -> promise, onState(), onResult(result, kind).
export function createSchedule(env) {
  const T = { quiet: 0, cap: 0, retry: 0, ahead: 0, start: 0, flush: 0 };
  const due = { quiet: 0, cap: 0, retry: 0 };
  let seq = 0;
  let handled = 0;
  let failures = 0;
  let busy = false;
  let building = false;
  let queued = null;
  let lastFlushAt = -Infinity;
  let lastFlushSeq = -1;
  let lastFailure = '';
  const state = () => { try { if (env.onState) env.onState(); } catch { /* a repaint never stops the schedule */ } };

  function stop(name) {
    if (T[name]) env.clearTimeout(T[name]);
    T[name] = 0;
    if (name in due) due[name] = 0;
  }
  function set(name, ms, fn) {
    stop(name);
    T[name] = env.setTimeout(() => { T[name] = 0; if (name in due) due[name] = 0; fn(); }, ms);
    if (name in due) due[name] = env.now() + ms;
  }
  const floor = (ms) => (failures > 0 ? Math.max(ms, retryDelay(failures)) : ms);
  const unhandled = () => seq !== handled;

  function arm() {
    const quiet = env.hidden() ? QUIET_HIDDEN_MS : QUIET_MS;
    set('quiet', floor(quiet), fire);
    if (!T.cap) set('cap', floor(Math.max(CAP_MS, quiet)), fire);
    state();
  }

  function fire() {
    stop('quiet');
    stop('cap');
    stop('retry');
    if (env.on() && unhandled()) run('auto');
    else state();
  }

  function planAhead() {
    stop('ahead');
    set('ahead', AHEAD_MS, () => {
      if (!env.on() || env.phone() || !unhandled() || !env.canBuildAhead()) return;
      if (busy || building) { planAhead(); return; }
      building = true;
      Promise.resolve().then(() => env.buildAhead(seq)).catch(() => {}).finally(() => { building = false; });
    });
  }

  function change() {
    seq++;
    env.setDirty(true);
    if (env.on()) {
      arm();
      planAhead();
    }
  }

  async function run(kind = 'auto', { force = false } = {}) {
    if (env.phone()) return { status: 'skipped', message: MSG.phone };
    if (busy) {
      if (LIFECYCLE.has(kind)) {
        if (kind === 'close' || queued !== 'close') queued = kind;
      } else {
        set('retry', BUSY_RETRY_MS, fire);
      }
      return { status: 'busy', message: MSG.busy };
    }
    busy = true;
    const from = seq;
    state();
    let r;
    try {
      r = (await env.run({ force, kind, seq: from })) || { status: 'failed', message: 'The backup did not finish.' };
    } catch (e) {
      r = { status: 'failed', message: (e && e.message) || 'The backup did not finish.' };
    }
    busy = false;
    try { if (env.onResult) env.onResult(r, kind); } catch { /* a message never stops the schedule */ }
    if (r.status === 'failed') {
      failures++;
      lastFailure = r.message || '';
      if (!LEAVING.has(kind)) set('retry', retryDelay(failures), fire);
    } else {
      failures = 0;
      lastFailure = '';
      if (from > handled) handled = from;
      if (unhandled()) {
        if (env.on()) arm();
      } else {
        env.setDirty(false);
      }
    }
    state();
    if (queued) {
      const k = queued;
      queued = null;
      run(k);
    }
    return r;
  }

  function flush(kind) {
    if (!env.on() || env.phone()) return false;
    if (!unhandled() && !env.pending()) return false;
    const t = env.now();
    if (kind === 'blur' && t - lastFlushAt < BLUR_GAP_MS) return false;
    if (t - lastFlushAt < FLUSH_REPEAT_MS && seq === lastFlushSeq) {
      // Hidden, then closed: the waiting run starts now, before the page is gone.
      if (T.flush && AT_ONCE.has(kind)) { stop('flush'); run(kind); return true; }
      return false;
    }
    lastFlushAt = t;
    lastFlushSeq = seq;
    for (const n of ['quiet', 'cap', 'retry', 'ahead']) stop(n);
    env.setPending(true);
    if (AT_ONCE.has(kind)) run(kind);
    else set('flush', FLUSH_DELAY_MS, () => run(kind));
    return true;
  }

  function visible() {
    if (unhandled() && !T.quiet && !T.cap && !T.retry && !busy) set('retry', retryDelay(Math.max(1, failures)), fire);
  }

  function start() {
    if (env.dirtyStored()) seq++;
    if (!env.on()) return;
    if (unhandled()) arm();
    set('start', START_DELAY_MS, () => {
      if (env.on() && (env.pending() || unhandled() || !env.everSynced())) run('start');
    });
  }

  // Switched on: the timers for what is waiting, and a run.
  function switchedOn() {
    if (unhandled()) { arm(); planAhead(); }
  }

  function switchedOff() {
    for (const n of Object.keys(T)) stop(n);
    state();
  }

  return {
    change, run, flush, visible, start, switchedOn, switchedOff,
    seq: () => seq,
    handled: () => handled,
    busy: () => busy,
    failures: () => failures,
    lastFailure: () => lastFailure,
    nextAt: () => Math.min(...['quiet', 'cap', 'retry'].map((n) => due[n] || Infinity)),
  };
}
