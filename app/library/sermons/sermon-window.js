// The sermon window: the one place where a sermon's library details are added,
// edited and deleted. It saves when closed, keeps a draft copy in the browser while
// edits are unsaved ("sermon_draft_v1"), and never drops typed text when a save fails.
//
// Publishes open_(sermon), svSave(leaving), svClose(), svIsOpen(), svCurrentId() and
// svDropTopic(name), and sends "sv-open" on the document each time it opens. Calls, when
// present: the library's lists and operations (sermons, catList, storyList,
// eventList, seriesList, ensureCat, lsSave, libCommitted, rawOf, failReason, render,
// onRender, delSermon, restoreDocs), the community hooks cmOpen(sermon, section),
// cmSnap(), cmRestore(text), cmApply(record, id, previous), cmAfterSave(id) and
// cmOnDelete(record), openEvent(id, date) and stuOpenSermon(id). Other modules may add
// their buttons for the document file to #svLocalTools.

import '../../assets/sermon-window.css';
import { h } from '../../shell/dom.js';
import { say, ask, formSection as section } from '../core/ui.js';
import { dateText, timeText } from '../../shell/datefmt.js';
import { STATUSES, CUSTOM_ICON } from '../core/model.js';
import { seriesNames } from '../search/search-core.js';
import { attachSuggest } from './suggest.js';
import {
  normSnap, snapText, draftKeyOf, draftFor, writeDraft, dropDraft, anyDraft, checkLinks, statusKey,
  topicNames, addTopic, toggleTopic, hasName, OFFERED_TYPES, OWN_MAX, selFromEvt, evtFromSel, ownTypes, addEventType,
  previews, occasionRows, occasionsHead, statusLine, closeMsg, TITLE_NEEDED, notSavedLine, notSavedMsg,
  buildRecord, newSermonId,
} from './sermon-window-logic.js';
import { storeSermon, serial } from './sermon-window-save.js';

const DRAFT_MS = 400;
const NOTICE_MS = 1500;
const SEASONS = ['Advent', 'Christmas', 'Epiphany', 'Lent', 'Easter', 'Pentecost', 'Ordinary Time'];
const NO_TITLE_Q = 'This new sermon has no title. Add a title to keep it, or discard it?';
const RESTORE_Q = (when) => 'Unsaved edits from ' + when + ' were found for this sermon. Restore them? (Cancel discards them.)';
const NOTICE = 'Unsaved sermon edits from your last session were kept. Open that sermon to restore them.';

const W = {
  open: false,
  cur: null, // the sermon being edited; null for a new one
  st: 'progress',
  cats: [],
  sel: [],
  extra: [],
  base: '',
  error: '',
  errFromClose: false,
  saving: false,
  pendingId: '',
  gen: 0,
  draftTimer: 0,
};
let els = null;
let seriesSug = null;
let lastSaved = '';

// ---- page names -------------------------------------------------------------------------

const fn = (name) => (typeof window[name] === 'function' ? window[name] : null);
const list = (name) => (Array.isArray(window[name]) ? window[name] : []);
const storage = () => { try { return window.localStorage || null; } catch { return null; } };
const liveById = (id) => list('sermons').find((s) => s && s.id === id) || null;
const collator = new Intl.Collator();

const fmtWhen = (ms) => dateText(ms, { time: true });
const fmtDay = (d) => (d ? (fn('fmtDate') ? window.fmtDate(d) : d) : 'No date');

function hook(name, ...args) {
  const f = fn(name);
  if (!f) return undefined;
  try { return f(...args); } catch (e) { console.error(e); return undefined; }
}

function draftsDo(op, ...args) {
  const st = storage();
  if (!st) return null;
  return op(st, ...args);
}

// ---- building the window ------------------------------------------------------------------

const field = (id, label, input) => h('label', { class: 'sv-field', for: id }, h('span', { class: 'sv-lbl', text: label }), input);

