// The seven views and the switch between them. `view` (page-wide) is the current
// view's name; showView(name) switches, calling the modules' enter and leave hooks
// when they exist: stuEnter/stuLeave, rptEnter/rptLeave, admEnter, libEnter,
// cmEnter; then tipSync and fitCal. After a switch the document gets a
// "viewchange" event (detail: {from, to}).
import { $ } from './page.js';

export const VIEWS = ['home', 'sermons', 'studio', 'reports', 'admin', 'library', 'community'];
const ENTER = { studio: 'stuEnter', reports: 'rptEnter', admin: 'admEnter', library: 'libEnter', community: 'cmEnter' };
// Menu buttons that stand for a view directly.
export const VIEW_BUTTON = { home: 'nav-home', sermons: 'nav-sermons', studio: 'nav-studio', reports: 'nav-reports', community: 'nav-community' };

window.view = 'home';

// A hook that throws must not stop the switch or the hooks after it.
export function callHook(name, ...args) {
  const f = window[name];
  if (typeof f !== 'function') return undefined;
  try {
    return f(...args);
  } catch (e) {
    console.error(name + ' failed', e);
    return undefined;
  }
}

export function showView(name) {
  if (!VIEWS.includes(name)) {
    console.warn('showView: no view named ' + name);
    return;
  }
  const from = window.view;
  if (from === 'reports' && name !== 'reports') callHook('rptLeave');
  if (from === 'studio' && name !== 'studio') callHook('stuLeave');

  window.view = name;
  document.body.dataset.view = name;
  $('calhead').hidden = name !== 'home';
  $('appbar').hidden = name !== 'home';
  for (const v of VIEWS) $('view-' + v).hidden = v !== name;

  for (const [v, id] of Object.entries(VIEW_BUTTON)) {
    const b = $(id);
    if (b) b.classList.toggle('on', v === name);
  }

  if (ENTER[name]) callHook(ENTER[name]);

  window.scrollTo(0, 0);
  $('main').scrollTop = 0;

  callHook('tipSync');
  callHook('fitCal');
  document.dispatchEvent(new CustomEvent('viewchange', { detail: { from, to: name } }));
}

window.showView = showView;
showView('home');
