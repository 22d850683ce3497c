// Shared set-up for the LocalDB and library tests: a fresh fake indexed database, a
// Map-backed localStorage, a controllable clock, and a log of every object-store put
// and delete so tests can see exactly what a save wrote.
import { IDBFactory, IDBObjectStore } from 'fake-indexeddb';
import { createLocalDB } from '../../app/shell/localdb.js';

export class MemStorage {
  constructor(init = {}) { this.m = new Map(Object.entries(init)); this.failWrites = false; }
  getItem(k) { return this.m.has(k) ? this.m.get(k) : null; }
  setItem(k, v) {
    if (this.failWrites) { const e = new Error('quota'); e.name = 'QuotaExceededError'; throw e; }
    this.m.set(k, String(v));
  }
  removeItem(k) { this.m.delete(k); }
}

// Every put/delete on any store, as [storeName, key, value].
export const writes = [];
const realPut = IDBObjectStore.prototype.put;
const realDelete = IDBObjectStore.prototype.delete;
IDBObjectStore.prototype.put = function put(value, key) {
  const k = key !== undefined ? key : value && value.id;
  if (IDBObjectStore.failNextPut) {
    const mode = IDBObjectStore.failNextPut;
    IDBObjectStore.failNextPut = null;
    if (mode === 'throw') throw Object.assign(new Error('setup failed'), { name: 'DataError' });
    const tx = this.transaction;
    queueMicrotask(() => tx.abort()); // fails after the save returned, as a full disk does
    return realPut.call(this, value, key);
  }
  writes.push([this.name, k, value]);
  return realPut.call(this, value, key);
};
IDBObjectStore.prototype.delete = function del(key) {
  writes.push([this.name, key, 'DELETE']);
  return realDelete.call(this, key);
};
// 'throw' makes the next put throw at once; 'abort' makes its transaction abort.
export function failNextPut(mode) { IDBObjectStore.failNextPut = mode; }

export function makeEnv({ old = {}, idb = new IDBFactory(), start = 1_700_000_000_000 } = {}) {
  const storage = new MemStorage(Object.fromEntries(Object.entries(old).map(([k, v]) => [k, typeof v === 'string' ? v : JSON.stringify(v)])));
  const clock = { t: start };
  const warnings = [];
  const changes = [];
  const errors = [];
  const env = {
    indexedDB: idb,
    localStorage: () => storage,
    now: () => clock.t,
    console: { warn: (m) => warnings.push(m), error: (e) => errors.push(e) },
    crypto: globalThis.crypto,
    changeHook: () => (c) => changes.push(c),
  };
  return { env, storage, clock, warnings, changes, errors, idb };
}

export async function openDB(opts) {
  const ctx = makeEnv(opts);
  const db = createLocalDB(ctx.env);
  db.onError = (e) => ctx.errors.push(e);
  await db.ready();
  return { ...ctx, db };
}

// Writes recorded while fn runs (and its transactions finish).
export async function writesDuring(db, fn) {
  const from = writes.length;
  const r = await fn();
  await db.flush();
  return { result: r, w: writes.slice(from).map(([s, k, v]) => [s, k, v === 'DELETE' ? 'DELETE' : v && v.sync_status]) };
}

export const byId = (list) => Object.fromEntries(list.map((r) => [r.id, r]));