function build() {
  // spellcheck and list are attributes here, not properties
  const input = (id, props = {}, attrs = {}) => {
    const el = h('input', { id, type: 'text', autocomplete: 'off', ...props });
    for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
    return el;
  };
  const noSpell = { spellcheck: 'false' };
  const area = (id, props = {}) => h('textarea', { id, rows: 4, ...props });
  els = {
    head: h('h2', { id: 'svHead', class: 'sv-h', text: 'Sermon' }),
    title: input('svTitle', { placeholder: 'Sermon title', maxlength: 300 }),
    desc: input('svDesc', { placeholder: 'One line about this sermon', maxlength: 160 }),
    scr: input('svScr', { placeholder: 'e.g. John 3:16; Romans 8:28-39' }),
    series: input('svSeries', { placeholder: 'e.g. Advent, Sermon on the Mount' }, { list: 'svSeriesList' }),
    seriesList: h('datalist', { id: 'svSeriesList' }),
    chips: h('div', { id: 'svChips', class: 'sv-chips', role: 'group', 'aria-label': 'Topics' }),
    topicIn: input('svTopicIn', { placeholder: 'Add your own topic…', 'aria-label': 'Add your own topic' }),
    cm: h('div', { id: 'svCm', class: 'sv-cm' }),
    types: h('div', { id: 'svTypes', class: 'sv-types', role: 'group', 'aria-label': 'Event types' }),
    typeIn: input('svTypeIn', { placeholder: 'Add your own event type…', 'aria-label': 'Add your own event type', maxlength: OWN_MAX }),
    hymns: area('svHymns', { placeholder: 'One hymn per line', 'aria-label': 'Hymns' }),
    notes: area('svNotes', { placeholder: 'Anything else worth keeping', 'aria-label': 'Extra notes' }),
    drive: input('svDrive', { placeholder: 'https://drive.google.com/…', 'aria-label': 'Google Drive link', inputmode: 'url' }, noSpell),
    local: input('svLocal', { placeholder: 'C:\\Sermons\\file.docx', 'aria-label': 'Local file path' }, noSpell),
    localTools: h('div', { id: 'svLocalTools', class: 'sv-tools' }),
    ppt: input('svPpt', { placeholder: 'https://… or C:\\Sermons\\slides.pptx', 'aria-label': 'PowerPoint slides' }, noSpell),
    stBtn: h('button', { type: 'button', id: 'svStBtn', class: 'sv-stbtn', 'aria-haspopup': 'menu', 'aria-expanded': 'false' }),
    stMenu: h('div', { id: 'svStMenu', class: 'sv-stmenu', role: 'menu', hidden: true, 'aria-label': 'Sermon status' }),
    tabHist: h('button', { type: 'button', id: 'svTabHist', class: 'sv-tab', role: 'tab', text: 'Sermon History' }),
    tabRefl: h('button', { type: 'button', id: 'svTabRefl', class: 'sv-tab', role: 'tab', text: 'Post-Sermon Notes' }),
    occHead: h('p', { id: 'svOccN', class: 'sv-occn' }),
    occ: h('div', { id: 'svOcc', class: 'sv-occ', role: 'list' }),
    refl: area('svRefl', { rows: 10, placeholder: 'How did it go? What would you change next time?', 'aria-label': 'Post-sermon notes' }),
    line: h('div', { id: 'svLine', class: 'sv-line', role: 'status', 'aria-live': 'polite' }),
    del: h('button', { type: 'button', id: 'svDelete', class: 'btn sv-del', text: 'Delete' }),
    studio: h('button', { type: 'button', id: 'svStudio', class: 'btn', text: '✍️ Studio' }),
    share: h('button', { type: 'button', id: 'svShare', class: 'btn', text: '📤 Send / Share' }),
    discard: h('button', { type: 'button', id: 'svDiscard', class: 'btn', text: 'Discard changes' }),
    close: h('button', { type: 'button', id: 'svClose', class: 'btn pri', text: 'Close' }),
  };
  els.histPanel = h('div', { id: 'svHist', class: 'sv-panel', role: 'tabpanel', 'aria-labelledby': 'svTabHist' }, els.occHead, els.occ);
  els.reflPanel = h('div', { id: 'svReflP', class: 'sv-panel', role: 'tabpanel', 'aria-labelledby': 'svTabRefl', hidden: true }, els.refl);
  for (const [k, v] of Object.entries(STATUSES)) {
    els.stMenu.append(h('button', { type: 'button', role: 'menuitemradio', class: 'sv-stitem', 'data-st': k, text: v.name, style: '--st:' + v.color + ';--st-ink:' + v.text }));
  }
  const addBtn = (onclick) => h('button', { type: 'button', class: 'btn sv-add', text: 'Add', onclick });

  els.secs = [
    section('scr', 'Scripture', els.scr),
    section('sr', 'Series or season', els.series, els.seriesList),
    section('cats', 'Topics', els.chips, h('div', { class: 'sv-addrow' }, els.topicIn, addBtn(() => takeTopics(true)))),
    section('cm', 'Community Library', els.cm),
    section('evt', 'Event type (choose any that apply)', els.types,
      h('div', { class: 'sv-addrow' }, els.typeIn, addBtn(takeType)),
      h('p', { class: 'note', text: 'Used as the starting event types when you add an event for this sermon.' })),
    section('hy', 'Hymns (one per line)', els.hymns),
    section('nt', 'Extra notes', els.notes),
    section('gd', 'Google Drive link', els.drive),
    section('lp', 'Local file path', els.local, els.localTools),
    section('pp', 'PowerPoint slides', els.ppt),
  ];
  els.cmSec = els.secs[3];

  const dlg = h('dialog', { id: 'sermonDlg', class: 'lib-dlg sv-dlg', 'aria-labelledby': 'svHead' },
    h('div', { class: 'sv-top' }, els.head,
      h('button', { type: 'button', class: 'icon-btn', title: 'Close', 'aria-label': 'Close', text: '✕', onclick: () => svClose() })),
    h('div', { class: 'sv-split' },
      h('div', { class: 'sv-left' },
        field('svTitle', 'Sermon title', els.title),
        field('svDesc', 'Short description', els.desc),
        ...els.secs),
      h('div', { class: 'sv-right' },
        h('div', { class: 'sv-stat' }, h('span', { class: 'sv-lbl', id: 'svStLbl', text: 'Sermon Status:' }),
          h('div', { class: 'sv-stwrap' }, els.stBtn, els.stMenu)),
        h('div', { class: 'sv-tabs', role: 'tablist' }, els.tabHist, els.tabRefl),
        els.histPanel, els.reflPanel)),
    h('div', { class: 'sv-foot' }, els.line,
      h('div', { class: 'sv-btns' }, els.del, els.studio, els.share, els.discard, els.close)));
  els.dlg = dlg;
  document.body.append(dlg);
  wire();
}

