// Chain-reference Bible studies: the ready-made lessons, cleaning of stored and
// imported studies and teaching marks, the list and its search, the editor's checks,
// the file format, and the verse layout of a step. Pure: no DOM and no storage, so
// Node tests import it.

export const CHAINS_KEY = 'tv_bible_chains_v1';
export const MARKS_KEY = 'tv_bible_chain_marks_v1';
export const FILE_APP = 'qvx-bible-chains';
export const FILE_MAX = 4000000;
export const MAX_STEPS = 60;
export const SLOT_IDS = ['slot-31', 'slot-32'];
const MAX_TITLE = 120, MAX_PREFIX = 12, MAX_SID = 40, MAX_CODE = 16, MAX_REF = 120;
const MAX_NOTE = 4000, MAX_OWN_NOTE = 8000;
const MAX_MARK_STEPS = 200;
const MAX_ITEMS = 2000;     // own studies read from storage or a file
const MAX_RAW_STEPS = 500;  // step entries looked at per study before cleaning
export const CMP_MODES = ['ver', 'step', 'ref'];

export const MSG = {
  title: 'Give the study a title.',
  none: 'Add at least one reference.',
  badRef: (r) => `“${r}” does not look like a reference. Use a book, chapter and verse, e.g. John 3:16.`,
  tooMany: 'A study can have at most 60 steps.',
  tooLarge: 'That file is too large.',
  notFile: 'That is not a Bible studies file.',
  imported: (a, u) => `Imported: ${a} new, ${u} updated.`,
};

