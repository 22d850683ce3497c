// The date wrapper: date texts drawn without a locale follow the user's date-format
// choice. Pure rules first; installDateWrapper patches Date only when called.

const PARTS = ['weekday', 'era', 'year', 'month', 'day', 'dayPeriod', 'hour', 'minute', 'second',
  'fractionalSecondDigits', 'timeZoneName', 'dateStyle', 'timeStyle'];

const noLocale = (locales) => locales === undefined || (Array.isArray(locales) && locales.length === 0);

// Whether a call shows the hour: it asks for it, or it is a date-with-time call
// that names no parts (those show the time by default).
function showsHour(options, kind) {
  const o = options && typeof options === 'object' ? options : {};
  if ('hour' in o || 'timeStyle' in o) return true;
  return kind === 'datetime' && !PARTS.some((p) => p in o);
}

// Adds the device's clock style to a call that shows the hour and says nothing
// of a 12- or 24-hour clock, so that only the order of day and month changes.
function withClock(options, kind, hour12) {
  if (!showsHour(options, kind)) return options;
  const o = options && typeof options === 'object' ? options : {};
  if ('hour12' in o || 'hourCycle' in o || typeof hour12 !== 'boolean') return options;
  return { ...o, hour12 };
}

// The arguments a date-to-text call should really use, or null to leave it as it
// is. state: {fmt ("auto"|"uk"|"us"), deviceLang, hour12 (device clock), langLocale
// (the date locale of an active interface language other than English, or "")};
// kind: "date" (date only) or "datetime".
export function dateCallArgs(state, locales, options, kind) {
  if (!noLocale(locales)) return null;
  const { fmt, deviceLang = '', hour12, langLocale } = state || {};
  if (langLocale) return [langLocale, options];
  let locale;
  if (fmt === 'us') locale = 'en-US';
  else if (fmt === 'uk') locale = 'en-GB';
  else if (!String(deviceLang).toLowerCase().startsWith('en')) locale = 'en-GB';
  else return null;
  return [locale, withClock(options, kind, hour12)];
}

// The device's own clock style: true for a 12-hour clock. Read once, before the
// wrapper is in place.
export function deviceHour12() {
  try {
    const hc = new Intl.DateTimeFormat(undefined, { hour: 'numeric' }).resolvedOptions().hourCycle;
    return hc === 'h11' || hc === 'h12';
  } catch {
    return undefined;
  }
}

const WRAPPED = Symbol.for('vq.dateWrapper');

// Patches toLocaleDateString and toLocaleString; getState() gives the state above
// at call time. Installing twice does nothing.
export function installDateWrapper(getState) {
  const proto = Date.prototype;
  if (proto[WRAPPED]) return;
  for (const [name, kind] of [['toLocaleDateString', 'date'], ['toLocaleString', 'datetime']]) {
    const orig = proto[name];
    Object.defineProperty(proto, name, {
      configurable: true,
      writable: true,
      value: function (locales, options) {
        const args = dateCallArgs(getState(), locales, options, kind);
        return args ? orig.call(this, args[0], args[1]) : orig.call(this, locales, options);
      },
    });
  }
  Object.defineProperty(proto, WRAPPED, { value: true });
}

// ---- the page's one date and time formatter ----------------------------------------
// Every date and time the page shows goes through dateText and timeText. They call the
// locale-free conversions above, so the date-format setting decides the order of day
// and month and the device decides the clock; places where a rule fixes a text of its
// own (the repeat warning) keep it.

const DAY_RE = /^(\d{4}|-)-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}))?$/;
const SHORT = { day: 'numeric', month: 'short', year: 'numeric' };
const LONG = { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' };
const CLOCK = { hour: 'numeric', minute: '2-digit' };

// A date text ("YYYY-MM-DD", "--MM-DD" without a year, "YYYY-MM-DDTHH:MM" a local
// stamp), a moment or a Date, as a local Date; null when it is not a real date. Date
// texts are read by their parts, so a day never shifts with the time zone.
function readDate(v) {
  if (v instanceof Date || typeof v === 'number') {
    const d = new Date(v);
    return Number.isNaN(d.getTime()) ? null : { d, year: true, time: false };
  }
  const m = DAY_RE.exec(String(v ?? '').trim());
  if (!m) return null;
  const y = m[1] === '-' ? 2000 : +m[1]; // a leap year, so "--02-29" is a day
  const mo = +m[2] - 1;
  const day = +m[3];
  const hh = m[4] ? +m[4] : 0;
  const mm = m[5] ? +m[5] : 0;
  if (hh > 23 || mm > 59) return null;
  const d = new Date(2000, mo, day, hh, mm);
  d.setFullYear(y); // years below 100 stay as written
  if (d.getMonth() !== mo || d.getDate() !== day) return null;
  return { d, year: m[1] !== '-', time: !!m[4] };
}

// "20 Dec 2026" or "Dec 20, 2026" by the date format; long: "Sunday, 20 December
// 2026"; fullMonth: "20 December 2026". A stamp adds its time; time: true adds the
// time of a moment. Text that is not a date comes back as it is.
export function dateText(v, { long = false, fullMonth = false, time = false } = {}) {
  if (v === undefined || v === null || v === '') return '';
  const p = readDate(v);
  if (!p) return String(v);
  const o = { ...(long ? LONG : SHORT) };
  if (fullMonth) o.month = 'long';
  if (!p.year) delete o.year;
  if (p.time || time) Object.assign(o, CLOCK);
  return p.d.toLocaleString(undefined, o);
}

// A time of day ("HH:MM") or a moment as hours and minutes on the device's clock.
export function timeText(v) {
  let d = null;
  if (typeof v === 'number' || v instanceof Date) d = new Date(v);
  else {
    const m = /^(\d{1,2}):(\d{2})$/.exec(String(v ?? '').trim());
    if (m && +m[1] < 24 && +m[2] < 60) d = new Date(2000, 0, 1, +m[1], +m[2]);
  }
  if (!d || Number.isNaN(d.getTime())) return v === undefined || v === null ? '' : String(v);
  return d.toLocaleString(undefined, CLOCK);
}
