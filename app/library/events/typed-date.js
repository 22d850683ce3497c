// Reads a date typed in words ("next Saturday", "3/4", "Dec 25", "in 2 weeks")
// against a given today. Pure: no DOM, no clock; the caller passes today's date
// and the day/month order of its date format. Weeks run Monday to Sunday.

import { isIso, addDays, dayDiff } from '../core/dates.js';

const pad = (n) => String(n).padStart(2, '0');
const iso = (y, m, d) => String(y).padStart(4, '0') + '-' + pad(m) + '-' + pad(d);
const parts = (s) => s.split('-').map(Number);

export function daysInMonth(y, m) {
  return new Date(Date.UTC(y, m, 0)).getUTCDate();
}

// The date, or '' when it does not exist (30 February).
export function makeDate(y, m, d) {
  if (!(y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1)) return '';
  return d <= daysInMonth(y, m) ? iso(y, m, d) : '';
}

// Monday = 0 … Sunday = 6.
const monIdx = (s) => { const [y, m, d] = parts(s); return (new Date(Date.UTC(y, m - 1, d)).getUTCDay() + 6) % 7; };

const MONTHS = [
  ['jan', 'january'], ['feb', 'february'], ['mar', 'march'], ['apr', 'april'], ['may'], ['jun', 'june'],
  ['jul', 'july'], ['aug', 'august'], ['sep', 'sept', 'september'], ['oct', 'october'], ['nov', 'november'], ['dec', 'december'],
];
const MONTH_OF = new Map(MONTHS.flatMap((names, i) => names.map((n) => [n, i + 1])));
// Monday-first index, matching monIdx.
const WEEKDAYS = [
  ['mon', 'monday'], ['tue', 'tues', 'tuesday'], ['wed', 'weds', 'wednesday'], ['thu', 'thur', 'thurs', 'thursday'],
  ['fri', 'friday'], ['sat', 'saturday'], ['sun', 'sunday'],
];
const WEEKDAY_OF = new Map(WEEKDAYS.flatMap((names, i) => names.map((n) => [n, i])));
const NUMBER_WORDS = new Map([['a', 1], ['an', 1], ['one', 1], ['two', 2], ['three', 3], ['four', 4], ['five', 5], ['six', 6],
  ['seven', 7], ['eight', 8], ['nine', 9], ['ten', 10], ['eleven', 11], ['twelve', 12]]);
const ORDINALS = new Map([['first', 1], ['1st', 1], ['second', 2], ['2nd', 2], ['third', 3], ['3rd', 3],
  ['fourth', 4], ['4th', 4], ['fifth', 5], ['5th', 5], ['last', -1]]);

const MONTH_RE = [...MONTH_OF.keys()].sort((a, b) => b.length - a.length).join('|');
const WEEKDAY_RE = [...WEEKDAY_OF.keys()].sort((a, b) => b.length - a.length).join('|');

// Months added keeping the day number, cut to the last day of a shorter month.
export function addMonths(s, n) {
  const [y, m, d] = parts(s);
  const t = y * 12 + (m - 1) + n;
  const ny = Math.floor(t / 12);
  const nm = (t % 12) + 1;
  return makeDate(ny, nm, Math.min(d, daysInMonth(ny, nm)));
}

// Among last year, this year and next year, the existing date closest to today
// (the earlier one on a tie).
export function nearest(m, d, today) {
  const y = parts(today)[0];
  let best = '';
  let bestDist = Infinity;
  for (const yy of [y - 1, y, y + 1]) {
    const c = makeDate(yy, m, d);
    if (!c) continue;
    const dist = Math.abs(dayDiff(today, c));
    if (dist < bestDist) { best = c; bestDist = dist; }
  }
  return best;
}

// The nth (1-5, or -1 for the last) weekday (Monday = 0) of a month, or ''.
function nthWeekday(y, m, wd, nth) {
  if (nth === -1) {
    const last = iso(y, m, daysInMonth(y, m));
    return addDays(last, -((monIdx(last) - wd + 7) % 7));
  }
  const first = iso(y, m, 1);
  const d = 1 + ((wd - monIdx(first) + 7) % 7) + (nth - 1) * 7;
  return makeDate(y, m, d);
}