// Lesson, title, code prefix, the steps' references.
const READY_TABLE = [
  [1, 'The Bible', 'By', '2 Timothy 3:15,16 · 2 Peter 1:21 · Isaiah 28:10 · 1 Peter 1:25 · Romans 15:4 · 2 Timothy 2:15 · John 5:39 · John 7:17'],
  [2, 'Daniel 2', 'D', 'Psalm 119:105 · 2 Peter 1:19 · Amos 3:7 · Matthew 24:15 · Daniel 2:28 · Daniel 2:3-5,31-35,38-45 · Matthew 25:31 · Matthew 7:21'],
  [3, 'Signs of the Second Coming', 'TW', 'Luke 21:11 · Mark 13:24,25 · 2 Timothy 3:1-5 · Matthew 24:14 · Mark 13:29 · 1 Thessalonians 5:2,3 · Matthew 24:6,7 · Matthew 24:44'],
  [4, 'The Second Coming', 'TK', 'Hebrews 9:28 · John 14:1-3 · Acts 1:9-11 · Luke 24:38,43 · Revelation 1:7 · Revelation 6:15-17 · 1 Thessalonians 4:16,17 · Philippians 3:20,21'],
  [5, 'Heaven', 'H', 'Revelation 21:4 · Isaiah 65:17,21-23 · Revelation 21:10-18 · Isaiah 64:4 · John 20:11-16 · Matthew 17:3,4 · 1 Corinthians 13:12 · John 1:12'],
  [6, 'The Millennium', 'M', 'Revelation 20:5 · John 5:28,29 · Revelation 20:6,4 · Jeremiah 4:23-27 · Revelation 20:1-3 · Revelation 21:2,3 · Revelation 20:7-9,14 · Revelation 20:15 · 21:1'],
  [7, 'Death', 'Do', 'Ecclesiastes 9:5,6 · Ecclesiastes 12:7 · Psalm 146:4 · Acts 2:29,34 · Psalm 17:15 · 1 Thessalonians 4:16,17 · John 5:28,29 · John 6:40'],
  [8, 'Conversion', 'B', 'Matthew 19:16 · John 3:3 · Acts 3:19 · Proverbs 28:13 · 1 John 1:9 · 2 Corinthians 5:17 · 1 John 3:24 · Galatians 2:20'],
  [9, 'Law or Grace', 'WG', 'James 2:8-12 · Psalm 89:35 · 1 John 3:4 · Romans 8:14,15 · Romans 3:31 · Galatians 3:24 · John 8:3,4,10,11 · Matthew 19:16,17'],
  [10, 'The Day of the Lord', 'LD', 'Revelation 1:10 · Matthew 12:8 · Exodus 20:10,11 · Luke 4:16 · Luke 23:54-56 · 24:1 · Isaiah 66:22,23 · Ezekiel 20:12,20 · 1 John 2:6'],
  [11, 'First Day Texts', 'EDT', 'Matthew 28:1 · Mark 16:1,2,9 · Luke 23:54-56 · 24:1 · John 20:1,19,24-26 · 1 Corinthians 16:1,2 · Acts 20:7 · 1 Corinthians 11:26 · Colossians 2:12'],
  [12, 'Change of the Sabbath', 'VS', 'Exodus 20:8-11 · Psalm 89:34 · Acts 13:14,42 · 18:4 · Daniel 7:25 · John 9:41 · James 4:17 · Acts 5:29 · Hebrews 5:9'],
  [13, 'Good Health', 'GG', '1 Corinthians 10:31 · Genesis 1:29,31 · Deuteronomy 14:2,3,7-10 · Proverbs 23:29-31 · 1 Corinthians 6:19,20 · 1 Corinthians 3:17 · Philippians 4:13 · 1 John 3:2,3'],
  [14, 'Christian Dress', 'CK', '1 Corinthians 10:31 · Genesis 3:7,21 · Deuteronomy 22:5 · Ecclesiastes 9:8 · Hosea 2:13 · Genesis 35:2-5 · 1 Timothy 2:9 · 1 Peter 3:3-5'],
  [15, 'Tithes', 'T', 'Deuteronomy 8:18 · Malachi 3:8-11 · Leviticus 27:30,32 · Numbers 18:20,21 · 1 Corinthians 9:13,14 · Proverbs 3:9,10 · Matthew 23:23 · Matthew 6:33'],
  [16, '2300 Days', 'TD', 'Amos 3:7 · Daniel 8:3-14 · Daniel 8:20,21,26 · Daniel 9:2,20-25 · Ezra 6:14 · 7:6-8 · Daniel 9:24-27 · Mark 1:14,15 · Daniel 9:26,27'],
  [17, 'Jesus, High Priest', 'JHP', 'Daniel 8:14 · Hebrews 9:1-5 · Hebrews 8:1,2 · Hebrews 7:27 · Hebrews 10:12 · Hebrews 4:14-16 · Hebrews 9:28 · Isaiah 43:25'],
  [18, 'Judgment', 'O', 'Acts 17:31 · Leviticus 23:26-30 · Daniel 8:14 · Revelation 14:14,15,6,7 · Ecclesiastes 3:17 · Revelation 11:18,19 · James 2:10-12 · Ecclesiastes 12:13,14'],
  [19, 'Three Angels’ Messages', 'DEB', '2 Peter 1:12 · 2 Peter 2:5 · Matthew 3:1-3 · Matthew 24:33 · Luke 1:4 · Revelation 14:15,6-12 · Acts 10:5,6 · Revelation 18:1-4'],
  [20, 'Seven Last Plagues', 'SLP', 'Revelation 15:1 · Revelation 16:2-21 · Psalm 91:7-10 · Revelation 18:8,10 · Revelation 14:12 · Revelation 22:11,12 · Luke 13:24-28 · Isaiah 55:6'],
  [21, 'Mark of the Beast', 'MD', 'Revelation 14:9-11,15 · Revelation 13:16 · Revelation 13:16,17 · Revelation 15:2 · Romans 6:16 · Matthew 15:9 · Acts 5:29 · Revelation 14:12'],
  [22, 'The Seal of God', 'SG', 'Revelation 7:1-3 · 1 Kings 21:8 · Romans 4:11 · Jeremiah 10:10-12 · Exodus 31:13,16,17 · Exodus 20:11 · Ezekiel 20:12,20 · Romans 6:16'],
  [23, 'Sabbath Observance', 'SO', 'Exodus 20:8 · Leviticus 23:32 · Exodus 34:21 · Isaiah 58:13 · Mark 15:42 · Luke 4:16 · Matthew 12:10-12 · Isaiah 66:22,23'],
  [24, 'Baptism', 'DP', 'Mark 16:16 · Mark 1:9-11 · 1 Peter 2:21 · Matthew 28:19,20 · Acts 8:36-39 · Romans 6:3,4 · Acts 19:1-5 · Revelation 22:14'],
  [25, 'Spirit of Prophecy', 'GP', 'Amos 3:7 · Numbers 12:6 · Revelation 12:17 · Revelation 19:10 · 1 Corinthians 1:6,7 · Acts 21:8,9 · 1 Thessalonians 5:20,21 · 2 Chronicles 20:20'],
  [26, 'Remnant Church', 'Ok', 'Jeremiah 6:2 · Revelation 17:3-5 · Revelation 14:6,15 · Revelation 18:2,4 · Revelation 12:6 · Revelation 14:6-12 · Revelation 12:17 · Matthew 12:30'],
  [27, 'Unpardonable Sin', 'OS', 'Matthew 12:31 · Matthew 23:33-35 · John 16:8-13 · Hebrews 10:26 · Acts 7:51 · 2 Thessalonians 2:10-12 · John 6:6,37 · 2 Corinthians 6:2'],
  [28, 'Angels', 'E', 'Hebrews 1:13,14 · Genesis 3:24 · Ezekiel 10:12 · Ezekiel 28:14,15 · Revelation 5:11 · Matthew 18:10 · Psalm 34:8 · Matthew 25:31'],
  [29, 'Punishment for the Wicked', 'StG', 'Romans 6:23 · Revelation 21:8 · 2 Thessalonians 1:9 · Revelation 20:7-9 · Zechariah 14:12'],
  [30, 'Hell', 'He', '2 Peter 2:4,9 · Revelation 14:9-11 · Exodus 21:6 · Jude 7 · Psalm 37:9,10'],
];

