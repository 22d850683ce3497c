// The verse marks database "tv_bible_notes": one record per verse id. Notes stay in this
// browser only: not in the library, backups or sync.
import { opener } from '../../shell/idb-open.js';

export const NOTES_DB = 'tv_bible_notes';

export function createNotesStore(idb) {
  const open = opener(idb, NOTES_DB, 1, (db) => {
    if (!db.objectStoreNames.contains('notes')) db.createObjectStore('notes', { keyPath: 'vid' });
  });
  // One transaction per write; resolves when it is committed.
  const write = async (fn) => {
    const db = await open();
    const tx = db.transaction('notes', 'readwrite');
    fn(tx.objectStore('notes'));
    return new Promise((resolve, reject) => {
      tx.oncomplete = () => resolve(true);
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error || new Error('aborted'));
    });
  };
  return {
    async all() {
      const db = await open();
      return new Promise((resolve, reject) => {
        const r = db.transaction('notes').objectStore('notes').getAll();
        r.onsuccess = () => resolve(r.result || []);
        r.onerror = () => reject(r.error);
      });
    },
    put: (rec) => write((s) => s.put(rec)),
    putMany: (recs) => write((s) => { for (const r of recs) s.put(r); }),
    remove: (vid) => write((s) => s.delete(vid)),
  };
}
