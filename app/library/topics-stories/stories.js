// The Stories window: the kids' stories with their sermons, topics and links on the
// left, the story form on the right. A change here reaches every sermon using the
// story, since sermons hold only its id. Links open only as web addresses; any other
// stored text is shown as plain text.

import '../../assets/planning.css';
import { h } from '../../shell/dom.js';
import { say, ask, narrow, libDialog, userSection as section } from '../core/ui.js';
import { mgView } from '../sermons/pager.js';
import { lib, committed, failReason, ensureCat, ensureStory, lsStSave, storyById, delStory, restoreDocs } from '../core/store.js';
import { openLink, copyText } from '../../shell/links.js';
import { hueOf } from '../calendar/calendar-logic.js';
import { topicNames, addTopic, toggleTopic, hasName } from '../sermons/sermon-window-logic.js';
import {
  storyRows, storySearchText, storyMeta, storyTopics, storyLinkOpens, checkStory, titleTaken, storyPreviews, storyDeleteQuestion,
} from './ts-core.js';

const sw = { q: '', all: false, page: 0, topic: '', sel: null, form: false, cats: [] };
let dlg = null;
let els = null;
const collator = new Intl.Collator();

const redraw = () => { if (typeof window.render === 'function') window.render(); else drawStories(); };


function build() {
  dlg = libDialog('storiesDlg', 'Kids’ stories', 'mg-dlg st-dlg');
  const search = h('input', { id: 'stSearch', type: 'search', placeholder: 'Search stories', 'aria-label': 'Search stories', autocomplete: 'off' });
  search.addEventListener('input', () => { sw.q = search.value; sw.page = 0; drawStories(); });
  const topic = h('select', { id: 'stTopic', 'aria-label': 'Topic' });
  topic.addEventListener('change', () => { sw.topic = topic.value; sw.page = 0; drawStories(); });
  const f = {
    title: h('input', { id: 'stTitle', type: 'text', maxlength: 200, autocomplete: 'off' }),
    notes: h('textarea', { id: 'stNotes', rows: 5 }),
    link: h('input', { id: 'stLink', type: 'url', autocomplete: 'off', placeholder: 'https://', 'data-nolang': '' }),
    topicIn: h('input', { id: 'stTopicIn', type: 'text', placeholder: 'Add your own topic…', 'aria-label': 'Add your own topic', autocomplete: 'off' }),
  };
  const chips = h('div', { id: 'stChips', class: 'sv-chips', role: 'group', 'aria-label': 'Topics' });
  const lbl = (id, text, input) => h('label', { class: 'sv-field', for: id }, h('span', { class: 'sv-lbl', text }), input);
  const secs = [
    section('title', 'Story title', lbl('stTitle', 'Story title', f.title)),
    section('notes', 'Notes and props', lbl('stNotes', 'Notes and props', f.notes)),
    section('cats', 'Topics', chips, h('div', { class: 'sv-addrow' }, f.topicIn,
      h('button', { type: 'button', class: 'btn', text: 'Add', onclick: () => takeTopics() }))),
    section('link', 'Google Drive link', lbl('stLink', 'Google Drive link', f.link)),
  ];
  const form = h('form', { id: 'stForm', class: 'mg-form', onsubmit: (e) => { e.preventDefault(); saveStory(); } }, ...secs);
  form.addEventListener('input', drawPreviews);
  f.topicIn.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); takeTopics(); } });
  f.topicIn.addEventListener('input', () => { if (f.topicIn.value.includes(',')) takeTopics(); });
  chips.addEventListener('click', (e) => {
    const b = e.target.closest('[data-topic]');
    if (!b) return;
    sw.cats = toggleTopic(sw.cats, b.dataset.topic);
    drawChips();
    drawPreviews();
    const again = chips.querySelector('[data-topic="' + CSS.escape(b.dataset.topic) + '"]');
    if (again) again.focus();
  });
  els = {
    search, topic, f, chips, secs, form,
    back: h('button', { type: 'button', class: 'mg-back', text: '‹ Stories', onclick: () => { closeForm(); } }),
    toggle: h('button', { type: 'button', id: 'stToggle', class: 'btn mg-toggle', onclick: () => { sw.all = !sw.all; sw.page = 0; drawStories(); } }),
    list: h('div', { id: 'stList', class: 'mg-list', role: 'list' }),
    pager: h('nav', { id: 'stPager', class: 'lib-pager compact', 'aria-label': 'Story pages' }),
    hint: h('p', { class: 'mg-hint', text: 'Pick a story on the left to edit it, or tap “+ New story” to add one.' }),
    main: h('button', { type: 'button', id: 'stMain', class: 'btn pri', onclick: onMain }),
    cancel: h('button', { type: 'button', id: 'stCancel', class: 'btn', text: 'Cancel', onclick: () => closeForm() }),
    pane: h('div', { id: 'stPane', class: 'mg-pane' }),
  };
  dlg.replaceChildren(
    h('div', { class: 'mg-top' },
      els.back,
      h('div', { class: 'mg-h' }, h('h2', { text: '🌈 Kids’ stories' }),
        h('p', { class: 'mg-line', text: 'Stories are kept separately and linked to sermons. Change one here and every sermon using it is updated.' })),
      h('button', { type: 'button', id: 'stClose', class: 'icon-btn', title: 'Close', 'aria-label': 'Close', text: '✕', onclick: () => dlg.close() })),
    h('div', { class: 'mg-split' },
      h('div', { class: 'mg-left' },
        h('div', { class: 'mg-find' }, search, els.toggle),
        h('div', { class: 'mg-find' }, topic, h('button', { type: 'button', id: 'stNew', class: 'btn', text: '+ New story', onclick: newStory })),
        els.list, els.pager),
      els.pane));
  dlg.addEventListener('close', () => { sw.sel = null; sw.form = false; });
  els.list.addEventListener('click', onListClick);
  els.list.addEventListener('keydown', (e) => {
    if ((e.key === 'Enter' || e.key === ' ') && e.target.classList.contains('st-row')) { e.preventDefault(); pick(e.target.dataset.id); }
  });
}

