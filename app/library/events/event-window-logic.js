// Rules of the event window: how long an event runs, the end date and its limits,
// the series split over the days, own event types (add, rename with merge, delete),
// the repeat warning, the type summary and the record that is saved. Pure.

import { isIso, addDays, dayDiff } from '../core/dates.js';
import { EVENT_TYPES, CUSTOM_ICON, evFlags } from '../core/model.js';
import { ownKey } from '../calendar/calendar-logic.js';

export const MAX_DAYS = 14;
export const OWN_MAX = 40;
export const OLD_TIME_MAX = 40;
export const OWN_COLOR = '#8a6bd1';
export const SUGGESTED = Object.freeze({
  prayer_week: '#4a7fb5', seminar: '#7c5cbf', communion: '#b5651d', wedding: '#d6619a', funeral: '#6b7280',
  dedication: '#c9a227', baptism: '#2d9cdb', outreach: '#e07a2f', visit: '#2f8f7a',
});
export const BUILTIN_NAMES = new Map(EVENT_TYPES.map((t) => [t.name.toLowerCase(), t.key]));

export const MSG = Object.freeze({
  maxDays: 'An event can run up to 14 days.',
  endCut: 'An event can run up to 14 days, so the end date was set to day 14.',
  endBefore: 'The end date can’t be before the start date.',
  noSeriesItems: 'This series has no sermons yet. Add some on the Series page.',
  chooseSplit: 'Choose how many sermons go on each day.',
  builtinName: 'That name is already one of the built-in event types.',
  visitDate: 'Choose the date of the visit.',
  visitWho: 'Enter who is being visited.',
  church: 'Choose a church from the list.',
  date: 'Choose a date for the event.',
});

const count = (n, one, many = one + 's') => n + ' ' + (n === 1 ? one : many);
export const collapse = (s) => String(s ?? '').replace(/\s+/g, ' ').trim();
const low = (s) => collapse(s).toLowerCase();

// ---- days and the end date ---------------------------------------------------------

// The days box shows only for a Prayer Week or Seminar that is not a visit.
export const daysShown = (t) => !!((t.prayer_week || t.seminar) && !t.visit);

// Days of the run: the days box's value (1 to 14) when it shows, else 1.
export function runDays(t, daysValue) {
  if (!daysShown(t)) return 1;
  const n = Number.parseInt(String(daysValue ?? ''), 10);
  return Number.isFinite(n) && n > 1 ? Math.min(n, MAX_DAYS) : 1;
}

export const lastDayOf = (start, n) => (isIso(start) && n > 1 ? addDays(start, n - 1) : '');
export const daysUntil = (start, end) => (isIso(start) && isIso(end) && end > start ? dayDiff(start, end) + 1 : 1);
export const endMin = (start) => (isIso(start) ? addDays(start, 1) : '');
export const endMax = (start) => (isIso(start) ? addDays(start, MAX_DAYS - 1) : '');

// A changed end date: not after the start clears it; 14 or more days after the
// start becomes day 14 with a message.
export function endChanged(start, end) {
  if (!isIso(end) || !isIso(start)) return { end: isIso(end) ? end : '', msg: '' };
  const d = dayDiff(start, end);
  if (d < 1) return { end: '', msg: '' };
  if (d >= MAX_DAYS) return { end: addDays(start, MAX_DAYS - 1), msg: MSG.maxDays };
  return { end, msg: '' };
}

// The end date after the start date moved while the days box is hidden.
export const endAfterDateMove = (start, end) => (isIso(end) && isIso(start) && end <= start ? '' : end);

// The run at saving (not for visits): {error} or {endDate, days, msg}.
export function saveRun(t, start, end, daysValue) {
  if (daysShown(t)) {
    const n = runDays(t, daysValue);
    return { endDate: lastDayOf(start, n), days: n > 1 ? n : 0, msg: '' };
  }
  if (!isIso(end)) return { endDate: '', days: 0, msg: '' };
  if (end < start) return { error: MSG.endBefore };
  let e = end;
  let msg = '';
  if (dayDiff(start, end) > MAX_DAYS - 1) { e = addDays(start, MAX_DAYS - 1); msg = MSG.endCut; }
  return { endDate: e > start ? e : '', days: 0, msg };
}

// ---- series split --------------------------------------------------------------------

// m items over n days: one a day from day 1 when they fit, else the whole part of
// m ÷ n each and one more on the first (m mod n) days.
export function defaultSplit(m, n) {
  if (n < 1) return [];
  if (m <= n) return Array.from({ length: n }, (_, i) => (i < m ? 1 : 0));
  const base = Math.floor(m / n);
  return Array.from({ length: n }, (_, i) => base + (i < m % n ? 1 : 0));
}

export function splitFits(split, m, n) {
  return Array.isArray(split) && split.length === n && split.every((x) => Number.isInteger(x) && x >= 0)
    && split.reduce((a, b) => a + b, 0) === m;
}

