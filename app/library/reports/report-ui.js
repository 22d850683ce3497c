// Pieces the library reports share: a sermon row that opens the sermon window, the
// Settings buttons that open a report, and the watch that redraws a report after
// another window closed or the number of sermons changed.
import { h } from '../../shell/dom.js';

const WATCH_MS = 500;

export function openSermon(s) {
  const live = (Array.isArray(window.sermons) ? window.sermons : []).find((x) => x && x.id === s.id);
  if (live && typeof window.open_ === 'function') window.open_(live);
}

// A row (role listitem) that opens the sermon on click, Enter or Space.
export function sermonRow(s, extras, title, cls = 'rpt-row') {
  const key = (e) => {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    openSermon(s);
  };
  return h('div', { class: cls, role: 'listitem', tabindex: 0, onclick: () => openSermon(s), onkeydown: key },
    h('span', { class: 'rpt-stitle', text: title, 'data-nolang': '' }), ...extras);
}

export function settingsButton(subId, id, text, note, onclick) {
  const body = typeof window.settingsBody === 'function' ? window.settingsBody(subId) : null;
  if (!body || document.getElementById(id)) return;
  body.append(h('p', { class: 'note', text: note }), h('button', { type: 'button', class: 'btn', id, text, onclick }));
}

// Calls fn when a window closed or the number of sermons changed; returns the stop.
export function watchLibrary(fn) {
  const state = () => [document.querySelectorAll('dialog[open]').length, (window.sermons || []).length];
  let [open, count] = state();
  const t = setInterval(() => {
    const [o, c] = state();
    const closed = o < open;
    const changed = c !== count;
    open = o;
    count = c;
    if (closed || changed) {
      try { fn(); } catch (e) { console.error(e); }
    }
  }, WATCH_MS);
  return () => clearInterval(t);
}
