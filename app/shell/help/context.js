// Where the user is, as the panel and the guides see it: the first open listed
// window (by its slot), else the current view; the route to a page; closing windows
// through their own close paths.
import { $, openModals, askUnsaved } from '../page.js';
import { helpPage, helpWindows } from '../help-lists.js';
import { callHook } from '../views.js';

const isOpen = (d) => !!(d && d.isConnected && d.open);

// The first open listed window: {win (the entry), dlg}, or null.
export function frontWindow() {
  for (const w of helpWindows()) {
    const d = $(w.id);
    if (isOpen(d)) return { win: w, dlg: d };
  }
  return null;
}

export function context() {
  const f = frontWindow();
  return f ? f.win.page : window.view;
}

export const windowPages = () => new Set(helpWindows().map((w) => w.page));
export const pageName = (key) => helpPage(key)?.name || key || '';

const CLOSE_ID = /(close|cancel|done|no)$/i;
const CLOSE_TEXT = new Set(['✕', '×', 'Close', 'Cancel', 'Done', 'OK']);

// A window's close button: its known one, else a visible button that reads as one.
export function closeButtonOf(dlg, visible = () => true) {
  if (!dlg) return null;
  const known = helpWindows().find((w) => w.id === dlg.id);
  const k = known && known.close ? $(known.close) : null;
  if (k && dlg.contains(k)) return k;
  for (const b of dlg.querySelectorAll('button')) {
    if (b.closest('dialog') !== dlg || !visible(b)) continue;
    const text = (b.textContent || '').trim();
    if (CLOSE_ID.test(b.id) || CLOSE_TEXT.has(text) || /^close\b/i.test(b.getAttribute('aria-label') || '')) return b;
  }
  return null;
}

// A close button that only closes: never one that saves or commits ("Done", "OK").
export function plainCloseOf(dlg) {
  const known = helpWindows().find((w) => w.id === dlg.id);
  const k = known && known.close ? $(known.close) : null;
  if (k && dlg.contains(k)) return k;
  for (const b of dlg.querySelectorAll('button')) {
    if (b.closest('dialog') !== dlg) continue;
    const text = (b.textContent || '').trim();
    if (text === '✕' || text === '×' || /close$/i.test(b.id) || /^close\b/i.test(b.getAttribute('aria-label') || '')) return b;
  }
  return null;
}

const wait = (ms) => new Promise((r) => setTimeout(r, ms));

// Closes one window the way its own close button would, questions included.
// Resolves true when it closed, false when the user stayed.
export async function closeThrough(dlg) {
  if (!isOpen(dlg)) return true;
  const hook = window.membersUnsaved;
  const d = hook && (typeof hook.dialog === 'string' ? $(hook.dialog) : hook.dialog);
  if (d === dlg && typeof hook.isDirty === 'function' && hook.isDirty()) {
    const answer = await askUnsaved();
    if (answer === 'stay') return false;
    if (answer === 'save' && (await hook.save()) !== true) return false;
    if (answer === 'leave' && typeof hook.discard === 'function') hook.discard();
  }
  const b = plainCloseOf(dlg);
  if (b) b.click();
  else if (dlg.dataset.closeHook) callHook(dlg.dataset.closeHook, dlg);
  else dlg.close();
  // A question of its own may come up: wait while a window above it is open.
  for (let i = 0; i < 1200 && isOpen(dlg); i++) {
    await wait(50);
    const mods = openModals();
    if (isOpen(dlg) && mods[mods.length - 1] === dlg && i > 4) break;
  }
  return !isOpen(dlg);
}

// Closes every listed window, front first; false as soon as one stays open.
export async function closeListedWindows() {
  for (let f = frontWindow(), n = 0; f && n < 20; f = frontWindow(), n++) {
    if (!(await closeThrough(f.dlg))) return false;
  }
  return true;
}

// The button that opens a page: its base button (may be hidden inside a group).
export function routeButton(key) {
  const p = helpPage(key);
  return p && p.btn ? $(p.btn) : null;
}

// The visible stand-in for a hidden base button: a Library page tile or its group.
export function visibleRouteButton(key, visible) {
  const b = routeButton(key);
  if (b && visible(b)) return b;
  const p = helpPage(key);
  if (!p) return null;
  // The choice in an open group bar, once the group was tapped.
  const choice = $('navc-' + p.btn);
  if (choice && visible(choice)) return choice;
  const lp = window.LibraryPage;
  if (lp && typeof lp.tileFor === 'function') {
    try {
      const t = lp.tileFor(p.btn);
      if (t && visible(t)) return t;
    } catch { /* no tile */ }
  }
  const g = typeof window.navGroupFor === 'function' ? window.navGroupFor(p.btn) : null;
  return g && visible(g) ? g : null;
}

export function goTo(key) {
  const b = routeButton(key);
  if (b) b.click();
}
