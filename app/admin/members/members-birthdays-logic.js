// Birthdays and anniversaries as data: the table by 'MM-DD', the entries of a day with
// ages, the calendar tooltip and the week of the once-a-day pop-up. No DOM.
import { parseDateOnly, isLeap } from './members-rules.js';
import { addDays } from '../../library/core/dates.js';

const pad = (n) => String(n).padStart(2, '0');
const fullName = (m) => [m.firstName, m.lastName].map((x) => String(x || '').trim()).filter(Boolean).join(' ');

// Map 'MM-DD' -> [{kind, name, year}] of members not in Trash and not deceased.
export function birthdayTable(members) {
  const table = new Map();
  const put = (md, e) => { if (!table.has(md)) table.set(md, []); table.get(md).push(e); };
  const groups = new Map();
  for (const m of members || []) {
    if (!m || m.deletedAt || m.status === 'deceased') continue;
    const b = parseDateOnly(m.birthday);
    if (b) put(pad(b.month) + '-' + pad(b.day), { kind: 'birthday', name: fullName(m) || '(no name)', year: b.year });
    const a = parseDateOnly(m.anniversary);
    if (a) {
      const k = String(m.anniversary).trim() + '\u0001' + (m.lastNameLower || '');
      if (!groups.has(k)) groups.set(k, { a, people: [] });
      groups.get(k).people.push(m);
    }
  }
  for (const { a, people } of groups.values()) {
    const last = String(people[0].lastName || '').trim();
    const name = people.length > 1 && last
      ? people.map((p) => String(p.firstName || '').trim()).filter(Boolean).join(' & ') + ' ' + last
      : people.map((p) => fullName(p) || '(no name)').join(' & ');
    put(pad(a.month) + '-' + pad(a.day), { kind: 'anniversary', name, year: a.year });
  }
  return table;
}

// Entries of a date with their ages (null when none or not above 0): birthdays first,
// then by name. 29 February falls on 28 February in other years.
export function entriesOn(table, iso) {
  const y = +iso.slice(0, 4);
  const md = iso.slice(5, 10);
  const raw = [...(table.get(md) || [])];
  if (md === '02-28' && !isLeap(y)) raw.push(...(table.get('02-29') || []));
  return raw
    .map((e) => ({ kind: e.kind, name: e.name, age: e.year != null && y - e.year > 0 ? y - e.year : null }))
    .sort((a, b) => (a.kind === b.kind ? (a.name < b.name ? -1 : a.name > b.name ? 1 : 0) : a.kind === 'birthday' ? -1 : 1));
}

const years = (n) => n + (n === 1 ? ' year' : ' years');

// The day cell's tooltip; without names while a PIN is set.
export function markTip(entries, locked) {
  const b = entries.some((e) => e.kind === 'birthday');
  const a = entries.some((e) => e.kind === 'anniversary');
  if (locked) return (b && a ? 'Birthday and anniversary' : b ? 'Birthday' : 'Anniversary') + ' (open Members to see who)';
  return entries.map((e) => (e.kind === 'birthday'
    ? '🎂 ' + e.name + (e.age ? ` (turns ${e.age})` : '')
    : '💍 ' + e.name + (e.age ? ` (${years(e.age)})` : ''))).join('\n');
}

// The day window's row of one entry.
export const dayRowOf = (e) => (e.kind === 'birthday'
  ? { icon: '🎂', title: e.name, mark: 'Birthday', note: e.age ? `Turns ${e.age}` : '' }
  : { icon: '💍', title: e.name, mark: 'Anniversary', note: e.age ? years(e.age) : '' });

// Today and the next 7 days that have entries.
export function weekAhead(table, today) {
  const out = [];
  for (let i = 0; i < 8; i++) {
    const date = addDays(today, i);
    const entries = entriesOn(table, date);
    if (entries.length) out.push({ date, i, entries });
  }
  return out;
}

export function weekTitle(days) {
  const all = days.flatMap((d) => d.entries);
  const b = all.some((e) => e.kind === 'birthday');
  const a = all.some((e) => e.kind === 'anniversary');
  return b && a ? '🎂 Birthdays & anniversaries this week' : a ? '💍 Anniversaries this week' : '🎂 Birthdays this week';
}

export const entryNote = (e) => (e.kind === 'birthday' ? (e.age ? `turns ${e.age}` : '') : e.age ? years(e.age) : '');
