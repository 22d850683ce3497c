// Screen rules of the Members window that need no DOM: labels, date texts, which
// members a search shows, the church and family grouping, name matching against the
// calendar, and the rows that copy past calendar visits into care histories.
// Date texts are read by their parts, so a day never shifts with the time zone.
import { dateText } from '../../shell/datefmt.js';
import { plural } from '../../shell/util.js';
import { norm, collapse, daysBetween, nextOccurrence, todayStr, TYPES, STATUSES } from './members-rules.js';

export const STATUS_LABELS = {
  active: 'Active', visitor: 'Visitor', 'shut-in': 'Shut-in', inactive: 'Inactive',
  deceased: 'Deceased', moved: 'Moved away', custom: 'Other',
};
export const TYPE_LABELS = {
  'home visit': 'Home visit', 'hospital visit': 'Hospital visit', 'phone call': 'Phone call',
  counseling: 'Counseling', 'text/message': 'Text / message', prayer: 'Prayer', other: 'Other',
};
export { TYPES, STATUSES };

export const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

export function statusLabel(m) {
  if (m.status === 'custom' && m.statusCustom) return m.statusCustom;
  return STATUS_LABELS[m.status] || STATUS_LABELS.active;
}

export function displayName(m) {
  const base = [m.firstName, m.lastName].filter(Boolean).join(' ');
  const full = m.preferredName ? `${base} (${m.preferredName})`.trim() : base;
  return full || '(no name)';
}

// A date-only value ("Mar 5, 2026", "Mar 5" without a year) or a local stamp (with its
// time) in the app's date format; anything that does not parse is shown as stored.
export function fmtDate(v) {
  return typeof v === 'string' ? dateText(v) : '';
}

export function ago(stamp, today) {
  if (!stamp) return 'never';
  const n = daysBetween(String(stamp).slice(0, 10), today);
  if (n == null) return String(stamp);
  if (n <= 0) return 'today';
  if (n === 1) return 'yesterday';
  if (n < 14) return `${n} days ago`;
  if (n < 60) return `${Math.round(n / 7)} weeks ago`;
  if (n < 700) return `${Math.round(n / 30.4)} months ago`;
  return `${Math.round(n / 365)} years ago`;
}

export function inDays(date, today) {
  const n = daysBetween(today, date);
  if (n == null) return '';
  if (n === 0) return 'today';
  if (n === 1) return 'tomorrow';
  if (n < 0) return `${-n} days overdue`;
  return `in ${n} days`;
}

// A local date-only value of an ISO moment (the last backup), for display.
export const isoDay = (isoText) => {
  const t = Date.parse(isoText);
  return Number.isFinite(t) ? todayStr(t) : '';
};

// Live churches of the library list: an id and a name, not a tombstone.
export function liveChurches(list) {
  return (Array.isArray(list) ? list : []).filter((c) => c && c.id && typeof c.name === 'string' && c.name.trim() && !c.deleted_at && !c._deleted);
}

export function churchNameOf(m, churches) {
  const c = m.churchId ? churches.find((x) => x.id === m.churchId) : null;
  return c ? c.name : m.churchName || '';
}

// Which members the list shows, for one set of filters (worked out once per keystroke).
export function visibility({ status = '', due = false, search = '' } = {}, today) {
  const q = norm(search);
  const d = String(search).replace(/\D/g, '');
  const churchNorm = new Map();
  const normChurch = (name) => {
    if (!churchNorm.has(name)) churchNorm.set(name, norm(name));
    return churchNorm.get(name);
  };
  return (m, churchName = '') => {
    if (status && m.status !== status) return false;
    if (due && !(m.nextFollowUp && m.nextFollowUp <= today)) return false;
    if (!q) return true;
    if ((m.fullNameLower || '').includes(q) || normChurch(churchName).includes(q)) return true;
    if ((m.emailLower || []).some((e) => e.includes(q))) return true;
    if ((m.tags || []).some((t) => norm(t).includes(q))) return true;
    return d.length >= 3 && (m.phoneDigits || []).some((k) => k && (k.includes(d) || d.includes(k)));
  };
}

export const isVisible = (m, filters, today, churchName = '') => visibility(filters, today)(m, churchName);

const familyKey = (m) => m.lastNameLower || norm(m.firstName);
// The church group of a member in the "By church, family" list.
export const churchKey = (name) => (norm(name) ? '0' + norm(name) : '1');