// The stored day plan of an event gives the split when its length is the number of
// days and its lists hold as many ids as the series has items.
export function splitFromPlan(plan, m, n) {
  if (!Array.isArray(plan) || plan.length !== n || !plan.every(Array.isArray)) return null;
  const split = plan.map((d) => d.length);
  return splitFits(split, m, n) ? split : null;
}

// Consecutive runs of the series' item ids, in series order, of the split's lengths.
export function planOf(items, split) {
  const out = [];
  let k = 0;
  for (const len of split) {
    out.push(items.slice(k, k + len).map((it) => it.id));
    k += len;
  }
  return out;
}

// {kind, split}: "none" (no series), "empty" (no items), "ok" with a split that
// fits, or "ask" (more items than days and no split yet).
export function splitStatus(series, split, n) {
  if (!series) return { kind: 'none', split: null };
  const m = Array.isArray(series.items) ? series.items.length : 0;
  if (!m) return { kind: 'empty', split: null };
  if (splitFits(split, m, n)) return { kind: 'ok', split };
  if (m <= n) return { kind: 'ok', split: defaultSplit(m, n) };
  return { kind: 'ask', split: null };
}

export const seriesLabel = (sr) => (sr.title || 'Untitled series') + ' (' + count(Array.isArray(sr.items) ? sr.items.length : 0, 'sermon') + ')';
export const mismatchText = (m, n) => count(m, 'sermon') + ' but ' + count(n, 'day') + '.';
export const splitQuestion = (title, m, n) => '“' + title + '” has ' + count(m, 'sermon') + ' and this event runs ' + count(n, 'day')
  + '. How many sermons go on each day? They follow the order of the series.';

export function totalLine(t, m) {
  return { text: 'Assigned ' + t + ' of ' + m + (t === m ? ' ✓' : t > m ? ' (too many)' : ' (too few)'), ok: t === m };
}

// "Day 2 · Tue 16 Jun: 3. Title, 4. Title" for each day; titleOf(item) gives an item's
// title, dayLabel(i) the short date of day i or ''.
export function planLines(items, split, titleOf, dayLabel) {
  const out = [];
  let k = 0;
  split.forEach((len, i) => {
    const label = dayLabel(i);
    const parts = items.slice(k, k + len).map((it, j) => (k + j + 1) + '. ' + titleOf(it));
    out.push('Day ' + (i + 1) + (label ? ' · ' + label : '') + ': ' + (parts.length ? parts.join(', ') : 'no sermon'));
    k += len;
  });
  return out;
}

// ---- own event types -------------------------------------------------------------------

// Every own type on any event plus those added in the window, unique ignoring case
// (first spelling), sorted.
export function ownTypeList(events, added = [], collator = new Intl.Collator()) {
  const seen = new Map();
  const put = (n) => { const v = collapse(n); if (v && !seen.has(v.toLowerCase())) seen.set(v.toLowerCase(), v); };
  for (const ev of events) if (ev && Array.isArray(ev.custom_types)) ev.custom_types.forEach(put);
  added.forEach(put);
  return [...seen.values()].sort((a, b) => collator.compare(a, b));
}

// What typing a type name adds: {builtin: key}, {own: existing spelling}, {added: name} or null.
export function typeFromName(text, known) {
  const n = collapse(text).slice(0, OWN_MAX).trim();
  if (!n) return null;
  const b = BUILTIN_NAMES.get(n.toLowerCase());
  if (b) return { builtin: b };
  const hit = known.find((k) => low(k) === n.toLowerCase());
  return hit ? { own: hit } : { added: n };
}

// Replaces a name in a list of own types (ignoring case), dropping repeats (ignoring case).
function replaceIn(list, from, to) {
  const out = [];
  const seen = new Set();
  for (const n of list) {
    const v = low(n) === low(from) ? to : n;
    if (!seen.has(low(v))) { seen.add(low(v)); out.push(v); }
  }
  return out;
}

const usesOwn = (ev, name) => ev && Array.isArray(ev.custom_types) && ev.custom_types.some((n) => low(n) === low(name));

// Renaming an own type on every event: {noop}, {error}, or {name (the final spelling),
// merged, events: [[before, after]]}. Merging with another own type keeps its spelling.
export function renameOwn(events, known, oldName, newText) {
  const n = collapse(newText).slice(0, OWN_MAX).trim();
  if (!n || n === oldName) return { noop: true };
  if (BUILTIN_NAMES.has(n.toLowerCase())) return { error: MSG.builtinName };
  const other = known.find((k) => low(k) === n.toLowerCase() && low(k) !== low(oldName));
  const name = other || n;
  const changed = [];
  for (const ev of events) {
    if (!usesOwn(ev, oldName)) continue;
    changed.push([ev, { ...ev, custom_types: replaceIn(ev.custom_types, oldName, name) }]);
  }
  return { name, merged: !!other, events: changed };
}

