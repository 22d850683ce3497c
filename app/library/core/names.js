// Publishes the library's page-wide names: the seven lists (read and assigned through
// window, always the current arrays), the loaded flags, the save operations, the
// record operations and the list screens; connects the store to LocalDB, the status
// toast and the redraw; and starts the library once every module has run.

import * as S from './store.js';
import * as M from './model.js';
import { uid, hashS, preachedEventId, importEventId } from './ids.js';
import { isoD, fmtDate as fmtDateIn, clearDateCache } from './dates.js';
import { render, renderList, startLibrary, onRender, churchNameList } from './render.js';
import { pageOf, mgView } from '../sermons/pager.js';
import { PAGE } from '../sermons/list-logic.js';
import { openLink, copyText, isWebLink } from '../../shell/links.js';
import { isLocalPath } from './links.js';
import { openChurchWin, openChurches } from '../sermons/churches.js';
import { resetSermonPage, newSermon } from '../sermons/sermons-view.js';
import { say } from './ui.js';

const w = window;
const { lib, look } = S;

for (const name of Object.values(S.LISTS)) {
  Object.defineProperty(w, name, {
    configurable: true,
    enumerable: true,
    get: () => lib[name],
    set: (v) => { lib[name] = Array.isArray(v) ? v : []; },
  });
}
for (const name of ['loadedS', 'loadedC', 'loadedE', 'storageFailed']) {
  Object.defineProperty(w, name, {
    configurable: true,
    enumerable: true,
    get: () => lib[name],
    set: (v) => { lib[name] = !!v; },
  });
}

Object.assign(w, {
  render, renderList, onRender, pageOf, mgView, PAGE, openLink, copyText, isWebLink, isLocalPath, openChurchWin, openChurches,
  resetSermonPage, listFirstPage: resetSermonPage, newSermon, churchNameList,
  fmtDate: (d) => fmtDateIn(d, String(w.appDateFormat || '')),
  clearDateCache,
  lsLoad: S.lsLoad, lsSave: S.lsSave, lsCSave: S.lsCSave, lsKSave: S.lsKSave, lsStSave: S.lsStSave,
  lsESave: S.lsESave, lsPSave: S.lsPSave, lsSrSave: S.lsSrSave,
  saveEvent: S.saveEvent, dropEvents: S.dropEvents, purgeLegacy: S.purgeLegacy,
  ensureChurch: S.ensureChurch, ensureCat: S.ensureCat, ensureStory: S.ensureStory,
  snapDoc: S.snapDoc, restoreDocs: S.restoreDocs, failReason: S.failReason, libCommitted: S.committed,
  delSermon: S.delSermon, delChurch: S.delChurch, delStory: S.delStory, delTopic: S.delTopic, delEvent: S.delEvent, delSeries: S.delSeries,
  rebuild: S.rebuildAll, migrate: S.migrate,
  uid, hashS, preachedEventId, importEventId, isoD,
  rawOf: M.rawOf, lastOf: M.lastOf, storyOf: (s) => M.storyOf(s, S.storyById),
  evFlags: M.evFlags, cleanPlanning: M.cleanPlanning, normEvent: M.normEvent,
  evDays: M.evDays, evDayIso: M.evDayIso, evLastIso: M.evLastIso, evCovers: M.evCovers, evPos: M.evPos,
  evEndsOnOrAfter: M.evEndsOnOrAfter, evTypes: M.evTypes, evIcons: M.evIcons, evNames: M.evNames, evVI: M.evVI,
  evOcc: (ev) => M.evOcc(ev, look),
  evMainTitle: (ev) => M.evMainTitle(ev, look),
  evDayItems: (ev, i) => M.evDayItems(ev, i, look),
  evDaySermons: (ev, i) => M.evDaySermons(ev, i, look),
  evHymns: (ev) => M.evHymns(ev, ev && ev.sermon_id ? S.sermonById(ev.sermon_id) : null),
  evNotes: (ev) => M.evNotes(ev, ev && ev.sermon_id ? S.sermonById(ev.sermon_id) : null),
  evDayHymns: (ev, i) => M.evDayHymns(ev, i, look),
  evDayNotes: (ev, i) => M.evDayNotes(ev, i, look),
  EVENT_TYPES: M.EVENT_TYPES, SERMON_STATUSES: M.STATUSES,
});

S.hooks.db = () => w.LocalDB || null;
S.hooks.say = say;
S.hooks.render = () => render();
S.hooks.eventsDropped = () => {
  const m = w.MembersUI;
  if (m && typeof m.syncCalendarVisits === 'function') {
    try { Promise.resolve(m.syncCalendarVisits({ force: true })).catch(() => {}); } catch { /* ignore */ }
  }
};

// The menu's base button of the Churches window.
const navChurches = document.getElementById('nav-churches');
if (navChurches) navChurches.addEventListener('click', () => openChurches());

// Start after every module of the page has published its names.
queueMicrotask(() => { startLibrary(); });
