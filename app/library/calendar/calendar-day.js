// The day pop-up (every event of a day, or the events without a date) and the Add
// Event chooser between a preaching event and a church event.
//
// Page-wide: openDay(date) (empty for the undated list) opens the pop-up and returns
// its row list (#dayRows), so a module that wraps openDay can add rows after it ran;
// calDayRow({icon, title, mark, lines, onOpen}) builds a row in the same look;
// closeDayPop(); calAddEvent(date) (the chooser; date empty from the header).

import { h } from '../../shell/dom.js';
import { libDialog } from '../core/ui.js';
import { lib } from '../core/store.js';
import { evCovers, evPos, evIcons, evVI, evMainTitle, evDaySermons } from '../core/model.js';
import { longDate, weekdayDayMonth, churchDays, sortChurchEvents, fmtTime, keyInfoLine, isoOf } from './calendar-logic.js';
import { cal, today, call, curView, churchModule, churchEventList, lookups } from './calendar-state.js';
import { addEvent, openPreachingForm, openChurchEvent } from './calendar.js';

let day = null;
let choose = null;

// ---- rows ---------------------------------------------------------------------------------

export function dayRow({ icon = '', title = '', mark = '', lines = [], onOpen = null, cls = '' }) {
  const row = h(onOpen ? 'button' : 'div', { class: 'day-row ' + cls, role: 'listitem', type: onOpen ? 'button' : null });
  row.append(h('span', { class: 'day-main' }, h('span', { class: 'day-title', text: (icon ? icon + ' ' : '') + title }), mark ? h('span', { class: 'day-mark', text: mark }) : null));
  for (const l of lines) if (l) row.append(h('span', { class: 'day-sub', text: l }));
  if (onOpen) row.addEventListener('click', onOpen);
  return row;
}

const joinSet = (parts) => parts.filter(Boolean).join(' · ');

function eventRow(ev, date, L) {
  const open = () => { closeDayPop(); call('openEvent', ev.id, date); };
  if (ev.visit) {
    const vi = evVI(ev);
    const details = joinSet([vi.address && '📍 ' + vi.address, vi.contact && '📞 ' + vi.contact, vi.reason && '📝 ' + vi.reason]);
    return dayRow({ icon: '🏠', title: vi.who || 'Visit', mark: 'Pastoral/Elder Visit', lines: [details || 'No further details'], onOpen: open, cls: 'day-visit' });
  }
  const pos = date ? evPos(ev, date) : null;
  let title;
  if (pos) {
    const titles = evDaySermons(ev, pos.i, L.look).map((x) => (x.sermon ? x.sermon.title : x.title)).filter(Boolean);
    title = titles.length ? titles.join(', ') : 'No sermon set';
  } else {
    const s = ev.sermon_id ? L.sermons.get(ev.sermon_id) : null;
    title = (s && s.title) || evMainTitle(ev, L.look) || 'No sermon set';
  }
  const church = ev.church_id ? L.churches.get(ev.church_id) : null;
  const story = ev.children_story_id ? L.stories.get(ev.children_story_id) : null;
  const lines = [
    '⛪ ' + (church ? church.name : ev.church_id ? '(deleted church)' : 'No church') + ' · 🌈 ' + (story ? story.title : 'no story'),
    joinSet([ev.time && '🕐 ' + fmtTime(ev.time), ev.location && '📍 ' + ev.location, ev.inCharge && '👤 ' + ev.inCharge]),
    ev.keyInfo ? '📌 ' + keyInfoLine(ev.keyInfo, 110) : '',
  ];
  return dayRow({ icon: evIcons(ev), title, mark: pos ? 'Day ' + (pos.i + 1) + ' of ' + pos.n : '', lines, onOpen: open });
}

function churchRow(ce) {
  const details = joinSet([ce.time && fmtTime(ce.time), ce.location && '📍 ' + ce.location, ce.inCharge && '👤 ' + ce.inCharge]);
  return dayRow({
    icon: '🎉', title: (ce.private ? '🔒 ' : '') + (ce.title || 'Event'), mark: 'Church event', lines: [details || 'No further details'],
    onOpen: () => { closeDayPop(); openChurchEvent(String(ce.id ?? '')); }, cls: 'day-ce',
  });
}

