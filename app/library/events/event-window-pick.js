// A search box that picks one record from a list (church, sermon, story): typing
// clears the choice and lists, under the box, the first 8 records whose label and
// second line hold every typed word. Only a picked record counts.

import { h } from '../../shell/dom.js';
import { allWords, queryWords } from '../search/search-words.js';

export const PICK_MAX = 8;
export const NOTHING = 'Nothing found. Add it on its own page first.';

// The first 8 options ({id, label, sub}) matching every word of the text.
export function pickMatches(options, text) {
  const words = queryWords(text);
  const out = [];
  for (const o of options) {
    if (allWords(o.label + ' ' + (o.sub || ''), words)) out.push(o);
    if (out.length === PICK_MAX) break;
  }
  return out;
}

// options(): the records to choose from; onPick(option or null) after every change.
export function pickBox({ id, placeholder, options, onPick }) {
  const input = h('input', { type: 'text', id, class: 'pick-in', placeholder, autocomplete: 'off', spellcheck: false, role: 'combobox', 'aria-expanded': 'false', 'aria-autocomplete': 'list', 'aria-controls': id + 'List' });
  const list = h('div', { id: id + 'List', class: 'pick-list', role: 'listbox', hidden: true });
  const wrap = h('div', { class: 'pick' }, input, list);
  let chosen = null;
  let rows = [];
  let active = -1;
  let closeT = 0;

  const close = () => { list.hidden = true; input.setAttribute('aria-expanded', 'false'); active = -1; };
  const mark = () => {
    [...list.querySelectorAll('.pick-opt')].forEach((el, i) => {
      el.classList.toggle('on', i === active);
      el.setAttribute('aria-selected', i === active ? 'true' : 'false');
      if (i === active) el.scrollIntoView({ block: 'nearest' });
    });
  };
  const pick = (o) => {
    chosen = o;
    input.value = o.label;
    close();
    onPick(o);
  };
  function openList() {
    rows = pickMatches(options(), chosen ? '' : input.value);
    active = -1;
    list.replaceChildren(...(rows.length ? rows.map((o) => h('button', {
      type: 'button', class: 'pick-opt', role: 'option', tabIndex: -1,
      onmousedown: (e) => e.preventDefault(),
      onclick: () => pick(o),
    }, h('span', { class: 'pick-l', text: o.label }), o.sub ? h('span', { class: 'pick-s', text: o.sub }) : null))
      : [h('p', { class: 'pick-none', text: NOTHING })]));
    list.hidden = false;
    input.setAttribute('aria-expanded', 'true');
    // the whole list in view, also at the bottom of a scrolled window
    requestAnimationFrame(() => list.scrollIntoView({ block: 'nearest' }));
  }

  input.addEventListener('input', () => {
    if (chosen) { chosen = null; onPick(null); }
    openList();
  });
  input.addEventListener('focus', () => { clearTimeout(closeT); openList(); });
  input.addEventListener('click', () => { if (list.hidden) openList(); });
  input.addEventListener('blur', () => { closeT = setTimeout(close, 200); });
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !list.hidden) { e.preventDefault(); e.stopPropagation(); close(); return; }
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (list.hidden) openList();
      if (!rows.length) return;
      // positions: none (-1), then each row; wraps around
      const n = rows.length + 1;
      active = ((active + 1 + (e.key === 'ArrowDown' ? 1 : -1) + n) % n) - 1;
      mark();
      return;
    }
    if (e.key === 'Enter' && !list.hidden && active >= 0) { e.preventDefault(); pick(rows[active]); }
  });

  return {
    wrap, input,
    get id() { return chosen ? chosen.id : ''; },
    // Shows a chosen record (or none) without telling onPick.
    set(o) { chosen = o || null; input.value = o ? o.label : ''; close(); },
    close,
  };
}
