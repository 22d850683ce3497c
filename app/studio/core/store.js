// The "tv_studio" database: one entry {id, studio, u} per sermon. Opened once;
// when opening fails (no indexed database, an error, a blocked open) it stays
// unavailable until the page is loaded again and records live inline instead.

export const DB_NAME = 'tv_studio';
export const STORE = 'studio';

const reqP = (req) => new Promise((resolve, reject) => {
  req.onsuccess = () => resolve(req.result);
  req.onerror = () => reject(req.error || new Error('The Writing Studio database failed.'));
});

// onPut(entry) hears of every entry stored (the device sync marks the library changed).
export function createStudioStore(idbFactory = globalThis.indexedDB, { onPut } = {}) {
  let db = null;
  let state = 'opening'; // opening | ok | failed | none
  let openError = null;

  const ready = new Promise((resolve) => {
    if (!idbFactory || typeof idbFactory.open !== 'function') {
      state = 'none';
      resolve(false);
      return;
    }
    let req;
    const fail = (e) => {
      if (state !== 'opening') return;
      state = 'failed';
      openError = e || new Error('The Writing Studio database could not be opened.');
      resolve(false);
    };
    try {
      req = idbFactory.open(DB_NAME, 1);
    } catch (e) {
      fail(e);
      return;
    }
    req.onupgradeneeded = () => {
      const d = req.result;
      if (!d.objectStoreNames.contains(STORE)) d.createObjectStore(STORE, { keyPath: 'id' });
    };
    req.onblocked = () => fail(new Error('The Writing Studio database is blocked by another window.'));
    req.onerror = () => fail(req.error);
    req.onsuccess = () => {
      if (state !== 'opening') {
        try { req.result.close(); } catch { /* already closed */ }
        return;
      }
      db = req.result;
      // A factory reset in another window deletes the database: let it go.
      db.onversionchange = () => {
        try { db.close(); } catch { /* closing anyway */ }
        db = null;
        state = 'failed';
        openError = new Error('The Writing Studio database was closed by another window.');
      };
      state = 'ok';
      resolve(true);
    };
  });

  const need = () => {
    if (!db) throw new Error('The Writing Studio database is not available.');
    return db;
  };

  function tx(mode, fn) {
    return new Promise((resolve, reject) => {
      let t;
      try {
        t = need().transaction(STORE, mode);
      } catch (e) {
        reject(e);
        return;
      }
      let result;
      Promise.resolve(fn(t.objectStore(STORE))).then((r) => { result = r; }, reject);
      t.oncomplete = () => resolve(result);
      t.onerror = () => reject(t.error || new Error('The Writing Studio database failed.'));
      t.onabort = () => reject(t.error || new Error('The Writing Studio database write was cancelled.'));
    });
  }

  return {
    ready: () => ready,
    inUse: () => state === 'ok' && !!db,
    state: () => state,
    openError: () => openError,
    async get(id) {
      await ready;
      return tx('readonly', (s) => reqP(s.get(id))).then((e) => e || null);
    },
    async put(entry) {
      await ready;
      const r = await tx('readwrite', (s) => reqP(s.put(entry)));
      if (typeof onPut === 'function') {
        try { onPut(entry); } catch { /* a listener never fails the write */ }
      }
      return r;
    },
    async del(id) {
      await ready;
      return tx('readwrite', (s) => reqP(s.delete(id)));
    },
    async all() {
      await ready;
      return tx('readonly', (s) => reqP(s.getAll()));
    },
    async keys() {
      await ready;
      return tx('readonly', (s) => reqP(s.getAllKeys()));
    },
    async clear() {
      await ready;
      return tx('readwrite', (s) => reqP(s.clear()));
    },
  };
}
