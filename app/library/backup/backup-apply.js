// Applying an import pack to the library: duplicate checks, the source-id map, the
// order churches → topics → stories → sermons → events → projects → series, and
// tying multi-day events to their series. Import only adds: nothing that exists is
// changed, except Writing Studio content given to a sermon that has none.
//
// `lib` holds the live lists (sermons, churchList, catList, storyList, eventList,
// projectList, seriesList) and the storage-failed flag; `ops` the library operations
// (ensureChurch, ensureCat, ensureStory, uid, the saves, flush, render); `hooks` the
// Studio's fill and new, the series and project imports and a progress line.

import { isIso } from '../core/dates.js';
import { preachedEventId, importEventId } from '../core/ids.js';
import { splitListCell } from '../core/files.js';
import { rebuild } from '../core/model.js';
import {
  evFlags, evDays, typeSig, isVisit, whoOf, projectColor,
  SERMON_STATUS, plural, trimS, lowKey,
} from './backup-rules.js';
import { isObj } from '../../shell/util.js';
import { keptLink } from '../core/links.js';

const arr = (v) => (Array.isArray(v) ? v : []);
const idText = (v) => (v === undefined || v === null || v === '' ? '' : String(v));
const textList = (v) => arr(v).map(trimS).filter(Boolean);
const uniq = (l) => [...new Set(l)];
const sermonKey = (title, scripture) => lowKey(title) + '\u0001' + lowKey(scripture);

function occasionKey(ev) {
  return [idText(ev.church_id), ev.date || '', idText(ev.sermon_id), typeSig(ev), isVisit(ev) ? whoOf(ev).toLowerCase() : ''].join('\u0001');
}

// Lookups over the library that grow as the import adds records.
function indexLibrary(lib) {
  const byKey = new Map();
  const byTitle = new Map();
  const sermonIds = new Set();
  const addSermon = (s) => {
    if (!s) return;
    sermonIds.add(idText(s.id));
    const k = sermonKey(s.title, s.scripture);
    if (!byKey.has(k)) byKey.set(k, s);
    const t = lowKey(s.title);
    if (!byTitle.has(t)) byTitle.set(t, []);
    byTitle.get(t).push(s);
  };
  arr(lib.sermons).forEach(addSermon);
  const eventIds = new Set();
  const occasions = new Set();
  const addEvent = (e) => {
    if (!e) return;
    eventIds.add(idText(e.id));
    if (e.date) occasions.add(occasionKey(e));
  };
  arr(lib.eventList).forEach(addEvent);
  // A library sermon by title, and by scripture too when one is given.
  const sermonByTitle = (title, scripture) => {
    const l = byTitle.get(lowKey(title));
    if (!l || !trimS(title)) return null;
    if (!trimS(scripture)) return l[0];
    return l.find((s) => lowKey(s.scripture) === lowKey(scripture)) || null;
  };
  return { byKey, sermonIds, addSermon, eventIds, occasions, addEvent, sermonByTitle };
}

function churchIdByName(lib) {
  const m = new Map();
  for (const c of arr(lib.churchList)) if (c && !m.has(lowKey(c.name))) m.set(lowKey(c.name), idText(c.id));
  return m;
}

// ---------- duplicate check before importing ----------

const imported = (pe) => !!pe.church || !!(pe.flags && pe.flags.visit);

function packSermonOf(pe, idMap, ix) {
  let sermon = pe.sermonSrc && idMap.has(pe.sermonSrc) ? idMap.get(pe.sermonSrc) : '';
  if (!sermon && pe.sermonTitle) sermon = idText((ix.sermonByTitle(pe.sermonTitle, pe.sermonScripture) || {}).id);
  return sermon;
}

// A pack event as the import stores it, and whether the library (or this import,
// earlier) already holds it. The check before an import and the import itself both
// decide here, so the question and the report count the same events.
function importEvent(pe, ix, sermon, churchId, storyId) {
  const ev = { id: '', date: pe.date, church_id: churchId, sermon_id: sermon, children_story_id: storyId, ...pe.flags, ...pe.own };
  ev.id = sermon && pe.date && pe.church ? preachedEventId(sermon, pe.date, pe.church)
    : importEventId(pe.src, pe.church, pe.date, sermon, whoOf(ev));
  const dup = ix.eventIds.has(ev.id) || (!!pe.date && ix.occasions.has(occasionKey(ev)));
  return { ev, dup };
}

