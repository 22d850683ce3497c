// Bible Mode: a study taught step by step inside the Writing Studio view, in large
// type, with another translation, step or passage beside it, commentary notes, the
// teacher's own notes and the covered and highlighted marks. Verse text comes from
// the Bible panel's lookup (BiblePanel.get), so saved Bibles work offline.
import '../../assets/bible-mode.css';
import { h } from '../../shell/dom.js';
import {
  studyList, displayName, stepPieces, notesForChapter, chaptersOfVerses, pickMainVersion, pickCompareVersion,
  setMark, clearMarks, coveredCount, CMP_MODES, tidyDashes,
} from './studies-core.js';
import { studies, marksStore, marksChanged, flushMarks } from './studies-store.js';

const MSG = {
  noBible: 'The Bible is not available here. Open the Writing Studio once on this computer and try again.',
  offline: 'You appear to be offline. Online Bibles need internet; Bibles saved on this device work offline (Settings › Language › Bible).',
  notFound: 'Couldn’t find this reference in this version. Check the reference (Edit the study) or pick another version.',
  unreachable: 'Couldn’t reach the Bible service. Check your internet connection and try again.',
  last: 'That was the last step of this study.',
  typeRef: 'Type a passage above, e.g. Isaiah 53:5, and tap Show.',
};
const say = (m) => { if (typeof window.say === 'function') window.say(m); };
const ask = (q, label) => (typeof window.ask === 'function' ? window.ask(q, label) : Promise.resolve(window.confirm(q)));
const panelApi = () => window.BiblePanel || null;
const online = () => navigator.onLine !== false;

const B = {
  on: false, study: null, i: 0, ver: '', cmpVer: '', cmpMode: 'ver', cmpStep: -1, cmpRef: '',
  z: 1, cmp: false, cm: false, cmId: '', full: false, seq: 0, cmpSeq: 0, cmSeq: 0, shown: null,
};

// ---- passages ---------------------------------------------------------------------------

// Fetched passages by version and reference for the life of the page: the promise while
// it runs, the answer once it came (so a step fetched ahead draws at once).
const pending = new Map();
const done = new Map();
const keyOf = (ver, ref) => ver + '\n' + ref;

function passage(ver, ref) {
  const k = keyOf(ver, ref);
  if (done.has(k)) return Promise.resolve(done.get(k));
  if (pending.has(k)) return pending.get(k);
  const api = panelApi();
  if (!api || typeof api.get !== 'function') return Promise.reject(Object.assign(new Error('no panel'), { kind: 'noBible' }));
  const p = api.get(ref, ver).then((r) => {
    pending.delete(k);
    done.set(k, r);
    return r;
  }, (e) => {
    pending.delete(k);
    throw e;
  });
  pending.set(k, p);
  return p;
}

// The panel refuses a reference or version it cannot find with an error that carries
// no message; every other failure (network, time limit, service) has one.
function failText(e, ver) {
  if (e && e.kind === 'noBible') return MSG.noBible;
  if (!String(ver).startsWith('local:') && !online()) return MSG.offline;
  if (e instanceof Error && !e.message) return MSG.notFound;
  return MSG.unreachable;
}

// The verses as one paragraph with superscript numbers and "…" where verses skip.
function versesEl(verses) {
  const p = h('p', { class: 'bm-verses', 'data-nolang': '' });
  for (const piece of stepPieces(verses)) {
    if (piece.gap) p.append(h('span', { class: 'bm-gap', text: ' … ' }));
    else if (p.childNodes.length) p.append(' ');
    p.append(h('sup', { class: 'bm-vn', text: piece.num }), ' ', piece.text);
  }
  return p;
}

// ---- the screen -------------------------------------------------------------------------------

const btn = (id, text, props = {}) => h('button', { type: 'button', id, class: 'bm-btn', text, ...props });
const el = {};

