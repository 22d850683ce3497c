// The main menu: turns the base buttons of the markup into the grouped menu the
// user sees, places the groups' pop-up bars, keeps the active state, runs the
// narrow-screen tab bar, and lets a click on the menu go through a window that
// covers the page.
//
// For other modules:
// - Base buttons keep their ids (nav-home, nav-sermons, nav-studio, nav-series,
//   nav-stories, nav-churches, nav-topics, nav-reports, nav-community,
//   nav-profile, nav-settings, nav-help, nav-members, and for the Church Admin
//   choices nav-visitreport, nav-schedulevisit, nav-churchevents). Attach click
//   handlers to them; a menu choice runs by clicking its base button. Add the
//   class "on" to a base button while its window is open, or give the window's
//   <dialog> a data-nav attribute naming the base button: the menu then shows it
//   as active.
// - navGroupFor(baseId): the visible group button that holds a base button.
// - A <dialog> with the attribute data-over-menu covers the page beside the menu
//   on wide windows; a click on the menu closes it (through the page-wide function
//   named by its data-close-hook attribute, if any) and then runs the menu button.
// - window.membersUnsaved, filled by the Members window: {dialog (element or id),
//   isDirty(), save() (true or a promise of true when saved), discard()}. When that
//   window has unsaved edits the click first asks "Unsaved changes" (askUnsaved).
import '../assets/menu.css';
import { $, openModals, topModal, onModalChange, askUnsaved } from './page.js';
import { showView, callHook } from './views.js';
import { isPhoneDevice } from './phone.js';
import { menuIcon, tileIcon } from './icons.js';
import { placeBar, WIDE } from './util.js';

const GROUPS = [
  {
    key: 'sermons', label: 'Sermons', icon: 'sermons',
    tip: 'Sermon library, preaching history by church, and sermon reports.',
    choices: [
      { base: 'nav-sermons', label: 'Sermon Library', view: 'sermons' },
      { base: 'nav-churches' },
      { base: 'nav-reports', label: 'Sermon Reports', view: 'reports', notPhone: true },
    ],
  },
  {
    key: 'library', label: 'Library', icon: 'library', direct: 'library',
    tip: 'Series, topics, kids’ stories and Bible studies for sermon prep and teaching.',
    choices: [
      { base: 'nav-series', notPhone: true },
      { base: 'nav-topics', notPhone: true },
      { base: 'nav-stories' },
    ],
  },
  {
    key: 'admin', label: 'Church Admin', icon: 'admin', direct: 'admin', notPhone: true,
    tip: 'Member directory, visitation reports, church events, and pastoral/elder care.',
    choices: [
      { base: 'nav-members' },
      { base: 'nav-visitreport' },
      { base: 'nav-schedulevisit' },
      { base: 'nav-churchevents' },
    ],
  },
  { key: 'profile', label: 'Profile', labelFrom: 'nav-profile', icon: 'profile', choices: [{ base: 'nav-profile' }] },
];

// The menu as the user sees it: base buttons shown as they are, or groups.
const ORDER = ['nav-home', 'nav-studio', 'g:sermons', 'g:library', 'g:admin', 'nav-community', 'nav-settings', 'nav-help', 'g:profile'];

// Default actions of the base buttons this module owns.
const BASE_ACTIONS = {
  'nav-home': () => showView('home'),
  'nav-sermons': () => showView('sermons'),
  'nav-studio': () => showView('studio'),
  'nav-reports': () => showView('reports'),
  'nav-community': () => showView('community'),
  'nav-help': () => {
    if (typeof window.hpOpen === 'function') callHook('hpOpen');
    else window.say('Help is not available in this version.');
  },
};

const nav = $('nav');
const built = [];        // groups that were built: {def, btn, bar, choices: [{def, el}]}
let openGroup = null;
let grouped = false;

const labelOf = (id) => {
  const b = $(id);
  if (!b) return '';
  const l = b.querySelector('.nl');
  return (l ? l.textContent : b.textContent).trim();
};

function fillIcon(btn, name) {
  const slot = btn.querySelector('.ni');
  if (slot && !slot.firstChild) slot.innerHTML = menuIcon(name);
}

