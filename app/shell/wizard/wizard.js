// The Setup wizard window: four steps (role, Bible and tips; the sermon folder or
// samples; the home church; the summary), Finish and Skip, the automatic first
// opening and Settings › Appearance › Setup wizard. It reuses the Bible panel, the
// Auto Loader, the church list and the appearance settings through their page-wide
// names, each looked up when used.
//
// Page-wide: setupWizard { open({step, auto}), get(), owns(), KEY, ROLES, clear() },
// and wizardHandlesFolder() for the Auto Loader's welcome window.
import '../../assets/wizard.css';
import { h } from '../dom.js';
import { say } from '../page.js';
import { isPhoneDevice } from '../phone.js';
import { prefs } from '../prefs.js';
import { dateText } from '../datefmt.js';
import { settingsBody } from '../settings.js';
import * as W from './wizard-core.js';

const w = window;
const fn = (name) => (typeof w[name] === 'function' ? w[name] : null);
const phone = () => isPhoneDevice();
// Through the page-wide name, so a wrapped `say` hears it too.
const tell = (m) => (fn('say') || say)(m, null, W.SAY_MS);
const loader = () => (w.SermonAutoLoader && typeof w.SermonAutoLoader.chooseOnly === 'function' ? w.SermonAutoLoader : null);
const libReady = () => w.loadedS === true && Array.isArray(w.sermons);
const sermons = () => (Array.isArray(w.sermons) ? w.sermons : []);
const churches = () => (Array.isArray(w.churchList) ? w.churchList : [])
  .filter((c) => c && c.id && typeof c.name === 'string' && c.name.trim() && !c.deleted_at && !c._deleted)
  .sort((a, b) => a.name.localeCompare(b.name, undefined, { sensitivity: 'base' }));
const studioPresent = () => !!document.getElementById('nav-studio') && !!w.Studio;

// ---- the record --------------------------------------------------------------------------

const get = () => W.readRecord(prefs.get(W.KEY));

function store(rec) {
  try {
    localStorage.setItem(W.KEY, JSON.stringify(rec));
    return true;
  } catch {
    return false;
  }
}

function clear() {
  try { localStorage.removeItem(W.KEY); } catch { /* nothing stored then */ }
  drawSettings();
}

// ---- the window ----------------------------------------------------------------------------

const ui = {};
let S = null; // the choices of this opening; null while closed
let pending = false; // an automatic opening is waiting

function build() {
  if (ui.dlg) return;
  ui.head = h('p', { id: 'wizStep', class: 'wiz-step' });
  ui.fill = h('span', { class: 'wiz-fill' });
  ui.bar = h('div', {
    class: 'wiz-bar', role: 'progressbar', 'aria-label': 'Setup progress', 'aria-valuemin': '1', 'aria-valuemax': String(W.STEPS.length),
  }, ui.fill);
  ui.body = h('div', { id: 'wizBody', class: 'wiz-body' });
  ui.skip = h('button', { type: 'button', id: 'wizSkip', class: 'btn', text: 'Skip for now', onclick: () => skip() });
  ui.back = h('button', { type: 'button', id: 'wizBack', class: 'btn', text: '‹ Back', onclick: () => go(S.step - 1) });
  ui.next = h('button', { type: 'button', id: 'wizNext', class: 'btn pri', text: 'Next ›', onclick: () => go(S.step + 1) });
  ui.finish = h('button', { type: 'button', id: 'wizFinish', class: 'btn', text: 'Finish', onclick: () => finish('') });
  ui.dlg = h('dialog', { id: 'wizDlg', class: 'wiz-dlg', 'aria-labelledby': 'wizTitle' },
    h('div', { class: 'wiz-top' }, h('h2', { id: 'wizTitle', text: '🧭 Setup wizard' }), ui.head, ui.bar),
    ui.body,
    h('div', { class: 'wiz-foot' }, ui.skip, h('span', { class: 'wiz-gap' }), ui.back, ui.next, ui.finish));
  // Escape counts as Skip.
  ui.dlg.addEventListener('cancel', (e) => { e.preventDefault(); skip(); });
  // Closed by any means: the Auto Loader gets its parts back.
  ui.dlg.addEventListener('close', () => { if (!ui.dlg.open) ended(); });
  document.body.append(ui.dlg);
  document.addEventListener('autoloader:applied', (e) => { if (S) imported(e.detail); });
}

