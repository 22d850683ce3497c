// The Topics window: every topic with the number of sermons and stories using it,
// adding one (typed or from the quick suggestions) and deleting one everywhere with
// Undo. Calls svDropTopic(name) of an open sermon window, when present.

import '../../assets/planning.css';
import { h } from '../../shell/dom.js';
import { say, ask, libDialog } from '../core/ui.js';
import { mgView } from '../sermons/pager.js';
import { lib, committed, failReason, ensureCat, delTopic, restoreDocs } from '../core/store.js';
import { topicRows, topicCounts, topicName, topicExists, quickTopics, topicDeleteQuestion } from './ts-core.js';

const tw = { q: '', all: false, page: 0 };
let dlg = null;
let els = null;
const collator = new Intl.Collator();

function build() {
  dlg = libDialog('topicsDlg', 'Topics', 'mg-dlg tp-dlg');
  const search = h('input', { id: 'tpSearch', type: 'search', placeholder: 'Search topics', 'aria-label': 'Search topics', autocomplete: 'off' });
  search.addEventListener('input', () => { tw.q = search.value; tw.page = 0; drawTopics(); });
  const name = h('input', { id: 'tpName', type: 'text', maxlength: 80, placeholder: 'Topic name', 'aria-label': 'Topic name', autocomplete: 'off' });
  els = {
    search, name,
    toggle: h('button', { type: 'button', id: 'tpToggle', class: 'btn mg-toggle', onclick: () => { tw.all = !tw.all; tw.page = 0; drawTopics(); } }),
    list: h('div', { id: 'tpList', class: 'mg-list', role: 'list' }),
    pager: h('nav', { id: 'tpPager', class: 'lib-pager compact', 'aria-label': 'Topic pages' }),
    quick: h('div', { id: 'tpQuick', class: 'mg-chips' }),
  };
  dlg.replaceChildren(
    h('div', { class: 'mg-top' },
      h('h2', { class: 'mg-h', text: '🏷️ Topics' }),
      h('button', { type: 'button', id: 'tpClose', class: 'icon-btn', title: 'Close', 'aria-label': 'Close', text: '✕', onclick: () => dlg.close() })),
    h('div', { class: 'mg-split' },
      h('div', { class: 'mg-left' }, h('div', { class: 'mg-find' }, search, els.toggle), els.list, els.pager),
      h('div', { class: 'mg-pane' },
        h('form', { id: 'tpAddForm', class: 'mg-form', onsubmit: (e) => { e.preventDefault(); addTopic(name.value); } },
          h('h3', { class: 'mg-sub', text: 'Add a topic' }),
          h('div', { class: 'mg-find' }, name, h('button', { type: 'submit', id: 'tpAdd', class: 'btn pri', text: 'Add a topic' }))),
        h('section', { class: 'mg-form', 'aria-labelledby': 'tpQuickH' },
          h('h3', { id: 'tpQuickH', class: 'mg-sub', text: 'Quick add' }), els.quick))));
  els.list.addEventListener('click', (e) => {
    const b = e.target.closest('.mg-del');
    if (b) delRow(b.closest('.mg-row').dataset.name);
  });
}

export function drawTopics() {
  if (!dlg || !dlg.open) return;
  els.search.value = tw.q;
  mgView({
    state: tw,
    items: topicRows({ cats: lib.catList, sermons: lib.sermons, stories: lib.storyList }, collator),
    text: (r) => r.name,
    list: els.list,
    pager: els.pager,
    toggle: els.toggle,
    redraw: drawTopics,
    row: (r) => h('div', { class: 'mg-row' + (r.rec ? '' : ' virtual'), role: 'listitem', 'data-name': r.name },
      h('span', { class: 'mg-name', text: r.name, 'data-nolang': '' }),
      h('span', { class: 'mg-meta', text: topicCounts(r) }),
      h('button', { type: 'button', class: 'mg-del', title: 'Delete', 'aria-label': 'Delete ' + r.name, text: '✕' })),
    empty: { hidden: 'Search above, or tap “Show all”.', none: 'No topics yet — add one below.', nomatch: 'No topics match.' },
  });
  const quick = quickTopics(lib.catList);
  els.quick.replaceChildren(...quick.map((n) => h('button', { type: 'button', class: 'sv-chip', text: '+ ' + n, 'data-nolang': '', onclick: () => addTopic(n) })));
}

async function addTopic(text) {
  const name = topicName(text);
  if (!name) { els.name.focus(); return; }
  if (topicExists(lib.catList, name)) { els.name.value = ''; tw.q = name; drawTopics(); return; }
  const before = lib.catList.slice();
  lib.lastSaveOk = true;
  const ok = await committed(() => { ensureCat(name); return lib.lastSaveOk; });
  if (!ok) {
    if (!lib.lastSaveOk) lib.catList = before;
    say('Couldn’t add the topic. ' + failReason());
  } else {
    els.name.value = '';
  }
  if (typeof window.render === 'function') window.render(); else drawTopics();
}

async function delRow(name) {
  const row = topicRows({ cats: lib.catList, sermons: lib.sermons, stories: lib.storyList }).find((r) => r.name === name);
  if (!row) return;
  if (!(await ask(topicDeleteQuestion(name, row.sermons), 'Delete'))) return;
  const r = await delTopic(name);
  if (!r.ok) { say('Couldn’t delete it.'); return; }
  if (typeof window.svDropTopic === 'function') { try { window.svDropTopic(name); } catch (e) { console.error(e); } }
  drawTopics();
  say('Deleted “' + name + '”.', () => restoreDocs(r.snaps));
}

export function openTopics() {
  if (!dlg) build();
  tw.q = '';
  tw.all = false;
  tw.page = 0;
  if (!dlg.open) dlg.showModal();
  drawTopics();
  els.search.focus();
}
