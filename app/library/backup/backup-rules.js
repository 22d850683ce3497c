// Record rules the backup, the spreadsheet export and the import share: event types,
// the type signature of an occasion, event length, planning fields and colours.
// Pure module.

import { EVENT_TYPES, evFlags, evDays, cleanPlanning } from '../core/model.js';
import { isObj, plural } from '../../shell/util.js';

export { plural };

export { EVENT_TYPES, evFlags, evDays };

export const PALETTE = ['#7a3b2e', '#2f6b5a', '#3b6ea5', '#b58a3c', '#7b4a9c', '#c0572b', '#2e8b9a', '#6b7280'];
export const SERMON_STATUS = ['progress', 'ready', 'revise', 'archived'];

const str = (v) => (v === undefined || v === null ? '' : String(v));
export const trimS = (v) => str(v).trim();
export const lowKey = (v) => trimS(v).toLowerCase();

// Names of the types of a set: built-in ones in table order, then the own types.
export function typeNames(set) {
  const f = evFlags(set);
  return [...EVENT_TYPES.filter((t) => f[t.key]).map((t) => t.name), ...(f.custom_types || [])];
}

// Names read from a sheet -> a type set. "Preaching" is the absence of types.
export function typesFromNames(names) {
  const set = {};
  const own = [];
  for (const raw of names) {
    const n = trimS(raw);
    if (!n) continue;
    const low = n.toLowerCase();
    const t = EVENT_TYPES.find((x) => x.name.toLowerCase() === low || x.key === low);
    if (t) set[t.key] = true;
    else if (low !== 'preaching') own.push(n);
  }
  set.custom_types = own;
  return evFlags(set);
}

// Sorted keys of all the types of an event, own types as "c:" + name.
export function typeSig(ev) {
  const f = evFlags(ev);
  const keys = EVENT_TYPES.filter((t) => f[t.key]).map((t) => t.key);
  for (const n of f.custom_types || []) keys.push('c:' + n);
  return keys.sort().join('|');
}

export const isVisit = (ev) => !!ev && ev.visit === true;
export const whoOf = (ev) => (ev && isObj(ev.visit_info) ? trimS(ev.visit_info.who) : '');

const PLANNING = ['title', 'endDate', 'time', 'location', 'inCharge', 'keyInfo'];

// Only the cleaned planning fields of a record from outside.
export function planningOf(src) {
  const s = isObj(src) ? src : {};
  const only = {};
  for (const k of PLANNING) if (k in s) only[k] = s[k];
  return cleanPlanning(only);
}

export function projectColor(c) {
  return typeof c === 'string' && /^#[0-9a-fA-F]{6}$/.test(c) ? c : PALETTE[0];
}

