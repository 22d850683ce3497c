// Guided steps: a ring around the control to use and a bar that says what to do.
// The guide first takes the user to the page a step needs, opens hidden parts when
// it can, and moves on by itself when the user does the step.
// Page-wide: gdStart(id, fromKeyboard), gdStop(). While a guide runs the root element
// has the class "gd-on".
import { h } from '../dom.js';
import { $, openModals, topModal } from '../page.js';
import { allGuides, helpPage } from '../help-lists.js';
import { buildSteps, isShown, targetKind, MOVE_DELAY } from './help-core.js';
import { context, frontWindow, windowPages, closeButtonOf, plainCloseOf, closeThrough, visibleRouteButton, goTo } from './context.js';
import { boldText, routeMarked, T } from './bold.js';

const POLL_MS = 200;
const REVEAL_MS = 700;
const COVER_MS = 380;
const RING_PAD = 5;
const EDGE = 3;
const SETTLE_MS = 200;
const FADE_AFTER_MS = 250;
const BAR_MARGIN = 12;
const FIX_EVERY = 12;

const root = document.documentElement;
let G = null; // the running guide

const ring = h('div', { id: 'gdRing', class: 'gd-ring', 'aria-hidden': 'true' });
const els = {
  icon: h('span', { class: 'gd-ico', 'aria-hidden': 'true' }),
  title: h('b', { id: 'gdTitle', class: 'gd-title', 'data-nolang': '' }),
  count: h('span', { id: 'gdCount', class: 'gd-count' }),
  prog: h('div', { class: 'gd-prog', 'aria-hidden': 'true' }, h('span')),
  text: h('p', { id: 'gdText', class: 'gd-text', 'aria-live': 'polite', 'data-nolang': '' }),
  note: h('p', { id: 'gdNote', class: 'gd-note', 'data-nolang': '' }),
  back: h('button', { type: 'button', id: 'gdBack', class: 'btn', text: '‹ Back' }),
  next: h('button', { type: 'button', id: 'gdNext', class: 'btn pri', text: 'Next ›' }),
  stop: h('button', { type: 'button', id: 'gdStopBtn', class: 'btn', text: 'Stop', title: 'Stop the guide (Esc)' }),
};
const bar = h('div', { id: 'gdBar', class: 'gd-bar', role: 'region', 'aria-label': 'Guide', hidden: true },
  h('div', { class: 'gd-top' }, els.icon, els.title, els.count), els.prog, els.text, els.note,
  h('div', { class: 'gd-btns' }, els.back, els.next, els.stop));

const styleHidden = (n) => {
  const s = getComputedStyle(n);
  return s.display === 'none' || s.visibility === 'hidden' || s.visibility === 'collapse' || Number(s.opacity) === 0;
};
const box = (el) => {
  const r = el.getBoundingClientRect();
  return { width: r.width, height: r.height };
};
export const visible = (el) => isShown(el, el && el.isConnected ? box(el) : null, styleHidden);
const ours = (el) => bar.contains(el) || !!el.closest('#tipDock, #tipBtn');

// ---- the step list and the bar ---------------------------------------------------------

export function gdStart(id, fromKeyboard = false) {
  const guide = allGuides().find((g) => g.id === id);
  if (!guide) return false;
  if (G) gdStop();
  const f = frontWindow();
  const steps = buildSteps(guide, { page: context(), behind: window.view, windowOpen: !!f }, windowPages());
  if (!steps.length) return false;
  G = { guide, steps, i: -1, fromKeyboard, poll: 0, frame: 0, offset: { x: 0, y: 0 } };
  root.classList.add('gd-on');
  if (typeof window.hpSetOpen === 'function' && $('tipDock') && !$('tipDock').hidden) window.hpSetOpen(false);
  els.icon.textContent = guide.i || '✨';
  els.title.textContent = '';
  els.title.append(...boldText(guide.t));
  bar.hidden = false;
  bar.className = 'gd-bar';
  placeLayers(null);
  G.poll = setInterval(tick, POLL_MS);
  G.frame = requestAnimationFrame(paint);
  setStep(0);
  if (fromKeyboard) els.next.focus({ preventScroll: true });
  return true;
}

export function gdStop() {
  if (!G) return;
  clearInterval(G.poll);
  cancelAnimationFrame(G.frame);
  clearTimeout(G.moveTimer);
  clearTimeout(G.coverTimer);
  G = null;
  root.classList.remove('gd-on');
  bar.hidden = true;
  ring.classList.remove('show');
  ring.remove();
  bar.remove();
}

function step() {
  return G.steps[G.i];
}

