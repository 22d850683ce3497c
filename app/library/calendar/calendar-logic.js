// The preaching calendar's rules: the month grid, which events sit on which day and
// in what order, chip colours and texts, the calendar type and view, the fitting of
// the rows, the upcoming list, the note line and the merged Period Image source.
// Pure: no DOM and no storage; date texts go through Date's locale formatting, which
// the page's date wrapper points at the app's date format.

import { isIso, addDays, dayDiff } from '../core/dates.js';
import { dateText, timeText } from '../../shell/datefmt.js';
import { evDays, evTypes, evIcons, evVI } from '../core/model.js';

export const WEEKDAY_HEADS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
export const VISIT_COLOR = '#2f8f7a';
export const PRAYER_COLOR = '#4a7fb5';
export const CHURCH_EVENT_COLOR = '#1f9e8f';
export const CHURCH_SPAN_MAX = 31;
export const UPCOMING_MAX = 4;

const pad = (n) => String(n).padStart(2, '0');
export const isoOf = (y, m0, d) => String(y).padStart(4, '0') + '-' + pad(m0 + 1) + '-' + pad(d);
const dateOf = (s) => { const [y, m, d] = s.split('-').map(Number); const t = new Date(y, m - 1, d); t.setFullYear(y); return t; };
const cmpText = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

// ---- the month grid ---------------------------------------------------------------

// m0: month index 0-11. Starts on the Sunday on or before the 1st; as many week rows
// as the month needs.
export function monthGrid(y, m0) {
  const first = new Date(Date.UTC(y, m0, 1));
  const lead = first.getUTCDay();
  const dim = new Date(Date.UTC(y, m0 + 1, 0)).getUTCDate();
  const rows = Math.ceil((lead + dim) / 7);
  const start = addDays(isoOf(y, m0, 1), -lead);
  const cells = [];
  for (let i = 0; i < rows * 7; i++) {
    const iso = addDays(start, i);
    cells.push({ iso, day: +iso.slice(8), inMonth: i >= lead && i < lead + dim, col: i % 7 });
  }
  return { y, m0, rows, start, end: cells[cells.length - 1].iso, cells };
}

export function shiftMonth(y, m0, by) {
  const t = y * 12 + m0 + by;
  return { y: Math.floor(t / 12), m0: ((t % 12) + 12) % 12 };
}

// ---- events on days -----------------------------------------------------------------

// Map date -> the preaching events on it, for dates from..to. On a date with a
// multi-day event: multi-day events first, then by start date, then by id, so a run
// keeps its slot from day to day; other dates keep list order.
export function placeEvents(events, from, to) {
  const byDate = new Map();
  const days = new Map();
  const multiDates = new Set();
  for (const ev of events) {
    if (!ev || !isIso(ev.date) || ev.date > to) continue;
    const n = evDays(ev);
    if (n > 1 ? addDays(ev.date, n - 1) < from : ev.date < from) continue;
    days.set(ev, n);
    for (let i = 0; i < n; i++) {
      const d = i ? addDays(ev.date, i) : ev.date;
      if (d < from) continue;
      if (d > to) break;
      let list = byDate.get(d);
      if (!list) byDate.set(d, (list = []));
      list.push(ev);
      if (n > 1) multiDates.add(d);
    }
  }
  const cmp = (a, b) => (days.get(b) > 1) - (days.get(a) > 1) || cmpText(a.date, b.date) || cmpText(String(a.id), String(b.id));
  for (const d of multiDates) byDate.get(d).sort(cmp);
  return byDate;
}

// Church events sorted by date, then time (no time after every time).
export function sortChurchEvents(list) {
  return list.slice().sort((a, b) => cmpText(a.date, b.date) || cmpText(a.time || '~', b.time || '~'));
}

// The days a church event covers: its date to its end date, at most 31 days.
export function churchDays(ce) {
  if (!ce || !isIso(ce.date)) return [];
  const n = isIso(ce.endDate) && ce.endDate > ce.date ? Math.min(dayDiff(ce.date, ce.endDate) + 1, CHURCH_SPAN_MAX) : 1;
  const out = [];
  for (let i = 0; i < n; i++) out.push(addDays(ce.date, i));
  return out;
}

