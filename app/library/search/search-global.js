// The Calendar's global search: events, sermons, stories and churches found by one
// query, as result rows. Pure: no DOM, no window.
import { queryWords, allWords } from './search-words.js';
import { seriesTitlesBySermon, eventSermonIds } from './search-core.js';
import { fmtDate } from '../core/dates.js';
import { plural } from '../../shell/util.js';


// Long date texts (date, app form and long form, lower case), cached per date.
// The cache is keyed by the date format too, so a changed format never serves old text.
export function makeDateTexts(formatKey, appForm, longForm) {
  const cache = new Map();
  const fn = (iso) => {
    if (!iso) return 'no date undated';
    const key = formatKey() + '|' + iso;
    let t = cache.get(key);
    if (t === undefined) {
      t = [iso, appForm(iso), longForm(iso)].join(' ').toLowerCase();
      cache.set(key, t);
    }
    return t;
  };
  fn.clear = () => cache.clear();
  fn.size = () => cache.size;
  return fn;
}

// Default helpers when the library's event operations are absent.
const oneDay = () => 1;
const sameDay = (ev) => ev.date || '';
const ownOcc = (ev) => (ev?.date && ev.sermon_id ? [{ sermonId: ev.sermon_id, date: ev.date }] : []);

export const SHOW = [
  ['all', 'Show: everything'],
  ['event', 'Events only'],
  ['sermon', 'Sermons only'],
  ['story', 'Children’s stories only'],
  ['church', 'Churches only'],
];
export const SORTS = [
  ['new', 'Sort: date, newest'],
  ['old', 'Date, oldest'],
  ['type', 'Type'],
  ['az', 'Title A–Z'],
];
export const TYPE_LABEL = { event: '📅 Event', sermon: '📜 Sermon', story: '🌈 Story', church: '⛪ Church' };
const TYPE_ORDER = { event: 0, sermon: 1, story: 2, church: 3 };

/**
 * Result rows for a query: [{ type, id, title, info, date, record }].
 * helpers: occ(ev) -> [{ sermonId, date }], days(ev), dayIso(ev, i), mainTitle(ev),
 * fmtDate(iso), dateText(iso).
 */
