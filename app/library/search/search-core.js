// Sermon search and filters: lookups built once per redraw, the text a sermon is
// found by, the filter conditions, drop-down choices and chips. Pure: no DOM.
import { parseRefs as parseRefsRaw, compareBooks, refOverlap } from './refs.js';
import { queryWords } from './search-words.js';
import { statusOf, storyOf, STATUSES as STATUS_INFO } from '../core/model.js';
import { fmtDate } from '../core/dates.js';

// Scripture texts repeat on every redraw; parse each distinct text once.
const refsCache = new Map();
export function refsOf(text) {
  const key = String(text ?? '');
  let r = refsCache.get(key);
  if (!r) {
    if (refsCache.size > 50000) refsCache.clear();
    r = parseRefsRaw(key);
    refsCache.set(key, r);
  }
  return r;
}

// ---- series names

export function seriesKey(name) {
  return String(name ?? '').replace(/\s+/g, ' ').trim().toLowerCase();
}

// sermon id -> titles of the Series-page series that hold it
export function seriesTitlesBySermon(seriesList) {
  const map = new Map();
  for (const sr of seriesList || []) {
    const title = String(sr?.title ?? '').trim();
    if (!title) continue;
    for (const it of sr.items || []) {
      if (!it?.sermonId) continue;
      const list = map.get(it.sermonId) || [];
      if (!list.includes(title)) list.push(title);
      map.set(it.sermonId, list);
    }
  }
  return map;
}

export function inSeries(sermon, key, titlesBySermon) {
  if (!key) return true;
  const k = seriesKey(key);
  return (sermon.series || []).some((t) => seriesKey(t) === k)
    || (titlesBySermon?.get(sermon.id) || []).some((t) => seriesKey(t) === k);
}

// Every series name, one per key, a Series-page title winning over a sermon's tag.
export function seriesNames(sermons, seriesList) {
  const byKey = new Map();
  for (const sr of seriesList || []) {
    const k = seriesKey(sr?.title);
    if (k && !byKey.has(k)) byKey.set(k, String(sr.title).replace(/\s+/g, ' ').trim());
  }
  for (const s of sermons || []) {
    for (const t of s.series || []) {
      const k = seriesKey(t);
      if (k && !byKey.has(k)) byKey.set(k, String(t).replace(/\s+/g, ' ').trim());
    }
  }
  return [...byKey.values()].sort((x, y) => x.localeCompare(y));
}

// ---- lookups

// Sermons an event preaches: its own and those of its plan (occurrences).
export function eventSermonIds(ev, occ) {
  const ids = new Set();
  if (ev?.sermon_id) ids.add(ev.sermon_id);
  if (occ) for (const o of occ(ev) || []) if (o?.sermonId) ids.add(o.sermonId);
  return ids;
}

// Maps built once per redraw. `occ(event)` lists [{ sermonId, date }].
export function buildLookups({ sermons = [], churches = [], stories = [], events = [], series = [] } = {}, { occ } = {}) {
  const storyById = new Map();
  for (const st of stories) if (st?.id) storyById.set(st.id, st);
  const churchByName = new Map();
  const churchById = new Map();
  for (const c of churches) {
    if (!c) continue;
    if (c.id) churchById.set(c.id, c);
    const k = String(c.name ?? '').trim().toLowerCase();
    if (k && !churchByName.has(k)) churchByName.set(k, c);
  }
  const eventsBySermon = new Map();
  for (const ev of events) {
    if (!ev) continue;
    for (const sid of eventSermonIds(ev, occ)) {
      const list = eventsBySermon.get(sid) || [];
      list.push(ev);
      eventsBySermon.set(sid, list);
    }
  }
  return { sermons, churches, stories, events, series, storyById, churchByName, churchById, eventsBySermon,
    seriesTitles: seriesTitlesBySermon(series), texts: new Map() };
}

