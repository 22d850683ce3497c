// A database opened once, on first use: opener(idb, name, version, upgrade) gives a
// function that resolves the open database. A failed open is tried again next time.
export function opener(idb, name, version, upgrade) {
  let dbp = null;
  return () => {
    if (!dbp) {
      dbp = new Promise((resolve, reject) => {
        if (!idb) { reject(new Error('no database')); return; }
        const r = idb.open(name, version);
        r.onupgradeneeded = () => upgrade(r.result);
        r.onsuccess = () => {
          const db = r.result;
          // Another page's upgrade or deletion (a reset) must not wait for this one:
          // let go, and open again on the next use.
          db.onversionchange = () => { db.close(); dbp = null; };
          resolve(db);
        };
        r.onerror = () => reject(r.error);
        r.onblocked = () => reject(new Error('blocked'));
      });
      dbp.catch(() => { dbp = null; });
    }
    return dbp;
  };
}
