// Completes a pending factory reset before anything else touches storage.
//
// The reset itself sets "qvx_reset" in this window's session storage and reloads,
// so whatever a module saved while the old page was unloading is wiped here, on
// the fresh load, before the local database opens. Deleting an indexed database
// queues ahead of any later open of the same name, so modules that open their
// database afterwards always get an empty one.
//
// window.factoryResetDone: a promise that settles when the deletions are done
// (at once when there was nothing to do).

export const RESET_KEY = 'qvx_reset';
export const RESET_DATABASES = ['tv_studio', 'tv_autoloader', 'tv_bible_packs', 'tv_bible_notes', 'tv_lang_packs', 'tv_local'];
// Also deleted at start-up: the reset removes them with every other database it finds,
// but one still open then is only deleted once the old page is gone.
export const START_DATABASES = [...RESET_DATABASES, 'tv_members', 'tv_cloudsync', 'tv_recordings'];

function deleteDatabase(idb, name) {
  return new Promise((resolve) => {
    let req;
    try {
      req = idb.deleteDatabase(name);
    } catch (e) {
      console.error('factory reset: could not delete ' + name, e);
      resolve(false);
      return;
    }
    req.onsuccess = () => resolve(true);
    req.onerror = () => {
      console.error('factory reset: could not delete ' + name, req.error);
      resolve(false);
    };
  });
}

// Empties key-value storage whole. Some browsers throw from clear() (a full or
// broken profile); then every key goes on its own, so none is left behind.
export function clearStorage(storage) {
  if (!storage) return false;
  try {
    storage.clear();
    return true;
  } catch (e) {
    console.error('factory reset: could not clear storage at once', e);
  }
  let keys = [];
  try {
    for (let i = 0; i < storage.length; i++) keys.push(storage.key(i));
  } catch {
    keys = [];
  }
  for (const k of keys) {
    try { storage.removeItem(k); } catch { /* the next key still goes */ }
  }
  try { return storage.length === 0; } catch { return false; }
}

// Runs the completion against the given storage objects; returns the promise of
// the database deletions, or null when no reset was pending.
export function completeFactoryReset({ session, local, idb }) {
  let pending = false;
  try {
    pending = session.getItem(RESET_KEY) === '1';
  } catch {
    return null;
  }
  if (!pending) return null;
  try {
    session.removeItem(RESET_KEY);
  } catch { /* the reset goes on even so */ }
  clearStorage(local);
  if (!idb) return Promise.resolve([]);
  return Promise.all(START_DATABASES.map((n) => deleteDatabase(idb, n)));
}

function storageOf(name) {
  try {
    return window[name];
  } catch {
    return null;
  }
}

if (typeof window !== 'undefined') {
  const session = storageOf('sessionStorage');
  const done = session
    ? completeFactoryReset({ session, local: storageOf('localStorage') || { clear() {} }, idb: storageOf('indexedDB') })
    : null;
  window.factoryResetDone = done || Promise.resolve([]);
}
