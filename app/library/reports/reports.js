// The reports: a page-wide registry (`rptList`, `rptRegister`), the one report window
// every report draws into (`rptOpen(id)`), the "reports" view with its tiles, and
// printing through the page's print area (`rptPrint(html)`).
import '../../assets/reports.css';
import { h } from '../../shell/dom.js';
import { libDialog, isPhone } from '../core/ui.js';
import { supportAddress, openMailto } from '../../shell/help/report.js';

const NO_AFTERPRINT_MS = 1500;

const registry = [];

export function rptRegister(r) {
  if (!r || typeof r.id !== 'string' || typeof r.open !== 'function') return;
  const i = registry.findIndex((x) => x.id === r.id);
  if (i >= 0) registry.splice(i, 1, r); else registry.push(r);
}

// ---- the report window -------------------------------------------------------------------

let dlg = null, titleEl = null, body = null, current = null;

function ensureWindow() {
  if (dlg) return;
  dlg = libDialog('rptDlg', 'Report', 'rpt-dlg');
  dlg.setAttribute('data-over-menu', '');
  dlg.dataset.closeHook = 'rptClose';
  titleEl = h('h2', { class: 'rpt-title', id: 'rptTitle' });
  body = h('div', { class: 'rpt-body', id: 'rptBody' });
  dlg.setAttribute('aria-labelledby', 'rptTitle');
  dlg.removeAttribute('aria-label');
  dlg.append(
    h('div', { class: 'rpt-top' }, titleEl,
      h('button', { type: 'button', class: 'btn rpt-close', id: 'rptCloseBtn', text: '✕ Close', onclick: () => rptClose() })),
    body);
  dlg.addEventListener('click', (e) => { if (e.target === dlg) rptClose(); });
  // Escape and the backdrop close it too; the event comes later, so only a report
  // still current and a window still shut count.
  dlg.addEventListener('close', () => { if (!dlg.open) finish(); });
  // Full screen puts the page's top layer in front: show the report on top again.
  document.addEventListener('fullscreenchange', () => {
    if (!dlg.open) return;
    dlg.close();
    dlg.showModal();
  });
}

function finish() {
  const r = current;
  current = null;
  if (r && typeof r.close === 'function') {
    try { r.close(); } catch (e) { console.error(e); }
  }
  if (r) body.replaceChildren();
}

export function rptClose() {
  if (!dlg) return;
  finish();
  if (dlg.open) dlg.close();
}

export function rptOpen(id) {
  const r = registry.find((x) => x.id === id);
  if (!r) return false;
  ensureWindow();
  finish();
  current = r;
  titleEl.textContent = (r.icon ? r.icon + ' ' : '') + r.title;
  dlg.dataset.nav = r.nav || 'nav-reports';
  const host = h('div', { class: 'rpt-host' });
  body.replaceChildren(host);
  if (!dlg.open) dlg.showModal();
  try {
    r.open(host);
  } catch (e) {
    console.error(e);
    body.replaceChildren(h('p', { class: 'rpt-fail', role: 'alert', text: 'Couldn’t open this report.' }));
  }
  return true;
}

// ---- printing -----------------------------------------------------------------------------

let printArea = null;
function endPrint() {
  document.documentElement.classList.remove('rpt-printing');
  if (printArea) printArea.replaceChildren();
}

// html: a page built by the report's print function, every outside text escaped there.
export function rptPrint(html, landscape = false) {
  if (!printArea) {
    printArea = h('div', { id: 'rpt-print', class: 'rpt-print', 'data-nolang': '' });
    document.body.append(printArea);
    window.addEventListener('afterprint', endPrint);
  }
  printArea.innerHTML = html + (landscape ? '<style>@page{size:landscape;margin:12mm}</style>' : '');
  document.documentElement.classList.add('rpt-printing');
  try { window.print(); } finally {
    if (!('onafterprint' in window)) setTimeout(endPrint, NO_AFTERPRINT_MS);
  }
}

// ---- the reports view ------------------------------------------------------------------------

// Tiles for reports that open from Settings: they press the Settings button.
const SETTINGS_TILES = [
  { btn: 'alMissingBtn', icon: '📋', title: 'Missing-Link Report', desc: 'Sermons that have no Google Drive link or no local file link. Filter, open or print.' },
  { btn: 'alSimilarBtn', icon: '🔍', title: 'Similar Sermons', desc: 'Look-alike sermon titles and manuscripts, with a match percentage.' },
];

function tile({ icon, title, desc, onclick, id }) {
  return h('li', { class: 'rpt-cell' },
    h('button', { type: 'button', class: 'rpt-tile', title: desc, id, onclick },
      h('span', { class: 'rpt-ico', 'aria-hidden': 'true', text: icon }),
      h('span', { class: 'rpt-name', text: title }),
      h('span', { class: 'rpt-desc', text: desc })));
}

function mailSuggestion() {
  openMailto('mailto:' + supportAddress() + '?subject=' + encodeURIComponent('Suggestion for a new report'));
}

function drawView(view) {
  const tiles = registry.filter((r) => !r.hideTile).map((r) => tile({
    icon: r.icon, title: r.title, desc: r.description, id: 'rptTile-' + r.id, onclick: () => rptOpen(r.id),
  }));
  for (const t of SETTINGS_TILES) {
    if (!document.getElementById(t.btn)) continue;
    tiles.push(tile({ ...t, id: 'rptTile-' + t.btn, onclick: () => document.getElementById(t.btn)?.click() }));
  }
  const kids = [h('h1', { class: 'rpt-h', text: 'Reports' }), h('ul', { class: 'rpt-grid', role: 'list' }, tiles)];
  const listed = registry.filter((r) => r.listing);
  for (const r of listed) {
    kids.push(h('h2', { class: 'rpt-h2', text: r.listing.heading }),
      h('ul', { class: 'rpt-list', role: 'list' }, h('li', {},
        h('button', { type: 'button', class: 'rpt-listed', id: 'rptList-' + r.id, onclick: () => rptOpen(r.id) },
          h('span', { class: 'rpt-name', text: r.listing.title }),
          h('span', { class: 'rpt-desc', text: r.listing.line })))));
  }
  if (registry.length) {
    kids.push(h('button', { type: 'button', class: 'btn rpt-suggest', id: 'rptSuggest', text: '✉️ Email us to suggest a new report', onclick: mailSuggestion }));
  }
  view.replaceChildren(h('div', { class: 'rpt-page' }, ...kids));
}

export function rptEnter() {
  if (isPhone()) {
    setTimeout(() => window.showView?.('home'), 0);
    return;
  }
  const view = document.getElementById('view-reports');
  if (view) drawView(view);
}

export function rptLeave() {}

Object.assign(window, { rptRegister, rptOpen, rptClose, rptPrint, rptEnter, rptLeave, rptList: registry });