// Lower case, commas to spaces, spaces collapsed; a trailing "at …" or time and a
// leading "on" or "the" dropped.
export function cleanTyped(text) {
  let s = String(text ?? '').toLowerCase().replace(/,/g, ' ').replace(/\s+/g, ' ').trim();
  const at = s.search(/ (at|@) /);
  if (at >= 0) s = s.slice(0, at);
  s = s.replace(/(^| )\d{1,2}(:\d{2})? ?(am|pm|a\.m\.|p\.m\.)$/, '').replace(/(^| )\d{1,2}:\d{2}$/, '').trim();
  return s.replace(/^((on|the)( |$))+/, '').trim();
}

function numeric(s, today, order) {
  let m = /^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})$/.exec(s);
  if (m) return makeDate(+m[1], +m[2], +m[3]);
  m = /^(\d{1,2})[/.-](\d{1,2})(?:[/.-](\d{4}|\d{2}))?$/.exec(s);
  if (!m) return null;
  const a = +m[1];
  const b = +m[2];
  let day;
  let month;
  if (a > 12 && b <= 12) { day = a; month = b; } else if (b > 12 && a <= 12) { day = b; month = a; } else if (order === 'mdy') { month = a; day = b; } else { day = a; month = b; }
  if (m[3] === undefined) return nearest(month, day, today);
  const y = m[3].length === 2 ? 2000 + +m[3] : +m[3];
  return makeDate(y, month, day);
}

const UNIT = /^(?:(in) )?(\d+|a|an|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve) (day|week|fortnight|month|year)s?'?(?: (from now|from today|ago|time))?$/;

function amount(s, today) {
  const m = UNIT.exec(s);
  if (!m) return null;
  const [, inWord, num, unit, tail] = m;
  if (!inWord && !tail) return null;
  if (inWord && tail && tail !== 'time') return null;
  let n = /^\d+$/.test(num) ? +num : NUMBER_WORDS.get(num);
  if (tail === 'ago') n = -n;
  switch (unit) {
    case 'day': return addDays(today, n);
    case 'week': return addDays(today, 7 * n);
    case 'fortnight': return addDays(today, 14 * n);
    case 'month': return addMonths(today, n);
    default: return addMonths(today, 12 * n);
  }
}

function relativeUnit(s, today) {
  const m = /^(next|last|this|coming|upcoming) (week|month|year)$/.exec(s);
  if (!m) return null;
  const dir = m[1] === 'next' ? 1 : m[1] === 'last' ? -1 : 0;
  if (m[2] === 'week') return addDays(today, 7 * dir);
  return addMonths(today, (m[2] === 'year' ? 12 : 1) * dir);
}

const WD_RE = new RegExp('^(?:(this|next|last|coming|upcoming|past|previous|following) )?(' + WEEKDAY_RE + ')(?: (this|next|last) week)?$');

function weekday(s, today) {
  const m = WD_RE.exec(s);
  if (!m) return null;
  const [, pre, name, week] = m;
  const wd = WEEKDAY_OF.get(name);
  const t = monIdx(today);
  if (week) {
    if (pre) return '';
    const inWeek = addDays(today, wd - t);
    return addDays(inWeek, week === 'next' ? 7 : week === 'last' ? -7 : 0);
  }
  if (pre === 'next' || pre === 'following') return addDays(today, wd - t + 7);
  if (pre === 'last' || pre === 'past' || pre === 'previous') return addDays(today, -(((t - wd + 7) % 7) || 7));
  return addDays(today, (wd - t + 7) % 7);
}

const ORD_RE = new RegExp('^(first|1st|second|2nd|third|3rd|fourth|4th|fifth|5th|last) (' + WEEKDAY_RE + ') (?:of|in) (?:the )?'
  + '(month|this month|next month|last month|(' + MONTH_RE + ')(?: (\\d{4}))?)$');

