// The Help & Tips panel: "💡 Help" at the bottom right opens it; it shows the three
// guides of the page or window in front, or the best guides for a search, each as a
// card with "✨ Guide me". Page-wide: tipSync(), hpSetOpen(open).
import { h } from '../dom.js';
import { $, onModalChange } from '../page.js';
import { prefs } from '../prefs.js';
import { helpPage, helpPageGuides, allGuides } from '../help-lists.js';
import { searchGuides } from './help-core.js';
import { context, frontWindow, pageName, closeListedWindows, goTo } from './context.js';
import { openReport } from './report.js';
import { boldText, routeMarked, T } from './bold.js';

export const DOCK_KEY = 'tv_helpdock_open';

const tipsOn = () => !window.cfg || window.cfg.tips !== false;
let open = prefs.get(DOCK_KEY) === '1';
let query = '';
let openCard = '';
let lastCtx = '';

const btn = h('button', { type: 'button', id: 'tipBtn', class: 'tip-btn', hidden: true, 'aria-expanded': 'false', 'aria-controls': 'tipDock' },
  h('span', { 'aria-hidden': 'true', text: '💡' }), ' ', h('span', { text: 'Help' }));
const input = h('input', { id: 'tipQ', type: 'search', placeholder: 'What do you want to do? e.g. add a visit', 'aria-label': 'What do you want to do?', autocomplete: 'off', maxlength: 200 });
const here = h('span', { id: 'tipHere', 'data-nolang': '' });
const content = h('div', { id: 'tipBody', class: 'tip-body' });
const dock = h('section', { id: 'tipDock', class: 'tip-dock', hidden: true, 'aria-labelledby': 'tipHead' },
  h('div', { class: 'tip-head' },
    h('b', { id: 'tipHead', text: '💡 Help & Tips' }),
    h('button', { type: 'button', id: 'tipClose', class: 'icon-btn', title: 'Close Help & Tips', 'aria-label': 'Close Help & Tips', onclick: () => hpSetOpen(false) }, h('span', { 'aria-hidden': 'true', text: '✕' }))),
  h('p', { class: 'tip-where' }, h('span', { text: 'You are on:' }), ' ', here),
  h('form', { class: 'tip-search', role: 'search', onsubmit: (e) => { e.preventDefault(); query = input.value.trim(); draw(); } },
    input, h('button', { type: 'submit', id: 'tipGo', class: 'btn', text: 'Go' })),
  content,
  h('div', { class: 'tip-foot' },
    h('button', { type: 'button', id: 'tipFull', class: 'btn', text: '📖 Open full Help', onclick: () => callOpen('start') }),
    h('button', { type: 'button', id: 'tipReport', class: 'btn', text: 'Report a problem', onclick: openReport }),
    h('button', { type: 'button', id: 'tipOff', class: 'btn', text: 'Turn tips off', onclick: tipsOff })));
document.body.append(btn, dock);

function callOpen(id) {
  if (typeof window.hpOpen === 'function') window.hpOpen(id);
}

function tipsOff() {
  window.cfg.tips = false;
  window.applyCfg();
  window.say('Help & Tips are off. Turn them back on in Settings › Appearance › Page tips.');
}

export function hpSetOpen(v) {
  open = !!v;
  prefs.set(DOCK_KEY, open ? '1' : '0');
  tipSync();
  if (open) input.focus({ preventScroll: true });
  else if (!btn.hidden) btn.focus({ preventScroll: true });
}

function routeLine(g, ctx) {
  if (g.page === ctx) return h('p', { class: 'tip-route ok', text: '✅ You are already on the right page.' });
  const p = helpPage(g.page);
  if (!p) return null;
  const lead = frontWindow() ? 'Close this window, then in' : 'In';
  const take = h('button', { type: 'button', class: 'btn tip-take', 'data-nolang': '', text: T('Take me to ' + T(p.route[p.route.length - 1])), onclick: () => takeMe(g.page) });
  return h('div', { class: 'tip-route' }, h('p', { 'data-nolang': '' }, '📍 ', ...boldText(lead + ' the main menu tap ' + routeMarked(p.route) + '.')), take);
}

async function takeMe(key) {
  if (!(await closeListedWindows())) return;
  goTo(key);
  setTimeout(tipSync, 60);
}

