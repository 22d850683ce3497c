// Calendar dates are "YYYY-MM-DD" texts in local time and compare as text. Day
// arithmetic runs on the date parts at midnight UTC, so neither the time zone nor a
// daylight-saving change can move a day.

import { dateText } from '../../shell/datefmt.js';

const ISO_RE = /^(\d{4})-(\d{2})-(\d{2})$/;
const DAY = 86400000;

const pad = (n, w = 2) => String(n).padStart(w, '0');

export function isIso(s) {
  return typeof s === 'string' && ISO_RE.test(s);
}

// The local calendar date of a date value (Date, moment or parsable text); '' when invalid.
export function isoD(v) {
  const d = v instanceof Date ? v : new Date(v === undefined ? Date.now() : v);
  if (Number.isNaN(d.getTime())) return '';
  return pad(d.getFullYear(), 4) + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate());
}

export function todayIso() {
  return isoD(new Date());
}

function utc(s) {
  const m = ISO_RE.exec(s);
  return m ? Date.UTC(+m[1], +m[2] - 1, +m[3]) : NaN;
}

// Whole days from a to b (b - a); NaN when either is not a date.
export function dayDiff(a, b) {
  return Math.round((utc(b) - utc(a)) / DAY);
}

export function addDays(s, n) {
  const t = utc(s);
  if (Number.isNaN(t)) return '';
  const d = new Date(t + n * DAY);
  return pad(d.getUTCFullYear(), 4) + '-' + pad(d.getUTCMonth() + 1) + '-' + pad(d.getUTCDate());
}

const fmtCache = new Map();

// The date in the app's date format (numeric day, short month, numeric year), through
// the page's one formatter; the cache is keyed by the date-format setting so a change
// of format redraws fresh texts. "No date" when empty.
export function fmtDate(s, format = '') {
  if (!s) return 'No date';
  const key = format + '|' + s;
  let out = fmtCache.get(key);
  if (out !== undefined) return out;
  out = dateText(s);
  if (fmtCache.size > 5000) fmtCache.clear();
  fmtCache.set(key, out);
  return out;
}

export function clearDateCache() {
  fmtCache.clear();
}
