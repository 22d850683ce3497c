// Library records: field repair for records read from storage, event types, event
// durations and days, occurrences, day plans and the preached history. Pure
// functions; lookups of other records go through a small `look` object
// ({sermon(id), series(id), church(id)}) so callers choose maps or plain scans.

import { isIso, addDays, dayDiff } from './dates.js';
import { uid } from './ids.js';
import { isObj } from '../../shell/util.js';

export const EVENT_TYPES = Object.freeze([
  { key: 'prayer_week', icon: '🙏', name: 'Prayer Week' },
  { key: 'seminar', icon: '🎓', name: 'Seminar' },
  { key: 'communion', icon: '🍞', name: 'Communion' },
  { key: 'wedding', icon: '💍', name: 'Wedding' },
  { key: 'funeral', icon: '🕊️', name: 'Funeral' },
  { key: 'dedication', icon: '🙌', name: 'Dedication' },
  { key: 'baptism', icon: '💧', name: 'Baptism' },
  { key: 'outreach', icon: '🤝', name: 'Outreach' },
  { key: 'visit', icon: '🏠', name: 'Pastoral/Elder Visit' },
]);
export const CUSTOM_ICON = '🏷️';
export const PREACHING = Object.freeze({ key: '', icon: '📖', name: 'Preaching' });

export const STATUSES = Object.freeze({
  progress: { name: 'In Progress', color: '#c62828', text: '#fff' },
  ready: { name: 'Ready to Preach', color: '#2e7d32', text: '#fff' },
  revise: { name: 'Needs Revision', color: '#f2c230', text: '#3a2c00' },
  archived: { name: 'Archived', color: '#7b4a2a', text: '#fff' },
});
export const statusOf = (s) => (s && Object.prototype.hasOwnProperty.call(STATUSES, s.sstat) ? s.sstat : 'progress');

// ---- field repair --------------------------------------------------------------

const asStr = (v) => (typeof v === 'string' ? v : typeof v === 'number' || typeof v === 'boolean' ? String(v) : '');
const strList = (v) => (Array.isArray(v) ? v.filter((x) => typeof x === 'string' || typeof x === 'number').map(String) : []);

// Field kinds: s text, l list of texts, o object, n number, b true/false, r list of objects.
const SHAPES = {
  sermons: {
    id: 's', title: 's', desc: 's', cats: 'l', series: 'l', scripture: 's', storyId: 's', kidsTitle: 's', kidsNotes: 's',
    hymns: 'l', notes: 's', reflections: 's', sstat: 's', preached: 'r', drive: 's', local: 's', ppt: 's',
    evt: 'o', auto: 'o', cmFrom: 'o', comm: 'o', studio: 'o', updated: 'n',
  },
  churches: { id: 's', name: 's', place: 's', contact: 's', phone: 's' },
  categories: { id: 's', name: 's' },
  stories: { id: 's', title: 's', notes: 's', link: 's', cats: 'l' },
  events: {
    id: 's', date: 's', church_id: 's', sermon_id: 's', children_story_id: 's', custom_types: 'l', visit_info: 'o',
    endDate: 's', series_id: 's', day_plan: 'r', hymns: 'l', notes: 's', title: 's', time: 's', location: 's',
    inCharge: 's', keyInfo: 's', startDate: 's',
  },
  series: { id: 's', title: 's', desc: 's', theme: 's', passage: 's', notes: 's', items: 'r' },
  projects: { id: 's', name: 's', color: 's', tasks: 'r' },
};

function repairFields(r, shape) {
  for (const k of Object.keys(shape)) {
    if (!(k in r)) continue;
    const v = r[k];
    switch (shape[k]) {
      case 's': if (typeof v !== 'string') r[k] = asStr(v); break;
      case 'l': if (!Array.isArray(v) || v.some((x) => typeof x !== 'string')) r[k] = strList(v); break;
      case 'o': if (!isObj(v)) delete r[k]; break;
      case 'n': if (typeof v !== 'number' || !Number.isFinite(v)) delete r[k]; break;
      case 'r': if (!Array.isArray(v)) r[k] = []; break;
      default: break;
    }
  }
}

