// LocalDB: the library's indexed database "tv_local".
//
// The library hands over whole in-memory lists; LocalDB diffs each list against a
// snapshot of what it last stored and writes only changed records, tombstones for
// removed ones and the list order. Every stored record carries sync_status and
// updated_at so sync and backup can find what to send. When the indexed database is
// unusable the older localStorage keys are used instead, so the app keeps working.
//
// createLocalDB(env) builds an instance from its surroundings (Node tests pass
// fake-indexeddb and a fake clock); the page publishes window.LocalDB at import.
import { isObj } from './util.js';

export const COLLECTIONS = Object.freeze(['sermons', 'churches', 'categories', 'stories', 'events', 'projects', 'series']);
export const OLD_KEYS = Object.freeze({
  sermons: 'sermons_v1', churches: 'churches_v1', categories: 'cats_v1', stories: 'stories_v1',
  events: 'events_v1', projects: 'projects_v1', series: 'series_v1',
});
export const SYNC = Object.freeze({ SYNCED: 'synced', PENDING: 'pending', DELETED: 'deleted' });

const DB_NAME = 'tv_local';
const DB_VERSION = 1;
const META = 'meta';
const MIGRATED = 'migrated_v1';
const SEP = '\u0001';
// Marks a snapshot entry whose write was lost; never equal to a JSON text, so the
// next save writes that record again.
const DIRTY = '\u0000unsaved';
const YEAR_2000 = 946684800000;
const YEAR_2100 = 4102444800000;

export function validId(id) {
  return (typeof id === 'string' && id !== '') || (typeof id === 'number' && Number.isFinite(id));
}

function hasSyncFields(r) {
  return 'sync_status' in r || 'updated_at' in r || 'deleted_at' in r;
}

function withoutSync(r) {
  if (!hasSyncFields(r)) return r;
  const o = {};
  for (const k of Object.keys(r)) if (k !== 'sync_status' && k !== 'updated_at' && k !== 'deleted_at') o[k] = r[k];
  return o;
}

function reqP(req) {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function txDone(tx) {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onabort = () => reject(tx.error || new Error('The local database could not save.'));
    tx.onerror = () => {}; // the abort that follows carries the outcome
  });
}

