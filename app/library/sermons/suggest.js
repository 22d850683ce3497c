// The suggestion drop-down under a text box, in place of the browser's own list
// (which stays in use when the drop-down cannot be set up). Options are names, or
// {name, sub} with a second line. Mode "multi" takes several names separated by
// commas; "one" takes one name. Ranking and picking are pure and exported; the
// drop-down itself is built only when attachSuggest is called.

export const MAX_SUGGESTIONS = 200;
export const LIST_MAX_PX = 240;
const ROOM_WANTED_PX = 160;
const MIN_PX = 80;

// Lower case, accents removed, runs of white space collapsed, trimmed.
export function fold(s) {
  return String(s ?? '').normalize('NFD').replace(/\p{M}+/gu, '').toLowerCase().replace(/\s+/g, ' ').trim();
}

const optName = (o) => String(o && typeof o === 'object' ? o.name ?? '' : o ?? '');
const optSub = (o) => (o && typeof o === 'object' ? String(o.sub ?? '') : '');

// The term being typed, and (several-names mode) the folded names written before it.
export function termOf(text, multi) {
  const t = String(text ?? '');
  if (!multi) return { term: fold(t), before: new Set() };
  const i = t.lastIndexOf(',');
  const before = new Set(i < 0 ? [] : t.slice(0, i).split(',').map(fold).filter(Boolean));
  return { term: fold(i < 0 ? t : t.slice(i + 1)), before };
}

export function suggest(text, options, multi) {
  const { term, before } = termOf(text, multi);
  const seen = new Set(before);
  const starts = [];
  const contains = [];
  const words = term ? term.split(' ') : [];
  for (const o of Array.isArray(options) ? options : []) {
    const name = optName(o);
    const f = fold(name);
    if (!f || seen.has(f)) continue;
    if (!term || f.startsWith(term)) starts.push({ o, f });
    else {
      const hay = f + ' ' + fold(optSub(o));
      if (words.every((w) => hay.includes(w))) contains.push({ o, f });
      else continue;
    }
    seen.add(f);
  }
  const all = [...starts, ...contains];
  if (term && all.length === 1 && all[0].f === term) return [];
  return all.slice(0, MAX_SUGGESTIONS).map(({ o }) => ({ name: optName(o), sub: optSub(o) }));
}

// The box's text after picking `name`.
export function pickInto(text, name, multi) {
  if (!multi) return name;
  const t = String(text ?? '');
  const i = t.lastIndexOf(',');
  const head = i < 0 ? '' : t.slice(0, i + 1).trimEnd() + ' ';
  return head + name + ', ';
}

// Below the box when the room there is at least the smaller of the list's height and
// 160 px, or at least the room above; the height fits the room on its side, never
// below 80 px.
export function placeList({ above, below, want }) {
  const h = Math.min(want, LIST_MAX_PX);
  const down = below >= Math.min(h, ROOM_WANTED_PX) || below >= above;
  const room = down ? below : above;
  return { down, height: Math.max(MIN_PX, Math.min(h, room)) };
}

let seq = 0;

// Sets up the drop-down on `input`. getOptions() gives the options when the list
// opens. Returns {close, refresh} or null when the page cannot show it.
export function attachSuggest(input, getOptions, { multi = false } = {}) {
  if (!input || typeof input.showPopover !== 'function') return null;
  const doc = input.ownerDocument;
  const id = 'sug' + (++seq);
  const box = doc.createElement('div');
  box.id = id;
  box.className = 'sug-list';
  box.setAttribute('popover', 'manual');
  box.setAttribute('role', 'listbox');
  input.after(box);
  input.removeAttribute('list');
  input.setAttribute('role', 'combobox');
  input.setAttribute('aria-autocomplete', 'list');
  input.setAttribute('aria-controls', id);
  input.setAttribute('aria-expanded', 'false');
  input.autocomplete = 'off';

  let items = [];
  let hi = -1;
  let picking = false;

  const isOpen = () => box.matches(':popover-open');
  function close() {
    if (isOpen()) box.hidePopover();
    input.setAttribute('aria-expanded', 'false');
    input.removeAttribute('aria-activedescendant');
    hi = -1;
  }

  function place() {
    const r = input.getBoundingClientRect();
    const vh = doc.defaultView.innerHeight;
    box.style.maxHeight = 'none';
    const want = box.scrollHeight;
    const { down, height } = placeList({ above: r.top - 4, below: vh - r.bottom - 4, want });
    box.style.left = r.left + 'px';
    box.style.width = r.width + 'px';
    box.style.maxHeight = height + 'px';
    box.style.top = down ? r.bottom + 2 + 'px' : Math.max(0, r.top - 2 - Math.min(want, height)) + 'px';
    box.dataset.side = down ? 'below' : 'above';
  }

  function mark() {
    box.querySelectorAll('.sug-opt').forEach((el, i) => {
      el.classList.toggle('on', i === hi);
      el.setAttribute('aria-selected', i === hi ? 'true' : 'false');
    });
    if (hi >= 0) {
      input.setAttribute('aria-activedescendant', id + '-' + hi);
      const el = box.children[hi];
      if (el && typeof el.scrollIntoView === 'function') el.scrollIntoView({ block: 'nearest' });
    } else input.removeAttribute('aria-activedescendant');
  }

  function open() {
    let opts = [];
    try { opts = getOptions() || []; } catch (e) { console.error(e); }
    items = suggest(input.value, opts, multi);
    hi = -1;
    if (!items.length) { close(); return; }
    box.replaceChildren(...items.map((it, i) => {
      const el = doc.createElement('div');
      el.id = id + '-' + i;
      el.className = 'sug-opt';
      el.setAttribute('role', 'option');
      const n = doc.createElement('span');
      n.className = 'sug-name';
      n.textContent = it.name;
      el.append(n);
      if (it.sub) {
        const s = doc.createElement('span');
        s.className = 'sug-sub';
        s.textContent = it.sub;
        el.append(s);
      }
      return el;
    }));
    if (!isOpen()) box.showPopover();
    input.setAttribute('aria-expanded', 'true');
    place();
    mark();
  }

  function pick(i) {
    const it = items[i];
    if (!it) return;
    input.value = pickInto(input.value, it.name, multi);
    const end = input.value.length;
    try { input.setSelectionRange(end, end); } catch { /* not a text box */ }
    picking = true;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    picking = false;
    if (multi) open(); else close();
  }

  input.addEventListener('focus', open);
  input.addEventListener('click', open);
  input.addEventListener('input', () => { if (!picking) open(); });
  input.addEventListener('blur', close);
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Tab') { close(); return; }
    if (!isOpen()) {
      if (e.key === 'ArrowDown') { e.preventDefault(); open(); }
      return;
    }
    const n = items.length;
    if (e.key === 'ArrowDown') { e.preventDefault(); hi = (hi + 1) % n; mark(); }
    else if (e.key === 'ArrowUp') { e.preventDefault(); hi = hi <= 0 ? n - 1 : hi - 1; mark(); }
    else if (e.key === 'Enter' && hi >= 0) { e.preventDefault(); e.stopPropagation(); pick(hi); }
    else if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); close(); }
  });
  // Keep the focus in the box while a suggestion is clicked.
  box.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    const el = e.target.closest('.sug-opt');
    if (el) pick([...box.children].indexOf(el));
  });
  const onMove = () => { if (isOpen()) place(); };
  doc.defaultView.addEventListener('resize', onMove);
  doc.addEventListener('scroll', onMove, true);

  return { close, refresh: () => { if (isOpen()) open(); }, isOpen };
}
