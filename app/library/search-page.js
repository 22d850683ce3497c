// Small page helpers shared by the search modules. Nothing here touches the page at
// import time; the library's lists and operations are read when called.

// Builds an element: el('button', { className, type, ariaLabel, dataset }, ...children).
export function el(tag, props = {}, ...children) {
  const n = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (v === undefined || v === null) continue;
    if (k === 'dataset') Object.assign(n.dataset, v);
    else if (k.startsWith('aria')) n.setAttribute('aria-' + k.slice(4).toLowerCase(), String(v));
    else if (k === 'role') n.setAttribute('role', v);
    else n[k] = v;
  }
  for (const c of children) if (c !== null && c !== undefined && c !== false) n.append(c);
  return n;
}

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

export function localToday() {
  const d = new Date();
  return `${String(d.getFullYear()).padStart(4, '0')}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

const list = (name) => {
  const v = window[name] ?? window.lib?.[name];
  return Array.isArray(v) ? v : [];
};

// The library's in-memory lists.
export function libData() {
  return {
    sermons: list('sermons'),
    churches: list('churchList'),
    stories: list('storyList'),
    events: list('eventList'),
    series: list('seriesList'),
  };
}

// Record lookups for the library's event operations.
export function lookOf(data = libData()) {
  const by = (arr) => {
    const m = new Map();
    for (const r of arr) if (r && !m.has(r.id)) m.set(r.id, r);
    return (id) => m.get(id);
  };
  return { sermon: by(data.sermons), series: by(data.series), church: by(data.churches) };
}

// An event's occurrences ([{ sermonId, date }]) through the library when it is there.
export function occOf(data) {
  if (typeof window.evOcc !== 'function') return undefined;
  const look = lookOf(data);
  return (ev) => {
    try {
      return window.evOcc(ev, look) || [];
    } catch {
      return [];
    }
  };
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