// A piece that is only chapter and verse ("24:1") continues the reference before it:
// "Luke 23:54-56" and "24:1" are one step, "Luke 23:54-56; 24:1".
export function joinBareSteps(refs) {
  const out = [];
  for (const r of refs) {
    if (out.length && /^\d+:\d/.test(r)) out[out.length - 1] += '; ' + r;
    else out.push(r);
  }
  return out;
}

export const READY = Object.freeze(READY_TABLE.map(([lesson, title, prefix, list]) => Object.freeze({
  id: 'pre-' + String(lesson).padStart(2, '0'),
  lesson, title, prefix, ready: true, created: 0, updated: 0,
  steps: Object.freeze(joinBareSteps(list.split(' · ')).map((ref, i) => Object.freeze({ sid: 's' + (i + 1), code: `${prefix}-${i + 1}`, ref }))),
})));

// ---- ids and texts ----------------------------------------------------------------------

const OWN_RE = /^bc_[a-z0-9]{1,40}$/;
const READY_RE = /^pre-\d\d$/;
export const isOwnId = (id) => typeof id === 'string' && OWN_RE.test(id);
export const isSlotId = (id) => SLOT_IDS.includes(id);
export const isReadyId = (id) => typeof id === 'string' && READY_RE.test(id);
const storableId = (id) => isOwnId(id) || isSlotId(id);

const rand4 = (random) => {
  let s = '';
  for (let i = 0; i < 4; i++) s += Math.floor(random() * 36).toString(36);
  return s;
};
export const newStudyId = (now = Date.now(), random = Math.random) => 'bc_' + now.toString(36) + rand4(random);
export const newStepId = (now = Date.now(), random = Math.random) => 's' + now.toString(36) + rand4(random);

// Control characters become spaces; trimmed and cut.
export function cleanText(v, max) {
  if (typeof v !== 'string' && typeof v !== 'number') return '';
  // eslint-disable-next-line no-control-regex
  return String(v).slice(0, max * 4).replace(/[\u0000-\u001f\u007f]/g, ' ').trim().slice(0, max).trim();
}

// Multi-line notes keep their line breaks; other controls become spaces.
function cleanNote(v, max) {
  if (typeof v !== 'string') return '';
  // eslint-disable-next-line no-control-regex
  return v.slice(0, max * 2).replace(/\r\n?/g, '\n').replace(/[\u0000-\u0009\u000b-\u001f\u007f]/g, ' ').slice(0, max);
}

const validTime = (t) => typeof t === 'number' && Number.isFinite(t) && t > 0;
const isObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export const tidyDashes = (s) => String(s).replace(/[\u2013\u2014]/g, '-');

export function displayName(st) {
  if (st && st.title) return st.title;
  return st && isSlotId(st.id) ? 'Your own study' : 'Untitled study';
}

// ---- studies ---------------------------------------------------------------------------