// Repairs a record read from storage or from outside in place, field by field, and
// returns it; anything that is not a record gives null (dropped by the caller).
export function repairRecord(collection, r) {
  if (!isObj(r)) return null;
  const shape = SHAPES[collection];
  if (shape) repairFields(r, shape);
  if (r.id === '' || r.id === undefined || r.id === null) r.id = uid();
  if (collection === 'sermons' && Array.isArray(r.preached) && r.preached.some((e) => !isObj(e))) {
    r.preached = r.preached.filter(isObj);
  }
  if (collection === 'events') {
    if (Array.isArray(r.day_plan) && r.day_plan.some((d) => Array.isArray(d) && d.some((x) => typeof x !== 'string'))) {
      r.day_plan = r.day_plan.map((d) => (Array.isArray(d) ? strList(d) : d));
    }
    normEvent(r);
  }
  if (collection === 'series' && r.items.some((x) => !isObj(x))) r.items = r.items.filter(isObj);
  if (collection === 'projects' && r.tasks.some((x) => !isObj(x))) r.tasks = r.tasks.filter(isObj);
  return r;
}

// An event read from storage without a date takes a valid startDate as its date.
export function normEvent(ev) {
  if (!ev.date && isIso(ev.startDate)) ev.date = ev.startDate;
  return ev;
}

// ---- event types ----------------------------------------------------------------

export function evFlags(src) {
  const o = isObj(src) ? src : {};
  const out = { prayer_week: o.prayer_week === true };
  for (const t of EVENT_TYPES) if (t.key !== 'prayer_week' && o[t.key] === true) out[t.key] = true;
  const seen = new Set();
  const custom = [];
  for (const n of strList(o.custom_types)) {
    const v = n.trim();
    if (v && !seen.has(v)) { seen.add(v); custom.push(v); }
  }
  if (custom.length) out.custom_types = custom;
  return out;
}

export function evTypes(ev) {
  const out = EVENT_TYPES.filter((t) => ev && ev[t.key]);
  if (ev && Array.isArray(ev.custom_types)) {
    for (const n of ev.custom_types) {
      const name = asStr(n).trim();
      if (name) out.push({ key: 'c:' + name, icon: CUSTOM_ICON, name });
    }
  }
  return out;
}
export const evIcons = (ev) => { const t = evTypes(ev); return t.length ? t.map((x) => x.icon).join('') : PREACHING.icon; };
export const evNames = (ev) => { const t = evTypes(ev); return t.length ? t.map((x) => x.name).join(', ') : PREACHING.name; };

export function evVI(ev) {
  const v = ev && isObj(ev.visit_info) ? ev.visit_info : {};
  const out = { who: asStr(v.who).trim(), address: asStr(v.address).trim(), contact: asStr(v.contact).trim(), reason: asStr(v.reason).trim() };
  if (v.memberId) out.memberId = asStr(v.memberId);
  return out;
}

// ---- planning fields -----------------------------------------------------------

const LIMITS = { title: 120, time: 40, location: 120, inCharge: 80 };

// Keeps only valid, trimmed, non-empty planning fields of an event from outside.
export function cleanPlanning(ev) {
  const out = { ...ev };
  for (const k of Object.keys(LIMITS)) {
    const v = typeof ev[k] === 'string' ? ev[k].replace(/\s+/g, ' ').trim().slice(0, LIMITS[k]).trim() : '';
    if (v) out[k] = v; else delete out[k];
  }
  const end = typeof ev.endDate === 'string' ? ev.endDate.trim() : '';
  if (isIso(end)) out.endDate = end; else delete out.endDate;
  const ki = typeof ev.keyInfo === 'string' ? ev.keyInfo.replace(/\r\n?/g, '\n').trim().slice(0, 1000) : '';
  if (ki) out.keyInfo = ki; else delete out.keyInfo;
  return out;
}

// ---- duration and days ----------------------------------------------------------

export function evDays(ev) {
  if (!ev) return 1;
  const visit = !!ev.visit;
  if ((ev.prayer_week || ev.seminar) && !visit) {
    const n = Number.parseInt(String(ev.days ?? ''), 10);
    if (n > 1) return Math.min(n, 14);
  }
  if (!visit && isIso(ev.date) && isIso(ev.endDate)) {
    const d = dayDiff(ev.date, ev.endDate);
    if (d >= 1) return Math.min(d + 1, 14);
  }
  return 1;
}

export const evDayIso = (ev, i) => (ev && isIso(ev.date) ? addDays(ev.date, i) : '');
export const evLastIso = (ev) => (ev && ev.date ? (isIso(ev.date) ? addDays(ev.date, evDays(ev) - 1) : ev.date) : '');

export function evCovers(ev, d) {
  if (!d) return !ev.date;
  if (!ev.date) return false;
  return ev.date <= d && d <= evLastIso(ev);
}

