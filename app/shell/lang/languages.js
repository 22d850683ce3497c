// Choosing, downloading, removing and updating interface languages: Settings › Language
// (App language, Language updates), the Terms window's list, the daily check and the
// start in the saved language (with its crash guard).
import '../../assets/languages.css';
import { $, say, setStatusLine, openModals, onModalChange } from '../page.js';
import { h } from '../dom.js';
import { settingsBody } from '../settings.js';
import { dateText } from '../datefmt.js';
import {
  BUILTIN, CODE_RE, validPack, packVersion, cleanListed, mergeListed, nameFromBrowser, listRows, matchesSearch,
  newerListed, byName,
} from './lang-core.js';
import { createLangStore } from './lang-store.js';
import { activate, appLanguage, tr } from './translator.js';

const MSG = {
  ready: 'Language ready. It is saved on this device and works offline.',
  notSaved: 'Language ready for now, but this device did not let the app save it, so it will be downloaded again next time.',
  failEn: 'Couldn’t download that language, so the app will stay in English. Try again when you’re online, or choose the language file from your computer.',
  failKeep: 'Couldn’t download that language, so the app will keep its current language. Try again when you’re online, or choose the language file from your computer.',
  badFile: 'That file is not a valid language pack.',
  checking: 'Checking for available languages…',
  unreachable: 'Couldn’t reach the language server. Saved languages still work offline.',
  pick: 'Pick a language to download it. Downloaded languages work offline.',
  none: 'No languages are available to download yet.',
  updating: 'Updating languages…',
  updateFail: 'Couldn’t update. Check your connection and try again.',
  noSaved: 'No downloaded languages to update yet.',
  updated: 'Languages updated.',
  upToDate: 'Your languages are already up to date.',
  crash: 'The app did not finish applying your saved language last time, so it started in English. You can choose the language again in Settings.',
};
const DAY = 24 * 3600 * 1000;
const MAX_FILE = 32 * 1024 * 1024;

const ls = (() => {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
})();
const lsGet = (k) => { try { return ls ? ls.getItem(k) : null; } catch { return null; } };
const lsSet = (k, v) => { try { ls.setItem(k, v); return true; } catch { return false; } };
const lsDel = (k) => { try { ls.removeItem(k); } catch { /* nothing stored */ } };

let idb = null;
try { idb = window.indexedDB; } catch { idb = null; }
const store = createLangStore(idb, ls);

const list = BUILTIN.map((l) => ({ ...l }));
let listed = null;   // the backend's list when last fetched
let busy = false;    // one language operation at a time
let checks = 0;      // daily checks finished
const nameOf = (code) => (list.find((l) => l.code === code) || { name: code }).name;

// ---- the added languages -------------------------------------------------------------

function readExtra() {
  try {
    const a = JSON.parse(lsGet('tv_lang_extra') || '[]');
    return Array.isArray(a) ? a.filter((c) => typeof c === 'string' && CODE_RE.test(c) && c !== 'en').slice(0, 200) : [];
  } catch {
    return [];
  }
}

function addExtra(codes) {
  const have = readExtra();
  const more = codes.filter((c) => !have.includes(c));
  if (more.length) lsSet('tv_lang_extra', JSON.stringify([...have, ...more]));
}

function addLanguage(code, name) {
  if (!list.some((l) => l.code === code)) list.push({ code, name: name || nameFromBrowser(code) });
}

// ---- the backend -----------------------------------------------------------------------

async function get(path, timeout) {
  const B = window.QVXBackend;
  if (!B || typeof B.call !== 'function') throw new Error('offline');
  const r = await B.call(path, { method: 'GET', timeout });
  if (r.offline) throw new Error(r.timedOut ? 'timed out' : 'offline');
  if (!r.ok) throw new Error('HTTP ' + r.status);
  return r.data;
}

async function fetchList() {
  const l = cleanListed(await get('lang/list', 25000));
  if (!l) throw new Error('no list');
  listed = l;
  addExtra(mergeListed(list, l));
  return l;
}

async function fetchPack(code) {
  const p = await get('lang/pack/' + encodeURIComponent(code), 40000);
  if (!validPack(p, code)) throw new Error('not a language pack');
  return p;
}

async function savedPack(code) {
  const p = await store.get(code);
  return validPack(p, code) ? p : null;
}

// ---- the page parts ------------------------------------------------------------------------

