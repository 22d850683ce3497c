// What other modules reach through the Studio's page-wide hooks, and the Settings
// tools (usage, export, load, orphans, migration), on top of the engine and the
// "tv_studio" store. No DOM.
import { normStudio, fmtSize, plural, localDate } from './record.js';
import { newSermonRecord } from './lib.js';
import { pickStored } from './engine.js';
import { isObj } from '../../shell/util.js';

const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

export const NOT_OURS = 'That file doesn’t look like a Velquora file.';
export const LIST_FAILED = 'The sermon list could not be saved. Nothing was lost; try again after making a backup.';
export const READ_FAILED = 'The Writing Studio database could not be read, so the manuscripts stored in it are missing from this list.';

export function createHooks({ engine, store, lib, clean, textOf, clock = { now: () => Date.now() }, bumpRev = () => {} }) {
  // Every entry of the database as a map id -> entry; throws when it can't be read.
  async function entries() {
    await store.ready();
    const map = new Map();
    if (!store.inUse()) return map;
    for (const e of await store.all()) if (e && e.id !== undefined) map.set(e.id, e);
    return map;
  }
  // The same, with read errors counted as an empty database.
  const entriesOrEmpty = () => entries().catch(() => new Map());

  async function attach(list) {
    if (!Array.isArray(list)) return list;
    const out = list.slice();
    await store.ready();
    if (!store.inUse()) {
      // Records that could not be opened this time may still be stored there.
      if (store.state() === 'failed') out.studioError = READ_FAILED;
      return out;
    }
    let map;
    try {
      map = await entries();
    } catch {
      out.studioError = READ_FAILED;
      return out;
    }
    for (let i = 0; i < out.length; i++) {
      const s = out[i];
      if (!isObj(s) || !map.has(s.id)) continue;
      const got = pickStored(s, map.get(s.id));
      if (got.raw) out[i] = { ...s, studio: normStudio(got.raw) };
    }
    return out;
  }

  async function fill(sermon, rec) {
    if (!isObj(sermon) || !isObj(rec)) return false;
    const s = lib.find(sermon.id);
    try {
      if (isObj(sermon.studio) || (s && isObj(s.studio))) return false;
      await store.ready();
      if (store.inUse()) {
        const e = await store.get(sermon.id);
        if (e && isObj(e.studio)) return false;
      }
    } catch {
      return false; // unreadable: never risk writing over existing writing
    }
    if (!s && !store.inUse()) return false;
    await engine.storeFor(sermon.id, rec);
    if (engine.S.id === sermon.id && !engine.S.dirty) await engine.reopen(sermon.id);
    return true;
  }

  async function newFor(sid, rec) {
    if (!isObj(rec)) return false;
    await engine.storeFor(sid, rec);
    return true;
  }

  async function wipe() {
    await store.ready();
    if (store.inUse()) await store.clear();
    bumpRev();
    engine.close();
  }

  async function shareRead(sid) {
    const s = lib.find(sid);
    if (!s) return null;
    if (engine.S.id === sid && engine.S.rec) {
      engine.copyEditor();
      return normStudio(engine.S.rec);
    }
    const got = await engine.readFor(s);
    return got.raw ? normStudio(got.raw) : null;
  }

  async function shareWrite(sid, rec) {
    if (!lib.find(sid)) return false;
    await engine.storeFor(sid, rec);
    if (engine.S.id === sid && !engine.S.dirty) await engine.reopen(sid);
    return true;
  }

  // Every studio record in library order: {sermon, rec, size}.
  async function collect() {
    const map = await entriesOrEmpty();
    const out = [];
    for (const s of lib.list() || []) {
      if (!isObj(s)) continue;
      const got = pickStored(s, map.get(s.id));
      if (got.raw) out.push({ sermon: s, rec: normStudio(got.raw) });
    }
    return out;
  }

  async function textIndex() {
    const m = new Map();
    for (const { sermon, rec } of await collect()) {
      const t = textOf(rec.ms);
      if (t) m.set(sermon.id, t);
    }
    return m;
  }

  async function usage() {
    const map = await entriesOrEmpty();
    let n = 0;
    let size = 0;
    for (const e of map.values()) {
      if (!isObj(e.studio)) continue;
      n++;
      size += JSON.stringify(e.studio).length;
    }
    for (const s of lib.list() || []) {
      if (isObj(s) && isObj(s.studio) && !map.has(s.id)) {
        n++;
        size += JSON.stringify(s.studio).length;
      }
    }
    let orphans = [];
    if (lib.loaded()) {
      const ids = new Set((lib.list() || []).filter(isObj).map((s) => s.id));
      orphans = [...map.keys()].filter((id) => !ids.has(id));
    }
    return { n, size, orphans };
  }

  async function removeOrphans(ids) {
    for (const id of ids) await store.del(id);
    if (ids.length) bumpRev();
  }

  // The written-sermons file.
  async function exportData(now = new Date(clock.now())) {
    await engine.flush();
    const items = (await collect()).map(({ sermon, rec }) => ({
      id: sermon.id,
      title: String(sermon.title ?? ''),
      scripture: String(sermon.scripture ?? ''),
      updated: Number(sermon.updated) > 0 ? Number(sermon.updated) : 0,
      studio: rec,
    }));
    if (!items.length) return null;
    const p = (x) => String(x).padStart(2, '0');
    const name = `sermon-studio-${localDate(now)}_${p(now.getHours())}-${p(now.getMinutes())}.json`;
    const text = JSON.stringify({
      format: 'tarnvesh-backup',
      kind: 'writing-studio',
      version: 2,
      exported: now.toISOString(),
      counts: { sermons: items.length },
      sermons: items,
    }, null, 2);
    return { name, text, n: items.length };
  }

  // Loads a written-sermons file (already parsed); returns the counts.
  async function load(data, { replace = false, progress = () => {} } = {}) {
    const items = Array.isArray(data) ? data : isObj(data) && Array.isArray(data.sermons) ? data.sermons : null;
    if (!items) throw Object.assign(new Error(NOT_OURS), { notOurs: true });
    await engine.flush();
    const list = lib.list();
    if (!list) throw new Error('The sermon list is not available.');
    const key = (t, s) => `${String(t ?? '').trim().toLowerCase()}|${String(s ?? '').trim().toLowerCase()}`;
    const byId = new Map();
    const byKey = new Map();
    for (const s of list) {
      if (!isObj(s)) continue;
      byId.set(s.id, s);
      byKey.set(key(s.title, s.scripture), s);
    }
    await store.ready();
    let stored = null; // ids with a database entry; null when unknown
    if (store.inUse()) {
      try { stored = new Set(await store.keys()); } catch { stored = null; }
    } else {
      stored = new Set();
    }
    const holds = (s) => isObj(s.studio) || stored === null || stored.has(s.id);
    const c = { added: 0, filled: 0, replaced: 0, skipped: 0, bad: 0 };
    let passed = 0;
    const reopen = [];
    for (let i = 0; i < items.length; i++) {
      const it = items[i];
      if (!isObj(it)) { c.bad++; continue; }
      if (!isObj(it.studio)) { c.skipped++; continue; }
      if (!String(it.title ?? '').trim()) { c.bad++; continue; }
      passed++;
      if (passed % 10 === 0) progress(i + 1, items.length);
      const match = (typeof it.id === 'string' && byId.get(it.id)) || byKey.get(key(it.title, it.scripture));
      if (match) {
        const had = holds(match);
        if (had && !replace) { c.skipped++; continue; }
        await engine.storeFor(match.id, it.studio);
        if (stored) stored.add(match.id);
        if (had) c.replaced++;
        else c.filled++;
        if (engine.S.id === match.id) reopen.push(match.id);
        continue;
      }
      const rec = engine.storable(it.studio);
      const id = typeof it.id === 'string' && it.id && !byId.has(it.id) ? it.id : lib.uid();
      const upd = Number(it.updated);
      const s = newSermonRecord(lib, {
        id, title: String(it.title).trim(), scripture: String(it.scripture ?? '').trim(),
        updated: upd > 0 ? upd : clock.now(),
      });
      if (store.inUse()) {
        await store.put({ id, studio: rec, u: clock.now() });
        if (stored) stored.add(id);
      } else {
        s.studio = rec;
      }
      list.push(s);
      bumpRev();
      byId.set(id, s);
      byKey.set(key(s.title, s.scripture), s);
      c.added++;
    }
    let ok = false;
    try { ok = await lib.save(); } catch { ok = false; }
    lib.render();
    for (const id of reopen) await engine.reopen(id);
    if (!ok) throw Object.assign(new Error(LIST_FAILED), { listFailed: true, counts: c });
    return c;
  }

  // Moves inline records left over from the inline layout into the database.
  async function migrate() {
    await store.ready();
    if (!store.inUse()) return 0;
    let removed = 0;
    for (const s of (lib.list() || []).slice()) {
      if (!isObj(s) || !isObj(s.studio)) continue;
      try {
        const e = await store.get(s.id);
        if (!e || !isObj(e.studio) || (Number(e.u) || 0) < (Number(s.updated) || 0)) {
          await store.put({ id: s.id, studio: normStudio(s.studio), u: Math.max(clock.now(), Number(s.updated) || 0) });
          bumpRev();
        }
        const back = await store.get(s.id);
        if (back && isObj(back.studio)) {
          delete s.studio;
          removed++;
        }
      } catch (e) {
        console.warn('Studio: could not move the writing of one sermon', e);
      }
    }
    if (removed) {
      try { await lib.save(); } catch (e) { console.warn('Studio: sermon list save after moving writing failed', e); }
    }
    return removed;
  }

  return { attach, fill, newFor, wipe, shareRead, shareWrite, shareClean: clean, collect, textIndex, usage, removeOrphans, exportData, load, migrate };
}

