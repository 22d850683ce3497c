// Rules of the members import that need no DOM: where the table starts, which column
// holds what, reading dates and status words, and turning rows into member inputs with
// their outcome. Dates stay text and day numbers, never Date objects.
import { norm, collapse, parseDateOnly, ymd } from '../members/members-rules.js';

// Import fields in the order of the "Goes into" list.
export const FIELDS = [
  ['first', 'First name'], ['last', 'Last name'], ['name', 'Full name (split into first / last)'],
  ['pref', 'Preferred name'], ['church', 'Church'], ['status', 'Status'], ['phone', 'Phone (mobile)'],
  ['phone2', 'Other phone'], ['email', 'E-mail'], ['addr', 'Street address'], ['city', 'City / town'],
  ['region', 'Province / state'], ['zip', 'Postal code'], ['country', 'Country'], ['birthday', 'Birthday'],
  ['anniv', 'Anniversary'], ['since', 'Member since'], ['tags', 'Tags / groups'], ['notes', 'Notes'],
];
export const FIELD_LABEL = Object.fromEntries(FIELDS);

const MONTH_NAMES = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];
const MONTH_KEYS = MONTH_NAMES.map((m) => m.slice(0, 3).toLowerCase());

// ---- the table ---------------------------------------------------------------------

const isText = (v) => typeof v === 'string' && v !== '';
const filled = (v) => v !== '' && v != null;
export const cellText = (v) => (v == null ? '' : String(v));

// {headerIndex, columns: [{pos, heading}], data: rows below the heading}, or null when
// none of the first 12 rows holds two text cells.
export function findTable(rows) {
  const at = rows.slice(0, 12).findIndex((r) => r.filter(isText).length >= 2);
  if (at < 0) return null;
  const head = rows[at];
  const data = rows.slice(at + 1);
  const width = Math.max(head.length, ...data.map((r) => r.length));
  const used = new Set();
  for (const r of data) r.forEach((v, i) => { if (filled(v)) used.add(i); });
  const columns = [];
  for (let i = 0; i < width; i++) {
    const heading = cellText(head[i]).trim();
    if (heading || used.has(i)) columns.push({ pos: i, heading });
  }
  return { headerIndex: at, columns, data };
}

// ---- pass 1: headings --------------------------------------------------------------

const has = (...words) => (h) => words.some((w) => h.includes(w));
const starts = (...words) => (h) => words.some((w) => h.startsWith(w));
const followed = (a, b) => (h) => a.some((x) => b.some((y) => h.includes(x + y)));

const HEADING_RULES = [
  ['email', has('mail')],
  ['birthday', has('birth', 'dob', 'bday')],
  ['anniv', has('anniv', 'wedding')],
  ['since', has('since', 'joined', 'baptis', 'datejoined', 'membershipdate')],
  ['phone2', (h) => followed(['home', 'work', 'other', 'second', 'alt', 'landline'], ['phone', 'tel', 'no', 'number'])(h)
    || followed(['phone', 'tel'], ['2', 'two', 'home', 'work', 'other', 'alt'])(h)],
  ['phone', has('phone', 'mobile', 'cell', 'tel', 'whatsapp', 'contactno', 'contactnumber')],
  ['first', starts('first', 'given', 'fore', 'christian')],
  ['last', starts('last', 'sur', 'family')],
  ['pref', has('prefer', 'nick', 'knownas', 'goesby')],
  ['name', (h) => ['name', 'names', 'fullname', 'fullnames', 'member', 'membername', 'person'].includes(h)],
  ['church', has('church', 'congregation', 'assembly', 'branch')],
  ['status', has('status')],
  ['zip', has('zip', 'postal', 'postcode')],
  ['city', has('city', 'town', 'suburb', 'village')],
  ['region', has('state', 'province', 'region', 'county')],
  ['country', has('country', 'nation')],
  ['addr', has('address', 'street', 'addr')],
  ['tags', has('tag', 'group', 'ministry', 'department', 'role')],
  ['notes', has('note', 'comment', 'remark', 'memo')],
];

export const headingKey = (text) => norm(text).replace(/[^a-z0-9]/g, '');

// The field a heading asks for, given the fields earlier columns took; '' for none.
export function fieldByHeading(text, taken = new Set()) {
  const key = headingKey(text);
  if (!key) return '';
  for (const [field, test] of HEADING_RULES) {
    if (!test(key)) continue;
    if (!taken.has(field)) return field;
    if (field === 'phone' && !taken.has('phone2')) return 'phone2';
  }
  return '';
}

// ---- readers -----------------------------------------------------------------------