function wire() {
  const { dlg } = els;
  dlg.addEventListener('input', (e) => { if (e.target !== els.topicIn || !takeTopicsOnComma()) edited(); });
  dlg.addEventListener('change', (e) => {
    const t = e.target;
    if (t && t.matches && t.matches('input[type=checkbox][data-key]')) {
      W.sel = t.checked ? [...new Set([...W.sel, t.dataset.key])] : W.sel.filter((k) => k !== t.dataset.key);
    }
    edited();
  });
  dlg.addEventListener('click', () => { if (W.open) { drawPreviews(); drawLine(); schedDraft(); } });
  // Esc runs the close procedure; lists and menus inside take it first.
  dlg.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape' || e.defaultPrevented) return;
    e.preventDefault();
    svClose();
  });
  dlg.addEventListener('cancel', (e) => e.preventDefault());
  dlg.addEventListener('close', onDialogClosed);

  els.topicIn.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { e.preventDefault(); takeTopics(true); }
  });
  els.typeIn.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { e.preventDefault(); takeType(); }
  });
  els.chips.addEventListener('click', (e) => {
    const b = e.target.closest('[data-topic]');
    if (!b) return;
    W.cats = toggleTopic(W.cats, b.dataset.topic);
    drawChips();
    edited();
  });
  els.occ.addEventListener('click', (e) => {
    const b = e.target.closest('[data-ev]');
    if (b && fn('openEvent')) hook('openEvent', b.dataset.ev, b.dataset.date || '');
  });

  els.stBtn.addEventListener('click', () => (els.stMenu.hidden ? openStMenu() : closeStMenu(true)));
  els.stMenu.addEventListener('click', (e) => {
    const b = e.target.closest('[data-st]');
    if (!b) return;
    W.st = statusKey(b.dataset.st);
    drawStatus();
    closeStMenu(true);
    edited();
  });
  els.stMenu.addEventListener('keydown', (e) => {
    const items = [...els.stMenu.querySelectorAll('[data-st]')];
    const i = items.indexOf(document.activeElement);
    if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); closeStMenu(true); }
    else if (e.key === 'ArrowDown') { e.preventDefault(); items[(i + 1) % items.length].focus(); }
    else if (e.key === 'ArrowUp') { e.preventDefault(); items[(i - 1 + items.length) % items.length].focus(); }
  });
  els.stBtn.parentElement.addEventListener('focusout', (e) => {
    if (!els.stBtn.parentElement.contains(e.relatedTarget)) closeStMenu(false);
  });

  els.tabHist.addEventListener('click', () => showTab('hist'));
  els.tabRefl.addEventListener('click', () => showTab('refl'));

  els.del.addEventListener('click', onDelete);
  els.studio.addEventListener('click', () => { if (W.cur && fn('stuOpenSermon')) hook('stuOpenSermon', W.cur.id); });
  els.discard.addEventListener('click', onDiscard);
  els.share.addEventListener('click', shareIt);
  els.close.addEventListener('click', () => svClose());

  seriesSug = attachSuggest(els.series, seriesOptions, { multi: true });
  if (!seriesSug) els.series.addEventListener('focus', () => els.seriesList.replaceChildren(...seriesOptions().map((n) => h('option', { value: n }))));
}