function setStep(i) {
  clearTimeout(G.moveTimer);
  clearTimeout(G.coverTimer);
  G.i = i;
  G.moving = false;
  G.target = null;
  G.pointAt = null;
  G.covered = '';
  G.lastReveal = 0;
  G.performed = false;
  G.closing = step().kind === 'close' ? frontWindow()?.dlg || null : null;
  const n = G.steps.length;
  els.count.textContent = 'Step ' + (i + 1) + ' of ' + n;
  els.prog.firstChild.style.width = Math.round(((i + 1) / n) * 100) + '%';
  els.back.disabled = i === 0;
  els.next.textContent = i === n - 1 ? 'Done ✓' : 'Next ›';
  drawText();
  tick();
}

const routeOf = (page) => helpPage(page)?.route || [page];

function drawText() {
  const s = step();
  els.text.textContent = '';
  els.note.textContent = '';
  let text;
  if (s.kind === 'close') text = T('First, close this window: tap **Close**. (Or press Next and I’ll close it.)');
  else if (s.kind === 'menu') text = T('In the main menu tap ' + routeMarked(routeOf(s.page)) + '. (Or press Next and I’ll open it.)');
  else text = T(s.t);
  if (G.covered === 'close') text = T('**Close this window first** – it is covering the next step.') + ' ' + T('Then:') + ' ' + text;
  if (G.covered === 'window') text = T('**Another window is open** – finish with it first.') + ' ' + T('Then:') + ' ' + text;
  els.text.append(...boldText(text, false));
  if (!G.target && s.kind === 'step') {
    if (s.n) els.note.append('ℹ️ ' + T(s.n));
    else els.note.append(...boldText('This part is not on screen yet. Do the step before it, or press **Next** to skip.'));
  }
}

function advance() {
  if (!G) return;
  if (G.i >= G.steps.length - 1) {
    gdStop();
    window.say('That was the last step – well done!');
    return;
  }
  setStep(G.i + 1);
}

els.back.addEventListener('click', () => { if (G && G.i > 0) setStep(G.i - 1); });
els.stop.addEventListener('click', () => gdStop());
els.next.addEventListener('click', async () => {
  if (!G) return;
  const s = step();
  // A route step is performed on the first press; the next press moves on.
  if (!G.performed && s.kind === 'close' && G.closing && G.closing.open) {
    G.performed = true;
    // Only a button that just closes: one that saves or commits is left to the user.
    if (plainCloseOf(G.closing)) await closeThrough(G.closing);
    return;
  }
  if (!G.performed && s.kind === 'menu' && context() !== s.page) {
    G.performed = true;
    goTo(s.page);
    return;
  }
  advance();
});

// Escape stops the guide when the focus is in the bar or nowhere in particular.
document.addEventListener('keydown', (e) => {
  if (!G || e.key !== 'Escape') return;
  const a = document.activeElement;
  const nowhere = !a || a === document.body || a === document.documentElement;
  if (bar.contains(a) || (nowhere && !openModals().length)) {
    e.preventDefault();
    gdStop();
  }
});

// ---- finding the target ----------------------------------------------------------------

function firstVisible(sel) {
  let list = [];
  try {
    list = [...document.querySelectorAll(sel)];
  } catch {
    return null;
  }
  return list.find((el) => !ours(el) && visible(el)) || null;
}

function allMatches(sel) {
  try {
    return [...document.querySelectorAll(sel)].filter((el) => !ours(el));
  } catch {
    return [];
  }
}

function pickSettingsSection(s) {
  const dlg = $('settingsDlg');
  if (!dlg || !dlg.open || typeof window.settingsPick !== 'function') return;
  const inside = allMatches(s.sel).filter((el) => dlg.contains(el));
  const sec = inside.map((el) => el.closest('.set-sec')).find(Boolean);
  if (sec) {
    if (!sec.open || !dlg.classList.contains('detail')) window.settingsPick(sec.id);
  } else if (Number.isInteger(s.sec) && !inside.length) {
    const secs = dlg.querySelectorAll('#setPane > .set-sec');
    const want = secs[s.sec];
    if (want && !want.open) window.settingsPick(s.sec);
  }
}

// Opens what hides the matches: collapsible parts, a Studio tab, a profile card,
// the Bible panel.
function reveal(s) {
  for (const el of allMatches(s.sel).slice(0, 20)) {
    for (let d = el.parentElement?.closest('details'); d; d = d.parentElement?.closest('details')) {
      if (!d.open && !d.classList.contains('set-sec')) d.open = true;
    }
    const pane = el.closest('.stu-pane[hidden]');
    if (pane) {
      const key = pane.id.replace('stu-pane-', '');
      const tab = $('stu-tab-' + key) || document.querySelector(`#stu-more-menu [data-tab="${CSS.escape(key)}"]`);
      if (tab) tab.click();
    }
    const card = el.closest('.pf-card.pf-off');
    if (card) document.querySelector(`.pf-item[data-card="${CSS.escape(card.id.replace(/^pf-/, ''))}"]`)?.click();
    if (el.closest('#bb-panel[hidden]') && window.BiblePanel && typeof window.BiblePanel.open === 'function') window.BiblePanel.open();
  }
}

