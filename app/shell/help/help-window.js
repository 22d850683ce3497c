// The Help window: numbered topics with a search on the left, the chosen topic on
// the right. Topics come from topics.js, or from the current language pack's help
// (cleaned once more here, then the tokens filled with pieces built from text).
// Page-wide: hpOpen(), hpShow(id).
import { h } from '../dom.js';
import { $ } from '../page.js';
import { cleanHelpHtml } from '../lang/help-clean.js';
import { matchTopics, fillTokens, groupNotes, pathHtml, longDate } from './help-core.js';
import { TOPICS, MENU_MAP, PILLS, RELEASE_NOTES, UPDATED, NO_MATCH, NOTES_START } from './topics.js';
import { esc, isObj } from '../util.js';
import { openReport } from './report.js';
import { T } from './bold.js';

const pack = () => (isObj(window.helpPack) ? window.helpPack : null);
const version = () => ($('verLabel')?.textContent || '').replace(/^V/, '') || '?';

function menuHtml(p) {
  const rows = Array.isArray(p?.menu) && p.menu.length ? p.menu : MENU_MAP;
  return '<ul class="hp-menu">' + rows.map(([i, t, d]) => '<li><span class="hp-mi" aria-hidden="true">' + esc(i) + '</span> <b>' + esc(t) + '</b> – ' + esc(d) + '</li>').join('') + '</ul>';
}

function pillsHtml(p) {
  const tr = isObj(p?.status) ? p.status : {};
  return '<ul class="hp-pills">' + PILLS.map(([key, label, desc]) => {
    const [l, d] = Array.isArray(tr[key]) && tr[key][0] ? tr[key] : [label, desc];
    return '<li><span class="hp-pill st-' + esc(key) + '">' + esc(l) + '</span> ' + esc(d || desc) + '</li>';
  }).join('') + '</ul>';
}

// Translated notes apply only to the list they were made for, matched from its end.
function notesHtml(p) {
  let notes = RELEASE_NOTES;
  if (p && p.notesV === NOTES_START && Array.isArray(p.notes)) {
    notes = RELEASE_NOTES.map((e, i) => {
      const t = p.notes[p.notes.length - RELEASE_NOTES.length + i];
      return Array.isArray(t) && typeof t[1] === 'string' ? [e[0], t[1], e[2], e[3]] : e;
    });
  }
  const groups = groupNotes(notes);
  if (!groups.length) return '<p>' + esc(T('Release notes start with version 1.0.')) + '</p>';
  const cats = isObj(p?.cats) ? p.cats : {};
  const catHtml = (c) => '<p><i>' + esc(cats[c.cat] || c.cat) + '</i></p><ul>' + c.items.map((x) => '<li>' + esc(x) + '</li>').join('') + '</ul>';
  const typeHtml = (t) => '<p><b>' + esc(t.type) + '</b></p>' + t.cats.map(catHtml).join('');
  return groups.map((g) => '<h4>' + esc(g.version) + '</h4>' + g.types.map(typeHtml).join('')).join('');
}

// The topic list in force: English, with each translated topic laid over it.
function buildTopics() {
  const p = pack();
  const pieces = { menu: menuHtml(p), pills: pillsHtml(p), notes: notesHtml(p), version: version(), updated: longDate(UPDATED, window.appDateLocale || 'en-GB') };
  return TOPICS.map((t) => {
    const tt = p && isObj(p.topics) ? p.topics[t.id] : null;
    const own = !!(tt && tt.html);
    const html = fillTokens(own ? cleanHelpHtml(tt.html) : t.html, pieces);
    return { id: t.id, title: (own && tt.title) || t.title, sub: (own && tt.sub) || t.sub, html, own };
  });
}

let dlg = null;
let els = null;
let topics = [];
let shown = null;