// A stored or imported study, or null when its id is not one we keep.
export function cleanStudy(raw, now = Date.now(), random = Math.random) {
  if (!isObj(raw) || !storableId(raw.id)) return null;
  const slot = isSlotId(raw.id);
  let lesson = slot ? Number(raw.id.slice(5)) : Math.trunc(Number(raw.lesson));
  if (!Number.isFinite(lesson)) lesson = 0;
  lesson = Math.min(999, Math.max(0, lesson));
  const seen = new Set();
  const steps = [];
  for (const s of Array.isArray(raw.steps) ? raw.steps.slice(0, MAX_RAW_STEPS) : []) {
    if (!isObj(s) || steps.length >= MAX_STEPS) continue;
    const ref = cleanText(s.ref, MAX_REF);
    if (!ref) continue;
    let sid = cleanText(s.sid, MAX_SID);
    if (!sid) sid = newStepId(now, random);
    while (seen.has(sid)) sid += 'x';
    seen.add(sid);
    steps.push({ sid, code: cleanText(s.code, MAX_CODE), ref });
  }
  const out = {
    id: raw.id, lesson, title: cleanText(raw.title, MAX_TITLE), prefix: cleanText(raw.prefix, MAX_PREFIX), steps,
    created: validTime(raw.created) ? raw.created : now, updated: validTime(raw.updated) ? raw.updated : now,
  };
  const from = cleanText(raw.from, MAX_SID + 8);
  if (from) out.from = from;
  return out;
}

// The stored list: own studies and slots, first of each id kept.
export function cleanStored(raw, now = Date.now()) {
  const items = isObj(raw) && Array.isArray(raw.items) ? raw.items.slice(0, MAX_ITEMS) : [];
  const out = [];
  const ids = new Set();
  for (const r of items) {
    const st = cleanStudy(r, now);
    if (st && !ids.has(st.id)) { ids.add(st.id); out.push(st); }
  }
  return out;
}

export const storedText = (items) => JSON.stringify({ v: 1, items });

const emptySlot = (id) => ({ id, lesson: Number(id.slice(5)), title: '', prefix: '', steps: [], created: 0, updated: 0, empty: true });

// Ready-made, then the two slots (stored or empty), then own studies in stored order.
export function studyList(stored) {
  const byId = new Map(stored.map((s) => [s.id, s]));
  return [...READY, ...SLOT_IDS.map((id) => byId.get(id) || emptySlot(id)), ...stored.filter((s) => isOwnId(s.id))];
}

export function searchText(st) {
  const parts = [`lesson ${st.lesson}`, displayName(st), st.prefix];
  for (const s of st.steps) parts.push(s.code, s.ref);
  return parts.join(' ').toLowerCase();
}

// Every word of the query occurs in the study's text; the filter keeps ready or own ones.
export function filterStudies(list, { q = '', filter = 'all' } = {}) {
  const words = String(q).toLowerCase().split(/\s+/).filter(Boolean).slice(0, 20);
  return list.filter((st) => {
    if (filter === 'ready' && !st.ready) return false;
    if (filter === 'own' && st.ready) return false;
    if (!words.length) return true;
    const t = searchText(st);
    return words.every((w) => t.includes(w));
  });
}

// The editor's rows → {error} or {steps}. rows: [{sid, code, ref}] in order.
export function checkEditor({ title, prefix, rows }, now = Date.now(), random = Math.random) {
  if (!cleanText(title, MAX_TITLE)) return { error: MSG.title, field: 'title' };
  const kept = (rows || []).map((r) => ({ ...r, ref: cleanText(tidyDashes(r.ref || ''), MAX_REF) })).filter((r) => r.ref);
  if (!kept.length) return { error: MSG.none, field: 'ref' };
  for (const r of kept) {
    if (!/\d/.test(r.ref) || !/\p{L}/u.test(r.ref)) return { error: MSG.badRef(r.ref), field: 'ref', ref: r.ref };
  }
  if (kept.length > MAX_STEPS) return { error: MSG.tooMany, field: 'ref' };
  const pre = cleanText(prefix, MAX_PREFIX);
  const seen = new Set();
  const steps = kept.map((r, i) => {
    let sid = cleanText(r.sid, MAX_SID);
    if (!sid || seen.has(sid)) {
      do sid = newStepId(now, random); while (seen.has(sid));
    }
    seen.add(sid);
    const code = cleanText(r.code, MAX_CODE) || (pre ? `${pre}-${i + 1}` : String(i + 1));
    return { sid, code, ref: r.ref };
  });
  return { steps };
}

// A clone: same lesson, prefix and steps with new step ids, "(copy)" title.
export function cloneStudy(src, now = Date.now(), random = Math.random) {
  const seen = new Set();
  return {
    id: newStudyId(now, random),
    lesson: src.lesson || 0,
    title: cleanText(`${displayName(src)} (copy)`, MAX_TITLE),
    prefix: src.prefix || '',
    steps: src.steps.map((s) => {
      let sid;
      do sid = newStepId(now, random); while (seen.has(sid));
      seen.add(sid);
      return { sid, code: s.code, ref: s.ref };
    }),
    created: now, updated: now, from: src.id,
  };
}