function tick() {
  if (!G) return;
  placeLayers(G.pointAt);
  const s = step();
  let target = null;
  if (s.kind === 'close') {
    if (!G.closing || !G.closing.open) return advance();
    target = closeButtonOf(G.closing, visible) || G.closing;
  } else if (s.kind === 'menu') {
    if (context() === s.page) return advance();
    target = visibleRouteButton(s.page, visible);
  } else {
    pickSettingsSection(s);
    target = firstVisible(s.sel);
    const now = Date.now();
    if (!target && now - G.lastReveal >= REVEAL_MS) {
      G.lastReveal = now;
      reveal(s);
      target = firstVisible(s.sel);
    }
  }
  if (target !== G.target) arrive(target);
  else if (G.covered && !(G.coveredBy && G.coveredBy.open)) {
    // the covering window went away: point at the target again
    G.covered = '';
    G.pointAt = G.target;
    placeLayers(G.target);
    drawText();
    G.coverTimer = setTimeout(checkCovered, COVER_MS);
  }
}

// ---- arriving at a target ------------------------------------------------------------------

function arrive(target) {
  G.target = target;
  G.pointAt = target;
  G.covered = '';
  G.foundAt = Date.now();
  G.ringBox = null;
  G.stableSince = 0;
  G.centred = false;
  ring.classList.remove('show');
  clearTimeout(G.coverTimer);
  drawText();
  if (!target) return;
  placeLayers(target);
  const r = target.getBoundingClientRect();
  const fully = r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;
  if (!fully) {
    const smooth = !matchMedia('(prefers-reduced-motion: reduce)').matches;
    target.scrollIntoView({ block: r.height > innerHeight * 0.6 ? 'start' : 'center', inline: 'nearest', behavior: smooth ? 'smooth' : 'instant' });
  }
  if (targetKind(target) === 'type' && matchMedia('(pointer: fine)').matches) target.focus({ preventScroll: true });
  const radius = parseFloat(getComputedStyle(target).borderTopLeftRadius) || 0;
  ring.style.borderRadius = Math.min(30, radius + RING_PAD) + 'px';
  G.coverTimer = setTimeout(checkCovered, COVER_MS);
}

// The ring and the bar live in the target's window (or the last open one) so they
// stay above it and clickable.
function placeLayers(target) {
  const d = target && target.closest('dialog');
  const top = topModal();
  // Only the top window takes clicks: a target's window counts while it is on top. A
  // part of the page in full screen hides everything outside it.
  const host = d && d.open && (d === top || !top) ? d : top || document.fullscreenElement || document.body;
  if (bar.parentNode !== host) host.append(bar);
  if (ring.parentNode !== host) {
    host.append(ring);
    if (G) G.offset = { x: 0, y: 0 };
  }
}

function checkCovered() {
  // a window the step itself opened is not in the way: the guide is about to move on
  if (!G || !G.target || G.moving) return;
  const r = G.target.getBoundingClientRect();
  const x = r.left + r.width / 2;
  const y = r.top + r.height / 2;
  if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) return;
  const hit = document.elementFromPoint(x, y);
  if (!hit || G.target.contains(hit) || hit.contains(G.target) || ours(hit)) return;
  const over = hit.closest('dialog');
  if (!over || !over.open || over.contains(G.target)) return;
  const close = closeButtonOf(over, visible);
  G.covered = close ? 'close' : 'window';
  G.coveredBy = over;
  G.pointAt = close || over;
  placeLayers(G.pointAt);
  drawText();
}

// ---- moving on -------------------------------------------------------------------------------

function fromTarget(e) {
  if (!G || !G.target || step().kind !== 'step') return false;
  const t = e.target;
  if (!(t instanceof Node) || bar.contains(t)) return false;
  if (G.target === t || G.target.contains(t)) return true;
  const lab = t.closest && t.closest('label');
  return !!lab && (lab.control === G.target || lab.contains(G.target));
}

function later(ms, clicked) {
  clearTimeout(G.moveTimer);
  const target = G.target;
  const at = G.i;
  G.moving = true;
  G.moveTimer = setTimeout(() => {
    if (!G || G.i !== at) return;
    // A Save that did not close its window does not end the guide.
    if (clicked && at === G.steps.length - 1 && stillShown(target)) {
      G.moving = false;
      return;
    }
    advance();
  }, ms);
}

// Shown and not under a window that opened over it.
function stillShown(el) {
  if (!el.isConnected || !visible(el)) return false;
  const top = topModal();
  return !top || top.contains(el);
}

