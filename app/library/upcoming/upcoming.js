// The window "Full Upcoming Events list": every event from today onward on tabs, a row
// opening its event page or the church event's form, and the shown tab printed as a
// PDF plan.
//
// Page-wide: upOpen(tab) with tab "a", "p", "c", "v" or the Calendar view's name.
// Calls when present: openEvent(id, date), churchEvents.openForm(id), calView().

import '../../assets/upcoming.css';
import { h } from '../../shell/dom.js';
import { exportFile } from '../../shell/download.js';
import { dateText } from '../../shell/datefmt.js';
import { say, libDialog } from '../core/ui.js';
import { lib, look, churchById, storyById } from '../core/store.js';
import { todayIso } from '../core/dates.js';
import { onRender } from '../core/render.js';
import { upcomingRows, tabOf, visibleTabs, TAB_NAMES, TAB_INFO, countLine, nothingToPrint, planPrint } from './upcoming-core.js';
import { makePlanPdf } from './plan-pdf.js';

const up = { tab: 'p', sized: false };
const OWN_WORDS = new Set(['Preaching', 'Church event', 'Pastoral/Elder Visit', 'Event', '-']);
let dlg = null;
let els = null;

const churchModule = () => (window.churchEvents && typeof window.churchEvents === 'object' ? window.churchEvents : null);
// church events take part while the Calendar shows them (the full church calendar)
const churchOn = () => !!churchModule() && typeof window.calView === 'function' && window.calView() !== 'p';

function churchEvents() {
  const m = churchModule();
  if (!m || typeof m.list !== 'function') return [];
  try { const r = m.list(); return Array.isArray(r) ? r : []; } catch { return []; }
}

const shortDay = (iso) => {
  const d = new Date(2000, 0, 1);
  const [y, m, day] = iso.split('-').map(Number);
  d.setFullYear(y, m - 1, day);
  return d.toLocaleDateString(undefined, { weekday: 'short', day: 'numeric', month: 'short', year: 'numeric' });
};

function rows() {
  return upcomingRows({
    events: lib.eventList,
    churchEvents: churchOn() ? churchEvents() : [],
    today: todayIso(),
    look,
    churchName: (ev) => { const c = ev.church_id ? churchById(ev.church_id) : null; return c ? c.name : ''; },
    storyTitle: (id) => { const s = id ? storyById(id) : null; return s ? s.title : ''; },
    fmt: shortDay,
  });
}

function build() {
  dlg = libDialog('upDlg', 'Full Upcoming Events list', 'up-dlg');
  els = {
    tabs: h('div', { id: 'upTabs', class: 'up-tabs', role: 'tablist', 'aria-label': 'Upcoming events' },
      ...['a', 'p', 'c', 'v'].map((t) => h('button', { type: 'button', role: 'tab', id: 'upTab-' + t, class: 'up-tab', 'data-tab': t, 'aria-controls': 'upPanel', text: TAB_NAMES[t] }))),
    count: h('p', { id: 'upCount', class: 'up-count', 'aria-live': 'polite' }),
    panel: h('div', { id: 'upPanel', class: 'up-panel', role: 'tabpanel' }),
    print: h('button', { type: 'button', id: 'upPrint', class: 'btn pri', text: '🖨️ Print PDF', onclick: print }),
  };
  dlg.replaceChildren(
    h('div', { class: 'up-top' },
      h('h2', { class: 'up-title', text: 'Full Upcoming Events list' }),
      h('button', { type: 'button', id: 'upClose', class: 'icon-btn', title: 'Close', 'aria-label': 'Close', text: '✕', onclick: () => dlg.close() })),
    els.tabs, els.count, els.panel,
    h('div', { class: 'up-foot' }, els.print));
  els.tabs.addEventListener('click', (e) => {
    const b = e.target.closest('[data-tab]');
    if (b) { up.tab = b.dataset.tab; draw(); }
  });
  els.tabs.addEventListener('keydown', (e) => {
    const dir = { ArrowLeft: -1, ArrowRight: 1 }[e.key];
    if (!dir) return;
    const shown = visibleTabs(churchOn());
    const i = shown.indexOf(up.tab);
    up.tab = shown[(i + dir + shown.length) % shown.length];
    e.preventDefault();
    draw();
    document.getElementById('upTab-' + up.tab).focus();
  });
  els.panel.addEventListener('click', (e) => {
    const r = e.target.closest('tr[data-i]');
    if (r) openRow(r);
  });
  els.panel.addEventListener('keydown', (e) => {
    const r = e.target.closest('tr[data-i]');
    if (r && (e.key === 'Enter' || e.key === ' ')) { e.preventDefault(); openRow(r); }
  });
  dlg.addEventListener('close', () => {
    up.sized = false;
    dlg.style.width = '';
    els.panel.style.height = '';
  });
}