// How many of the file's events Skip duplicates would leave out: a dry run of the
// import's own steps, with stand-in ids for the sermons and churches it would add.
export function findDuplicates(pack, lib) {
  const ix = indexLibrary(lib);
  const idMap = new Map();
  pack.sermons.forEach((ps, i) => {
    const rec = ps.rec;
    const dup = ix.byKey.get(sermonKey(rec.title, rec.scripture));
    if (!trimS(rec.title) || dup) {
      if (dup && ps.src) idMap.set(ps.src, idText(dup.id));
      return;
    }
    const s = { id: '\u0000new' + i, title: trimS(rec.title), scripture: trimS(rec.scripture) };
    ix.addSermon(s);
    if (ps.src) idMap.set(ps.src, s.id);
  });
  const churches = churchIdByName(lib);
  const churchOf = (name) => (name ? churches.get(lowKey(name)) || '\u0000new' + lowKey(name) : '');
  let total = 0;
  let n = 0;
  for (const pe of pack.events) {
    if (!imported(pe)) continue;
    total++;
    const { ev, dup } = importEvent(pe, ix, packSermonOf(pe, idMap, ix), churchOf(pe.church), '');
    if (dup) n++;
    else ix.addEvent(ev);
  }
  return { n, total };
}

export function duplicateText({ n, total }) {
  return `${n} of the ${plural(total, 'event')} in this file ${n === 1 ? 'is' : 'are'} already in your library (same sermon, church and date).`;
}

// ---------- applying ----------

function newSermonRecord(rec, id, storyId, now) {
  const preached = arr(rec.preached).filter(isObj)
    .map((e) => ({ church: trimS(e.church), date: isIso(e.date) ? e.date : '' }))
    .filter((e) => e.church);
  const out = {
    id,
    title: trimS(rec.title),
    desc: trimS(rec.desc).slice(0, 160),
    cats: textList(rec.cats),
    series: uniq(textList(rec.series)),
    scripture: trimS(rec.scripture),
    storyId,
    kidsTitle: '',
    kidsNotes: '',
    hymns: textList(rec.hymns),
    notes: trimS(rec.notes),
    reflections: trimS(rec.reflections),
    sstat: SERMON_STATUS.includes(rec.sstat) ? rec.sstat : 'progress',
    preached,
    drive: keptLink('drive', rec.drive),
    local: keptLink('local', rec.local),
  };
  const ppt = keptLink('ppt', rec.ppt);
  if (ppt) out.ppt = ppt;
  out.evt = evFlags(rec.evt);
  // Where the sermon came from, so a restored library is not loaded or downloaded twice.
  if (isObj(rec.auto)) out.auto = { folder: trimS(rec.auto.folder), rel: trimS(rec.auto.rel) };
  if (isObj(rec.cmFrom)) {
    out.cmFrom = { id: trimS(rec.cmFrom.id), author: trimS(rec.cmFrom.author), church: trimS(rec.cmFrom.church), at: Number(rec.cmFrom.at) || 0 };
  }
  out.updated = Number(rec.updated) > 0 ? Number(rec.updated) : now;
  return out;
}

const yieldNow = () => new Promise((r) => setTimeout(r, 0));

// ensureChurch, ensureCat and ensureStory answer the same for the same name while an
// import only adds, so each name is looked up once.
function memoEnsure(ops) {
  const memo = (fn) => {
    const seen = new Map();
    return (name, ...rest) => {
      const k = lowKey(name);
      if (!k) return fn(name, ...rest);
      if (!seen.has(k)) seen.set(k, fn(name, ...rest));
      return seen.get(k);
    };
  };
  return { ...ops, ensureChurch: memo(ops.ensureChurch), ensureCat: memo(ops.ensureCat), ensureStory: memo(ops.ensureStory) };
}