export function evPos(ev, d) {
  const n = evDays(ev);
  if (n <= 1 || !d || !evCovers(ev, d)) return null;
  return { i: dayDiff(ev.date, d), n };
}

export const evEndsOnOrAfter = (ev, d) => !!(ev && ev.date) && evLastIso(ev) >= d;

// ---- day plans and occurrences ---------------------------------------------------

function planSeries(ev, look) {
  return ev && ev.series_id ? look.series(ev.series_id) || null : null;
}

// Items of day i resolved against the series, or null when there is no plan that day.
export function evDayItems(ev, i, look) {
  const sr = planSeries(ev, look);
  if (!sr || !Array.isArray(ev.day_plan) || !Array.isArray(ev.day_plan[i])) return null;
  const items = Array.isArray(sr.items) ? sr.items : [];
  const out = [];
  for (const id of ev.day_plan[i]) {
    const it = items.find((x) => x && x.id === id);
    if (it) out.push(it);
  }
  return out;
}

function hasPlan(ev, look) {
  if (!planSeries(ev, look) || !Array.isArray(ev.day_plan)) return false;
  const n = evDays(ev);
  for (let i = 0; i < n; i++) if (Array.isArray(ev.day_plan[i])) return true;
  return false;
}

// Every (sermon id, date) the event stands for: planned sermons on their days and the
// event's own sermon on day 1 unless the plan already holds it.
export function evOcc(ev, look) {
  if (!ev || !ev.date) return [];
  if (!ev.series_id) return ev.sermon_id ? [{ sermonId: ev.sermon_id, date: ev.date }] : [];
  const out = [];
  const seen = new Set();
  const add = (sid, date) => {
    const k = sid + '\u0001' + date;
    if (!seen.has(k)) { seen.add(k); out.push({ sermonId: sid, date }); }
  };
  const planned = new Set();
  if (hasPlan(ev, look)) {
    const n = evDays(ev);
    for (let i = 0; i < n; i++) {
      const items = evDayItems(ev, i, look);
      if (!items) continue;
      const date = evDayIso(ev, i);
      for (const it of items) {
        if (!it.sermonId || !look.sermon(it.sermonId)) continue;
        planned.add(it.sermonId);
        add(it.sermonId, date);
      }
    }
  }
  if (ev.sermon_id && !planned.has(ev.sermon_id)) add(ev.sermon_id, ev.date);
  return out;
}

function plannedIds(ev, look) {
  const ids = new Set();
  const n = evDays(ev);
  for (let d = 0; d < n; d++) for (const it of evDayItems(ev, d, look) || []) if (it.sermonId) ids.add(it.sermonId);
  return ids;
}

// Sermons of day i: library sermons as {sermon}, planned titles as {title, scripture}.
export function evDaySermons(ev, i, look) {
  const own = ev.sermon_id ? look.sermon(ev.sermon_id) : null;
  if (!hasPlan(ev, look)) return own ? [{ sermon: own }] : [];
  const out = [];
  if (i === 0 && own && !plannedIds(ev, look).has(own.id)) out.push({ sermon: own });
  for (const it of evDayItems(ev, i, look) || []) {
    const s = it.sermonId ? look.sermon(it.sermonId) : null;
    if (s) out.push({ sermon: s });
    else out.push({ title: asStr(it.title).trim() || 'Untitled sermon', scripture: asStr(it.scripture) });
  }
  return out;
}

export function evMainTitle(ev, look) {
  if (ev.title) return ev.title;
  const own = ev.sermon_id ? look.sermon(ev.sermon_id) : null;
  if (own && own.title) return own.title;
  if (!hasPlan(ev, look)) return '';
  const titles = [];
  const n = evDays(ev);
  for (let i = 0; i < n; i++) {
    for (const x of evDaySermons(ev, i, look)) {
      const t = x.sermon ? asStr(x.sermon.title) : x.title;
      if (t && !titles.includes(t)) titles.push(t);
    }
  }
  if (!titles.length) return '';
  return titles.slice(0, 2).join(', ') + (titles.length > 2 ? ' +' + (titles.length - 2) : '');
}

export function evHymns(ev, sermon) {
  if (Array.isArray(ev.hymns)) return ev.hymns;
  return sermon && Array.isArray(sermon.hymns) ? sermon.hymns : [];
}

export function evNotes(ev, sermon) {
  if (typeof ev.notes === 'string') return ev.notes;
  return sermon && typeof sermon.notes === 'string' ? sermon.notes : '';
}