function open({ step = 1, auto = false } = {}) {
  build();
  const rec = get();
  const local = W.readChurch(prefs.get(W.CHURCH_KEY));
  const live = local && churches().some((c) => c.id === local.id) ? local.id : '';
  const al = loader();
  const tipsOn = !w.cfg || w.cfg.tips !== false;
  S = {
    auto,
    rec,
    step: 1,
    role: rec.userRolePreset || 'all',
    bible: '',
    tips: phone() ? false : tipsOn,
    store: rec.sermonFolder.mode === 'folder' && al && al.config.name ? 'folder' : 'app',
    savedChurch: live,
    church: live,
    churchTouched: false,
    churchNote: '',
    autoStart: W.autoCount(sermons()),
    imported: '',
    folderNote: '',
    samplesAdded: false,
    sampleMsg: '',
  };
  pending = false;
  go(Math.min(Math.max(1, Number(step) || 1), W.STEPS.length));
  if (!ui.dlg.open) ui.dlg.showModal();
}

// Back where they came from: the Auto Loader's preview panel and note line.
const moved = [];
function borrowLoaderParts(slot) {
  const al = loader();
  if (!al) return;
  for (const el of [al.parts.note, al.parts.preview]) {
    if (!el || slot.contains(el)) continue;
    if (!moved.some((m) => m.el === el)) moved.push({ el, parent: el.parentNode, next: el.nextSibling });
    slot.append(el);
  }
}
function returnLoaderParts() {
  while (moved.length) {
    const { el, parent, next } = moved.pop();
    if (!parent) continue;
    parent.insertBefore(el, next && next.parentNode === parent ? next : null);
  }
}

function ended() {
  returnLoaderParts();
  S = null;
  drawSettings();
}

function close() {
  if (ui.dlg && ui.dlg.open) ui.dlg.close();
  ended();
}

function go(n) {
  if (!S) return;
  S.step = Math.min(Math.max(1, n), W.STEPS.length);
  ui.head.textContent = W.stepHeader(S.step);
  ui.bar.setAttribute('aria-valuenow', String(S.step));
  ui.fill.style.width = (S.step / W.STEPS.length) * 100 + '%';
  ui.back.disabled = S.step === 1;
  const last = S.step === W.STEPS.length;
  ui.next.hidden = last;
  ui.finish.hidden = !last;
  // With no page to suggest, Finish is the step's main button.
  ui.finish.classList.toggle('pri', last && !(W.roleOf(S.role) || {}).start);
  // Leaving step 2 puts the Auto Loader's parts back until it is shown again.
  returnLoaderParts();
  ui.body.replaceChildren(...[step1, step2, step3, step4][S.step - 1]().filter(Boolean));
  ui.body.scrollTop = 0;
}

// ---- step 1: role, Bible and help ----------------------------------------------------------

const bibleList = () => (w.BiblePanel ? W.bibleChoices(w.BiblePanel.verOpts) : []);
const bibleNow = () => (w.BiblePanel && w.BiblePanel.ver) || prefs.get(W.BIBLE_KEY) || '';

