// The sermon window's rules without the page: the form snapshot and its draft copy,
// cleaning and checking of the three link fields, topics and default event types,
// the section previews, the occasions list, the status line, and building the record
// that a save writes. Pure: no DOM, no window.

import { EVENT_TYPES, STATUSES, evFlags } from '../core/model.js';
import { cleanLink } from '../core/links.js';

// ---- form snapshot -------------------------------------------------------------------

const TEXT_FIELDS = ['title', 'ds', 'scr', 'gd', 'lp', 'pp', 'sr', 'hy', 'nt', 'rf'];
export const SNAP_FIELDS = [...TEXT_FIELDS, 'cats', 'st', 'sel', 'extra', 'cm'];

const str = (v) => (typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v));
const strs = (v) => (Array.isArray(v) ? v.filter((x) => typeof x === 'string') : []);
export const statusKey = (v) => (Object.prototype.hasOwnProperty.call(STATUSES, v) ? v : 'progress');

// Any object (the live form, or a draft read back from storage) as a snapshot with
// every field in its fixed order and type.
export function normSnap(x) {
  const o = x && typeof x === 'object' ? x : {};
  const out = {};
  for (const k of TEXT_FIELDS) out[k] = str(o[k]);
  out.cats = strs(o.cats);
  out.st = statusKey(o.st);
  out.sel = [...new Set(strs(o.sel))].sort();
  out.extra = strs(o.extra);
  out.cm = typeof o.cm === 'string' ? o.cm : o.cm === undefined || o.cm === null ? '' : JSON.stringify(o.cm);
  return out;
}

export const snapText = (f) => JSON.stringify(normSnap(f));
export const isDirty = (f, baseText) => snapText(f) !== baseText;

// ---- draft store -----------------------------------------------------------------------

export const DRAFT_KEY = 'sermon_draft_v1';
export const draftKeyOf = (sermon) => (sermon && sermon.id ? String(sermon.id) : 'new');

export function readDrafts(storage) {
  try {
    const v = JSON.parse(storage.getItem(DRAFT_KEY) || 'null');
    if (!v || typeof v !== 'object' || Array.isArray(v)) return {};
    const out = {};
    for (const [k, d] of Object.entries(v)) {
      if (d && typeof d === 'object' && d.f && typeof d.f === 'object') {
        out[k] = { at: Number.isFinite(d.at) ? d.at : 0, f: normSnap(d.f) };
      }
    }
    return out;
  } catch {
    return {};
  }
}

function writeDrafts(storage, all) {
  try {
    if (Object.keys(all).length) storage.setItem(DRAFT_KEY, JSON.stringify(all));
    else storage.removeItem(DRAFT_KEY);
    return true;
  } catch {
    return false; // storage full or blocked: the window goes on without a copy
  }
}

export function writeDraft(storage, key, f, at) {
  const all = readDrafts(storage);
  all[key] = { at, f: normSnap(f) };
  return writeDrafts(storage, all);
}

export function dropDraft(storage, key) {
  const all = readDrafts(storage);
  if (!(key in all)) return true;
  delete all[key];
  return writeDrafts(storage, all);
}

export const draftFor = (storage, key) => readDrafts(storage)[key] || null;
export const anyDraft = (storage) => Object.keys(readDrafts(storage)).length > 0;

// ---- link fields -----------------------------------------------------------------------

export const LINK_MSG = {
  lp: 'Use the full path, like C:\\Sermons\\file.docx',
  gd: 'Use a Google Drive link that starts with https://',
  pp: 'For the PowerPoint slides use a web link (https://…) or the full path, like C:\\Sermons\\slides.pptx',
};

// Cleans the three link fields and checks them in the order local path, Drive link,
// slides. Returns the cleaned values, and the first bad field with its message.
export function checkLinks({ lp, gd, pp }) {
  const r = { lp: cleanLink('local', lp), gd: cleanLink('drive', gd), pp: cleanLink('ppt', pp) };
  const values = { lp: r.lp.text, gd: r.gd.text, pp: r.pp.text };
  for (const k of ['lp', 'gd', 'pp']) {
    if (!r[k].ok) return { ok: false, values, bad: k, msg: LINK_MSG[k] };
  }
  return { ok: true, values };
}

// ---- texts of the form -----------------------------------------------------------------

export function splitSeries(text) {
  const out = [];
  for (const part of str(text).split(/[,;]/)) {
    const v = part.trim();
    if (v && !out.includes(v)) out.push(v);
  }
  return out;
}