// ---- teaching marks --------------------------------------------------------------------

// One step's marks, or null when nothing is left. A bad time counts as the oldest (0).
export function cleanMark(raw) {
  if (!isObj(raw)) return null;
  const m = {};
  if (raw.c === 1 || raw.c === true) m.c = 1;
  if (raw.h === 1 || raw.h === true) m.h = 1;
  const n = cleanNote(raw.n, MAX_NOTE);
  if (n.trim()) m.n = n;
  const own = cleanNote(raw.m, MAX_OWN_NOTE);
  if (own.trim()) m.m = own;
  if (!Object.keys(m).length) return null;
  m.u = validTime(raw.u) ? raw.u : 0;
  return m;
}

const markStudyId = (id) => isReadyId(id) || storableId(id);

// study id → {st: step id → marks}; null-prototype maps, so no id reaches a prototype.
function cleanMarkMap(raw) {
  const out = Object.create(null);
  if (!isObj(raw)) return out;
  for (const id of Object.keys(raw).slice(0, MAX_ITEMS)) {
    if (!markStudyId(id) || !isObj(raw[id]) || !isObj(raw[id].st)) continue;
    const st = Object.create(null);
    for (const sid of Object.keys(raw[id].st).slice(0, MAX_MARK_STEPS)) {
      if (!sid || sid.length > MAX_SID) continue;
      const m = cleanMark(raw[id].st[sid]);
      if (m) st[sid] = m;
    }
    if (Object.keys(st).length) out[id] = { st };
  }
  return out;
}

export function cleanUi(raw) {
  const ui = {};
  if (!isObj(raw)) return ui;
  const ver = cleanText(raw.ver, 80);
  if (ver) ui.ver = ver;
  const z = Number(raw.z);
  if (Number.isFinite(z)) ui.z = Math.round(Math.min(2.4, Math.max(0.6, z)) * 10) / 10;
  if (raw.cmp === true) ui.cmp = true;
  if (raw.cm === true) ui.cm = true;
  const cmId = cleanText(raw.cmId, 80);
  if (cmId) ui.cmId = cmId;
  if (CMP_MODES.includes(raw.cmpMode)) ui.cmpMode = raw.cmpMode;
  const cmpVer = cleanText(raw.cmpVer, 80);
  if (cmpVer) ui.cmpVer = cmpVer;
  return ui;
}

export function cleanMarksStore(raw) {
  return { v: 1, ui: cleanUi(isObj(raw) && raw.ui), s: cleanMarkMap(isObj(raw) && raw.s) };
}

export const marksText = (store) => JSON.stringify(store);

// Lays `incoming` over `into` (both study id → {st}), step by step: an incoming step
// replaces a stored one only when it is newer; one without a good time never does.
// Returns the number of steps taken. `into` is changed in place.
export function mergeMarks(into, incoming) {
  let n = 0;
  for (const id of Object.keys(incoming)) {
    const inc = incoming[id].st;
    const have = into[id] ? into[id].st : Object.create(null);
    for (const sid of Object.keys(inc)) {
      const cur = have[sid];
      const take = !cur || (inc[sid].u > 0 && inc[sid].u > (cur.u || 0));
      if (take) { have[sid] = inc[sid]; n++; }
    }
    if (Object.keys(have).length) into[id] = { st: have };
  }
  return n;
}

// Changes one step's marks: patch values that are empty remove that mark.
export function setMark(s, studyId, sid, patch, now = Date.now()) {
  const st = s[studyId] ? s[studyId].st : Object.create(null);
  const next = { ...(st[sid] || {}), ...patch };
  for (const k of ['c', 'h']) if (!next[k]) delete next[k];
  for (const k of ['n', 'm']) if (typeof next[k] !== 'string' || !next[k].trim()) delete next[k];
  delete next.u;
  if (Object.keys(next).length) st[sid] = { ...next, u: now };
  else delete st[sid];
  if (Object.keys(st).length) s[studyId] = { st };
  else delete s[studyId];
}

// Covered and highlighted marks of a study removed; notes kept.
export function clearMarks(s, studyId, now = Date.now()) {
  const st = s[studyId] && s[studyId].st;
  if (!st) return;
  for (const sid of Object.keys(st)) setMark(s, studyId, sid, { c: 0, h: 0 }, now);
}

