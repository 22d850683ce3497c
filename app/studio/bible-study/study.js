// Bible study on the Bible panel: a second version beside or under the chapter, verse
// highlights, notes and bookmarks, chapters marked read and the last place, and the
// list of everything marked with its export and import. Rules in study-core.js.
import '../../assets/bible-study.css';
import { h } from '../../shell/dom.js';
import { prefs } from '../../shell/prefs.js';
import { exportFile } from '../../shell/download.js';
import { isObj, plural } from '../../shell/util.js';
import { BOOKS } from '../bible/bible-core.js';
import {
  COLOURS, FILTERS, LIST_MAX, IMPORT_BYTES, verseId, chapterKey, cleanNote, changeNote, noteTip, listRows, rowText,
  cleanProgress, mergeRead, exportName, exportText, readNotesFile, mergeNotes, snippet, parseVid,
} from './study-core.js';
import { createNotesStore, NOTES_DB } from './notes-store.js';

const BP = () => window.BiblePanel;
const say = (m, ms) => { if (typeof window.say === 'function') window.say(m, null, ms); };
const readJson = (k) => { try { const v = JSON.parse(prefs.get(k)); return v; } catch { return null; } };
const online = () => navigator.onLine !== false;
const MEM_ONLY = 'Notes can’t be saved in this browser; they will be lost when the app closes.';

// ---- state -----------------------------------------------------------------------------

const store = createNotesStore(globalThis.indexedDB);
const S = {
  notes: new Map(), memOnly: false, ready: null,
  cmp: (() => { const c = readJson('tv_bible_compare'); return { on: !!(isObj(c) && c.on === true), v: isObj(c) && typeof c.v === 'string' ? c.v.slice(0, 80) : '' }; })(),
  prog: cleanProgress(readJson('tv_bible_progress')),
  cmpSeq: 0, barShut: false, editing: false, filter: 'all',
};

S.ready = store.all().then((list) => {
  for (const r of list) { const c = cleanNote(r); if (c) S.notes.set(c.vid, c); }
}).catch(() => { S.memOnly = true; }).then(() => { if (BP() && BP().cur) decorate(); drawList(); });

const saveCmp = () => prefs.set('tv_bible_compare', JSON.stringify(S.cmp));
const saveProg = () => prefs.set('tv_bible_progress', JSON.stringify(S.prog));

// ---- elements --------------------------------------------------------------------------

const panel = document.getElementById('bb-panel');
const text = document.getElementById('bb-text');
const cmpBtn = h('button', { type: 'button', class: 'bb-hbtn', id: 'bs-cmp-btn', 'aria-pressed': 'false', title: 'Read a second version beside this one', text: '⇆ Compare' });
const cmpSel = h('select', { id: 'bs-cmp-sel', class: 'bb-ver', 'aria-label': 'Second version' });
const cmpRow = h('label', { class: 'bs-cmp-row', id: 'bs-cmp-row', hidden: true }, h('span', { text: '⇆ with' }), cmpSel);
const listBtn = h('button', { type: 'button', class: 'bb-hbtn', id: 'bs-list-btn', 'aria-expanded': 'false', title: 'My notes, highlights, bookmarks and saved favourites', 'aria-label': 'My notes, highlights, bookmarks and saved favourites', text: '📒' });
const list = h('div', { id: 'bs-list', class: 'bs-list', 'data-bb-pop': '1', hidden: true, role: 'dialog', 'aria-label': 'My notes' });
const readBtn = h('button', { type: 'button', class: 'bb-fbtn', id: 'bs-read', disabled: true, text: '○ Read' });
const fileIn = h('input', { type: 'file', accept: '.json,application/json', hidden: true, id: 'bs-import-file' });

