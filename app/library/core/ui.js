// Small DOM helpers of the library screens. The page shell's `say`, `ask` and
// `isPhoneDevice` are used when present; without them a plain status line and the
// browser's confirm keep the screens usable.
import { h } from '../../shell/dom.js';

let statusEl = null;
let statusTimer = 0;

export function say(msg, undo, ms) {
  if (typeof window.say === 'function') { window.say(msg, undo, ms); return; }
  if (!statusEl) {
    statusEl = h('div', { class: 'lib-status', role: 'status', 'aria-live': 'polite' });
    document.body.append(statusEl);
  }
  statusEl.replaceChildren(h('span', { text: msg }));
  if (typeof undo === 'function') {
    statusEl.append(h('button', { type: 'button', text: 'Undo', onclick: () => { statusEl.hidden = true; undo(); } }));
  }
  statusEl.hidden = false;
  clearTimeout(statusTimer);
  statusTimer = setTimeout(() => { statusEl.hidden = true; statusEl.textContent = ''; }, ms > 0 ? ms : 3000);
}

export function ask(question, label) {
  if (typeof window.ask === 'function') return window.ask(question, label);
  return Promise.resolve(window.confirm(question));
}

export const isPhone = () => (typeof window.isPhoneDevice === 'function' ? !!window.isPhoneDevice() : false);
export const narrow = () => window.innerWidth < 900;

// "{n} sermons", with the singular for exactly one.
export { plural } from '../../shell/util.js';

// A modal window of the library: created once, appended to the body.
export function libDialog(id, label, cls = '') {
  let d = document.getElementById(id);
  if (d) return d;
  d = h('dialog', { id, class: 'lib-dlg ' + cls, 'aria-label': label });
  document.body.append(d);
  return d;
}

// A folding section of a form, with a preview of its content on the closed heading
// (filled through its [data-prev] element).
export function formSection(key, label, ...body) {
  return h('details', { class: 'sv-sec', 'data-sec': key },
    h('summary', null, h('span', { class: 'sv-sec-h', text: label }), h('span', { class: 'sv-prev', 'data-prev': key })),
    h('div', { class: 'sv-sec-b' }, ...body));
}

// The same, for previews that show only the record's own words (left untranslated).
export function userSection(key, label, ...body) {
  const d = formSection(key, label, ...body);
  d.querySelector('.sv-prev').setAttribute('data-nolang', '');
  return d;
}
