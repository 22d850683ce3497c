// The Calendar page: the header in the app bar (view switch, month moves, date jump,
// Today, Add Event, Show as), the month grid with its chips, the note line, the
// fitting of the rows to the window, the keyboard, Settings › Appearance › Calendar
// type, the church events file in Settings › Backup & data, and the Church Admin
// entries "Church Events" and "Schedule Visit".
//
// Page-wide: drawCal(), fitCal(), calGoTo(date) (shows that date's month and
// highlights the day), calView() (the effective view "p", "c" or "b"), nameHue(name),
// and dayMarkers(date), the marker function of a day cell. Other modules wrap it to
// add their marks (task dots, birthdays):
//   const prev = window.dayMarkers;
//   window.dayMarkers = (date) => [...prev(date), myDot];
// It returns a list of elements (each may carry its own tooltip).
// Calls when present: openDay, openEvent, openEventForm, calAddEvent, upOpen,
// periodImage.open, churchEvents (list, openForm, source, exportJson, importJson),
// gsActive, isPhoneDevice, settingsBody, showView, ask, say.

import '../../assets/calendar.css';
import { h } from '../../shell/dom.js';
import { say, ask } from '../core/ui.js';
import { lib } from '../core/store.js';
import { addDays } from '../core/dates.js';
import { evPos, evMainTitle } from '../core/model.js';
import {
  WEEKDAY_HEADS, monthGrid, shiftMonth, placeEvents, placeChurchEvents, chipLook, chipTexts, churchChipTexts,
  noteLine, rowHeight, rowGrowth, monthTitle, longDate, mergedSource, hueOf, isoOf,
} from './calendar-logic.js';
import {
  cal, today, fn, call, KEYS, writeKey, isFull, storedView, curView, churchModule, churchEventList, colors, lookups,
  isPhone, textSize, anyModalOpen,
} from './calendar-state.js';

const VIEWS = [
  ['p', 'Preaching', 'Show preaching events only'],
  ['c', 'Church', 'Show church events only'],
  ['b', 'Both', 'Show preaching and church events together'],
];
const HL_MS = 2500;
let els = null;

// ---- building -------------------------------------------------------------------------------