// Appends each church event ({ce}) to every shown day it covers.
export function placeChurchEvents(byDate, churchEvents, from, to) {
  for (const ce of sortChurchEvents(churchEvents)) {
    for (const d of churchDays(ce)) {
      if (d < from || d > to) continue;
      let list = byDate.get(d);
      if (!list) byDate.set(d, (list = []));
      list.push({ ce });
    }
  }
  return byDate;
}

// ---- calendar type and view -----------------------------------------------------------

export function hasStoredChurchEvents(text) {
  try {
    const o = JSON.parse(String(text ?? ''));
    return !!(o && Array.isArray(o.events) && o.events.length);
  } catch {
    return false;
  }
}

// "1" full church calendar, "0" preaching calendar; nothing stored: full only when
// the church calendar already holds an event.
export function fullCalendar(stored, churchText) {
  if (stored === '1') return true;
  if (stored === '0') return false;
  return hasStoredChurchEvents(churchText);
}

export const viewOf = (stored) => (stored === 'p' || stored === 'c' ? stored : 'b');
export const effectiveView = (full, hasModule, stored) => (full && hasModule ? viewOf(stored) : 'p');

// ---- colours -------------------------------------------------------------------------------

const HEX = /^#[0-9a-f]{6}$/i;
export const isColor = (v) => typeof v === 'string' && HEX.test(v);

// The colour table, entry by entry: anything that is not "#" and six hex digits is left out.
export function readColors(text) {
  let o;
  try { o = JSON.parse(String(text ?? '')); } catch { return {}; }
  const out = {};
  if (!o || typeof o !== 'object' || Array.isArray(o)) return out;
  for (const [k, v] of Object.entries(o)) if (k && isColor(v)) out[k] = v.toLowerCase();
  return out;
}

// The colour-table key of a type from evTypes: the built-in key, or "c:" and the
// own type's name in lower case.
export const colorKey = (t) => (t.key.startsWith('c:') ? 'c:' + t.name.toLowerCase() : t.key);
export const ownKey = (name) => 'c:' + String(name).toLowerCase();

// Hue of a name (topic chips, church edges): (value × 31 + code) mod 360 per code unit.
export function hueOf(name) {
  let h = 0;
  const s = String(name ?? '');
  for (let i = 0; i < s.length; i++) h = (h * 31 + s.charCodeAt(i)) % 360;
  return h;
}

// {fill, edge, dots, hue}: fill and edge are colours or null (edge null: the church hue).
export function chipLook(ev, colors, churchName) {
  const coloured = [];
  for (const t of evTypes(ev)) {
    const c = colors && colors[colorKey(t)];
    if (c) coloured.push(c);
  }
  const hue = hueOf(churchName);
  if (coloured.length) return { fill: coloured[0], edge: coloured[0], dots: coloured.slice(1), hue };
  if (ev && ev.visit) return { fill: VISIT_COLOR, edge: VISIT_COLOR, dots: [], hue };
  return { fill: ev && ev.prayer_week ? PRAYER_COLOR : null, edge: null, dots: [], hue };
}

// ---- texts -------------------------------------------------------------------------------

const TIME_RE = /^([01]\d|2[0-3]):([0-5]\d)$/;

// "18:30" on the device's clock (6:30 PM); any other text as it was typed.
export function fmtTime(t) {
  const s = String(t ?? '');
  return TIME_RE.test(s) ? timeText(s) : s;
}

export const cutPerson = (s) => (s.length > 16 ? s.slice(0, 15) + '…' : s);
// The first max characters of the key information, line breaks shown as " · ".
export function keyInfoLine(s, max) {
  const t = String(s ?? '');
  return (t.length > max ? t.slice(0, max) + '…' : t).replace(/\r\n?|\n/g, ' · ');
}

// Names of the event's types, or '' for a plain preaching event.
export const typeNames = (ev) => evTypes(ev).map((t) => t.name).join(', ');