function build() {
  el.ver = h('select', { id: 'bm-ver', class: 'bm-sel', 'aria-label': 'Bible version' });
  el.title = h('h2', { id: 'bm-title', class: 'bm-title' });
  el.sub = h('p', { id: 'bm-sub', class: 'bm-sub' });
  el.pills = h('div', { id: 'bm-pills', class: 'bm-pills', role: 'group', 'aria-label': 'Steps' });
  el.prog = h('span', { id: 'bm-prog', class: 'bm-prog' });
  el.code = h('span', { id: 'bm-code', class: 'bm-code' });
  el.badge = h('span', { id: 'bm-badge', class: 'bm-badge' });
  el.ref = h('h3', { id: 'bm-ref', class: 'bm-ref', 'data-nolang': '' });
  el.text = h('div', { id: 'bm-text', class: 'bm-text', 'aria-live': 'polite' });
  el.vername = h('p', { id: 'bm-vername', class: 'bm-vername', 'data-nolang': '' });
  el.card = h('article', { id: 'bm-card', class: 'bm-card', tabindex: '0', 'aria-label': 'Step' }, h('div', { class: 'bm-cardtop' }, el.code, el.badge), el.ref, el.text, el.vername);

  el.cmpMode = h('select', { id: 'bm-cmp-mode', class: 'bm-sel', 'aria-label': 'Compare with' },
    h('option', { value: 'ver', text: 'Another translation' }),
    h('option', { value: 'step', text: 'Another step in this study' }),
    h('option', { value: 'ref', text: 'Any passage' }));
  el.cmpVer = h('select', { id: 'bm-cmp-ver', class: 'bm-sel', 'aria-label': 'Compare version' });
  el.cmpStep = h('select', { id: 'bm-cmp-step', class: 'bm-sel', 'aria-label': 'Step to compare' });
  el.cmpRef = h('input', { type: 'text', id: 'bm-cmp-ref', class: 'bm-in', autocomplete: 'off', placeholder: 'e.g. Isaiah 53:5', 'aria-label': 'Passage' });
  el.cmpShow = btn('bm-cmp-show', 'Show');
  el.cmpRefRow = h('div', { class: 'bm-row' }, el.cmpRef, el.cmpShow);
  el.cmpBody = h('div', { id: 'bm-cmp-body', class: 'bm-pbody', tabindex: '0', 'aria-label': 'Compared passage', 'aria-live': 'polite' });
  el.cmpPanel = h('aside', { id: 'bm-cmp', class: 'bm-panel', 'aria-labelledby': 'bm-cmp-h', hidden: true },
    h('h3', { id: 'bm-cmp-h', class: 'bm-ph', text: '⇆ Compare with' }), el.cmpMode, el.cmpVer, el.cmpStep, el.cmpRefRow, el.cmpBody);

  el.cmSel = h('select', { id: 'bm-cm-sel', class: 'bm-sel', 'aria-label': 'Commentary' });
  el.cmBody = h('div', { id: 'bm-cm-body', class: 'bm-pbody', tabindex: '0', 'aria-label': 'Commentary notes', 'aria-live': 'polite' });
  el.cmCredit = h('p', { id: 'bm-cm-credit', class: 'bm-credit' });
  el.own = h('textarea', { id: 'bm-own', class: 'bm-note', rows: 4, maxLength: 8000, placeholder: 'Your own notes on this passage. They stay with this step.' });
  el.cmPanel = h('aside', { id: 'bm-cm', class: 'bm-panel', 'aria-labelledby': 'bm-cm-h', hidden: true },
    h('h3', { id: 'bm-cm-h', class: 'bm-ph', text: '📝 Commentary' }), el.cmSel, el.cmBody, el.cmCredit,
    h('label', { class: 'bm-lbl', for: 'bm-own', text: 'My notes on this step' }), el.own);

  el.note = h('textarea', { id: 'bm-note', class: 'bm-note', rows: 3, maxLength: 4000, hidden: true, 'aria-label': 'Teaching note', placeholder: 'What to say, a question to ask, an illustration…' });
  el.prev = btn('bm-prev', '◀ Previous');
  el.covered = btn('bm-covered', '✓ Covered', { 'aria-pressed': 'false' });
  el.hl = btn('bm-hl', '★ Highlight', { 'aria-pressed': 'false' });
  el.noteBtn = btn('bm-note-btn', '🗒 Teaching note', { 'aria-expanded': 'false' });
  el.pos = h('span', { id: 'bm-pos', class: 'bm-pos' });
  el.clear = btn('bm-clear', 'Clear marks');
  el.next = btn('bm-next', 'Next ▶', { class: 'bm-btn pri' });
  el.cmpBtn = btn('bm-cmp-btn', '⇆ Compare', { 'aria-pressed': 'false' });
  el.cmBtn = btn('bm-cm-btn', '📝 Notes', { 'aria-pressed': 'false' });
  el.present = btn('bm-present', '⛶ Present');

  el.root = h('section', { id: 'bm', class: 'bm', 'aria-label': 'Bible Mode', hidden: true },
    h('header', { class: 'bm-top' },
      btn('bm-back', '← Studies', { onclick: backToStudies }),
      h('div', { class: 'bm-head' }, el.title, el.sub),
      el.ver,
      btn('bm-zout', 'A−', { title: 'Smaller text', onclick: () => zoom(-0.1) }),
      btn('bm-zin', 'A+', { title: 'Larger text', onclick: () => zoom(0.1) }),
      el.cmpBtn, el.cmBtn, el.present),
    h('div', { class: 'bm-strip' }, el.pills, el.prog),
    h('div', { class: 'bm-main' }, el.card, el.cmpPanel, el.cmPanel),
    h('footer', { class: 'bm-foot' }, el.note,
      h('div', { class: 'bm-fbtns' }, el.prev, el.covered, el.hl, el.noteBtn, el.pos, el.clear, el.next)));

  el.ver.addEventListener('change', () => { B.ver = el.ver.value; ui({ ver: B.ver }); fillCompareVersions(); showStep(); });
  el.prev.addEventListener('click', () => go(B.i - 1));
  el.next.addEventListener('click', next);
  el.covered.addEventListener('click', () => toggle('c'));
  el.hl.addEventListener('click', () => toggle('h'));
  el.noteBtn.addEventListener('click', () => {
    el.note.hidden = !el.note.hidden;
    el.noteBtn.setAttribute('aria-expanded', String(!el.note.hidden));
    if (!el.note.hidden) el.note.focus();
  });
  el.note.addEventListener('input', () => writeMark({ n: el.note.value }));
  el.own.addEventListener('input', () => writeMark({ m: el.own.value }));
  el.clear.addEventListener('click', clearAll);
  el.cmpBtn.addEventListener('click', () => setPanels({ cmp: !B.cmp }));
  el.cmBtn.addEventListener('click', () => setPanels({ cm: !B.cm }));
  el.present.addEventListener('click', togglePresent);
  el.cmpMode.addEventListener('change', () => { B.cmpMode = el.cmpMode.value; ui({ cmpMode: B.cmpMode }); drawCompare(); });
  el.cmpVer.addEventListener('change', () => { B.cmpVer = el.cmpVer.value; ui({ cmpVer: B.cmpVer }); drawCompare(); });
  el.cmpStep.addEventListener('change', () => { B.cmpStep = Number(el.cmpStep.value); drawCompare(); });
  el.cmpShow.addEventListener('click', () => { B.cmpRef = el.cmpRef.value; drawCompare(); });
  el.cmpRef.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); B.cmpRef = el.cmpRef.value; drawCompare(); } });
  el.cmSel.addEventListener('change', () => { B.cmId = el.cmSel.value; ui({ cmId: B.cmId }); drawCommentary(); });
}

