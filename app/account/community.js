// The Community Library view ("community"): the catalogue from our service (or the
// sample catalogue kept on this device), its filters, the preview and the download
// into the library. Page-wide: CommunityLib, cmEnter, cmIsShared, cmMailSubmit and
// the sermon window hooks cmOpen, cmApply, cmAfterSave, cmOnDelete.
import '../assets/community.css';
import { h } from '../shell/dom.js';
import { cleanBase, callBackend } from './backend-core.js';
import * as C from './community-core.js';

const w = window;
const fn = (name) => typeof w[name] === 'function';
const say = (msg, ms) => { if (fn('say')) w.say(msg, null, ms); };
const DEFAULT_SUBMIT_ADDRESS = 'community@velquora.app';
const TIMEOUT = 15000;

// ---- local storage ------------------------------------------------------------------

let memOwner = '';
function readJson(key) {
  try {
    const t = w.localStorage.getItem(key);
    return t ? JSON.parse(t) : null;
  } catch {
    return null;
  }
}
function writeJson(key, v) {
  try { w.localStorage.setItem(key, JSON.stringify(v)); return true; } catch { return false; }
}

function ownerId() {
  const cfg = readJson(C.CFG_KEY);
  if (cfg && typeof cfg === 'object' && typeof cfg.owner === 'string' && /^[A-Za-z0-9]{1,64}$/.test(cfg.owner)) return cfg.owner;
  const owner = memOwner || C.ownerFrom(w.crypto && w.crypto.randomUUID ? w.crypto.randomUUID() : String(Math.random()).slice(2) + Date.now());
  memOwner = owner;
  writeJson(C.CFG_KEY, { ...(cfg && typeof cfg === 'object' && !Array.isArray(cfg) ? cfg : {}), owner });
  return owner;
}

function sampleCatalogue() {
  const stored = readJson(C.SAMPLE_KEY);
  if (Array.isArray(stored) && stored.length) return stored;
  const list = C.samples(Date.now());
  writeJson(C.SAMPLE_KEY, list);
  return list;
}

// ---- the catalogue source ----------------------------------------------------------

function serviceBase() {
  const b = w.QVXBackend && typeof w.QVXBackend.base === 'function' ? w.QVXBackend.base() : '';
  return cleanBase(b) || '';
}

async function token() {
  const a = w.QVXAuth;
  if (!a || typeof a.signedIn !== 'function' || !a.signedIn() || typeof a.getAccessToken !== 'function') return '';
  try { return (await a.getAccessToken()) || ''; } catch { return ''; }
}

async function get(path, withToken) {
  const base = serviceBase();
  const r = await callBackend(w.fetch.bind(w), base, path, {
    method: 'GET', headers: { accept: 'application/json' }, token: withToken ? await token() : '', timeout: TIMEOUT,
  });
  if (!r.ok) throw { status: r.offline ? 0 : r.status, timedOut: r.timedOut };
  return r.data;
}

const scanner = () => (fn('scanSermonContent') ? w.scanSermonContent : null);
const textOf = (html) => {
  const d = new DOMParser().parseFromString('<body>' + html, 'text/html');
  return d.body ? d.body.textContent : '';
};
const sanitize = () => (fn('stuShareClean') ? w.stuShareClean : null);

const CommunityLib = {
  mode: () => (serviceBase() ? 'remote' : 'local'),
  // {items, source: "remote" | "local" | "fallback", reason}
  async list() {
    if (CommunityLib.mode() === 'local') return { items: sampleCatalogue(), source: 'local', reason: '' };
    try {
      const data = await get('community/sermons', true);
      const items = Array.isArray(data) ? data : data && Array.isArray(data.items) ? data.items : null;
      if (!items) throw { status: 0 };
      return { items, source: 'remote', reason: '' };
    } catch (err) {
      return { items: sampleCatalogue(), source: 'fallback', reason: C.reasonOf(err) };
    }
  },
  // The entry with its body: {entry, failed}; a refusal throws {refused}.
  async full(e) {
    if (e.studio || (!e.hasOutline && !e.hasManuscript)) return { entry: e, failed: false };
    let raw = null;
    if (e.demo) raw = sampleCatalogue().find((x) => x && x.id === e.id) || null;
    else {
      try { raw = await get('community/sermons/' + encodeURIComponent(e.id), false); } catch { raw = null; }
    }
    const full = raw ? C.normEntry(raw, { body: true, sanitize: sanitize() }) : null;
    if (!full || full.id !== e.id || !full.studio) return { entry: e, failed: true };
    if (!e.demo) {
      const bad = C.unsafeOf(full, scanner(), textOf);
      if (bad) throw { refused: bad === 'code' ? C.CODE_REFUSED : C.LINK_REFUSED };
    }
    full.demo = e.demo;
    full.mod = e.mod;
    delete full.rawMs;
    return { entry: C.decorate(full), failed: false };
  },
};