function build() {
  const views = h('div', { class: 'cal-views', role: 'radiogroup', 'aria-label': 'Calendar view', hidden: true },
    ...VIEWS.map(([v, text, tip]) => h('button', { type: 'button', role: 'radio', class: 'cal-view', 'data-view': v, title: tip, text })));
  const pickInput = h('input', { type: 'date', id: 'calPickDate', class: 'cal-pick-input', tabIndex: -1, 'aria-hidden': 'true' });
  const menu = h('div', { id: 'calShowMenu', class: 'cal-menu', role: 'menu', hidden: true },
    h('button', { type: 'button', role: 'menuitem', class: 'cal-mi', id: 'calShowUp', 'data-show': 'up' },
      h('span', { class: 'cal-mi-t', text: 'Upcoming list' }), h('span', { class: 'cal-mi-d', text: 'Every event from today onward, to read or print' })),
    h('button', { type: 'button', role: 'menuitem', class: 'cal-mi', id: 'calShowPi', 'data-show': 'pi' },
      h('span', { class: 'cal-mi-t', text: 'Period Image' }), h('span', { class: 'cal-mi-d', text: 'A picture of a week or a month to share' })));
  const showAs = h('button', { type: 'button', id: 'calShowAs', class: 'btn cal-showas', 'aria-haspopup': 'menu', 'aria-expanded': 'false', 'aria-controls': 'calShowMenu', text: '📋 Show as' });
  els = {
    views,
    prev: h('button', { type: 'button', id: 'calPrev', class: 'icon-btn cal-nav', title: 'Previous month', 'aria-label': 'Previous month', text: '‹' }),
    title: h('h2', { id: 'calTitle', class: 'cal-title', 'aria-live': 'polite' }),
    pick: h('button', { type: 'button', id: 'calPick', class: 'icon-btn cal-pick', title: 'Jump to a date', 'aria-label': 'Jump to a date', text: '📅' }),
    pickInput,
    next: h('button', { type: 'button', id: 'calNext', class: 'icon-btn cal-nav', title: 'Next month', 'aria-label': 'Next month', text: '›' }),
    today: h('button', { type: 'button', id: 'calToday', class: 'btn', text: 'Today' }),
    add: h('button', { type: 'button', id: 'calAdd', class: 'btn pri', text: 'Add Event' }),
    imp: h('button', { type: 'button', id: 'calImport', class: 'btn', text: '⬇ Import Event', onclick: () => { if (window.mailShare) window.mailShare.openImport('event'); } }),
    showAs, menu,
    showWrap: h('div', { class: 'cal-menu-wrap' }, showAs, menu),
    grid: h('div', { id: 'calGrid', class: 'cal-grid', role: 'grid', 'aria-labelledby': 'calTitle' }),
    note: h('p', { id: 'calNote', class: 'cal-note' }),
  };
  els.wrap = h('section', { id: 'calWrap', class: 'cal', 'aria-label': 'Month calendar' }, els.grid, els.note);

  const head = document.getElementById('calhead');
  if (head) {
    head.replaceChildren(views, h('div', { class: 'cal-month' }, els.prev, els.title, h('span', { class: 'cal-pick-wrap' }, els.pick, pickInput), els.next),
      els.today, els.add, els.imp, els.showWrap);
  }
  const home = document.getElementById('view-home');
  if (home) home.append(els.wrap);

  views.addEventListener('click', (e) => {
    const b = e.target.closest('[data-view]');
    if (!b) return;
    writeKey(KEYS.mode, b.dataset.view);
    redraw();
  });
  els.prev.addEventListener('click', () => go(-1));
  els.next.addEventListener('click', () => go(1));
  els.today.addEventListener('click', () => { const n = new Date(); show(n.getFullYear(), n.getMonth()); });
  els.add.addEventListener('click', () => addEvent(null));
  els.pick.addEventListener('click', openPicker);
  pickInput.addEventListener('change', () => { if (pickInput.value) calGoTo(pickInput.value, true); });
  showAs.addEventListener('click', () => toggleMenu(menu.hidden));
  menu.addEventListener('click', (e) => {
    const b = e.target.closest('[data-show]');
    if (!b) return;
    toggleMenu(false);
    if (b.dataset.show === 'up') showUpcomingList(); else showPeriodImage();
  });
  menu.addEventListener('keydown', onMenuKey);
  document.addEventListener('click', (e) => { if (!menu.hidden && !els.showWrap.contains(e.target)) toggleMenu(false); });
  els.grid.addEventListener('click', onGridClick);
  els.grid.addEventListener('focusin', (e) => {
    const cell = e.target.closest('.cal-cell');
    if (cell) cal.focus = cell.dataset.date;
  });
  els.note.addEventListener('click', (e) => { if (e.target.closest('.cal-undated')) call('openDay', ''); });
}

function toggleMenu(open) {
  els.menu.hidden = !open;
  els.showAs.setAttribute('aria-expanded', open ? 'true' : 'false');
  if (open) {
    const first = [...els.menu.querySelectorAll('.cal-mi')].find((b) => !b.hidden);
    if (first) first.focus();
  }
}

function onMenuKey(e) {
  const items = [...els.menu.querySelectorAll('.cal-mi')].filter((b) => !b.hidden);
  const i = items.indexOf(document.activeElement);
  if (e.key === 'Escape') { e.preventDefault(); toggleMenu(false); els.showAs.focus(); } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
    e.preventDefault();
    const n = items.length;
    if (n) items[(i + (e.key === 'ArrowDown' ? 1 : -1) + n) % n].focus();
  }
}

// ---- moving around -------------------------------------------------------------------------------

function show(y, m0) {
  cal.y = y;
  cal.m0 = m0;
  drawCal();
}

