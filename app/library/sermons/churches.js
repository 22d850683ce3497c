// The Churches window: the church list (records plus virtual churches known only from
// preached histories), adding and deleting churches, and each church's page with its
// history, upcoming events and contact. On narrow windows the list comes first and a
// picked church shows with a back button.
//
// Optional hooks of other modules, called when present: openEvent(id, date) opens an
// event page; closeEventPage() and closeDayPop() close calendar windows lying over
// this one; searchSetFilters(filters) of the search bar sets the Sermons view's
// filters (it clears the search and the other filters first).

import { h } from '../../shell/dom.js';
import { say, ask, narrow, plural, libDialog } from '../core/ui.js';
import { mgView, pageOf, fillList } from './pager.js';
import { churchRows, churchPageRows } from './list-logic.js';
import { lib, look, delChurch, restoreDocs, ensureChurch, committed, failReason, lsCSave, sermonById, storyById } from '../core/store.js';
import { evMainTitle, storyOf } from '../core/model.js';
import { fmtDate, todayIso } from '../core/dates.js';
import { resetSermonPage } from './sermons-view.js';

const cw = { q: '', all: false, page: 0, sel: null, tab: 'hist', rowsPage: 0, contactFor: undefined, rowH: 0 };
let dlg = null;
let els = null;

const rerender = () => { if (typeof window.render === 'function') window.render(); else drawChurches(); };

function build() {
  dlg = libDialog('churchesDlg', 'Churches', 'ch-dlg');
  const search = h('input', { id: 'chSearch', type: 'search', class: 'ch-search', placeholder: 'Search churches', 'aria-label': 'Search churches', autocomplete: 'off' });
  search.addEventListener('input', () => { cw.q = search.value; cw.page = 0; drawChurches(); });
  const toggle = h('button', { type: 'button', id: 'chToggle', class: 'btn ch-toggle', onclick: () => { cw.all = !cw.all; cw.page = 0; drawChurches(); } });
  const name = h('input', { id: 'chName', type: 'text', placeholder: 'Church name', 'aria-label': 'Church name', maxlength: 120, autocomplete: 'off' });
  const town = h('input', { id: 'chTown', type: 'text', placeholder: 'Town (optional)', 'aria-label': 'Town', maxlength: 120, autocomplete: 'off' });
  const add = h('form', { class: 'ch-add', onsubmit: (e) => { e.preventDefault(); addChurch(); } },
    h('h3', { text: 'Add a church' }), name, town, h('button', { type: 'submit', class: 'btn pri', text: 'Add church' }));
  const back = h('button', { type: 'button', class: 'ch-back', text: '‹ Churches', onclick: () => { cw.sel = null; drawChurches(); } });
  els = {
    search, toggle, name, town, back,
    list: h('div', { id: 'chList', class: 'ch-list', role: 'list' }),
    pager: h('nav', { id: 'chPager', class: 'lib-pager compact', 'aria-label': 'Church pages' }),
    page: h('div', { id: 'chPage', class: 'ch-page' }),
  };
  dlg.replaceChildren(
    h('div', { class: 'ch-top' },
      back,
      h('h2', { class: 'ch-h', text: '⛪ Churches' }),
      h('button', { type: 'button', class: 'icon-btn ch-close', title: 'Close', 'aria-label': 'Close', text: '✕', onclick: () => dlg.close() })),
    h('div', { class: 'ch-split' },
      h('div', { class: 'ch-left' },
        h('div', { class: 'ch-find' }, search, toggle),
        els.list, els.pager, add),
      els.page));
  dlg.addEventListener('close', () => { cw.sel = null; cw.tab = 'hist'; cw.rowsPage = 0; cw.contactFor = undefined; });
  els.list.addEventListener('click', onListClick);
  els.list.addEventListener('keydown', (e) => {
    if ((e.key === 'Enter' || e.key === ' ') && e.target.classList.contains('ch-row')) { e.preventDefault(); select(e.target.dataset.name); }
  });
}

function onListClick(e) {
  const row = e.target.closest('.ch-row');
  if (!row) return;
  if (e.target.closest('.ch-del')) { delRow(row.dataset.name); return; }
  select(row.dataset.name);
}

function select(name) {
  cw.sel = name;
  cw.tab = 'hist';
  cw.rowsPage = 0;
  drawChurches();
  const first = els.page.querySelector('.ch-tab.on');
  if (narrow() && first) first.focus();
}

export function drawChurches() {
  if (!dlg || !els) return;
  const rows = churchRows(lib.churchList, lib.sermons);
  els.search.value = cw.q;
  mgView({
    state: cw,
    items: rows,
    text: (r) => r.name + ' ' + r.place,
    list: els.list,
    pager: els.pager,
    toggle: els.toggle,
    row: churchRow,
    redraw: drawChurches,
    empty: { hidden: 'Search above, or tap “Show all”.', none: 'No churches yet — add one below.', nomatch: 'No churches match.' },
  });
  const detail = cw.sel !== null && narrow();
  dlg.classList.toggle('detail', detail);
  els.back.hidden = !detail;
  drawPage(rows);
}