function mount() {
  if (!el.root) build();
  const view = document.getElementById('view-studio');
  if (view && el.root.parentNode !== view) view.append(el.root);
}

// ---- preferences ---------------------------------------------------------------------------

function ui(patch) {
  Object.assign(marksStore().ui, patch);
  marksChanged();
}

const offered = () => {
  const api = panelApi();
  let list = [];
  try { list = api && Array.isArray(api.verOpts) ? api.verOpts : []; } catch { list = []; }
  return list.filter((o) => o && typeof o.id === 'string' && !o.id.startsWith('dl:'));
};

function fillVersions() {
  const list = offered();
  B.ver = pickMainVersion(list, marksStore().ui.ver, panelApi() && panelApi().ver);
  el.ver.replaceChildren(...list.map((o) => h('option', { value: o.id, text: o.label })));
  if (!list.length) el.ver.append(h('option', { value: B.ver, 'data-nolang': '', text: B.ver.toUpperCase() }));
  el.ver.value = B.ver;
  fillCompareVersions();
}

function fillCompareVersions() {
  const list = offered();
  B.cmpVer = pickCompareVersion(list, marksStore().ui.cmpVer, B.ver);
  el.cmpVer.replaceChildren(...list.map((o) => h('option', { value: o.id, text: o.label })));
  el.cmpVer.value = B.cmpVer;
}