function go(by) {
  const t = shiftMonth(cal.y, cal.m0, by);
  show(t.y, t.m0);
}

// Shows a date's month and marks its day for a moment (and focuses it when asked).
export function calGoTo(iso, focus = false) {
  const m = /^(\d{4})-(\d{2})-\d{2}$/.exec(String(iso || ''));
  if (!m) return;
  cal.hl = iso;
  if (focus) cal.focus = iso;
  show(+m[1], +m[2] - 1);
  if (focus) focusCell(iso);
  clearTimeout(calGoTo.t);
  calGoTo.t = setTimeout(() => {
    cal.hl = '';
    if (els) for (const c of els.grid.querySelectorAll('.cal-cell.hl')) c.classList.remove('hl');
  }, HL_MS);
}

function openPicker() {
  const t = today();
  const first = isoOf(cal.y, cal.m0, 1);
  els.pickInput.value = t.slice(0, 7) === first.slice(0, 7) ? t : first;
  try {
    els.pickInput.showPicker();
  } catch {
    els.pickInput.focus();
    els.pickInput.click();
  }
}

function focusCell(iso) {
  const c = els && els.grid.querySelector(`.cal-cell[data-date="${iso}"]`);
  if (!c) return;
  for (const x of els.grid.querySelectorAll('.cal-cell[tabindex="0"]')) x.tabIndex = -1;
  c.tabIndex = 0;
  c.focus();
}

// Arrows move between days (months follow), Enter opens the day; elsewhere on the
// Calendar the arrows move a month.
function onKey(e) {
  if (e.defaultPrevented || window.view !== 'home' || !els || e.shiftKey || e.ctrlKey || e.altKey || e.metaKey) return;
  if (call('gsActive') || anyModalOpen()) return;
  const t = e.target instanceof Element ? e.target : null;
  if (t && (t.closest('input, textarea, select, [contenteditable=""], [contenteditable="true"], #todo') || !els.menu.hidden)) return;
  const cell = t && t.closest('.cal-cell');
  if (cell && els.grid.contains(cell)) {
    if ((e.key === 'Enter' || e.key === ' ') && t === cell) {
      e.preventDefault();
      call('openDay', cell.dataset.date);
      return;
    }
    const step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 }[e.key];
    if (!step) return;
    e.preventDefault();
    const d = addDays(cell.dataset.date, step);
    cal.focus = d;
    const [y, m] = d.split('-').map(Number);
    if (y !== cal.y || m - 1 !== cal.m0) show(y, m - 1);
    focusCell(d);
    return;
  }
  const dir = { ArrowLeft: -1, ArrowUp: -1, ArrowRight: 1, ArrowDown: 1 }[e.key];
  if (!dir) return;
  e.preventDefault();
  go(dir);
}

// ---- drawing -------------------------------------------------------------------------------

const markersOf = (iso) => {
  const f = fn('dayMarkers');
  if (!f) return [];
  try {
    const r = f(iso);
    return (Array.isArray(r) ? r : [r]).filter((x) => x instanceof Node);
  } catch (e) {
    console.error(e);
    return [];
  }
};