export const hymnLines = (text) => str(text).split(/\r\n|\r|\n/).map((l) => l.trim()).filter(Boolean);
export const oneLine = (text) => str(text).replace(/\s+/g, ' ').trim();
const ci = (s) => str(s).trim().toLowerCase();

// ---- topics ----------------------------------------------------------------------------

// Every known topic name, unique ignoring case (the first spelling met wins), in
// locale order.
export function topicNames({ cats = [], sermons = [], stories = [], chosen = [] }, collator = new Intl.Collator()) {
  const seen = new Map();
  const meet = (n) => {
    const v = str(n).trim();
    if (v && !seen.has(v.toLowerCase())) seen.set(v.toLowerCase(), v);
  };
  for (const c of cats) meet(c && c.name);
  for (const s of sermons) for (const n of strs(s && s.cats)) meet(n);
  for (const s of stories) for (const n of strs(s && s.cats)) meet(n);
  for (const n of chosen) meet(n);
  return [...seen.values()].sort(collator.compare);
}

export const hasName = (list, name) => list.some((x) => ci(x) === ci(name));

// Chooses a typed topic: an existing name in its existing spelling, a new one with
// its first letter in upper case. Gives the new chosen list.
export function addTopic(chosen, known, text) {
  const v = oneLine(text);
  if (!v || hasName(chosen, v)) return chosen;
  const existing = known.find((n) => ci(n) === ci(v));
  return [...chosen, existing || v.charAt(0).toUpperCase() + v.slice(1)];
}

export function toggleTopic(chosen, name) {
  return hasName(chosen, name) ? chosen.filter((n) => ci(n) !== ci(name)) : [...chosen, name];
}

// ---- default event types -------------------------------------------------------------

export const OFFERED_TYPES = EVENT_TYPES.filter((t) => t.key !== 'visit');
export const OWN_MAX = 40;

export function selFromEvt(evt) {
  const o = evt && typeof evt === 'object' ? evt : {};
  const sel = EVENT_TYPES.filter((t) => o[t.key] === true).map((t) => t.key);
  for (const n of strs(o.custom_types)) if (n.trim()) sel.push('c:' + n.trim());
  return [...new Set(sel)];
}

export function evtFromSel(sel) {
  const raw = { custom_types: [] };
  for (const k of sel) {
    if (k.startsWith('c:')) raw.custom_types.push(k.slice(2));
    else raw[k] = true;
  }
  return evFlags(raw);
}

// Own type names for the check boxes: the chosen ones first (so a chosen spelling is
// the one shown), then those of events and sermons and the ones added here; unique
// ignoring case, sorted.
export function ownTypes({ sel = [], extra = [], events = [], sermons = [] }, collator = new Intl.Collator()) {
  const seen = new Map();
  const meet = (n) => {
    const v = str(n).trim();
    if (v && !seen.has(v.toLowerCase())) seen.set(v.toLowerCase(), v);
  };
  for (const k of sel) if (k.startsWith('c:')) meet(k.slice(2));
  for (const e of events) for (const n of strs(e && e.custom_types)) meet(n);
  for (const s of sermons) for (const n of strs(s && s.evt && s.evt.custom_types)) meet(n);
  for (const n of extra) meet(n);
  return [...seen.values()].sort(collator.compare);
}

// The "Add your own event type…" box: a built-in name ticks that type, an existing
// own type is ticked in its spelling, anything else becomes a new own type.
export function addEventType({ sel, extra }, text, own) {
  const v = oneLine(text).slice(0, OWN_MAX).trim();
  if (!v) return { sel, extra };
  const builtin = OFFERED_TYPES.find((t) => ci(t.name) === ci(v));
  if (builtin) return { sel: sel.includes(builtin.key) ? sel : [...sel, builtin.key], extra };
  const existing = own.find((n) => ci(n) === ci(v));
  const name = existing || v;
  const key = 'c:' + name;
  return {
    sel: sel.some((k) => k.startsWith('c:') && ci(k.slice(2)) === ci(name)) ? sel : [...sel, key],
    extra: existing || hasName(extra, name) ? extra : [...extra, name],
  };
}

export function typeNames(sel, own) {
  const names = OFFERED_TYPES.filter((t) => sel.includes(t.key)).map((t) => t.name);
  for (const n of own) if (sel.includes('c:' + n)) names.push(n);
  return names;
}

// ---- previews, occasions, status line ------------------------------------------------

