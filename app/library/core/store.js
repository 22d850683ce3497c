// The library's seven in-memory lists and every operation that changes them. The
// lists are the truth while the page runs: a change updates a list first, then asks
// LocalDB to store it. `hooks` connects this module to the page (database, status
// messages, redraw); Node tests fill it with their own.

import { rawOf, rebuild, repairRecord } from './model.js';
import { uid, preachedEventId } from './ids.js';

export const lib = {
  sermons: [], churchList: [], catList: [], storyList: [], eventList: [], projectList: [], seriesList: [],
  loadedS: false, loadedC: false, loadedE: false,
  storageFailed: false, lastError: null,
  lastSaveOk: true, // false once a save was refused at once; callers reset it
  migrating: false, migrateFails: 0,
};

export const hooks = {
  db: () => null,
  say: () => {},
  render: () => {},
  // told after events were dropped, so member screens refresh their visit list
  eventsDropped: () => {},
  wait: (ms) => new Promise((r) => setTimeout(r, ms)),
};

// collection name -> name of its in-memory list
export const LISTS = Object.freeze({
  sermons: 'sermons', churches: 'churchList', categories: 'catList', stories: 'storyList',
  events: 'eventList', projects: 'projectList', series: 'seriesList',
});

export const STORAGE_FAILED_MSG = 'This device couldn’t save your last change (storage may be full). Please make a backup.';

const listOf = (col) => lib[LISTS[col]];
const ci = (s) => String(s ?? '').trim().toLowerCase();

// ---- load and save ----------------------------------------------------------------

export async function lsLoad() {
  const db = hooks.db();
  let all = {};
  if (db) {
    all = await db.loadAll();
  }
  early.clear();
  for (const col of Object.keys(LISTS)) {
    if (!lib.loadedS && lib[LISTS[col]].length) early.add(col);
    const src = all && Array.isArray(all[col]) ? all[col] : [];
    const list = [];
    for (const r of src) {
      const rec = repairRecord(col, r);
      if (rec) list.push(rec);
    }
    if (col === 'sermons') for (const s of list) s._raw = Array.isArray(s.preached) ? s.preached : [];
    lib[LISTS[col]] = early.has(col) ? withEarly(list, lib[LISTS[col]]) : list;
    if (early.has(col)) SAVERS[col]();
  }
  lib.loadedS = lib.loadedC = lib.loadedE = true;
  hooks.render();
}

// Records added through the page-wide operations while the first load waited (it can
// wait for the device sync's download) join the stored ones instead of being lost.
const early = new Set();
function withEarly(stored, before) {
  const added = Array.isArray(before) ? before.filter((r) => r && r.id !== undefined && r.id !== null && r.id !== '') : [];
  if (!added.length) return stored;
  const byId = new Map(added.map((r) => [r.id, r]));
  const out = stored.map((r) => (byId.has(r.id) ? byId.get(r.id) : r));
  const have = new Set(stored.map((r) => r.id));
  for (const r of added) if (!have.has(r.id)) out.push(r);
  return out;
}

function saveList(col, convert) {
  const db = hooks.db();
  if (!db) {
    lib.lastSaveOk = false;
    onDbError(new Error('The local database is not available.'));
    return false;
  }
  const ok = db.save(col, listOf(col), convert) !== false;
  if (!ok) lib.lastSaveOk = false;
  return ok;
}

export const lsSave = () => saveList('sermons', rawOf);
export const lsCSave = () => saveList('churches');
export const lsKSave = () => saveList('categories');
export const lsStSave = () => saveList('stories');
export const lsESave = () => saveList('events');
export const lsPSave = () => saveList('projects');
export const lsSrSave = () => saveList('series');
const SAVERS = { sermons: lsSave, churches: lsCSave, categories: lsKSave, stories: lsStSave, events: lsESave, projects: lsPSave, series: lsSrSave };

export function onDbError(err) {
  lib.storageFailed = true;
  lib.lastError = err || null;
  // A window whose database was taken over by a newer copy says so plainly.
  hooks.say(err && err.name === 'ClosedError' ? err.message : STORAGE_FAILED_MSG, null, 8000);
}