// ---- state --------------------------------------------------------------------------

const st = { q: '', topic: '', series: '', book: '', type: '', mine: false, sort: 'new', desc: false, shown: C.PAGE };
let entries = [];
let source = { kind: '', reason: '' };
let loading = false;
let seq = 0;
let els = null;
let previewId = '';
const busy = new Set();

const sermonsList = () => (Array.isArray(w.sermons) ? w.sermons : []);

function libState(e, owner) {
  const list = sermonsList();
  const from = list.find((s) => s && s.cmFrom && s.cmFrom.id === e.id);
  if (from) return { kind: 'down', sermon: from };
  if (C.isOwn(e, owner)) return { kind: 'own', sermon: list.find((s) => s && s.comm && s.comm.id === e.id) || null };
  const k = C.sameKey(e.title, e.passage);
  const same = list.find((s) => s && C.sameKey(s.title, s.scripture) === k);
  if (same) return { kind: 'same', sermon: same };
  return { kind: '', sermon: null };
}

// ---- loading ------------------------------------------------------------------------

async function load() {
  const my = ++seq;
  loading = true;
  draw();
  const got = await CommunityLib.list();
  if (my !== seq) return;
  const owner = ownerId();
  const fromService = got.source === 'remote';
  const scan = scanner();
  const out = [];
  const seen = new Set();
  for (const raw of got.items.slice(0, 5000)) {
    const e = C.normEntry(raw);
    if (!e || seen.has(e.id) || !C.reviewOk(e, owner)) continue;
    if (fromService && C.unsafeOf(e, scan, textOf)) continue;
    seen.add(e.id);
    out.push(C.decorate(e));
  }
  entries = out;
  source = { kind: got.source, reason: got.reason };
  loading = false;
  updateModStates(owner);
  fillFilters();
  draw();
}

// Own shares whose review state changed carry it into their sermon's comm.
function updateModStates(owner) {
  let changed = false;
  for (const e of entries) {
    if (!C.isOwn(e, owner) || !e.mod) continue;
    const s = sermonsList().find((x) => x && x.comm && x.comm.id === e.id);
    if (!s || (s.comm.mod && s.comm.mod.s === e.mod.s)) continue;
    s.comm = { ...s.comm, mod: e.mod };
    changed = true;
  }
  if (changed && fn('lsSave')) w.lsSave();
}

// ---- building the view -------------------------------------------------------------

const SORTS = [['new', 'Newest'], ['az', 'A–Z'], ['bible', 'Bible order'], ['topic', 'Topic A–Z'], ['who', 'Speaker A–Z']];
const HEADS = [['Sermon', 'az'], ['Scripture', 'bible'], ['Topic / Series', 'topic'], ['Speaker / Source', 'who'], ['Resources', '']];
const FILTERS = [['topic', 'All topics', 'topics'], ['series', 'All series/seasons', 'series'], ['book', 'Any Bible book', 'books'], ['type', 'All sermon types', 'types']];

let searchTimer = 0;
function firstPage() { st.shown = C.PAGE; draw(); }