// Whole days since 1970-01-01 -> [y, m, d] (proleptic Gregorian, integers only).
function civil(days) {
  const z = days + 719468;
  const era = Math.floor(z / 146097);
  const doe = z - era * 146097;
  const yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365);
  const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
  const mp = Math.floor((5 * doy + 2) / 153);
  const d = doy - Math.floor((153 * mp + 2) / 5) + 1;
  const m = mp < 10 ? mp + 3 : mp - 9;
  return [yoe + era * 400 + (m <= 2 ? 1 : 0), m, d];
}
// 1899-12-30 is day 25569 before 1970-01-01.
const SERIAL_EPOCH = -25569;

const monthOf = (word) => MONTH_KEYS.indexOf(String(word).slice(0, 3).toLowerCase()) + 1;
const valid = (s) => (parseDateOnly(s) ? s : '');
const md = (m, d) => `--${String(m).padStart(2, '0')}-${String(d).padStart(2, '0')}`;

const YEAR_FIRST = /^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?!\d)/;
const DAY_FIRST = /^(\d{1,2})[-/.](\d{1,2})[-/.](\d{2}|\d{4})$/;
const DAY_MONTH = /^(\d{1,2})(?:st|nd|rd|th)?[\s.,/-]+([a-z]+)\.?(?:[\s.,/-]+(\d{4}))?$/i;
const MONTH_DAY = /^([a-z]+)\.?\s*(\d{1,2})(?:st|nd|rd|th)?(?:,?\s*(\d{4}))?$/i;

// {date, ambiguous}: date is 'yyyy-mm-dd', '--mm-dd' or '' when not understood;
// ambiguous when a day-first date would also read as month first.
export function readDateInfo(v) {
  const none = { date: '', ambiguous: false };
  if (v == null || v === '') return none;
  if (typeof v === 'number') {
    if (!(v >= 3000 && v <= 80000)) return none;
    const [y, m, d] = civil(Math.floor(v) + SERIAL_EPOCH);
    return { date: valid(ymd(y, m, d)), ambiguous: false };
  }
  const s = String(v).trim();
  // Dates are short; anything long is not one and is never matched.
  if (!s || s.length > 40) return none;
  let m = YEAR_FIRST.exec(s);
  if (m) return { date: valid(ymd(+m[1], +m[2], +m[3])), ambiguous: false };
  m = DAY_FIRST.exec(s);
  if (m) {
    const a = +m[1], b = +m[2];
    let y = +m[3];
    if (m[3].length === 2) y += y > 30 ? 1900 : 2000;
    const date = b > 12 ? valid(ymd(y, a, b)) : valid(ymd(y, b, a));
    return { date, ambiguous: !!date && a <= 12 && b <= 12 && a !== b };
  }
  m = DAY_MONTH.exec(s);
  if (m) {
    const mon = monthOf(m[2]);
    if (!mon) return none;
    return { date: valid(m[3] ? ymd(+m[3], mon, +m[1]) : md(mon, +m[1])), ambiguous: false };
  }
  m = MONTH_DAY.exec(s);
  if (m) {
    const mon = monthOf(m[1]);
    if (!mon) return none;
    return { date: valid(m[3] ? ymd(+m[3], mon, +m[2]) : md(mon, +m[2])), ambiguous: false };
  }
  return none;
}

export const readDate = (v) => readDateInfo(v).date;

// "1990-04-03" -> "3 April 1990"; "--03-15" -> "15 March".
export function longDate(d) {
  const p = parseDateOnly(d);
  if (!p) return d;
  return `${p.day} ${MONTH_NAMES[p.month - 1]}` + (p.year != null ? ` ${p.year}` : '');
}

const STATUS_RULES = [
  ['active', (t) => ['active', 'member', 'regular', 'full', 'baptized', 'baptised'].some((w) => t.startsWith(w))],
  ['visitor', has('visit', 'guest', 'new', 'seeker', 'interest')],
  ['shut-in', has('shut', 'housebound', 'sick', 'bedridden')],
  ['inactive', has('inactive', 'dormant', 'lapsed', 'absent')],
  ['deceased', (t) => has('decease', 'died', 'dead', 'passed', 'death')(t) || t.startsWith('late')],
  ['moved', has('moved', 'transfer', 'relocat', 'left', 'away')],
];

// A status for the text: '' for empty, null for words the reader does not know.
export function readStatus(v) {
  const t = norm(cellText(v));
  if (!t) return '';
  for (const [status, test] of STATUS_RULES) if (test(t)) return status;
  return null;
}

// ---- pass 2: contents --------------------------------------------------------------

export function looksLikeEmail(s) {
  const t = String(s);
  if (/\s/.test(t)) return false;
  const at = t.indexOf('@');
  if (at < 1 || t.indexOf('@', at + 1) >= 0) return false;
  const dom = t.slice(at + 1);
  const dot = dom.indexOf('.');
  return dot > 0 && dot < dom.length - 1;
}

