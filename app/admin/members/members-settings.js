// Settings › Members › Local church (page-wide `membersDefaultChurch`) and Settings ›
// Advanced › Delete all members (page-wide `membersWipe`).
import { h } from '../../shell/dom.js';
import { option } from './dom.js';
import { collapse } from './members-rules.js';
import * as env from './members-env.js';
import { readLocal as get, writeLocal as put } from './members-env.js';
import { hasPin, forgetPin } from './members-lock.js';
import { CHURCH_KEY, readLocalChurch, liveLocalChurch, localChurchLine, wipeText, nothingStored } from './members-settings-logic.js';

// The visitation report keeps member names and ids of its own.
const REPORT_KEYS = ['rptV_draft', 'rptV_cfg'];

const body = (id) => (typeof window.settingsBody === 'function' ? window.settingsBody(id) : null);

// ---- Local church ----------------------------------------------------------------------------

const stored = () => readLocalChurch(get(CHURCH_KEY));
export const membersDefaultChurch = () => liveLocalChurch(stored(), env.churches());

let C = null;

function buildChurch() {
  const el = body('set-mem-church');
  if (!el) return;
  C = {
    sel: h('select', { id: 'memChurchSel', class: 'mem-in', 'aria-label': 'Local church' }),
    line: h('p', { id: 'memChurchLine', class: 'set-status' }),
    name: h('input', { type: 'text', id: 'memChurchNew', class: 'mem-in', maxLength: 120, placeholder: 'Church name' }),
    add: h('button', { type: 'button', class: 'btn', text: 'Add church' }),
    count: -1,
  };
  el.append(
    h('p', { class: 'note', text: 'Every new member starts with this church.' }),
    C.sel, C.line,
    h('label', { class: 'mem-field', for: 'memChurchNew' }, h('span', { class: 'mem-lbl', text: 'Church not in the list?' })),
    h('div', { class: 'mem-church-add' }, C.name, C.add));
  C.sel.addEventListener('change', () => choose(C.sel.value));
  // the list may have grown or shrunk since it was filled
  C.sel.addEventListener('pointerdown', () => { if (env.churches().length !== C.count) fillChurch(); });
  C.add.addEventListener('click', addChurch);
  C.name.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); addChurch(); } });
  document.getElementById('set-mem-church')?.addEventListener('toggle', fillChurch);
  document.getElementById('set-members')?.addEventListener('toggle', fillChurch);
}

function fillChurch() {
  if (!C) return;
  const list = env.churches();
  C.count = list.length;
  const live = membersDefaultChurch();
  C.sel.replaceChildren(option('', '— None (do not set a church) —', !live), ...list.map((c) => option(c.id, c.name, !!live && live.id === c.id)));
  C.line.textContent = localChurchLine(stored(), list);
}

function choose(id) {
  const c = id ? env.churches().find((x) => x.id === id) : null;
  const ok = c ? put(CHURCH_KEY, JSON.stringify({ id: c.id, name: c.name.trim() })) : put(CHURCH_KEY, null);
  if (!ok && c) env.say('The local church could not be saved on this computer.');
  fillChurch();
}

async function addChurch() {
  const name = collapse(C.name.value);
  if (!name) { C.name.focus(); return; }
  if (!env.canAddChurch()) { env.say('Churches are not available right now.'); return; }
  let id = '';
  try { id = await env.ensureChurch(name); } catch { id = ''; }
  if (!id) { env.say('That church could not be added.'); return; }
  C.name.value = '';
  choose(id);
}

// ---- Delete all members --------------------------------------------------------------------------

let D = null;

function buildWipeButton() {
  const el = body('set-adv-members');
  if (!el) return;
  el.append(
    h('p', { class: 'note', text: 'Erases every member, household and visit note from this computer. Your sermon library, the Members PIN and the Local church stay.' }),
    h('button', { type: 'button', class: 'btn danger', id: 'memWipe', text: 'Delete all members…', onclick: () => membersWipe() }));
}