function chipEl(ev, iso, col, L, colorTable) {
  const pos = evPos(ev, iso);
  const church = L.churchName(ev);
  const s = ev.sermon_id ? L.sermons.get(ev.sermon_id) : null;
  const t = chipTexts(ev, { church, mainTitle: evMainTitle(ev, L.look), sermonTitle: s ? s.title : '', pos });
  const look = chipLook(ev, colorTable, church);
  const cls = ['chip'];
  if (ev.visit) cls.push('chip-visit');
  if (look.fill) cls.push('filled');
  if (pos) {
    cls.push('run');
    if (pos.i > 0 && col > 0) cls.push('join-l');
    if (pos.i < pos.n - 1 && col < 6) cls.push('join-r');
  }
  const b = h('button', { type: 'button', class: cls.join(' '), title: t.tip, tabIndex: -1, 'data-ev': ev.id, 'data-date': iso });
  b.style.setProperty('--hue', String(look.hue));
  if (look.fill) b.style.setProperty('--fill', look.fill);
  if (look.edge) b.style.setProperty('--edge', look.edge);
  const l1 = h('span', { class: 'chip-l1' });
  if (t.day) l1.append(h('b', { class: 'chip-day', text: t.day }), ' ');
  // the church mark gives way first when enlarged text leaves little room
  if (t.line1.startsWith('⛪ ')) l1.append(h('span', { class: 'chip-mark', text: '⛪ ' }), t.line1.slice(2));
  else l1.append(t.line1);
  const l2 = h('span', { class: 'chip-l2' },
    ...look.dots.map((c) => h('i', { class: 'chip-dot', style: 'background:' + c, 'aria-hidden': 'true' })),
    h('span', { class: 'chip-t', text: t.icons + ' ' + t.line2 }),
    t.person ? h('span', { class: 'chip-who', text: t.person, 'data-nolang': '' }) : null,
    t.pin ? h('span', { class: 'chip-pin', text: '📌', 'aria-label': 'Key information' }) : null);
  b.append(l1, l2);
  return b;
}

function churchChipEl(ce, iso) {
  const t = churchChipTexts(ce);
  const b = h('button', { type: 'button', class: 'chip chip-ce filled', title: t.tip, tabIndex: -1, 'data-ce': String(ce.id ?? ''), 'data-date': iso });
  b.append(h('span', { class: 'chip-l1', text: t.line1 }), h('span', { class: 'chip-l2' }, h('span', { class: 'chip-t', text: t.line2 })));
  return b;
}

export function drawCal() {
  if (!els) build();
  const g = monthGrid(cal.y, cal.m0);
  const L = lookups();
  const view = curView();
  const byDate = view === 'c' ? new Map() : placeEvents(lib.eventList, g.start, g.end);
  const ces = view === 'p' ? [] : churchEventList();
  if (view !== 'p') placeChurchEvents(byDate, ces, g.start, g.end);
  const colorTable = colors();
  const td = today();
  const first = isoOf(cal.y, cal.m0, 1);
  const inMonth = (iso) => iso.slice(0, 7) === first.slice(0, 7);
  const tabDay = cal.focus && inMonth(cal.focus) ? cal.focus : inMonth(td) ? td : first;

  const rows = [h('div', { class: 'cal-row cal-heads', role: 'row' },
    ...WEEKDAY_HEADS.map((d) => h('div', { class: 'cal-wd', role: 'columnheader', text: d })))];
  for (let r = 0; r < g.rows; r++) {
    const row = h('div', { class: 'cal-row', role: 'row' });
    for (let c = 0; c < 7; c++) {
      const cell = g.cells[r * 7 + c];
      const items = byDate.get(cell.iso) || [];
      const cls = ['cal-cell'];
      if (!cell.inMonth) cls.push('out');
      if (cell.iso === td) cls.push('today');
      if (cell.iso === cal.hl) cls.push('hl');
      // The cell is named by what it shows: the full date (read out in place of the
      // bare day number), the number of events, then the chips.
      const said = longDate(cell.iso) + (items.length ? ', ' + items.length + (items.length === 1 ? ' event' : ' events') : '');
      const el = h('div', { class: cls.join(' '), role: 'gridcell', tabIndex: cell.iso === tabDay ? 0 : -1, 'data-date': cell.iso, 'aria-current': cell.iso === td ? 'date' : null });
      const marks = markersOf(cell.iso);
      el.append(h('div', { class: 'cal-top' },
        h('span', { class: 'cal-num', text: String(cell.day), 'aria-hidden': 'true' }),
        h('span', { class: 'vh', text: said }),
        marks.length ? h('span', { class: 'cal-marks' }, ...marks) : null));
      const chips = h('div', { class: 'cal-chips' });
      for (const it of items.slice(0, 2)) chips.append(it.ce ? churchChipEl(it.ce, cell.iso) : chipEl(it, cell.iso, c, L, colorTable));
      el.append(chips);
      if (items.length > 2) el.append(h('button', { type: 'button', class: 'cal-more', tabIndex: -1 }, '+' + (items.length - 2), h('span', { class: 'cal-more-w', text: ' more' })));
      row.append(el);
    }
    rows.push(row);
  }
  els.grid.dataset.rows = String(g.rows);
  els.grid.style.setProperty('--rows', String(g.rows));
  els.grid.replaceChildren(...rows);

  const undated = view === 'c' ? 0 : lib.eventList.filter((e) => e && !e.date).length;
  const note = noteLine(view, { events: lib.eventList.length, church: ces.length, undated });
  els.note.replaceChildren(note.undated ? h('button', { type: 'button', class: 'cal-undated linkish', text: note.text }) : note.text);

  drawHead(view);
  // the heights known from the last fitting at once, the exact fitting with the frame
  if (fit.last) els.grid.style.setProperty('--row-h', rowHeight({ ...fit.last, rows: g.rows }) + 'px');
  fitSoon();
}