function onListClick(e) {
  const row = e.target.closest('.st-row');
  if (!row) return;
  const id = row.dataset.id;
  const rec = storyById(id);
  if (e.target.closest('.mg-del')) { delRow(id); return; }
  if (e.target.closest('.st-open')) { if (rec) openLink(rec.link); return; }
  if (e.target.closest('.st-copy')) { if (rec && storyLinkOpens(rec.link)) copyText(rec.link); return; }
  const chip = e.target.closest('[data-chip]');
  if (chip) { sw.topic = chip.dataset.chip; sw.page = 0; drawStories(); return; }
  pick(id);
}

function topicOptions() {
  const names = storyTopics(lib.storyList, collator);
  if (sw.topic && !hasName(names, sw.topic)) sw.topic = '';
  const key = names.join('\u0001');
  if (els.topic.dataset.key !== key) {
    els.topic.dataset.key = key;
    els.topic.replaceChildren(h('option', { value: '', text: 'All topics' }), ...names.map((n) => h('option', { value: n, text: n, 'data-nolang': '' })));
  }
  const match = names.find((n) => n.toLowerCase() === sw.topic.toLowerCase());
  els.topic.value = match || '';
}

function storyRow(r) {
  const on = r.id === sw.sel;
  let link = null;
  if (r.link && storyLinkOpens(r.link)) {
    link = h('span', { class: 'st-links' },
      h('button', { type: 'button', class: 'lnk st-open', text: 'Open link', title: r.link }),
      h('button', { type: 'button', class: 'lnk st-copy', text: 'Copy link' }));
  } else if (r.link) {
    link = h('span', { class: 'st-plain', text: r.link, 'data-nolang': '' });
  }
  return h('div', { class: 'mg-row st-row' + (on ? ' on' : ''), role: 'listitem', tabindex: 0, 'data-id': r.id, 'aria-current': on ? 'true' : null },
    h('span', { class: 'mg-name', text: r.title, 'data-nolang': '' }),
    link,
    h('span', { class: 'mg-meta', text: storyMeta(r) }),
    r.cats.length ? h('span', { class: 'mg-chips' }, ...r.cats.map((c) => h('button', {
      type: 'button', class: 'st-chip', 'data-chip': c, 'data-nolang': '', style: '--hue:' + hueOf(c), text: '#' + c, title: 'Show stories about ' + c,
    }))) : null,
    h('button', { type: 'button', class: 'mg-del', title: 'Delete', 'aria-label': 'Delete ' + r.title, text: '✕' }));
}

export function drawStories() {
  if (!dlg || !dlg.open) return;
  if (sw.sel && !storyById(sw.sel)) { sw.sel = null; sw.form = false; }
  els.search.value = sw.q;
  topicOptions();
  mgView({
    state: sw,
    items: storyRows({ stories: lib.storyList, sermons: lib.sermons, topic: sw.topic }, collator),
    text: storySearchText,
    forced: !!sw.topic,
    list: els.list,
    pager: els.pager,
    toggle: els.toggle,
    row: storyRow,
    redraw: drawStories,
    empty: { hidden: 'Search above, or tap “Show all”.', none: 'No stories yet — tap “+ New story” to add one.', nomatch: 'No stories match.' },
  });
  const detail = sw.form && narrow();
  dlg.classList.toggle('detail', detail);
  els.back.hidden = !detail;
  if (!sw.form) {
    els.main.textContent = 'Add Story';
    els.pane.replaceChildren(els.hint, h('div', { class: 'mg-actions' }, els.main));
    return;
  }
  els.main.textContent = sw.sel ? 'Save Changes' : 'Save Story';
  if (els.pane.firstChild !== els.form) els.pane.replaceChildren(els.form, h('div', { class: 'mg-actions' }, els.main, els.cancel));
  if (!els.chips.contains(document.activeElement)) drawChips();
}

function knownTopics() {
  return topicNames({ cats: lib.catList, sermons: lib.sermons, stories: lib.storyList, chosen: sw.cats }, collator);
}

