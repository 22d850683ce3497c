// The library redraw (`render`) and the library's start routine.
//
// render runs after every change to the library. Its steps, in order, and the
// optional page-wide hooks of other modules each step calls when present:
//   1. rebuild the preached histories
//   2. the Calendar page: drawCal(), drawUpcoming(), then every onRender('calendar', fn)
//      (to-do list, global search)
//   3. schedule the one-time move, weeklyListCheck() 500 ms after the first redraw
//      with churches and events loaded and backupReminderCheck() 700 ms after the
//      first such redraw with sermons
//   4. the church name list: <datalist id="churchNames"> for boxes that ask for a church
//   5. open windows: Churches here, then every onRender('windows', fn)
//   6. searchSermons(sermons) gives the matching sermons (it also refills its
//      drop-downs, chips and badge); searchActive() tells whether a search or filter
//      is set; the result is sorted
//   7. the count line
//   8. the current page of cards, each with searchMsBox(sermon) when that gives a
//      box, then searchHighlight(listElement)
//   9. fit the page size to the screen
// listFirstPage() sends the list back to page 1 (a changed search or filter).
// renderList() runs steps 6 to 9 alone, for a change of search, filter or sort: the
// library itself did not change, so what steps 1 to 5 draw stays as it is.
// A failing hook is logged and the redraw goes on.

import { lib, hooks, rebuildAll, lsLoad, onDbError, failReason, migrate, needsMove } from './store.js';
import { sortSermons } from '../sermons/list-logic.js';
import { drawSermons, sv } from '../sermons/sermons-view.js';
import { drawChurches, churchesOpen } from '../sermons/churches.js';
import { h } from '../../shell/dom.js';
import { say } from './ui.js';

const stages = { calendar: [], windows: [] };

export function onRender(stage, fn) {
  if (stages[stage] && typeof fn === 'function') stages[stage].push(fn);
}

const collator = new Intl.Collator();
let migrateTimer = 0;
let backupScheduled = false;
let weeklyScheduled = false;

function guard(fn) {
  try { fn(); } catch (e) { console.error(e); }
}

function callHook(name, ...args) {
  const f = window[name];
  if (typeof f !== 'function') return undefined;
  try { return f(...args); } catch (e) { console.error(e); return undefined; }
}

function schedule() {
  if (lib.loadedS && lib.loadedC && lib.loadedE && !lib.migrating && lib.migrateFails < 2 && !migrateTimer && needsMove()) {
    migrateTimer = setTimeout(() => { migrateTimer = 0; migrate(); }, 400);
  }
  // After the weekly list's check, which it waits for: scheduled later from the same
  // moment or after it, the reminder can never open first and hide the list.
  if (!backupScheduled && lib.sermons.length && lib.loadedC && lib.loadedE) {
    backupScheduled = true;
    setTimeout(() => callHook('backupReminderCheck'), 700);
  }
  if (!weeklyScheduled && lib.loadedC && lib.loadedE) {
    weeklyScheduled = true;
    setTimeout(() => callHook('weeklyListCheck'), 500);
  }
}

// Distinct names of church records and of preached histories, in plain character order.
export function churchNameList() {
  const set = new Set();
  for (const c of lib.churchList) if (c && c.name) set.add(c.name);
  for (const s of lib.sermons) for (const e of (s && Array.isArray(s.preached) ? s.preached : [])) if (e && e.church) set.add(e.church);
  return [...set].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

function fillChurchNames(names) {
  let dl = document.getElementById('churchNames');
  if (!dl) {
    dl = h('datalist', { id: 'churchNames' });
    document.body.append(dl);
  }
  const key = names.join('\u0001');
  if (dl.dataset.key === key) return;
  dl.dataset.key = key;
  dl.replaceChildren(...names.map((n) => h('option', { value: n })));
}

// The whole library in the current sort, kept until the next full redraw: while
// only the search changes, the matches are picked from it in order instead of being
// sorted again on every keystroke.
const sorted = { list: [], src: null, sort: '', gen: -1 };
let gen = 0; // counts full redraws

function sortedMatches(matches, whole, active) {
  const fresh = sorted.gen === gen && sorted.src === lib.sermons && sorted.sort === sv.sort;
  // a full redraw during a search sorts only the matches (usually far fewer)
  if (!fresh && whole && active) return sortSermons(matches.filter(Boolean), sv.sort, collator);
  if (!fresh) {
    sorted.list = sortSermons(lib.sermons.filter(Boolean), sv.sort, collator);
    sorted.src = lib.sermons;
    sorted.sort = sv.sort;
    sorted.gen = gen;
  }
  if (matches === lib.sermons) return sorted.list;
  const hit = new Set(matches);
  return sorted.list.filter((s) => hit.has(s));
}

// Steps 6 to 9.
function drawListStep(whole) {
  guard(() => {
    let matches = lib.sermons;
    if (typeof window.searchSermons === 'function') {
      const r = callHook('searchSermons', lib.sermons);
      if (Array.isArray(r)) matches = r;
    }
    const active = !!callHook('searchActive');
    drawSermons(sortedMatches(matches, whole, active), lib.sermons.length, active);
  });
}

export function renderList() {
  drawListStep(false);
}

export function render() {
  gen++;
  guard(rebuildAll);
  guard(() => {
    callHook('drawCal');
    callHook('drawUpcoming');
    for (const f of stages.calendar) guard(f);
  });
  guard(schedule);
  guard(() => fillChurchNames(churchNameList()));
  guard(() => {
    if (churchesOpen()) drawChurches();
    for (const f of stages.windows) guard(f);
  });
  drawListStep(true);
}

// Start: keep storage, draw once empty, load everything, draw again.
export function startLibrary() {
  try {
    if (navigator.storage && typeof navigator.storage.persist === 'function') navigator.storage.persist().catch(() => {});
  } catch { /* not offered */ }
  if (window.LocalDB) window.LocalDB.onError = onDbError;
  render();
  return lsLoad().catch((e) => {
    console.error(e);
    say(failReason(e), null, 8000);
    hooks.render();
  });
}