function zoom(d) {
  B.z = Math.round(Math.min(2.4, Math.max(0.6, B.z + d)) * 10) / 10;
  el.root.style.setProperty('--bm-z', String(B.z));
  ui({ z: B.z });
}

function setPanels({ cmp = B.cmp, cm = B.cm }) {
  const turnedOn = (cmp && !B.cmp) || (cm && !B.cm);
  B.cmp = cmp;
  B.cm = cm;
  el.cmpPanel.hidden = !cmp;
  el.cmPanel.hidden = !cm;
  el.cmpBtn.setAttribute('aria-pressed', String(cmp));
  el.cmBtn.setAttribute('aria-pressed', String(cm));
  el.root.classList.toggle('bm-side', cmp || cm);
  ui({ cmp, cm });
  if (turnedOn) { drawCompare(); drawCommentary(); }
  if (cm) loadCommentaries();
}

// The service's list replaces the built-in one once it has come.
function loadCommentaries() {
  const api = cmApi();
  if (!api || typeof api.load !== 'function') return;
  Promise.resolve(api.load()).then(() => {
    const ids = (Array.isArray(api.list) ? api.list : []).map((c) => c.id).join();
    if (!B.on || ids === [...el.cmSel.options].map((o) => o.value).join()) return;
    const was = B.cmId;
    fillCommentaries();
    if (B.cmId !== was) drawCommentary();
  }, () => {});
}

// ---- opening and ending ----------------------------------------------------------------------

export const isBibleMode = () => B.on;

export function openStudy(id, stepIndex = 0) {
  const st = studyList(studies()).find((x) => x.id === id);
  if (!st) { say('That study no longer exists.'); return false; }
  if (!st.steps.length) { say('This study has no steps yet. Tap Edit to add some.'); return false; }
  if (typeof window.LibraryPage.closeStudies === 'function') window.LibraryPage.closeStudies();
  mount();
  if (window.view !== 'studio' && typeof window.showView === 'function') window.showView('studio');
  const u = marksStore().ui;
  B.study = st;
  B.i = Math.min(st.steps.length - 1, Math.max(0, Math.trunc(Number(stepIndex)) || 0));
  B.on = true;
  B.z = u.z || 1;
  B.cmpMode = CMP_MODES.includes(u.cmpMode) ? u.cmpMode : 'ver';
  B.cmpStep = -1;
  el.root.style.setProperty('--bm-z', String(B.z));
  el.root.hidden = false;
  document.body.classList.add('bm-on');
  const studioBtn = document.getElementById('nav-studio');
  if (studioBtn) studioBtn.classList.remove('on');
  fillVersions();
  fillCommentaries();
  el.cmpMode.value = B.cmpMode;
  B.cmp = !!u.cmp;
  B.cm = !!u.cm;
  setPanels({ cmp: B.cmp, cm: B.cm });
  el.title.textContent = st.lesson ? `Lesson ${st.lesson}: ${displayName(st)}` : displayName(st);
  const n = st.steps.length;
  el.sub.textContent = `${n} ${n === 1 ? 'step' : 'steps'}` + (st.prefix ? ` · codes ${st.prefix}-1 to ${st.prefix}-${n}` : '');
  el.note.hidden = true;
  el.noteBtn.setAttribute('aria-expanded', 'false');
  showStep();
  el.next.focus();
  return true;
}

export function endBibleMode() {
  if (!B.on) return;
  B.on = false;
  B.seq++;
  B.cmpSeq++;
  B.cmSeq++;
  if (document.fullscreenElement && document.exitFullscreen) document.exitFullscreen().catch(() => {});
  setFull(false);
  if (el.root) el.root.hidden = true;
  document.body.classList.remove('bm-on');
  flushMarks();
  if (window.view === 'library' && window.LibraryPage && typeof window.LibraryPage.redrawStudies === 'function') window.LibraryPage.redrawStudies();
}

