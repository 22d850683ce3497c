// The Sermons view: sort, count line, the current page of compact cards with their
// link icons and details, the pager, and fitting the page size to the screen.
//
// The search module puts its bar at the top of #view-sermons; below it this module
// adds #sermonTools (count line #sermonCount, #sermonSort, #newSermon), the
// scrolling list area #sermonArea with the cards (#sermonList, each [data-id]) and
// #sermonPager. A card opens the sermon window on a click anywhere outside its
// controls; an element marked [data-no-open] keeps its clicks to itself.

import '../assets/library.css';
import { h, narrow, say } from './ui.js';
import { PAGE, SORTS, countLine, emptyListText, fitSize, remapPage, measureRow } from './list-logic.js';
import { pageOf } from './pager.js';
import { STATUSES, statusOf, lastOf } from './model.js';
import { isWebLink, isLocalPath, openLink, copyText } from './links.js';
import { fmtDate } from './dates.js';

export const sv = {
  expanded: new Set(),
  page: 0,
  per: PAGE,
  rowH: 66,
  sort: 'updated',
  matches: [],
  total: 0,
  active: false,
  lastDrawn: '',
  refitting: false,
};

let built = false;
let els = {};

const dateText = (d) => fmtDate(d, String(window.appDateFormat || ''));

function openSermon(s) {
  if (typeof window.open_ === 'function') window.open_(s);
}

export function newSermon() {
  if (typeof window.open_ === 'function') window.open_();
  else say('The sermon window is not available yet.');
}

function build() {
  const sec = document.getElementById('view-sermons');
  if (!sec) return false;
  const sort = h('select', { id: 'sermonSort', class: 'lib-sort', 'aria-label': 'Sort' });
  for (const [v, label] of SORTS) sort.append(h('option', { value: v, text: label }));
  sort.value = sv.sort;
  sort.addEventListener('change', () => {
    sv.sort = sort.value;
    sv.page = 0;
    if (typeof window.render === 'function') window.render();
  });
  els = {
    sec,
    sort,
    count: h('div', { id: 'sermonCount', class: 'lib-count', role: 'status' }),
    list: h('div', { id: 'sermonList', class: 'lib-cards', role: 'list' }),
    pager: h('nav', { id: 'sermonPager', class: 'lib-pager', 'aria-label': 'Pages' }),
  };
  els.area = h('div', { id: 'sermonArea', class: 'lib-area' }, els.list);
  sec.classList.add('lib-sermons');
  sec.append(
    h('div', { id: 'sermonTools', class: 'lib-tools' },
      els.count,
      h('label', { class: 'lib-sortlbl' }, h('span', { text: 'Sort' }), sort),
      h('button', { type: 'button', id: 'newSermon', class: 'btn pri', text: '+ New sermon', onclick: newSermon })),
    els.area,
    els.pager,
  );
  els.list.addEventListener('click', onListClick);
  if (typeof ResizeObserver === 'function') {
    let lastH = -1;
    new ResizeObserver(() => {
      const hgt = els.area.clientHeight;
      if (hgt === lastH || !visible()) return;
      lastH = hgt;
      drawList();
    }).observe(els.area);
  }
  window.addEventListener('resize', () => { if (visible()) drawList(); });
  built = true;
  return true;
}

const visible = () => !!(els.sec && !els.sec.hidden && els.sec.offsetParent !== null);

function onListClick(e) {
  const card = e.target.closest('.s-card');
  if (!card) return;
  const s = sv.matches.find((x) => x.id === card.dataset.id);
  if (!s) return;
  const act = e.target.closest('[data-act]');
  if (act) {
    e.stopPropagation();
    const kind = act.dataset.act;
    if (kind === 'details') {
      if (sv.expanded.has(s.id)) sv.expanded.delete(s.id); else sv.expanded.add(s.id);
      const open = sv.expanded.has(s.id);
      act.setAttribute('aria-expanded', String(open));
      card.classList.toggle('open', open);
      const det = card.querySelector('.s-details');
      if (open && !det) card.querySelector('.s-row').after(details(s));
      if (!open && det) det.remove();
    } else if (kind === 'drive') openLink(s.drive);
    else if (kind === 'local') copyText(s.local);
    else if (kind === 'ppt') { if (isWebLink(s.ppt)) openLink(s.ppt); else copyText(s.ppt); }
    else if (kind === 'open') openSermon(s);
    return;
  }
  if (e.target.closest('[data-no-open], a, input, select, textarea, button')) return;
  openSermon(s);
}

function details(s) {
  const d = h('div', { class: 's-details' });
  if (s.desc) d.append(h('div', { class: 's-field' }, h('span', { class: 's-lbl', text: 'Short description' }), h('p', { text: s.desc })));
  if (s.scripture) d.append(h('div', { class: 's-field' }, h('span', { class: 's-lbl', text: 'Scripture read' }), h('p', { text: s.scripture })));
  let shared = false;
  try { shared = typeof window.cmIsShared === 'function' && !!window.cmIsShared(s); } catch { shared = false; }
  if (shared) d.append(h('span', { class: 's-badge', text: '🌐 Shared in Community Library' }));
  d.append(h('p', { class: 's-hint', text: 'Click on this tab to open the full sermon page.' }));
  return d;
}