export function failReason(err) {
  const e = err || lib.lastError;
  const text = e ? String(e.name || '') + ' ' + String(e.message || '') : '';
  if (e && e.name === 'ClosedError') return e.message;
  if (lib.storageFailed || /quota|storage/i.test(text)) return 'This browser is out of storage space.';
  if (e && e.message) return 'Something went wrong (' + e.message + ').';
  return 'Something went wrong.';
}

// Runs the saves of one user action and waits for their real outcome: true only
// when every write was accepted and stored.
export async function committed(run) {
  lib.storageFailed = false;
  let ok;
  try {
    ok = run() !== false;
  } catch (e) {
    lib.lastError = e;
    ok = false;
  }
  const db = hooks.db();
  if (db && typeof db.flush === 'function') await db.flush();
  return ok && !lib.storageFailed;
}

// ---- lookups --------------------------------------------------------------------

export const sermonById = (id) => lib.sermons.find((s) => s && s.id === id);
export const churchById = (id) => lib.churchList.find((c) => c && c.id === id);
export const storyById = (id) => lib.storyList.find((s) => s && s.id === id);
export const seriesById = (id) => lib.seriesList.find((s) => s && s.id === id);
export const churchByName = (name) => { const k = ci(name); return k ? lib.churchList.find((c) => c && ci(c.name) === k) : undefined; };
export const look = { sermon: sermonById, series: seriesById, church: churchById };

export function rebuildAll() {
  return rebuild(lib);
}

// ---- ensure ---------------------------------------------------------------------

export function ensureChurch(name, place, extra) {
  const n = String(name ?? '').trim();
  if (!n) return '';
  const found = churchByName(n);
  if (found) return found.id;
  const c = { id: uid(), name: n, place: String(place ?? '').trim() };
  const contact = extra && typeof extra.contact === 'string' ? extra.contact.trim() : '';
  const phone = extra && typeof extra.phone === 'string' ? extra.phone.trim() : '';
  if (contact || phone) { c.contact = contact; c.phone = phone; }
  lib.churchList.push(c);
  lsCSave();
  return c.id;
}

export function ensureCat(name) {
  const n = String(name ?? '').trim();
  if (!n || lib.catList.some((c) => c && ci(c.name) === ci(n))) return;
  lib.catList.push({ id: uid(), name: n });
  lsKSave();
}

export function ensureStory(title, notes, link, topics) {
  const t = String(title ?? '').trim();
  if (!t) return '';
  const found = lib.storyList.find((s) => s && ci(s.title) === ci(t));
  if (found) return found.id;
  const cats = (Array.isArray(topics) ? topics : []).map((x) => String(x ?? '').trim()).filter(Boolean);
  cats.forEach(ensureCat);
  const s = { id: uid(), title: t, notes: String(notes ?? '').trim(), link: String(link ?? '').trim(), cats };
  lib.storyList.push(s);
  lsStSave();
  return s.id;
}

// ---- events -----------------------------------------------------------------------

export function saveEvent(ev) {
  const i = lib.eventList.findIndex((e) => e && e.id === ev.id);
  if (i >= 0) lib.eventList[i] = ev; else lib.eventList.push(ev);
  return lsESave();
}

// Removes stored preached entries that an event now stands for, so they cannot come
// back as ghosts next to it. Takes the events before and after a change.
export function purgeLegacy(events) {
  try {
    let changed = false;
    for (const ev of [].concat(events || [])) {
      if (!ev || !ev.sermon_id || !ev.date) continue;
      const church = churchById(ev.church_id);
      const name = church ? ci(church.name) : '';
      if (!name) continue;
      const s = sermonById(ev.sermon_id);
      if (!s || !Array.isArray(s._raw)) continue;
      const keep = s._raw.filter((e) => !(e && e.date && e.date === ev.date && ci(e.church) === name));
      if (keep.length !== s._raw.length) { s._raw = keep; changed = true; }
    }
    if (changed) lsSave();
  } catch { /* a failed purge leaves only a duplicate row */ }
}

export function dropEvents(events) {
  const ids = new Set([].concat(events || []).filter(Boolean).map((e) => e.id));
  const gone = lib.eventList.filter((e) => e && ids.has(e.id));
  lib.eventList = lib.eventList.filter((e) => !(e && ids.has(e.id)));
  const ok = lsESave();
  purgeLegacy(gone);
  hooks.render();
  hooks.eventsDropped();
  return ok;
}

// ---- undo snapshots ----------------------------------------------------------------