function card(g, ctx, withRoute) {
  const isOpen = openCard === g.id;
  const head = h('button', { type: 'button', class: 'tip-card-head', 'aria-expanded': isOpen ? 'true' : 'false', onclick: () => { openCard = isOpen ? '' : g.id; draw(); } },
    h('span', { class: 'tip-ico', 'aria-hidden': 'true', text: g.i || '•' }), h('span', { class: 'tip-tt', 'data-nolang': '' }, ...boldText(g.t)));
  const kids = [head];
  if (withRoute) kids.push(h('p', { class: 'tip-page' }, h('span', { text: pageName(g.page) })));
  if (isOpen) {
    kids.push(h('p', { class: 'tip-d', 'data-nolang': '', text: T(g.d || '') }));
    kids.push(h('ol', { class: 'tip-steps', 'data-nolang': '' }, ...(g.steps || []).map((s) => h('li', {}, ...boldText(s.t)))));
  }
  if (withRoute || isOpen) {
    const r = routeLine(g, ctx);
    if (r) kids.push(r);
  }
  kids.push(h('button', { type: 'button', class: 'btn pri tip-guide', dataset: { guide: g.id }, text: '✨ Guide me', onclick: () => window.gdStart(g.id) }));
  return h('div', { class: 'tip-card' + (isOpen ? ' open' : ''), dataset: { guide: g.id } }, ...kids);
}

function draw() {
  const ctx = context();
  if (ctx !== lastCtx) {
    openCard = '';
    lastCtx = ctx;
  }
  here.textContent = pageName(ctx);
  here.removeAttribute('data-nolang');
  content.textContent = '';
  if (!query) {
    content.append(h('h3', { class: 'tip-h', text: '3 most important things here' }));
    const list = helpPageGuides(ctx);
    for (const g of list.slice(0, 3)) content.append(card(g, ctx, false));
    return;
  }
  const page = new Set();
  for (const g of allGuides()) if (helpPageGuides(g.page).some((x) => x.id === g.id)) page.add(g.id);
  const hits = searchGuides(allGuides(), query, { context: ctx, pageName, pageGuide: (g) => page.has(g.id), tr: T });
  content.append(h('div', { class: 'tip-results' },
    h('h3', { class: 'tip-h', text: 'Results for “' + query + '”' }),
    h('button', { type: 'button', id: 'tipClear', class: 'btn', text: 'Clear', onclick: clearSearch })));
  if (!hits.length) {
    const words = ['add', 'search', 'backup', 'visit'].map((w) => h('b', { text: w }));
    const link = h('a', { href: '#', text: 'open the full Help', onclick: (e) => { e.preventDefault(); callOpen('start'); } });
    content.append(h('p', { class: 'tip-none' }, 'Nothing matched. Try other words, like ', words[0], ', ', words[1], ', ', words[2], ', or ', words[3], ', or ', link, '.'));
    return;
  }
  for (const { guide } of hits) content.append(card(guide, ctx, true));
}

function clearSearch() {
  query = '';
  input.value = '';
  draw();
  input.focus({ preventScroll: true });
}

// Re-places the button and panel (inside the window in front, so they stay on top
// of it) and draws the panel again.
export function tipSync() {
  const on = tipsOn();
  // pages with controls at the bottom right keep room for the button
  document.documentElement.classList.toggle('tips-on', on);
  if (!on) {
    btn.hidden = true;
    dock.hidden = true;
    if (typeof window.gdStop === 'function' && document.documentElement.classList.contains('gd-on')) window.gdStop();
    return;
  }
  const f = frontWindow();
  const host = f ? f.dlg : document.body;
  if (btn.parentNode !== host) host.append(btn);
  if (dock.parentNode !== host) host.append(dock);
  btn.hidden = open;
  dock.hidden = !open;
  btn.setAttribute('aria-expanded', open ? 'true' : 'false');
  if (open) draw();
}

btn.addEventListener('click', () => hpSetOpen(true));
dock.addEventListener('keydown', (e) => {
  if (e.key !== 'Escape') return;
  e.preventDefault();
  e.stopPropagation();
  if (document.activeElement === input && input.value) {
    input.value = '';
    if (query) clearSearch();
    return;
  }
  hpSetOpen(false);
});
onModalChange(() => tipSync());

Object.assign(window, { tipSync, hpSetOpen });
tipSync();