function backToStudies() {
  if (typeof window.showView === 'function') window.showView('library');
  endBibleMode();
  window.LibraryPage.openStudies();
}

document.addEventListener('viewchange', (e) => { if (e.detail && e.detail.to !== 'studio') endBibleMode(); });
// The Writing Studio button brings back the Studio's own content.
document.getElementById('nav-studio')?.addEventListener('click', endBibleMode, true);

// ---- a step ---------------------------------------------------------------------------------

const step = () => B.study.steps[B.i];
const stepMarks = () => {
  const s = marksStore().s[B.study.id];
  return (s && s.st[step().sid]) || {};
};

function drawMarks() {
  const st = B.study;
  const all = (marksStore().s[st.id] || { st: {} }).st;
  const m = stepMarks();
  el.badge.textContent = [m.c ? '✓ Covered' : '', m.h ? '★ Highlighted' : ''].filter(Boolean).join(' · ');
  el.badge.hidden = !m.c && !m.h;
  el.card.classList.toggle('covered', !!m.c);
  el.card.classList.toggle('hl', !!m.h);
  el.covered.setAttribute('aria-pressed', String(!!m.c));
  el.hl.setAttribute('aria-pressed', String(!!m.h));
  el.prog.textContent = `${coveredCount(st, marksStore().s)} of ${st.steps.length} covered`;
  el.pills.replaceChildren(...st.steps.map((x, i) => {
    const k = all[x.sid] || {};
    const cls = ['bm-pill', i === B.i && 'cur', k.c && 'covered', k.h && 'hl', (k.n || k.m) && 'noted'].filter(Boolean).join(' ');
    return h('button', {
      type: 'button', class: cls, title: `${x.code} · ${x.ref}`, 'data-nolang': '', 'aria-current': i === B.i ? 'step' : undefined,
      text: String(i + 1), onclick: () => go(i),
    });
  }));
  const cur = el.pills.children[B.i];
  if (cur && cur.scrollIntoView) cur.scrollIntoView({ block: 'nearest', inline: 'nearest' });
}

function showStep() {
  const st = B.study;
  const s = step();
  const n = st.steps.length;
  el.code.textContent = s.code || `Step ${B.i + 1}`;
  el.code.toggleAttribute('data-nolang', !!s.code);
  el.ref.textContent = s.ref;
  el.pos.textContent = `Step ${B.i + 1} of ${n}`;
  el.prev.disabled = B.i === 0;
  el.next.disabled = B.i === n - 1;
  const m = stepMarks();
  if (document.activeElement !== el.note) el.note.value = m.n || '';
  if (document.activeElement !== el.own) el.own.value = m.m || '';
  drawMarks();
  B.cmpStep = -1;
  fillCompareSteps();
  drawText();
  drawCompare();
}

function drawText() {
  const my = ++B.seq;
  const ver = B.ver, ref = step().ref;
  B.shown = null;
  const k = keyOf(ver, ref);
  if (done.has(k)) { putText(done.get(k)); return; }
  el.text.replaceChildren(h('p', { class: 'bm-hint', text: 'Loading…' }));
  el.vername.textContent = '';
  if (!panelApi()) { fail(MSG.noBible); return; }
  if (!ver.startsWith('local:') && !online()) { fail(MSG.offline); return; }
  passage(ver, ref).then((r) => { if (my === B.seq && B.on) putText(r); }, (e) => { if (my === B.seq && B.on) fail(failText(e, ver)); });
  function fail(t) {
    el.text.replaceChildren(h('p', { class: 'bm-msg', text: t }));
    drawCommentary();
  }
}

function putText(r) {
  el.text.replaceChildren(versesEl(r.verses));
  el.vername.textContent = r.translation_name || '';
  B.shown = r;
  drawCommentary();
  aheadOf(B.i + 1);
}

function aheadOf(i) {
  const s = B.study.steps[i];
  if (s && panelApi() && (B.ver.startsWith('local:') || online())) passage(B.ver, s.ref).catch(() => {});
}

