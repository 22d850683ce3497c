// The Sermons view: sort, count line, the current page of compact cards with their
// link icons and details, the pager, and fitting the page size to the screen.
//
// The search module puts its bar at the top of #view-sermons; below it this module
// adds #sermonTools (count line #sermonCount, #sermonSort, #newSermon), the
// scrolling list area #sermonArea with the cards (#sermonList, each [data-id]) and
// #sermonPager. A card opens the sermon window on a click anywhere outside its
// controls; an element marked [data-no-open] keeps its clicks to itself.

import '../../assets/library.css';
import { h } from '../../shell/dom.js';
import { narrow, say } from '../core/ui.js';
import { PAGE, SORTS, countLine, emptyListText, fitSize, remapPage, measureRow } from './list-logic.js';
import { pageOf, fillList } from './pager.js';
import { STATUSES, statusOf, lastOf } from '../core/model.js';
import { isWebLink, openLink, copyText } from '../../shell/links.js';
import { isLocalPath } from '../core/links.js';
import { fmtDate } from '../core/dates.js';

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
  areaH: -1, // inner height of the list area at the last wide fitting; -1 for none
  anim: null,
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
    // only the order changed: the list's part of the redraw is enough
    if (typeof window.renderList === 'function') window.renderList();
    else if (typeof window.render === 'function') window.render();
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
      h('button', { type: 'button', id: 'newSermon', class: 'btn pri', text: '+ New sermon', onclick: newSermon }),
      h('button', { type: 'button', id: 'importSermon', class: 'btn', text: '⬇ Import Sermon', onclick: () => { if (window.mailShare) window.mailShare.openImport('sermon'); } })),
    els.area,
    els.pager,
  );
  els.list.addEventListener('click', onListClick);
  if (typeof ResizeObserver === 'function') {
    // Only a size the last fitting did not see needs a new page size; the height the
    // fitting gave the area itself must not draw the list a second time.
    new ResizeObserver(() => {
      if (!visible()) return;
      if (narrow() ? sv.per === PAGE : els.area.clientHeight === sv.areaH) return;
      drawList();
    }).observe(els.area);
  }
  window.addEventListener('resize', () => {
    if (visible()) drawList();
    else sv.areaH = -1; // the area keeps its old height while hidden: fit it on return
  });
  built = true;
  return true;
}

// Style only: offsetParent would force a layout in the middle of every redraw.
function visible() {
  const sec = els.sec;
  if (!sec || sec.hidden || !sec.isConnected) return false;
  return typeof sec.checkVisibility === 'function' ? sec.checkVisibility() : sec.offsetParent !== null;
}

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
      h('button', { type: 'button', class: 's-title', title, 'data-act': 'open', text: title, 'data-nolang': '' }),
      last ? h('span', { class: 's-last', text: (last.date ? dateText(last.date) + ' · ' : '') + last.church, 'data-nolang': '' }) : null,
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

// Draws the current page from the last match list; refits once when the page size
// changes (the guard stops a redraw from starting another).
export function drawList(moved) {
  if (!built) return;
  const st = { page: sv.page, go: (d) => { sv.page = st.page; drawList(d); } };
  const slice = pageOf(sv.matches, st, els.pager, false, sv.per);
  sv.page = st.page;
  let empty = null;
  if (!slice.length) {
    empty = h('div', { class: 'lib-empty' }, h('p', { text: emptyListText(sv.total) }));
    if (!sv.total) empty.append(h('button', { type: 'button', class: 'btn pri', text: '+ New sermon', onclick: newSermon }));
  }
  fillList(els.list, slice.map(card), empty);
  const key = sv.page + ':' + slice.map((s) => s.id).join(',');
  if (key !== sv.lastDrawn) {
    sv.lastDrawn = key;
    fadeIn();
  }
  if (typeof window.searchHighlight === 'function') {
    try { window.searchHighlight(els.list); } catch (e) { console.error(e); }
  }
  if (moved) {
    if (narrow()) els.list.scrollIntoView({ behavior: 'smooth', block: 'start' });
    else els.area.scrollTop = 0;
  }
  if (visible()) refit(slice.length);
  else sv.areaH = -1; // fit when the view shows
}

// An animation object restarts without the forced layout a re-added class needs.
function fadeIn() {
  if (sv.anim) sv.anim.cancel();
  sv.anim = null;
  if (typeof els.list.animate !== 'function') return;
  if (typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches) return;
  sv.anim = els.list.animate(
    [{ opacity: 0.25, transform: 'translateY(3px)' }, { opacity: 1, transform: 'none' }],
    { duration: 220, easing: 'ease-out' },
  );
}

// Fits the list area to the window and the page size to the area. Everything is
// read in one layout before anything is written; a second layout happens only when
// the area's height actually changes (a resize, or the bar above it grew).
function refit(shown) {
  if (narrow()) {
    if (els.area.style.height) els.area.style.height = '';
    sv.areaH = -1;
    settle(fitSize({ narrow: true }), shown);
    return;
  }
  const area = els.area;
  const top = area.getBoundingClientRect().top + window.scrollY;
  const want = Math.max(180, Math.floor(window.innerHeight - top - els.pager.offsetHeight - 28)) + 'px';
  const rowH = measureRow([...els.list.children].filter((c) => c.classList.contains('s-card')).map((c) => {
    const r = c.getBoundingClientRect();
    return { top: r.top, height: r.height, marginBottom: parseFloat(getComputedStyle(c).marginBottom) || 0, open: c.classList.contains('open') };
  }));
  if (rowH) sv.rowH = rowH;
  const cs = getComputedStyle(area);
  const padding = (parseFloat(cs.paddingTop) || 0) + (parseFloat(cs.paddingBottom) || 0);
  if (area.style.height !== want) area.style.height = want;
  sv.areaH = area.clientHeight;
  settle(fitSize({ narrow: false, inner: sv.areaH, padding, rowH: sv.rowH }), shown);
}

// A new page size takes effect with one more drawing. An empty list has no page to
// fit (and no pager below it, so its area is taller): keeping the size there spares
// a query that finds nothing, and the next one that finds some, a second drawing.
function settle(per, shown) {
  if (per === sv.per || !shown) return;
  const old = sv.per;
  sv.per = per;
  sv.page = remapPage(sv.page, old, per);
  if (sv.refitting) return;
  sv.refitting = true;
  try { drawList(); } finally { sv.refitting = false; }
}

export function resetSermonPage() {
  sv.page = 0;
}
