// Saved language packs: the "tv_lang_packs" database (store "packs", keyed by code),
// and "tv_lang_{code}" in key-value storage when the database fails.
import { opener } from '../idb-open.js';

const DB = 'tv_lang_packs';
const LS_KEY = /^tv_lang_([a-z]{2,3})$/;

function req(r) {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

export function createLangStore(idb, ls) {
  const open = opener(idb, DB, 1, (db) => {
    if (!db.objectStoreNames.contains('packs')) db.createObjectStore('packs');
  });
  const tx = async (mode, fn) => {
    const db = await open();
    const t = db.transaction('packs', mode);
    const out = fn(t.objectStore('packs'));
    if (out && typeof out.catch === 'function') out.catch(() => {}); // told through the transaction
    await new Promise((resolve, reject) => {
      t.oncomplete = resolve;
      t.onerror = () => reject(t.error);
      t.onabort = () => reject(t.error || new Error('aborted'));
    });
    return out;
  };
  const lsGet = (code) => {
    try {
      const s = ls && ls.getItem('tv_lang_' + code);
      return s ? JSON.parse(s) : null;
    } catch {
      return null;
    }
  };
  return {
    // The saved pack of a code, from either store, or null.
    async get(code) {
      try {
        const p = await tx('readonly', (s) => req(s.get(code)));
        const v = await p;
        if (v) return v;
      } catch { /* the key-value copy below */ }
      return lsGet(code);
    },
    // "db", "ls", or "" when neither store took it.
    async put(code, pack) {
      try {
        await tx('readwrite', (s) => { s.put(pack, code); });
        try { ls && ls.removeItem('tv_lang_' + code); } catch { /* an old copy does no harm */ }
        return 'db';
      } catch { /* fall back below */ }
      try {
        ls.setItem('tv_lang_' + code, JSON.stringify(pack));
        return 'ls';
      } catch {
        return '';
      }
    },
    async remove(code) {
      try { await tx('readwrite', (s) => { s.delete(code); }); } catch { /* nothing saved there */ }
      try { ls && ls.removeItem('tv_lang_' + code); } catch { /* nothing saved there */ }
    },
    // The codes saved in either store.
    async codes() {
      const out = new Set();
      try {
        const keys = await (await tx('readonly', (s) => req(s.getAllKeys())));
        for (const k of keys) if (typeof k === 'string') out.add(k);
      } catch { /* only the key-value copies */ }
      try {
        for (let i = 0; ls && i < ls.length; i++) {
          const m = LS_KEY.exec(ls.key(i) || '');
          if (m) out.add(m[1]);
        }
      } catch { /* storage blocked */ }
      return [...out];
    },
  };
}