// The second line's title: main title, else type names, else "Event".
export const chipTitle = (ev, mainTitle) => mainTitle || typeNames(ev) || 'Event';

// Texts of a preaching event's chip on one day. ctx: {church (name or ''), mainTitle,
// sermonTitle, pos ({i, n} or null)}.
export function chipTexts(ev, ctx) {
  const { church = '', mainTitle = '', sermonTitle = '', pos = null } = ctx || {};
  if (ev.visit) {
    const vi = evVI(ev);
    const tip = 'Pastoral/Elder Visit · ' + [vi.who, vi.address, vi.contact, vi.reason].filter(Boolean).join(' · ');
    return { day: '', line1: '🏠 ' + (vi.who || 'Visit'), icons: evIcons(ev), line2: vi.reason || 'Pastoral/Elder Visit', person: '', pin: false, tip };
  }
  const title = chipTitle(ev, mainTitle);
  const names = typeNames(ev);
  const lines = [(pos ? 'Day ' + (pos.i + 1) + ' of ' + pos.n + ' · ' : '') + (names ? names + ' · ' : '') + (church || 'No church') + ' · ' + title];
  if (ev.title && sermonTitle) lines.push('📜 ' + sermonTitle);
  if (ev.time) lines.push('🕐 ' + fmtTime(ev.time));
  if (ev.location) lines.push('📍 ' + ev.location);
  if (ev.inCharge) lines.push('👤 In charge: ' + ev.inCharge);
  if (ev.keyInfo) lines.push('📌 ' + keyInfoLine(ev.keyInfo, 160));
  return {
    day: pos ? 'Day ' + (pos.i + 1) + '/' + pos.n : '',
    line1: church ? '⛪ ' + church : 'No church',
    icons: evIcons(ev),
    line2: title,
    person: ev.inCharge ? cutPerson(ev.inCharge) : '',
    pin: !!ev.keyInfo,
    tip: lines.join('\n'),
  };
}

export function churchChipTexts(ce) {
  const top = [ce.time ? fmtTime(ce.time) : '', ce.inCharge || ''].filter(Boolean).join(' · ');
  const tip = [ce.title || 'Event', ce.time ? '🕐 ' + fmtTime(ce.time) : '', ce.location ? '📍 ' + ce.location : '', ce.inCharge ? '👤 In charge: ' + ce.inCharge : '']
    .filter(Boolean).join('\n');
  return { line1: '🎉 ' + (top || 'Church event'), line2: (ce.private ? '🔒 ' : '') + (ce.title || 'Event'), tip };
}

// ---- dates in words ----------------------------------------------------------------------

export const longDate = (iso) => (isIso(iso) ? dateText(iso, { long: true }) : '');
export const monthTitle = (y, m0) => { const t = new Date(y, m0, 1); t.setFullYear(y); return t.toLocaleDateString(undefined, { month: 'short', year: 'numeric' }); };
export const shortDay = (iso) => (isIso(iso) ? dateOf(iso).toLocaleDateString(undefined, { weekday: 'short', day: 'numeric', month: 'short' }) : '');
export const weekdayDayMonth = (iso) => (isIso(iso) ? dateOf(iso).toLocaleDateString(undefined, { weekday: 'long', day: 'numeric', month: 'long' }) : '');

// ---- the note line -------------------------------------------------------------------------

// {text, undated}: undated > 0 makes the text a link to the undated events.
export function noteLine(view, { events = 0, church = 0, undated = 0 } = {}) {
  if (view === 'c') return { text: church ? '' : 'No church events yet. Tap “Add Event” and choose “Church event”.', undated: 0 };
  if (!events) return { text: 'No events yet. Tap “Add Event” to put your first sermon on the calendar.', undated: 0 };
  if (undated) return { text: undated + (undated === 1 ? ' event' : ' events') + ' without a date', undated };
  return { text: '', undated: 0 };
}

// ---- fitting -------------------------------------------------------------------------------