function step1() {
  const roles = h('div', { class: 'wiz-roles', role: 'radiogroup', 'aria-label': 'Starting focus' },
    W.ROLES.map((r) => {
      const radio = h('input', { type: 'radio', name: 'wizRole', value: r.key, id: 'wizRole-' + r.key, checked: S.role === r.key });
      radio.addEventListener('change', () => { if (radio.checked) S.role = r.key; });
      return h('label', { class: 'wiz-card', for: radio.id }, radio,
        h('span', { class: 'wiz-card-text' }, h('b', { text: r.label }), h('span', { class: 'note', text: r.blurb })));
    }));

  const choices = bibleList();
  const sel = h('select', { id: 'wizBible' });
  let why = '';
  if (phone() || !choices.length) {
    sel.append(h('option', { value: '', text: 'Not available on this device' }));
    sel.disabled = true;
    why = phone() ? 'The Bible panel belongs to the Writing Studio on computers.' : 'No Bible versions are offered for the app language right now.';
  } else {
    sel.append(h('option', { value: '', text: W.keepLabel(bibleNow(), choices) }));
    for (const o of choices) sel.append(h('option', { value: o.id, text: o.label, 'data-nolang': true }));
    sel.value = choices.some((o) => o.id === S.bible) ? S.bible : '';
    sel.addEventListener('change', () => { S.bible = sel.value; });
  }

  const tips = h('input', { type: 'checkbox', id: 'wizTips', checked: S.tips, disabled: phone() });
  tips.addEventListener('change', () => { S.tips = tips.checked; });

  return [
    h('h3', { text: 'Where would you like to start?' }),
    h('p', { class: 'note', text: 'This only decides where the app points you first. Every tool stays available.' }),
    roles,
    h('label', { class: 'wiz-label', for: 'wizBible', text: 'Default Bible' }), sel,
    h('p', { class: 'note', id: 'wizBibleNote', text: why }),
    h('label', { class: 'wiz-check', for: 'wizTips' }, tips, h('span', { text: 'Show the 💡 Help & Tips button, bottom right of each page' })),
    phone() ? h('p', { class: 'note', text: 'Help & Tips are not shown on phones and tablets.' }) : null,
  ];
}

// ---- step 2: sermon folder and import ------------------------------------------------------------

function option(value, title, { disabled = false, why = '', panel = null } = {}) {
  const radio = h('input', { type: 'radio', name: 'wizStore', value, id: 'wizStore-' + value, checked: S.store === value, disabled });
  radio.addEventListener('change', () => {
    if (!radio.checked) return;
    S.store = value;
    go(2);
    document.getElementById(radio.id)?.focus();
  });
  return h('div', { class: 'wiz-opt' + (S.store === value ? ' on' : '') },
    h('label', { class: 'wiz-check', for: radio.id }, radio, h('b', { text: title })),
    why ? h('p', { class: 'note wiz-why', text: why }) : null,
    S.store === value && !disabled ? panel : null);
}

function folderWhy() {
  if (phone()) return 'Choosing a folder works on computers only. On a phone or tablet, import on your computer, or use Settings → Backup & data → Import.';
  if (!loader()) return 'The folder loader did not start. Reload the app and try again.';
  return '';
}

function folderStatus(el) {
  const al = loader();
  const cfg = al ? al.config : {};
  const kids = [];
  if (cfg.name) {
    kids.push('✓ Folder chosen: ', h('span', { 'data-nolang': true, text: cfg.name }));
    if (cfg.path) kids.push(' (', h('span', { 'data-nolang': true, text: cfg.path }), ')');
    else kids.push(' (full path not entered yet)');
  } else kids.push('No folder chosen yet.');
  el.replaceChildren(...kids);
}