function makeGroup(def) {
  const btn = document.createElement('button');
  btn.type = 'button';
  btn.className = 'nb ng';
  btn.id = 'navg-' + def.key;
  btn.title = def.tip || '';
  btn.innerHTML = '<span class="ni" aria-hidden="true"></span><span class="nl"></span>';
  btn.querySelector('.nl').textContent = def.labelFrom ? labelOf(def.labelFrom) || def.label : def.label;
  fillIcon(btn, def.icon);
  const bar = document.createElement('div');
  bar.className = 'navpop';
  bar.id = 'navbar-' + def.key;
  bar.setAttribute('role', 'menu');
  bar.setAttribute('aria-label', def.label);
  bar.hidden = true;
  bar.innerHTML = '<span class="navpop-ptr" aria-hidden="true"></span>';
  const choices = def.choices.map((c) => {
    const el = document.createElement('button');
    el.type = 'button';
    el.className = 'navc' + (c.notPhone ? ' not-phone' : '');
    el.id = 'navc-' + c.base;
    el.dataset.base = c.base;
    el.setAttribute('role', 'menuitem');
    el.tabIndex = -1;
    el.textContent = c.label || labelOf(c.base);
    bar.append(el);
    return { def: c, el };
  });
  if (!def.direct && choices.filter(choiceVisible).length > 1) {
    btn.setAttribute('aria-haspopup', 'menu');
    btn.setAttribute('aria-expanded', 'false');
    btn.setAttribute('aria-controls', bar.id);
  }
  const g = { def, btn, bar, choices };
  btn.addEventListener('click', (e) => groupClick(g, e.detail === 0));
  for (const c of choices) c.el.addEventListener('click', () => runChoice(c));
  bar.addEventListener('keydown', (e) => barKey(g, e));
  document.body.append(bar);
  return g;
}

const choiceVisible = (c) => !(c.def.notPhone && isPhoneDevice()) && !!$(c.def.base);
const visibleChoices = (g) => g.choices.filter(choiceVisible);

function groupClick(g, fromKeyboard) {
  if (g.def.direct) {
    closeBars();
    showView(g.def.direct);
    return;
  }
  const vis = visibleChoices(g);
  if (vis.length === 1) {
    runChoice(vis[0]);
    return;
  }
  if (openGroup === g) closeBars();
  else openBar(g, fromKeyboard);
}

function runChoice(c) {
  closeBars();
  const base = $(c.def.base);
  if (base) base.click();
  scheduleRefresh();
}

function openBar(g, fromKeyboard) {
  closeBars();
  openGroup = g;
  g.bar.hidden = false;
  g.btn.setAttribute('aria-expanded', 'true');
  g.btn.classList.add('open');
  positionBar(g);
  if (fromKeyboard) {
    const vis = visibleChoices(g);
    const target = vis.find((c) => c.el.classList.contains('on')) || vis[0];
    if (target) target.el.focus({ preventScroll: true });
  }
}

function positionBar(g) {
  const r = g.btn.getBoundingClientRect();
  const bar = g.bar;
  // Layout size: the opening animation scales the bar for a moment.
  const p = placeBar(
    { left: r.left, top: r.top, width: r.width, height: r.height },
    { width: bar.offsetWidth, height: bar.offsetHeight },
    { width: document.documentElement.clientWidth, height: window.innerHeight },
    document.documentElement.dir === 'rtl',
  );
  bar.style.left = p.left + 'px';
  bar.style.top = p.top + 'px';
  bar.dataset.side = p.side;
  if (p.pointer === null) bar.style.removeProperty('--ptr-x');
  else bar.style.setProperty('--ptr-x', p.pointer + 'px');
}

export function closeBars(refocus = false) {
  if (!openGroup) return;
  const g = openGroup;
  openGroup = null;
  g.bar.hidden = true;
  g.btn.setAttribute('aria-expanded', 'false');
  g.btn.classList.remove('open');
  if (refocus) g.btn.focus({ preventScroll: true });
}

function barKey(g, e) {
  const vis = visibleChoices(g).map((c) => c.el);
  const i = vis.indexOf(document.activeElement);
  let next = null;
  if (e.key === 'ArrowDown' || e.key === 'ArrowRight') next = vis[(i + 1) % vis.length];
  else if (e.key === 'ArrowUp' || e.key === 'ArrowLeft') next = vis[(i - 1 + vis.length) % vis.length];
  else if (e.key === 'Home') next = vis[0];
  else if (e.key === 'End') next = vis[vis.length - 1];
  else if (e.key === 'Tab') closeBars();
  if (next) {
    e.preventDefault();
    next.focus({ preventScroll: true });
  }
}