function drawHead(view) {
  els.title.textContent = monthTitle(cal.y, cal.m0);
  const full = isFull() && !!churchModule();
  els.views.hidden = !full;
  const sv = storedView();
  for (const b of els.views.querySelectorAll('[data-view]')) {
    const on = full && b.dataset.view === sv;
    b.classList.toggle('on', on);
    b.setAttribute('aria-checked', on ? 'true' : 'false');
  }
  const up = !!fn('upOpen');
  const pi = !!(window.periodImage && typeof window.periodImage.open === 'function');
  document.getElementById('calShowUp').hidden = !up;
  document.getElementById('calShowPi').hidden = !pi;
  els.showWrap.hidden = !up && !pi;
  document.body.classList.toggle('cal-view-c', view === 'c');
  drawSettings();
}

function onGridClick(e) {
  const chip = e.target.closest('.chip');
  if (chip) {
    if (chip.dataset.ce !== undefined) openChurchEvent(chip.dataset.ce);
    else call('openEvent', chip.dataset.ev, chip.dataset.date);
    return;
  }
  const cell = e.target.closest('.cal-cell');
  if (cell) call('openDay', cell.dataset.date);
}

export function openChurchEvent(id) {
  const m = churchModule();
  if (m && typeof m.openForm === 'function') m.openForm(id);
  else say('Church events are not available.');
}

export function redraw() {
  call('drawCal');
  call('drawUpcoming');
}

// ---- fitting -------------------------------------------------------------------------------

const px = (v) => Number.parseFloat(v) || 0;
// The measures of the last fitting, so a redraw can size its rows before layout.
const fit = { last: null, frame: 0 };

function fitSoon() {
  if (fit.frame) return;
  fit.frame = requestAnimationFrame(() => { fit.frame = 0; fitCal(); });
}

// Chip texts take the lines their cell has room for before they are cut: three each,
// two each, two for the church and one for the title, else one each. Every step sets
// all the cells still short and then reads them, so the page lays out once per step.
const LINES = ['3', '2', '21'];
function fitLines(grid) {
  let short = [...grid.querySelectorAll('.cal-chips')].filter((b) => b.children.length);
  const overflows = (b) => b.scrollHeight > b.clientHeight + 1;
  for (const n of LINES) {
    for (const b of short) b.dataset.lines = n;
    short = short.filter(overflows);
  }
  for (const b of short) delete b.dataset.lines;
}