function folderPanel() {
  const al = loader();
  const cfg = al.config;
  const status = h('p', { id: 'wizFolderStatus', class: 'wiz-status' });
  folderStatus(status);
  const msg = h('p', { id: 'wizFolderNote', class: 'wiz-status', role: 'status', 'aria-live': 'polite', text: S.imported || S.folderNote });
  const setNote = (t) => { S.folderNote = t; msg.textContent = S.imported || t; };
  const path = h('input', { type: 'text', id: 'wizPath', placeholder: 'C:\\Sermons', spellcheck: false, value: cfg.path });
  path.addEventListener('input', () => al.setConfig({ path: path.value }));
  const sub = h('input', { type: 'checkbox', id: 'wizSub', checked: cfg.sub });
  sub.addEventListener('change', () => al.setConfig({ sub: sub.checked }));
  const meta = h('input', { type: 'checkbox', id: 'wizMeta', checked: cfg.meta });
  meta.addEventListener('change', () => al.setConfig({ meta: meta.checked }));
  // Straight from the click, so the browser lets the folder picker open.
  const choose = h('button', {
    type: 'button', id: 'wizChoose', class: 'btn', text: '📂 Choose folder…',
    onclick: () => {
      const run = al.chooseOnly();
      Promise.resolve(run).then((out) => {
        if (out && out.failed) setNote('The folder could not be opened. Try another folder.');
        folderStatus(status);
        path.value = al.config.path;
      });
    },
  });
  const preview = h('button', {
    type: 'button', id: 'wizPreview', class: 'btn pri', text: '🔍 Preview what will be added',
    onclick: async () => {
      const out = await al.preview();
      if (out && out.failed) setNote('The folder could not be read. Try choosing it again.');
      else if (out && out.items) setNote('Preview ready. Choose Link only or Link & add in the panel above.');
      folderStatus(status);
      path.value = al.config.path;
    },
  });
  const slot = h('div', { id: 'wizLoaderSlot', class: 'wiz-slot' });
  queueMicrotask(() => borrowLoaderParts(slot));
  return h('div', { class: 'wiz-panel' },
    al.remembers ? null : h('p', { class: 'note wiz-warn', text: 'This browser can read a folder you choose but cannot remember it, so you will be asked to choose it again each time you preview. Chrome or Edge on a computer remember the folder.' }),
    h('label', { class: 'wiz-label', for: 'wizPath', text: 'Full folder path (lets each sermon link to its file)' }), path,
    h('label', { class: 'wiz-check', for: 'wizSub' }, sub, h('span', { text: 'Include subfolders' })),
    h('label', { class: 'wiz-check', for: 'wizMeta' }, meta, h('span', { text: 'Use the title saved inside the Word file when it has one (.docx only)' })),
    h('div', { class: 'wiz-row' }, choose, preview),
    status, slot, msg);
}

function imported(detail) {
  const added = Math.max(0, W.autoCount(sermons()) - S.autoStart);
  S.imported = W.importLine(detail, added);
  const el = document.getElementById('wizFolderNote');
  if (el) el.textContent = S.imported;
}

function samplesPanel() {
  const status = h('p', { id: 'wizSampleStatus', class: 'wiz-status', text: W.samplesStatus(W.samplesIn(sermons())) });
  const btn = h('button', { type: 'button', id: 'wizSamples', class: 'btn pri', text: W.samplesButton(sermons()) });
  btn.addEventListener('click', async () => {
    btn.disabled = true;
    await addSamples();
    if (S && S.step === 2) go(2);
  });
  return h('div', { class: 'wiz-panel' },
    h('p', { class: 'note', text: 'Three short example sermons show how the lists, search and calendar work. Delete them whenever you like.' }),
    h('div', { class: 'wiz-row' }, btn), status);
}

// Adds the missing samples and saves the list once; a refused save takes them out again.
async function addSamples() {
  const list = sermons();
  const missing = W.missingSamples(list);
  if (!missing.length) { tell(W.samplesAddedMsg(0)); return; }
  const now = Date.now();
  const uid = fn('uid');
  let evt = {};
  try { if (fn('evFlags')) evt = w.evFlags({}); } catch { evt = {}; }
  const made = missing.map((s) => W.sampleRecord(s, { id: uid ? String(uid()) : crypto.randomUUID(), now, evt }));
  list.push(...made);
  let ok = false;
  try {
    const save = fn('lsSave');
    ok = fn('libCommitted') ? (await w.libCommitted(() => save())) === true : save ? save() !== false : false;
  } catch { ok = false; }
  if (!ok) {
    const drop = new Set(made);
    const now2 = sermons();
    // The store kept the list as it was, so taking them out leaves nothing to write.
    for (let i = now2.length - 1; i >= 0; i--) if (drop.has(now2[i])) now2.splice(i, 1);
  } else S.samplesAdded = true;
  if (fn('render')) { try { w.render(); } catch { /* redrawn on the next change */ } }
  tell(ok ? W.samplesAddedMsg(made.length) : W.SAMPLES_FAILED);
}

