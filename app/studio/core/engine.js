// The open sermon's working state and the one serial save queue: opening,
// editing, autosave, saving with rollback, flush, leaving and the status line.
// No DOM: the screens hand in the editor reader (which gives clean manuscript
// HTML) and listen to events; tests hand in a fake store, library and clock.
import { dateText, timeText } from '../../shell/datefmt.js';
import { normStudio, storableStudio, blankStudio, isBlankRecord, localDate, MAX_JSON } from './record.js';
import { newSermonRecord, isStorageError } from './lib.js';
import { isObj } from '../../shell/util.js';

export const AUTOSAVE_MS = 2000;
export const REFL_MS = 1200;
export const LIST_EVERY_MS = 60000;
export const PUT_TIMEOUT_MS = 15000;

export const MSG = {
  needTitle: 'Give the sermon a title first.',
  tooLarge: 'This sermon is too large to store (over about 900,000 characters).',
  tooLargeSay: 'Too large to save.',
  timeout: 'The database did not respond (check your connection).',
  storage: 'This browser could not store the data (storage may be full or blocked).',
  newSermon: 'New sermon: it is added to your library as soon as you give it a title.',
  autoPending: '● Unsaved changes. Saving automatically…',
  unsaved: '● Unsaved changes. Tap Save to keep them (they are also saved when you leave this sermon or close the window).',
  discardNew: 'This new sermon has no title, so it has not been saved. Discard it?',
  leaveAnyway: 'This sermon could not be saved. Leave it anyway and lose the unsaved changes?',
  reflFailed: 'Couldn’t save the post-sermon notes.',
  deleted: 'That sermon was deleted.',
};


export const realClock = {
  now: () => Date.now(),
  setTimeout: (f, ms) => setTimeout(f, ms),
  clearTimeout: (t) => clearTimeout(t),
};

const defaultFmt = {
  time: (ms) => timeText(ms),
  dateTime: (ms) => dateText(ms, { time: true }),
};

// Which stored record a sermon opens with: the database entry unless the sermon
// carries an inline copy written after it.
export function pickStored(sermon, entry) {
  const inline = isObj(sermon && sermon.studio) ? sermon.studio : null;
  const hasEntry = !!entry && isObj(entry.studio);
  const eu = hasEntry ? Number(entry.u) || 0 : 0;
  if (hasEntry && (!inline || !(eu < (Number(sermon.updated) || 0)))) return { raw: entry.studio, u: eu, db: true };
  return { raw: inline, u: eu, db: false };
}