function build() {
  const sec = document.getElementById('view-community');
  if (!sec) return false;
  const search = h('input', {
    type: 'search', class: 'cm-search', placeholder: '🔎 Search shared sermons, passages, topics, churches…', 'aria-label': 'Search shared sermons',
    oninput: () => { clearTimeout(searchTimer); searchTimer = setTimeout(() => { st.q = search.value; firstPage(); }, 150); },
  });
  const selects = {};
  for (const [key, label] of FILTERS) {
    selects[key] = h('select', { class: 'cm-filter', 'aria-label': label, onchange: () => { st[key] = selects[key].value; firstPage(); } });
  }
  const sort = h('select', { class: 'cm-sort', 'aria-label': 'Sort', onchange: () => { st.sort = sort.value; st.desc = false; firstPage(); } },
    SORTS.map(([v, t]) => h('option', { value: v, text: t })));
  const mine = h('button', {
    type: 'button', class: 'btn cm-mine', 'aria-pressed': 'false', title: 'Show only the sermons you have shared', text: '🌐 Shared by me',
    onclick: () => { st.mine = !st.mine; firstPage(); },
  });
  const clear = h('button', {
    type: 'button', class: 'btn cm-clear', text: '✕ Clear filters', hidden: true,
    onclick: () => {
      Object.assign(st, { q: '', topic: '', series: '', book: '', type: '', mine: false });
      search.value = '';
      clearTimeout(searchTimer);
      fillFilters();
      firstPage();
    },
  });
  const heads = HEADS.map(([label, key]) => h('th', { scope: 'col', class: 'cm-h' },
    key ? h('button', { type: 'button', class: 'cm-hbtn', dataset: { sort: key }, text: label, onclick: () => headClick(key) }) : label));
  els = {
    sec, search, selects, sort, mine, clear,
    src: h('p', { class: 'cm-src' }),
    count: h('div', { class: 'cm-count', role: 'status' }),
    heads,
    body: h('tbody', { class: 'cm-rows' }),
    empty: h('p', { class: 'cm-empty', hidden: true }),
    more: h('button', { type: 'button', class: 'btn cm-more', hidden: true, onclick: () => { st.shown += C.PAGE; draw(); } }),
  };
  els.table = h('table', { class: 'cm-table' }, h('thead', {}, h('tr', {}, heads)), els.body);
  sec.classList.add('cm-view');
  sec.append(
    h('header', { class: 'cm-head' },
      h('div', { class: 'cm-headtext' }, h('h2', { class: 'cm-title', text: '🌐 Community Library' }), els.src),
      h('button', { type: 'button', class: 'btn pri cm-submit', title: 'Send one of your sermons to Velquora for review', text: '📨 Submit a sermon', onclick: submit })),
    h('div', { class: 'cm-tools' }, search, Object.values(selects), h('label', { class: 'cm-sortlbl' }, h('span', { text: 'Sort' }), sort), mine, clear, els.count),
    h('div', { class: 'cm-wrap' }, els.table),
    els.empty,
    els.more,
  );
  return true;
}

function headClick(key) {
  if (st.sort === key) st.desc = !st.desc;
  else { st.sort = key; st.desc = false; }
  firstPage();
}

function fillFilters() {
  if (!els) return;
  const lists = C.filterLists(entries);
  for (const [key, label, list] of FILTERS) {
    const sel = els.selects[key];
    const items = lists[list];
    if (!items.includes(st[key])) st[key] = '';
    sel.replaceChildren(h('option', { value: '', text: label }), ...items.map((x) => h('option', { value: x, text: x, 'data-nolang': '' })));
    sel.value = st[key];
  }
}

// ---- drawing ------------------------------------------------------------------------

const fmtDay = (t) => (t ? new Date(t).toLocaleDateString('en-GB', { day: 'numeric', month: 'short', year: 'numeric' }) : '');

function sourceLine() {
  if (source.kind === 'remote') return ['Shared sermons from churches everywhere. Every share is checked and reviewed before it appears.', false];
  if (source.kind === 'local') return ['Preview catalog on this device. The online Community Library is not switched on yet, so sermons you share stay in this browser.', false];
  if (source.kind === 'fallback') return ['⚠ Couldn’t reach the Community Library (' + source.reason + '). Showing the preview catalog on this device instead.', true];
  return ['', false];
}

