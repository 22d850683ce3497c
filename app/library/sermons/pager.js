// The shared pager of every library list, and the manager lists (churches, topics,
// stories) that stay hidden until searched or shown.
//
// pageOf(items, state, el, arrows, per): state is {page, go}; `go()` redraws the
// list after a pager control changed state.page. `arrows` selects the compact form.

import { h } from '../../shell/dom.js';
import { PAGE, pageInfo, pageAfter, resultsText } from './list-logic.js';
import { allWords } from '../search/search-words.js';

export function pageOf(items, state, el, arrows, per = PAGE) {
  const list = Array.isArray(items) ? items : [];
  const info = pageInfo(list.length, state.page, per);
  state.page = info.page;
  if (el) drawPager(el, list.length, info, state, !!arrows);
  return list.slice(info.page * info.size, info.page * info.size + info.size);
}

// Controls of each pager element, kept while its form stays the same: a redraw then
// only updates texts and states. The page drop-down of a large library holds
// thousands of options; while typing changes the number of pages on every keystroke
// it holds only the current page, and is filled when the page is idle or as soon as
// the user reaches for it.
const drawn = new WeakMap();
const idle = (fn) => (typeof requestIdleCallback === 'function' ? requestIdleCallback(fn, { timeout: 1000 }) : setTimeout(fn, 50));

function pageOption(i) {
  const o = document.createElement('option');
  o.value = String(i);
  o.textContent = String(i + 1);
  return o;
}

function fillPages(p) {
  if (p.filled) return;
  p.filled = true;
  const frag = document.createDocumentFragment();
  for (let i = 0; i < p.pages; i++) frag.append(pageOption(i));
  p.sel.replaceChildren(frag);
  p.sel.value = String(p.info.page);
}

function drawPager(el, count, info, state, compact) {
  el.classList.add('lib-pager');
  el.classList.toggle('compact', compact);
  if (count <= info.size) {
    drawn.delete(el);
    el.replaceChildren(count ? h('span', { class: 'pg-info', text: resultsText(count) }) : '');
    return;
  }
  const form = compact ? 'compact' : 'full';
  let p = drawn.get(el);
  if (!p || p.form !== form || !p.nodes.every((n) => n.parentNode === el)) {
    p = buildPager(form);
    el.replaceChildren(...p.nodes);
    drawn.set(el, p);
  }
  p.info = info;
  p.state = state;
  const atStart = info.page === 0;
  const atEnd = info.page === info.pages - 1;
  p.first.disabled = p.back.disabled = atStart;
  p.next.disabled = p.last.disabled = atEnd;
  if (form === 'compact') return;
  if (p.pages !== info.pages) {
    p.pages = info.pages;
    p.filled = false;
    p.sel.replaceChildren(pageOption(info.page));
    idle(() => fillPages(p));
  } else if (!p.filled) {
    p.sel.replaceChildren(pageOption(info.page));
  }
  p.sel.value = String(info.page);
  p.tail.nodeValue = ' of ' + info.pages + ' · ' + info.first + '–' + info.last + ' of ' + count;
}

function buildPager(form) {
  const p = { form, pages: -1, filled: false, info: null, state: null };
  const go = (d) => {
    if (typeof p.state.go === 'function') p.state.go(d);
  };
  const btn = (label, d, tip) => h('button', {
    type: 'button', class: 'pg-btn', text: label, title: tip, 'aria-label': tip,
    onclick: () => {
      p.state.page = pageAfter(p.info.page, d, p.info.pages);
      go(d);
    },
  });
  if (form === 'compact') {
    p.first = btn('«', -9999, 'First page');
    p.back = btn('‹', -1, 'Previous page');
    p.next = btn('›', 1, 'Next page');
    p.last = btn('»', 9999, 'Last page');
    p.nodes = [p.first, p.back, p.next, p.last];
    return p;
  }
  p.first = btn('« First', -9999);
  p.back = btn('‹ Back', -1);
  p.next = btn('Next ›', 1);
  p.last = btn('Last »', 9999);
  p.sel = h('select', { class: 'pg-sel', 'aria-label': 'Page' });
  for (const ev of ['pointerdown', 'focus', 'keydown']) p.sel.addEventListener(ev, () => fillPages(p));
  p.sel.addEventListener('change', () => {
    p.state.page = Number(p.sel.value);
    go(0);
  });
  p.tail = document.createTextNode('');
  p.nodes = [p.first, p.back, h('span', { class: 'pg-info' }, 'Page ', p.sel, p.tail), p.next, p.last];
  return p;
}

// Fills a list element: rows are list items; a message in their place is not one,
// so the element gives up its list role while it shows only the message.
export function fillList(el, rows, message) {
  if (rows.length) {
    el.setAttribute('role', 'list');
    el.replaceChildren(...rows);
  } else {
    el.removeAttribute('role');
    el.replaceChildren(message);
  }
}

// A manager list. cfg: {state: {q, all, page}, items, text(item), forced, list, pager,
// toggle, row(item), empty: {hidden, none, nomatch}, redraw}.
export function mgView(cfg) {
  const st = cfg.state;
  const items = cfg.items || [];
  if (cfg.toggle) {
    cfg.toggle.textContent = st.all ? 'Hide list' : 'Show all (' + items.length + ')';
    cfg.toggle.setAttribute('aria-expanded', String(!!st.all));
  }
  const q = String(st.q || '').trim();
  const shown = st.all || !!q || !!cfg.forced;
  st.go = cfg.redraw;
  if (!shown) {
    fillList(cfg.list, [], h('p', { class: 'lib-empty', text: items.length ? cfg.empty.hidden : cfg.empty.none }));
    if (cfg.pager) cfg.pager.replaceChildren();
    return [];
  }
  const hits = q ? items.filter((it) => allWords(cfg.text(it), q)) : items;
  const page = pageOf(hits, st, cfg.pager, true);
  fillList(cfg.list, page.map(cfg.row), h('p', { class: 'lib-empty', text: items.length ? cfg.empty.nomatch : cfg.empty.none }));
  return page;
}