export async function applyPack(pack, lib, ops, hooks = {}, { mode = 'skip', now = Date.now() } = {}) {
  const r = { s: 0, k: 0, w: 0, d: 0, a: 0, p: 0, r: 0, e: 0, t: 0, c: 0, error: null, storageFailed: false };
  const start = { e: arr(lib.eventList).length, t: arr(lib.storyList).length, c: arr(lib.churchList).length };
  const progress = hooks.progress || (() => {});
  const idMap = new Map();
  const tie = [];
  lib.storageFailed = false;
  ops = memoEnsure(ops);
  try {
    progress('Importing…');
    for (const c of pack.churches) {
      ops.ensureChurch(c.name, c.place, c.contact || c.phone ? { contact: c.contact, phone: c.phone } : undefined);
    }
    for (const t of pack.topics) ops.ensureCat(t);
    for (const st of pack.stories) ops.ensureStory(st.title, st.notes, keptLink('drive', st.link), st.topics);

    const ix = indexLibrary(lib);
    const studioWrites = [];
    const dated = [];
    let done = 0;
    for (const ps of pack.sermons) {
      if (++done % 250 === 0) { progress(`Importing… ${done} of ${pack.sermons.length} sermons`); await yieldNow(); }
      const rec = ps.rec;
      const dup = ix.byKey.get(sermonKey(rec.title, rec.scripture));
      if (dup && isObj(rec.studio) && typeof hooks.fill === 'function') {
        if (await hooks.fill(dup, rec.studio)) r.w++;
      }
      if (!trimS(rec.title) || dup) {
        r.k++;
        if (dup && ps.src) idMap.set(ps.src, idText(dup.id));
        continue;
      }
      const st = ps.story || (trimS(rec.kidsTitle) ? { title: rec.kidsTitle, notes: rec.kidsNotes, link: '', topics: [] } : null);
      const storyId = st ? ops.ensureStory(trimS(st.title), trimS(st.notes), keptLink('drive', st.link), textList(st.topics)) : '';
      const id = ops.uid();
      const s = newSermonRecord(rec, id, storyId, now);
      for (const c of s.cats) ops.ensureCat(c);
      for (const e of s.preached) {
        const churchId = ops.ensureChurch(e.church, '');
        if (e.date) dated.push({ sermonId: id, church: e.church, churchId, date: e.date, storyId });
      }
      s.preached = s.preached.filter((x) => !x.date);
      s._raw = s.preached;
      lib.sermons.push(s);
      ix.addSermon(s);
      if (ps.src) idMap.set(ps.src, id);
      r.s++;
      if (isObj(rec.studio) && typeof hooks.addNew === 'function') {
        studioWrites.push(Promise.resolve(hooks.addNew(id, rec.studio)));
        if (studioWrites.length >= 200) await Promise.all(studioWrites.splice(0));
      } else if (isObj(rec.studio)) {
        s.studio = rec.studio; // without the Studio on the page, kept inline with the sermon
      }
    }
    await Promise.all(studioWrites);
    ops.saveSermons();

    for (const pe of pack.events) {
      if (!imported(pe)) continue;
      const churchId = pe.church ? ops.ensureChurch(pe.church, '') : '';
      const storyId = pe.story ? ops.ensureStory(pe.story, '', '', []) : '';
      const { ev, dup } = importEvent(pe, ix, packSermonOf(pe, idMap, ix), churchId, storyId);
      if (dup) {
        if (mode !== 'all') { r.d++; continue; }
        ev.id = ops.uid();
        r.a++;
      }
      lib.eventList.push(ev);
      ix.addEvent(ev);
      if (pe.plan || ev.series_id) tie.push({ ev, plan: pe.plan, current: pe.current });
    }
    ops.saveEvents();

    for (const raw of pack.projects) if (importProject(raw, hooks, lib, ops)) r.p++;
    for (const raw of pack.series) if (importSeries(raw, idMap, hooks, lib, ops)) r.r++;
    if (tie.length) {
      tieToSeries(tie, pack, lib);
      ops.saveEvents();
    }
    if (dated.length) {
      addPreachedEvents(dated, lib, ix);
      ops.saveEvents();
    }
    ops.saveSermons();
    if (typeof ops.flush === 'function') await ops.flush();
  } catch (err) {
    r.error = err || new Error();
  }
  r.storageFailed = !!lib.storageFailed;
  r.e = arr(lib.eventList).length - start.e;
  r.t = arr(lib.storyList).length - start.t;
  r.c = arr(lib.churchList).length - start.c;
  if (typeof ops.render === 'function') { try { ops.render(); } catch { /* the report still shows */ } }
  return r;
}