const barRef = h('strong', { class: 'bs-bar-ref', 'data-nolang': '' });
const swatches = COLOURS.slice(1).map((c) => h('button', {
  type: 'button', class: 'bs-sw', 'data-col': String(c.n), 'aria-pressed': 'false', 'aria-label': c.name, title: c.name, style: `--sw:${c.hex}`,
}));
const unmarkBtn = h('button', { type: 'button', class: 'bs-tbtn', id: 'bs-unmark', 'aria-label': 'Remove the highlight', title: 'Remove the highlight', text: '✕' });
const noteBtn = h('button', { type: 'button', class: 'bs-tbtn', id: 'bs-note-btn', text: '📝 Note' });
const bmBtn = h('button', { type: 'button', class: 'bs-tbtn', id: 'bs-bm', 'aria-pressed': 'false', 'aria-label': 'Bookmark this verse', title: 'Bookmark this verse', text: '🔖' });
const origBtn = h('button', { type: 'button', class: 'bs-tbtn', id: 'bs-orig', 'aria-pressed': 'false', text: '🔤 Original' });
const barClose = h('button', { type: 'button', class: 'bs-tbtn', id: 'bs-bar-close', 'aria-label': 'Close the verse tools', title: 'Close the verse tools', text: '✕' });
const noteView = h('p', { class: 'bs-note-view', id: 'bs-note-view', hidden: true, 'data-nolang': '' });
const noteBox = h('textarea', { id: 'bs-note-text', class: 'bs-note-text', maxlength: '4000', rows: '4', placeholder: 'Your note on this verse', 'aria-label': 'Your note on this verse' });
const editor = h('div', { class: 'bs-editor', id: 'bs-editor', hidden: true }, noteBox,
  h('div', { class: 'bs-editor-btns' },
    h('button', { type: 'button', class: 'bb-go', id: 'bs-note-save', text: 'Save note', onclick: () => { change({ note: noteBox.value }); shutEditor(); } }),
    h('button', { type: 'button', class: 'bb-fbtn', id: 'bs-note-del', text: 'Delete note', onclick: () => { change({ note: '' }); shutEditor(); } }),
    h('button', { type: 'button', class: 'bb-fbtn', id: 'bs-note-cancel', text: 'Cancel', onclick: () => shutEditor() })));
const bar = h('section', { id: 'bs-tools', class: 'bs-tools', hidden: true, 'aria-label': 'Verse tools' },
  h('div', { class: 'bs-bar-row' }, barRef, h('span', { class: 'bs-sws' }, swatches), unmarkBtn, noteBtn, bmBtn, origBtn, barClose),
  noteView, editor);

if (panel && text) {
  const commBtn = document.getElementById('bb-comm-btn');
  commBtn.parentNode.insertBefore(cmpBtn, commBtn);
  const ver = document.getElementById('bb-ver');
  ver.after(cmpRow);
  document.getElementById('bb-go').after(listBtn);
  document.querySelector('#bb-panel .bb-search').append(list);
  document.getElementById('bb-next').after(readBtn);
  text.after(bar);
  panel.append(fileIn);
}

// ---- the verse shown ------------------------------------------------------------------

// The one highlighted verse of the drawn chapter, or null.
function oneVerse() {
  const cur = BP() && BP().cur;
  if (!cur || cur.hl.length !== 1 || cur.hl[0].c !== cur.chapter || !(cur.bi >= 0)) return null;
  const { c, v } = cur.hl[0];
  return { bi: cur.bi, c, v, vid: verseId(cur.bi, c, v), ref: `${cur.book} ${c}:${v}`, ver: cur.ver };
}

const verseEl = (c, v) => text.querySelector(`.bb-v[data-c="${c}"][data-v="${v}"]`);
const verseText = (el) => {
  if (!el) return '';
  const n = el.querySelector('.bb-n');
  return [...el.childNodes].filter((x) => x !== n).map((x) => x.textContent).join('');
};

// ---- marks on the chapter ---------------------------------------------------------------

function decorate() {
  const cur = BP() && BP().cur;
  if (!cur || !text) return;
  for (const p of text.querySelectorAll('.bb-v')) {
    const r = cur.bi >= 0 ? S.notes.get(verseId(cur.bi, Number(p.dataset.c), Number(p.dataset.v))) : null;
    for (let k = 1; k <= 5; k++) p.classList.remove('bs-c' + k);
    if (r && r.col) p.classList.add('bs-c' + r.col);
    const icons = (r && r.note.trim() ? '📝' : '') + (r && r.bm ? '🔖' : '');
    if (icons) p.dataset.bsMarks = icons; else delete p.dataset.bsMarks;
    if (r && r.note.trim()) p.title = noteTip(r.note); else p.removeAttribute('title');
  }
  for (const s of text.querySelectorAll('.bs-v2')) {
    const p = verseEl(s.dataset.c, s.dataset.v);
    s.className = 'bs-v2' + (p ? [...p.classList].filter((x) => x === 'hl' || x.startsWith('bs-c')).map((x) => ' ' + x).join('') : '');
  }
}

