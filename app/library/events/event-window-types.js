// The event window's type list: the nine built-in types and the user's own types,
// each with a calendar colour; own types are added, renamed (merging with a type of
// the same name) and deleted across every event, with Undo.

import { h } from '../../shell/dom.js';
import { say, ask } from '../core/ui.js';
import { lib, committed, lsESave, snapDoc, restoreDocs, failReason } from '../core/store.js';
import { EVENT_TYPES, CUSTOM_ICON } from '../core/model.js';
import { ownKey } from '../calendar/calendar-logic.js';
import {
  SUGGESTED, OWN_COLOR, OWN_MAX, ownTypeList, typeFromName, renameOwn, deleteOwn, moveColor, renamedText, deletedText,
  deleteQuestion, typeSummary, collapse,
} from './event-window-logic.js';
import { colors, saveColors, call } from '../calendar/calendar-state.js';

const low = (s) => collapse(s).toLowerCase();
const REDRAW_MS = 120;
let redrawT = 0;

function redrawCalendarSoon() {
  clearTimeout(redrawT);
  redrawT = setTimeout(() => call('drawCal'), REDRAW_MS);
}

// Replaces events in the list ([before, after] pairs) and stores them; a write that
// fails puts the list back.
async function applyEvents(pairs) {
  const before = lib.eventList.slice();
  for (const [b, a] of pairs) {
    const i = lib.eventList.indexOf(b);
    if (i >= 0) lib.eventList[i] = a;
  }
  const ok = await committed(() => lsESave());
  if (!ok) {
    lib.eventList = before;
    lsESave();
  }
  call('render');
  return ok;
}

