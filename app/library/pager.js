// The shared pager of every library list, and the manager lists (churches, topics,
// stories) that stay hidden until searched or shown.
//
// pageOf(items, state, el, arrows, per): state is {page, go}; `go()` redraws the
// list after a pager control changed state.page. `arrows` selects the compact form.

import { h } from './ui.js';
import { PAGE, pageInfo, pageAfter, resultsText } from './list-logic.js';
import { allWords } from './search-words.js';

export function pageOf(items, state, el, arrows, per = PAGE) {
  const list = Array.isArray(items) ? items : [];
  const info = pageInfo(list.length, state.page, per);
  state.page = info.page;
  if (el) drawPager(el, list.length, info, state, !!arrows);
  return list.slice(info.page * info.size, info.page * info.size + info.size);
}

function drawPager(el, count, info, state, compact) {
  el.classList.add('lib-pager');
  el.classList.toggle('compact', compact);
  if (count <= info.size) {
    el.replaceChildren(count ? h('span', { class: 'pg-info', text: resultsText(count) }) : '');
    return;
  }
  const move = (d) => () => {
    state.page = pageAfter(info.page, d, info.pages);
    if (typeof state.go === 'function') state.go(d);
  };
  const atStart = info.page === 0;
  const atEnd = info.page === info.pages - 1;
  const btn = (label, d, off, tip) => h('button', {
    type: 'button', class: 'pg-btn', text: label, disabled: off, onclick: move(d),
    title: tip, 'aria-label': tip,
  });
  if (compact) {
    el.replaceChildren(
      btn('«', -9999, atStart, 'First page'), btn('‹', -1, atStart, 'Previous page'),
      btn('›', 1, atEnd, 'Next page'), btn('»', 9999, atEnd, 'Last page'),
    );
    return;
  }
  const sel = h('select', { class: 'pg-sel', 'aria-label': 'Page' });
  for (let i = 0; i < info.pages; i++) sel.append(h('option', { value: String(i), text: String(i + 1), selected: i === info.page }));
  sel.addEventListener('change', () => {
    state.page = Number(sel.value);
    if (typeof state.go === 'function') state.go(0);
  });
  el.replaceChildren(
    btn('« First', -9999, atStart), btn('‹ Back', -1, atStart),
    h('span', { class: 'pg-info' }, 'Page ', sel, ' of ' + info.pages + ' · ' + info.first + '–' + info.last + ' of ' + count),
    btn('Next ›', 1, atEnd), btn('Last »', 9999, atEnd),
  );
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
    cfg.list.replaceChildren(h('p', { class: 'lib-empty', text: items.length ? cfg.empty.hidden : cfg.empty.none }));
    if (cfg.pager) cfg.pager.replaceChildren();
    return [];
  }
  const hits = q ? items.filter((it) => allWords(cfg.text(it), q)) : items;
  const page = pageOf(hits, st, cfg.pager, true);
  if (!hits.length) {
    cfg.list.replaceChildren(h('p', { class: 'lib-empty', text: items.length ? cfg.empty.nomatch : cfg.empty.none }));
  } else {
    cfg.list.replaceChildren(...page.map(cfg.row));
  }
  return page;
}