// ---- the pop-up -----------------------------------------------------------------------------

function buildDay() {
  const dlg = libDialog('dayDlg', 'Day', 'day-dlg');
  day = {
    dlg,
    title: h('h2', { id: 'dayTitle', class: 'day-h' }),
    rows: h('div', { id: 'dayRows', class: 'day-rows', role: 'list' }),
    add: h('button', { type: 'button', id: 'dayAdd', class: 'btn pri', text: 'Add Event' }),
    date: '',
  };
  dlg.setAttribute('aria-labelledby', 'dayTitle');
  dlg.replaceChildren(
    h('div', { class: 'day-top' }, day.title,
      h('button', { type: 'button', class: 'icon-btn', title: 'Close', 'aria-label': 'Close', text: '✕', onclick: () => dlg.close() })),
    day.rows,
    h('p', { class: 'day-empty', text: 'No events on this day.' }),
    h('div', { class: 'dlg-btns' }, h('button', { type: 'button', class: 'btn', text: 'Close', onclick: () => dlg.close() }), day.add));
  day.add.addEventListener('click', () => { const d = day.date; dlg.close(); addEvent(d); });
}

export function openDay(date) {
  if (!day) buildDay();
  const d = typeof date === 'string' ? date : '';
  day.date = d;
  const view = curView();
  const L = lookups();
  day.title.textContent = d ? longDate(d) : 'Events without a date';
  const rows = [];
  if (view !== 'c') for (const ev of lib.eventList) if (ev && evCovers(ev, d)) rows.push(eventRow(ev, d, L));
  if (d && view !== 'p') {
    for (const ce of sortChurchEvents(churchEventList())) if (churchDays(ce).includes(d)) rows.push(churchRow(ce));
  }
  day.rows.replaceChildren(...rows);
  day.add.hidden = !d;
  if (!day.dlg.open) day.dlg.showModal();
  return day.rows;
}

export function closeDayPop() {
  if (day && day.dlg.open) day.dlg.close();
}

// ---- the chooser ------------------------------------------------------------------------------

function buildChoose() {
  const dlg = libDialog('evChooseDlg', 'New event', 'small-dlg choose-dlg');
  const opt = (id, title, desc) => h('button', { type: 'button', id, class: 'choose-opt' },
    h('span', { class: 'choose-t', text: title }), h('span', { class: 'choose-d', text: desc }));
  choose = {
    dlg,
    q: h('p', { id: 'evChooseQ', class: 'choose-q' }),
    pre: opt('evChoosePre', 'Preaching event', 'A sermon at a church, a seminar, communion or baptism, or a pastoral visit'),
    ch: opt('evChooseCh', 'Church event', 'Youth night, picnic, meeting… with who is in charge, time and place'),
    date: '',
  };
  dlg.replaceChildren(h('h2', { text: 'New event' }), choose.q, h('div', { class: 'choose-opts' }, choose.pre, choose.ch),
    h('div', { class: 'dlg-btns' }, h('button', { type: 'button', class: 'btn', text: 'Cancel', onclick: () => dlg.close() })));
  choose.pre.addEventListener('click', () => { dlg.close(); openPreachingForm(choose.date || today()); });
  choose.ch.addEventListener('click', () => {
    dlg.close();
    const m = churchModule();
    if (!m || typeof m.openForm !== 'function') { call('say', 'Church events are not available.'); return; }
    let d = choose.date;
    if (!d) {
      const t = today();
      const first = isoOf(cal.y, cal.m0, 1);
      d = t.slice(0, 7) === first.slice(0, 7) ? t : first;
    }
    m.openForm(null, d);
  });
}

export function calAddEvent(date) {
  if (!choose) buildChoose();
  choose.date = date || '';
  choose.q.textContent = 'What is this event for?' + (date ? ' (' + weekdayDayMonth(date) + ')' : '');
  choose.dlg.showModal();
  (curView() === 'c' ? choose.ch : choose.pre).focus();
}

Object.assign(window, { openDay, closeDayPop, calDayRow: dayRow, calAddEvent });