document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && openGroup) {
    e.preventDefault();
    e.stopPropagation();
    closeBars(true);
  }
}, true);

document.addEventListener('pointerdown', (e) => {
  if (!openGroup) return;
  const t = e.target;
  if (built.some((g) => g.bar.contains(t) || g.btn.contains(t))) return;
  closeBars();
}, true);
window.addEventListener('resize', () => closeBars());
document.addEventListener('scroll', () => closeBars(), true);
onModalChange(() => {
  closeBars();
  scheduleRefresh();
});
document.addEventListener('viewchange', () => scheduleRefresh());

// ---- active state ---------------------------------------------------------------

let refreshQueued = false;
let lastActive = null;

export function scheduleRefresh() {
  if (refreshQueued) return;
  refreshQueued = true;
  requestAnimationFrame(() => {
    refreshQueued = false;
    refreshActive();
  });
}

function bibleModeOn() {
  const lp = window.LibraryPage;
  if (!lp) return false;
  try {
    return typeof lp.isBibleMode === 'function' ? !!lp.isBibleMode() : !!lp.bibleMode;
  } catch {
    return false;
  }
}

const setOn = (el, on) => {
  if (el.classList.contains('on') !== on) el.classList.toggle('on', on);
};

function refreshActive() {
  const openNavs = new Set(openModals().map((d) => d.dataset.nav).filter(Boolean));
  const view = window.view;
  for (const id of ['nav-settings', 'nav-help']) {
    const b = $(id);
    if (b) setOn(b, openNavs.has(id));
  }
  for (const g of built) {
    const winOn = (c) => !c.def.view && (openNavs.has(c.def.base) || !!$(c.def.base)?.classList.contains('on'));
    const anyWin = g.choices.some(winOn);
    let groupOn = false;
    for (const c of g.choices) {
      const on = openNavs.has(c.def.base) || winOn(c) || (!anyWin && !!c.def.view && c.def.view === view);
      setOn(c.el, on);
      if (on) c.el.setAttribute('aria-current', 'true');
      else c.el.removeAttribute('aria-current');
      groupOn ||= on;
      if (!c.def.label) {
        const l = labelOf(c.def.base);
        if (l && c.el.textContent !== l) c.el.textContent = l;
      }
    }
    if (g.def.direct && g.def.direct === view) groupOn = true;
    if (g.def.key === 'library' && bibleModeOn()) groupOn = true;
    setOn(g.btn, groupOn);
    if (g.def.labelFrom) {
      const l = labelOf(g.def.labelFrom);
      const slot = g.btn.querySelector('.nl');
      if (l && slot.textContent !== l) slot.textContent = l;
    }
  }
  const active = visibleEntries().find((b) => b.classList.contains('on')) || null;
  if (active !== lastActive) {
    lastActive = active;
    if (active) centreInTabBar(active);
  }
  updateFades();
}

// ---- narrow-screen tab bar ----------------------------------------------------------

const FADE_PX = 32;
const wrap = $('navwrap');
const fadeL = wrap.querySelector('.nav-fade-l');
const fadeR = wrap.querySelector('.nav-fade-r');
const narrow = () => document.documentElement.clientWidth < WIDE;

function visibleEntries() {
  return [...nav.children].filter((el) => el.classList.contains('nb') && !el.hidden);
}

function updateFades() {
  const can = narrow();
  const left = nav.scrollLeft;
  const rest = nav.scrollWidth - nav.clientWidth - left;
  fadeL.classList.toggle('show', can && left > 4);
  fadeR.classList.toggle('show', can && rest > 4);
}

function centreInTabBar(btn) {
  if (!narrow() || document.documentElement.classList.contains('gd-on')) return;
  const nr = nav.getBoundingClientRect();
  const br = btn.getBoundingClientRect();
  const leftEdge = nr.left + (nav.scrollLeft > 4 ? FADE_PX : 0);
  const rightEdge = nr.right - (nav.scrollWidth - nav.clientWidth - nav.scrollLeft > 4 ? FADE_PX : 0);
  if (br.left >= leftEdge && br.right <= rightEdge) return;
  const target = nav.scrollLeft + (br.left + br.width / 2) - (nr.left + nr.width / 2);
  nav.scrollTo({ left: target, behavior: 'smooth' });
}