function buildWipe() {
  const dlg = h('dialog', { id: 'memWipeDlg', class: 'small-dlg wipe-dlg', 'aria-labelledby': 'memWipeHead' });
  D = {
    dlg,
    head: h('h2', { id: 'memWipeHead' }),
    text: h('p', { class: 'wipe-text' }),
    more: h('p', { class: 'wipe-text' }),
    box: h('input', { type: 'text', id: 'memWipeBox', autocomplete: 'off', spellcheck: false }),
    backup: h('button', { type: 'button', class: 'btn', text: 'Save a backup first' }),
    go: h('button', { type: 'button', class: 'btn danger', text: 'Delete all members', disabled: true }),
    forgot: false,
  };
  dlg.append(D.head, D.text, D.more,
    h('label', { class: 'mem-field', for: 'memWipeBox' }, h('span', { class: 'mem-lbl', text: 'Type DELETE in capital letters to confirm' })), D.box,
    h('div', { class: 'dlg-btns' }, D.backup, h('button', { type: 'button', class: 'btn', text: 'Cancel', onclick: () => dlg.close() }), D.go));
  D.box.addEventListener('input', () => { D.go.disabled = D.box.value !== 'DELETE'; });
  D.backup.addEventListener('click', async () => {
    const ui = window.MembersUI;
    const ok = ui && typeof ui.saveBackup === 'function' ? await ui.saveBackup() : false;
    if (!ok) env.say('The backup could not be saved.');
  });
  D.go.addEventListener('click', runWipe);
  document.body.append(dlg);
}

// `forgot`: the PIN is lost, so the members go with it and no backup is offered (it
// would show them without the PIN).
export async function membersWipe({ forgot = false } = {}) {
  if (!forgot) {
    if (typeof window.membersGate === 'function') {
      if (!(await window.membersGate())) return;
    } else if (hasPin()) {
      env.say('Members is locked, but the lock could not start. Please reload the app.');
      return;
    }
  }
  const db = env.db();
  let counts = null;
  try {
    await db.ready();
    if (db.status().state !== 'ready') { env.say(db.status().message || 'Member storage is not available.'); return; }
    counts = await db.count();
  } catch (e) {
    env.say(env.failText(e));
    return;
  }
  if (!forgot && nothingStored(counts)) { env.say('There are no member details to delete.'); return; }
  if (!D) buildWipe();
  D.forgot = forgot;
  D.head.textContent = forgot ? 'Forgot the Members PIN?' : 'Delete all members?';
  D.text.textContent = forgot
    ? 'A PIN cannot be read back. To use Members again, the PIN is removed together with every member detail. ' + wipeText(counts)
    : wipeText(counts);
  D.more.textContent = 'Your sermon library is not touched. This cannot be undone.';
  D.backup.hidden = forgot;
  D.box.value = '';
  D.go.disabled = true;
  D.dlg.showModal();
  D.box.focus();
}

async function runWipe() {
  if (D.box.value !== 'DELETE') return;
  D.go.disabled = true;
  try {
    await env.db().wipeAll({ keepMeta: true });
  } catch (e) {
    env.say((e && e.userMessage) || 'The members could not be deleted.');
    D.go.disabled = false;
    return;
  }
  for (const k of REPORT_KEYS) put(k, null);
  const pinGone = D.forgot ? forgetPin() : true;
  D.dlg.close();
  env.say(D.forgot
    ? (pinGone ? 'All member details and the PIN were deleted from this computer.' : 'All member details were deleted, but the PIN could not be removed.')
    : 'All member details were deleted from this computer.');
  try { await window.MembersUI?.reload?.(); } catch { /* the list reloads when it opens */ }
  try { await window.MembersBirthdays?.refresh?.(); } catch { /* redrawn with the next change */ }
}

if (!env.isPhone()) {
  Object.assign(window, { membersDefaultChurch, membersWipe });
  buildChurch();
  fillChurch();
  buildWipeButton();
  window.addEventListener('storage', (e) => { if (e.key === CHURCH_KEY) fillChurch(); });
}