function step2() {
  const al = loader();
  const why = folderWhy();
  const libWhy = libReady() ? '' : 'The sermon library is not ready yet. Close this wizard and try again in a moment.';
  if ((S.store === 'folder' && why) || (S.store === 'samples' && libWhy)) S.store = 'app';
  return [
    h('h3', { text: 'Where are your sermons now?' }),
    h('div', { class: 'wiz-opts', role: 'radiogroup', 'aria-label': 'Sermon storage' },
      option('app', 'Keep the built-in storage (default)', {
        panel: h('div', { class: 'wiz-panel' }, h('p', { class: 'note', text: 'Your sermons are kept in this app on this device. You can add a folder later under Settings → Auto Loader.' })),
      }),
      option('folder', 'Use my existing sermons folder', { disabled: !!why, why, panel: al && !why ? folderPanel() : null }),
      option('samples', 'Load sample sermons to try the app', { disabled: !!libWhy, why: libWhy, panel: libWhy ? null : samplesPanel() })),
  ];
}

// ---- step 3: home church -------------------------------------------------------------------------

async function addChurch(name) {
  const n = String(name || '').replace(/\s+/g, ' ').trim();
  if (!n) return;
  const ensure = fn('ensureChurch');
  const had = new Set(churches().map((c) => c.id));
  let id = '';
  let ok = false;
  let err = null;
  try {
    const commit = fn('libCommitted');
    const save = fn('lsCSave');
    if (!ensure) throw new Error('Churches are not available right now.');
    const run = () => { id = ensure(n, ''); return !!id && (save ? save() !== false : true); };
    ok = commit ? (await commit(run)) === true : run();
  } catch (e) { err = e; ok = false; }
  if (!ok) {
    // A church this click made but could not store leaves the list again.
    if (id && !had.has(id) && Array.isArray(w.churchList)) {
      w.churchList = w.churchList.filter((c) => !(c && c.id === id));
    }
    const reason = fn('failReason') ? w.failReason(err) : (err && err.message) || 'Something went wrong.';
    S.churchNote = `Couldn’t add the church. ${reason}`;
  } else {
    S.church = id;
    S.churchTouched = true;
    S.churchNote = `“${churches().find((c) => c.id === id)?.name || n}” will be your home church. Press Next to continue.`;
  }
  if (fn('render')) { try { w.render(); } catch { /* redrawn on the next change */ } }
  if (S && S.step === 3) go(3);
}

function step3() {
  const list = churches();
  const sel = h('select', { id: 'wizChurch' },
    h('option', { value: '', text: '— None (skip) —' }),
    list.map((c) => h('option', { value: c.id, text: c.name, 'data-nolang': true })));
  sel.value = list.some((c) => c.id === S.church) ? S.church : '';
  sel.addEventListener('change', () => { S.church = sel.value; S.churchTouched = true; S.churchNote = ''; note.textContent = ''; });
  const name = h('input', { type: 'text', id: 'wizChurchName', placeholder: 'Church name', 'aria-label': 'New church name', maxlength: 200 });
  const add = h('button', { type: 'button', id: 'wizChurchAdd', class: 'btn', text: 'Add and use', onclick: () => addChurch(name.value) });
  name.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); addChurch(name.value); } });
  const note = h('p', { id: 'wizChurchNote', class: 'wiz-status', role: 'status', 'aria-live': 'polite', text: S.churchNote });
  const guest = h('button', {
    type: 'button', id: 'wizGuest', class: 'btn', text: 'Skip: I’m a guest speaker',
    onclick: () => { S.church = S.savedChurch; S.churchTouched = false; S.churchNote = ''; go(4); },
  });
  return [
    h('h3', { text: 'Your home church' }),
    h('p', { class: 'note', text: 'New members are linked to it. Guest speakers can skip this.' }),
    list.length ? null : h('p', { class: 'note', text: 'No churches in your library yet. Add one below, or skip.' }),
    h('label', { class: 'wiz-label', for: 'wizChurch', text: 'Home church' }), sel,
    h('label', { class: 'wiz-label', for: 'wizChurchName', text: 'Or add a new church' }),
    h('div', { class: 'wiz-row' }, name, add),
    note,
    h('div', { class: 'wiz-row' }, guest),
  ];
}