function churchRow(r) {
  return h('div', { class: 'ch-row' + (r.name === cw.sel ? ' on' : '') + (r.rec ? '' : ' virtual'), role: 'listitem', tabindex: 0, 'data-name': r.name, 'aria-current': r.name === cw.sel ? 'true' : null },
    h('span', { class: 'ch-name', text: r.name, 'data-nolang': '' }),
    h('span', { class: 'ch-meta' }, h('span', { class: 'ch-place', text: r.place }), h('span', { class: 'ch-count', text: plural(r.count, 'sermon') })),
    h('button', { type: 'button', class: 'ch-del', title: 'Delete', 'aria-label': 'Delete ' + r.name, text: '✕' }));
}

function drawPage(rows) {
  if (cw.sel === null) {
    cw.contactFor = undefined;
    els.page.replaceChildren(h('p', { class: 'ch-hint', text: 'Pick a church on the left to see its details, contact and events.' }));
    return;
  }
  const name = cw.sel;
  const row = rows.find((r) => r.name === name);
  const rec = row ? row.rec : lib.churchList.find((c) => c && c.name === name) || null;
  const { rows: all, past, up } = churchPageRows(name, rec, lib, todayIso());
  const tabs = h('div', { class: 'ch-tabs' },
    h('div', { class: 'ch-tablist', role: 'tablist', 'aria-label': 'Events' },
      tabBtn('hist', 'History (' + past.length + ')'),
      tabBtn('up', 'Upcoming (' + up.length + ')')),
    h('button', { type: 'button', class: 'btn ch-unpreached', text: 'Unpreached Sermons', onclick: () => showUnpreached(name) }));
  const kids = [
    h('h3', { class: 'ch-title', text: name }),
    h('p', { class: 'ch-line', text: 'Church page · ' + plural(all.length, 'event') + ' here' }),
    tabs,
  ];
  if (rec) kids.push(contactBox(rec));
  const list = cw.tab === 'up' ? up : past;
  const box = h('div', { class: 'ch-rows' });
  const pager = h('nav', { class: 'lib-pager compact', 'aria-label': 'Event pages' });
  const st = { page: cw.rowsPage, go: () => { cw.rowsPage = st.page; drawChurches(); } };
  const slice = pageOf(list, st, pager, true);
  cw.rowsPage = st.page;
  fillList(box, slice.map(eventRow), h('p', { class: 'lib-empty', text: cw.tab === 'up' ? 'No upcoming events at this church.' : 'No past events at this church yet.' }));
  const wrap = h('div', { class: 'ch-rowsbox' }, box, pager);
  kids.push(wrap);
  els.page.replaceChildren(...kids);
  keepHeight(wrap);
}

function tabBtn(key, label) {
  const on = cw.tab === key;
  return h('button', {
    type: 'button', role: 'tab', class: 'ch-tab' + (on ? ' on' : ''), 'aria-selected': String(on), text: label,
    onclick: () => { cw.tab = key; cw.rowsPage = 0; drawChurches(); },
  });
}

function eventRow(r) {
  const ev = r.ev;
  const s = ev ? (ev.sermon_id ? sermonById(ev.sermon_id) : null) : r.sermon;
  const story = ev ? (ev.children_story_id ? storyById(ev.children_story_id) : null) : storyOf(s, storyById);
  const title = (s && s.title) || (ev && evMainTitle(ev, look)) || 'No sermon set';
  const day = (d) => fmtDate(d, String(window.appDateFormat || ''));
  const when = day(r.date) + (ev && r.days > 1 ? ' – ' + day(r.last) : '');
  const scripture = s && s.scripture ? String(s.scripture).slice(0, 60) : '';
  const open = () => {
    if (ev) { if (typeof window.openEvent === 'function') window.openEvent(ev.id, ev.date || ''); }
    else if (s && typeof window.open_ === 'function') window.open_(s);
  };
  return h('div', {
    class: 'ch-ev', role: 'listitem', tabindex: 0, onclick: open,
    onkeydown: (e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); open(); } },
  },
  h('span', { class: 'ch-date', text: when }),
  h('span', { class: 'ch-sermon', text: title }),
  scripture ? h('span', { class: 'ch-scr', text: scripture }) : null,
  h('span', { class: 'ch-kid', text: story && story.title ? '🌈 Kids’ story: ' + story.title : 'No kids’ story' }));
}

// The rows box holds a full page of rows and the pager whatever is shown, so the
// window never jumps between tabs or churches.
function keepHeight(wrap) {
  if (!dlg.open) return;
  if (!cw.rowH) {
    const sample = eventRow({ date: '2026-09-28', last: '', days: 1, sermon: { title: 'Sample', scripture: 'John 3:16' } });
    sample.style.visibility = 'hidden';
    sample.setAttribute('aria-hidden', 'true');
    wrap.firstChild.append(sample);
    const gap = parseFloat(getComputedStyle(wrap.firstChild).rowGap) || 0;
    cw.rowH = sample.offsetHeight + gap;
    sample.remove();
  }
  if (cw.rowH > 0) wrap.style.minHeight = Math.ceil(cw.rowH * 10 + 44) + 'px';
}