// a deep copy of stored records, for undo and for putting back a refused change
export const clone = (x) => (typeof structuredClone === 'function' ? structuredClone(x) : JSON.parse(JSON.stringify(x)));

export function snapDoc(col, rec) {
  const doc = clone(col === 'sermons' ? rawOf(rec) : rec);
  return { col, id: rec.id, doc };
}

// Puts copies of the snapshots back into their lists (in memory only).
function putBack(snaps) {
  for (const sn of snaps) {
    const list = listOf(sn.col);
    if (!list) continue;
    const doc = clone(sn.doc);
    if (sn.col === 'sermons') doc._raw = Array.isArray(doc.preached) ? doc.preached : [];
    const i = list.findIndex((r) => r && r.id === sn.id);
    if (i >= 0) list[i] = doc; else list.push(doc);
  }
}

export async function restoreDocs(snaps) {
  const list = Array.isArray(snaps) ? snaps : [];
  let ok = false;
  try {
    putBack(list);
    const more = [...new Set(list.map((sn) => sn.col))].filter((c) => c === 'series' || c === 'projects');
    ok = await committed(() => [lsSave(), lsCSave(), lsKSave(), lsStSave(), lsESave(), ...more.map((c) => SAVERS[c]())].every(Boolean));
  } catch {
    ok = false;
  }
  hooks.render();
  hooks.say(ok ? 'Restored.' : 'Couldn’t undo that.');
  return ok;
}

// ---- delete cascades ----------------------------------------------------------------
// Each collects undo snapshots of every touched record first, changes the lists, saves
// and resolves {ok, snaps}. A write refused at once puts the lists back as they were.

async function cascade(snaps, change, cols) {
  lib.storageFailed = false;
  const before = cols.map((c) => [c, listOf(c).slice()]);
  change();
  const refused = cols.map((c) => SAVERS[c]()).some((r) => !r);
  if (refused) {
    for (const [c, l] of before) lib[LISTS[c]] = l;
    putBack(snaps);
    cols.forEach((c) => SAVERS[c]());
  }
  const db = hooks.db();
  if (db && typeof db.flush === 'function') await db.flush();
  hooks.render();
  return { ok: !refused && !lib.storageFailed, snaps };
}

const without = (list, pred) => list.filter((x) => !pred(x));

export function delSermon(id) {
  const s = sermonById(id);
  if (!s) return Promise.resolve({ ok: false, snaps: [] });
  const evs = lib.eventList.filter((e) => e && e.sermon_id === id);
  const snaps = [snapDoc('sermons', s), ...evs.map((e) => snapDoc('events', e))];
  return cascade(snaps, () => {
    lib.sermons = without(lib.sermons, (x) => x && x.id === id);
    lib.eventList = without(lib.eventList, (e) => e && e.sermon_id === id);
  }, ['events', 'sermons']).then((r) => { if (evs.length) hooks.eventsDropped(); return r; });
}

// A church by name: its record (when it has one), its events, and every stored
// preached entry with exactly that name.
export function delChurch(name) {
  const rec = lib.churchList.find((c) => c && c.name === name) || null;
  const evs = rec ? lib.eventList.filter((e) => e && e.church_id === rec.id) : [];
  const touched = lib.sermons.filter((s) => s && Array.isArray(s._raw) && s._raw.some((e) => e && e.church === name));
  const snaps = [
    ...(rec ? [snapDoc('churches', rec)] : []),
    ...evs.map((e) => snapDoc('events', e)),
    ...touched.map((s) => snapDoc('sermons', s)),
  ];
  return cascade(snaps, () => {
    if (rec) lib.churchList = without(lib.churchList, (c) => c && c.id === rec.id);
    lib.eventList = without(lib.eventList, (e) => rec && e && e.church_id === rec.id);
    for (const s of touched) s._raw = s._raw.filter((e) => !(e && e.church === name));
  }, ['events', 'sermons', 'churches']).then((r) => { if (evs.length) hooks.eventsDropped(); return r; });
}

export function delStory(id) {
  const st = storyById(id);
  const evs = lib.eventList.filter((e) => e && e.children_story_id === id);
  const ss = lib.sermons.filter((s) => s && s.storyId === id);
  const snaps = [...(st ? [snapDoc('stories', st)] : []), ...evs.map((e) => snapDoc('events', e)), ...ss.map((s) => snapDoc('sermons', s))];
  return cascade(snaps, () => {
    lib.storyList = without(lib.storyList, (x) => x && x.id === id);
    for (const e of evs) e.children_story_id = '';
    for (const s of ss) s.storyId = '';
  }, ['events', 'sermons', 'stories']);
}