// ---- the verse tools bar --------------------------------------------------------------

function drawBar() {
  const one = oneVerse();
  if (!one || S.barShut) {
    bar.hidden = true;
    if (!one) shutEditor();
    return;
  }
  bar.hidden = false;
  const r = S.notes.get(one.vid);
  barRef.textContent = one.ref;
  for (const b of swatches) b.setAttribute('aria-pressed', r && r.col === Number(b.dataset.col) ? 'true' : 'false');
  const hasNote = !!(r && r.note.trim());
  noteBtn.textContent = hasNote ? '📝 Edit note' : '📝 Note';
  bmBtn.setAttribute('aria-pressed', r && r.bm ? 'true' : 'false');
  const bmTip = r && r.bm ? 'Remove the bookmark' : 'Bookmark this verse';
  bmBtn.title = bmTip;
  bmBtn.setAttribute('aria-label', bmTip);
  noteView.textContent = hasNote ? r.note : '';
  noteView.hidden = !hasNote || S.editing;
  if (S.editing && S.editing !== one.vid) shutEditor();
  const ws = window.WordStudy;
  origBtn.setAttribute('aria-pressed', ws && ws.isOpen() ? 'true' : 'false');
}

function shutEditor() {
  S.editing = false;
  editor.hidden = true;
  const one = oneVerse();
  const r = one && S.notes.get(one.vid);
  noteView.hidden = !(r && r.note.trim());
}

async function change(ch) {
  const one = oneVerse();
  if (!one) return;
  await S.ready;
  const rec = changeNote(S.notes.get(one.vid), one.vid, ch, { ver: one.ver, text: verseText(verseEl(one.c, one.v)) });
  if (rec) S.notes.set(one.vid, rec); else S.notes.delete(one.vid);
  decorate();
  drawBar();
  drawList();
  if (S.memOnly) { say(MEM_ONLY, 6000); return; }
  try {
    if (rec) await store.put(rec); else await store.remove(one.vid);
  } catch {
    say('Couldn’t save the note on this device.');
  }
}

for (const b of swatches) b.addEventListener('click', () => change({ col: Number(b.dataset.col) }));
unmarkBtn.addEventListener('click', () => change({ col: 0 }));
bmBtn.addEventListener('click', () => change({ bm: 'flip' }));
noteBtn.addEventListener('click', () => {
  const one = oneVerse();
  if (!one) return;
  const r = S.notes.get(one.vid);
  noteBox.value = r ? r.note : '';
  S.editing = one.vid;
  editor.hidden = false;
  noteView.hidden = true;
  noteBox.focus();
});
noteBox.addEventListener('keydown', (e) => { if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); shutEditor(); } });
barClose.addEventListener('click', () => { S.barShut = true; shutEditor(); drawBar(); });
origBtn.addEventListener('click', () => { if (window.WordStudy) window.WordStudy.toggle(); drawBar(); });

// ---- compare -----------------------------------------------------------------------------

const shortName = (label) => {
  const m = /\(([^()]*)\)[^()]*$/.exec(String(label || '').replace(/ ✓$/, ''));
  return m && m[1].trim() ? m[1].trim() : String(label || '');
};

// The second-version choices: every offered version but downloads and the first one.
function cmpOptions() {
  const bp = BP();
  return bp ? bp.verOpts.filter((o) => !o.id.startsWith('dl:') && o.id !== bp.ver) : [];
}

function fillCmp() {
  const opts = cmpOptions();
  cmpRow.hidden = !S.cmp.on;
  cmpBtn.setAttribute('aria-pressed', S.cmp.on ? 'true' : 'false');
  cmpBtn.classList.toggle('on', S.cmp.on);
  const sig = JSON.stringify(opts);
  if (cmpSel.dataset.sig !== sig) {
    cmpSel.textContent = '';
    if (!opts.length) cmpSel.append(h('option', { value: '', text: 'No other version in this language' }));
    for (const o of opts) cmpSel.append(h('option', { value: o.id, text: o.label }));
    cmpSel.dataset.sig = sig;
  }
  cmpSel.disabled = !opts.length;
  cmpSel.value = opts.some((o) => o.id === S.cmp.v) ? S.cmp.v : opts.length ? opts[0].id : '';
}

