// The sync transport: turns the account's records on the service into snapshots and
// back. Downloads follow the service's cursors from where the last one ended; uploads
// send what changed since the last one, in batches the service accepts. Pure: the
// session, fetch, storage and the local records come in through `env`.
import { isObj } from '../shell/util.js';
import { callBackend } from './backend-core.js';
import { COLLECTIONS, SYNC } from '../shell/localdb.js';
import { SNAP_APP, validId, withoutSync, isTomb } from './devsync-core.js';

export const STATE_KEY = 'qvx_supasync_v1';
export const PAGE_LIMIT = { records: 500, studio: 20 };
export const MAX_PAGES = 400;
export const OVERLAP_DOWN_MS = 5 * 60 * 1000;
export const OVERLAP_UP_MS = 60 * 1000;
export const MAX_ITEM = 250000;
export const MAX_DOC = 1900000;
export const BATCH = { records: 500, studio: 50, bytes: 4194304 };
export const KEEPALIVE_MAX = 60000;
export const MSG = {
  signedOut: 'Sign in to your account (Profile › Account) to sync between devices.',
  noToken: 'Please sign in again (Profile › Account).',
  timeout: 'The service took too long to answer. Please try again later.',
  offline: 'This device appears to be offline.',
  unreachable: 'Could not reach the service. Please try again later.',
  unfinished: 'The upload did not finish.',
};

const bytes = (text) => (typeof Buffer !== 'undefined' ? Buffer.byteLength(text) : new TextEncoder().encode(text).length);

export const isVisit = (ev) => isObj(ev) && (ev.visit === true || isObj(ev.visit_info));

// What of a visit may leave the device: the visited person's name, nothing else.
export function reduceVisit(data) {
  if (!isVisit(data)) return data;
  const out = { ...data };
  delete out.notes;
  const who = isObj(data.visit_info) && typeof data.visit_info.who === 'string' ? data.visit_info.who.trim() : '';
  out.visit_info = { who };
  return out;
}

// An incoming visit keeps the details written on this device.
export function keepVisitDetails(incoming, local) {
  if (!isVisit(incoming) || !isVisit(local)) return incoming;
  const out = { ...incoming };
  const lv = isObj(local.visit_info) ? local.visit_info : {};
  const who = isObj(incoming.visit_info) && typeof incoming.visit_info.who === 'string' && incoming.visit_info.who.trim();
  out.visit_info = { ...lv, ...(who ? { who: incoming.visit_info.who } : {}) };
  const notes = typeof incoming.notes === 'string' ? incoming.notes : '';
  if (!notes && typeof local.notes === 'string' && local.notes) out.notes = local.notes;
  return out;
}

// Cuts items into batches of at most `count` items and `max` bytes (the JSON texts'
// sizes plus commas); an item alone is never split.
export function batches(items, count, max = BATCH.bytes) {
  const out = [];
  let cur = [];
  let size = 2;
  for (const it of items) {
    if (cur.length && (cur.length >= count || size + it.size + 1 > max)) {
      out.push({ items: cur, size });
      cur = [];
      size = 2;
    }
    cur.push(it);
    size += it.size + (cur.length > 1 ? 1 : 0);
  }
  if (cur.length) out.push({ items: cur, size });
  return out;
}