function build() {
  els = {
    search: h('input', { id: 'hpSearch', type: 'search', placeholder: 'Search help…', 'aria-label': 'Search help', autocomplete: 'off' }),
    list: h('ol', { id: 'hpList', class: 'hp-list', 'aria-label': 'Help topics' }),
    empty: h('p', { id: 'hpEmpty', class: 'note', hidden: true }),
    title: h('h3', { id: 'hpTopicTitle' }),
    sub: h('p', { class: 'hp-sub' }),
    body: h('div', { id: 'hpBody', class: 'hp-body' }),
  };
  els.answer = h('article', { id: 'hpAnswer', class: 'hp-answer', tabindex: '-1' }, els.title, els.sub, els.body);
  dlg = h('dialog', { id: 'helpDlg', class: 'hp-dlg', 'aria-labelledby': 'hpHead', 'data-nav': 'nav-help' },
    h('div', { class: 'hp-top' },
      h('h2', { id: 'hpHead', text: '📖 Help' }),
      h('button', { type: 'button', id: 'hpReport', class: 'btn', text: '✉️ Report a problem', onclick: openReport }),
      h('button', { type: 'button', id: 'hpClose', class: 'icon-btn', title: 'Close Help', 'aria-label': 'Close Help', onclick: () => dlg.close() }, h('span', { 'aria-hidden': 'true', text: '✕' }))),
    h('div', { class: 'hp-main' },
      h('div', { class: 'hp-side' }, els.search, els.list, els.empty),
      els.answer));
  document.body.append(dlg);
  els.search.addEventListener('input', drawList);
  els.list.addEventListener('keydown', listKey);
  els.body.addEventListener('click', (e) => {
    const a = e.target.closest('a[data-go]');
    if (!a) return;
    e.preventDefault();
    hpShow(a.dataset.go);
  });
}

function listKey(e) {
  const rows = [...els.list.querySelectorAll('.hp-row')];
  const i = rows.indexOf(document.activeElement);
  if (i < 0) return;
  if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
    e.preventDefault();
    rows[Math.max(0, Math.min(rows.length - 1, i + (e.key === 'ArrowDown' ? 1 : -1)))].focus();
  } else if (e.key === 'Enter' || e.key === ' ') {
    e.preventDefault();
    hpShow(rows[i].dataset.id);
  }
}

function drawList() {
  const hits = matchTopics(topics.map((t) => ({ ...t, text: plain(t.html) })), els.search.value);
  els.list.textContent = '';
  hits.forEach((t, i) => {
    const row = h('li', { class: 'hp-row' + (t.id === shown ? ' on' : ''), tabindex: '0', role: 'button', dataset: { id: t.id }, 'aria-current': t.id === shown ? 'true' : undefined, onclick: () => hpShow(t.id) },
      h('span', { class: 'hp-num', text: (i + 1) + '.' }), ' ',
      h('span', { class: 'hp-tt', text: t.title, 'data-nolang': t.own ? '' : undefined }));
    els.list.append(row);
  });
  const p = pack();
  els.empty.hidden = hits.length > 0;
  els.empty.textContent = p && p.noMatch ? p.noMatch : NO_MATCH;
  els.empty.toggleAttribute('data-nolang', !!(p && p.noMatch));
  if (hits.length && !hits.some((t) => t.id === shown)) hpShow(hits[0].id, true);
}

// A detached template: nothing in it runs or loads.
function plain(html) {
  const t = document.createElement('template');
  t.innerHTML = html;
  return t.content.textContent || '';
}

export function hpShow(id, fromList = false) {
  if (!dlg) build();
  if (!topics.length) topics = buildTopics();
  const t = topics.find((x) => x.id === id) || topics[0];
  shown = t.id;
  els.title.textContent = t.title;
  els.sub.textContent = t.sub || '';
  els.answer.toggleAttribute('data-nolang', t.own);
  // Our own topics, or a pack's topic cleaned just above; token pieces are escaped.
  els.body.innerHTML = t.html;
  els.answer.scrollTop = 0;
  if (!fromList) drawList();
  else for (const r of els.list.querySelectorAll('.hp-row')) {
    r.classList.toggle('on', r.dataset.id === shown);
    if (r.dataset.id === shown) r.setAttribute('aria-current', 'true');
    else r.removeAttribute('aria-current');
  }
  if (!dlg.open) dlg.showModal();
}

export function hpOpen(id) {
  if (!dlg) build();
  topics = buildTopics();
  els.search.value = '';
  shown = null;
  hpShow(typeof id === 'string' ? id : topics[0].id);
}

Object.assign(window, { hpOpen, hpShow });
