// Data rules for church members: name normalisation, phone keys, date-only values,
// and the cleaning of member, visit and household records. Pure: no storage, no DOM.
// Date-only values ('YYYY-MM-DD' or '--MM-DD') are handled as text and day numbers,
// never as Date objects, so a birthday can never shift with the time zone.

export const TYPES = ['home visit', 'hospital visit', 'phone call', 'counseling', 'text/message', 'prayer', 'other'];
export const STATUSES = ['active', 'visitor', 'shut-in', 'inactive', 'deceased', 'moved', 'custom'];
const PHONE_LABELS = ['mobile', 'home', 'work', 'other'];
const ROLES = ['head', 'spouse', 'child', 'other'];

// A failure whose text is meant for the person, shown unchanged by the screens.
export class MembersError extends Error {
  constructor(message) {
    super(message);
    this.name = 'MembersError';
    this.userMessage = message;
  }
}

export const MSG = {
  noName: 'Please enter a first or last name.',
  noMember: 'This visit is not linked to a member.',
  badVisitDate: 'Please enter a valid date for this visit.',
  memberGone: 'That member could not be found.',
  visitGone: 'That visit could not be found.',
  notBackup: 'This file is not a Members backup.',
  newerBackup: 'This backup was made by a newer version of the app. Please update the app first.',
  unavailable: 'Member storage is not available.',
};

export function newId() {
  const c = globalThis.crypto;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  let r = '';
  for (let i = 0; i < 10; i++) r += Math.floor(Math.random() * 36).toString(36);
  return 'm-' + Date.now().toString(36) + '-' + r;
}

// Zero-width characters go, no-break spaces become plain spaces.
function unhide(s) {
  return s.replace(/[\u200B-\u200D\uFEFF]/g, '').replace(/\u00A0/g, ' ');
}

export function norm(v) {
  if (v == null) return '';
  return unhide(String(v)).normalize('NFD').replace(/[\u0300-\u036f]/g, '')
    .replace(/đ/g, 'd').replace(/Đ/g, 'D')
    .toLowerCase().replace(/\s+/g, ' ').trim();
}

// Runs of white space to one space, trimmed.
export function collapse(v) {
  return v == null ? '' : String(v).replace(/\s+/g, ' ').trim();
}

// Text fields from forms or files: strings trimmed, numbers as text, anything else empty.
function text(v) {
  if (typeof v === 'string') return v.trim();
  if (typeof v === 'number' && Number.isFinite(v)) return String(v);
  return '';
}