function marks(e, owner) {
  const out = [];
  if (e.demo) out.push(h('span', { class: 'cm-mark cm-sample', title: 'Sample sermon in the demo catalog', text: 'Sample' }));
  if (C.isOwn(e, owner)) {
    out.push(h('span', { class: 'cm-mark cm-own', text: 'Shared by you' }));
    const s = e.mod ? e.mod.s : '';
    if (s === 'pending') out.push(h('span', { class: 'cm-mark cm-pending', title: 'Only you can see this until it has been reviewed', text: 'Awaiting review' }));
    else if (s === 'rejected') out.push(h('span', { class: 'cm-mark cm-rejected', text: 'Not approved' }));
  }
  return out;
}

const CHECK_TIP = { down: 'Downloaded to your library', own: 'In your library', same: 'Already in your library' };

function row(e, owner) {
  const lib = libState(e, owner);
  const tags = [];
  const first = [e.topics[0], e.series[0] || e.topics[1]].filter(Boolean);
  const rest = [...e.topics, ...e.series].filter((x) => !first.includes(x));
  for (const t of first) tags.push(h('span', { class: 'cm-tag', text: t, 'data-nolang': '' }));
  if (rest.length) tags.push(h('span', { class: 'cm-tag cm-more-tags', title: rest.join(', '), text: '+' + rest.length, 'data-nolang': '' }));
  const res = (on, icon, tip) => h('span', { class: 'cm-res' + (on ? '' : ' off'), title: tip, 'aria-label': tip + (on ? '' : ' (no)'), role: 'img', text: icon });
  const open = () => preview(e.id);
  return h('tr', { class: 'cm-row', dataset: { id: e.id }, onclick: open },
    h('td', { class: 'cm-c-title' },
      h('div', { class: 'cm-t' }, h('span', { class: 'cm-tt', text: e.title, 'data-nolang': '' }), marks(e, owner)),
      h('div', { class: 'cm-sub', text: e.author || 'Anonymous', 'data-nolang': e.author ? '' : null })),
    h('td', { class: 'cm-c-scr', text: e.passage ? '📖 ' + e.passage : 'No passage', 'data-nolang': e.passage ? '' : null }),
    h('td', { class: 'cm-c-tags' }, tags),
    h('td', { class: 'cm-c-who', 'data-nolang': '' },
      h('div', { text: e.author || '—' }),
      h('div', { class: 'cm-sub', text: [e.church, e.type].filter(Boolean).join(' · ') || '—' })),
    h('td', { class: 'cm-c-res' },
      res(e.hasOutline, '📝', 'Outline included'),
      res(e.hasManuscript, '📄', 'Manuscript included'),
      res(!!lib.kind, '✓', CHECK_TIP[lib.kind] || 'Downloaded to your library'),
      h('button', { type: 'button', class: 'btn cm-prev', text: 'Preview', onclick: (ev) => { ev.stopPropagation(); open(); } })),
  );
}

function shownList() {
  return C.sortEntries(C.filterEntries(entries, st, ownerId()), st.sort, st.desc);
}

function draw() {
  if (!els) return;
  const owner = ownerId();
  els.sec.setAttribute('aria-busy', String(loading));
  const [line, warn] = sourceLine();
  els.src.textContent = line;
  els.src.classList.toggle('cm-warn', warn);
  els.src.setAttribute('role', warn ? 'alert' : 'note');
  els.sort.value = st.sort;
  els.mine.setAttribute('aria-pressed', String(st.mine));
  els.mine.classList.toggle('on', st.mine);
  const filtering = !!(st.q.trim() || st.topic || st.series || st.book || st.type || st.mine);
  els.clear.hidden = !filtering;
  for (const th of els.heads) {
    const b = th.querySelector('button');
    const on = b && b.dataset.sort === st.sort;
    th.setAttribute('aria-sort', on ? (st.desc ? 'descending' : 'ascending') : 'none');
    if (b) b.classList.toggle('on', !!on);
  }
  const list = shownList();
  const total = entries.length;
  els.count.textContent = !total ? '' : filtering ? `${list.length} of ${total} shared sermons` : `${total} shared ${total === 1 ? 'sermon' : 'sermons'}`;
  const rows = list.slice(0, st.shown);
  els.body.replaceChildren(...rows.map((e) => row(e, owner)));
  els.table.hidden = !rows.length;
  let empty = '';
  if (!rows.length) {
    if (loading) empty = 'Loading…';
    else if (total) empty = 'No shared sermons match.';
    else if (st.mine) empty = 'You have not shared any sermons yet.';
    else empty = 'No sermons have been shared in the Community Library yet. Check back soon.';
  }
  els.empty.textContent = empty;
  els.empty.hidden = !empty;
  const left = list.length - rows.length;
  els.more.hidden = left <= 0;
  els.more.textContent = `Show more (${left} left)`;
  if (previewId) drawPreview();
}