function ordinal(s, today) {
  const m = ORD_RE.exec(s);
  if (!m) return null;
  const nth = ORDINALS.get(m[1]);
  const wd = WEEKDAY_OF.get(m[2]);
  const [ty, tm] = parts(today);
  if (!m[4]) {
    const base = addMonths(iso(ty, tm, 1), m[3] === 'next month' ? 1 : m[3] === 'last month' ? -1 : 0);
    const [y, mo] = parts(base);
    return nthWeekday(y, mo, wd, nth);
  }
  const month = MONTH_OF.get(m[4]);
  if (m[5]) return nthWeekday(+m[5], month, wd, nth);
  const thisYear = nthWeekday(ty, month, wd, nth);
  if (!thisYear || thisYear >= today) return thisYear;
  const nextYear = nthWeekday(ty + 1, month, wd, nth);
  return nextYear && dayDiff(today, nextYear) < dayDiff(thisYear, today) ? nextYear : thisYear;
}

const DAY_MONTH_RE = new RegExp('^(\\d{1,2})(?:st|nd|rd|th)?(?: of)? (' + MONTH_RE + ')(?: (\\d{4}))?$');
const MONTH_DAY_RE = new RegExp('^(' + MONTH_RE + ') (\\d{1,2})(?:st|nd|rd|th)?(?: (\\d{4}))?$');

function dayAndMonth(s, today) {
  let day;
  let month;
  let year;
  let m = DAY_MONTH_RE.exec(s);
  if (m) { day = +m[1]; month = MONTH_OF.get(m[2]); year = m[3]; } else {
    m = MONTH_DAY_RE.exec(s);
    if (!m) return null;
    month = MONTH_OF.get(m[1]); day = +m[2]; year = m[3];
  }
  return year ? makeDate(+year, month, day) : nearest(month, day, today);
}

// "15th": this month's when it is today or later, else the next month that has it.
function dayAlone(s, today) {
  const m = /^(\d{1,2})(st|nd|rd|th)$/.exec(s);
  if (!m) return null;
  const d = +m[1];
  const [y, mo] = parts(today);
  for (let k = 0; k <= 2; k++) {
    const [yy, mm] = parts(addMonths(iso(y, mo, 1), k));
    const c = makeDate(yy, mm, d);
    if (c && c >= today) return c;
  }
  return '';
}

const WORDS = { today: 0, now: 0, tomorrow: 1, tmrw: 1, tmr: 1, yesterday: -1, 'day after tomorrow': 2, 'day before yesterday': -2 };

// The date "YYYY-MM-DD" the text stands for, or '' when it cannot be read.
// today: "YYYY-MM-DD"; order: "dmy" (day first) or "mdy" (month first).
export function parseTypedDate(text, today, order = 'dmy') {
  if (!isIso(today)) return '';
  const s = cleanTyped(text);
  if (!s) return '';
  if (Object.hasOwn(WORDS, s)) return addDays(today, WORDS[s]);
  for (const rule of [numeric, amount, relativeUnit, weekday, ordinal, dayAndMonth, dayAlone]) {
    const r = rule(s, today, order);
    if (r !== null) return r || '';
  }
  return '';
}

// The day/month order of numeric dates: US month first, UK day first; automatic is
// day first unless the browser speaks English and writes the month first.
export function typedOrder(fmt, lang, monthFirst) {
  if (fmt === 'us') return 'mdy';
  if (fmt === 'uk') return 'dmy';
  return /^en\b/i.test(String(lang || '')) && monthFirst ? 'mdy' : 'dmy';
}

// Whether a locale writes a numeric date with the month before the day.
export function localeMonthFirst(lang) {
  try {
    const p = new Intl.DateTimeFormat(lang || undefined, { day: 'numeric', month: 'numeric' }).formatToParts(new Date(2026, 3, 13));
    return p.findIndex((x) => x.type === 'month') < p.findIndex((x) => x.type === 'day');
  } catch {
    return false;
  }
}