// ---- Texts of the Settings section ------------------------------------------------

export function usageText(n, size, est) {
  let s = `${plural(n, 'written sermon', 'written sermons')}, about ${fmtSize(size)}.`;
  if (est && Number(est.quota) > 0) {
    s += ` This browser is using ${fmtSize(Number(est.usage) || 0)} of roughly ${fmtSize(Number(est.quota))} available to this page.`;
  }
  return s;
}

export function loadMessage(c) {
  const parts = [];
  if (c.added) parts.push(`${c.added} added to the library`);
  if (c.filled) parts.push(c.added ? `${c.filled} filled in` : `${plural(c.filled, 'existing sermon', 'existing sermons')} filled in`);
  if (c.replaced) parts.push(`${c.replaced} replaced`);
  let s = parts.length ? `Done: ${parts.join(', ')}.` : 'Nothing new to load.';
  if (c.skipped > 0) s += ` ${c.skipped} skipped (already have written content).`;
  if (c.bad > 0) s += ` ${c.bad} could not be read.`;
  return s;
}

export const exportMessage = (n, name, bytes) =>
  `Exported ${plural(n, 'written sermon', 'written sermons')} to “${name}” (${fmtSize(bytes)}). Check your Downloads folder.`;
export const orphanButton = (n) => `🧹 Remove saved writing for ${plural(n, 'deleted sermon', 'deleted sermons')}`;
export const orphanQuestion = (n) =>
  `Permanently remove the saved writing of ${plural(n, 'sermon', 'sermons')} that no longer exist in your library? (Tip: export first.)`;