// ---- step 4: summary and launch -------------------------------------------------------------------

function summaryState() {
  const choices = bibleList();
  const cur = S.bible || bibleNow();
  const bible = choices.find((o) => o.id === cur);
  const al = loader();
  const church = churches().find((c) => c.id === S.church);
  return {
    role: S.role,
    bibleLabel: phone() || !choices.length ? '' : bible ? bible.label : '',
    tips: S.tips,
    phone: phone(),
    store: S.store,
    folderName: al ? al.config.name : '',
    imported: S.imported.replace(/^✓ /, ''),
    samples: W.samplesIn(sermons()),
    churchName: church ? church.name : '',
  };
}

function step4() {
  const role = W.roleOf(S.role) || W.roleOf('all');
  const rows = W.summaryRows(summaryState()).map(([label, parts, step]) => h('div', { class: 'wiz-sum-row' },
    h('dt', { text: label }),
    h('dd', {}, h('span', {}, parts.map((p) => (p.user ? h('span', { 'data-nolang': true, text: p.t }) : p.t))),
      h('button', { type: 'button', class: 'btn wiz-change', 'aria-label': 'Change: ' + label, text: 'Change', onclick: () => go(step) }))));
  const dest = (id, text, to) => {
    const sugg = role.start === to;
    return h('button', {
      type: 'button', id, class: 'btn' + (sugg ? ' pri' : ''), onclick: () => finish(to),
    }, text, sugg ? h('span', { class: 'wiz-tag', text: 'Suggested' }) : null);
  };
  return [
    h('h3', { text: 'Here is your setup' }),
    h('dl', { class: 'wiz-sum' }, rows),
    h('h3', { text: 'Quick start' }),
    h('ul', { class: 'wiz-quick' }, role.quick.map((t) => h('li', { text: t }))),
    h('div', { class: 'wiz-row wiz-go' },
      dest('wizGoSermons', '📚 Go to Sermons', 'sermons'),
      studioPresent() ? dest('wizGoStudio', '✍️ Go to Studio', 'studio') : null,
      h('button', { type: 'button', id: 'wizGoHelp', class: 'btn', text: '❓ Open Full Help', onclick: () => finish('help') })),
  ];
}

// ---- Finish and Skip ----------------------------------------------------------------------------

function setBible() {
  const choices = bibleList();
  const sel = document.getElementById('bb-ver');
  if (S.bible && choices.some((o) => o.id === S.bible)) {
    if (sel && [...sel.options].some((o) => o.value === S.bible)) {
      // As if the user had picked it, so the Bible panel stores it its own way.
      sel.value = S.bible;
      sel.dispatchEvent(new Event('change', { bubbles: true }));
    } else prefs.set(W.BIBLE_KEY, S.bible);
  }
  return S.bible || bibleNow();
}