const second = () => (S.cmp.on && !cmpSel.disabled && cmpSel.value ? { id: cmpSel.value, label: cmpSel.selectedOptions[0].textContent } : null);

function clearCompare() {
  for (const n of text.querySelectorAll('.bs-v2, .bs-cmp-head, .bs-cmp-note')) n.remove();
  text.classList.remove('bs-cols');
}

function scrollToHl(px) {
  const first = text.querySelector('.bb-v.hl');
  if (first) text.scrollTop = Math.max(0, first.offsetTop - text.offsetTop - px);
}

async function drawCompare() {
  const my = ++S.cmpSeq;
  clearCompare();
  const cur = BP() && BP().cur;
  const two = second();
  if (!cur || !two || !(cur.bi >= 0) || !text.querySelector('.bb-v')) return;
  const name = shortName(two.label);
  const wide = text.clientWidth >= 620;
  const vername = text.querySelector('.bb-vername');
  const note = h('p', { class: 'bs-cmp-note', text: wide ? '' : `Grey lines: ${name} · loading…` });
  if (vername) vername.after(note);
  let res = null, fail = '';
  try {
    res = await BP().get(`${BOOKS[cur.bi]} ${cur.chapter}:1-999`, two.id);
  } catch (e) {
    fail = !online() ? `You appear to be offline: ${name} for this chapter.`
      : `Couldn’t load ${name} for this chapter${e && e.missing ? ' (not in that version).' : '.'}`;
  }
  if (my !== S.cmpSeq || BP().cur !== cur) return;
  if (fail) { note.textContent = fail; return; }
  const byVerse = new Map(res.verses.filter((x) => x.chapter === cur.chapter).map((x) => [x.verse, x.text]));
  if (wide) {
    note.remove();
    text.classList.add('bs-cols');
    const head = h('div', { class: 'bs-cmp-head', 'data-nolang': '' }, h('span', { text: shortName(cur.label) }), h('span', { text: name }));
    (vername || text.firstChild).after(head);
  } else {
    note.textContent = `Grey lines: ${name}`;
  }
  for (const p of text.querySelectorAll('.bb-v')) {
    const t = byVerse.get(Number(p.dataset.v));
    const line = h('div', { class: 'bs-v2', 'data-c': p.dataset.c, 'data-v': p.dataset.v, 'data-nolang': '' });
    if (t) line.textContent = t;
    else { line.append(h('i', { text: '—' })); line.title = `Not in ${name} (verse numbering differs)`; }
    p.after(line);
  }
  decorate();
  scrollToHl(40);
}

// Widening or narrowing the panel across 620 px switches between columns and grey lines.
let wasWide = null;
if (text && typeof ResizeObserver === 'function') {
  new ResizeObserver(() => {
    const wide = text.clientWidth >= 620;
    if (wasWide !== null && wide !== wasWide && second() && text.querySelector('.bs-v2, .bs-cmp-note')) drawCompare();
    wasWide = wide;
  }).observe(text);
}

cmpBtn.addEventListener('click', () => {
  S.cmp.on = !S.cmp.on;
  saveCmp();
  fillCmp();
  drawCompare();
});
cmpSel.addEventListener('change', () => {
  S.cmp.v = cmpSel.value;
  saveCmp();
  drawCompare();
});
// A click on a second line is a click on its verse.
text.addEventListener('click', (e) => {
  const s = e.target.closest && e.target.closest('.bs-v2');
  if (!s) return;
  const p = verseEl(s.dataset.c, s.dataset.v);
  if (p) p.click();
});

// ---- reading progress ------------------------------------------------------------------

function drawRead() {
  const cur = BP() && BP().cur;
  readBtn.disabled = !cur || !(cur.bi >= 0);
  const done = cur && cur.bi >= 0 && chapterKey(cur.bi, cur.chapter) in S.prog.read;
  readBtn.textContent = done ? '✓ Read' : '○ Read';
  readBtn.title = done ? 'You marked this chapter as read. Tap to undo.' : 'Mark this chapter as read';
  readBtn.classList.toggle('on', !!done);
}