// Dated preached entries of new sermons become events, after the file's own events
// and plans are in: an entry that only echoes an occasion the calendar now holds (a
// spreadsheet lists every occasion in "Preached at") adds nothing.
function addPreachedEvents(dated, lib, ix) {
  rebuild(lib);
  const held = new Set();
  for (const s of lib.sermons) for (const p of arr(s && s.preached)) held.add(idText(s.id) + '\u0001' + lowKey(p.church) + '\u0001' + p.date);
  for (const d of dated) {
    const key = d.sermonId + '\u0001' + lowKey(d.church) + '\u0001' + d.date;
    const ev = { id: preachedEventId(d.sermonId, d.date, d.church), date: d.date, church_id: d.churchId, sermon_id: d.sermonId, children_story_id: d.storyId };
    if (held.has(key) || ix.eventIds.has(ev.id)) continue;
    held.add(key);
    lib.eventList.push(ev);
    ix.addEvent(ev);
  }
}

// ---------- series and to-do lists ----------

function importProject(raw, hooks, lib, ops) {
  if (typeof hooks.importProject === 'function') return !!hooks.importProject(raw);
  return importProjectRaw(raw, lib, ops);
}

function importSeries(raw, idMap, hooks, lib, ops) {
  if (typeof hooks.importSeries === 'function') return !!hooks.importSeries(raw, idMap);
  return importSeriesRaw(raw, idMap, lib, ops);
}

const PRIORITIES = ['high', 'medium', 'low'];
const ITEM_STATUS = ['planned', 'progress', 'ready', 'preached'];

// A project from a file, cleaned; a project of the same name only gains the tasks it lacks.
export function importProjectRaw(raw, lib, ops) {
  const name = trimS(raw && raw.name).slice(0, 80).trim();
  if (!name) return false;
  const id = idText(raw.id);
  if (id && lib.projectList.some((p) => p && idText(p.id) === id)) return false;
  const tasks = arr(raw.tasks).filter(isObj).map((t) => ({
    id: idText(t.id) || ops.uid(),
    title: trimS(t.title).slice(0, 200).trim(),
    done: t.done === true,
    due: isIso(t.due) ? t.due : '',
    priority: PRIORITIES.includes(lowKey(t.priority)) ? lowKey(t.priority) : '',
    assignee: trimS(t.assignee).slice(0, 80).trim(),
    desc: (typeof t.desc === 'string' ? t.desc : '').slice(0, 4000),
  })).filter((t) => t.title);
  const same = lib.projectList.find((p) => p && lowKey(p.name) === lowKey(name));
  if (same) {
    if (!Array.isArray(same.tasks)) same.tasks = [];
    const have = new Set(same.tasks.map((t) => lowKey(t && t.title)));
    const add = tasks.filter((t) => !have.has(lowKey(t.title)) && have.add(lowKey(t.title)));
    if (!add.length) return false;
    same.tasks.push(...add);
  } else {
    lib.projectList.push({ id: id || ops.uid(), name, color: projectColor(raw.color), tasks });
  }
  ops.saveProjects();
  return true;
}

// A series from a file, cleaned; its items are linked to library sermons where they can be.
export function importSeriesRaw(raw, idMap, lib, ops) {
  const title = trimS(raw && raw.title).slice(0, 120).trim();
  if (!title) return false;
  const id = idText(raw.id);
  if (lib.seriesList.some((s) => s && ((id && idText(s.id) === id) || lowKey(s.title) === lowKey(title)))) return false;
  const have = new Set(lib.sermons.map((s) => s && idText(s.id)));
  const items = arr(raw.items).filter(isObj).filter((it) => trimS(it.title) || idText(it.sermonId)).map((it) => {
    const item = {
      id: idText(it.id) || ops.uid(),
      sermonId: '',
      title: trimS(it.title).slice(0, 200).trim(),
      scripture: trimS(it.scripture).slice(0, 120).trim(),
      status: ITEM_STATUS.includes(it.status) ? it.status : 'planned',
    };
    const sid = idText(it.sermonId);
    if (sid && have.has(sid)) item.sermonId = sid;
    else if (sid && idMap.has(sid)) item.sermonId = idMap.get(sid);
    else if (item.title) {
      const s = lib.sermons.find((x) => x && lowKey(x.title) === lowKey(item.title)
        && (!item.scripture || lowKey(x.scripture) === lowKey(item.scripture)));
      if (s) item.sermonId = idText(s.id);
    }
    return item;
  });
  lib.seriesList.push({
    id: id || ops.uid(), title,
    desc: trimS(raw.desc).slice(0, 2000), theme: trimS(raw.theme).slice(0, 200),
    passage: trimS(raw.passage).slice(0, 120), notes: trimS(raw.notes).slice(0, 8000), items,
  });
  ops.saveSeries();
  return true;
}

