// The list of saved sermon recordings: the browser database "tv_recordings", store
// "rec", one entry per saved file (the audio itself stays where the user saved it).

export const REC_DB = 'tv_recordings';
export const REC_STORE = 'rec';

const reqP = (req) => new Promise((resolve, reject) => {
  req.onsuccess = () => resolve(req.result);
  req.onerror = () => reject(req.error || new Error('The recordings list failed.'));
});

export function createRecStore(idbFactory = globalThis.indexedDB) {
  let opening = null;
  const db = () => {
    if (!opening) {
      opening = new Promise((resolve, reject) => {
        if (!idbFactory) {
          reject(new Error('This browser keeps no database here.'));
          return;
        }
        const req = idbFactory.open(REC_DB, 1);
        req.onupgradeneeded = () => {
          if (!req.result.objectStoreNames.contains(REC_STORE)) req.result.createObjectStore(REC_STORE, { keyPath: 'id' });
        };
        req.onblocked = () => reject(new Error('The recordings list is blocked by another window.'));
        reqP(req).then(resolve, reject);
      });
      opening.catch(() => { opening = null; });
    }
    return opening;
  };
  const tx = async (mode, f) => {
    const d = await db();
    const t = d.transaction(REC_STORE, mode);
    const out = await reqP(f(t.objectStore(REC_STORE)));
    if (mode === 'readwrite') {
      await new Promise((resolve, reject) => {
        t.oncomplete = resolve;
        t.onerror = () => reject(t.error);
        t.onabort = () => reject(t.error || new Error('The recordings list was not changed.'));
      });
    }
    return out;
  };
  return {
    add: (entry) => tx('readwrite', (s) => s.put(entry)),
    all: () => tx('readonly', (s) => s.getAll()),
    remove: (id) => tx('readwrite', (s) => s.delete(id)),
  };
}
