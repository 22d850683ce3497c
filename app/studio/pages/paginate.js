// One layout routine cuts the sermon document into pages of the chosen paper: the
// Pages view, the page guides and the printout all use its pages, so they agree.
// Pages are built in a hidden measuring area of the real page width.
import { usableHeight, lineHeight, pageNumber, wordCut } from './document.js';

export const MAX_BLOCKS = 30000;
const HEADINGS = new Set(['H1', 'H2', 'H3', 'H4']);
const isBreak = (el) => el.tagName === 'DIV' && el.classList.contains('pgbrk');

// The document walked into a queue of blocks. ms: index among the manuscript's
// top-level children, so a page can be traced back to the editor.
export function toBlocks(root) {
  const q = [];
  const walk = (node, wraps, ms) => {
    let i = 0;
    for (const el of node.children) {
      const idx = node.classList && node.classList.contains('doc-ms') ? i++ : ms;
      if (isBreak(el)) q.push({ brk: true, ms: idx });
      else if (el.tagName === 'DIV') walk(el, [...wraps, el], idx);
      else if (el.tagName === 'UL' || el.tagName === 'OL') {
        const items = [...el.children].filter((c) => c.tagName === 'LI');
        const start = Number.parseInt(el.getAttribute('start'), 10);
        items.forEach((li, pos) => q.push({
          el: li, wraps, ms: idx, list: el, pos, num: (Number.isFinite(start) ? start : 1) + pos,
          first: pos === 0, last: pos === items.length - 1, skip: 0,
        }));
      } else q.push({ el, wraps, ms: idx, skip: 0 });
    }
  };
  walk(root, [], null);
  return q;
}

function textNodes(root) {
  const out = [];
  const w = root.ownerDocument.createTreeWalker(root, 4);
  for (let n = w.nextNode(); n; n = w.nextNode()) out.push(n);
  return out;
}

// Keeps characters [from, to) of an element's text; line breaks outside go too.
function keepChars(root, from, to) {
  let at = 0;
  const w = root.ownerDocument.createTreeWalker(root, 5);
  const drop = [];
  for (let n = w.nextNode(); n; n = w.nextNode()) {
    if (n.nodeType === 1) {
      if (n.tagName === 'BR' && ((from > 0 && at <= from) || at >= to)) drop.push(n);
      continue;
    }
    const s = at;
    const e = at + n.data.length;
    at = e;
    const a = Math.max(from, s) - s;
    const b = Math.min(to, e) - s;
    if (b <= a) drop.push(n);
    else if (a > 0 || b < n.data.length) n.data = n.data.slice(a, b);
  }
  for (const n of drop) n.remove();
}

// A copy of a block as it goes on a page, wrapped in copies of its enclosing elements.
function dress(b, doc) {
  const el = b.el.cloneNode(true);
  if (b.skip) {
    keepChars(el, b.skip, Infinity);
    el.classList.add('pg-cont');
  }
  let node = el;
  if (b.list) {
    const l = doc.createElement(b.list.tagName);
    if (b.list.getAttribute('type')) l.setAttribute('type', b.list.getAttribute('type'));
    if (b.list.tagName === 'OL') l.setAttribute('start', String(b.num));
    if (b.first && !b.skip) l.classList.add('pg-lfirst');
    if (b.last) l.classList.add('pg-llast');
    l.append(el);
    node = l;
  }
  for (let i = b.wraps.length - 1; i >= 0; i--) {
    const w = b.wraps[i].cloneNode(false);
    w.append(node);
    node = w;
  }
  return { node, el };
}