// A manual pop-up, so it shows above an open window too.
const busyBox = h('div', { id: 'langBusy', class: 'lang-busy', role: 'status', popover: 'manual' });
document.body.append(busyBox);
let busyTimer = 0;
function showBusy(text, ms) {
  clearTimeout(busyTimer);
  busyBox.textContent = text;
  if (busyBox.matches(':popover-open')) busyBox.hidePopover();
  busyBox.showPopover();
  if (ms) busyTimer = setTimeout(hideBusy, ms);
}
function hideBusy() {
  clearTimeout(busyTimer);
  if (busyBox.matches(':popover-open')) busyBox.hidePopover();
}

const search = h('input', { id: 'langSearch', type: 'search', class: 'lang-search', autocomplete: 'off', placeholder: 'Search languages…', 'aria-label': 'Search languages' });
const sel = h('select', { id: 'langSel', class: 'lang-sel', 'aria-label': 'App language', 'data-nolang': '' });
const fileBtn = h('button', { type: 'button', id: 'langFileBtn', class: 'btn', text: 'Choose language file…', hidden: true });
const fileIn = h('input', { type: 'file', id: 'langFile', accept: '.json,application/json', hidden: true });
const statusEl = h('p', { id: 'langStatus', class: 'note', role: 'status' });
const updateBtn = h('button', { type: 'button', id: 'langUpdate', class: 'btn', text: 'Update downloaded languages' });
const savedList = h('ul', { class: 'lang-list', id: 'langSavedList' });
const savedBox = h('div', { id: 'langSaved', class: 'lang-saved', hidden: true },
  h('h4', { text: 'Downloaded languages' }),
  h('p', { class: 'note', text: 'Remove a language to delete it from this device and stop its updates. You can download it again later.' }),
  savedList);

const appBody = settingsBody('set-lang-app');
if (appBody) appBody.append(search, sel, fileBtn, fileIn, statusEl, updateBtn, savedBox);

const autoBox = h('input', { type: 'checkbox', id: 'langAuto', role: 'switch' });
const lastChk = h('p', { id: 'langLastChk', class: 'note' });
const updBody = settingsBody('set-lang-updates');
if (updBody) {
  updBody.append(
    h('label', { class: 'switch' }, autoBox, h('span', { class: 'switch-ui', 'aria-hidden': 'true' }),
      h('span', { text: 'Check for language updates once a day (installs them quietly)' })),
    lastChk);
}

const termsSel = $('trcLang');
if (termsSel) termsSel.setAttribute('data-nolang', '');
const termsNote = h('p', { id: 'trcLangNote', class: 'note trc-lang-note', role: 'status' });
const termsHead = termsSel && termsSel.closest('.terms-head');
if (termsHead) termsHead.after(termsNote);

function status(text) {
  setStatusLine(statusEl, text);
  setStatusLine(termsNote, text);
}

function showLastChecked() {
  const ms = Number(lsGet('tv_lang_lastchk'));
  lastChk.textContent = Number.isFinite(ms) && ms > 0 ? 'Last checked: ' + dateText(ms) : 'Not checked yet.';
}

function lock(on) {
  sel.disabled = on;
  if (termsSel) termsSel.disabled = on;
  for (const b of savedList.querySelectorAll('button')) b.disabled = on;
  updateBtn.disabled = on;
}

// The option text: the list is kept out of the walk, so its tags are translated here.
const optionText = (r) => r.name + (r.tag === 'downloaded' ? '  ' + tr('✓ downloaded') : r.tag === 'download' ? '  ' + tr('⬇ download') : '');

let rows = [];
function drawSelect(el, shown) {
  el.textContent = '';
  for (const r of shown) el.append(h('option', { value: r.code, text: optionText(r) }));
  if (!shown.length) el.append(h('option', { value: '', disabled: true, text: tr('No language found') }));
  el.value = appLanguage();
}

function drawSearch() {
  const q = search.value;
  const shown = q.trim() ? rows.filter((r) => matchesSearch(r, q)) : rows;
  drawSelect(sel, shown);
  sel.size = q.trim() ? Math.min(6, Math.max(2, shown.length)) : 1;
}