// Hymns of one day of a planned multi-day event: that day's sermons' hymns merged.
export function evDayHymns(ev, i, look) {
  const own = ev.sermon_id ? look.sermon(ev.sermon_id) : null;
  if (!hasPlan(ev, look)) return evHymns(ev, own);
  const out = [];
  for (const x of evDaySermons(ev, i, look)) {
    for (const h of (x.sermon && Array.isArray(x.sermon.hymns) ? x.sermon.hymns : [])) if (!out.includes(h)) out.push(h);
  }
  return out.length ? out : (Array.isArray(ev.hymns) ? ev.hymns : []);
}

export function evDayNotes(ev, i, look) {
  const own = ev.sermon_id ? look.sermon(ev.sermon_id) : null;
  if (!hasPlan(ev, look)) return evNotes(ev, own);
  const withNotes = evDaySermons(ev, i, look).filter((x) => x.sermon && asStr(x.sermon.notes).trim());
  if (withNotes.length === 1) return withNotes[0].sermon.notes;
  if (withNotes.length > 1) return withNotes.map((x) => asStr(x.sermon.title) + ':\n' + x.sermon.notes).join('\n\n');
  return typeof ev.notes === 'string' ? ev.notes : '';
}

// ---- sermons --------------------------------------------------------------------

// The stored form of a sermon: the stored preached list instead of the derived one.
export function rawOf(s) {
  const o = { ...s };
  o.preached = Array.isArray(s._raw) ? s._raw : Array.isArray(s.preached) ? s.preached : [];
  delete o._raw;
  return o;
}

// The entry with the greatest date; undated entries are smallest; ties go to the later.
export function lastOf(s) {
  let best;
  for (const e of (s && Array.isArray(s.preached) ? s.preached : [])) {
    if (!best || (e.date || '') >= (best.date || '')) best = e;
  }
  return best;
}

export function storyOf(s, storyById) {
  const st = s && s.storyId ? storyById(s.storyId) : null;
  if (st) return st;
  if (s && s.kidsTitle) return { id: '', title: s.kidsTitle, notes: s.kidsNotes || '', link: '', cats: [] };
  return null;
}

const ckey = (name) => asStr(name).trim().toLowerCase();

// Rebuilds every sermon's `preached` from the events and its stored list.
export function rebuild({ sermons, churchList, eventList, seriesList }) {
  const sermonById = new Map();
  for (const s of sermons) if (s && !sermonById.has(s.id)) sermonById.set(s.id, s);
  const churchById = new Map();
  for (const c of churchList) if (c && !churchById.has(c.id)) churchById.set(c.id, c);
  const seriesById = new Map();
  for (const sr of seriesList) if (sr && !seriesById.has(sr.id)) seriesById.set(sr.id, sr);
  const look = { sermon: (id) => sermonById.get(id), series: (id) => seriesById.get(id), church: (id) => churchById.get(id) };
  const churchKey = new Map();
  for (const c of churchById.values()) churchKey.set(c, ckey(c.name));
  const occBySermon = new Map();
  for (const ev of eventList) {
    if (!ev || !ev.date) continue;
    const church = churchById.get(ev.church_id);
    if (!church) continue;
    for (const o of evOcc(ev, look)) {
      let l = occBySermon.get(o.sermonId);
      if (!l) occBySermon.set(o.sermonId, (l = []));
      l.push({ ev, church, date: o.date });
    }
  }
  for (const s of sermons) {
    if (!s) continue;
    if (!Array.isArray(s._raw)) s._raw = Array.isArray(s.preached) ? s.preached : [];
    const occ = occBySermon.get(s.id);
    if (!occ && !s._raw.length) { s.preached = []; continue; }
    const out = [];
    const seen = new Set();
    for (const o of occ || []) {
      const k = churchKey.get(o.church) + '\u0001' + o.date;
      if (seen.has(k)) continue;
      seen.add(k);
      out.push({ church: asStr(o.church.name), date: o.date, eventId: o.ev.id, storyId: o.ev.children_story_id || '' });
    }
    for (const e of s._raw) {
      if (!isObj(e)) continue;
      const church = asStr(e.church).trim();
      if (!church) continue;
      const date = asStr(e.date);
      const k = church.toLowerCase() + '\u0001' + date;
      if (seen.has(k)) continue;
      seen.add(k);
      out.push({ church, date, legacy: true });
    }
    s.preached = out;
  }
  return look;
}