// ---------- tying multi-day events to series ----------

// "Day 1: a; b | Day 2: c" -> number of titles per day, or null when unreadable.
export function planCounts(text, escaped = true) {
  const parts = String(text).split(/\s*\|\s*(?=Day\s*\d+\s*:)/i);
  const counts = [];
  for (const part of parts) {
    const m = /^\s*Day\s*\d+\s*:(.*)$/is.exec(part);
    if (!m) return null;
    const rest = m[1].trim();
    counts.push(!rest ? 0 : escaped ? splitListCell(rest).length : rest.split(';').filter((x) => x.trim()).length);
  }
  return counts;
}

export function tieToSeries(tie, pack, lib) {
  const present = new Set(lib.eventList);
  const byTitle = (t) => lib.seriesList.find((s) => s && lowKey(s.title) === lowKey(t));
  for (const { ev, plan, current } of tie) {
    if (!present.has(ev)) continue;
    if (ev.series_id) {
      if (lib.seriesList.some((s) => s && idText(s.id) === ev.series_id)) continue;
      const theirs = pack.series.find((s) => idText(s.id) === ev.series_id);
      const ours = theirs ? byTitle(theirs.title) : null;
      if (ours && arr(theirs.items).length === arr(ours.items).length) {
        const pos = new Map(arr(theirs.items).map((it, i) => [idText(it && it.id), i]));
        ev.day_plan = arr(ev.day_plan).map((day) => arr(day).filter((x) => pos.has(x)).map((x) => idText(ours.items[pos.get(x)].id)));
        ev.series_id = idText(ours.id);
      } else {
        delete ev.series_id;
        delete ev.day_plan;
      }
    } else if (plan) {
      const ours = byTitle(plan.series);
      const counts = ours ? planCounts(plan.text, current !== false) : null;
      if (!counts || counts.length !== evDays(ev)) continue;
      const items = arr(ours.items);
      if (counts.reduce((a, b) => a + b, 0) !== items.length) continue;
      let at = 0;
      ev.series_id = idText(ours.id);
      ev.day_plan = counts.map((n) => items.slice(at, (at += n)).map((it) => idText(it.id)));
    }
  }
}

// ---------- messages ----------

export const IMPORT_CANCELLED = 'Import cancelled. Nothing was changed.';
export const IMPORT_NO_SPACE = '⚠️ This browser ran out of storage space, so the import could NOT be saved and will be lost when you close the page. Make a backup (JSON) of your current library, free some space and try again.';

export function importMessage(r) {
  if (r.error) {
    return `Import stopped after ${plural(r.s, 'sermon')}. `
      + (r.storageFailed ? 'This browser has run out of storage space.'
        : `Something went wrong while saving (${(r.error && r.error.message) || 'unknown error'}).`);
  }
  if (r.storageFailed) return IMPORT_NO_SPACE;
  let m = 'Imported ';
  if (r.p) m += plural(r.p, 'project') + ', ';
  if (r.r) m += `${r.r} series, `;
  m += [plural(r.s, 'sermon'), plural(r.e, 'new event'), plural(r.t, 'new story', 'new stories'), plural(r.c, 'new church', 'new churches')].join(', ');
  m += r.k ? `. Skipped ${r.k} sermons already here or without a title.` : '.';
  if (r.w) m += ` Added Writing Studio content to ${r.w} existing sermons.`;
  if (r.d) m += ` Skipped ${plural(r.d, 'duplicate event')}.`;
  if (r.a) m += ` Added ${plural(r.a, 'duplicate event')}.`;
  return m;
}
