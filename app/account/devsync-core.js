// Device sync, the pure part: the snapshot and its check, the record-by-record merge
// (newest edit wins, deletions travel as tombstones), and absorbing a snapshot into
// the local database and the Writing Studio store, which come in through `deps`.
import { isObj } from '../shell/util.js';
import { COLLECTIONS, SYNC, validId as dbValidId } from '../shell/localdb.js';

export const STATE_KEY = 'qvx_devsync_v1';
export const SNAP_APP = 'qvx-devsync';
export const MAX_LIVE = 20000;
// Tombstones do not count toward MAX_LIVE (years of deletions must not stop a sync),
// but the whole snapshot is still bounded.
export const MAX_ENTRIES = 400 * 500;
export const NOT_SYNC_FILE = 'That is not a sync file from this app.';

export const validId = (id) => dbValidId(id) && !(typeof id === 'string' && id.length > 200);
const key = (id) => (typeof id === 'number' ? 'n:' : 's:') + id;
const idText = (id) => String(id);
export const isTomb = (r) => r.sync_status === SYNC.DELETED;
const timeOf = (r) => { const u = Number(r && r.updated_at); return Number.isFinite(u) ? u : 0; };

export function withoutSync(r) {
  const o = {};
  for (const k of Object.keys(r)) if (k !== 'sync_status' && k !== 'updated_at' && k !== 'deleted_at') o[k] = r[k];
  return o;
}

// JSON text with keys in sorted order, so two copies of a record compare equal however
// their keys were ordered on the way (the service stores them sorted). Depth-limited:
// deeper parts are compared as plain JSON text.
export function stableText(v, depth = 0) {
  if (v === null || typeof v !== 'object' || depth > 48) return JSON.stringify(v) ?? 'null';
  if (Array.isArray(v)) return '[' + v.map((x) => stableText(x, depth + 1)).join(',') + ']';
  const keys = Object.keys(v).filter((k) => v[k] !== undefined).sort();
  return '{' + keys.map((k) => JSON.stringify(k) + ':' + stableText(v[k], depth + 1)).join(',') + '}';
}

// Throws NOT_SYNC_FILE unless `s` is a snapshot this app can merge.
export function checkSnapshot(s) {
  const bad = () => { throw new Error(NOT_SYNC_FILE); };
  if (!isObj(s) || s.app !== SNAP_APP || s.v !== 1 || !isObj(s.cols)) bad();
  let live = 0;
  let all = 0;
  for (const [c, list] of Object.entries(s.cols)) {
    if (!COLLECTIONS.includes(c) || !Array.isArray(list)) bad();
    all += list.length;
    for (const r of list) if (isObj(r) && !isTomb(r)) live++;
  }
  if (live > MAX_LIVE || all > MAX_ENTRIES) bad();
  if (s.studio !== undefined && !Array.isArray(s.studio)) bad();
  if (Array.isArray(s.studio) && s.studio.length > MAX_ENTRIES) bad();
  return s;
}

// Pure merge of `incoming` ({cols, studio}) into `local` ({cols, studio}).
// Returns {take: {collection: records}, changed, studioPut: entries, studioDel: ids}.
export function merge(local, incoming, { adopt = false, now = Date.now() } = {}) {
  const take = {};
  let changed = 0;
  const dead = new Set();
  for (const c of COLLECTIONS) {
    const mine = new Map();
    for (const r of (local.cols && local.cols[c]) || []) if (isObj(r) && validId(r.id)) mine.set(key(r.id), r);
    const theirs = new Map();
    for (const r of (incoming.cols && incoming.cols[c]) || []) if (isObj(r) && validId(r.id)) theirs.set(key(r.id), r);
    const out = [];
    const after = new Map(mine);
    for (const [k, r] of theirs) {
      const l = mine.get(k);
      if (!l) {
        out.push(r);
        after.set(k, r);
        if (!isTomb(r)) changed++;
        continue;
      }
      if (timeOf(r) <= timeOf(l)) continue; // ties keep the local copy
      const differs = isTomb(r) !== isTomb(l) || (!isTomb(r) && stableText(withoutSync(r)) !== stableText(withoutSync(l)));
      if (!differs) continue;
      out.push(r);
      after.set(k, r);
      changed++;
    }
    if (adopt) {
      for (const [k, l] of mine) {
        if (theirs.has(k) || isTomb(l)) continue;
        const t = { id: l.id, sync_status: SYNC.DELETED, updated_at: now, deleted_at: now };
        out.push(t);
        after.set(k, t);
        changed++;
      }
    }
    if (out.length) take[c] = out;
    if (c === 'sermons') for (const r of after.values()) if (isTomb(r)) dead.add(idText(r.id));
  }

  const studioPut = [];
  const studioDel = [];
  const mineS = new Map();
  for (const e of local.studio || []) if (isObj(e) && validId(e.id)) mineS.set(idText(e.id), e);
  for (const e of incoming.studio || []) {
    if (!isObj(e) || !validId(e.id) || !isObj(e.studio) || dead.has(idText(e.id))) continue;
    const l = mineS.get(idText(e.id));
    const u = Number(e.u) || 0;
    if (!l || (u > (Number(l.u) || 0) && stableText(e.studio) !== stableText(l.studio))) {
      studioPut.push(e);
      changed++;
    }
  }
  for (const [k, e] of mineS) if (dead.has(k)) studioDel.push(e.id);
  return { take, changed, studioPut, studioDel };
}