export function createTransport(env) {
  const now = env.now || (() => Date.now());
  const con = env.console || console;
  const storage = () => { try { return env.storage ? env.storage() : null; } catch { return null; } };
  let kept = null; // cursors of the last download, waiting for commit

  function readState() {
    let o = null;
    const ls = storage();
    try { o = ls ? JSON.parse(ls.getItem(STATE_KEY) || 'null') : null; } catch { o = null; }
    return isObj(o) ? o : {};
  }
  function writeState(o) {
    const ls = storage();
    try { if (ls) ls.setItem(STATE_KEY, JSON.stringify(o)); } catch { /* next run repeats the work */ }
  }
  const userId = () => { const v = env.auth().session(); return v ? v.userId : ''; };
  // The state of the signed-in account; another account starts afresh.
  function stateFor(user) {
    const st = readState();
    if (st.user === user) return st;
    const fresh = { user };
    writeState(fresh);
    return fresh;
  }

  async function request(path, body, { keepalive = false } = {}) {
    const timeout = path === 'sync/push-studio' ? 90000 : 45000;
    const auth = env.auth();
    for (let attempt = 0; ; attempt++) {
      const token = await auth.getAccessToken();
      if (!token) return { ok: false, status: 401, error: 'signed-out', message: MSG.noToken };
      const headers = typeof body === 'string' ? { 'content-type': 'application/json' } : {};
      const r = await callBackend(env.fetch, env.base(), path, { body, token, timeout, keepalive, headers });
      if (r.status === 401 && attempt === 0 && (await auth.refresh())) continue;
      if (r.status === 200) return { ok: true, json: isObj(r.data) ? r.data : {} };
      if (r.status === 0) {
        const message = r.timedOut ? MSG.timeout : env.online && !env.online() ? MSG.offline : MSG.unreachable;
        return { ok: false, status: 0, error: r.timedOut ? 'timeout' : 'offline', message };
      }
      const d = isObj(r.data) ? r.data : {};
      const message = typeof d.message === 'string' && d.message.trim() ? d.message : `The service refused this request (${r.status}).`;
      return { ok: false, status: r.status, error: typeof d.error === 'string' && d.error ? d.error : 'error', message };
    }
  }

  // Every page from `since` on: {list, last, epoch, complete}.
  async function pullAll(path, listKey, limit, since) {
    const list = [];
    let after = null;
    let last = null;
    let epoch = null;
    let more = true;
    let pages = 0;
    while (more && pages < MAX_PAGES) {
      const body = { limit };
      if (since !== undefined) body.since = since;
      if (after) body.after = after;
      const r = await request(path, body);
      if (!r.ok) throw Object.assign(new Error(r.message), { code: r.error });
      pages++;
      const got = Array.isArray(r.json[listKey]) ? r.json[listKey] : [];
      if (epoch === null && Number.isFinite(r.json.epoch)) epoch = r.json.epoch;
      for (const x of got) list.push(x);
      if (isObj(r.json.last)) last = r.json.last;
      after = r.json.last;
      more = r.json.more === true && got.length > 0;
    }
    return { list, last, epoch, complete: !more };
  }

  const cursorOf = (last, old) => {
    const t = last && typeof last.t === 'string' ? Date.parse(last.t) : NaN;
    return Number.isFinite(t) ? t : old;
  };

  async function download() {
    const user = userId();
    if (!user || !env.auth().signedIn()) return null;
    const st = stateFor(user);
    const since = (c) => (Number.isFinite(c) && c > 0 ? new Date(c - OVERLAP_DOWN_MS).toISOString() : undefined);
    const recs = await pullAll('sync/pull', 'items', PAGE_LIMIT.records, since(st.cursor));
    const docs = await pullAll('sync/pull-studio', 'docs', PAGE_LIMIT.studio, since(st.scursor));
    const epoch = recs.epoch ?? docs.epoch;
    if (epoch !== null && epoch !== (Number.isFinite(st.epoch) ? st.epoch : 0)) {
      // The service's copy was cleared: the next upload sends everything.
      writeState({ ...stateFor(user), epoch, pushedAt: 0, spushedAt: 0 });
    }
    kept = { user, cursor: cursorOf(recs.last, st.cursor), scursor: cursorOf(docs.last, st.scursor) };
    if (!recs.list.length && !docs.list.length) {
      commit();
      return null;
    }
    const cols = {};
    for (const c of COLLECTIONS) cols[c] = [];
    const liveEvents = [];
    for (const it of recs.list) {
      if (!isObj(it) || !COLLECTIONS.includes(it.c)) continue;
      const data = isObj(it.data) ? it.data : null;
      const id = data && validId(data.id) ? data.id : it.id;
      if (!validId(id)) continue;
      const u = Number(it.u) || 0;
      if (it.deleted === true || !data) {
        cols[it.c].push({ id, sync_status: SYNC.DELETED, updated_at: u, deleted_at: u });
      } else {
        const rec = { ...withoutSync(data), id, sync_status: SYNC.SYNCED, updated_at: u };
        cols[it.c].push(rec);
        if (it.c === 'events' && isVisit(rec)) liveEvents.push(rec);
      }
    }
    if (liveEvents.length && env.localRecords) {
      const mine = await env.localRecords('events', liveEvents.map((r) => r.id));
      const repl = new Map();
      for (const r of liveEvents) {
        const l = mine.get(String(r.id));
        if (l && !isTomb(l)) repl.set(r, keepVisitDetails(r, l));
      }
      if (repl.size) cols.events = cols.events.map((r) => repl.get(r) || r);
    }
    const studio = [];
    const liveDocs = docs.list.filter((d) => isObj(d) && d.deleted !== true && isObj(d.studio) && validId(d.id));
    const sermons = liveDocs.length && env.localRecords ? await env.localRecords('sermons', liveDocs.map((d) => d.id)) : new Map();
    for (const d of liveDocs) {
      const s = sermons.get(String(d.id));
      studio.push({ id: s && typeof s.id === 'number' ? s.id : d.id, studio: d.studio, u: Number(d.u) || 0 });
    }
    return {
      v: 1, app: SNAP_APP, deviceId: 'account', deviceKind: 'cloud', savedAt: now(), cols, studio,
      // A first download that fetched every page: the only kind a phone may adopt.
      complete: !(st.cursor > 0) && !(st.scursor > 0) && recs.complete && docs.complete,
    };
  }

  function commit() {
    if (!kept) return;
    const st = readState();
    if (st.user === kept.user) writeState({ ...st, cursor: kept.cursor, scursor: kept.scursor });
    kept = null;
  }

  async function upload(snap, { leaving = false } = {}) {
    const user = userId();
    if (!user || !env.auth().signedIn()) return { ok: false, reason: 'signed-out', message: MSG.signedOut };
    const st = stateFor(user);
    const from = (Number(st.pushedAt) || 0) - OVERLAP_UP_MS;
    const sfrom = (Number(st.spushedAt) || 0) - OVERLAP_UP_MS;
    const items = [];
    let skipped = 0;
    for (const c of COLLECTIONS) {
      for (const r of (snap.cols && snap.cols[c]) || []) {
        if (!isObj(r) || !validId(r.id) || !((Number(r.updated_at) || 0) >= from)) continue;
        const u = Number(r.updated_at) || 0;
        const item = isTomb(r)
          ? { c, id: r.id, u, deleted: true }
          : { c, id: r.id, u, deleted: false, data: c === 'events' ? reduceVisit(withoutSync(r)) : withoutSync(r) };
        const text = JSON.stringify(item);
        const size = bytes(text);
        if (size > MAX_ITEM) {
          skipped++;
          con.warn(`Device sync: ${c} record ${r.id} (${size} bytes) is too large to sync; it stays on this device.`);
          continue;
        }
        items.push({ text, size });
      }
    }
    const docs = [];
    for (const e of snap.studio || []) {
      if (!isObj(e) || !validId(e.id) || !isObj(e.studio) || !((Number(e.u) || 0) >= sfrom)) continue;
      const text = JSON.stringify({ id: e.id, studio: e.studio, u: Number(e.u) || 0 });
      const size = bytes(text);
      if (size > MAX_DOC) {
        skipped++;
        con.warn(`Device sync: the manuscript of sermon ${e.id} (${size} bytes) is too large to sync; it stays on this device.`);
        continue;
      }
      docs.push({ text, size });
    }
    const device = String(snap.deviceId || '');
    let written = 0;
    let sent = 0;
    const jobs = [];
    for (const b of batches(items, BATCH.records)) jobs.push(['sync/push', 'items', b]);
    for (const b of batches(docs, BATCH.studio)) jobs.push(['sync/push-studio', 'docs', b]);
    const send = async ([path, key, b]) => {
      // Built from the JSON texts already made, so each record is serialised once.
      const body = `{"device":${JSON.stringify(device)},"${key}":[${b.items.map((x) => x.text).join(',')}]}`;
      const r = await request(path, body, { keepalive: leaving && b.size < KEEPALIVE_MAX });
      if (!r.ok) return r;
      written += Number(r.json.written) || 0;
      sent += b.items.length;
      return null;
    };
    let failed = null;
    if (leaving) {
      // A closing page has time only to start its requests: all of them at once.
      failed = (await Promise.all(jobs.map(send))).find(Boolean) || null;
    } else {
      for (const j of jobs) if ((failed = await send(j))) break;
    }
    if (failed) return { ok: false, reason: failed.error || 'error', message: failed.message || MSG.unfinished };
    // A partial snapshot (made in haste while closing) does not cover everything.
    if (userId() === user && !snap.partial) {
      const cur = readState();
      if (cur.user === user) writeState({ ...cur, pushedAt: snap.savedAt, spushedAt: snap.savedAt });
    }
    return { ok: true, sent, skipped, written };
  }

  return {
    ready: () => { const a = env.auth(); return !!(a && a.signedIn()); },
    download,
    commit,
    upload,
  };
}
