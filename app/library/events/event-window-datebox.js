// Date boxes: a date field that shows its date in the app's date format (day, short
// month, year) with a 📅 mark, over the browser's own date picker, which a click
// anywhere on the box opens. The value stays "YYYY-MM-DD"; a value set by the program
// (input.value = …) shows at once; optional boxes get a ✕ that empties the value and
// reports the change. Every box follows changes of the date format.
//
// Page-wide: makeDateBox(input, {label, empty, clearable}) turns an <input type=date>
// that is already in the page into such a box (Sermons view filters, church event
// form) and returns {wrap, input, refresh()}; refreshDateBoxes().

import { h } from '../../shell/dom.js';
import { isIso } from '../core/dates.js';
import { onRender } from '../core/render.js';

const boxes = new Set();
const proto = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value');

const shown = (iso) => {
  if (!isIso(iso)) return '';
  return typeof window.fmtDate === 'function' ? window.fmtDate(iso) : iso;
};

export function makeDateBox(input, { label = '', empty = 'Choose a date', clearable = false } = {}) {
  if (input.dataset.dbox) return [...boxes].find((b) => b.input === input) || null;
  input.dataset.dbox = '1';
  input.type = 'date';
  input.classList.add('dbox-native');
  const text = h('span', { class: 'dbox-text', 'aria-hidden': 'true' });
  const wrap = h('span', { class: 'dbox' });
  input.replaceWith(wrap);
  wrap.append(h('span', { class: 'dbox-face', 'aria-hidden': 'true' }, h('span', { class: 'dbox-ico', text: '📅' }), text), input);
  let clear = null;
  if (clearable) {
    const name = (label || 'date').toLowerCase();
    clear = h('button', { type: 'button', class: 'dbox-clear', title: 'Clear ' + name, 'aria-label': 'Clear ' + name, text: '✕' });
    clear.addEventListener('click', (e) => {
      e.stopPropagation();
      input.value = '';
      input.dispatchEvent(new Event('input', { bubbles: true }));
      input.dispatchEvent(new Event('change', { bubbles: true }));
    });
    wrap.append(clear);
  }
  const box = {
    wrap, input,
    refresh() {
      const v = proto.get.call(input);
      text.textContent = shown(v) || empty;
      wrap.classList.toggle('empty', !v);
      if (clear) clear.hidden = !v;
    },
  };
  // A value set by the program shows at once.
  Object.defineProperty(input, 'value', {
    configurable: true,
    get: () => proto.get.call(input),
    set: (v) => { proto.set.call(input, v); box.refresh(); },
  });
  input.addEventListener('input', box.refresh);
  input.addEventListener('change', box.refresh);
  wrap.addEventListener('click', (e) => {
    if (e.target === clear || input.disabled) return;
    try { input.showPicker(); } catch { input.focus(); }
  });
  boxes.add(box);
  box.refresh();
  return box;
}

// A new date box with its own input.
export function dateBox(id, opts) {
  const input = h('input', { type: 'date', id, 'aria-label': opts && opts.label ? opts.label : 'Date' });
  h('span', {}, input); // makeDateBox puts its box in the input's place
  return makeDateBox(input, opts);
}

export function refreshDateBoxes() {
  for (const b of boxes) {
    if (!b.wrap.isConnected && !b.input.isConnected) continue;
    b.refresh();
  }
}

Object.assign(window, { makeDateBox, refreshDateBoxes });
onRender('windows', refreshDateBoxes);

// The Sermons view's two date filters are date boxes too.
for (const [id, label] of [['fFrom', 'Preached from'], ['fTo', 'Preached to']]) {
  const input = document.getElementById(id);
  if (input && input.type === 'date') makeDateBox(input, { label, empty: 'Any date', clearable: true });
}