// params: from pageParams. host: an element in the page to measure in.
// Returns {pages: [{el, body, first}], partial}; first is the first block placed.
export function paginate(html, params, host) {
  const doc = host.ownerDocument;
  // A template's content is inert: nothing in it loads or runs.
  const t = doc.createElement('template');
  t.innerHTML = html;
  const queue = toBlocks(t.content);
  const usable = usableHeight(params);
  const line = lineHeight(params);
  const pages = [];
  let page = null;
  let afterBreak = false;
  let partial = false;
  const area = doc.createElement('div');
  area.className = 'pg-measure';
  area.style.width = `${params.w}in`;
  host.append(area);

  const newPage = () => {
    const el = doc.createElement('div');
    el.className = 'pg-page';
    const body = doc.createElement('div');
    body.className = 'pg-body';
    el.append(body);
    pageStyle(el, params);
    area.append(el);
    page = { el, body, items: [], first: null, bottom: 0 };
    pages.push(page);
  };
  const bottom = () => {
    const last = page.body.lastElementChild;
    if (!last) return 0;
    return last.getBoundingClientRect().bottom - page.body.getBoundingClientRect().top;
  };
  const place = (b) => {
    const d = dress(b, doc);
    page.body.append(d.node);
    page.items.push({ b, node: d.node, el: d.el });
    if (!page.first) page.first = { ...b, afterBreak };
    afterBreak = false;
    return d;
  };
  const unplace = () => {
    const it = page.items.pop();
    it.node.remove();
    if (!page.items.length) page.first = null;
    return it.b;
  };

  newPage();
  let handled = 0;
  try {
    while (queue.length) {
      if (handled >= MAX_BLOCKS) {
        partial = true;
        break;
      }
      handled++;
      const b = queue.shift();
      if (b.brk) {
        if (page.items.length) newPage();
        afterBreak = true;
        continue;
      }
      if (params.sec && page.items.length && b.el.classList.contains('doc-sec')) newPage();
      // The page's bottom was measured when its last block went on.
      const before = page.items.length ? page.bottom : 0;
      const d = place(b);
      page.bottom = bottom();
      if (page.bottom <= usable) continue;
      const alone = page.items.length === 1;
      if (!HEADINGS.has(b.el.tagName) && (alone || usable - before >= 3 * line)) {
        const rest = cut(d.el, usable, page.body);
        if (rest !== null) {
          d.el.style.marginBottom = '0';
          if (d.node !== d.el && d.el.parentElement) d.el.parentElement.classList.remove('pg-llast');
          queue.unshift({ ...b, skip: b.skip + rest, first: false });
          newPage();
          continue;
        }
      }
      if (alone) continue; // taller than a page: it stays, clipped
      const back = [unplace()];
      while (page.items.length > 1 && HEADINGS.has(page.items[page.items.length - 1].b.el.tagName)) back.unshift(unplace());
      queue.unshift(...back);
      newPage();
    }
  } catch (e) {
    console.warn('Page layout stopped', e);
    partial = true;
  }
  while (pages.length > 1 && !pages[pages.length - 1].items.length) pages.pop().el.remove();
  if (params.num !== 'none') {
    pages.forEach((p, i) => {
      const n = doc.createElement('div');
      n.className = `pg-num pg-num-${params.num} pg-al-${params.al}`;
      n.textContent = pageNumber(i + 1, pages.length);
      p.el.append(n);
    });
  }
  area.remove();
  return { pages: pages.map(({ el, body, first }) => ({ el, body, first })), partial };
}

// Cuts a placed block at the page's usable bottom. Returns how many characters of
// its (shown) text stay on the page, or null when it can't be cut.
function cut(el, usable, body) {
  const top = body.getBoundingClientRect().top;
  const limit = top + usable;
  const nodes = textNodes(el);
  const range = body.ownerDocument.createRange();
  const bottomOf = (n, k) => {
    range.setStart(n, 0);
    range.setEnd(n, k);
    const rects = range.getClientRects();
    let b = -Infinity;
    for (const r of rects) b = Math.max(b, r.bottom);
    return rects.length ? b : -Infinity;
  };
  let before = 0;
  let k = -1;
  let node = null;
  for (const n of nodes) {
    if (n.data.length && bottomOf(n, n.data.length) > limit) {
      node = n;
      let lo = 0;
      let hi = n.data.length;
      while (lo < hi) {
        const mid = Math.ceil((lo + hi) / 2);
        if (bottomOf(n, mid) <= limit) lo = mid;
        else hi = mid - 1;
      }
      k = lo;
      break;
    }
    before += n.data.length;
  }
  if (!node) return null;
  const text = nodes.map((n) => n.data).join('');
  const at = wordCut(text, before + k);
  if (!/\S/.test(text.slice(0, at)) || !/\S/.test(text.slice(at))) return null;
  keepChars(el, 0, at);
  return at;
}

export function pageStyle(el, p) {
  Object.assign(el.style, {
    width: `${p.w}in`, height: `${p.h}in`, padding: `${p.margin}in`, fontFamily: p.font, fontSize: `${p.fs}pt`,
  });
  el.style.setProperty('--pg-m', `${p.margin}in`);
}

// The first block of every page from the second on that comes from the manuscript:
// [{page (1-based), ms, pos (list item or null), skip, afterBreak}].
export function pageStarts(pages) {
  const out = [];
  pages.forEach((p, i) => {
    const f = p.first;
    if (i === 0 || !f || f.ms === null || f.ms === undefined) return;
    out.push({ page: i + 1, ms: f.ms, pos: f.list ? f.pos : null, skip: f.skip || 0, afterBreak: !!f.afterBreak, el: f.el });
  });
  return out;
}