// Lower-cased text a sermon is found by (without its manuscript); cached per redraw.
export function sermonText(s, ctx) {
  let t = ctx.texts.get(s);
  if (t !== undefined) return t;
  const parts = [s.title, s.desc, ...(s.cats || []), ...(s.series || []),
    ...(ctx.seriesTitles.get(s.id) || []), s.scripture];
  for (const r of refsOf(s.scripture)) if (r.known) parts.push(r.book);
  const storyIds = new Set();
  const addStory = (st) => { if (st) parts.push(st.title, st.notes, ...(st.cats || [])); };
  addStory(storyOf(s, (id) => ctx.storyById.get(id)));
  if (s.storyId) storyIds.add(s.storyId);
  const evs = ctx.eventsBySermon.get(s.id) || [];
  for (const e of s.preached || []) {
    if (e?.storyId && !storyIds.has(e.storyId)) { storyIds.add(e.storyId); addStory(ctx.storyById.get(e.storyId)); }
  }
  for (const ev of evs) {
    const id = ev.children_story_id;
    if (id && !storyIds.has(id)) { storyIds.add(id); addStory(ctx.storyById.get(id)); }
  }
  parts.push(...(s.hymns || []));
  for (const ev of evs) {
    if (Array.isArray(ev.hymns)) parts.push(...ev.hymns);
    if (ev.notes) parts.push(ev.notes);
  }
  parts.push(s.notes);
  for (const e of s.preached || []) {
    if (!e?.church) continue;
    parts.push(e.church);
    const c = ctx.churchByName.get(String(e.church).trim().toLowerCase());
    if (c?.place) parts.push(c.place);
  }
  t = parts.filter((p) => p != null && p !== '').join('\n').toLowerCase();
  ctx.texts.set(s, t);
  return t;
}

// Every word in the sermon's text or in its (lower-cased) manuscript.
export function sermonMatches(s, words, ctx, msLow) {
  if (!words.length) return true;
  const text = sermonText(s, ctx);
  return words.every((w) => text.includes(w) || (msLow != null && msLow.includes(w)));
}

// ---- filters

export const PREACHING = [
  ['not', 'Not yet preached'],
  ['done', 'Preached'],
  ['sched', 'Scheduled (upcoming)'],
];
export const STATUSES = Object.entries(STATUS_INFO).map(([k, v]) => [k, v.name]);

export const ADVANCED = ['book', 'passage', 'preach', 'status', 'year', 'from', 'to'];
export const FILTER_KEYS = ['church', 'topic', 'series', ...ADVANCED];

export function emptyFilters() {
  return Object.fromEntries(FILTER_KEYS.map((k) => [k, '']));
}

export const advancedCount = (f) => ADVANCED.filter((k) => f[k]).length;
export const anyFilter = (f) => FILTER_KEYS.some((k) => f[k]);

// The condition of all set filters, ready to test sermons. `today` is "YYYY-MM-DD".
export function filterTest(f, ctx, today) {
  const church = f.church || '';
  const topic = String(f.topic || '').toLowerCase();
  const passage = String(f.passage || '').trim();
  const passRefs = passage ? refsOf(passage).filter((r) => r.known) : [];
  const passLow = passage.toLowerCase();
  const dated = f.year || f.from || f.to;
  return (s) => {
    const hist = s.preached || [];
    if (church) {
      const at = hist.some((e) => e?.church === church);
      if (f.preach === 'not' ? at : !at) return false;
    }
    if (topic && !(s.cats || []).some((c) => String(c).toLowerCase() === topic)) return false;
    if (f.series && !inSeries(s, f.series, ctx.seriesTitles)) return false;
    if (f.book && !refsOf(s.scripture).some((r) => r.book === f.book)) return false;
    if (passage) {
      if (passRefs.length) {
        const own = refsOf(s.scripture);
        if (!own.some((r) => passRefs.some((q) => refOverlap(r, q)))) return false;
      } else if (!String(s.scripture || '').toLowerCase().includes(passLow)) return false;
    }
    if (f.preach === 'not' && !church && hist.length) return false;
    if (f.preach === 'done' && !hist.some((e) => !e?.date || e.date <= today)) return false;
    if (f.preach === 'sched' && !hist.some((e) => e?.date && e.date > today)) return false;
    if (f.status && statusOf(s) !== f.status) return false;
    if (dated && !hist.some((e) => e?.date
      && (!f.year || e.date.slice(0, 4) === String(f.year))
      && (!f.from || e.date >= f.from)
      && (!f.to || e.date <= f.to))) return false;
    return true;
  };
}