// Rows of the "By church, family" list. `open` holds the church keys opened by the
// person; while searching every church is open. `shown` caps the members drawn.
export function groupRows(members, churchOf, { open = new Set(), searching = false, shown = 100 } = {}) {
  const keyed = members.map((m, i) => {
    const name = churchOf(m);
    return { m, i, church: churchKey(name), name, fam: familyKey(m), first: norm(m.firstName) };
  });
  const cmp = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
  keyed.sort((a, b) => cmp(a.church, b.church) || cmp(a.fam, b.fam) || cmp(a.first, b.first) || a.i - b.i);
  const rows = [];
  let drawn = 0, inOpen = 0, anyOpen = false;
  for (let i = 0; i < keyed.length;) {
    let j = i;
    while (j < keyed.length && keyed[j].church === keyed[i].church) j++;
    const group = keyed.slice(i, j);
    const isOpen = searching || open.has(keyed[i].church);
    rows.push({ kind: 'church', key: keyed[i].church, name: keyed[i].church === '1' ? 'No church assigned' : keyed[i].name, count: group.length, open: isOpen });
    if (isOpen) {
      anyOpen = true;
      inOpen += group.length;
      let fam = null;
      for (const k of group) {
        if (drawn >= shown) break;
        if (k.fam !== fam) {
          fam = k.fam;
          const size = group.filter((x) => x.fam === fam).length;
          rows.push({ kind: 'family', name: k.m.lastName || k.m.firstName || '(no name)', count: size });
        }
        rows.push({ kind: 'member', m: k.m });
        drawn++;
      }
    }
    i = j;
  }
  if (!anyOpen && !searching) {
    if (keyed.length) rows.push({ kind: 'hint' });
  } else if (inOpen > drawn) rows.push({ kind: 'more', left: inOpen - drawn });
  else rows.push({ kind: 'shown', n: drawn });
  return rows;
}

export function flatRows(members, shown = 100) {
  const rows = members.slice(0, shown).map((m) => ({ kind: 'member', m }));
  rows.push(members.length > shown ? { kind: 'more', left: members.length - shown } : { kind: 'shown', n: rows.length });
  return rows;
}

export function emptyText({ stored, trash }) {
  if (stored) return 'No one matches.';
  return trash ? 'Trash is empty.' : 'No members yet. Tap “+ New member” to add the first one.';
}

export function headerLine({ trash = false, trashCount = 0, count = 0, lastBackupAt = null, changes = 0 }) {
  let s = trash ? `Trash: ${trashCount} · ` : '';
  s += `${plural(count, 'member')} on this computer only · `;
  s += lastBackupAt ? `Last backup: ${fmtDate(isoDay(lastBackupAt))}` : 'Not backed up yet';
  if (changes) s += ` (${changes} ${changes === 1 ? 'change' : 'changes'} since)`;
  return s;
}

export const trashLabel = (trash, n) => (trash ? '← Members' : n ? `Trash (${n})` : 'Trash');

export function infoLine(m, today) {
  const parts = [`Last contact: ${ago(m.lastContactAt, today)}`];
  if (m.nextFollowUp) parts.push(`Next follow-up: ${fmtDate(m.nextFollowUp)} (${inDays(m.nextFollowUp, today)})`);
  const nb = m.birthday ? nextOccurrence(m.birthday, today) : '';
  if (nb) parts.push(`Next birthday: ${fmtDate(nb)} (${inDays(nb, today)})`);
  return parts.join(' · ');
}

export const saveMessage = (warnings) => 'Saved.' + (warnings.length ? ' Please check: ' + warnings.join(' ') : '');

// Other members who already have one of the saved phone keys.
export function samePhoneWarnings(saved, members) {
  const keys = new Set(saved.phoneDigits || []);
  if (!keys.size) return [];
  return members.filter((m) => m.id !== saved.id && !m.deletedAt && (m.phoneDigits || []).some((k) => keys.has(k)))
    .map((m) => `The same phone number is already saved for ${displayName(m)}.`);
}

// ---- care log ----

export function careSummary(visits, today) {
  const open = visits.filter((v) => v.followUp && v.followUp.date && !v.followUp.done).length;
  const last = visits[0];
  const summary = last
    ? `Last: ${TYPE_LABELS[last.type] || TYPE_LABELS.other}, ${ago(last.dateTime, today)}` + (open ? ` · ${open} ${open === 1 ? 'follow-up' : 'follow-ups'} open` : '')
    : '';
  const line = (last ? `Last visited: ${fmtDate(last.date)} (${ago(last.dateTime, today)})` : 'No visits yet') + ` · Total visits: ${visits.length}`;
  return { summary, line };
}

export function visitFilters(visits) {
  const types = TYPES.filter((t) => visits.some((v) => v.type === t));
  const years = [...new Set(visits.map((v) => String(v.date || '').slice(0, 4)).filter((y) => /^\d{4}$/.test(y)))].sort().reverse();
  return { types, years };
}

export function followUpText(fu, today) {
  if (!fu || !fu.date) return null;
  const due = !fu.done && fu.date <= today;
  const tail = fu.done ? '(done)' : inDays(fu.date, today);
  return { text: `Follow-up: ${fmtDate(fu.date)}${fu.text ? ' — ' + fu.text : ''} ${tail}`.trim(), due };
}

