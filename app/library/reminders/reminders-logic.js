// Rules of the backup reminder, the weekly confirmation list and the delete-all and
// reset questions. Pure module.
import { isIso, addDays } from '../core/dates.js';
import { evLastIso, evTypes } from '../core/model.js';
import { isObj, plural } from '../../shell/util.js';

export const DAY_MS = 86400000;
export const BACKUP_EVERY_DAYS = 30;
export const SNOOZE_DAYS = 7;
export const RESET_CODE = '7390';
export const NOTIF_KEY = 'tv_notif';
export const KEYS = Object.freeze({ backup: 'tv_backup', first: 'tv_first', snooze: 'tv_snooze', notif: NOTIF_KEY, week: 'tv_wkshown' });

const arr = (v) => (Array.isArray(v) ? v : []);
const num = (v) => { const n = Number(v); return v !== null && v !== '' && Number.isFinite(n) && n > 0 ? n : 0; };

// Stored preferences: weekly list off and the monthly reminder by default.
export function readNotif(text) {
  let o = null;
  try { o = JSON.parse(text); } catch { o = null; }
  return { wk: isObj(o) && o.wk === true, bk: isObj(o) && o.bk === 'off' ? 'off' : 'monthly' };
}

// The moment of first use: the earliest saved sermon, or now.
export function firstUse(sermons, now) {
  let min = now;
  for (const s of arr(sermons)) {
    const u = num(s && s.updated);
    if (u && u < min) min = u;
  }
  return min;
}

// The reminder due now, or null. Stored values are decimal texts; unreadable ones count
// as never set. Switched off, it never comes.
export function backupReminder({ now, backup, first, snooze, setting = 'monthly' }) {
  if (setting === 'off') return null;
  const last = num(backup);
  const from = last || num(first) || now;
  if (now - from < BACKUP_EVERY_DAYS * DAY_MS) return null;
  const sn = num(snooze);
  if (sn && now - sn < SNOOZE_DAYS * DAY_MS) return null;
  return {
    title: 'Time for your 30-day backup',
    text: last ? `It’s been ${Math.floor((now - last) / DAY_MS)} days since your last backup.` : 'You haven’t made a backup yet.',
    note: 'A backup is a small file you keep safe. You can import it later if anything goes wrong.',
  };
}

// The Monday of the week of a date.
export function mondayOf(iso) {
  const d = new Date(iso + 'T00:00:00Z');
  return addDays(iso, -((d.getUTCDay() + 6) % 7));
}

// Events of today and the six days after, by date: an event counts when it starts on
// or before the sixth day and its last day is today or later.
export function weekEvents(events, today) {
  const end = addDays(today, 6);
  return arr(events).filter((e) => e && isIso(e.date) && e.date <= end && evLastIso(e) >= today)
    .sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
}

export const telOf = (phone) => String(phone ?? '').replace(/[^\d+]/g, '');

// Groups by church in order of first appearance. churchOf(id) -> church or null.
export function weekGroups(events, churchOf) {
  const groups = new Map();
  for (const e of events) {
    const c = e.church_id ? churchOf(e.church_id) : null;
    const key = c ? 'c' + String(c.id) : '-';
    if (!groups.has(key)) groups.set(key, { church: c, events: [] });
    groups.get(key).events.push(e);
  }
  return [...groups.values()].map((g) => {
    const c = g.church;
    const person = c ? String(c.contact ?? '').trim() : '';
    const phone = c ? String(c.phone ?? '').trim() : '';
    return {
      name: c ? String(c.name ?? '').trim() || 'No church' : 'No church',
      contact: person || phone ? { person: person || 'Contact', phone, tel: telOf(phone) } : null,
      missing: c ? 'No contact saved yet. Add one under the church’s More Details.' : 'No church set for this event.',
      events: g.events,
    };
  });
}

export const weekSubtitle = (n) => `${plural(n, 'event')} in the next 7 days. Contact each church to confirm.`;

// "Sun 4 Jan", with " – " and the last day for an event of several days.
export function eventDays(ev, dayFmt) {
  const last = evLastIso(ev);
  return dayFmt(ev.date) + (last && last !== ev.date ? ' – ' + dayFmt(last) : '');
}

export const eventTitle = (ev, mainTitle) => mainTitle || evTypes(ev).map((t) => t.name).join(', ') || 'Event';

// ---- delete all and reset ------------------------------------------------------------------

// What the button of the last check does for the typed text.
export function confirmKind(text) {
  const t = String(text ?? '').trim();
  if (t === 'DELETE') return 'delete';
  if (t === RESET_CODE) return 'reset';
  return null;
}

export const hasRecords = (c) => ['sermons', 'churches', 'topics', 'stories', 'events', 'series', 'written'].some((k) => (c[k] || 0) > 0);

// The first question of "Delete all records…".
export function deleteQuestion(c, { synced = false } = {}) {
  const parts = [plural(c.sermons, 'sermon'), plural(c.churches, 'church', 'churches'), plural(c.topics, 'topic'),
    plural(c.stories, 'story', 'stories'), plural(c.events, 'calendar event'), plural(c.series, 'series', 'series'),
    plural(c.written, 'written manuscript')];
  const list = parts.slice(0, -1).join(', ') + ' and ' + parts[parts.length - 1];
  return `This will permanently delete all ${list}. It can’t be undone.`
    + (synced ? ' Your account sync is connected, so they are also removed from your other devices at the next sync.' : '')
    + ' Your to-do projects are kept. Tip: choose Cancel and tap Backup (JSON) first.';
}

// The last check's text for the typed code: what each button will do.
export function lastCheckText(kind, c = {}) {
  if (kind !== 'reset') return 'Type DELETE in capital letters to permanently erase every record.';
  const members = c.members === undefined ? 'all members' : `${plural(c.members, 'member')} with ${plural(c.visits || 0, 'recorded visit')}`;
  return 'Reset to New Install erases everything this app keeps on this device: the whole library'
    + ` (${plural(c.sermons || 0, 'sermon')}, ${plural(c.events || 0, 'calendar event')}, to-do projects and series),`
    + ` ${plural(c.written || 0, 'written manuscript')}, ${members}, ${plural(c.churchEvents || 0, 'church event')},`
    + ' Bible notes and downloads, every setting, and your sign-in on this device. The app then starts as a new install.'
    + ' Backups in your account are not touched.';
}