function finish(to) {
  if (!S) return;
  const rec = { ...S.rec };
  rec.userRolePreset = S.role;
  rec.defaultBibleTranslation = (phone() ? bibleNow() : setBible()) || rec.defaultBibleTranslation;
  if (!phone()) {
    if (w.cfg) {
      w.cfg.tips = S.tips;
      if (fn('applyCfg')) w.applyCfg();
    }
    rec.helpTipsVisible = S.tips;
  }
  const church = churches().find((c) => c.id === S.church);
  let churchOk = true;
  try {
    if (church) localStorage.setItem(W.CHURCH_KEY, JSON.stringify({ id: church.id, name: church.name.trim() }));
    else if (S.churchTouched) localStorage.removeItem(W.CHURCH_KEY);
  } catch { churchOk = false; }
  rec.homeChurchId = church ? church.id : '';
  const al = loader();
  rec.sermonFolder = W.folderRecord(S.store, al ? al.config : null, !!(al && al.remembers));
  rec.sampleDataLoaded = rec.sampleDataLoaded || S.samplesAdded || W.samplesIn(sermons()) > 0;
  const now = Date.now();
  Object.assign(rec, { v: 1, onboardingCompleted: true, onboardingSkipped: false, completedAt: now, updated: now });
  const saved = store(rec) && churchOk;
  const lay = S.role === 'lay' && S.tips && !phone();
  close();
  tell(saved ? 'Setup finished. You can run it again from Settings → Appearance → Setup wizard.'
    : 'Your choices were applied, but this browser would not save the setup record.');
  if (to === 'help') {
    if (fn('hpOpen')) w.hpOpen();
    else document.getElementById('nav-help')?.click();
  } else if (to === 'sermons' || to === 'studio') {
    document.getElementById('nav-' + to)?.click();
    if (lay) setTimeout(() => { if (fn('hpSetOpen')) w.hpSetOpen(true, false); }, 250);
  }
}

function skip() {
  if (!S) return;
  const out = W.skipRecord(S.rec, Date.now());
  if (out.changed) store(out.rec);
  close();
  tell(out.msg);
}

// ---- Settings › Appearance › Setup wizard ----------------------------------------------------

function mountSettings() {
  const body = settingsBody('set-app-wizard');
  if (!body) return;
  ui.setLine = h('p', { id: 'wizSetLine', class: 'note' });
  const run = h('button', {
    type: 'button', id: 'wizRun', class: 'btn', text: 'Run Setup Wizard',
    onclick: () => {
      const set = document.getElementById('settingsDlg');
      if (set && set.open) set.close();
      open({ step: 1 });
    },
  });
  body.append(ui.setLine, run);
  for (const id of ['set-app-wizard', 'set-appearance']) document.getElementById(id)?.addEventListener('toggle', drawSettings);
  drawSettings();
}

function drawSettings() {
  if (ui.setLine) ui.setLine.textContent = W.settingsLine(get(), (ms) => dateText(ms));
}

// ---- opening by itself -------------------------------------------------------------------------

const modalOpen = () => !!document.querySelector('dialog[open]') || !!(fn('termsOpen') && w.termsOpen());

function autoOpen() {
  if (!W.autoOpenWanted({ rec: get(), phone: phone() })) return;
  pending = true;
  let loadTries = 0;
  let modalTries = 0;
  const waitModal = () => {
    if (!pending) return;
    if (modalOpen()) {
      if (++modalTries < 240) setTimeout(waitModal, 1000);
      else pending = false;
      return;
    }
    if (W.isSettled(get())) { pending = false; return; }
    open({ auto: true });
  };
  const waitLoad = () => {
    if (!pending) return;
    if (w.loadedS !== true) {
      if (++loadTries < 120) setTimeout(waitLoad, 500);
      else pending = false;
      return;
    }
    if (W.libraryInUse(w.sermons, w.churchList)) { pending = false; return; }
    waitModal();
  };
  waitLoad();
}

const owns = () => pending || !!S || W.isSettled(get());

w.setupWizard = {
  open, get, owns, clear, KEY: W.KEY, ROLES: W.ROLES,
};
w.wizardHandlesFolder = owns;

mountSettings();
autoOpen();