readBtn.addEventListener('click', () => {
  const cur = BP() && BP().cur;
  if (!cur || !(cur.bi >= 0)) return;
  const k = chapterKey(cur.bi, cur.chapter);
  if (k in S.prog.read) delete S.prog.read[k]; else S.prog.read[k] = Date.now();
  saveProg();
  drawRead();
  drawList();
});

const offered = (ver) => !!BP() && BP().verOpts.some((o) => o.id === ver);

// Opens the last place read; its version only while the panel offers it.
function continueReading() {
  const l = S.prog.last;
  if (!l || !BP()) return;
  BP().go(`${BOOKS[l.bi]} ${l.c}`, offered(l.ver) ? l.ver : undefined);
}

// ---- the notes list ----------------------------------------------------------------------

function drawList() {
  if (list.hidden) return;
  list.textContent = '';
  const all = [...S.notes.values()];
  const filter = h('select', { id: 'bs-filter', class: 'bb-ver', 'aria-label': 'Show' },
    FILTERS.map((f) => h('option', { value: f.id, text: f.id === 'all' ? `All (${all.length})` : f.label })));
  filter.value = S.filter;
  filter.addEventListener('change', () => { S.filter = filter.value; drawList(); });
  list.append(h('div', { class: 'bs-list-top' }, filter,
    h('button', { type: 'button', class: 'bb-fbtn', id: 'bs-export', title: 'Save your notes to a file', text: 'Export', onclick: exportNotes }),
    h('button', { type: 'button', class: 'bb-fbtn', id: 'bs-import', title: 'Load notes from a file', text: 'Import', onclick: () => fileIn.click() })));
  if (S.memOnly) list.append(h('p', { class: 'bb-msg', text: 'This browser can’t store notes; they will be lost when the app closes.' }));
  const l = S.prog.last;
  if (l) {
    const n = Object.keys(S.prog.read).length;
    list.append(h('button', { type: 'button', class: 'bs-continue', id: 'bs-continue', onclick: () => { closeList(); continueReading(); } },
      h('span', { text: `▶ Continue reading: ${BOOKS[l.bi]} ${l.c}` }), h('small', { text: plural(n, 'chapter') + ' marked read' })));
  }
  const { rows, more } = listRows(all, S.filter);
  const box = h('div', { class: 'bs-rows', role: 'list' });
  if (!all.length) box.append(h('p', { class: 'bb-hint', text: 'Tap a verse in the Bible to highlight it, add a note or a bookmark.' }));
  else if (!rows.length) box.append(h('p', { class: 'bb-hint', text: 'Nothing here with this filter.' }));
  for (const r of rows) {
    const c = COLOURS[r.col];
    box.append(h('button', { type: 'button', class: 'bs-row', role: 'listitem', 'data-vid': r.vid, onclick: () => openVerse(r) },
      h('span', { class: 'bs-dot', style: c ? `--sw:${c.hex}` : '', 'aria-hidden': 'true' }),
      h('span', { class: 'bs-row-main' }, h('b', { 'data-nolang': '', text: `${BOOKS[r.bi]} ${r.c}:${r.v}` + (r.bm ? ' 🔖' : '') }),
        h('span', { class: 'bs-row-text', 'data-nolang': '', text: rowText(r) }))));
  }
  if (more) box.append(h('p', { class: 'bb-hint', text: `Showing the first ${LIST_MAX}.` }));
  list.append(box);
  const favs = favourites();
  if (favs.length) {
    list.append(h('h4', { class: 'bs-fav-h', text: `Saved favourites (${favs.length})` }));
    favs.forEach((f, i) => list.append(h('div', { class: 'bs-fav' },
      h('button', { type: 'button', class: 'bs-row', onclick: () => { closeList(); BP().go(f.ref, offered(f.ver) ? f.ver : undefined); } },
        h('span', { class: 'bs-row-main' }, h('b', { 'data-nolang': '', text: f.ref }),
          h('span', { class: 'bs-row-text', 'data-nolang': '', text: f.vl + (f.snip ? ' · ' + f.snip : '') }))),
      h('button', { type: 'button', class: 'bs-tbtn', title: 'Remove from favourites', 'aria-label': 'Remove from favourites', text: '✕', onclick: () => removeFav(i) }))));
  }
}