function card(s) {
  const st = STATUSES[statusOf(s)];
  const open = sv.expanded.has(s.id);
  const tip = 'Sermon status: ' + st.name;
  const icons = [];
  if (isWebLink(s.drive)) icons.push(iconBtn('drive', '🌐', 'Open in Google Drive'));
  if (isLocalPath(s.local)) icons.push(iconBtn('local', '💻', 'Copy the file location (paste it into the File Explorer address bar to open the file on this computer): ' + s.local));
  if (s.ppt) {
    icons.push(isWebLink(s.ppt) ? iconBtn('ppt', '📊', 'Open the PowerPoint slides')
      : iconBtn('ppt', '📊', 'Copy the slides’ file location (paste it into the File Explorer address bar to open them): ' + s.ppt));
  }
  const last = lastOf(s);
  const title = String(s.title || '').trim() || 'Untitled sermon';
  const c = h('div', { class: 's-card' + (open ? ' open' : ''), role: 'listitem', 'data-id': s.id },
    h('div', { class: 's-row' },
      h('span', { class: 's-dot', role: 'img', title: tip, 'aria-label': tip, style: 'background:' + st.color }),
      h('button', { type: 'button', class: 's-title', title, 'data-act': 'open', text: title }),
      last ? h('span', { class: 's-last', text: (last.date ? dateText(last.date) + ' · ' : '') + last.church }) : null,
      icons.length ? h('span', { class: 's-links' }, icons) : null,
      h('button', { type: 'button', class: 's-more', 'data-act': 'details', 'aria-expanded': String(open), text: 'Details' })));
  if (open) c.append(details(s));
  if (typeof window.searchMsBox === 'function') {
    let box = null;
    try { box = window.searchMsBox(s); } catch (e) { console.error(e); }
    if (box) { box.setAttribute('data-no-open', ''); c.append(box); }
  }
  return c;
}

function iconBtn(act, icon, tip) {
  return h('button', { type: 'button', class: 's-link', 'data-act': act, title: tip, 'aria-label': tip, text: icon });
}

// Called by render with the matching sermons already sorted.
export function drawSermons(matches, total, active) {
  sv.matches = matches;
  sv.total = total;
  sv.active = active;
  if (!built && !build()) return;
  els.sort.value = sv.sort;
  els.count.textContent = countLine(total, matches.length, active);
  drawList();
}

function fitArea() {
  if (narrow()) {
    els.area.style.height = '';
    return;
  }
  const top = els.area.getBoundingClientRect().top + window.scrollY;
  const below = els.pager.offsetHeight + 28;
  els.area.style.height = Math.max(180, Math.floor(window.innerHeight - top - below)) + 'px';
}

// Draws the current page from the last match list; refits once when the page size
// changes (the guard stops a redraw from starting another).
export function drawList(moved) {
  if (!built) return;
  const st = { page: sv.page, go: (d) => { sv.page = st.page; drawList(d); } };
  const slice = pageOf(sv.matches, st, els.pager, false, sv.per);
  sv.page = st.page;
  if (!slice.length) {
    const empty = h('div', { class: 'lib-empty' }, h('p', { text: emptyListText(sv.total) }));
    if (!sv.total) empty.append(h('button', { type: 'button', class: 'btn pri', text: '+ New sermon', onclick: newSermon }));
    els.list.replaceChildren(empty);
  } else {
    els.list.replaceChildren(...slice.map(card));
  }
  const key = sv.page + ':' + slice.map((s) => s.id).join(',');
  if (key !== sv.lastDrawn) {
    sv.lastDrawn = key;
    els.list.classList.remove('fade');
    void els.list.offsetWidth; // restart the animation
    els.list.classList.add('fade');
  }
  if (typeof window.searchHighlight === 'function') {
    try { window.searchHighlight(els.list); } catch (e) { console.error(e); }
  }
  if (moved) {
    if (narrow()) els.list.scrollIntoView({ behavior: 'smooth', block: 'start' });
    else els.area.scrollTop = 0;
  }
  if (visible()) refit(slice.length);
}

function refit(shown) {
  fitArea();
  const cards = [...els.list.querySelectorAll('.s-card')].map((c) => {
    const r = c.getBoundingClientRect();
    return { top: r.top, height: r.height, marginBottom: parseFloat(getComputedStyle(c).marginBottom) || 0, open: c.classList.contains('open') };
  });
  const rowH = measureRow(cards);
  if (rowH) sv.rowH = rowH;
  const cs = getComputedStyle(els.area);
  const per = fitSize({
    narrow: narrow(),
    inner: els.area.clientHeight,
    padding: (parseFloat(cs.paddingTop) || 0) + (parseFloat(cs.paddingBottom) || 0),
    rowH: sv.rowH,
  });
  if (per === sv.per) return;
  const old = sv.per;
  sv.per = per;
  if (shown) sv.page = remapPage(sv.page, old, per);
  if (sv.refitting) return;
  sv.refitting = true;
  try { drawList(); } finally { sv.refitting = false; }
}

export function resetSermonPage() {
  sv.page = 0;
}