const hasText = (el) => (el.isContentEditable ? (el.textContent || '').trim() : String(el.value || '').trim()) !== '';

document.addEventListener('click', (e) => {
  if (!fromTarget(e)) return;
  const k = targetKind(G.target);
  if (k === 'click') later(MOVE_DELAY.click, true);
  else if (k === 'inside') later(MOVE_DELAY.inside, true);
}, true);
document.addEventListener('change', (e) => {
  if (!fromTarget(e)) return;
  const k = targetKind(G.target);
  if (k === 'change') later(MOVE_DELAY.change);
  else if (k === 'type' && hasText(G.target)) later(MOVE_DELAY.typedChange);
}, true);
document.addEventListener('input', (e) => {
  if (!fromTarget(e)) return;
  if (targetKind(G.target) === 'type' && hasText(G.target)) later(MOVE_DELAY.typed);
}, true);
document.addEventListener('keydown', (e) => {
  if (e.key !== 'Enter' || !fromTarget(e)) return;
  if (targetKind(G.target) === 'type' && hasText(G.target)) later(MOVE_DELAY.enter);
}, true);

// ---- the ring and the bar each frame ----------------------------------------------------------

const overlap = (a, b) => Math.max(0, Math.min(a.right, b.right) - Math.max(a.left, b.left)) * Math.max(0, Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top));

function placeBar(r) {
  const want = { left: r.left - BAR_MARGIN, top: r.top - BAR_MARGIN, right: r.right + BAR_MARGIN, bottom: r.bottom + BAR_MARGIN };
  const now = overlap(bar.getBoundingClientRect(), want);
  if (!now) return;
  let best = bar.className;
  let least = now;
  for (const pos of ['', 'pos-top', 'pos-left', 'pos-top pos-left']) {
    bar.className = 'gd-bar ' + pos;
    const o = overlap(bar.getBoundingClientRect(), want);
    if (o < least) {
      least = o;
      best = bar.className;
    }
  }
  bar.className = best;
}

function paint() {
  if (!G) return;
  G.frame = requestAnimationFrame(paint);
  G.frames = (G.frames || 0) + 1;
  const el = G.pointAt;
  if (!el || !el.isConnected) {
    ring.classList.remove('show');
    return;
  }
  if (ring.parentNode !== bar.parentNode) placeLayers(el);
  const r = el.getBoundingClientRect();
  const want = {
    left: Math.max(EDGE, r.left - RING_PAD), top: Math.max(EDGE, r.top - RING_PAD),
    right: Math.min(innerWidth - EDGE, r.right + RING_PAD), bottom: Math.min(innerHeight - EDGE, r.bottom + RING_PAD),
  };
  const w = want.right - want.left;
  const hh = want.bottom - want.top;
  const now = Date.now();
  if (r.width < 2 || r.height < 2 || w < 10 || hh < 10) {
    ring.classList.remove('show');
    if (!G.centred && now - G.foundAt > REVEAL_MS) {
      G.centred = true;
      el.scrollIntoView({ block: 'center', behavior: 'instant' });
    }
    return;
  }
  const key = [want.left, want.top, w, hh].map(Math.round).join();
  if (key !== G.ringBox) {
    G.ringBox = key;
    G.stableSince = now;
    ring.style.left = want.left + G.offset.x + 'px';
    ring.style.top = want.top + G.offset.y + 'px';
    ring.style.width = w + 'px';
    ring.style.height = hh + 'px';
  } else if (G.frames % FIX_EVERY === 0) {
    // A window's own frame can shift fixed boxes: measure and correct.
    const real = ring.getBoundingClientRect();
    const dx = want.left - real.left;
    const dy = want.top - real.top;
    if (Math.abs(dx) > 0.5 || Math.abs(dy) > 0.5) {
      G.offset = { x: G.offset.x + dx, y: G.offset.y + dy };
      G.ringBox = null;
    }
  }
  const ready = now - G.stableSince >= SETTLE_MS && now - G.foundAt >= FADE_AFTER_MS;
  if (ready && !ring.classList.contains('show')) {
    ring.classList.add('show');
    placeBar(want);
  }
}

window.addEventListener('resize', () => {
  bar.className = 'gd-bar';
});

// What the guide does now, for tests and the panel: null when none runs.
export function gdState() {
  if (!G) return null;
  const s = step();
  return { id: G.guide.id, i: G.i, n: G.steps.length, kind: s.kind, page: s.page, sel: s.sel || '', found: !!G.target, covered: G.covered, ring: ring.classList.contains('show') };
}
export const gdTarget = () => (G ? G.pointAt : null);

Object.assign(window, { gdStart, gdStop, gdState, gdTarget });
