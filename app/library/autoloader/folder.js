// The remembered sermon folder: its handle in "tv_autoloader", its settings in local
// storage, read permission, and bounded walks through it. Used by the Auto Loader and
// by the Word import.
import { AL_KEY, readConfig, isWordFile, fileTitle, sortFiles, normLink } from './autoloader-core.js';

const DB = 'tv_autoloader';
const STORE = 'handles';
const KEY = 'dir';

export const SCAN_DEPTH = 12;
export const SEARCH_DEPTH = 6;
export const SEARCH_ENTRIES = 20000;

const storage = () => { try { return window.localStorage || null; } catch { return null; } };

export function loadConfig() {
  const s = storage();
  let text = null;
  try { text = s ? s.getItem(AL_KEY) : null; } catch { text = null; }
  return readConfig(text);
}

export function saveConfig(cfg) {
  const s = storage();
  try {
    if (s) s.setItem(AL_KEY, JSON.stringify(cfg));
    return true;
  } catch {
    return false;
  }
}

function openDb() {
  return new Promise((resolve, reject) => {
    if (!globalThis.indexedDB) { reject(new Error('No database in this browser.')); return; }
    const rq = indexedDB.open(DB, 1);
    rq.onupgradeneeded = () => {
      if (!rq.result.objectStoreNames.contains(STORE)) rq.result.createObjectStore(STORE);
    };
    rq.onsuccess = () => resolve(rq.result);
    rq.onerror = () => reject(rq.error || new Error('The folder database did not open.'));
    rq.onblocked = () => reject(new Error('The folder database is busy.'));
  });
}

async function inStore(mode, act) {
  const db = await openDb();
  try {
    return await new Promise((resolve, reject) => {
      const tx = db.transaction(STORE, mode);
      const rq = act(tx.objectStore(STORE));
      let out;
      rq.onsuccess = () => { out = rq.result; };
      tx.oncomplete = () => resolve(out);
      tx.onerror = () => reject(tx.error || new Error('The folder database failed.'));
      tx.onabort = () => reject(tx.error || new Error('The folder database failed.'));
    });
  } finally {
    db.close();
  }
}

export async function loadHandle() {
  try {
    const h = await inStore('readonly', (s) => s.get(KEY));
    return h && h.kind === 'directory' ? h : null;
  } catch {
    return null;
  }
}

// Stores the handle and reads it back: true only when the browser kept it.
export async function saveHandle(handle) {
  try {
    await inStore('readwrite', (s) => s.put(handle, KEY));
    const back = await loadHandle();
    return !!back && back.name === handle.name;
  } catch {
    return false;
  }
}

export async function dropHandle() {
  try { await inStore('readwrite', (s) => s.delete(KEY)); } catch { /* nothing kept */ }
}

// 'granted', or 'denied' when the user refused; throws on any other failure.
export async function askRead(handle) {
  const opts = { mode: 'read' };
  if (typeof handle.queryPermission === 'function' && (await handle.queryPermission(opts)) === 'granted') return 'granted';
  if (typeof handle.requestPermission !== 'function') return 'granted';
  return (await handle.requestPermission(opts)) === 'granted' ? 'granted' : 'denied';
}

export const hasPicker = () => typeof window.showDirectoryPicker === 'function';

// The browser's file chooser (a whole folder with `folder`); the chosen files, or null.
export function chooseFiles({ accept = '', folder = false } = {}) {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.hidden = true;
    if (accept) input.accept = accept;
    if (folder) { input.multiple = true; input.webkitdirectory = true; }
    const done = (v) => { resolve(v); input.remove(); };
    input.addEventListener('change', () => done(input.files && input.files.length ? input.files : null));
    input.addEventListener('cancel', () => done(null));
    document.body.append(input);
    input.click();
  });
}

// The directory picker; null when cancelled.
export async function pickFolder() {
  try {
    return await window.showDirectoryPicker({ id: 'sermonloader', mode: 'read' });
  } catch (e) {
    if (e && e.name === 'AbortError') return null;
    throw e;
  }
}

// The Word files of a folder: [{ rel, name, file() }] sorted by their path inside it.
export async function collectFromHandle(dir, { sub = true, onCount = () => {} } = {}) {
  const out = [];
  async function walk(d, prefix, depth) {
    for await (const [name, entry] of d.entries()) {
      if (entry.kind === 'file') {
        if (!isWordFile(name)) continue;
        out.push({ rel: prefix + name, name, title: fileTitle(name), file: () => entry.getFile() });
        if (out.length % 20 === 0) onCount(out.length);
      } else if (entry.kind === 'directory' && sub && depth < SCAN_DEPTH && !name.startsWith('.')) {
        await walk(entry, `${prefix}${name}/`, depth + 1);
      }
    }
  }
  await walk(dir, '', 0);
  return sortFiles(out);
}

// The Word files of a folder upload (an <input webkitdirectory> list).
export function collectFromUpload(fileList, { sub = true } = {}) {
  const files = Array.from(fileList || []);
  const first = files.length ? String(files[0].webkitRelativePath || '').split('/')[0] : '';
  const out = [];
  for (const f of files) {
    const parts = String(f.webkitRelativePath || f.name).split('/');
    const rel = parts.length > 1 ? parts.slice(1).join('/') : parts[0];
    if (!isWordFile(f.name)) continue;
    if (!sub && rel.includes('/')) continue;
    out.push({ rel, name: f.name, title: fileTitle(f.name), file: async () => f });
  }
  return { name: first || 'Folder', files: sortFiles(out) };
}

// Walks a path inside the folder part by part; null when any part is missing.
export async function walkTo(dir, rel) {
  const parts = normLink(rel).split('/').filter(Boolean);
  if (!parts.length) return null;
  let d = dir;
  try {
    for (const p of parts.slice(0, -1)) d = await d.getDirectoryHandle(p);
    return await d.getFileHandle(parts[parts.length - 1]);
  } catch {
    return null;
  }
}

// Files of that name (case ignored) in the folder tree, depth first, bounded in
// depth and entries; stops at `stopAt` hits. [{ handle, rel }].
export async function findByName(dir, name, { depth = SEARCH_DEPTH, entries = SEARCH_ENTRIES, stopAt = 2 } = {}) {
  const want = String(name).toLowerCase();
  const hits = [];
  let seen = 0;
  async function walk(d, prefix, level) {
    for await (const [n, entry] of d.entries()) {
      if (hits.length >= stopAt || ++seen > entries) return;
      if (entry.kind === 'file') {
        if (n.toLowerCase() === want) hits.push({ handle: entry, rel: prefix + n });
      } else if (entry.kind === 'directory' && level < depth) {
        await walk(entry, `${prefix}${n}/`, level + 1);
      }
    }
  }
  await walk(dir, '', 0);
  return hits;
}