// The sermons that match the query words and every set filter, in list order.
export function filterSermons(sermons, { query = '', filters = emptyFilters(), ctx, today, manuscripts } = {}) {
  const words = Array.isArray(query) ? query : queryWords(query);
  const test = filterTest(filters, ctx, today);
  return sermons.filter((s) => test(s) && sermonMatches(s, words, ctx, manuscripts?.get(s.id)));
}

// ---- drop-down choices

// Church names of records and of preached histories, in plain character order.
export function churchNames(sermons, churches) {
  const set = new Set();
  for (const c of churches || []) if (c?.name) set.add(c.name);
  for (const s of sermons || []) for (const e of s.preached || []) if (e?.church) set.add(e.church);
  return [...set].sort((x, y) => (x < y ? -1 : x > y ? 1 : 0));
}

// Choices of every drop-down. A chosen church, topic, book or year that no longer
// occurs stays listed first, so the drop-down never hides an active filter; a
// chosen series that is gone is dropped (`seriesGone`).
export function filterChoices(sermons, ctx, f = emptyFilters()) {
  const topics = new Map();
  const books = new Set();
  const years = new Set();
  for (const s of sermons) {
    for (const c of s.cats || []) {
      const k = String(c).trim().toLowerCase();
      if (k && !topics.has(k)) topics.set(k, String(c).trim());
    }
    for (const r of refsOf(s.scripture)) books.add(r.book);
    for (const e of s.preached || []) if (/^\d{4}-/.test(e?.date || '')) years.add(e.date.slice(0, 4));
  }
  const keepFirst = (list, v, has) => (v && !has(v) ? [v, ...list] : list);
  const churchList = churchNames(sermons, ctx.churches);
  const topicList = [...topics.values()].sort((x, y) => x.localeCompare(y));
  const seriesList = seriesNames(sermons, ctx.series);
  const seriesGone = !!f.series && !seriesList.some((n) => seriesKey(n) === seriesKey(f.series));
  return {
    churches: keepFirst(churchList, f.church, (v) => churchList.includes(v)),
    topics: keepFirst(topicList, f.topic, (v) => topics.has(v.toLowerCase())),
    series: seriesList,
    seriesGone,
    books: keepFirst([...books].sort(compareBooks), f.book, (v) => books.has(v)),
    years: keepFirst([...years].sort().reverse(), f.year, (v) => years.has(v)),
  };
}

// ---- chips

const CHIP_LABELS = {
  church: 'Church', topic: 'Topic', series: 'Series', book: 'Book', passage: 'Passage',
  preach: 'Preaching', status: 'Status', year: 'Year', from: 'From', to: 'To',
};
const PREACH_TEXT = Object.fromEntries(PREACHING);
const STATUS_TEXT = Object.fromEntries(STATUSES);

// One chip per set filter, in the fixed order: [{ key, text }].
export function filterChips(f, { fmtDay = fmtDate } = {}) {
  const value = {
    preach: (v) => PREACH_TEXT[v] || v,
    status: (v) => STATUS_TEXT[v] || v,
    from: fmtDay,
    to: fmtDay,
  };
  return FILTER_KEYS.filter((k) => f[k]).map((k) => ({
    key: k,
    text: `${CHIP_LABELS[k]}: ${(value[k] || String)(k === 'passage' ? String(f[k]).trim() : f[k])}`,
  }));
}