export function coveredCount(study, s) {
  const st = s[study.id] && s[study.id].st;
  if (!st) return 0;
  return study.steps.filter((x) => st[x.sid] && st[x.sid].c).length;
}

// ---- the file ------------------------------------------------------------------------------

export function exportName(now = Date.now()) {
  return `bible-studies-${new Date(now).toISOString().slice(0, 10)}.json`;
}

// Own studies and slots with the marks of every study.
export function exportText(stored, s, now = Date.now()) {
  const marks = {};
  for (const id of Object.keys(s)) marks[id] = { st: { ...s[id].st } };
  return JSON.stringify({ app: FILE_APP, v: 1, exported: new Date(now).toISOString(), chains: stored, marks }, null, 1);
}

// A file's text merged into the stored studies and marks. Returns {error} or
// {items, s, added, updated}; nothing stored is ever removed.
export function importText(text, stored, s, now = Date.now(), random = Math.random) {
  if (String(text).length > FILE_MAX) return { error: MSG.tooLarge };
  let data;
  try { data = JSON.parse(text); } catch { return { error: MSG.notFile }; }
  if (!isObj(data) || data.app !== FILE_APP || !Array.isArray(data.chains)) return { error: MSG.notFile };
  const items = stored.slice();
  let added = 0, updated = 0;
  for (const raw of data.chains.slice(0, MAX_ITEMS)) {
    const st = cleanStudy(raw, now, random);
    if (!st) continue;
    const i = items.findIndex((x) => x.id === st.id);
    if (i < 0) {
      if (items.length >= MAX_ITEMS) continue;
      items.push(st);
      added++;
    } else if (validTime(raw.updated) && raw.updated > items[i].updated) {
      items[i] = st;
      updated++;
    }
  }
  const marks = Object.create(null);
  for (const id of Object.keys(s)) marks[id] = { st: Object.assign(Object.create(null), s[id].st) };
  mergeMarks(marks, cleanMarkMap(data.marks));
  return { items, s: marks, added, updated };
}

// ---- a step's verses -------------------------------------------------------------------------

// Verses ({chapter, verse, text}) as one paragraph's pieces: the verse number as
// shown ("c:v" where a new chapter starts in a passage spanning chapters) and
// whether a "…" goes before it (the verse does not follow the one before).
export function stepPieces(verses) {
  const spans = new Set(verses.map((v) => v.chapter)).size > 1;
  const out = [];
  let prev = null;
  for (const v of verses) {
    const newChapter = !prev || v.chapter !== prev.chapter;
    const follows = prev && ((v.chapter === prev.chapter && v.verse === prev.verse + 1) || (v.chapter === prev.chapter + 1 && v.verse === 1));
    out.push({ num: spans && newChapter ? `${v.chapter}:${v.verse}` : String(v.verse), gap: !!prev && !follows, text: v.text });
    prev = v;
  }
  return out;
}

// The commentary notes for a passage's verses in one chapter: those between its first
// and last verse, after the nearest note at or before the first when that one is not
// already among them. notes: [{verse, text}] sorted by verse.
export function notesForChapter(notes, verseNums) {
  if (!verseNums.length) return [];
  const lo = Math.min(...verseNums), hi = Math.max(...verseNums);
  const inside = notes.filter((n) => n.verse >= lo && n.verse <= hi);
  let before = null;
  for (const n of notes) if (n.verse <= lo) before = n;
  if (before && !inside.includes(before)) return [before, ...inside];
  return inside;
}

// The verses of a passage grouped by chapter, first three chapters only.
export function chaptersOfVerses(verses, max = 3) {
  const by = new Map();
  for (const v of verses) {
    if (!by.has(v.chapter)) {
      if (by.size >= max) continue;
      by.set(v.chapter, []);
    }
    by.get(v.chapter).push(v.verse);
  }
  return [...by].map(([chapter, nums]) => ({ chapter, nums }));
}

// The version Bible Mode reads: the remembered one while the panel offers it, else the
// panel's current, else the first offered, else "bsb".
export function pickMainVersion(offered, remembered, panelVer) {
  const has = (id) => id && offered.some((o) => o.id === id);
  if (has(remembered)) return remembered;
  if (has(panelVer)) return panelVer;
  return offered.length ? offered[0].id : 'bsb';
}

export function pickCompareVersion(offered, remembered, main) {
  if (remembered && remembered !== main && offered.some((o) => o.id === remembered)) return remembered;
  const o = offered.find((x) => x.id !== main);
  return o ? o.id : main;
}