// ---- drawing ------------------------------------------------------------------------------

function seriesOptions() {
  const names = seriesNames(list('sermons'), list('seriesList'));
  const have = new Set(names.map((n) => n.replace(/\s+/g, '').toLowerCase()));
  for (const s of SEASONS) if (!have.has(s.replace(/\s+/g, '').toLowerCase())) names.push(s);
  return names;
}

function knownTopics() {
  return topicNames({ cats: list('catList'), sermons: list('sermons'), stories: list('storyList'), chosen: W.cats }, collator);
}

function drawChips() {
  const names = knownTopics();
  if (!names.length) {
    els.chips.replaceChildren(h('p', { class: 'sv-empty', text: 'No topics yet — add one below.' }));
    return;
  }
  els.chips.replaceChildren(...names.map((n) => {
    const on = hasName(W.cats, n);
    return h('button', { type: 'button', class: 'sv-chip' + (on ? ' on' : ''), 'data-topic': n, 'aria-pressed': String(on), text: n, 'data-nolang': '' });
  }));
}

const ownNames = () => ownTypes({ sel: W.sel, extra: W.extra, events: list('eventList'), sermons: list('sermons') }, collator);

function drawTypes() {
  const box = (key, icon, name) => {
    const cb = h('input', { type: 'checkbox', 'data-key': key, checked: W.sel.includes(key) });
    return h('label', { class: 'sv-type' }, cb, h('span', { class: 'sv-ticon', text: icon, 'aria-hidden': 'true' }), h('span', { text: name }));
  };
  els.types.replaceChildren(
    ...OFFERED_TYPES.map((t) => box(t.key, t.icon, t.name)),
    ...ownNames().map((n) => box('c:' + n, CUSTOM_ICON, n)));
}

function drawStatus() {
  const st = STATUSES[W.st];
  els.stBtn.textContent = st.name;
  els.stBtn.style.setProperty('--st', st.color);
  els.stBtn.style.setProperty('--st-ink', st.text);
  els.stBtn.setAttribute('aria-label', 'Sermon status: ' + st.name);
  for (const b of els.stMenu.querySelectorAll('[data-st]')) b.setAttribute('aria-checked', String(b.dataset.st === W.st));
}

function openStMenu() {
  els.stMenu.hidden = false;
  els.stBtn.setAttribute('aria-expanded', 'true');
  const on = els.stMenu.querySelector('[aria-checked=true]') || els.stMenu.querySelector('[data-st]');
  if (on) on.focus();
}

function closeStMenu(focusBtn) {
  if (els.stMenu.hidden) return;
  els.stMenu.hidden = true;
  els.stBtn.setAttribute('aria-expanded', 'false');
  if (focusBtn) els.stBtn.focus();
}

function showTab(which) {
  const hist = which === 'hist';
  els.tabHist.setAttribute('aria-selected', String(hist));
  els.tabRefl.setAttribute('aria-selected', String(!hist));
  els.tabHist.classList.toggle('on', hist);
  els.tabRefl.classList.toggle('on', !hist);
  els.histPanel.hidden = !hist;
  els.reflPanel.hidden = hist;
}