function looksLikePhone(s) {
  const t = String(s);
  let digits = 0;
  for (const ch of t) {
    if (ch >= '0' && ch <= '9') digits++;
    else if (!' +()-.'.includes(ch)) return false;
  }
  return digits >= 7 && digits <= 15;
}

const hasDigit = (s) => /\d/.test(s);
const wordsIn = (s) => collapse(s).split(' ').filter(Boolean).length;
const looksLikeName = (s) => !hasDigit(s) && !s.includes('@') && wordsIn(s) >= 2 && wordsIn(s) <= 4;

function share(values, test) {
  let n = 0;
  for (const v of values) if (test(v)) n++;
  return values.length ? n / values.length : 0;
}

// The kind of field a column's values suggest: 'email', 'phone', 'date', 'status',
// 'church', 'name' or ''.
export function kindByContent(values, churchNames = new Set()) {
  const vals = values.filter(filled).slice(0, 60);
  if (!vals.length) return '';
  const texts = vals.map(cellText);
  if (share(texts, looksLikeEmail) > 0.6) return 'email';
  if (share(texts, looksLikePhone) > 0.6) return 'phone';
  if (share(vals, (v) => readDate(v) !== '') > 0.6) return 'date';
  if (share(vals, (v) => readStatus(v)) > 0.6) return 'status';
  if (churchNames.size && share(texts, (t) => churchNames.has(norm(t))) > 0.5) return 'church';
  if (share(texts, looksLikeName) > 0.7) return 'name';
  return '';
}

const columnValues = (table, pos) => table.data.map((r) => r[pos]).filter(filled);

// Suggestions for every column: [{pos, heading, field, how}] with how "heading",
// "content" or ''. `churchNames` holds the normalised names of the live churches.
export function suggest(table, churchNames = new Set()) {
  const cols = table.columns.map((c) => ({ ...c, field: '', how: '' }));
  const taken = new Set();
  for (const c of cols) {
    const f = fieldByHeading(c.heading, taken);
    if (f) { c.field = f; c.how = 'heading'; taken.add(f); }
  }
  for (const c of cols) {
    if (c.field) continue;
    const kind = kindByContent(columnValues(table, c.pos), churchNames);
    let f = '';
    if (kind === 'date') f = ['birthday', 'anniv', 'since'].find((x) => !taken.has(x)) || '';
    else if (kind === 'phone') f = ['phone', 'phone2'].find((x) => !taken.has(x)) || '';
    else if (kind === 'name') f = taken.has('first') || taken.has('last') ? '' : 'name';
    else f = kind;
    if (f && !taken.has(f)) { c.field = f; c.how = 'content'; taken.add(f); }
  }
  if (taken.has('last') && !taken.has('first')) {
    const full = cols.find((c) => c.field === 'name');
    if (full) full.field = 'first';
    else {
      const c = cols.find((x) => {
        if (x.field) return false;
        const v = columnValues(table, x.pos)[0];
        const t = cellText(v);
        return v !== undefined && t.length >= 2 && !hasDigit(t) && !t.includes('@');
      });
      if (c) { c.field = 'first'; c.how = 'content'; }
    }
  }
  return cols;
}

// The first two non-empty values of a column, each cut to 28 characters.
export function samples(table, pos) {
  return columnValues(table, pos).slice(0, 2).map((v) => {
    const t = cellText(v);
    return t.length > 28 ? t.slice(0, 28) : t;
  });
}

// ---- building members --------------------------------------------------------------

const splitList = (s, seps) => {
  const out = [];
  let cur = '';
  for (const ch of s) {
    if (seps.includes(ch)) { if (cur.trim()) out.push(cur.trim()); cur = ''; } else cur += ch;
  }
  if (cur.trim()) out.push(cur.trim());
  return out;
};

export const nameKey = (first, last) => `${norm(first)}|${norm(last)}`;

// Lookups of the members already stored (Trash included): by name key and by e-mail.
export function existingIndex(members) {
  const byName = new Map(), byEmail = new Map();
  for (const m of members || []) {
    const k = nameKey(m.firstName, m.lastName);
    // A live member wins over one in Trash with the same name.
    if (!byName.has(k) || (byName.get(k).deletedAt && !m.deletedAt)) byName.set(k, m);
    for (const e of m.emailLower || []) if (!byEmail.has(e)) byEmail.set(e, m);
  }
  return { byName, byEmail };
}

const NOTE = {
  noname: 'No name: skipped',
  trash: 'In Trash already: skipped',
  here: 'Already in Members: skipped',
  repeated: 'Repeated in the file: skipped',
};