function contactBox(rec) {
  const fresh = cw.contactFor !== rec.id;
  const prev = els.page.querySelector('.ch-contact');
  const c = h('input', { id: 'chContact', type: 'text', maxlength: 120, autocomplete: 'off' });
  const p = h('input', { id: 'chPhone', type: 'tel', maxlength: 60, autocomplete: 'off' });
  if (fresh || !prev) {
    c.value = rec.contact || '';
    p.value = rec.phone || '';
  } else {
    c.value = prev.querySelector('#chContact').value;
    p.value = prev.querySelector('#chPhone').value;
  }
  cw.contactFor = rec.id;
  const box = h('details', { class: 'ch-contact', open: prev ? prev.open : false },
    h('summary', { text: 'Church Contact' }),
    h('div', { class: 'ch-cgrid' },
      h('label', { for: 'chContact', text: 'Contact person' }), c,
      h('label', { for: 'chPhone', text: 'Phone number' }), p),
    h('button', { type: 'button', class: 'btn pri', text: 'Save contact', onclick: () => saveContact(rec, c.value, p.value) }));
  return box;
}

async function saveContact(rec, contact, phone) {
  const had = { contact: rec.contact, phone: rec.phone };
  rec.contact = String(contact).trim();
  rec.phone = String(phone).trim();
  lib.lastSaveOk = true;
  const ok = await committed(() => lsCSave());
  if (ok) {
    say('Contact saved.');
  } else {
    if (!lib.lastSaveOk) {
      for (const k of ['contact', 'phone']) { if (had[k] === undefined) delete rec[k]; else rec[k] = had[k]; }
    }
    say('Couldn’t save the contact. ' + failReason());
  }
  cw.contactFor = undefined;
  rerender();
}

async function addChurch() {
  const name = els.name.value.trim();
  if (!name) { els.name.focus(); return; }
  const before = lib.churchList.slice();
  lib.lastSaveOk = true;
  let id = '';
  const ok = await committed(() => { id = ensureChurch(name, els.town.value); return lib.lastSaveOk; });
  if (!ok) {
    if (!lib.lastSaveOk) lib.churchList = before;
    say('Couldn’t add the church. ' + failReason());
    rerender();
    return;
  }
  const rec = lib.churchList.find((c) => c.id === id);
  els.name.value = '';
  els.town.value = '';
  cw.sel = rec ? rec.name : name;
  cw.tab = 'hist';
  cw.rowsPage = 0;
  rerender();
}

async function delRow(name) {
  const rec = lib.churchList.find((c) => c && c.name === name);
  const n = rec ? lib.eventList.filter((e) => e && e.church_id === rec.id).length : 0;
  const q = n ? 'Delete “' + name + '”? Its ' + plural(n, 'calendar event') + ' will be deleted too (sermons and stories are kept).' : 'Delete “' + name + '”?';
  if (!(await ask(q))) return;
  const r = await delChurch(name);
  if (!r.ok) { say('Couldn’t remove it.'); return; }
  if (cw.sel === name) cw.sel = null;
  drawChurches();
  say('Deleted “' + name + '”.', () => restoreDocs(r.snaps));
}

function closeOver() {
  for (const f of ['closeEventPage', 'closeDayPop']) {
    if (typeof window[f] === 'function') { try { window[f](); } catch (e) { console.error(e); } }
  }
}

function showUnpreached(name) {
  closeOver();
  if (dlg.open) dlg.close();
  resetSermonPage();
  if (typeof window.showView === 'function') window.showView('sermons');
  if (typeof window.searchSetFilters === 'function') window.searchSetFilters({ church: name, preach: 'not' });
  else rerender();
  const bar = document.getElementById('sSearch') || document.getElementById('sermonArea');
  if (bar) bar.scrollIntoView({ behavior: 'smooth', block: 'start' });
}

// From the menu: a fresh window with the list hidden and nothing picked.
export function openChurches() {
  if (!dlg) build();
  cw.q = '';
  cw.all = false;
  cw.page = 0;
  cw.sel = null;
  cw.tab = 'hist';
  show();
}

export function openChurchWin(name) {
  if (!dlg) build();
  if (dlg.open) closeOver();
  cw.q = String(name ?? '');
  cw.page = 0;
  cw.sel = String(name ?? '');
  cw.tab = 'hist';
  cw.rowsPage = 0;
  show();
}

function show() {
  if (!dlg.open) dlg.showModal();
  drawChurches();
  if (cw.sel === null) els.search.focus();
}

export const churchesOpen = () => !!(dlg && dlg.open);