function favourites() {
  const v = readJson('tv_bible_favs');
  return (Array.isArray(v) ? v : []).slice(0, 500).filter((f) => isObj(f) && typeof f.ref === 'string' && f.ref.length <= 80)
    .map((f) => ({ ref: f.ref, ver: String(f.ver || '').slice(0, 80), vl: String(f.vl || '').slice(0, 80), snip: String(f.snip || '').slice(0, 120) }));
}

function removeFav(i) {
  const all = readJson('tv_bible_favs');
  if (!Array.isArray(all)) return;
  const keep = favourites();
  keep.splice(i, 1);
  prefs.set('tv_bible_favs', JSON.stringify(keep));
  drawList();
}

function openVerse(r) {
  closeList();
  BP().go(`${BOOKS[r.bi]} ${r.c}:${r.v}`, offered(r.ver) ? r.ver : undefined);
}

function openList() {
  list.hidden = false;
  listBtn.setAttribute('aria-expanded', 'true');
  drawList();
}
function closeList() {
  list.hidden = true;
  listBtn.setAttribute('aria-expanded', 'false');
}
listBtn.addEventListener('click', () => (list.hidden ? openList() : closeList()));
document.addEventListener('pointerdown', (e) => {
  if (!list.hidden && !list.contains(e.target) && e.target !== listBtn && e.target !== fileIn) closeList();
}, true);
new MutationObserver(() => { if (list.hidden) listBtn.setAttribute('aria-expanded', 'false'); }).observe(list, { attributes: true, attributeFilter: ['hidden'] });

function exportNotes() {
  const items = [...S.notes.values()].sort((a, b) => a.bi - b.bi || a.c - b.c || a.v - b.v);
  if (exportFile(exportName(), exportText(items, S.prog))) say(`Saved ${plural(items.length, 'note')} to a file.`);
}

async function importNotes(f) {
  if (f.size > IMPORT_BYTES) { say('That file is too large for a notes file.'); return; }
  const got = readNotesFile(await f.text().catch(() => ''), f.size);
  if (got.error) { say(got.error); return; }
  await S.ready;
  const recs = mergeNotes(S.notes, got.items);
  const read = mergeRead(S.prog, got.read);
  for (const r of recs) S.notes.set(r.vid, r);
  if (read) saveProg();
  if (recs.length && !S.memOnly) {
    try { await store.putMany(recs); } catch { say('Couldn’t save the note on this device.'); }
  }
  decorate();
  drawBar();
  drawRead();
  drawList();
  say(recs.length || read ? `Loaded ${plural(recs.length, 'note')} (newer ones kept).` : 'Nothing new in that file.');
}
fileIn.addEventListener('change', () => {
  const f = fileIn.files && fileIn.files[0];
  fileIn.value = '';
  if (f) importNotes(f);
});

// ---- the panel's events --------------------------------------------------------------------

if (panel) {
  panel.addEventListener('bb:draw', () => {
    const cur = BP().cur;
    S.barShut = false;
    if (cur && cur.bi >= 0) {
      S.prog.last = { bi: cur.bi, c: cur.chapter, ver: cur.ver };
      saveProg();
    }
    decorate();
    drawBar();
    drawRead();
    fillCmp();
    drawCompare();
  });
  panel.addEventListener('bb:pick', () => {
    S.barShut = false;
    decorate();
    drawBar();
  });
  panel.addEventListener('bb:empty', () => continueReading());
  document.getElementById('bb-ver').addEventListener('change', () => fillCmp());
}
fillCmp();

window.BibleStudy = {
  db: NOTES_DB,
  ready: () => S.ready,
  get notes() { return [...S.notes.values()]; },
  note: (vid) => S.notes.get(vid) || null,
  get compare() { return { ...S.cmp }; },
  get progress() { return JSON.parse(JSON.stringify(S.prog)); },
  get memOnly() { return S.memOnly; },
  oneVerse,
  redraw() { decorate(); drawBar(); drawRead(); },
  snippet, parseVid,
};