// Deleting an own type from every event; an event left with none loses the field.
export function deleteOwn(events, name) {
  const changed = [];
  for (const ev of events) {
    if (!usesOwn(ev, name)) continue;
    const after = { ...ev };
    const rest = ev.custom_types.filter((n) => low(n) !== low(name));
    if (rest.length) after.custom_types = rest; else delete after.custom_types;
    changed.push([ev, after]);
  }
  return changed;
}

// The colour moves to the new name unless that name has one; the old entry goes.
export function moveColor(colors, oldName, newName) {
  const out = { ...colors };
  const a = ownKey(oldName);
  const b = ownKey(newName);
  if (a === b) return out;
  if (out[a] && !out[b]) out[b] = out[a];
  delete out[a];
  return out;
}

export const renamedText = (merged) => (merged ? 'Renamed and merged with the existing type.' : 'Type renamed.');
export const deletedText = (n) => (n ? 'Type deleted. Removed from ' + count(n, 'event') + '.' : 'Type deleted.');
export const deleteQuestion = (name, n) => 'Delete the event type “' + name + '”?'
  + (n ? ' It will be removed from ' + count(n, 'event') + '.' : '') + ' The events themselves are kept.';

// ---- texts -------------------------------------------------------------------------------

// ticked: set of built-in keys; own: ticked own names; n: days of the run.
export function typeSummary(ticked, own, n) {
  const parts = EVENT_TYPES.filter((t) => ticked.has(t.key)).map((t) => t.icon + ' ' + t.name);
  for (const name of own) parts.push(CUSTOM_ICON + ' ' + name);
  return (parts.length ? parts.join(' · ') : '📖 Preaching (default)') + (n > 1 ? ' · 📆 ' + n + ' days' : '');
}

const LONG_MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];
export const britishDate = (iso) => (isIso(iso) ? +iso.slice(8) + ' ' + LONG_MONTHS[+iso.slice(5, 7) - 1] + ' ' + iso.slice(0, 4) : String(iso ?? ''));

// The warning when the sermon is already on the calendar at that church.
export function repeatWarning(events, { editId, churchId, sermonId, date }) {
  if (!churchId || !sermonId) return '';
  const others = events
    .filter((e) => e && e.id !== editId && isIso(e.date) && e.church_id === churchId && e.sermon_id === sermonId)
    .sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  if (!others.length) return '';
  const before = isIso(date) ? others.filter((e) => e.date <= date) : others;
  const shown = before.length ? before[before.length - 1] : others[0];
  const more = others.length - 1;
  return (before.length ? '⚠️ Previously preached at this church: ' : '⚠️ Also scheduled at this church: ') + britishDate(shown.date)
    + (more ? ' (and ' + count(more, 'other time') + ')' : '');
}

// ---- the saved record ------------------------------------------------------------------------

const sameList = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);

// Own hymns and notes are kept only when they differ from the sermon's.
export function ownHymns(text, sermon) {
  const lines = String(text ?? '').split('\n').map((s) => s.trim()).filter(Boolean);
  const base = sermon && Array.isArray(sermon.hymns) ? sermon.hymns : [];
  return sameList(lines, base) ? undefined : lines;
}

export function ownNotes(text, sermon) {
  const t = String(text ?? '').trim();
  const base = sermon && typeof sermon.notes === 'string' ? sermon.notes.trim() : '';
  return t === base ? undefined : t;
}

// visit_info: who collapsed, the rest trimmed, memberId only while "Who" still reads
// the name it was linked under.
export function visitInfo(v, link) {
  const out = {
    who: collapse(v.who), address: String(v.address ?? '').trim(), contact: String(v.contact ?? '').trim(), reason: String(v.reason ?? '').trim(),
  };
  if (link && link.memberId && collapse(link.name) === out.who) out.memberId = String(link.memberId);
  return out;
}

const PLANNING = ['title', 'time', 'location', 'inCharge', 'keyInfo'];

// The event as saveEvent writes it. f: {id, date, churchId, sermonId, storyId, seriesId,
// dayPlan, hymns, notes, endDate, days, visit (visit_info or null), types ({key: true},
// custom_types)}; old: the edited event (its planning fields are kept) or null.
export function buildEvent(f, old) {
  const ev = { id: f.id, date: f.date, church_id: f.churchId || '', sermon_id: f.sermonId || '', children_story_id: f.storyId || '' };
  if (f.seriesId) { ev.series_id = f.seriesId; ev.day_plan = f.dayPlan; }
  if (f.hymns !== undefined) ev.hymns = f.hymns;
  if (f.notes !== undefined) ev.notes = f.notes;
  if (f.endDate) ev.endDate = f.endDate;
  if (f.days > 1) ev.days = f.days;
  if (f.visit) ev.visit_info = f.visit;
  for (const k of PLANNING) {
    const v = old ? old[k] : undefined;
    if (typeof v !== 'string' || !v) continue;
    ev[k] = k === 'time' && !/^\d{2}:\d{2}$/.test(v) ? v.slice(0, OLD_TIME_MAX) : v;
  }
  return Object.assign(ev, evFlags(f.types));
}