function drawSaved(saved) {
  const cur = appLanguage();
  const entries = saved.map((code) => ({ code, name: nameOf(code) })).sort(byName);
  savedList.textContent = '';
  for (const e of entries) {
    savedList.append(h('li', {},
      h('span', { class: 'lang-name', 'data-nolang': '', text: e.name }),
      e.code === cur ? h('span', { class: 'lang-tag', text: 'in use' }) : null,
      h('button', { type: 'button', class: 'lang-remove', 'aria-label': 'Remove ' + e.name, text: 'Remove', disabled: busy, onclick: () => remove(e.code) })));
  }
  savedBox.hidden = !entries.length;
}

// Rebuilds both lists and the downloaded box. how: "fresh" asks the backend again,
// "cached" only when it was never asked, "local" never.
async function rebuild(how) {
  status(MSG.checking);
  let reached = true;
  if (how === 'fresh' || (how === 'cached' && !listed)) {
    try {
      await fetchList();
    } catch {
      reached = false;
    }
  }
  const saved = await store.codes();
  for (const c of saved) addLanguage(c);
  drawSaved(saved);
  rows = listRows(list, saved, listed);
  drawSearch();
  if (termsSel) drawSelect(termsSel, rows);
  status(!reached ? MSG.unreachable : listed && listed.length ? MSG.pick : MSG.none);
  return reached;
}

// ---- operations ------------------------------------------------------------------------

async function use(code, pack) {
  activate(code, pack);
  lsSet('selectedLanguage', code);
  sel.value = code;
  if (termsSel) termsSel.value = code;
}

// One language operation; the lists are locked meanwhile. Returns undefined when
// another one runs.
async function operation(fn) {
  if (busy) return undefined;
  busy = true;
  lock(true);
  try {
    return await fn();
  } finally {
    busy = false;
    lock(false);
  }
}

export async function choose(code) {
  if (!list.some((l) => l.code === code) || busy) {
    sel.value = appLanguage();
    if (termsSel) termsSel.value = appLanguage();
    return false;
  }
  if (code === 'en') {
    await use('en');
    status('');
    fileBtn.hidden = true;
    drawSaved(await store.codes());
    return true;
  }
  return operation(async () => {
    const slow = setTimeout(() => showBusy(tr('Downloading language…')), 120);
    try {
      let pack = await savedPack(code);
      let where = 'saved';
      if (!pack) {
        if (!listed || !listed.some((e) => e.code === code)) await fetchList();
        if (!listed.some((e) => e.code === code)) throw new Error('not available');
        pack = await fetchPack(code);
        where = await store.put(code, pack);
      }
      clearTimeout(slow);
      hideBusy();
      await use(code, pack);
      fileBtn.hidden = true;
      await rebuild('local');
      status(where ? MSG.ready : MSG.notSaved);
      return true;
    } catch (e) {
      clearTimeout(slow);
      console.warn('language ' + code + ': ' + e.message);
      sel.value = appLanguage();
      if (termsSel) termsSel.value = appLanguage();
      fileBtn.hidden = false;
      const m = appLanguage() === 'en' ? MSG.failEn : MSG.failKeep;
      status(m);
      showBusy(tr(m), 6000);
      return false;
    }
  });
}

async function fromFile(file) {
  if (!file || busy) return;
  let pack = null;
  try {
    if (file.size <= MAX_FILE) pack = JSON.parse(await file.text());
  } catch {
    pack = null;
  }
  if (!validPack(pack)) {
    status(MSG.badFile);
    showBusy(tr(MSG.badFile), 6000);
    return;
  }
  await operation(async () => {
    const code = pack.meta.code;
    addLanguage(code);
    addExtra([code]);
    const where = await store.put(code, pack);
    await use(code, pack);
    fileBtn.hidden = true;
    await rebuild('local');
    status(where ? MSG.ready : MSG.notSaved);
  });
}

async function remove(code) {
  if (busy) return;
  const name = nameOf(code);
  const ok = await window.ask('Remove ' + name + ' from this device? The app will stop updating it. You can download it again later.', 'Remove');
  if (!ok) return;
  await operation(async () => {
    const inUse = appLanguage() === code;
    if (inUse) await use('en');
    await store.remove(code);
    if (lsGet('selectedLanguage') === code) lsSet('selectedLanguage', 'en');
    await rebuild('local');
    status(name + ' was removed. The app will no longer update it.' + (inUse ? ' The app is back in English.' : ''));
  });
}