nav.addEventListener('scroll', updateFades, { passive: true });
window.addEventListener('resize', updateFades);
fadeL.addEventListener('click', () => nav.scrollBy({ left: -nav.clientWidth * 0.7, behavior: 'smooth' }));
fadeR.addEventListener('click', () => nav.scrollBy({ left: nav.clientWidth * 0.7, behavior: 'smooth' }));

// ---- menu over full-screen windows ----------------------------------------------------

function menuButtonAt(x, y) {
  return visibleEntries().find((b) => {
    const r = b.getBoundingClientRect();
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
  }) || null;
}

// Whether a menu entry stands for the window itself (Settings over Settings).
function standsFor(btn, dlg) {
  const id = dlg.dataset.nav;
  if (!id) return false;
  if (btn.id === id) return true;
  const g = built.find((x) => x.btn === btn);
  return !!g && g.choices.some((c) => c.def.base === id);
}

function unsavedHookFor(dlg) {
  const h = window.membersUnsaved;
  if (!h || typeof h !== 'object') return null;
  const d = typeof h.dialog === 'string' ? $(h.dialog) : h.dialog;
  return d === dlg ? h : null;
}

// Resolves true when the window may be closed.
async function mayLeave(dlg) {
  const h = unsavedHookFor(dlg);
  if (!h) return true;
  let dirty = false;
  try {
    dirty = typeof h.isDirty === 'function' && !!h.isDirty();
  } catch (e) {
    console.error(e);
  }
  if (!dirty) return true;
  const answer = await askUnsaved();
  if (answer === 'stay') return false;
  try {
    if (answer === 'save') return (await h.save()) === true;
    if (typeof h.discard === 'function') h.discard();
    return true;
  } catch (e) {
    console.error(e);
    return false;
  }
}

function closeWindow(dlg) {
  const hook = dlg.dataset.closeHook;
  if (hook && typeof window[hook] === 'function') callHook(hook, dlg);
  else dlg.close();
}

document.addEventListener('click', async (e) => {
  const dlg = e.target;
  if (!(dlg instanceof HTMLDialogElement) || !dlg.open || !dlg.hasAttribute('data-over-menu')) return;
  if (narrow() || dlg !== topModal()) return;
  const btn = menuButtonAt(e.clientX, e.clientY);
  if (!btn) return;
  e.preventDefault();
  e.stopPropagation();
  if (standsFor(btn, dlg)) return;
  if (!(await mayLeave(dlg))) return;
  closeWindow(dlg);
  if (!dlg.open) btn.click();
}, true);

// ---- building ---------------------------------------------------------------------------

export function navGroupFor(baseId) {
  const g = built.find((x) => x.choices.some((c) => c.def.base === baseId));
  return g ? g.btn : null;
}

function groupMenu() {
  if (grouped) return;
  grouped = true;
  for (const [id, act] of Object.entries(BASE_ACTIONS)) $(id)?.addEventListener('click', act);
  for (const b of nav.querySelectorAll('.nb')) fillIcon(b, b.dataset.icon);

  const keep = document.createElement('div');
  keep.className = 'nav-base';
  keep.hidden = true;
  const shown = [];
  for (const key of ORDER) {
    if (key.startsWith('g:')) {
      const def = GROUPS.find((g) => g.key === key.slice(2));
      if (def.notPhone && isPhoneDevice()) continue;
      const g = makeGroup(def);
      built.push(g);
      shown.push(g.btn);
    } else if ($(key)) {
      shown.push($(key));
    }
  }
  for (const b of [...nav.querySelectorAll('.nb')]) if (!shown.includes(b)) keep.append(b);
  nav.append(...shown, keep);
  nav.classList.add('grouped');

  // Base buttons change class or label: the active state and labels follow.
  new MutationObserver(scheduleRefresh).observe(nav, {
    subtree: true, attributes: true, attributeFilter: ['class'], characterData: true, childList: true,
  });
  refreshActive();
}

window.navGroupFor = navGroupFor;
window.tileIcon = tileIcon;

// After every other module has added its buttons.
if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', () => setTimeout(groupMenu, 0));
} else {
  setTimeout(groupMenu, 0);
}
