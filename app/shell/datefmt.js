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