function go(i) {
  if (!B.on) return;
  const n = B.study.steps.length;
  if (i < 0 || i >= n || i === B.i) return;
  B.i = i;
  showStep();
}

function next() {
  if (B.i >= B.study.steps.length - 1) { say(MSG.last); return; }
  go(B.i + 1);
}

// ---- marks -------------------------------------------------------------------------------------

function writeMark(patch) {
  setMark(marksStore().s, B.study.id, step().sid, patch);
  marksChanged();
  drawMarks();
}

function toggle(k) {
  writeMark({ [k]: stepMarks()[k] ? 0 : 1 });
}

async function clearAll() {
  const ok = await ask('Clear covered and highlight marks for every step of this study? Notes and commentary are kept.', 'Clear marks');
  if (!ok || !B.on) return;
  clearMarks(marksStore().s, B.study.id);
  marksChanged();
  drawMarks();
}

// ---- compare ----------------------------------------------------------------------------------

function fillCompareSteps() {
  const st = B.study;
  const last = st.steps.length - 1;
  const def = B.i < last ? B.i + 1 : Math.max(0, B.i - 1);
  if (B.cmpStep < 0 || B.cmpStep > last) B.cmpStep = def;
  el.cmpStep.replaceChildren(...st.steps.map((x, i) => h('option', { value: String(i), 'data-nolang': '', text: `${i + 1}. ${x.code}  ${x.ref}` })));
  el.cmpStep.value = String(B.cmpStep);
}

function drawCompare() {
  if (!B.on || !B.cmp) return;
  const mode = B.cmpMode;
  el.cmpVer.hidden = mode !== 'ver';
  el.cmpStep.hidden = mode !== 'step';
  el.cmpRefRow.hidden = mode !== 'ref';
  let ver = B.ver, ref, label;
  if (mode === 'ver') {
    ver = B.cmpVer;
    ref = step().ref;
    label = ref;
  } else if (mode === 'step') {
    const s = B.study.steps[B.cmpStep] || step();
    ref = s.ref;
    label = `${s.code}  ${s.ref}`;
  } else {
    ref = tidyDashes(B.cmpRef).replace(/\s+/g, ' ').trim();
    label = ref;
    if (!ref) { el.cmpBody.replaceChildren(h('p', { class: 'bm-hint', text: MSG.typeRef })); return; }
  }
  const my = ++B.cmpSeq;
  const head = h('p', { class: 'bm-cmphead', 'data-nolang': '' }, h('b', { text: label }));
  const msg = (t, cls = 'bm-msg') => el.cmpBody.replaceChildren(head, h('p', { class: cls, text: t }));
  if (!panelApi()) { msg(MSG.noBible); return; }
  if (!ver.startsWith('local:') && !online() && !done.has(keyOf(ver, ref))) { msg(MSG.offline); return; }
  msg('Loading…', 'bm-hint');
  passage(ver, ref).then((r) => {
    if (my !== B.cmpSeq || !B.on) return;
    el.cmpBody.replaceChildren(head, h('p', { class: 'bm-vername', 'data-nolang': '', text: r.translation_name || '' }), versesEl(r.verses));
  }, (e) => { if (my === B.cmpSeq && B.on) msg(failText(e, ver)); });
}

// ---- commentary ------------------------------------------------------------------------------

function cmApi() {
  const api = panelApi();
  return api && api.cm ? api.cm : null;
}

function fillCommentaries() {
  const cm = cmApi();
  const list = cm && Array.isArray(cm.list) ? cm.list : [];
  const want = marksStore().ui.cmId;
  B.cmId = list.some((c) => c.id === want) ? want : list.length ? list[0].id : '';
  el.cmSel.replaceChildren(...list.map((c) => h('option', { value: c.id, text: c.name })));
  el.cmSel.value = B.cmId;
  el.cmSel.hidden = !list.length;
}