function drawOccasions() {
  const s = W.cur ? liveById(W.cur.id) || W.cur : null;
  const rows = occasionRows(s && s.preached);
  els.occHead.textContent = occasionsHead(rows.length);
  if (!rows.length) {
    els.occ.replaceChildren(h('p', { class: 'sv-empty', text: 'Not preached yet.' }));
    return;
  }
  els.occ.replaceChildren(...rows.map((e) => {
    const kids = [h('span', { class: 'sv-odate', text: fmtDay(e.date) }), h('span', { class: 'sv-ochurch', text: '⛪ ' + String(e.church ?? '') })];
    return e.eventId
      ? h('button', { type: 'button', class: 'sv-orow ev', role: 'listitem', 'data-ev': e.eventId, 'data-date': e.date || '', title: 'Open the event page' }, ...kids)
      : h('div', { class: 'sv-orow', role: 'listitem' }, ...kids);
  }));
}

function drawPreviews() {
  const p = previews(form(), ownNames());
  for (const el of els.dlg.querySelectorAll('[data-prev]')) el.textContent = p[el.dataset.prev] || '';
}

const isDirty = () => snapText(form()) !== W.base;

function drawLine() {
  const dirty = isDirty();
  const s = statusLine({ saving: W.saving, error: W.error, dirty, sermon: W.cur, fmtWhen });
  els.line.textContent = s.text;
  els.line.className = 'sv-line' + (s.kind ? ' ' + s.kind : '');
  els.discard.hidden = !dirty || W.saving;
  els.del.hidden = !W.cur;
  els.studio.hidden = !W.cur || !fn('stuOpenSermon');
  els.share.hidden = !W.cur || !(window.mailShare && typeof window.mailShare.shareSermon === 'function');
  els.head.textContent = W.cur ? 'Sermon' : 'New sermon';
}

function drawAll() {
  drawStatus();
  drawChips();
  drawTypes();
  drawOccasions();
  drawPreviews();
  drawLine();
}

// ---- the form -----------------------------------------------------------------------------

function cmSnap() {
  const v = hook('cmSnap');
  return v === undefined || v === null ? '' : typeof v === 'string' ? v : JSON.stringify(v);
}

function form() {
  return {
    title: els.title.value, ds: els.desc.value, scr: els.scr.value, gd: els.drive.value, lp: els.local.value,
    pp: els.ppt.value, sr: els.series.value, hy: els.hymns.value, nt: els.notes.value, rf: els.refl.value,
    cats: W.cats, st: W.st, sel: W.sel, extra: W.extra, cm: cmSnap(),
  };
}

function fill(s) {
  const v = (x) => (typeof x === 'string' ? x : '');
  const arr = (x) => (Array.isArray(x) ? x.filter((y) => typeof y === 'string') : []);
  els.title.value = v(s && s.title);
  els.desc.value = v(s && s.desc);
  els.scr.value = v(s && s.scripture);
  els.series.value = arr(s && s.series).join(', ');
  els.hymns.value = arr(s && s.hymns).join('\n');
  els.notes.value = v(s && s.notes);
  els.refl.value = v(s && s.reflections);
  els.drive.value = v(s && s.drive);
  els.local.value = v(s && s.local);
  els.ppt.value = v(s && s.ppt);
  els.topicIn.value = '';
  els.typeIn.value = '';
  W.st = statusKey(s && s.sstat);
  W.cats = arr(s && s.cats).slice();
  W.sel = selFromEvt(s && s.evt);
  W.extra = [];
}

function applySnap(f) {
  const n = normSnap(f);
  els.title.value = n.title; els.desc.value = n.ds; els.scr.value = n.scr; els.drive.value = n.gd;
  els.local.value = n.lp; els.ppt.value = n.pp; els.series.value = n.sr; els.hymns.value = n.hy;
  els.notes.value = n.nt; els.refl.value = n.rf;
  W.cats = n.cats.slice(); W.st = n.st; W.sel = n.sel.slice(); W.extra = n.extra.slice();
  if (n.cm) hook('cmRestore', n.cm);
  drawAll();
}