export function globalRows(query, data, helpers = {}) {
  const words = queryWords(query);
  const whole = String(query ?? '').trim().toLowerCase();
  if (!words.length) return [];
  const { sermons = [], churches = [], stories = [], events = [], series = [] } = data;
  const occ = helpers.occ || ownOcc;
  const days = helpers.days || oneDay;
  const dayIso = helpers.dayIso || sameDay;
  const mainTitle = helpers.mainTitle || ((ev) => ev.title || '');
  const fmt = helpers.fmtDate || fmtDate;
  const dateText = helpers.dateText || ((iso) => (iso || 'no date undated').toLowerCase());

  const sermonById = new Map(sermons.map((s) => [s.id, s]));
  const churchById = new Map(churches.map((c) => [c.id, c]));
  const storyById = new Map(stories.map((s) => [s.id, s]));
  const titles = seriesTitlesBySermon(series);

  const hitChurches = new Set(churches.filter((c) => allWords([c.name, c.place].join(' '), words)).map((c) => c.id));
  const hitSermons = new Set(sermons.filter((s) => allWords([s.title, s.desc, s.scripture, s.notes,
    ...(s.hymns || []), ...(s.cats || []), ...(s.series || []), ...(titles.get(s.id) || [])].join(' '), words))
    .map((s) => s.id));
  const hitStories = new Set(stories.filter((s) => allWords([s.title, s.notes, ...(s.cats || [])].join(' '), words))
    .map((s) => s.id));
  const hitSeries = new Set(series.filter((s) => allWords([s.title, s.theme].join(' '), words)).map((s) => s.id));

  // per event: its sermons, its days; per record: event counts and latest dates
  const info = new Map();
  const sermonStats = new Map(), storyStats = new Map(), churchStats = new Map();
  const bump = (map, id, date) => {
    if (!id) return;
    const st = map.get(id) || { n: 0, last: '' };
    st.n++;
    if (date && date > st.last) st.last = date;
    map.set(id, st);
  };
  for (const ev of events) {
    const sids = eventSermonIds(ev, occ);
    const n = ev.date ? Math.max(1, days(ev) || 1) : 1;
    info.set(ev, { sids, n });
    for (const sid of sids) {
      const st = sermonStats.get(sid) || { n: 0, last: '' };
      st.n++;
      for (const o of occ(ev) || []) if (o.sermonId === sid && o.date > st.last) st.last = o.date;
      sermonStats.set(sid, st);
    }
    bump(storyStats, ev.children_story_id, ev.date);
    bump(churchStats, ev.church_id, ev.date);
  }

  const eventHit = (ev, { sids, n }) => {
    if (ev.church_id && hitChurches.has(ev.church_id)) return true;
    for (const sid of sids) if (hitSermons.has(sid)) return true;
    if (ev.children_story_id && hitStories.has(ev.children_story_id)) return true;
    if (ev.series_id && hitSeries.has(ev.series_id)) return true;
    if (!ev.date) { if (dateText('').includes(whole)) return true; }
    else for (let i = 0; i < n; i++) if (dateText(i ? dayIso(ev, i) : ev.date).includes(whole)) return true;
    if (ev.visit) {
      const vi = ev.visit_info || {};
      if (allWords([vi.who, vi.address, vi.contact, vi.reason, 'pastoral elder visit'].join(' '), words)) return true;
    }
    return false;
  };

  const rows = [];
  const sermonRows = new Set(hitSermons), storyRows = new Set(hitStories), churchRows = new Set(hitChurches);
  for (const ev of events) {
    const evi = info.get(ev);
    if (!eventHit(ev, evi)) continue;
    for (const sid of evi.sids) sermonRows.add(sid);
    if (ev.children_story_id) storyRows.add(ev.children_story_id);
    if (ev.church_id) churchRows.add(ev.church_id);
    rows.push(eventRow(ev, evi.n));
  }
  for (const s of sermons) {
    if (!sermonRows.has(s.id)) continue;
    const st = sermonStats.get(s.id) || { n: 0, last: '' };
    const scr = String(s.scripture || '').trim();
    rows.push({ type: 'sermon', id: s.id, record: s, title: s.title || '', date: st.last,
      info: plural(st.n, 'event') + (st.last ? ' · last ' + fmt(st.last) : '') + (scr ? ' · ' + scr.slice(0, 50) : '') });
  }
  for (const s of stories) {
    if (!storyRows.has(s.id)) continue;
    const st = storyStats.get(s.id) || { n: 0, last: '' };
    rows.push({ type: 'story', id: s.id, record: s, title: s.title || '', date: st.last,
      info: 'Used in ' + plural(st.n, 'event') + (st.last ? ' · last ' + fmt(st.last) : '') });
  }
  for (const c of churches) {
    if (!churchRows.has(c.id)) continue;
    const st = churchStats.get(c.id) || { n: 0, last: '' };
    rows.push({ type: 'church', id: c.id, record: c, title: c.name || '', date: st.last,
      info: plural(st.n, 'event') + (st.last ? ' · last ' + fmt(st.last) : '') });
  }
  return rows;

  function eventRow(ev, n) {
    const date = ev.date || '';
    if (ev.visit) {
      const vi = ev.visit_info || {};
      const reason = String(vi.reason || '').trim();
      return { type: 'event', id: ev.id, record: ev, date, title: '🏠 Visit: ' + (vi.who || ''),
        info: fmt(date) + (vi.address ? ' · 📍 ' + vi.address : '') + (reason ? ' · ' + reason.slice(0, 60) : '') };
    }
    const sermon = sermonById.get(ev.sermon_id);
    const church = churchById.get(ev.church_id);
    const story = storyById.get(ev.children_story_id);
    let text = fmt(date);
    if (n > 1) text += ' – ' + fmt(dayIso(ev, n - 1)) + ` (${n} days)`;
    text += ' · ⛪ ' + (church?.name || '?') + ' · 🌈 ' + (story?.title || 'no story');
    return { type: 'event', id: ev.id, record: ev, date,
      title: sermon?.title || mainTitle(ev) || 'No sermon set', info: text };
  }
}

// The rows to show: one kind or all, in the chosen order (stable for ties).
export function globalView(rows, show = 'all', sort = 'new') {
  const list = show === 'all' ? rows.slice() : rows.filter((r) => r.type === show);
  const desc = (x, y) => (x.date < y.date ? 1 : x.date > y.date ? -1 : 0);
  const cmp = {
    new: desc,
    old: (x, y) => (!x.date - !y.date) || (x.date < y.date ? -1 : x.date > y.date ? 1 : 0),
    type: (x, y) => TYPE_ORDER[x.type] - TYPE_ORDER[y.type] || desc(x, y),
    az: (x, y) => x.title.localeCompare(y.title),
  }[sort] || desc;
  return list.sort(cmp);
}

export const resultCount = (n) => plural(n, 'result');
export const NOTHING_FOUND = 'Nothing found. Try a church name, a sermon title, a story, or a date like 2026-03.';