// ---- names and the calendar ----

// A name matcher over a list: the one member (not in Trash) whose name is the text,
// else null, so two people with one name are never guessed between. Built once for
// many look-ups (every calendar visit against every member).
export function nameMatcher(list, familyFirst = false) {
  const byName = new Map();
  const add = (key, m) => {
    if (!key) return;
    if (!byName.has(key)) byName.set(key, new Set());
    byName.get(key).add(m);
  };
  for (const m of Array.isArray(list) ? list : []) {
    if (!m || m.deletedAt) continue;
    add(m.fullNameLower, m);
    add(norm(`${m.firstName || ''} ${m.lastName || ''}`), m);
    if (familyFirst) add(norm(`${m.lastName || ''} ${m.firstName || ''}`), m);
  }
  return (name) => {
    const hits = byName.get(norm(collapse(name)));
    return hits && hits.size === 1 ? [...hits][0] : null;
  };
}

export const matchIn = (list, name, familyFirst = false) => nameMatcher(list, familyFirst)(name);

export function splitName(full, familyFirst = false) {
  const w = collapse(full).split(' ').filter(Boolean);
  if (!w.length) return { first: '', last: '' };
  if (w.length === 1) return { first: w[0], last: '' };
  return familyFirst ? { first: w.slice(1).join(' '), last: w[0] } : { first: w.slice(0, -1).join(' '), last: w[w.length - 1] };
}

export function makePrefill(name, address, contact, family, familyFirst = false) {
  const { first, last } = splitName(name, familyFirst);
  const c = String(contact ?? '').trim();
  return {
    firstName: first,
    lastName: last || collapse(family),
    phones: c && !c.includes('@') ? [{ label: 'mobile', number: c, primary: true }] : [],
    emails: c.includes('@') ? [{ label: 'home', address: c, primary: true }] : [],
    address: { line1: String(address ?? '').trim(), line2: '', city: '', region: '', postalCode: '', country: '' },
  };
}

export function guessVisitType(reason) {
  const r = String(reason ?? '').toLowerCase();
  if (/hospital|clinic|surgery|\bwards?\b/.test(r)) return 'hospital visit';
  if (/counsel/.test(r)) return 'counseling';
  if (/\bpray/.test(r)) return 'prayer';
  if (/\b(phone|telephone|call|called)\b/.test(r)) return 'phone call';
  if (/\b(text|texted|message)\b/.test(r)) return 'text/message';
  return 'home visit';
}

const isDay = (d) => typeof d === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(d);
const isVisit = (ev) => !!ev && ev.visit === true;
const info = (ev) => (ev.visit_info && typeof ev.visit_info === 'object' ? ev.visit_info : {});

// Rows for the calendar copy: visits on or before today with their member, and the
// events whose stored member id names no member any more.
export function calendarRows(events, members, today, familyFirst = false) {
  const byId = new Map(members.map((m) => [m.id, m]));
  const match = nameMatcher(members, familyFirst);
  const rows = [], stale = [];
  for (const ev of Array.isArray(events) ? events : []) {
    if (!isVisit(ev) || !ev.id || !isDay(ev.date) || ev.date > today) continue;
    const vi = info(ev);
    let member = null;
    if (vi.memberId) {
      member = byId.get(vi.memberId) || null;
      if (!member) stale.push(ev);
    }
    if (!member) member = match(vi.who);
    if (!member) continue;
    rows.push({
      eventId: ev.id, memberId: member.id, date: ev.date, dateTime: ev.date + 'T00:00',
      location: typeof vi.address === 'string' ? vi.address.trim() : '', type: guessVisitType(vi.reason),
    });
  }
  return { rows, stale };
}

export function futureVisits(events, member, active, today, familyFirst = false) {
  const match = nameMatcher(active, familyFirst);
  return (Array.isArray(events) ? events : [])
    .filter((ev) => {
      if (!isVisit(ev) || !isDay(ev.date) || ev.date <= today) return false;
      const vi = info(ev);
      if (vi.memberId) return vi.memberId === member.id;
      const hit = match(vi.who);
      return !!hit && hit.id === member.id;
    })
    .sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
}

// Birthday and anniversary boxes: day, month and optional year.
export function dateParts(v) {
  const m = /^(?:(\d{4})|-)-(\d{2})-(\d{2})$/.exec(String(v ?? '').trim());
  if (!m) return null;
  const month = +m[2], day = +m[3];
  if (month < 1 || month > 12 || day < 1 || day > 31) return null;
  return { year: m[1] || '', month, day };
}

export function partsValue(day, month, year) {
  if (!day || !month) return '';
  const mm = String(month).padStart(2, '0'), dd = String(day).padStart(2, '0');
  return year ? `${year}-${mm}-${dd}` : `--${mm}-${dd}`;
}