// A topic by name (ignoring case); a virtual topic has no record but is still
// removed from every sermon and story.
export function delTopic(name) {
  const k = ci(name);
  const rec = lib.catList.find((c) => c && ci(c.name) === k) || null;
  const has = (x) => x && Array.isArray(x.cats) && x.cats.some((c) => ci(c) === k);
  const ss = lib.sermons.filter(has);
  const sts = lib.storyList.filter(has);
  const snaps = [...(rec ? [snapDoc('categories', rec)] : []), ...ss.map((s) => snapDoc('sermons', s)), ...sts.map((s) => snapDoc('stories', s))];
  return cascade(snaps, () => {
    if (rec) lib.catList = without(lib.catList, (c) => c && c.id === rec.id);
    for (const x of [...ss, ...sts]) x.cats = x.cats.filter((c) => ci(c) !== k);
  }, ['sermons', 'stories', 'categories']);
}

// A series, and the plans of the events that shared its sermons out over their days.
export function delSeries(id) {
  const sr = seriesById(id);
  if (!sr) return Promise.resolve({ ok: false, snaps: [] });
  const evs = lib.eventList.filter((e) => e && e.series_id === id);
  const snaps = [snapDoc('series', sr), ...evs.map((e) => snapDoc('events', e))];
  return cascade(snaps, () => {
    lib.seriesList = without(lib.seriesList, (x) => x && x.id === id);
    for (const e of evs) { delete e.series_id; delete e.day_plan; }
  }, ['events', 'series']);
}

export function delEvent(id) {
  const ev = lib.eventList.find((e) => e && e.id === id);
  if (!ev) return Promise.resolve({ ok: false, snaps: [] });
  const snaps = [snapDoc('events', ev)];
  return committed(() => dropEvents([ev])).then((ok) => ({ ok, snaps }));
}

// ---- one-time move of dated preached entries onto the calendar -------------------------

const movable = (e) => e && typeof e.date === 'string' && e.date && String(e.church ?? '').trim();
export const needsMove = () => lib.sermons.some((s) => s && Array.isArray(s._raw) && s._raw.some(movable));

export async function migrate() {
  if (lib.migrating) return;
  lib.migrating = true;
  try {
    const todo = lib.sermons.filter((s) => s && Array.isArray(s._raw) && s._raw.some(movable));
    const total = todo.length;
    const byId = new Set(lib.eventList.map((e) => e && e.id));
    const byKey = new Set(lib.eventList.map((e) => e && e.sermon_id + '\u0001' + e.church_id + '\u0001' + e.date));
    let done = 0;
    let ok = true;
    lib.storageFailed = false;
    for (const s of todo) {
      for (const e of s._raw) {
        if (!movable(e)) continue;
        const name = String(e.church).trim();
        const cid = ensureChurch(name, '');
        const id = preachedEventId(s.id, e.date, name);
        const key = s.id + '\u0001' + cid + '\u0001' + e.date;
        if (byId.has(id) || byKey.has(key)) continue;
        lib.eventList.push({ id, date: e.date, church_id: cid, sermon_id: s.id, children_story_id: s.storyId || '' });
        byId.add(id);
        byKey.add(key);
      }
      done++;
      if (done % 25 === 0 || done === total) {
        // store each batch of events before their entries leave the sermons
        ok = lsESave() && ok;
        hooks.say('Moving your sermon dates onto the calendar… ' + done + ' of ' + total, null, 60000);
        await hooks.wait(0);
      }
    }
    if (ok && !lib.storageFailed) {
      for (const s of todo) s._raw = s._raw.filter((e) => !movable(e));
      ok = lsSave();
    }
    const db = hooks.db();
    if (db && typeof db.flush === 'function') await db.flush();
    if (!ok || lib.storageFailed) throw new Error('The move could not be saved.');
    hooks.say('Your earlier sermon dates are now calendar events.');
  } catch (e) {
    lib.migrateFails++;
  } finally {
    lib.migrating = false;
    hooks.render();
  }
}