// Typing or a change: a closing error goes, previews and the line follow, and the
// draft copy is taken shortly after.
function edited() {
  if (!W.open) return;
  if (W.error && W.errFromClose) { W.error = ''; W.errFromClose = false; }
  drawPreviews();
  drawLine();
  schedDraft();
}

function takeTopics(all) {
  const parts = els.topicIn.value.split(',');
  const rest = all ? '' : parts.pop();
  let changed = false;
  for (const p of parts) {
    const next = addTopic(W.cats, knownTopics(), p);
    if (next !== W.cats) { W.cats = next; changed = true; }
  }
  els.topicIn.value = rest.trimStart();
  if (changed) drawChips();
  edited();
}

function takeTopicsOnComma() {
  if (!els.topicIn.value.includes(',')) return false;
  takeTopics(false);
  return true;
}

function takeType() {
  const before = W.sel;
  const r = addEventType({ sel: W.sel, extra: W.extra }, els.typeIn.value, ownNames());
  W.sel = r.sel;
  W.extra = r.extra;
  els.typeIn.value = '';
  if (r.sel !== before || r.extra.length) drawTypes();
  edited();
}

// ---- drafts -------------------------------------------------------------------------------

const draftKey = () => draftKeyOf(W.cur);

function writeDraftNow() {
  draftsDo(writeDraft, draftKey(), form(), Date.now());
}

function schedDraft() {
  clearTimeout(W.draftTimer);
  W.draftTimer = 0;
  if (!W.open || W.saving) return;
  W.draftTimer = setTimeout(() => {
    W.draftTimer = 0;
    if (!W.open || W.saving) return;
    if (isDirty()) writeDraftNow(); else draftsDo(dropDraft, draftKey());
  }, DRAFT_MS);
}

async function offerDraft(gen) {
  const key = draftKey();
  const d = draftsDo(draftFor, key);
  if (!d) return;
  if (snapText(d.f) === W.base) { draftsDo(dropDraft, key); return; }
  const yes = await ask(RESTORE_Q(fmtWhen(d.at || Date.now())), 'Restore');
  if (!W.open || W.gen !== gen) return;
  if (yes) {
    applySnap(d.f);
    edited();
  } else {
    draftsDo(dropDraft, key);
  }
}

// ---- opening and closing -----------------------------------------------------------------

export async function open_(sermon) {
  if (!els) build();
  if (W.open) {
    if (W.saving) return false;
    if (isDirty() && !(await svClose())) return false;
    if (W.open) finishClose();
  }
  const s = sermon && typeof sermon === 'object' && sermon.id ? liveById(sermon.id) || sermon : null;
  W.cur = s;
  fill(s);
  for (const d of els.secs) d.open = false;
  els.cmSec.hidden = !fn('cmOpen');
  if (fn('cmOpen')) hook('cmOpen', s, els.cm);
  showTab('hist');
  W.error = '';
  W.errFromClose = false;
  W.pendingId = '';
  W.saving = false;
  W.gen++;
  W.open = true;
  drawAll();
  W.base = snapText(form());
  drawLine();
  if (!els.dlg.open) els.dlg.showModal();
  els.title.focus();
  offerDraft(W.gen);
  // Tools beside the Local file path (Word import, file picker) follow the sermon shown.
  document.dispatchEvent(new CustomEvent('sv-open', { detail: { id: s ? s.id : '' } }));
  return true;
}

// The sermon the window shows; '' for a new, unsaved one or when closed.
export const svCurrentId = () => (W.open && W.cur ? String(W.cur.id || '') : '');

function finishClose() {
  clearTimeout(W.draftTimer);
  W.draftTimer = 0;
  draftsDo(dropDraft, draftKey());
  W.base = snapText(form());
  W.open = false;
  closeStMenu(false);
  if (seriesSug) seriesSug.close();
  if (els.dlg.open) els.dlg.close();
}

// Closed by something other than this window's own buttons: unsaved edits are not
// given up, the window comes back.
function onDialogClosed() {
  // (the event comes after the fact: the window may be open again by then)
  if (!W.open || els.dlg.open) return;
  if (isDirty() || W.saving) {
    writeDraftNow();
    els.dlg.showModal();
    return;
  }
  finishClose();
}

