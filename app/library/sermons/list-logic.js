// Arithmetic and ordering behind the library lists: sort orders, the count line, the
// pager, fitting the page size to the screen, and the rows of the Churches window.
// Pure: no DOM.

import { lastOf, evDays, evLastIso } from '../core/model.js';

export const PAGE = 10;

export const SORTS = Object.freeze([
  ['updated', 'Recently updated'],
  ['az', 'A–Z'],
  ['last', 'Last preached'],
  ['most', 'Most preached'],
]);

const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const hist = (s) => (Array.isArray(s.preached) ? s.preached : []);

// Sorted copy; ties keep the list order (the sort is stable).
export function sortSermons(list, sort, collator = new Intl.Collator()) {
  const out = list.slice();
  if (sort === 'az') {
    out.sort((a, b) => collator.compare(String(a.title ?? ''), String(b.title ?? '')));
  } else if (sort === 'last') {
    const key = new Map(out.map((s) => { const e = lastOf(s); return [s, e ? String(e.date || '') : null]; }));
    out.sort((a, b) => {
      const x = key.get(a);
      const y = key.get(b);
      if (x === null || y === null) return (x === null) - (y === null);
      return x < y ? 1 : x > y ? -1 : 0;
    });
  } else if (sort === 'most') {
    out.sort((a, b) => hist(b).length - hist(a).length);
  } else {
    out.sort((a, b) => num(b.updated) - num(a.updated));
  }
  return out;
}

const sermonsWord = (n) => (n === 1 ? 'sermon' : 'sermons');

export function countLine(total, shown, active) {
  if (!total) return '';
  if (!active) return total + ' ' + sermonsWord(total);
  if (!shown) return 'No matching sermons found';
  return 'Showing ' + shown + ' of ' + total + ' ' + sermonsWord(total);
}

export const emptyListText = (total) => (total ? 'No sermons match.' : 'No sermons yet — add your first one.');

// Page count, clamped index and the 1-based first and last item numbers of a page.
export function pageInfo(count, page, per = PAGE) {
  const size = Math.max(1, Math.floor(per) || PAGE);
  const pages = Math.max(1, Math.ceil(count / size));
  const p = Math.min(Math.max(0, Math.floor(page) || 0), pages - 1);
  const first = count ? p * size + 1 : 0;
  const last = Math.min(count, (p + 1) * size);
  return { pages, page: p, first, last, size };
}

// Where a pager button leads: moves of -9999, -1, +1, +9999 pages, then clamped.
export const pageAfter = (page, move, pages) => Math.min(Math.max(0, page + move), pages - 1);

export const resultsText = (n) => (n ? n + ' ' + (n === 1 ? 'result' : 'results') : '');

// Cards per page: 10 on narrow screens, else as many collapsed rows as fit the area.
export function fitSize({ narrow, inner, padding = 0, rowH }) {
  if (narrow) return PAGE;
  if (!(rowH > 0)) return PAGE;
  return Math.max(3, Math.floor((inner - padding) / rowH));
}

// Keeps roughly the same cards in view when the page size changes.
export const remapPage = (page, oldSize, newSize) => Math.floor((page * oldSize) / newSize);

// Row height from the drawn cards ({top, height, marginBottom, open}): the distance
// between the tops of the first two neighbouring collapsed cards, else the height plus
// bottom margin of a collapsed card; null when neither is plausible. Only neighbours
// count: an open card between two collapsed ones would make the row look taller.
export function measureRow(cards) {
  for (let i = 0; i + 1 < cards.length; i++) {
    if (cards[i].open || cards[i + 1].open) continue;
    const d = cards[i + 1].top - cards[i].top;
    if (d > 20) return d;
  }
  const one = cards.find((c) => !c.open);
  if (one) {
    const d = one.height + (one.marginBottom || 0);
    if (d > 20) return d;
  }
  return null;
}

// ---- Churches window -----------------------------------------------------------

// Every church record plus a virtual church for each history name that matches no
// record exactly; each with the number of sermons preached there.
export function churchRows(churchList, sermons, collator = new Intl.Collator()) {
  const count = new Map();
  for (const s of sermons) {
    const names = new Set();
    for (const e of hist(s)) if (e && e.church) names.add(e.church);
    for (const n of names) count.set(n, (count.get(n) || 0) + 1);
  }
  const rows = [];
  const names = new Set();
  for (const c of churchList) {
    if (!c) continue;
    const name = String(c.name ?? '');
    names.add(name);
    rows.push({ name, place: String(c.place ?? ''), rec: c, count: count.get(name) || 0 });
  }
  for (const [name, n] of count) if (!names.has(name)) rows.push({ name, place: '', rec: null, count: n });
  return rows.sort((a, b) => collator.compare(a.name, b.name));
}

// Rows of a church's page split into history (past) and upcoming.
export function churchPageRows(name, rec, { eventList, sermons }, today) {
  const rows = [];
  if (rec) {
    for (const ev of eventList) {
      if (!ev || ev.church_id !== rec.id) continue;
      const date = String(ev.date || '');
      rows.push({ ev, date, last: date ? evLastIso(ev) : '', days: evDays(ev) });
    }
  }
  for (const s of sermons) {
    for (const e of Array.isArray(s._raw) ? s._raw : []) {
      if (e && e.church === name && !e.date) rows.push({ sermon: s, date: '', last: '', days: 1 });
    }
  }
  const past = rows.filter((r) => !r.date || r.last < today).sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
  const up = rows.filter((r) => r.date && r.last >= today).sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  return { rows, past, up };
}