export function createLocalDB(env) {
  const idb = env.indexedDB;
  const con = env.console || console;
  const now = env.now || (() => Date.now());
  const storage = () => { try { return env.localStorage ? env.localStorage() : null; } catch { return null; } };

  let mode = 'opening';
  let db = null;
  let frozen = false;
  const holds = [];
  const inflight = new Set();
  // Per collection: Map id -> JSON text as stored, and the stored order text.
  const snap = new Map(COLLECTIONS.map((c) => [c, new Map()]));
  const order = new Map(COLLECTIONS.map((c) => [c, '']));
  // Until the first loadAll the stored order is unknown here; a save before it (a
  // record added while the library still loads) must not overwrite that order.
  let loaded = false;

  const api = {
    collections: COLLECTIONS,
    SYNC,
    onError: null,
    mode: () => mode,
  };

  function newId() {
    const c = env.crypto;
    if (c && typeof c.randomUUID === 'function') return c.randomUUID();
    return 'id-' + now().toString(36) + '-' + Math.random().toString(36).slice(2, 10).padEnd(8, '0');
  }

  function reportError(err) {
    const f = api.onError;
    if (typeof f === 'function') {
      try { f(err); } catch (e) { con.error(e); }
    }
  }

  // The hook hears the collection and the records as stored (tombstones included), so
  // a listener can keep them without reading the database again.
  function changed(collection, records) {
    const f = env.changeHook ? env.changeHook() : null;
    if (typeof f === 'function') {
      try { f(collection, records); } catch (e) { con.error(e); }
    }
  }

  function readOld(collection) {
    const ls = storage();
    let list = [];
    try {
      const v = ls ? JSON.parse(ls.getItem(OLD_KEYS[collection]) || 'null') : null;
      if (Array.isArray(v)) list = v;
    } catch { /* unreadable JSON is an empty list */ }
    return list.filter(isObj);
  }

  async function firstStartCopy() {
    const tx0 = db.transaction(META, 'readonly');
    const done = await reqP(tx0.objectStore(META).get(MIGRATED));
    if (done !== undefined) return;
    const lists = {};
    for (const c of COLLECTIONS) {
      const seen = new Set();
      lists[c] = [];
      for (const r0 of readOld(c)) {
        const r = { ...withoutSync(r0) };
        if (!validId(r.id)) r.id = newId();
        if (seen.has(r.id)) continue; // the first of a repeated id wins, as in save
        seen.add(r.id);
        lists[c].push(r);
      }
    }
    const t = now();
    const tx = db.transaction([...COLLECTIONS, META], 'readwrite');
    const finished = txDone(tx);
    const counts = {};
    for (const c of COLLECTIONS) {
      const store = tx.objectStore(c);
      for (const r of lists[c]) {
        const u = typeof r.updated === 'number' && r.updated > YEAR_2000 && r.updated < YEAR_2100 ? r.updated : t;
        store.put({ ...r, sync_status: SYNC.PENDING, updated_at: u });
      }
      tx.objectStore(META).put(lists[c].map((r) => r.id), 'order:' + c);
      counts[c] = lists[c].length;
    }
    tx.objectStore(META).put({ at: t, counts }, MIGRATED);
    await finished;
  }

  async function open() {
    if (!idb) throw new Error('IndexedDB is not available');
    db = await new Promise((resolve, reject) => {
      let req;
      try { req = idb.open(DB_NAME, DB_VERSION); } catch (e) { reject(e); return; }
      req.onupgradeneeded = () => {
        const d = req.result;
        for (const c of COLLECTIONS) {
          if (d.objectStoreNames.contains(c)) continue;
          const s = d.createObjectStore(c, { keyPath: 'id' });
          s.createIndex('sync_status', 'sync_status', { unique: false });
          s.createIndex('updated_at', 'updated_at', { unique: false });
        }
        if (!d.objectStoreNames.contains(META)) d.createObjectStore(META);
      };
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error || new Error('could not open the local database'));
      req.onblocked = () => {};
    });
    db.onversionchange = () => {
      try { db.close(); } catch { /* already closed */ }
      db = null;
      mode = 'closed';
    };
    await firstStartCopy();
    if (mode === 'opening') mode = 'idb';
  }

  const readyP = open().catch((e) => {
    if (db) { try { db.close(); } catch { /* ignore */ } db = null; }
    mode = 'legacy';
    con.warn('LocalDB: using localStorage instead (' + ((e && e.message) || String(e)) + ')');
  });
  api.ready = () => readyP;

  const live = () => mode === 'idb' && db;

  api.hold = (p, limit = 8000) => {
    const lim = Number.isFinite(limit) && limit >= 0 ? limit : 8000;
    let timer;
    holds.push(Promise.race([
      Promise.resolve(p).then(() => {}, () => {}),
      new Promise((r) => { timer = setTimeout(r, lim); }),
    ]).then(() => clearTimeout(timer)));
  };

  function parsed() {
    const doc = env.document;
    if (!doc || doc.readyState !== 'loading') return Promise.resolve();
    return new Promise((r) => doc.addEventListener('DOMContentLoaded', () => r(), { once: true }));
  }

  api.loadAll = async () => {
    await readyP;
    await parsed();
    for (let n = 0; n < holds.length;) {
      const upto = holds.length;
      await Promise.all(holds.slice(n, upto));
      n = upto;
    }
    const out = {};
    if (!live()) {
      for (const c of COLLECTIONS) out[c] = readOld(c);
      loaded = true;
      return out;
    }
    const tx = db.transaction([...COLLECTIONS, META], 'readonly');
    const reads = COLLECTIONS.map((c) => Promise.all([
      reqP(tx.objectStore(c).getAll()),
      reqP(tx.objectStore(META).get('order:' + c)),
    ]));
    const res = await Promise.all(reads);
    COLLECTIONS.forEach((c, i) => {
      const [all, ord] = res[i];
      const pos = new Map();
      if (Array.isArray(ord)) ord.forEach((id, j) => { if (!pos.has(id)) pos.set(id, j); });
      const listed = [];
      const rest = []; // getAll returns key order already
      for (const r of all) {
        if (!r || r.sync_status === SYNC.DELETED) continue;
        (pos.has(r.id) ? listed : rest).push(r);
      }
      listed.sort((a, b) => pos.get(a.id) - pos.get(b.id));
      const list = listed.concat(rest).map(withoutSync);
      const m = new Map();
      for (const r of list) m.set(r.id, JSON.stringify(r));
      snap.set(c, m);
      order.set(c, list.map((r) => r.id).join(SEP));
      out[c] = list;
    });
    loaded = true;
    return out;
  };

  api.save = (collection, list, convert) => {
    if (frozen) return true;
    if (!COLLECTIONS.includes(collection)) {
      con.warn('LocalDB: unknown collection ' + collection);
      return false;
    }
    const items = Array.isArray(list) ? list : [];
    const toRecord = (item) => (typeof convert === 'function' ? convert(item) : item);
    if (mode === 'legacy') {
      // The old key holds the whole list: writing a partial list before the first load
      // would drop every stored record. The library saves again once it has merged.
      if (!loaded) return true;
      try {
        const ls = storage();
        if (!ls) throw new Error('localStorage is not available');
        ls.setItem(OLD_KEYS[collection], JSON.stringify(items.map(toRecord)));
        return true;
      } catch (e) {
        reportError(e);
        return false;
      }
    }
    if (!live()) {
      con.warn('LocalDB: not ready, skipped a save of ' + collection);
      // A refused save loses the change unless the user hears of it.
      const err = new Error(mode === 'closed'
        ? 'This window can no longer save: Velquora was opened in another window with a newer version. Reload this window to go on.'
        : 'The local database is not ready yet.');
      if (mode === 'closed') err.name = 'ClosedError';
      reportError(err);
      return false;
    }
    const sm = snap.get(collection);
    const seen = new Set();
    const ids = [];
    const writes = [];
    for (const item of items) {
      if (!isObj(item)) continue;
      let rec = toRecord(item);
      if (!isObj(rec)) continue;
      if (!validId(rec.id)) {
        item.id = newId();
        rec = toRecord(item);
        if (!isObj(rec) || !validId(rec.id)) continue;
      }
      rec = withoutSync(rec);
      if (seen.has(rec.id)) continue;
      seen.add(rec.id);
      ids.push(rec.id);
      const text = JSON.stringify(rec);
      if (sm.get(rec.id) !== text) writes.push([rec, text]);
    }
    const deletions = [];
    for (const id of sm.keys()) if (!seen.has(id)) deletions.push(id);
    const newOrder = ids.join(SEP);
    const oldOrder = order.get(collection);
    const orderChanged = loaded && newOrder !== oldOrder;
    if (!writes.length && !deletions.length && !orderChanged) return true;

    const prev = new Map(); // id -> previous snapshot text (undefined: absent)
    const t = now();
    const stored = [];
    let tx;
    try {
      tx = db.transaction([collection, META], 'readwrite');
      const store = tx.objectStore(collection);
      for (const [rec, text] of writes) {
        prev.set(rec.id, sm.get(rec.id));
        const row = { ...rec, sync_status: SYNC.PENDING, updated_at: t };
        store.put(row);
        stored.push(row);
        sm.set(rec.id, text);
      }
      for (const id of deletions) {
        prev.set(id, sm.get(id));
        const row = { id, sync_status: SYNC.DELETED, updated_at: t, deleted_at: t };
        store.put(row);
        stored.push(row);
        sm.delete(id);
      }
      if (orderChanged) {
        tx.objectStore(META).put(ids, 'order:' + collection);
        order.set(collection, newOrder);
      }
    } catch (e) {
      try { if (tx) tx.abort(); } catch { /* not started */ }
      for (const [id, text] of prev) {
        if (text === undefined) sm.delete(id); else sm.set(id, text);
      }
      order.set(collection, oldOrder);
      reportError(e);
      return false;
    }
    const p = txDone(tx).then(() => {
      changed(collection, stored);
      return true;
    }, (err) => {
      // Lost: make the next save write these records, deletions and order again.
      for (const [id, text] of prev) {
        if (text === undefined) sm.delete(id); else sm.set(id, DIRTY);
      }
      if (orderChanged && order.get(collection) === newOrder) order.set(collection, DIRTY);
      reportError(err || new Error('The local database could not save.'));
      return false;
    });
    inflight.add(p);
    p.finally(() => inflight.delete(p));
    return true;
  };

  // Resolves once every write started so far has settled (stored, or reported
  // through onError), so a caller can tell the user the real outcome.
  api.flush = async () => {
    while (inflight.size) await Promise.all([...inflight]);
  };

  api.pending = async (collection) => {
    if (!live()) return [];
    const cols = collection === undefined ? COLLECTIONS : COLLECTIONS.filter((c) => c === collection);
    if (!cols.length) return [];
    const tx = db.transaction(cols, 'readonly');
    const out = [];
    for (const c of cols) {
      const idx = tx.objectStore(c).index('sync_status');
      const [p, d] = await Promise.all([reqP(idx.getAll(SYNC.PENDING)), reqP(idx.getAll(SYNC.DELETED))]);
      for (const r of p.concat(d)) out.push({ collection: c, record: r });
    }
    return out;
  };

  api.markSynced = async (collection, id, sent) => {
    if (!live() || !COLLECTIONS.includes(collection) || !validId(id)) return 'missing';
    const tx = db.transaction(collection, 'readwrite');
    const done = txDone(tx);
    const store = tx.objectStore(collection);
    const r = await reqP(store.get(id));
    let res;
    if (!r) res = 'missing';
    else if (sent !== undefined && sent !== null && sent !== r.updated_at) res = 'changed';
    else if (r.sync_status === SYNC.DELETED) { store.delete(id); res = 'purged'; }
    else { store.put({ ...r, sync_status: SYNC.SYNCED }); res = 'synced'; }
    await done;
    return res;
  };

  api.stats = async () => {
    if (!live()) return {};
    const tx = db.transaction(COLLECTIONS, 'readonly');
    const out = {};
    await Promise.all(COLLECTIONS.map(async (c) => {
      const s = tx.objectStore(c);
      const idx = s.index('sync_status');
      const [total, synced, pending, deleted] = await Promise.all([
        reqP(s.count()), reqP(idx.count(SYNC.SYNCED)), reqP(idx.count(SYNC.PENDING)), reqP(idx.count(SYNC.DELETED)),
      ]);
      out[c] = { total, synced, pending, deleted };
    }));
    const sorted = {};
    for (const c of COLLECTIONS) sorted[c] = out[c];
    return sorted;
  };

  api.exportAll = async () => {
    if (!live()) return null;
    const tx = db.transaction(COLLECTIONS, 'readonly');
    const res = await Promise.all(COLLECTIONS.map((c) => reqP(tx.objectStore(c).getAll())));
    const out = {};
    COLLECTIONS.forEach((c, i) => { out[c] = res[i]; });
    return out;
  };

  // Stored records (with sync fields) of the given ids, as a map from the id's text.
  api.get = async (collection, ids) => {
    const out = new Map();
    if (!live() || !COLLECTIONS.includes(collection)) return out;
    const tx = db.transaction(collection, 'readonly');
    const store = tx.objectStore(collection);
    const found = await Promise.all([...new Set(ids)].filter(validId).map((id) => reqP(store.get(id))));
    for (const r of found) if (r) out.set(String(r.id), r);
    return out;
  };

  api.applyRemote = async (changes) => {
    if (!live()) throw new Error('The local database is not available.');
    const src = isObj(changes) ? changes : {};
    const cols = COLLECTIONS.filter((c) => Array.isArray(src[c]) && src[c].length);
    if (!cols.length) return 0;
    const t = now();
    const tx = db.transaction(cols, 'readwrite');
    const done = txDone(tx);
    const after = []; // snapshot changes, applied once the write is in
    let n = 0;
    for (const c of cols) {
      const store = tx.objectStore(c);
      for (const r of src[c]) {
        if (!isObj(r) || !validId(r.id)) continue;
        const u = Number(r.updated_at);
        const time = Number.isFinite(u) && u !== 0 ? u : t;
        if (r.sync_status === SYNC.DELETED) {
          const d = Number(r.deleted_at);
          store.put({ id: r.id, sync_status: SYNC.DELETED, updated_at: time, deleted_at: Number.isFinite(d) && d !== 0 ? d : time });
          after.push([c, r.id, undefined]);
        } else {
          const rec = withoutSync(r);
          store.put({ ...rec, sync_status: SYNC.SYNCED, updated_at: time });
          after.push([c, r.id, JSON.stringify(rec)]);
        }
        n++;
      }
    }
    await done;
    for (const [c, id, text] of after) {
      if (text === undefined) snap.get(c).delete(id); else snap.get(c).set(id, text);
    }
    return n;
  };

  api.freeze = (on) => { frozen = !!on; };

  api.dropLegacy = () => {
    const ls = storage();
    if (!ls) return;
    for (const c of COLLECTIONS) {
      try { ls.removeItem(OLD_KEYS[c]); } catch { /* ignore */ }
    }
  };

  return api;
}

if (typeof window !== 'undefined' && !window.LocalDB) {
  let idb = null;
  try { idb = window.indexedDB || null; } catch { idb = null; }
  window.LocalDB = createLocalDB({
    indexedDB: idb,
    localStorage: () => window.localStorage,
    document: window.document,
    crypto: window.crypto,
    changeHook: () => window.libraryChanged,
  });
}