export async function svClose() {
  if (!W.open) return true;
  if (W.saving) return false;
  if (isDirty()) {
    if (!W.cur && !els.title.value.trim()) {
      const yes = await ask(NO_TITLE_Q, 'Discard');
      if (!W.open) return true;
      if (!yes) { els.title.focus(); return false; }
      finishClose();
      return true;
    }
    if (!(await svSave(true))) return false;
    // typed while the save ran: keep the window, the line says it is unsaved
    if (!W.open) return true;
    if (isDirty()) return false;
    finishClose();
    // the message shown inside the window went with it
    if (lastSaved) say(lastSaved);
    return true;
  }
  finishClose();
  return true;
}

async function onDiscard() {
  if (!W.open || W.saving) return;
  const gen = W.gen;
  if (!(await ask('Discard the changes you made to this sermon?', 'Discard'))) return;
  if (!W.open || W.gen !== gen || W.saving) return;
  finishClose();
}

async function onDelete() {
  if (!W.open || W.saving || !W.cur) return;
  const gen = W.gen;
  if (!(await ask('Delete this sermon?', 'Delete'))) return;
  if (!W.open || W.gen !== gen || W.saving || !W.cur) return;
  const rec = liveById(W.cur.id) || W.cur;
  let r = null;
  try { r = fn('delSermon') ? await window.delSermon(rec.id) : null; } catch (e) { console.error(e); r = null; }
  if (!r || !r.ok) { say('Couldn’t delete.'); return; }
  hook('cmOnDelete', rec);
  finishClose();
  say('Sermon deleted.', () => { if (fn('restoreDocs')) window.restoreDocs(r.snaps); }, 6000);
}

// ---- saving -------------------------------------------------------------------------------

// A save asked for while another runs waits for it, then runs on the form as it is.
const saveQueued = serial(saveNow);
export const svSave = (leaving = false) => saveQueued(!!leaving);

// What is shared is what is stored: unsaved edits are saved first.
async function shareIt() {
  if (!W.cur) return;
  if (isDirty() && !(await saveQueued(false))) return;
  if (W.cur && window.mailShare) window.mailShare.shareSermon(W.cur.id);
}

function setError(text, fromClose) {
  W.error = text;
  W.errFromClose = fromClose;
  drawLine();
}

function openSection(key) {
  const d = els.secs.find((x) => x.dataset.sec === key);
  if (d) d.open = true;
}

async function saveNow(leaving) {
  if (!W.open) return false;
  const title = els.title.value.trim();
  if (!title) {
    if (leaving) setError(TITLE_NEEDED, true);
    els.title.focus();
    return false;
  }
  const links = checkLinks({ lp: els.local.value, gd: els.drive.value, pp: els.ppt.value });
  if (!links.ok) {
    if (leaving) setError(closeMsg(links.msg), true); else say(links.msg, null, 6000);
    const box = { lp: els.local, gd: els.drive, pp: els.ppt }[links.bad];
    openSection(links.bad);
    box.focus();
    return false;
  }
  els.local.value = links.values.lp;
  els.drive.value = links.values.gd;
  els.ppt.value = links.values.pp;
  if (els.topicIn.value.trim()) takeTopics(true);

  const wasNew = !W.cur;
  const oldKey = draftKey();
  if (wasNew && !W.pendingId) W.pendingId = newSermonId(globalThis.crypto, Date.now());
  const id = W.cur ? W.cur.id : W.pendingId;
  const prev = liveById(id) || W.cur;
  const f = form();
  const snapAtSave = snapText(f);
  const rec = buildRecord({
    id,
    prev,
    now: Date.now(),
    form: {
      title, desc: f.ds, cats: W.cats, series: f.sr, scripture: f.scr, hymns: f.hy, notes: f.nt, reflections: f.rf,
      sstat: W.st, drive: links.values.gd, local: links.values.lp, ppt: links.values.pp, evt: evtFromSel(W.sel),
    },
  });

  if (fn('cmApply')) {
    let msg;
    try { msg = await window.cmApply(rec, id, prev); } catch (e) { console.error(e); msg = 'The Community Library could not check this sermon.'; }
    if (typeof msg === 'string' && msg) { say(msg, null, 6000); return false; }
  }

  W.saving = true;
  W.error = '';
  W.errFromClose = false;
  clearTimeout(W.draftTimer);
  drawLine();
  const gen = W.gen;
  const res = await storeSermon(rec, storeDeps((late) => onLateOutcome(late, { id, rec, snapAtSave, oldKey })));
  W.saving = false;
  const here = W.open && W.gen === gen;
  if (res.ok) {
    saved({ id, rec, snapAtSave, oldKey }, here);
    return true;
  }
  if (here) {
    setError(notSavedLine(res.reason), leaving);
    writeDraftNow();
  }
  say(notSavedMsg(res.reason), null, 8000);
  return false;
}

