// What the calendar's screens share: the shown month, the calendar type and view
// ("tv_cal_full_v1", "tv_cal_mode_v1"), the type colours ("evt_colors_v1"), the
// church events module (`churchEvents`, read only through presence tests), lookups
// of churches, sermons, series and stories by id, and small page helpers.

import { lib } from '../core/store.js';
import { isoD } from '../core/dates.js';
import { fullCalendar, effectiveView, readColors, viewOf } from './calendar-logic.js';

export const KEYS = Object.freeze({ full: 'tv_cal_full_v1', mode: 'tv_cal_mode_v1', colors: 'evt_colors_v1', church: 'tv_church_events_v1' });

const now = new Date();
// y, m0: the shown month; hl: a date to highlight; focus: the cell with the keyboard focus.
export const cal = { y: now.getFullYear(), m0: now.getMonth(), hl: '', focus: '', showGrid: false };

export const today = () => isoD(new Date());
export const fn = (name) => (typeof window[name] === 'function' ? window[name] : null);

export function call(name, ...args) {
  const f = fn(name);
  if (!f) return undefined;
  try { return f(...args); } catch (e) { console.error(e); return undefined; }
}

const store = () => { try { return window.localStorage || null; } catch { return null; } };

export function readKey(key) {
  try { const s = store(); return s ? s.getItem(key) : null; } catch { return null; }
}

// Stores one key; false (after telling the user) when the browser refused.
export function writeKey(key, value) {
  try {
    const s = store();
    if (!s) throw new Error('no storage');
    if (value === null) s.removeItem(key); else s.setItem(key, value);
    return true;
  } catch {
    call('say', 'This browser did not let the app save that setting. It applies now but will be lost when the app restarts.', null, 6000);
    return false;
  }
}

// ---- church events -------------------------------------------------------------------

export const churchModule = () => {
  const m = window.churchEvents;
  return m && typeof m === 'object' ? m : null;
};

// The church events, or none when the module is missing or cannot read them.
export function churchEventList() {
  const m = churchModule();
  if (!m) return [];
  try {
    const r = typeof m.list === 'function' ? m.list() : m.list;
    return Array.isArray(r) ? r.filter((x) => x && typeof x === 'object') : [];
  } catch {
    return [];
  }
}

// ---- type and view ---------------------------------------------------------------------

// The church data set is read only when no type is stored; the answer is kept while
// both texts stay the same.
let fullMemo = { a: undefined, b: undefined, v: false };
export function isFull() {
  const a = readKey(KEYS.full);
  if (a === '1' || a === '0') return a === '1';
  const b = readKey(KEYS.church);
  if (fullMemo.a !== a || fullMemo.b !== b) fullMemo = { a, b, v: fullCalendar(a, b) };
  return fullMemo.v;
}
export const storedView = () => viewOf(readKey(KEYS.mode));
export const curView = () => effectiveView(isFull(), !!churchModule(), readKey(KEYS.mode));
export const churchOn = () => curView() !== 'p';

// ---- colours ---------------------------------------------------------------------------

export const colors = () => readColors(readKey(KEYS.colors));
export const saveColors = (c) => writeKey(KEYS.colors, JSON.stringify(c));

// ---- lookups -----------------------------------------------------------------------------

// Maps by id, built once per drawing; `look` serves the model's event operations.
export function lookups() {
  const by = (list) => {
    const m = new Map();
    for (const r of list) if (r && !m.has(r.id)) m.set(r.id, r);
    return m;
  };
  const churches = by(lib.churchList);
  const sermons = by(lib.sermons);
  const series = by(lib.seriesList);
  const stories = by(lib.storyList);
  return {
    churches, sermons, series, stories,
    look: { sermon: (id) => sermons.get(id), series: (id) => series.get(id), church: (id) => churches.get(id) },
    churchName: (ev) => { const c = ev && ev.church_id ? churches.get(ev.church_id) : null; return c ? String(c.name || '') : ''; },
  };
}

// ---- page helpers ---------------------------------------------------------------------------

export const fmtDate = (iso) => (fn('fmtDate') ? window.fmtDate(iso) : iso);
export const isPhone = () => !!call('isPhoneDevice');
export const textSize = () => { const f = Number(window.cfg && window.cfg.fs); return Number.isFinite(f) && f > 0 ? f : 1; };
export const anyModalOpen = () => !!document.querySelector('dialog[open]');

// The member screens refresh their list of calendar visits after a change.
export function tellMembers() {
  const m = window.MembersUI;
  if (m && typeof m.syncCalendarVisits === 'function') {
    try { Promise.resolve(m.syncCalendarVisits({ force: true })).catch(() => {}); } catch { /* ignore */ }
  }
}