export function parsePhone(input) {
  const number = unhide(input == null ? '' : String(input)).trim();
  let body = number, ext = '';
  const m = /(?:extension|ext\.?|x|#)\s*(\d{1,6})$/i.exec(number);
  if (m) { ext = m[1]; body = number.slice(0, m.index); }
  let digits = body.replace(/\D/g, '');
  if (/^00\d{7,}$/.test(digits)) digits = digits.slice(2);
  const n = digits.length;
  let warning = '';
  if (n >= 1 && n <= 6) warning = 'This number looks too short.';
  else if (n > 15) warning = 'This number looks too long.';
  else if (/[A-Za-z]/.test(body.trim().replace(/^(tel|phone|mobile|cell)\s*[:.]?/i, ''))) warning = 'This number contains letters.';
  return { number, digits, ext, key: n >= 7 ? digits.slice(-9) : digits, warning };
}

export function isLeap(y) {
  return y % 4 === 0 && (y % 100 !== 0 || y % 400 === 0);
}

function monthLen(y, m) {
  return [31, isLeap(y) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][m - 1];
}

const pad = (n, w = 2) => String(n).padStart(w, '0');
export const ymd = (y, m, d) => `${pad(y, 4)}-${pad(m)}-${pad(d)}`;

export function parseDateOnly(v) {
  if (typeof v !== 'string') return null;
  const s = v.trim();
  let m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(s);
  let year = null, month, day;
  if (m) { year = +m[1]; month = +m[2]; day = +m[3]; }
  else if ((m = /^--(\d{2})-(\d{2})$/.exec(s))) { month = +m[1]; day = +m[2]; }
  else return null;
  if (month < 1 || month > 12) return null;
  // Without a year February allows 29: the month lengths of a leap year apply.
  if (day < 1 || day > monthLen(year ?? 2000, month)) return null;
  return { year, month, day };
}

// Days since 1970-01-01 of a civil date, by integer arithmetic only.
function dayNumber(y, m, d) {
  y -= m <= 2 ? 1 : 0;
  const era = Math.floor(y / 400);
  const yoe = y - era * 400;
  const doy = Math.floor((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1;
  return era * 146097 + yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy - 719468;
}

export function daysBetween(a, b) {
  const p = parseDateOnly(a), q = parseDateOnly(b);
  if (!p || !q || p.year == null || q.year == null) return null;
  return dayNumber(q.year, q.month, q.day) - dayNumber(p.year, p.month, p.day);
}

export function todayStr(moment) {
  const d = moment == null ? new Date() : new Date(moment);
  return ymd(d.getFullYear(), d.getMonth() + 1, d.getDate());
}

export function localStamp(moment) {
  const d = moment == null ? new Date() : new Date(moment);
  return `${todayStr(d.getTime())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

export function nextOccurrence(value, from) {
  const p = parseDateOnly(value);
  const f = parseDateOnly(from == null ? todayStr() : from);
  if (!p || !f || f.year == null) return '';
  const start = ymd(f.year, f.month, f.day);
  for (let y = f.year; y <= f.year + 8; y++) {
    const day = p.month === 2 && p.day === 29 && !isLeap(y) ? 28 : p.day;
    const c = ymd(y, p.month, day);
    if (c >= start) return c;
  }
  return '';
}

// The plain-language message of a failure, in the order of precedence the screens rely on.
export function friendly(err) {
  if (!err) return 'Something went wrong.';
  if (err.userMessage) return err.userMessage;
  const name = String(err.name || '');
  const msg = String(err.message || '');
  if (name === 'QuotaExceededError' || /quota/i.test(msg)) {
    return 'This device is out of storage space, so member information could not be saved. Free some space, or export a backup and remove old data.';
  }
  if (name === 'UnknownError' || /backing store/i.test(msg)) {
    return 'The browser could not open its storage for member information. This can happen in private browsing, or when the app is opened from a file on some phones. The rest of the app still works.';
  }
  if (name === 'VersionError') return 'Member information was saved by a newer version of the app. Please update the app.';
  if (name === 'InvalidStateError' || /clos(ed|ing)/i.test(msg)) {
    return 'Member storage was closed (another window may be updating it). Reload the page and try again.';
  }
  return `Member information could not be saved or read (${name || 'error'}). Reload the page and try again.`;
}

const iso = (v) => (typeof v === 'string' && v ? v : null);

// Exactly one entry is primary: the first one marked keeps it, else the first entry.
function onePrimary(list) {
  let found = list.findIndex((e) => e.primary === true);
  if (found < 0) found = 0;
  return list.map((e, i) => ({ ...e, primary: i === found }));
}

const EMAIL_RE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

function cleanPhones(list, warnings) {
  const out = [];
  for (const p of Array.isArray(list) ? list : []) {
    const raw = p && typeof p === 'object' ? p : { number: p };
    const ph = parsePhone(typeof raw.number === 'number' ? String(raw.number) : typeof raw.number === 'string' ? raw.number : '');
    if (!ph.number) continue;
    if (ph.warning) warnings.push(`${ph.number}: ${ph.warning}`);
    out.push({
      label: PHONE_LABELS.includes(raw.label) ? raw.label : 'mobile',
      number: ph.number, digits: ph.digits, ext: ph.ext, primary: raw.primary === true,
    });
  }
  return out.length ? onePrimary(out) : out;
}

function cleanEmails(list, warnings) {
  const out = [];
  for (const e of Array.isArray(list) ? list : []) {
    const raw = e && typeof e === 'object' ? e : { address: e };
    const address = text(raw.address);
    if (!address) continue;
    if (!EMAIL_RE.test(address)) warnings.push(`${address}: this e-mail address looks wrong.`);
    out.push({ label: text(raw.label) || 'home', address, primary: raw.primary === true });
  }
  return out.length ? onePrimary(out) : out;
}

function cleanTags(list) {
  const src = typeof list === 'string' ? list.split(',') : Array.isArray(list) ? list : [];
  const seen = new Set(), out = [];
  for (const t of src) {
    const tag = text(t), key = norm(tag);
    if (!key || seen.has(key)) continue;
    seen.add(key);
    out.push(tag);
  }
  return out;
}

function wholePositive(v) {
  if (v === '' || v == null || typeof v === 'boolean') return null;
  const n = Math.round(Number(v));
  return Number.isFinite(n) && n > 0 ? n : null;
}

function dateField(key, v, warnings) {
  const s = text(v);
  if (s && !parseDateOnly(s)) warnings.push(`${key} "${s}" is not a valid date.`);
  return s;
}

// Cleans a member input laid over the stored record (when any). Throws a MembersError
// when neither name is given. Derived visit fields keep the stored values (none for a
// new member; the database fills them from the visits).
// With `keepTimes` (restoring a backup) the record keeps its own `updatedAt`.
export function cleanMember(input, stored, { now = new Date().toISOString(), today = todayStr(), keepTimes = false } = {}) {
  const src = { ...(stored || {}), ...(input || {}) };
  const warnings = [];
  const firstName = text(src.firstName), lastName = text(src.lastName), preferredName = text(src.preferredName);
  if (!firstName && !lastName) throw new MembersError(MSG.noName);
  const id = text(src.id) || newId();
  const phones = cleanPhones(src.phones, warnings);
  const emails = cleanEmails(src.emails, warnings);
  const a = src.address && typeof src.address === 'object' ? src.address : {};
  const status = STATUSES.includes(src.status) ? src.status : 'active';
  const birthday = dateField('birthday', src.birthday, warnings);
  const bd = parseDateOnly(birthday);
  if (bd && bd.year != null && birthday > today) warnings.push('The birthday is in the future.');
  const anniversary = dateField('anniversary', src.anniversary, warnings);
  const care = src.careFlags && typeof src.careFlags === 'object' ? src.careFlags : {};
  const keys = [], emailLower = [];
  for (const p of phones) {
    const k = parsePhone(p.number).key;
    if (k && !keys.includes(k)) keys.push(k);
  }
  for (const e of emails) {
    const l = e.address.toLowerCase();
    if (!emailLower.includes(l)) emailLower.push(l);
  }
  // A new member has no stored derived fields; the save works them out from its visits.
  const base = stored || {};
  const record = {
    id, firstName, lastName, preferredName, phones, emails,
    address: {
      line1: text(a.line1), line2: text(a.line2), city: text(a.city),
      region: text(a.region), postalCode: text(a.postalCode), country: text(a.country),
    },
    churchId: text(src.churchId), churchName: text(src.churchName),
    householdId: text(src.householdId) || null,
    householdRole: ROLES.includes(src.householdRole) ? src.householdRole : null,
    relationships: (Array.isArray(src.relationships) ? src.relationships : [])
      .filter((r) => r && typeof r === 'object' && text(r.memberId) && text(r.memberId) !== id)
      .map((r) => ({ memberId: text(r.memberId), type: text(r.type) || 'other' })),
    birthday, anniversary,
    memberSince: text(src.memberSince),
    status,
    statusCustom: status === 'custom' ? text(src.statusCustom) : '',
    tags: cleanTags(src.tags),
    notes: typeof src.notes === 'string' ? src.notes : '',
    careFlags: { needsVisit: care.needsVisit === true, visitEveryDays: wholePositive(care.visitEveryDays) },
    fullNameLower: norm([firstName, lastName, preferredName].join(' ')),
    lastNameLower: norm(lastName) || norm(firstName),
    phoneDigits: keys,
    emailLower,
    lastContactAt: iso(base.lastContactAt),
    nextFollowUp: iso(base.nextFollowUp),
    deletedAt: iso(src.deletedAt),
    createdAt: iso(stored?.createdAt) || iso(src.createdAt) || now,
    updatedAt: (keepTimes && iso(src.updatedAt)) || now,
  };
  return { record, warnings };
}

const STAMP_RE = /^(\d{4}-\d{2}-\d{2})(T([01]\d|2[0-3]):[0-5]\d)?/;

// Cleans a visit input laid over the stored visit (when any). `source` and `eventId`
// belong to calendar copies and never change on later edits.
export function cleanVisit(input, stored, { now = new Date().toISOString(), stamp = localStamp(), keepTimes = false } = {}) {
  const src = { ...(stored || {}), ...(input || {}) };
  const memberId = text(src.memberId);
  if (!memberId) throw new MembersError(MSG.noMember);
  const type = TYPES.includes(src.type) ? src.type : 'other';
  const rawStamp = text(src.dateTime) || stamp;
  const m = STAMP_RE.exec(rawStamp);
  if (!m || !parseDateOnly(m[1])) throw new MembersError(MSG.badVisitDate);
  const dateTime = m[0];
  const fu = src.followUp && typeof src.followUp === 'object' ? src.followUp : {};
  const followUp = { date: text(fu.date), text: typeof fu.text === 'string' ? fu.text : '', done: fu.done === true };
  // A follow-up without a year could never fall due, so only full dates count.
  const fd = parseDateOnly(followUp.date);
  const origin = stored || src;
  const record = {
    id: text(src.id) || newId(),
    memberId, type, dateTime,
    date: dateTime.slice(0, 10),
    durationMin: wholePositive(src.durationMin),
    pastorName: text(src.pastorName),
    location: text(src.location),
    notes: typeof src.notes === 'string' ? src.notes : '',
    outcome: typeof src.outcome === 'string' ? src.outcome : '',
    sensitive: typeof src.sensitive === 'boolean' ? src.sensitive : type === 'counseling',
    followUp,
    followUpDate: followUp.date && !followUp.done && fd && fd.year != null ? followUp.date : null,
  };
  if (origin.source === 'calendar' && text(origin.eventId)) {
    record.source = 'calendar';
    record.eventId = text(origin.eventId);
  }
  record.createdAt = iso(stored?.createdAt) || iso(src.createdAt) || now;
  record.updatedAt = (keepTimes && iso(src.updatedAt)) || now;
  return record;
}

export function cleanHousehold(input, stored) {
  const src = { ...(stored || {}), ...(input || {}) };
  const ids = [];
  for (const v of Array.isArray(src.memberIds) ? src.memberIds : []) {
    const s = text(v);
    if (s && !ids.includes(s)) ids.push(s);
  }
  return { id: text(src.id) || newId(), name: text(src.name) || 'Household', addressId: text(src.addressId) || null, memberIds: ids };
}

// The derived visit fields of a member from its visits.
export function visitDerived(visits) {
  let last = null, next = null;
  for (const v of visits) {
    if (v.dateTime && (last == null || v.dateTime > last)) last = v.dateTime;
    if (v.followUpDate && (next == null || v.followUpDate < next)) next = v.followUpDate;
  }
  return { lastContactAt: last, nextFollowUp: next };
}

// Whether a visit copied from the calendar holds anything a person typed on it.
export function hasUserContent(v) {
  const fu = v.followUp || {};
  return !!((v.notes && v.notes.trim()) || (v.outcome && v.outcome.trim()) || v.pastorName
    || v.durationMin || fu.date || (fu.text && fu.text.trim()));
}

export const SORT_KEYS = {
  name: (m) => `${m.lastNameLower || ''}\u0001${norm(m.firstName)}`,
  lastContact: (m) => m.lastContactAt || '',
  nextFollowUp: (m) => m.nextFollowUp || '9999',
  status: (m) => `${m.status || ''}\u0001${m.lastNameLower || ''}`,
  recent: (m) => m.createdAt || '',
};