export const countText = (n, one, many = one + 's') => n + ' ' + (n === 1 ? one : many);

export function previews(f, ownNames = []) {
  const n = hymnLines(f.hy).length;
  return {
    scr: oneLine(f.scr),
    sr: oneLine(f.sr),
    cats: strs(f.cats).join(', '),
    evt: typeNames(strs(f.sel), ownNames).join(', '),
    hy: n ? countText(n, 'hymn') : '',
    nt: oneLine(f.nt),
    gd: f.gd ? 'linked' : '',
    lp: f.lp ? 'linked' : '',
    pp: f.pp ? 'linked' : '',
  };
}

// Dated entries newest first, then the undated ones in their order.
export function occasionRows(preached) {
  const list = Array.isArray(preached) ? preached.filter((e) => e && typeof e === 'object') : [];
  const dated = list.filter((e) => e.date).sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
  return [...dated, ...list.filter((e) => !e.date)];
}

export const occasionsHead = (n) => (n ? countText(n, 'occasion') : '');

export const DIRTY_LINE = '● Changes are saved when you close this window. A backup copy is kept meanwhile.';

// {kind, text}: kind is "saving", "error", "dirty", "saved", "new" or "" (nothing).
export function statusLine({ saving, error, dirty, sermon, fmtWhen }) {
  if (saving) return { kind: 'saving', text: 'Saving…' };
  if (error) return { kind: 'error', text: error };
  if (dirty) return { kind: 'dirty', text: DIRTY_LINE };
  if (!sermon) return { kind: 'new', text: 'New sermon — not saved yet.' };
  if (Number.isFinite(sermon.updated)) return { kind: 'saved', text: 'Last saved: ' + fmtWhen(sermon.updated) };
  return { kind: '', text: '' };
}

export const closeMsg = (msg) => '⚠ ' + msg + ' Fix it to close this window, or use Discard changes.';
export const TITLE_NEEDED = '⚠ The sermon needs a title. Add one to close this window, or use Discard changes.';
export const notSavedLine = (reason) => '⚠ NOT SAVED. ' + reason + ' Your edits are still here and a backup copy is kept; close the window again to retry.';
export const notSavedMsg = (reason) => 'Couldn’t save. ' + reason + '\nYour changes have NOT been saved yet. They are still open here.';

// ---- the saved record ------------------------------------------------------------------

// Fields the window writes; every other field of the stored record is carried over.
const WRITTEN = new Set(['id', 'title', 'desc', 'cats', 'series', 'scripture', 'storyId', 'kidsTitle', 'kidsNotes',
  'hymns', 'notes', 'reflections', 'sstat', 'preached', 'drive', 'local', 'ppt', 'evt', 'updated', '_raw']);

// `prev` is the sermon as the list holds it now (nothing for a new one); `form` the
// cleaned values. Fields of other features (auto, cmFrom, comm, studio, and any a
// later version adds) stay as they are.
export function buildRecord({ id, prev, form, now }) {
  const p = prev && typeof prev === 'object' ? prev : null;
  const raw = p ? (Array.isArray(p._raw) ? p._raw : Array.isArray(p.preached) ? p.preached : []) : [];
  const rec = {
    id,
    title: str(form.title).trim(),
    desc: str(form.desc).trim(),
    cats: strs(form.cats).slice(),
    series: splitSeries(form.series),
    scripture: str(form.scripture).trim(),
    storyId: p && typeof p.storyId === 'string' ? p.storyId : '',
    kidsTitle: '',
    kidsNotes: '',
    hymns: hymnLines(form.hymns),
    notes: str(form.notes).trim(),
    reflections: str(form.reflections).trim(),
    sstat: statusKey(form.sstat),
    preached: raw.map((e) => ({ ...e })),
    drive: str(form.drive),
    local: str(form.local),
  };
  if (form.ppt) rec.ppt = str(form.ppt);
  rec.evt = evFlags(form.evt);
  if (p) {
    for (const k of Object.keys(p)) {
      if (WRITTEN.has(k) || k in rec) continue;
      if (k === 'studio' && (!p.studio || typeof p.studio !== 'object' || Array.isArray(p.studio))) continue;
      rec[k] = p[k];
    }
  }
  rec.updated = now;
  rec._raw = rec.preached.map((e) => ({ ...e }));
  return rec;
}

// A new sermon's id: a random UUID, else the current time in milliseconds.
export function newSermonId(crypto, now) {
  if (crypto && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return String(now);
}
