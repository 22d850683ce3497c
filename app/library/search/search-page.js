// Small page helpers shared by the search modules. Nothing here touches the page at
// import time; the library's lists are read when called.
import { lib } from '../core/store.js';
import { evOcc } from '../core/model.js';

// Runs fn once, ms after the last call; cancel() drops a pending run.
export function debounce(fn, ms) {
  let t = 0;
  const run = (...args) => {
    clearTimeout(t);
    t = setTimeout(() => fn(...args), ms);
  };
  run.cancel = () => clearTimeout(t);
  return run;
}

// A search box: typing applies `run` after `ms` of quiet, Enter at once, and Esc
// clears the box (or leaves it when it is already empty). `run(text)` applies a text.
export function searchBox(box, ms, run, onInput) {
  const later = debounce(() => run(box.value), ms);
  box.addEventListener('input', () => {
    if (onInput) onInput();
    later();
  });
  box.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      later.cancel();
      run(box.value);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      later.cancel();
      if (!box.value) { box.blur(); return; }
      box.value = '';
      run('');
    }
  });
  return later;
}

// The library's in-memory lists (replaced as a whole on load, so read them each time).
export function libData() {
  const arr = (v) => (Array.isArray(v) ? v : []);
  return {
    sermons: arr(lib.sermons),
    churches: arr(lib.churchList),
    stories: arr(lib.storyList),
    events: arr(lib.eventList),
    series: arr(lib.seriesList),
  };
}

// Record lookups by id, built once per redraw.
export function lookOf(data = libData()) {
  const by = (arr) => {
    const m = new Map();
    for (const r of arr) if (r && !m.has(r.id)) m.set(r.id, r);
    return (id) => m.get(id);
  };
  return { sermon: by(data.sermons), series: by(data.series), church: by(data.churches) };
}

// An event's occurrences: [{ sermonId, date }].
export function occOf(data, look = lookOf(data)) {
  return (ev) => evOcc(ev, look);
}

export function inTextField(t) {
  if (!t || t.nodeType !== 1) return false;
  if (t.isContentEditable) return true;
  const tag = t.tagName;
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag !== 'INPUT') return false;
  return !['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file', 'image'].includes(t.type);
}

export function anyWindowOpen() {
  if (typeof window.openModals === 'function' && window.openModals().length) return true;
  return !!document.querySelector('dialog[open]');
}
