// Church events as data: the record rules, the stored set ("tv_church_events_v1"), the
// in-charge names, the export file and the import merge. No DOM here.
import { isIso, addDays } from '../../library/core/dates.js';
import { collapse } from '../members/members-rules.js';
import { splitNames, mergeNames } from '../../library/calendar/calendar-logic.js';

export const KEY = 'tv_church_events_v1';
export const LIMIT = 1000;
export const FILE_APP = 'qvx-church-events';
export const FILE_MAX = 20 * 1024 * 1024;
const TEXT_MAX = 120;
const DESC_MAX = 1000;
const ID_RE = /^ce_[a-z0-9]{4,24}$/;
const TIME_RE = /^([01]\d|2[0-3]):[0-5]\d$/;

export const MSG = {
  noDate: 'Please choose a date.',
  endBefore: 'The end date can’t be before the start date.',
  full: `The limit of ${LIMIT} church events has been reached.`,
  notFile: 'That file is not a church events export. Nothing was changed.',
  tooBig: 'That file is larger than 20 MB, so it is not a church events export. Nothing was changed.',
};

// A real calendar date: 2026-02-30 is not one.
export const validDate = (s) => isIso(s) && addDays(s, 0) === s;

const line = (v, max = TEXT_MAX) => (typeof v === 'string' ? collapse(v).slice(0, max).trim() : '');
const stamp = (v) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? Math.floor(v) : 0);

export function cleanDesc(v) {
  if (typeof v !== 'string') return '';
  // eslint-disable-next-line no-control-regex
  return v.replace(/\r\n?/g, '\n').replace(/[\u0000-\u0009\u000B-\u001F\u007F]/g, '').trim().slice(0, DESC_MAX).trim();
}

// A clean record, or null when the id or the date make it invalid. Only the known
// text fields are kept.
export function cleanEvent(raw) {
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return null;
  const id = typeof raw.id === 'string' && raw.id.length <= 27 ? raw.id : '';
  if (!ID_RE.test(id) || !validDate(raw.date)) return null;
  const endDate = validDate(raw.endDate) && raw.endDate > raw.date ? raw.endDate : '';
  return {
    id,
    date: raw.date,
    endDate,
    time: typeof raw.time === 'string' && TIME_RE.test(raw.time) ? raw.time : '',
    title: line(raw.title) || 'Event',
    location: line(raw.location),
    inCharge: line(raw.inCharge),
    desc: cleanDesc(raw.desc),
    private: raw.private === true,
    created: stamp(raw.created),
    updated: stamp(raw.updated),
  };
}

// Valid records of a list, the first of each id, at most `max`.
export function cleanList(list, max = LIMIT) {
  const out = [];
  const seen = new Set();
  if (!Array.isArray(list)) return out;
  for (const raw of list) {
    if (out.length >= max) break;
    const r = cleanEvent(raw);
    if (!r || seen.has(r.id)) continue;
    seen.add(r.id);
    out.push(r);
  }
  return out;
}

// The stored text ({v: 1, events}); anything that does not read is no events.
export function readStored(text) {
  if (typeof text !== 'string' || !text) return [];
  let obj;
  try { obj = JSON.parse(text); } catch { return []; }
  return obj && typeof obj === 'object' ? cleanList(obj.events) : [];
}

export const storedText = (list) => JSON.stringify({ v: 1, events: list });

export function newId(now = Date.now(), random = Math.random) {
  let tail = '';
  for (let i = 0; i < 5; i++) tail += Math.floor(random() * 36).toString(36);
  return 'ce_' + Math.max(0, Math.floor(now)).toString(36) + tail;
}

// Names of the people and teams in charge: split at "," and ";", each once ignoring
// case (the first spelling), in the locale's base-letter order.
export const inChargeNames = (list) => mergeNames(list.map((ev) => splitNames(ev && ev.inCharge)));

// The form's fields to a record: {error} or {record}. `existing` keeps its id and
// `created`.
export function fromForm(f, existing, now = Date.now(), random = Math.random) {
  const date = String(f.date || '');
  if (!validDate(date)) return { error: MSG.noDate, field: 'date' };
  let end = String(f.endDate || '');
  if (end && (!validDate(end) || end < date)) return { error: MSG.endBefore, field: 'endDate' };
  if (end === date) end = '';
  const record = cleanEvent({
    id: existing ? existing.id : newId(now, random),
    date, endDate: end, time: f.time, title: f.title, location: f.location, inCharge: f.inCharge, desc: f.desc,
    private: f.private === true,
    created: existing ? existing.created || now : now,
    updated: now,
  });
  return record ? { record } : { error: MSG.noDate, field: 'date' };
}

export function exportObject(list, today) {
  return { app: FILE_APP, v: 2, exported: today, events: list.map((r) => ({ ...r })) };
}

// The events of an import file's text, or null when it is not our file.
export function fileEvents(text) {
  let obj;
  try { obj = JSON.parse(text); } catch { return null; }
  if (!obj || typeof obj !== 'object' || obj.app !== FILE_APP || !Array.isArray(obj.events)) return null;
  return obj.events;
}

// Lays a file's records over the set. A record already here is replaced only by one
// whose `updated` is the same or newer (missing counts as 0); new ones are added while
// the set holds fewer than the limit. Only the first `LIMIT` records of the file count.
export function mergeImport(current, incoming, limit = LIMIT) {
  const list = current.map((r) => ({ ...r }));
  const at = new Map(list.map((r, i) => [r.id, i]));
  const res = { added: 0, updated: 0, older: 0, overLimit: 0, invalid: 0 };
  const rows = Array.isArray(incoming) ? incoming : [];
  res.overLimit = Math.max(0, rows.length - limit);
  for (const raw of rows.slice(0, limit)) {
    const r = cleanEvent(raw);
    if (!r) { res.invalid++; continue; }
    if (at.has(r.id)) {
      const i = at.get(r.id);
      if (r.updated >= list[i].updated) { list[i] = r; res.updated++; } else res.older++;
    } else if (list.length < limit) {
      at.set(r.id, list.length);
      list.push(r);
      res.added++;
    } else res.overLimit++;
  }
  return { list, ...res };
}

const n = (k, one, many) => k + ' ' + (k === 1 ? one : many);

export function importMessage({ added, updated, older = 0, overLimit = 0, invalid = 0 }) {
  let s = `✔ Imported ${added} new, ${updated} updated.`;
  if (older) s += ` ${n(older, 'older copy was', 'older copies were')} skipped (the one here is newer).`;
  if (overLimit) s += ` ${n(overLimit, 'event was', 'events were')} skipped: the limit is ${LIMIT} church events.`;
  if (invalid) s += ` ${n(invalid, 'record was', 'records were')} not valid and skipped.`;
  return s;
}

// What the Period Image may draw: never a private event, nor its people.
export function publicSource(list) {
  const open = list.filter((r) => r.private !== true);
  return {
    events: open.map((r) => ({
      id: r.id, date: r.date, endDate: r.endDate, time: r.time, title: r.title, location: r.location,
      inCharge: r.inCharge, keyInfo: r.desc, type: 'Other',
    })),
    names: inChargeNames(open),
  };
}
