// Saved Bibles: the "tv_bible_packs" database, "meta" for the list and "packs" for
// whole texts, both written in one transaction.
import { opener } from '../../shell/idb-open.js';

const DB = 'tv_bible_packs';

function req(r) {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

export function createPackStore(idb) {
  const open = opener(idb, DB, 1, (db) => {
    if (!db.objectStoreNames.contains('meta')) db.createObjectStore('meta', { keyPath: 'id' });
    if (!db.objectStoreNames.contains('packs')) db.createObjectStore('packs');
  });
  const done = (tx) => new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve(true);
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error || new Error('aborted'));
  });
  return {
    async list() {
      const db = await open();
      return req(db.transaction('meta').objectStore('meta').getAll());
    },
    async get(id) {
      const db = await open();
      return (await req(db.transaction('packs').objectStore('packs').get(id))) || null;
    },
    async put(pack) {
      const db = await open();
      const tx = db.transaction(['meta', 'packs'], 'readwrite');
      tx.objectStore('meta').put(pack.meta);
      tx.objectStore('packs').put(pack, pack.meta.id);
      return done(tx);
    },
    async remove(id) {
      const db = await open();
      const tx = db.transaction(['meta', 'packs'], 'readwrite');
      tx.objectStore('meta').delete(id);
      tx.objectStore('packs').delete(id);
      return done(tx);
    },
  };
}
