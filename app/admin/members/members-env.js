// Page-wide services the Members screens use, each looked up when it is needed, so a
// module that is missing (or loads later) never breaks these screens.
import { todayStr } from './members-rules.js';
import { liveChurches } from './members-view.js';

const fn = (name) => (typeof window[name] === 'function' ? window[name] : null);

export const db = () => window.MembersDB;

export const today = () => todayStr();

// Messages with an Undo stay 6 seconds.
export function say(message, undo, ms) {
  const s = fn('say');
  if (s) s(message, undo, ms ?? (undo ? 6000 : undefined));
  else {
    const line = document.getElementById('mem-status');
    if (line) line.textContent = message;
  }
}

export function ask(question, label) {
  const a = fn('ask');
  return a ? Promise.resolve(a(question, label)) : Promise.resolve(window.confirm(question));
}

export const failText = (e) => (e && e.userMessage) || 'Something went wrong.';

// The calendar's event list, or null while the calendar does not exist.
export const events = () => (Array.isArray(window.eventList) ? window.eventList : null);
export const eventsLoaded = () => window.loadedE === true;

export const churches = () => liveChurches(window.churchList)
  .slice().sort((a, b) => a.name.localeCompare(b.name, undefined, { sensitivity: 'base' }));

export const isPhone = () => !!(fn('isPhoneDevice') && window.isPhoneDevice());

export async function defaultChurch() {
  const d = window.membersDefaultChurch;
  try {
    const v = typeof d === 'function' ? await d() : d;
    return v && typeof v === 'object' && v.id ? { id: String(v.id), name: String(v.name || '').trim() } : null;
  } catch {
    return null;
  }
}

// Finds a church by name or adds it; resolves with its id, or '' when churches are missing.
export async function ensureChurch(name) {
  const f = fn('ensureChurch');
  if (!f) return '';
  const id = await f(name, '');
  if (fn('render')) { try { window.render(); } catch { /* the church list redraws on its own later */ } }
  return id || '';
}

export const canAddChurch = () => !!fn('ensureChurch');

// A PIN is set and Members was not unlocked in this page: no member may show.
export const locked = () => !!(fn('membersLocked') && window.membersLocked());

// The PIN gate; true when Members may open.
export async function unlock() {
  const g = fn('membersGate');
  if (!g) return !locked();
  try { return (await g()) === true; } catch { return false; }
}

// This browser's key-value storage: null when a key cannot be read, false when a write
// (or a removal, value null) was refused.
const local = () => { try { return window.localStorage || null; } catch { return null; } };
export const readLocal = (k) => { try { return local()?.getItem(k) ?? null; } catch { return null; } };
export function writeLocal(k, v) {
  try {
    const s = local();
    if (!s) return false;
    if (v === null) s.removeItem(k); else s.setItem(k, v);
    return true;
  } catch {
    return false;
  }
}