function openRow(r) {
  if (r.dataset.ce !== undefined) {
    const m = churchModule();
    if (m && typeof m.openForm === 'function') m.openForm(r.dataset.ce);
    else say('Church events are not available.');
  } else if (typeof window.openEvent === 'function') window.openEvent(r.dataset.ev, r.dataset.date);
}

function draw() {
  if (!dlg || !dlg.open) return;
  const on = churchOn();
  up.tab = tabOf(up.tab, on);
  const shown = visibleTabs(on);
  for (const b of els.tabs.querySelectorAll('[data-tab]')) {
    const t = b.dataset.tab;
    b.hidden = !shown.includes(t);
    b.setAttribute('aria-selected', t === up.tab ? 'true' : 'false');
    b.tabIndex = t === up.tab ? 0 : -1;
    b.classList.toggle('on', t === up.tab);
  }
  els.panel.setAttribute('aria-labelledby', 'upTab-' + up.tab);
  const list = rows()[up.tab];
  const info = TAB_INFO[up.tab];
  els.count.textContent = list.length ? countLine(up.tab, list.length) : '';
  if (!list.length) {
    els.panel.replaceChildren(h('p', { class: 'up-none', text: info.empty }));
  } else {
    const body = h('tbody', null, ...list.map((r, i) => {
      const tr = h('tr', { 'data-i': String(i), tabIndex: 0, class: 'up-tr' });
      if (r.ce !== undefined) tr.dataset.ce = r.ce; else { tr.dataset.ev = r.ev.id; tr.dataset.date = r.ev.date; }
      // cells hold the user's records, except the few words of our own
      r.cells.forEach((c) => tr.append(h('td', { text: c, 'data-nolang': OWN_WORDS.has(c) ? null : '' })));
      return tr;
    }));
    els.panel.replaceChildren(h('table', { id: 'upTable', class: 'up-table' },
      h('thead', null, h('tr', null, ...info.heads.map((t) => h('th', { scope: 'col', text: t })))), body));
  }
  if (!up.sized) {
    // the size of the first tab stays, so switching tabs never resizes the window;
    // layout sizes, since the opening animation scales the window's box
    up.sized = true;
    dlg.style.width = Math.ceil(parseFloat(getComputedStyle(dlg).width)) + 'px';
    els.panel.style.height = Math.ceil(parseFloat(getComputedStyle(els.panel).height)) + 'px';
  }
}

export function upOpen(tab) {
  if (!dlg) build();
  up.tab = tabOf(tab || 'p', churchOn());
  if (!dlg.open) {
    up.sized = false;
    dlg.style.width = '';
    els.panel.style.height = '';
    dlg.showModal();
  }
  draw();
}

function print() {
  const list = rows()[up.tab];
  if (!list.length) { say(nothingToPrint(up.tab)); return; }
  const today = todayIso();
  const p = planPrint(up.tab, list, today, dateText(today, { fullMonth: true }));
  let bytes;
  try {
    bytes = makePlanPdf(p.title, p.sub, p.heads, p.rows);
  } catch (e) {
    console.error(e);
    say('Couldn’t make the PDF.');
    return;
  }
  exportFile(p.file, bytes);
}

onRender('windows', draw);
document.addEventListener('churcheventschange', draw);
Object.assign(window, { upOpen });