// deps: localdb (LocalDB), studio ({all, put, del}), state ({get, set}), now().
// opts: {live, adopt}. Settles with {changed}.
export async function absorb(deps, snap, opts = {}) {
  checkSnapshot(snap);
  const st = deps.state.get();
  const adopt = typeof opts.adopt === 'boolean' ? opts.adopt
    // Only a phone's first, complete download from the account replaces its library:
    // an incomplete one could tombstone records the account still holds.
    : st.kind === 'phone' && !st.adopted && !st.everPc && snap.deviceId !== st.deviceId && snap.complete === true;
  const now = deps.now();
  const cols = await deps.localdb.exportAll();
  if (!cols) throw new Error('The local database is not available.');
  const studio = await deps.studio.all();
  const m = merge({ cols, studio }, snap, { adopt, now });
  const mark = () => deps.state.set({ lastPullAt: now, lastRemoteAt: Number(snap.savedAt) || now, adopted: st.adopted || adopt });
  if (!m.changed && !m.studioDel.length) {
    mark();
    return { changed: 0 };
  }
  if (opts.live) deps.localdb.freeze(true);
  try {
    await deps.localdb.applyRemote(m.take);
    for (const e of m.studioPut) await deps.studio.put({ id: e.id, studio: e.studio, u: Number(e.u) || now });
    for (const id of m.studioDel) await deps.studio.del(id);
  } catch (e) {
    if (opts.live) deps.localdb.freeze(false);
    throw e;
  }
  mark();
  return { changed: m.changed };
}

// The snapshot of everything stored here, or null without a local database.
export async function makeSnapshot(deps) {
  const cols = await deps.localdb.exportAll();
  if (!cols) return null;
  const st = deps.state.get();
  const studio = [];
  for (const e of await deps.studio.all()) {
    if (isObj(e) && validId(e.id) && isObj(e.studio)) studio.push({ id: e.id, studio: e.studio, u: Number(e.u) || 0 });
  }
  return { v: 1, app: SNAP_APP, deviceId: st.deviceId, deviceKind: st.kind, savedAt: deps.now(), cols, studio };
}

// ---- device state ---------------------------------------------------------------

export function newDeviceId(now, random = Math.random) {
  let r = '';
  for (let i = 0; i < 8; i++) r += Math.floor(random() * 36).toString(36);
  return 'dv_' + now.toString(36) + r;
}

export function cleanState(raw, { kind, now, random }) {
  const o = isObj(raw) ? raw : {};
  const num = (v) => (Number.isFinite(v) && v > 0 ? v : 0);
  const keep = typeof o.deviceId === 'string' && /^dv_[a-z0-9]{6,40}$/.test(o.deviceId);
  return {
    deviceId: keep ? o.deviceId : newDeviceId(now, random),
    kind: keep && (o.kind === 'pc' || o.kind === 'phone') ? o.kind : kind,
    lastPullAt: num(o.lastPullAt),
    lastPushAt: num(o.lastPushAt),
    lastRemoteAt: num(o.lastRemoteAt),
    adopted: o.adopted === true,
    dirty: o.dirty === true,
    everPc: o.everPc === true || kind === 'pc',
  };
}

// ---- leaving ---------------------------------------------------------------------

// The snapshot to upload when the page is left, made without reading the database (a
// closing page has no time for that): the ready snapshot with the records and Studio
// entries stored since laid over it. Without a ready snapshot it holds only those and
// is marked partial, so the upload does not count as covering everything.
// recent: {cols: {collection: [stored records]}, studio: [entries]}.
export function overlaySnapshot(base, recent, { deviceId, kind, now }) {
  const cols = {};
  for (const c of COLLECTIONS) {
    const mine = (recent.cols && recent.cols[c]) || [];
    const list = base && base.cols && Array.isArray(base.cols[c]) ? base.cols[c] : [];
    if (!mine.length) { if (base) cols[c] = list; continue; }
    const newer = new Map(mine.map((r) => [key(r.id), r]));
    const out = list.map((r) => (isObj(r) && newer.has(key(r.id)) ? newer.get(key(r.id)) : r));
    const have = new Set(list.filter(isObj).map((r) => key(r.id)));
    for (const [k, r] of newer) if (!have.has(k)) out.push(r);
    cols[c] = out;
  }
  const entries = new Map(((base && base.studio) || []).map((e) => [idText(e.id), e]));
  for (const e of recent.studio || []) if (isObj(e) && validId(e.id) && isObj(e.studio)) entries.set(idText(e.id), { id: e.id, studio: e.studio, u: Number(e.u) || 0 });
  const snap = { v: 1, app: SNAP_APP, deviceId, deviceKind: kind, savedAt: now, cols, studio: [...entries.values()] };
  if (!base) snap.partial = true;
  return snap;
}