// ---- preview ------------------------------------------------------------------------

let dlg = null;
function dialog() {
  if (dlg) return dlg;
  dlg = h('dialog', { id: 'cmPreview', class: 'cm-dlg', 'aria-label': 'Shared sermon' });
  dlg.addEventListener('click', (ev) => { if (ev.target === dlg) closePreview(); });
  dlg.addEventListener('close', () => { previewId = ''; });
  document.body.append(dlg);
  return dlg;
}
function closePreview() {
  previewId = '';
  if (dlg && dlg.open) dlg.close();
}

function preview(id) {
  previewId = id;
  drawPreview();
  const d = dialog();
  if (!d.open) d.showModal();
}

function drawPreview() {
  const e = entries.find((x) => x.id === previewId);
  const d = dialog();
  if (!e) { closePreview(); return; }
  const owner = ownerId();
  const lib = libState(e, owner);
  const line = [e.passage ? '📖 ' + e.passage : '', e.author, e.church, e.type, fmtDay(e.upd || e.at)].filter(Boolean).join(' · ');
  const parts = [e.hasOutline ? '📝 Outline' : '', e.hasManuscript ? '📄 Manuscript' : ''].filter(Boolean).join(' + ') || 'Details only';
  const openBtn = (s) => h('button', { type: 'button', class: 'btn', text: 'Open', disabled: !s, onclick: () => { closePreview(); if (s && fn('open_')) w.open_(s); } });
  let actions;
  if (lib.kind === 'down') actions = [h('span', { class: 'cm-state', text: '✓ Downloaded' }), openBtn(lib.sermon)];
  else if (lib.kind === 'own') actions = [h('span', { class: 'cm-state', text: '✓ In your library' }), openBtn(lib.sermon)];
  else if (lib.kind === 'same') actions = [h('span', { class: 'cm-state', text: 'Already in Library' }), h('button', { type: 'button', class: 'btn', text: 'Download a copy', disabled: busy.has(e.id), onclick: () => download(e.id) })];
  else {
    const b = busy.has(e.id);
    actions = [h('button', { type: 'button', class: 'btn pri cm-dl', text: b ? 'Downloading…' : 'Download to Library', disabled: b, onclick: () => download(e.id) })];
  }
  d.replaceChildren(
    h('h2', { class: 'cm-ptitle', text: e.title, 'data-nolang': '' }),
    h('p', { class: 'cm-pline', text: line, 'data-nolang': '' }),
    h('div', { class: 'cm-chips' }, marks(e, owner), e.topics.map((t) => h('span', { class: 'cm-tag', text: t, 'data-nolang': '' })), e.series.map((t) => h('span', { class: 'cm-tag', text: '📚 ' + t, 'data-nolang': '' }))),
    h('p', { class: 'cm-psum', text: e.summary || 'No summary was shared with this sermon.', 'data-nolang': e.summary ? '' : null }),
    h('p', { class: 'cm-pres', text: parts }),
    h('div', { class: 'dlg-btns' }, h('button', { type: 'button', class: 'btn', text: '✕ Close', onclick: closePreview }), actions),
  );
}

// ---- download -----------------------------------------------------------------------