// One built row per data row that is not skipped outright:
// {input, outcome "new"|"dup"|"noname", note, warnings}.
// opts: existing (index from existingIndex), splitName(full) -> {first, last},
// localChurch {id, name} or null.
export function buildRows(table, cols, { existing = existingIndex([]), splitName, localChurch = null } = {}) {
  const at = {};
  for (const c of cols) if (c.field && !(c.field in at)) at[c.field] = c.pos;
  const seen = new Set();
  const out = [];
  for (const r of table.data) {
    if (!r.some(filled)) continue;
    const raw = (f) => (f in at ? r[at[f]] : '');
    const txt = (f) => collapse(cellText(raw(f)));
    if (/^example\b/i.test(cellText(raw('notes')).trim())) continue;

    let first = txt('first'), last = txt('last');
    if ((!first || !last) && txt('name') && splitName) {
      const s = splitName(txt('name'));
      if (!first) first = s.first || '';
      if (!last) last = s.last || '';
    }
    const warnings = [];
    const input = {
      firstName: first, lastName: last, preferredName: txt('pref'),
      churchName: txt('church'),
      address: { line1: txt('addr'), city: txt('city'), region: txt('region'), postalCode: txt('zip'), country: txt('country') },
      notes: cellText(raw('notes')).trim(),
      tags: splitList(cellText(raw('tags')), ';,|'),
    };
    if (!input.churchName && localChurch && localChurch.id) {
      input.churchName = localChurch.name;
      input.churchId = localChurch.id;
    }
    const st = readStatus(raw('status'));
    if (st === '') input.status = 'active';
    else if (st) input.status = st;
    else { input.status = 'custom'; input.statusCustom = txt('status'); }

    const phones = [];
    if (txt('phone')) phones.push({ label: 'mobile', number: txt('phone'), primary: true });
    if (txt('phone2')) phones.push({ label: 'home', number: txt('phone2'), primary: !phones.length });
    input.phones = phones;
    input.emails = splitList(cellText(raw('email')), ' \t\n\r;,').map((address, i) => ({ label: 'home', address, primary: i === 0 }));

    for (const [f, key] of [['birthday', 'birthday'], ['anniv', 'anniversary'], ['since', 'memberSince']]) {
      const v = raw(f);
      const shown = cellText(v).trim();
      if (!shown) { input[key] = ''; continue; }
      const { date, ambiguous } = readDateInfo(v);
      if (date) {
        input[key] = date;
        if (ambiguous) warnings.push(`${FIELD_LABEL[f]} “${shown}” read as ${longDate(date)} (day first)`);
      } else if (f === 'since') input[key] = shown;
      else {
        input[key] = '';
        warnings.push(`${FIELD_LABEL[f]} “${shown}” not understood, left empty`);
      }
    }

    const key = nameKey(first, last);
    const mail = input.emails.length ? input.emails[0].address.toLowerCase() : '';
    let outcome = 'new', note = '';
    if (!first && !last) { outcome = 'noname'; note = NOTE.noname; } else {
      const hit = existing.byName.get(key) || (mail && existing.byEmail.get(mail));
      if (hit) { outcome = 'dup'; note = hit.deletedAt ? NOTE.trash : NOTE.here; } else if (seen.has(key)) { outcome = 'dup'; note = NOTE.repeated; } else if (warnings.length) note = 'Check: ' + warnings.join('; ');
      seen.add(key);
    }
    out.push({ input, outcome, note, warnings: outcome === 'new' ? warnings.length : 0 });
  }
  return out;
}

// ---- preview -----------------------------------------------------------------------

export function previewOrder(rows) {
  const keyOf = (r) => {
    const c = norm(r.input.churchName);
    return [c ? '0' + c : '1', norm(r.input.lastName) || norm(r.input.firstName), norm(r.input.firstName)];
  };
  return rows.map((r, i) => [keyOf(r), i, r]).sort((a, b) => {
    for (let k = 0; k < 3; k++) if (a[0][k] !== b[0][k]) return a[0][k] < b[0][k] ? -1 : 1;
    return a[1] - b[1];
  }).map((x) => x[2]);
}

export function counts(rows) {
  const c = { fresh: 0, dup: 0, noname: 0, check: 0 };
  for (const r of rows) {
    if (r.outcome === 'new') { c.fresh++; if (r.warnings) c.check++; } else if (r.outcome === 'dup') c.dup++;
    else c.noname++;
  }
  return c;
}

export function statusLine(rows) {
  const c = counts(rows);
  let s = `${c.fresh} new · ${c.dup} already here or repeated (skipped)`;
  if (c.noname) s += ` · ${c.noname} without a name (skipped)`;
  if (c.check) s += ` · ${c.check} to check`;
  return s;
}

export const importLabel = (n) => (n > 0 ? `Import ${n} new member${n === 1 ? '' : 's'}` : 'Import');

// "imp-" + time in base 36 + "-" + position + five random base-36 characters.
export function importId(now, position, random = Math.random) {
  let r = '';
  for (let i = 0; i < 5; i++) r += Math.floor(random() * 36).toString(36);
  return `imp-${now.toString(36)}-${position}${r}`;
}