// onChange() after every tick; days() gives the run's days for the summary.
export function typesPanel({ onChange, days }) {
  const S = { ticked: new Set(), own: new Map(), added: [], renaming: '' };
  const summary = h('summary', { id: 'evTypeSum', class: 'ew-sum' });
  const builtins = h('div', { class: 'ew-tlist', role: 'group', 'aria-label': 'Built-in event types' });
  const ownList = h('div', { id: 'evOwnList', class: 'ew-tlist ew-own', role: 'group', 'aria-label': 'Your own event types' });
  const addIn = h('input', { type: 'text', id: 'evOwnAdd', maxlength: OWN_MAX, placeholder: 'Add your own event type…', 'aria-label': 'Add your own event type', autocomplete: 'off' });
  const addBtn = h('button', { type: 'button', id: 'evOwnAddBtn', class: 'btn', text: 'Add' });
  const el = h('details', { id: 'evTypes', class: 'ew-types' }, summary,
    h('div', { class: 'ew-tbody' }, builtins, ownList, h('div', { class: 'ew-addrow' }, addIn, addBtn)));

  function colorCtl(key, name, suggested) {
    const stored = colors()[key];
    const pick = h('input', { type: 'color', class: 'tc-pick' + (stored ? '' : ' unset'), value: stored || suggested, title: 'Calendar colour for ' + name, 'aria-label': 'Calendar colour for ' + name, 'data-ckey': key });
    const x = h('button', { type: 'button', class: 'tc-x', title: 'Remove colour', 'aria-label': 'Remove colour for ' + name, text: '×', hidden: !stored });
    pick.addEventListener('input', () => {
      const c = colors();
      c[key] = pick.value.toLowerCase();
      saveColors(c);
      pick.classList.remove('unset');
      x.hidden = false;
      redrawCalendarSoon();
    });
    x.addEventListener('click', () => {
      const c = colors();
      delete c[key];
      saveColors(c);
      pick.value = suggested;
      pick.classList.add('unset');
      x.hidden = true;
      call('drawCal');
    });
    return h('span', { class: 'tc' }, pick, x);
  }

  for (const t of EVENT_TYPES) {
    const box = h('input', { type: 'checkbox', 'data-key': t.key, id: 'evT_' + t.key });
    box.addEventListener('change', () => {
      if (box.checked) S.ticked.add(t.key); else S.ticked.delete(t.key);
      changed(t.key);
    });
    builtins.append(h('div', { class: 'ew-trow' },
      h('label', { class: 'ew-tl', for: box.id }, box, h('span', { class: 'ew-ti', text: t.icon }), h('span', { text: t.name })),
      h('span', { class: 'ew-tc', 'data-tc': t.key })));
  }

  function drawColors() {
    for (const t of EVENT_TYPES) builtins.querySelector(`[data-tc="${t.key}"]`).replaceChildren(colorCtl(t.key, t.name, SUGGESTED[t.key]));
  }

  function known() {
    return ownTypeList(lib.eventList, S.added);
  }

  function ownRow(name) {
    const on = S.own.has(low(name));
    if (S.renaming && low(S.renaming) === low(name)) {
      const input = h('input', { type: 'text', class: 'ew-rename', maxlength: OWN_MAX, value: name, 'aria-label': 'New name for ' + name });
      const done = () => { S.renaming = ''; drawOwn(); };
      const save = () => rename(name, input.value);
      input.addEventListener('keydown', (e) => {
        if (e.key === 'Enter') { e.preventDefault(); save(); }
        if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); done(); }
      });
      requestAnimationFrame(() => { input.focus(); input.select(); });
      return h('div', { class: 'ew-trow renaming' }, input,
        h('button', { type: 'button', class: 'icon-btn', title: 'Save the name', 'aria-label': 'Save the name', text: '✓', onclick: save }),
        h('button', { type: 'button', class: 'icon-btn', title: 'Cancel renaming', 'aria-label': 'Cancel renaming', text: '✕', onclick: done }));
    }
    const box = h('input', { type: 'checkbox', checked: on, 'data-own': name });
    box.addEventListener('change', () => {
      if (box.checked) S.own.set(low(name), name); else S.own.delete(low(name));
      changed('');
    });
    return h('div', { class: 'ew-trow' },
      h('label', { class: 'ew-tl' }, box, h('span', { class: 'ew-ti', text: CUSTOM_ICON }), h('span', { class: 'ew-tn', text: name })),
      h('span', { class: 'ew-tc' }, colorCtl(ownKey(name), name, OWN_COLOR),
        h('button', { type: 'button', class: 'icon-btn ew-ren', title: 'Rename', 'aria-label': 'Rename ' + name, text: '✎', onclick: () => { S.renaming = name; drawOwn(); } }),
        h('button', { type: 'button', class: 'icon-btn ew-del', title: 'Delete', 'aria-label': 'Delete ' + name, text: '🗑', onclick: () => remove(name) })));
  }

  function drawOwn() {
    ownList.replaceChildren(...known().map(ownRow));
  }

  function drawSummary() {
    const own = known().filter((n) => S.own.has(low(n)));
    summary.textContent = typeSummary(S.ticked, own, days());
  }

  function changed(key) {
    drawSummary();
    onChange(key);
  }

  function addTyped() {
    const r = typeFromName(addIn.value, known());
    addIn.value = '';
    if (!r) return;
    if (r.builtin) {
      S.ticked.add(r.builtin);
      builtins.querySelector(`[data-key="${r.builtin}"]`).checked = true;
      drawOwn();
      changed(r.builtin);
      return;
    }
    const name = r.own || r.added;
    if (r.added) S.added.push(name);
    S.own.set(low(name), name);
    drawOwn();
    changed('');
  }
  addBtn.addEventListener('click', addTyped);
  addIn.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); addTyped(); } });

  async function rename(oldName, text) {
    const list = known();
    const r = renameOwn(lib.eventList, list, oldName, text);
    if (r.noop) { S.renaming = ''; drawOwn(); return; }
    if (r.error) { say(r.error); return; }
    const before = { colors: colors(), own: new Map(S.own), added: S.added.slice() };
    const snaps = r.events.map(([b]) => snapDoc('events', b));
    let ok;
    try {
      ok = await applyEvents(r.events);
    } catch (e) {
      ok = false;
    }
    if (!ok) { say('Couldn’t rename it. ' + failReason(), null, 8000); return; }
    saveColors(moveColor(before.colors, oldName, r.name));
    S.added = S.added.filter((n) => low(n) !== low(oldName));
    if (!list.some((n) => low(n) === low(r.name))) S.added.push(r.name);
    if (S.own.has(low(oldName))) { S.own.delete(low(oldName)); S.own.set(low(r.name), r.name); }
    S.renaming = '';
    drawOwn();
    changed('');
    call('drawCal');
    say(renamedText(r.merged), () => undo(snaps, before), 8000);
  }

  async function remove(name) {
    const pairs = deleteOwn(lib.eventList, name);
    if (!(await ask(deleteQuestion(name, pairs.length)))) return;
    const before = { colors: colors(), own: new Map(S.own), added: S.added.slice() };
    const snaps = pairs.map(([b]) => snapDoc('events', b));
    let ok = true;
    if (pairs.length) {
      try { ok = await applyEvents(pairs); } catch { ok = false; }
    }
    if (!ok) { say('Couldn’t delete it. ' + failReason(), null, 8000); return; }
    const c = colors();
    delete c[ownKey(name)];
    saveColors(c);
    S.added = S.added.filter((n) => low(n) !== low(name));
    S.own.delete(low(name));
    drawOwn();
    changed('');
    call('drawCal');
    say(deletedText(pairs.length), () => undo(snaps, before), 8000);
  }

  // Puts back the events, both colours and the ticks ("Restored." or "Couldn’t undo that.").
  async function undo(snaps, before) {
    const ok = snaps.length ? await restoreDocs(snaps) : true;
    if (!ok) return;
    saveColors(before.colors);
    S.own = before.own;
    S.added = before.added;
    drawOwn();
    drawColors();
    changed('');
    call('drawCal');
    if (!snaps.length) say('Restored.');
  }

  // Closes on a tap elsewhere in its window and on Esc (which then leaves the window
  // open); a question or message over the window leaves it as it is.
  document.addEventListener('pointerdown', (e) => {
    if (!el.open || el.contains(e.target) || !(e.target instanceof Element)) return;
    const win = el.closest('dialog');
    if (win && (!win.contains(e.target) || e.target.closest('#toast'))) return;
    el.open = false;
  });
  el.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && el.open && !e.defaultPrevented) { e.preventDefault(); e.stopPropagation(); el.open = false; summary.focus(); }
  });

  return {
    el,
    // ticks from an event; extra: own type names to offer
    setFrom(ev, { visit = false } = {}) {
      S.ticked = new Set(EVENT_TYPES.filter((t) => ev && ev[t.key] === true).map((t) => t.key));
      if (visit) S.ticked.add('visit');
      S.own = new Map();
      S.added = [];
      S.renaming = '';
      for (const n of (ev && Array.isArray(ev.custom_types) ? ev.custom_types : [])) { const v = collapse(n); if (v) S.own.set(low(v), v); }
      for (const b of builtins.querySelectorAll('[data-key]')) b.checked = S.ticked.has(b.dataset.key);
      el.open = false;
      drawColors();
      drawOwn();
      drawSummary();
    },
    // a sermon's default types: built-ins ticked, own ones in an existing spelling or added
    tickDefaults(evt) {
      for (const t of EVENT_TYPES) if (evt && evt[t.key] === true) S.ticked.add(t.key);
      for (const n of (evt && Array.isArray(evt.custom_types) ? evt.custom_types : [])) {
        const r = typeFromName(n, known());
        if (!r) continue;
        if (r.builtin) { S.ticked.add(r.builtin); continue; }
        const name = r.own || r.added;
        if (r.added) S.added.push(name);
        S.own.set(low(name), name);
      }
      for (const b of builtins.querySelectorAll('[data-key]')) b.checked = S.ticked.has(b.dataset.key);
      drawOwn();
      drawSummary();
    },
    has: (key) => S.ticked.has(key),
    any: () => S.ticked.size > 0 || S.own.size > 0,
    flags() {
      const out = {};
      for (const k of S.ticked) out[k] = true;
      const own = [...S.own.values()];
      if (own.length) out.custom_types = own;
      return out;
    },
    drawSummary,
    close() { el.open = false; },
  };
}
