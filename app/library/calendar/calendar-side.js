// The sidebar's "Upcoming Events": the next four events (and church events in the
// Church and Both views). On phones and tablets it also holds the button that shows
// or hides the month grid.
//
// Page-wide: drawUpcoming() (part of every library redraw; other modules may wrap it
// and add rows to #upList after it ran), fitUpcoming().

import { h } from '../../shell/dom.js';
import { lib } from '../core/store.js';
import { evDays, evLastIso, evMainTitle, evIcons, evVI } from '../core/model.js';
import { upcomingItems, chipTexts } from './calendar-logic.js';
import { cal, today, call, curView, churchEventList, lookups, fmtDate, isPhone } from './calendar-state.js';
import { openChurchEvent } from './calendar.js';

let els = null;
let fitFrame = 0;

function build() {
  const box = document.getElementById('upcoming');
  if (!box) return false;
  const toggle = h('button', { type: 'button', id: 'calGridToggle', class: 'btn up-toggle', 'aria-controls': 'calWrap' });
  toggle.addEventListener('click', () => {
    cal.showGrid = !cal.showGrid;
    drawToggle();
    call('fitCal');
  });
  els = {
    box, toggle,
    list: h('div', { id: 'upList', class: 'up-list', role: 'list' }),
    empty: h('p', { id: 'upEmpty', class: 'up-empty' }),
  };
  box.replaceChildren(h('div', { class: 'up-head' }, h('h2', { class: 'up-h', text: 'Upcoming Events' }), toggle), els.list, els.empty);
  els.list.addEventListener('click', (e) => {
    const r = e.target.closest('.up-row');
    if (!r) return;
    if (r.dataset.ce !== undefined) openChurchEvent(r.dataset.ce);
    else call('openEvent', r.dataset.ev, r.dataset.date);
  });
  return true;
}

function drawToggle() {
  const phone = isPhone();
  els.toggle.hidden = !phone;
  els.toggle.textContent = cal.showGrid ? '📅 Hide calendar' : '📅 Show calendar';
  els.toggle.setAttribute('aria-expanded', cal.showGrid ? 'true' : 'false');
  document.body.classList.toggle('cal-grid-on', !phone || cal.showGrid);
}

function eventRow(ev, L) {
  const church = L.churchName(ev);
  const n = evDays(ev);
  const date = fmtDate(ev.date) + (n > 1 ? ' – ' + fmtDate(evLastIso(ev)) : '');
  const row = h('button', { type: 'button', class: 'up-row', role: 'listitem', 'data-ev': ev.id, 'data-date': ev.date });
  if (ev.visit) {
    row.classList.add('up-visit');
    row.append(h('span', { class: 'up-ico', text: '🏠' }), h('span', { class: 'up-date', text: date }),
      h('span', { class: 'up-church', text: 'Visit: ' + (evVI(ev).who || '—') }));
  } else {
    row.append(h('span', { class: 'up-ico', text: evIcons(ev) }), h('span', { class: 'up-date', text: date }),
      h('span', { class: 'up-church', text: '⛪ ' + (church || 'No church') }));
  }
  const s = ev.sermon_id ? L.sermons.get(ev.sermon_id) : null;
  row.title = chipTexts(ev, { church, mainTitle: evMainTitle(ev, L.look), sermonTitle: s ? s.title : '' }).tip;
  return row;
}

function churchRow(ce) {
  return h('button', { type: 'button', class: 'up-row up-ce', role: 'listitem', 'data-ce': String(ce.id ?? ''), title: ce.title || 'Event' },
    h('span', { class: 'up-ico', text: '🎉' }), h('span', { class: 'up-date', text: fmtDate(ce.date) }),
    h('span', { class: 'up-church', text: (ce.private ? '🔒 ' : '') + (ce.title || 'Event') }));
}

export function drawUpcoming() {
  if (!els && !build()) return;
  const view = curView();
  const L = lookups();
  const items = upcomingItems({
    events: lib.eventList, churchEvents: view === 'p' ? [] : churchEventList(), view, today: today(), churchOf: L.churchName,
  });
  els.list.replaceChildren(...items.map((x) => (x.ce ? churchRow(x.ce) : eventRow(x.ev, L))));
  els.empty.textContent = items.length ? '' : view === 'c' ? 'No upcoming church events yet.' : 'No upcoming events yet.';
  drawToggle();
  // measured with the next frame, in the same layout as the grid
  cancelAnimationFrame(fitFrame);
  fitFrame = requestAnimationFrame(fitUpcoming);
}

// When a church name does not fit, every row shows only its date.
export function fitUpcoming() {
  if (!els || els.list.offsetParent === null) return;
  els.list.classList.remove('dates-only');
  const cut = [...els.list.querySelectorAll('.up-church')].some((s) => s.scrollWidth > s.clientWidth + 1);
  els.list.classList.toggle('dates-only', cut);
}

Object.assign(window, { drawUpcoming, fitUpcoming });