export function fitCal() {
  if (!els || window.view !== 'home' || !els.wrap.isConnected || els.wrap.offsetParent === null) return;
  const grid = els.grid;
  const rows = +grid.dataset.rows || 5;
  const head = grid.querySelector('.cal-wd');
  const layout = document.querySelector('.layout');
  const bottomPad = (layout ? px(getComputedStyle(layout).paddingBottom) : 0) + px(getComputedStyle(document.body).paddingBottom);
  fit.last = {
    winH: window.innerHeight, winW: window.innerWidth, gridTop: grid.getBoundingClientRect().top + window.scrollY,
    noteH: els.note.textContent ? els.note.offsetHeight : 0, bottomPad, headH: head ? head.offsetHeight : 0, fs: textSize(),
  };
  let rh = rowHeight({ ...fit.last, rows });
  grid.classList.remove('no-titles');
  grid.style.setProperty('--row-h', rh + 'px');
  fitLines(grid);
  if (textSize() > 1) {
    const cells = [...grid.querySelectorAll('.cal-cell')];
    const cutOff = cells.some((c) => {
      const box = c.querySelector('.cal-chips');
      if (box.scrollHeight > box.clientHeight + 1) return true;
      return [...box.querySelectorAll('.chip-l1, .chip-t')].some((l) => l.scrollWidth > l.clientWidth + 1);
    });
    if (cutOff) {
      grid.classList.add('no-titles');
      // church names then wrap freely and the rows grow to hold them
      for (const b of grid.querySelectorAll('.cal-chips[data-lines]')) delete b.dataset.lines;
      // a taller row can wrap a name differently, so measure again (a few times at most)
      for (let i = 0; i < 3; i++) {
        const short = cells.map((c) => {
          const box = c.querySelector('.cal-chips');
          const n = box.children.length;
          return { short: n ? Math.max(0, box.scrollHeight - box.clientHeight) / n : 0, chips: n };
        });
        const extra = rowGrowth(short);
        if (!extra) break;
        rh += extra;
        grid.style.setProperty('--row-h', rh + 'px');
      }
    }
  }
}

// ---- Add Event -------------------------------------------------------------------------------

// From the header (date null) or a day. With church events on, the chooser asks first.
export function addEvent(date) {
  if (churchOnNow() && fn('calAddEvent')) { call('calAddEvent', date); return; }
  openPreachingForm(date || today());
}

const churchOnNow = () => curView() !== 'p';

export function openPreachingForm(date, opts) {
  if (fn('openEventForm')) call('openEventForm', null, date, opts);
  else say('The event window isn’t available.');
}

// ---- Show as ---------------------------------------------------------------------------------

function showUpcomingList() {
  const tab = { c: 'Church', b: 'All', p: 'Preaching' }[curView()];
  if (fn('upOpen')) call('upOpen', tab); else say('The Upcoming list is not available.');
}

function showPeriodImage() {
  const pi = window.periodImage;
  if (!pi || typeof pi.open !== 'function') { say('Period Image is not available.'); return; }
  const view = curView();
  const m = churchModule();
  const source = m ? m.source : null;
  try {
    if (view === 'p') pi.open();
    else if (view === 'c') pi.open(source);
    else {
      const L = lookups();
      pi.open(mergedSource(source, lib.eventList, (ev) => evMainTitle(ev, L.look)));
    }
  } catch (e) {
    console.error(e);
    say('Period Image is not available.');
  }
}

// ---- settings and menu entries -----------------------------------------------------------------

let setEls = null;

function settingsBox(id) {
  const viaShell = fn('settingsBody') ? call('settingsBody', id) : null;
  return viaShell || document.querySelector('#' + id + ' .set-sub-body');
}

