// Settings › Advanced › "Delete all records…" and, with the reset code typed into its
// last check, the factory reset that leaves this device as a new install.
import { lib, hooks, committed, lsSave, lsCSave, lsKSave, lsStSave, lsESave, lsSrSave } from '../core/store.js';
import { rawOf } from '../core/model.js';
import { say, ask } from '../core/ui.js';
import { OLD_KEYS } from '../../shell/localdb.js';
import { RESET_KEY, RESET_DATABASES, clearStorage } from '../../shell/reset.js';
import { h } from '../../shell/dom.js';
import { confirmKind, hasRecords, deleteQuestion, lastCheckText } from './reminders-logic.js';

const w = window;
const DB_WAIT_MS = 1500;
const CHURCH_EVENTS_KEY = 'tv_church_events_v1';

async function writtenCount() {
  if (typeof w.stuAttach !== 'function') return 0;
  try {
    const out = await w.stuAttach(lib.sermons.map(rawOf));
    return Array.isArray(out) ? out.filter((s) => s && s.studio && typeof s.studio === 'object').length : 0;
  } catch {
    return 0;
  }
}

async function libraryCounts() {
  return {
    sermons: lib.sermons.length, churches: lib.churchList.length, topics: lib.catList.length, stories: lib.storyList.length,
    events: lib.eventList.length, series: lib.seriesList.length, written: await writtenCount(),
  };
}

// Everything a reset removes that the library does not hold, counted where it can be.
async function deviceCounts() {
  const c = await libraryCounts();
  try {
    if (w.MembersDB && typeof w.MembersDB.count === 'function') {
      const m = await w.MembersDB.count();
      c.members = (m.members || 0) + (m.deleted || 0);
      c.visits = m.interactions || 0;
    }
  } catch { /* named without a number */ }
  try {
    const o = JSON.parse(w.localStorage.getItem(CHURCH_EVENTS_KEY) || 'null');
    c.churchEvents = o && Array.isArray(o.events) ? o.events.length : 0;
  } catch {
    c.churchEvents = 0;
  }
  return c;
}

// ---- the last check ----------------------------------------------------------------------------

const lastText = h('p', { id: 'delText' });
const typed = h('input', { type: 'text', id: 'delTyped', autocomplete: 'off', spellcheck: false, placeholder: 'Type DELETE', 'aria-label': 'Type DELETE' });
const goBtn = h('button', { type: 'button', class: 'btn danger', id: 'delGo', text: 'Delete Everything', disabled: true });
const cancelBtn = h('button', { type: 'button', class: 'btn', id: 'delCancel', text: 'Cancel' });
const lastDlg = h('dialog', { id: 'deleteAllDlg', class: 'small-dlg', 'aria-labelledby': 'delH' },
  h('h2', { id: 'delH', text: 'Last check: delete everything?' }), lastText, typed,
  h('div', { class: 'dlg-btns' }, cancelBtn, goBtn));
document.body.append(lastDlg);

let resetCounts = {};
function paintLast() {
  const kind = confirmKind(typed.value);
  goBtn.disabled = !kind;
  goBtn.textContent = kind === 'reset' ? 'Reset to New Install' : 'Delete Everything';
  // The warning line comes from the translator when it is there (DELETE in bold).
  if (kind !== 'reset' && typeof w.trDeleteLine === 'function') {
    w.trDeleteLine(lastText);
    return;
  }
  lastText.removeAttribute('data-nolang');
  lastText.textContent = lastCheckText(kind, resetCounts);
}
typed.addEventListener('input', paintLast);

// Resolves 'delete', 'reset' or null.
function lastCheck() {
  typed.value = '';
  paintLast();
  return new Promise((resolve) => {
    let answer = null;
    const go = () => { answer = confirmKind(typed.value); if (answer) lastDlg.close(); };
    const onKey = (e) => { if (e.key === 'Enter') { e.preventDefault(); go(); } };
    goBtn.onclick = go;
    cancelBtn.onclick = () => lastDlg.close();
    typed.addEventListener('keydown', onKey);
    lastDlg.addEventListener('close', () => { typed.removeEventListener('keydown', onKey); resolve(answer); }, { once: true });
    lastDlg.showModal();
    typed.focus();
  });
}

// ---- delete all ---------------------------------------------------------------------------------