function saved({ id, rec, snapAtSave, oldKey }, here) {
  draftsDo(dropDraft, oldKey);
  if (here) {
    W.cur = rec;
    W.pendingId = '';
    W.base = snapAtSave;
    W.error = '';
    drawOccasions();
    drawPreviews();
    drawLine();
    // Typed while it saved: those edits keep their copy.
    if (isDirty()) writeDraftNow();
  } else {
    const d = draftsDo(draftFor, id);
    if (d && snapText(d.f) === snapAtSave) draftsDo(dropDraft, id);
  }
  lastSaved = 'Saved at ' + timeText(Date.now()) + '.';
  say(lastSaved);
  hook('cmAfterSave', id);
}

// A write that outlasted its time limit has ended after all.
function onLateOutcome(late, info) {
  const here = W.open && !W.saving && (W.cur ? W.cur.id === info.id : W.pendingId === info.id);
  if (late.ok) {
    saved(info, here);
  } else if (here) {
    setError(notSavedLine(late.reason), W.errFromClose);
    writeDraftNow();
  }
}

function storeDeps(onLate) {
  return {
    list: () => list('sermons'),
    ensureCat: (name) => hook('ensureCat', name),
    commit: (run) => (fn('libCommitted') ? window.libCommitted(run) : Promise.resolve(run())),
    save: () => (fn('lsSave') ? window.lsSave() : false),
    toStored: (r) => (fn('rawOf') ? window.rawOf(r) : r),
    readStored,
    reason: (e) => (fn('failReason') ? window.failReason(e) : 'Something went wrong.'),
    render: () => hook('render'),
    onLate,
  };
}

// The database's copy of one sermon: looked up among the pending records first (a
// fresh write is pending until synced), else in the whole store.
async function readStored(id) {
  const db = window.LocalDB;
  if (!db) return null;
  if (typeof db.pending === 'function') {
    const p = await db.pending('sermons');
    const hit = (p || []).find((x) => x && x.record && x.record.id === id);
    if (hit) return hit.record;
  }
  if (typeof db.exportAll === 'function') {
    const all = await db.exportAll();
    return ((all && all.sermons) || []).find((r) => r && r.id === id) || null;
  }
  return null;
}

// ---- page events ----------------------------------------------------------------------------

window.addEventListener('beforeunload', (e) => {
  if (!W.open || !(W.saving || isDirty())) return;
  writeDraftNow();
  e.preventDefault();
  e.returnValue = '';
});
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden' && W.open && !W.saving && isDirty()) writeDraftNow();
});
// Another window closing over this one (the event page): its changes show here.
document.addEventListener('close', (e) => {
  if (W.open && els && e.target !== els.dlg && e.target instanceof HTMLDialogElement) { drawOccasions(); drawPreviews(); }
}, true);
if (fn('onRender')) {
  window.onRender('windows', () => {
    if (!W.open) return;
    drawOccasions();
    if (!els.types.contains(document.activeElement)) drawTypes();
    if (!els.chips.contains(document.activeElement)) drawChips();
    drawPreviews();
  });
}

setTimeout(() => {
  if (draftsDo(anyDraft)) say(NOTICE, null, 6000);
}, NOTICE_MS);

// A topic deleted in the Topics window leaves the topics chosen here as well.
function svDropTopic(name) {
  if (!W.open) return;
  const k = String(name ?? '').trim().toLowerCase();
  const keep = W.cats.filter((c) => String(c).trim().toLowerCase() !== k);
  if (keep.length === W.cats.length) return;
  W.cats = keep;
  drawChips();
  drawPreviews();
}

// With an id: whether that sermon is the one open (the event page's sermon link).
const svIsOpen = (id) => W.open && (id === undefined || !!(W.cur && W.cur.id === id));
Object.assign(window, { open_, svSave, svClose, svIsOpen, svCurrentId, svDropTopic });
export { svIsOpen };