async function download(id) {
  const e = entries.find((x) => x.id === id);
  if (!e || busy.has(id)) return;
  const owner = ownerId();
  const lib = libState(e, owner);
  if (lib.kind === 'down' || lib.kind === 'own') { draw(); return; }
  busy.add(id);
  draw();
  try {
    if (lib.kind === 'same') {
      const ok = fn('ask') ? await w.ask('A sermon called “' + e.title + '” with the same passage is already in your library. Download a separate copy anyway?', 'Download copy') : false;
      if (!ok) return;
    }
    let got;
    try {
      got = await CommunityLib.full(e);
    } catch (err) {
      if (err && err.refused) { say(err.refused, 7000); return; }
      throw err;
    }
    const full = got.entry;
    const now = Date.now();
    const rec = C.buildSermon(full, { id: newId(now), now, dateText: fmtDay(now) });
    for (const t of rec.cats) if (fn('ensureCat')) w.ensureCat(t);
    const before = sermonsList().slice();
    w.sermons = [...before, rec];
    const saved = fn('libCommitted') && fn('lsSave') ? await w.libCommitted(() => w.lsSave()) : false;
    if (!saved) {
      w.sermons = before;
      if (fn('lsSave')) w.lsSave();
      throw { storage: true };
    }
    const parts = got.failed ? [] : C.partsOf(full);
    let studioOk = true;
    if (parts.length && full.studio) {
      try {
        studioOk = fn('stuShareWrite') ? (await w.stuShareWrite(rec.id, { d: { ...full.studio.d, created: todayIso() }, o: full.studio.o, ms: full.studio.ms })) !== false : false;
      } catch { studioOk = false; }
    }
    if (fn('render')) w.render();
    say(C.doneMessage(full.title, parts, studioOk, got.failed && (e.hasOutline || e.hasManuscript)), 7000);
  } catch (err) {
    say('Couldn’t download: ' + C.reasonOf(err) + '.', 7000);
  } finally {
    busy.delete(id);
    draw();
  }
}

const newId = (now) => (w.crypto && typeof w.crypto.randomUUID === 'function' ? w.crypto.randomUUID() : String(now));
function todayIso() {
  const d = new Date();
  return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0');
}

// ---- submitting -----------------------------------------------------------------------

function submitAddress() {
  let a = typeof w.QVX_SUBMIT_EMAIL === 'string' ? w.QVX_SUBMIT_EMAIL : '';
  if (!a) { try { a = w.localStorage.getItem('QVX_SUBMIT_EMAIL') || ''; } catch { a = ''; } }
  return /^[^\s@<>"]+@[^\s@<>"]+\.[a-z]{2,}$/i.test(a.trim()) ? a.trim() : DEFAULT_SUBMIT_ADDRESS;
}

function cmMailSubmit() {
  const address = submitAddress();
  const a = h('a', { href: C.mailDraft(address), hidden: true });
  document.body.append(a);
  a.click();
  a.remove();
  say('Opening your email app… If nothing opens, email your sermon to ' + address + '.', 7000);
}

function submit() {
  const ms = w.mailShare;
  if (ms && typeof ms.submitToCommunity === 'function') ms.submitToCommunity();
  else cmMailSubmit();
}

// ---- sermon window hooks ---------------------------------------------------------------

let opened = null;
const REVIEW = { pending: 'Awaiting review', approved: 'Published', rejected: 'Not approved' };

function cmOpen(s, host) {
  opened = s ? { id: s.id, comm: s.comm || null } : null;
  if (!host) return;
  const shared = !!s && C.isSharedRec(s, ownerId());
  const state = shared && s.comm.mod ? ' · ' + (REVIEW[s.comm.mod.s] || REVIEW.pending) : '';
  const from = s && s.cmFrom && typeof s.cmFrom === 'object' ? 'Downloaded from the Community Library' + (s.cmFrom.author ? ' (' + String(s.cmFrom.author) + ')' : '') + '.' : '';
  host.replaceChildren(h('p', { class: 'cm-share', text: shared ? '🌐 Shared in Community Library' + state : from || 'Not shared. Use 📤 Send / Share to send it for review.' }));
}

// An earlier share stays with the record as it is.
function cmApply(rec, id, prev) {
  const p = prev && typeof prev === 'object' ? prev : opened && opened.id === id ? opened : null;
  if (p && p.comm && !rec.comm) rec.comm = p.comm;
  return '';
}

Object.assign(w, {
  CommunityLib,
  cmEnter: () => {
    if (!els && !build()) return;
    st.shown = C.PAGE;
    draw();
    load();
  },
  cmIsShared: (s) => C.isSharedRec(s, ownerId()),
  cmMailSubmit,
  // the browser's community owner id, so a submitter sees their own entry awaiting review
  cmOwnerId: ownerId,
  cmOpen,
  cmApply,
  cmAfterSave: () => {},
  cmOnDelete: () => {},
});
