// MembersBirthdays: gold and rose dots on the calendar's days, rows at the top of the
// day window, and a pop-up once a day when someone has a birthday or anniversary
// within a week. With a PIN set no name leaves Members: the marks say only what kind
// of day it is and the pop-up never comes.
import { h } from '../../shell/dom.js';
import { todayStr } from './members-rules.js';
import { weekdayDayMonth } from '../../library/calendar/calendar-logic.js';
import { hasPin } from './members-lock.js';
import { readLocal, writeLocal } from './members-env.js';
import { birthdayTable, entriesOn, markTip, dayRowOf, weekAhead, weekTitle, entryNote } from './members-birthdays-logic.js';

const SEEN_KEY = 'tv_bday_seen';
const FIRST_WAIT = 1800;
const RETRY_WAIT = 3000;
const RETRIES = 10;

let table = new Map();
let firstBuilt = false;

const redrawCal = () => { if (typeof window.drawCal === 'function') { try { window.drawCal(); } catch (e) { console.error(e); } } };

async function refresh() {
  const db = window.MembersDB;
  let next = new Map();
  try {
    if (db) {
      await db.ready();
      if (db.status().state === 'ready') next = birthdayTable((await db.listMembers({ deleted: 'all' })).items);
    }
  } catch { next = new Map(); }
  table = next;
  if (!firstBuilt) {
    firstBuilt = true;
    setTimeout(() => popup(0), FIRST_WAIT);
  }
  redrawCal();
}

// ---- the calendar ---------------------------------------------------------------------------

function marks(date) {
  const es = entriesOn(table, date);
  if (!es.length) return null;
  const tip = markTip(es, hasPin());
  const dots = [];
  if (es.some((e) => e.kind === 'birthday')) dots.push(h('i', { class: 'bday-dot bday-b' }));
  if (es.some((e) => e.kind === 'anniversary')) dots.push(h('i', { class: 'bday-dot bday-a' }));
  return h('span', { class: 'bday-marks', title: tip, role: 'img', 'aria-label': tip }, ...dots);
}

function dayRows(date) {
  const es = entriesOn(table, date);
  if (!es.length || typeof window.calDayRow !== 'function') return [];
  if (hasPin()) return [window.calDayRow({ icon: '🎂', title: 'Birthday or anniversary', lines: ['Open Members to see who.'], cls: 'day-bday' })];
  return es.map((e) => {
    const r = dayRowOf(e);
    return window.calDayRow({ icon: r.icon, title: r.title, mark: r.mark, lines: [r.note], cls: 'day-bday' });
  });
}

function wrapCalendar() {
  const prevMarks = window.dayMarkers;
  window.dayMarkers = (date) => {
    const base = typeof prevMarks === 'function' ? prevMarks(date) : [];
    const m = marks(date);
    return m ? [...(Array.isArray(base) ? base : [base]), m] : base;
  };
  const prevOpen = window.openDay;
  if (typeof prevOpen !== 'function') return;
  window.openDay = (date) => {
    const rows = prevOpen(date);
    if (date && rows instanceof Element) rows.prepend(...dayRows(date));
    return rows;
  };
}

// ---- the pop-up ----------------------------------------------------------------------------------

function popup(tries) {
  if (hasPin()) return;
  const today = todayStr();
  if (readLocal(SEEN_KEY) === today) return;
  const days = weekAhead(table, today);
  if (!days.length) return;
  if (document.querySelector('dialog[open]')) {
    if (tries < RETRIES) setTimeout(() => popup(tries + 1), RETRY_WAIT);
    return;
  }
  const dlg = h('dialog', { id: 'bdayDlg', class: 'small-dlg bday-dlg', 'aria-labelledby': 'bdayHead' });
  const head = (d) => (d.i === 0 ? 'Today' : d.i === 1 ? 'Tomorrow' : weekdayDayMonth(d.date));
  dlg.append(
    h('h2', { id: 'bdayHead', text: weekTitle(days) }),
    ...days.map((d) => h('section', { class: 'bday-day' },
      h('h3', { class: 'bday-when', text: head(d) }),
      h('ul', { class: 'bday-list' }, ...d.entries.map((e) => h('li', {},
        (e.kind === 'birthday' ? '🎂' : '💍') + ' ', h('b', { text: e.name }), entryNote(e) ? ' ' + entryNote(e) : ''))))),
    h('div', { class: 'dlg-btns' }, h('button', { type: 'button', class: 'btn pri', text: 'Close', onclick: () => dlg.close() })));
  dlg.addEventListener('close', () => dlg.remove());
  document.body.append(dlg);
  dlg.showModal();
  writeLocal(SEEN_KEY, today);
}

// ---- start -----------------------------------------------------------------------------------------

const phone = typeof window.isPhoneDevice === 'function' && window.isPhoneDevice();
if (!phone) {
  window.MembersBirthdays = { refresh };
  wrapCalendar();
  // the Members window closed: its edits may have changed a date
  document.addEventListener('close', (e) => { if (e.target && e.target.id === 'members-win') refresh(); }, true);
  window.MembersDB?.onExternalChange?.(() => refresh());
  // a PIN set or removed in another window changes what the marks may say
  window.addEventListener('storage', (e) => { if (e.key === 'tv_mem_pin') redrawCal(); });
  refresh();
}