export function createEngine(deps) {
  const { store, lib, shell } = deps;
  const msEmpty = deps.msEmpty || ((ms) => !ms);
  const clock = deps.clock || realClock;
  const fmt = deps.fmt || defaultFmt;
  const bumpRev = deps.bumpRev || (() => {});
  const clean = deps.clean || ((html) => html); // the manuscript sanitiser
  const today = deps.today || (() => localDate(new Date(clock.now())));
  let readEditor = deps.readEditor || null;

  const handlers = {};
  const emit = (ev, arg) => {
    for (const f of handlers[ev] || []) {
      try { f(arg); } catch (e) { console.error(e); }
    }
  };

  const S = {
    id: '', title: '', scr: '', rec: null, savedTitle: '', savedScr: '',
    persisted: false, dirty: false, msDirty: false, saving: false, err: '',
    lastSave: 0, edits: 0, refl: '', reflDirty: false, listWrote: 0,
  };
  let autoTimer = null;
  let reflTimer = null;
  let queue = Promise.resolve();
  let queued = 0;

  function status() {
    if (!S.id) return { text: '', warn: false };
    if (S.err) return { text: `⚠ NOT SAVED. ${S.err} Your edits are still here; tap Save to try again.`, warn: true };
    if (S.saving) return { text: 'Saving…', warn: false };
    if (!S.persisted && !S.title.trim()) return { text: MSG.newSermon, warn: false };
    if (S.dirty) return { text: autoTimer ? MSG.autoPending : MSG.unsaved, warn: false };
    return { text: S.lastSave ? `✓ Saved. Last saved: ${fmt.dateTime(S.lastSave)}` : '', warn: false };
  }
  const showStatus = () => emit('status', status());

  function stopAuto() {
    if (autoTimer !== null) clock.clearTimeout(autoTimer);
    autoTimer = null;
  }
  function armAuto() {
    stopAuto();
    autoTimer = clock.setTimeout(() => {
      autoTimer = null;
      save(false);
    }, AUTOSAVE_MS);
  }

  function copyEditor() {
    if (!S.msDirty || !S.rec) return;
    const html = readEditor ? readEditor() : null;
    S.msDirty = false;
    if (html !== null && html !== undefined) S.rec.ms = html;
  }

  // Any edit of a box, point, subpoint or illustration.
  function edit() {
    if (!S.id) return;
    S.edits++;
    S.dirty = true;
    armAuto();
    showStatus();
  }
  // A manuscript edit also starts the autosave timer, so typing alone is kept.
  function msEdit() {
    if (!S.id) return;
    S.edits++;
    S.dirty = true;
    S.msDirty = true;
    armAuto();
    showStatus();
  }

  function withTimeout(p, ms) {
    return new Promise((resolve, reject) => {
      const t = clock.setTimeout(() => {
        const e = new Error(MSG.timeout);
        e.timeout = true;
        reject(e);
      }, ms);
      p.then((v) => { clock.clearTimeout(t); resolve(v); }, (e) => { clock.clearTimeout(t); reject(e); });
    });
  }

  const storageFailure = () => Object.assign(new Error(MSG.storage), { storage: true });

  // Applies a change set to the sermon in the list (or adds it) and saves the
  // list; on failure the list is put back exactly as it was.
  async function writeList(id, ch, fill) {
    const list = lib.list();
    if (!list) throw new Error('The sermon list is not available.');
    const s = list.find((x) => x && x.id === id);
    let undo;
    if (s) {
      const old = {};
      for (const k of Object.keys(ch)) old[k] = Object.prototype.hasOwnProperty.call(s, k) ? { v: s[k] } : null;
      for (const k of Object.keys(ch)) {
        if (ch[k] === undefined) delete s[k];
        else s[k] = ch[k];
      }
      undo = () => {
        for (const k of Object.keys(old)) {
          if (old[k]) s[k] = old[k].v;
          else delete s[k];
        }
      };
    } else {
      const rec = newSermonRecord(lib, { id, ...fill, ...ch });
      if (rec.studio === undefined) delete rec.studio;
      list.push(rec);
      undo = () => {
        const i = list.indexOf(rec);
        if (i >= 0) list.splice(i, 1);
      };
    }
    let ok;
    try {
      ok = await lib.save();
    } catch (e) {
      undo();
      throw e;
    }
    if (!ok) {
      undo();
      throw storageFailure();
    }
    lib.render();
  }

  async function doSave(manual) {
    stopAuto();
    if (!S.id) return true;
    copyEditor();
    if (!S.dirty && S.persisted) return true;
    if (!S.persisted && !S.title.trim()) {
      S.err = '';
      showStatus();
      if (manual) shell.say(MSG.needTitle);
      return false;
    }
    const json = JSON.stringify(S.rec);
    if (json.length > MAX_JSON) {
      S.err = MSG.tooLarge;
      showStatus();
      if (manual) shell.say(MSG.tooLargeSay);
      return false;
    }
    // The copy that gets written; later typing goes on in the working record.
    const snap = typeof structuredClone === 'function' ? structuredClone(S.rec) : JSON.parse(json);
    const id = S.id;
    const now = clock.now();
    const startEdits = S.edits;
    const title = S.title.trim();
    const scr = S.scr.trim();
    const ch = { updated: now };
    if (S.persisted) {
      if (title && title !== S.savedTitle) ch.title = title;
      if (scr !== S.savedScr) ch.scripture = scr;
    } else {
      ch.title = title;
      ch.scripture = scr;
      ch.reflections = S.refl.trim();
    }
    // Fields a re-added record needs when the sermon vanished from the list.
    const fill = { title: title || S.savedTitle, scripture: scr, reflections: S.refl.trim() };
    S.saving = true;
    S.err = '';
    showStatus();
    try {
      await store.ready();
      if (store.inUse()) {
        await withTimeout(store.put({ id, studio: snap, u: now }), PUT_TIMEOUT_MS);
        const s = lib.find(id);
        const inline = !!s && Object.prototype.hasOwnProperty.call(s, 'studio');
        if (!S.persisted || !s || 'title' in ch || 'scripture' in ch || manual || inline
          || now - S.listWrote > LIST_EVERY_MS) {
          if (inline) ch.studio = undefined;
          await writeList(id, ch, fill);
          S.listWrote = now;
        }
      } else {
        ch.studio = snap;
        await writeList(id, ch, fill);
        S.listWrote = now;
      }
    } catch (e) {
      S.saving = false;
      if (S.id !== id) return false;
      S.err = e && e.timeout ? MSG.timeout
        : (e && e.storage) || isStorageError(e) ? MSG.storage : lib.failText(e);
      showStatus();
      if (manual) shell.say(`Couldn’t save. ${S.err}`);
      return false;
    }
    S.saving = false;
    bumpRev();
    if (S.id !== id) return true;
    S.persisted = true;
    if ('title' in ch) S.savedTitle = ch.title;
    if ('scripture' in ch) S.savedScr = ch.scripture;
    S.lastSave = now;
    if (S.edits === startEdits && !S.msDirty) S.dirty = false;
    if (manual) shell.say(`Saved at ${fmt.time(now)}.`);
    if (S.dirty) armAuto();
    emit('saved', { id });
    showStatus();
    return true;
  }

  // Saves run strictly one after another; a save that throws counts as failed.
  function save(manual = false) {
    queued++;
    const run = queue.then(() => doSave(manual)).catch((e) => {
      console.error('Studio save failed', e);
      S.saving = false;
      return false;
    }).finally(() => { queued--; });
    queue = run;
    return run;
  }

  async function saveRefl() {
    if (reflTimer !== null) clock.clearTimeout(reflTimer);
    reflTimer = null;
    if (!S.reflDirty || !S.persisted) return true;
    const s = lib.find(S.id);
    const val = S.refl.trim();
    S.reflDirty = false;
    if (!s || s.reflections === val) return true;
    const had = Object.prototype.hasOwnProperty.call(s, 'reflections');
    const old = s.reflections;
    s.reflections = val;
    let ok = false;
    try { ok = await lib.save(); } catch { ok = false; }
    if (!ok) {
      if (had) s.reflections = old;
      else delete s.reflections;
      S.reflDirty = true;
      shell.say(MSG.reflFailed);
      return false;
    }
    lib.render();
    return true;
  }

  function setRefl(v) {
    S.refl = String(v);
    if (!S.id || !S.persisted) return;
    S.reflDirty = true;
    if (reflTimer !== null) clock.clearTimeout(reflTimer);
    reflTimer = clock.setTimeout(() => {
      reflTimer = null;
      saveRefl();
    }, REFL_MS);
  }

  async function flush() {
    await saveRefl();
    copyEditor();
    if (!S.id) return true;
    if (!S.dirty && queued === 0 && (S.persisted || !S.title.trim())) return true;
    return save(false);
  }

  function isEmptyNew() {
    return isBlankRecord(S.rec, msEmpty) && !S.scr.trim();
  }

  async function leave() {
    if (!S.id) return true;
    if (await flush()) return true;
    if (!S.persisted && !S.title.trim()) {
      if (isEmptyNew()) return true;
      return shell.ask(MSG.discardNew, 'Discard');
    }
    return shell.ask(MSG.leaveAnyway, 'Leave anyway');
  }

  function setState(v) {
    stopAuto();
    if (reflTimer !== null) clock.clearTimeout(reflTimer);
    reflTimer = null;
    Object.assign(S, {
      dirty: false, msDirty: false, saving: false, err: '', reflDirty: false,
    }, v);
  }

  async function readFor(sermon) {
    let entry = null;
    await store.ready();
    if (store.inUse()) {
      try { entry = await store.get(sermon.id); } catch { entry = null; }
    }
    return pickStored(sermon, entry);
  }

  async function open(sid, { force = false } = {}) {
    if (!sid) return false;
    if (!force && sid === S.id && S.rec) return true;
    if (!force && !(await leave())) return false;
    const s = lib.find(sid);
    if (!s) return false;
    const got = await readFor(s);
    const title = String(s.title ?? '');
    const scr = String(s.scripture ?? '');
    setState({
      id: s.id, title, scr, rec: normStudio(got.raw), savedTitle: title.trim(), savedScr: scr.trim(),
      persisted: true, lastSave: Math.max(Number(s.updated) || 0, got.u), refl: String(s.reflections ?? ''),
    });
    emit('open', { isNew: false });
    showStatus();
    return true;
  }

  async function newSermon() {
    if (!(await leave())) return false;
    setState({
      id: lib.uid(), title: '', scr: '', rec: blankStudio(today()), savedTitle: '', savedScr: '',
      persisted: false, lastSave: 0, refl: '',
    });
    emit('open', { isNew: true });
    showStatus();
    return true;
  }

  function close() {
    setState({ id: '', title: '', scr: '', rec: null, savedTitle: '', savedScr: '', persisted: false, lastSave: 0, refl: '' });
    emit('close');
    showStatus();
  }

  // Takes title, passage and notes back from the library when nothing is pending here.
  function refresh() {
    if (!S.id || !S.persisted || S.dirty || S.saving || queued > 0) return false;
    const s = lib.find(S.id);
    if (!s) {
      if (lib.loaded() && clock.now() - S.lastSave > 5000) {
        close();
        shell.say(MSG.deleted);
      }
      return false;
    }
    S.title = String(s.title ?? '');
    S.scr = String(s.scripture ?? '');
    S.savedTitle = S.title.trim();
    S.savedScr = S.scr.trim();
    if (!S.reflDirty) S.refl = String(s.reflections ?? '');
    S.lastSave = Math.max(Number(s.updated) || 0, S.lastSave);
    emit('refresh');
    showStatus();
    return true;
  }

  // Stores a record for a sermon outside the working state (hooks, loads, imports); what
  // comes from outside is cleaned here, whatever path it took.
  const storable = (raw) => storableStudio(raw, clean);

  async function storeFor(sid, raw) {
    const rec = storable(raw);
    await store.ready();
    const s = lib.find(sid);
    if (store.inUse()) {
      await store.put({ id: sid, studio: rec, u: clock.now() });
      bumpRev();
      if (s && Object.prototype.hasOwnProperty.call(s, 'studio')) delete s.studio;
    } else {
      if (!s) throw new Error('That sermon is not in the library.');
      const had = Object.prototype.hasOwnProperty.call(s, 'studio');
      const old = s.studio;
      s.studio = rec;
      bumpRev();
      let ok = false;
      try { ok = await lib.save(); } catch (e) { ok = e; }
      if (ok !== true) {
        if (had) s.studio = old;
        else delete s.studio;
        throw ok instanceof Error ? ok : storageFailure();
      }
    }
    return rec;
  }

  return {
    S,
    on(ev, f) { (handlers[ev] = handlers[ev] || []).push(f); },
    setEditorReader(f) { readEditor = f; },
    status,
    showStatus,
    autoPending: () => autoTimer !== null,
    busy: () => queued > 0,
    edit,
    msEdit,
    setTitle(v) { S.title = String(v); edit(); },
    setScr(v) { S.scr = String(v); edit(); },
    setRefl,
    saveRefl,
    copyEditor,
    save,
    flush,
    leave,
    open,
    newSermon,
    close,
    refresh,
    readFor,
    storable,
    storeFor,
    isEmptyNew,
    reopen: (sid) => open(sid, { force: true }),
  };
}