async function savedVersions() {
  const out = new Map();
  for (const code of await store.codes()) {
    const p = await savedPack(code);
    out.set(code, p ? packVersion(p) : -Infinity); // an invalid saved pack is fetched again
  }
  return out;
}

// Downloads and saves every newer pack; true when every step worked and whether any
// pack changed.
async function fetchNewer(versions) {
  let ok = true;
  let changed = false;
  for (const code of newerListed(versions, listed)) {
    try {
      const pack = await fetchPack(code);
      if (!(await store.put(code, pack))) ok = false;
      changed = true;
      if (appLanguage() === code) activate(code, pack);
    } catch (e) {
      console.warn('language update ' + code + ': ' + e.message);
      ok = false;
    }
  }
  return { ok, changed };
}

function markChecked() {
  lsSet('tv_lang_lastchk', String(Date.now()));
  showLastChecked();
}

export function updateAll() {
  return operation(async () => {
    status(MSG.updating);
    try {
      await fetchList();
    } catch {
      status(MSG.updateFail);
      return;
    }
    const versions = await savedVersions();
    if (!versions.size) {
      status(MSG.noSaved);
      return;
    }
    const { ok, changed } = await fetchNewer(versions);
    await rebuild('local');
    if (ok) markChecked();
    status(!ok ? MSG.updateFail : changed ? MSG.updated : MSG.upToDate);
  });
}

// The daily check: quiet, and only when nothing else is going on.
export async function dailyCheck() {
  if (lsGet('tv_lang_autochk') === '0' || busy) return;
  const last = Number(lsGet('tv_lang_lastchk'));
  if (Number.isFinite(last) && last > 0 && Date.now() - last < DAY) return;
  if (navigator.onLine === false || openModals().length) return;
  await operation(async () => {
    try {
      await fetchList();
    } catch {
      return;
    }
    const { ok, changed } = await fetchNewer(await savedVersions());
    if (ok) markChecked();
    if (changed) {
      await rebuild('local');
      status(MSG.updated);
    }
  });
  checks++;
}

// ---- wiring --------------------------------------------------------------------------------

sel.addEventListener('change', () => { if (sel.value) choose(sel.value); });
if (termsSel) termsSel.addEventListener('change', () => choose(termsSel.value));
search.addEventListener('input', drawSearch);
fileBtn.addEventListener('click', () => fileIn.click());
fileIn.addEventListener('change', () => {
  const f = fileIn.files && fileIn.files[0];
  fileIn.value = '';
  fromFile(f);
});
updateBtn.addEventListener('click', () => updateAll());
autoBox.addEventListener('change', () => {
  if (!lsSet('tv_lang_autochk', autoBox.checked ? '1' : '0')) say('This browser did not let the app save your settings. The change applies now but will be lost when the app restarts.', null, 6000);
});

const langSec = $('set-language');
if (langSec) {
  langSec.addEventListener('toggle', () => {
    if (!langSec.open) return;
    autoBox.checked = lsGet('tv_lang_autochk') !== '0';
    showLastChecked();
    if (!busy) rebuild('fresh');
  });
}
onModalChange((dlg, opened) => {
  if (opened && termsSel && dlg === $('termsDlg') && !busy) rebuild('cached');
});

// ---- start ---------------------------------------------------------------------------------

async function start() {
  for (const code of readExtra()) addLanguage(code);
  rows = listRows(list, [], []);
  let code = lsGet('selectedLanguage') || 'en';
  if (!list.some((l) => l.code === code)) code = 'en';
  if (code !== 'en') {
    if (lsGet('tv_lang_boot') === '1') {
      lsDel('tv_lang_boot');
      lsSet('selectedLanguage', 'en');
      code = 'en';
      // Settings is closed at start, so the message also shows as a toast.
      setTimeout(() => { status(MSG.crash); say(MSG.crash, null, 10000); }, 1500);
    } else lsSet('tv_lang_boot', '1');
  }
  if (code !== 'en') {
    const t0 = Date.now();
    const watch = setInterval(() => {
      if (appLanguage() === code || Date.now() - t0 >= 20000) {
        clearInterval(watch);
        lsDel('tv_lang_boot');
      }
    }, 400);
    await choose(code);
  }
  setTimeout(dailyCheck, 6000);
  setInterval(dailyCheck, 5 * 60 * 1000);
}

window.tvLanguages = { choose, updateAll, dailyCheck, state: () => ({ busy, checks, language: appLanguage() }) };
start();