// Height of each week row: the rows share what is left of the window, but never
// less than 72 px (78 on screens up to 600 px wide), times the text size when above 1.
export function rowHeight({ winH, winW, gridTop, noteH = 0, bottomPad = 0, headH = 0, rows, fs = 1 }) {
  const left = winH - gridTop - (noteH > 0 ? noteH + 10 : 0) - 24 - bottomPad - headH - 6 * rows;
  const min = (winW <= 600 ? 78 : 72) * (fs > 1 ? fs : 1);
  return Math.max(min, Math.floor(left / Math.max(1, rows)));
}

// Extra height for every row when church names do not fit: the largest, over the
// cells, of the cell's largest shortfall times its number of chips, plus 2 (0 when
// nothing is short).
export function rowGrowth(cells) {
  let most = 0;
  for (const c of cells) if (c.short > 0) most = Math.max(most, c.short * c.chips);
  return most > 0 ? Math.ceil(most) + 2 : 0;
}

// ---- upcoming ---------------------------------------------------------------------------------

// Rows of the sidebar: {ev} and {ce}. churchOf(ev) gives the church name or ''.
export function upcomingItems({ events, churchEvents = [], view, today, churchOf, collator }) {
  const coll = collator || new Intl.Collator();
  const pre = view === 'c' ? [] : events
    .filter((ev) => ev && isIso(ev.date) && (evDays(ev) > 1 ? addDays(ev.date, evDays(ev) - 1) : ev.date) >= today)
    .map((ev) => ({ ev, date: ev.date, church: churchOf(ev) }))
    .sort((a, b) => cmpText(a.date, b.date) || coll.compare(a.church, b.church));
  if (view === 'p') return pre.slice(0, UPCOMING_MAX);
  const ces = sortChurchEvents(churchEvents.filter((ce) => ce && isIso(ce.date) && churchDays(ce).pop() >= today)).map((ce) => ({ ce, date: ce.date }));
  if (view === 'c') return ces.slice(0, UPCOMING_MAX);
  const time = (x) => (x.ev ? (TIME_RE.test(x.ev.time || '') ? x.ev.time : '~') : x.ce.time || '~');
  return [...pre.slice(0, UPCOMING_MAX), ...ces.slice(0, UPCOMING_MAX)]
    .map((x, i) => ({ x, i }))
    .sort((a, b) => cmpText(a.x.date, b.x.date) || cmpText(time(a.x), time(b.x)) || a.i - b.i)
    .slice(0, UPCOMING_MAX)
    .map((o) => o.x);
}

// ---- the Period Image's merged source -------------------------------------------------------

export function splitNames(text) {
  return String(text ?? '').split(/[,;]/).map((s) => s.trim()).filter(Boolean);
}

export function mergeNames(lists, collator) {
  const coll = collator || new Intl.Collator(undefined, { sensitivity: 'base' });
  const seen = new Set();
  const out = [];
  for (const n of lists.flat()) {
    const k = String(n).toLowerCase();
    if (!n || seen.has(k)) continue;
    seen.add(k);
    out.push(String(n));
  }
  return out.sort((a, b) => coll.compare(a, b));
}

// The church events plus every dated preaching event that is not a visit.
// mainTitle(ev) gives the event's main title.
export function mergedSource(churchSource, events, mainTitle) {
  const list = (f) => { try { const r = typeof f === 'function' ? f() : f; return Array.isArray(r) ? r : []; } catch { return []; } };
  const preaching = () => events.filter((ev) => ev && isIso(ev.date) && !ev.visit);
  return {
    events() {
      const out = list(churchSource && churchSource.events).slice();
      for (const ev of preaching()) {
        const n = evDays(ev);
        const last = n > 1 ? addDays(ev.date, n - 1) : '';
        out.push({
          id: ev.id, date: ev.date, endDate: last > ev.date ? last : '', time: ev.time || '',
          title: chipTitle(ev, mainTitle(ev)), location: ev.location || '', inCharge: ev.inCharge || '',
          keyInfo: ev.keyInfo || '', churchId: ev.church_id || '', type: 'Other',
        });
      }
      return out;
    },
    names() {
      return mergeNames([list(churchSource && churchSource.names), ...preaching().map((ev) => splitNames(ev.inCharge))]);
    },
  };
}