function buildSettings() {
  const typeBox = settingsBox('set-app-caltype');
  if (typeBox) {
    const seg = h('div', { id: 'calTypeChoices', class: 'seg', role: 'radiogroup', 'aria-label': 'Calendar type' },
      h('button', { type: 'button', role: 'radio', 'data-caltype': '0', text: 'Preaching calendar' }),
      h('button', { type: 'button', role: 'radio', 'data-caltype': '1', text: 'Full church calendar' }));
    seg.addEventListener('click', (e) => {
      const b = e.target.closest('[data-caltype]');
      if (!b) return;
      writeKey(KEYS.full, b.dataset.caltype);
      redraw();
    });
    typeBox.append(seg, h('p', { class: 'note', text: 'The full church calendar also shows the church events of Church Admin, with a switch between Preaching, Church and Both.' }));
  }
  const fileBox = settingsBox('set-bk-churchevents');
  if (fileBox) {
    const file = h('input', { type: 'file', accept: '.json,application/json', hidden: true, id: 'ceImportFile' });
    file.addEventListener('change', async () => {
      const f = file.files && file.files[0];
      file.value = '';
      const m = churchModule();
      if (!f || !m || typeof m.importJson !== 'function') return;
      try { await m.importJson(f); } catch (e) { say('Import failed. ' + (e && e.message ? e.message : '')); }
    });
    fileBox.append(h('div', { class: 'cal-set-btns' },
      h('button', { type: 'button', class: 'btn', id: 'ceExport', text: '⬇ Export church events', onclick: () => { const m = churchModule(); if (m && typeof m.exportJson === 'function') m.exportJson(); } }),
      h('button', { type: 'button', class: 'btn', id: 'ceImport', text: '⬆ Import church events', onclick: () => file.click() }),
      file));
  }
  setEls = { typeBox, fileSub: document.getElementById('set-bk-churchevents') };
}

function drawSettings() {
  if (!setEls) buildSettings();
  const full = isFull() ? '1' : '0';
  for (const b of document.querySelectorAll('#calTypeChoices [data-caltype]')) {
    const on = b.dataset.caltype === full;
    b.classList.toggle('on', on);
    b.setAttribute('aria-checked', on ? 'true' : 'false');
  }
  // the file belongs to the church events module: offered only with it
  if (setEls.fileSub) setEls.fileSub.hidden = !churchModule();
}

// Church Admin › Church Events: the Calendar in its Church view (the full calendar first).
export async function openChurchCalendar() {
  if (!churchModule()) { say('Church events are not available.'); return; }
  if (!isFull()) {
    const yes = await ask('Church events are part of the Full church calendar. Switch the Calendar to the Full church calendar? (You can change this in Settings › Appearance › Calendar type.)', 'Switch');
    if (!yes) return;
    writeKey(KEYS.full, '1');
  }
  if (storedView() === 'p') writeKey(KEYS.mode, 'c');
  call('showView', 'home');
  redraw();
}

function wireMenu() {
  const ce = document.getElementById('nav-churchevents');
  if (ce) ce.addEventListener('click', () => { openChurchCalendar(); });
  const sv = document.getElementById('nav-schedulevisit');
  if (sv) sv.addEventListener('click', () => openPreachingForm(today(), { visit: true }));
}

// ---- start ---------------------------------------------------------------------------------

const noMarks = () => [];
Object.assign(window, {
  drawCal, fitCal, calGoTo, calView: curView, nameHue: hueOf, calRedraw: redraw,
  calAddEventAt: addEvent, openChurchCalendar,
  // "YYYY-MM" of the month on screen (the Period Image starts there)
  calShownMonth: () => isoOf(cal.y, cal.m0, 1).slice(0, 7),
});
if (typeof window.dayMarkers !== 'function') window.dayMarkers = noMarks;

document.addEventListener('keydown', onKey);
document.addEventListener('churcheventschange', redraw);
// the calendar type, view or colours changed in another window of the app
window.addEventListener('storage', (e) => { if (Object.values(KEYS).includes(e.key)) redraw(); });
let resizeT = 0;
window.addEventListener('resize', () => {
  cancelAnimationFrame(resizeT);
  resizeT = requestAnimationFrame(() => { fitCal(); call('fitUpcoming'); });
});
// shown again after another view: the sizes may have changed meanwhile
document.addEventListener('viewchange', (e) => { if (e.detail && e.detail.to === 'home') call('fitUpcoming'); });
window.addEventListener('load', () => { redraw(); fitCal(); });
wireMenu();
build();