async function deleteAll() {
  const c = await libraryCounts();
  const any = hasRecords(c);
  if (any) {
    const synced = !!(w.QVXDeviceSync && typeof w.QVXDeviceSync.connected === 'function' && w.QVXDeviceSync.connected());
    if (!(await ask(deleteQuestion(c, { synced }), 'Continue'))) return;
  }
  deviceCounts().then((d) => { resetCounts = d; if (lastDlg.open) paintLast(); }).catch(() => {});
  const kind = await lastCheck();
  if (kind === 'reset') { factoryReset(); return; }
  if (kind !== 'delete') return;
  if (!any) { say('There are no records to delete.'); return; }
  for (const col of ['sermons', 'churches', 'categories', 'stories', 'events', 'series']) {
    try { w.localStorage.removeItem(OLD_KEYS[col]); } catch { /* the lists below are the truth */ }
  }
  let studioOk = true;
  try {
    if (typeof w.stuWipe === 'function') await w.stuWipe();
  } catch {
    studioOk = false;
  }
  // Projects, members, church events and this device's preferences stay.
  lib.sermons = [];
  lib.churchList = [];
  lib.catList = [];
  lib.storyList = [];
  lib.eventList = [];
  lib.seriesList = [];
  const ok = await committed(() => [lsSave(), lsCSave(), lsKSave(), lsStSave(), lsESave(), lsSrSave()].every((x) => x !== false));
  if (typeof w.listFirstPage === 'function') w.listFirstPage();
  hooks.render();
  hooks.eventsDropped();
  if (ok && studioOk) say('All records deleted.');
  else if (!ok) say('❌ The records were cleared from the screen, but this device could not save the change (storage may be full). They may come back when the app opens again.', null, 12000);
  else say('⚠️ The records were deleted, but the Writing Studio manuscripts could not be removed.', null, 10000);
}

// ---- factory reset ------------------------------------------------------------------------------

const settle = (p, ms) => Promise.race([Promise.resolve(p).catch(() => {}), new Promise((r) => setTimeout(r, ms))]);

function dropDatabase(name) {
  return settle(new Promise((resolve) => {
    const req = w.indexedDB.deleteDatabase(name);
    req.onsuccess = req.onerror = () => resolve();
  }), DB_WAIT_MS);
}

async function step(fn) {
  try { await fn(); } catch (e) { console.error('factory reset:', e); }
}

async function factoryReset() {
  say('Resetting to a brand new install…', null, 60000);
  await step(() => (typeof w.stuWipe === 'function' ? settle(w.stuWipe(), 3000) : null));
  await step(() => clearStorage(w.localStorage));
  await step(() => clearStorage(w.sessionStorage));
  await step(async () => {
    const names = new Set(RESET_DATABASES);
    try {
      if (typeof w.indexedDB.databases === 'function') for (const d of await w.indexedDB.databases()) if (d && d.name) names.add(d.name);
    } catch { /* the named ones go all the same */ }
    await Promise.all([...names].map((n) => step(() => dropDatabase(n))));
  });
  await step(async () => {
    if (w.caches) for (const k of await w.caches.keys()) await w.caches.delete(k);
  });
  await step(async () => {
    if (navigator.serviceWorker) for (const r of await navigator.serviceWorker.getRegistrations()) await r.unregister();
  });
  for (const list of ['sermons', 'churchList', 'catList', 'storyList', 'eventList', 'projectList', 'seriesList']) lib[list] = [];
  await step(() => clearStorage(w.localStorage));
  await step(() => w.sessionStorage.setItem(RESET_KEY, '1'));
  setTimeout(() => w.location.reload(), 300);
}

// ---- settings ------------------------------------------------------------------------------------

const body = typeof w.settingsBody === 'function' ? w.settingsBody('set-adv-delete') : null;
if (body) {
  body.append(
    h('p', { class: 'note', text: 'Erases every sermon, church, topic, kids’ story, calendar event, series and Writing Studio manuscript on this device. To-do projects, members and church events stay. Make a Backup (JSON) first.' }),
    h('button', { type: 'button', class: 'btn danger', id: 'delAll', text: 'Delete all records…', onclick: () => deleteAll() }));
}

Object.assign(w, { deleteAllRecords: deleteAll, factoryReset });