function drawChips() {
  const names = knownTopics();
  if (!names.length) { els.chips.replaceChildren(h('p', { class: 'sv-empty', text: 'No topics yet — add one below.' })); return; }
  els.chips.replaceChildren(...names.map((n) => {
    const on = hasName(sw.cats, n);
    return h('button', { type: 'button', class: 'sv-chip' + (on ? ' on' : ''), 'data-topic': n, 'aria-pressed': String(on), text: n, 'data-nolang': '' });
  }));
}

function takeTopics() {
  const known = knownTopics();
  for (const p of els.f.topicIn.value.split(',')) sw.cats = addTopic(sw.cats, known, p);
  els.f.topicIn.value = '';
  drawChips();
  drawPreviews();
}

function drawPreviews() {
  const p = storyPreviews({ title: els.f.title.value, notes: els.f.notes.value, link: els.f.link.value, cats: sw.cats });
  for (const k of ['title', 'notes', 'cats', 'link']) els.form.querySelector('[data-prev="' + k + '"]').textContent = p[k];
}

function fillForm(rec) {
  els.f.title.value = rec ? String(rec.title ?? '') : '';
  els.f.notes.value = rec ? String(rec.notes ?? '') : '';
  els.f.link.value = rec ? String(rec.link ?? '') : '';
  els.f.topicIn.value = '';
  sw.cats = rec && Array.isArray(rec.cats) ? rec.cats.map(String) : [];
  els.secs.forEach((d, i) => { d.open = i < 2; });
  drawChips();
  drawPreviews();
}

function pick(id) {
  const rec = storyById(id);
  if (!rec) return;
  sw.sel = id;
  sw.form = true;
  fillForm(rec);
  drawStories();
}

function newStory() {
  sw.sel = null;
  sw.form = true;
  fillForm(null);
  drawStories();
  els.f.title.focus();
}

function closeForm() {
  sw.sel = null;
  sw.form = false;
  drawStories();
}

function onMain() {
  if (!sw.form) { newStory(); return; }
  saveStory();
}

async function saveStory() {
  if (els.f.topicIn.value.trim()) takeTopics();
  const c = checkStory({ title: els.f.title.value, notes: els.f.notes.value, link: els.f.link.value, cats: sw.cats });
  if (!c.ok) {
    const key = c.focus === 'title' ? 0 : 3;
    els.secs[key].open = true;
    els.f[c.focus].focus();
    if (c.msg) say(c.msg);
    return;
  }
  const v = c.values;
  const rec = sw.sel ? storyById(sw.sel) : null;
  if (!rec && titleTaken(lib.storyList, v.title, null)) { say('You already have a story with that title.'); els.f.title.focus(); return; }
  const before = { stories: lib.storyList.slice(), cats: lib.catList.slice(), rec: rec ? { ...rec, cats: (rec.cats || []).slice() } : null };
  lib.lastSaveOk = true;
  let id = rec ? rec.id : '';
  const ok = await committed(() => {
    if (rec) {
      v.cats.forEach(ensureCat);
      Object.assign(rec, v);
      lsStSave();
    } else {
      id = ensureStory(v.title, v.notes, v.link, v.cats);
    }
    return lib.lastSaveOk;
  });
  if (!ok) {
    if (!lib.lastSaveOk) {
      lib.storyList = before.stories;
      lib.catList = before.cats;
      if (rec) Object.assign(rec, before.rec);
    }
    say('Couldn’t save the story. ' + failReason());
    redraw();
    return;
  }
  sw.sel = id;
  els.f.link.value = v.link;
  say(rec ? 'Saved “' + v.title + '”.' : 'Added “' + v.title + '”.', null, rec ? 3000 : undefined);
  redraw();
}

async function delRow(id) {
  const rec = storyById(id);
  if (!rec) return;
  const n = lib.sermons.filter((s) => s && s.storyId === id).length;
  if (!(await ask(storyDeleteQuestion(rec.title, n), 'Delete'))) return;
  const r = await delStory(id);
  if (!r.ok) { say('Couldn’t delete it.'); return; }
  if (sw.sel === id) { sw.sel = null; sw.form = false; }
  drawStories();
  say('Deleted “' + rec.title + '”.', () => restoreDocs(r.snaps));
}

function show() {
  if (!dlg.open) dlg.showModal();
  drawStories();
}

// From the menu: a fresh window with the list hidden and nothing picked.
export function openStories() {
  if (!dlg) build();
  Object.assign(sw, { q: '', all: false, page: 0, topic: '', sel: null, form: false });
  show();
  els.search.focus();
}

// From an event page or the global search: the list shown and that story in the form.
export function openStoryWin(id) {
  if (!dlg) build();
  const rec = storyById(String(id ?? ''));
  Object.assign(sw, { q: '', all: true, page: 0, topic: '', sel: null, form: false });
  if (rec) { sw.sel = rec.id; sw.form = true; fillForm(rec); }
  show();
  if (rec) {
    const row = els.list.querySelector('.st-row.on');
    if (row) row.scrollIntoView({ block: 'nearest' });
    els.f.title.focus();
  }
  return !!rec;
}