async function drawCommentary() {
  if (!B.on || !B.cm) return;
  const my = ++B.cmSeq;
  const cm = cmApi();
  const list = cm && Array.isArray(cm.list) ? cm.list : [];
  const c = list.find((x) => x.id === B.cmId) || list[0];
  el.cmCredit.textContent = c ? c.credit || '' : '';
  const msg = (t) => el.cmBody.replaceChildren(h('p', { class: 'bm-hint', text: t }));
  if (!cm || !c || typeof cm.fetch !== 'function') { msg('Commentary notes are not available here. You can still write your own below.'); return; }
  if (!cm.offered) { msg('Commentary notes are available in English. You can still write your own below.'); return; }
  const r = B.shown;
  if (!r) { msg('The notes appear once the verse text has loaded.'); return; }
  const bi = r.verses[0] && r.verses[0].bi;
  if (!Number.isInteger(bi) || bi < 0 || bi > 65) { msg('No notes for this passage.'); return; }
  if (!online()) { msg('You appear to be offline. Commentary notes need an internet connection.'); return; }
  msg('Loading notes…');
  const book = (panelApi().books && panelApi().books[bi]) || r.verses[0].book_name;
  try {
    const parts = [];
    for (const { chapter, nums } of chaptersOfVerses(r.verses, 3)) {
      const data = await commentaryChapter(c.id, bi, chapter);
      if (my !== B.cmSeq) return;
      for (const n of notesForChapter(data ? data.notes : [], nums)) parts.push({ chapter, ...n });
    }
    if (!parts.length) { msg(`${c.name} has no notes for this passage.`); return; }
    el.cmBody.replaceChildren(...parts.map((n) => h('div', { class: 'bm-cmnote', 'data-nolang': '' },
      h('b', { text: `${book} ${n.chapter}:${n.verse}` }), ' ', h('span', { text: n.text }))));
  } catch {
    if (my === B.cmSeq) msg('Couldn’t load the notes. Check your internet connection and try again.');
  }
}

const cmCache = new Map();
function commentaryChapter(id, bi, c) {
  const k = `${id}|${bi}|${c}`;
  if (!cmCache.has(k)) {
    const p = cmApi().fetch(id, bi, c).catch((e) => { cmCache.delete(k); throw e; });
    cmCache.set(k, p);
  }
  return cmCache.get(k);
}

// ---- Present --------------------------------------------------------------------------------

function setFull(on) {
  B.full = on;
  if (el.root) el.root.classList.toggle('bm-full', on);
  document.body.classList.toggle('bm-full-on', on);
  syncPresent();
}

function syncPresent() {
  if (!el.present) return;
  const on = B.full || (!!document.fullscreenElement && document.fullscreenElement === el.root);
  el.present.textContent = on ? '⤡ Exit' : '⛶ Present';
}

async function togglePresent() {
  if (B.full) { setFull(false); return; }
  if (document.fullscreenElement) {
    try { await document.exitFullscreen(); } catch { /* already left */ }
    return;
  }
  try {
    if (!el.root.requestFullscreen) throw new Error('no full screen');
    await el.root.requestFullscreen({ navigationUI: 'hide' });
  } catch {
    // The browser refused: the in-page full view instead.
    setFull(true);
  }
  syncPresent();
}

document.addEventListener('fullscreenchange', syncPresent);

// ---- keys ------------------------------------------------------------------------------------

function typing(t) {
  return t instanceof HTMLElement && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName));
}

document.addEventListener('keydown', (e) => {
  if (!B.on || e.ctrlKey || e.metaKey || e.altKey || e.defaultPrevented) return;
  if (document.querySelector('dialog[open]')) return;
  const t = e.target;
  if (typing(t)) return;
  const k = e.key;
  let used = true;
  if (k === 'ArrowRight' || k === 'PageDown' || (k === ' ' && !(t instanceof HTMLButtonElement))) next();
  else if (k === 'ArrowLeft' || k === 'PageUp') go(B.i - 1);
  else if (k === 'Home') go(0);
  else if (k === 'End') go(B.study.steps.length - 1);
  else if (/^[1-9]$/.test(k)) go(Number(k) - 1);
  else if (k === 'c' || k === 'C') toggle('c');
  else if (k === 'h' || k === 'H') toggle('h');
  else if (k === 'f' || k === 'F') togglePresent();
  else if (k === 'Escape' && B.full) setFull(false);
  else used = false;
  if (used) e.preventDefault();
});

// Another window changed the marks: the strip and the card follow.
document.addEventListener('studieschange', () => { if (B.on) drawMarks(); });
