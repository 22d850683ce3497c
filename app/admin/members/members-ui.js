// MembersUI: the Members window (a searchable list on the left, the member form and
// care log on the right), the members backup file, and the unsaved-changes guard on
// every way out. Nothing here is sent anywhere or written to the console.
import '../../assets/admin-members.css';
import { h } from '../../shell/dom.js';
import { option } from './dom.js';
import { todayStr, STATUSES } from './members-rules.js';
import {
  STATUS_LABELS, statusLabel, displayName, ago, inDays, visibility, groupRows, flatRows, emptyText, headerLine,
  trashLabel, infoLine, saveMessage, samePhoneWarnings, churchNameOf, churchKey, futureVisits, matchIn, splitName, makePrefill,
} from './members-view.js';
import { memberForm, churchBox } from './members-form.js';
import { historyTab, futureTab, visitForm } from './members-care.js';
import {
  loadMembers, linkByName, syncCalendarVisits, syncWhenCalendarLoads, changedSomething, attachWhoBox, familyNameFirst,
} from './members-link.js';
import * as env from './members-env.js';
import { exportFile } from '../../library/core/files.js';

const SORTS = [['name', 'By church, family'], ['lastContact', 'Sort: last contact'], ['nextFollowUp', 'Sort: next follow-up'], ['recent', 'Sort: newest added']];
const PLACEHOLDER = 'Pick a member on the left to see or edit them, or tap “+ New member”.';
const PRIVACY = 'Member information is kept only on this computer. It is never sent to Cloud Sync or anywhere else.';
const UNSAVED_Q = 'You have unsaved changes. Leave without saving?';

const S = {
  search: '', status: '', sort: 'name', trash: false, due: false, shown: 100, open: new Set(),
  selected: null, dirty: false, visits: { type: '', year: '', all: false },
  members: [], stored: 0, onNewSaved: null, paneToken: 0,
};
let ui = null;      // the window's elements, built once
let form = null;    // the open member form {rec, details, churchBox}
let visitDlg = null;

const db = () => env.db();
const failed = (e) => env.say(env.failText(e));

// ---- building ----------------------------------------------------------------

function build() {
  if (ui) return ui;
  const search = h('input', { class: 'mem-in mem-search', type: 'search', placeholder: '🔎 Search members', title: 'Name, phone, e-mail, church or tag', 'aria-label': 'Search members' });
  const status = h('select', { class: 'mem-in', 'aria-label': 'Status filter' }, option('', 'All statuses'), STATUSES.map((s) => option(s, STATUS_LABELS[s])));
  const sort = h('select', { class: 'mem-in', 'aria-label': 'Sort' }, SORTS.map(([k, l]) => option(k, l)));
  const due = h('input', { type: 'checkbox' });
  const list = h('div', { class: 'mem-list', role: 'group', 'aria-label': 'Members' });
  const pane = h('section', { class: 'mem-pane', 'aria-label': 'Member' });
  const head = h('p', { class: 'mem-headline' });
  const trash = h('button', { type: 'button', class: 'btn mem-trash-btn' }, 'Trash');
  const importBtn = h('button', { type: 'button', class: 'btn' }, 'Import Excel');
  const file = h('input', { type: 'file', accept: '.json,application/json', hidden: true });
  const dlg = h('dialog', {
    id: 'members-win', class: 'mem-win', 'aria-labelledby': 'mem-title',
    'data-over-menu': '', 'data-nav': 'nav-members',
  },
  h('header', { class: 'mem-top' },
    h('div', { class: 'mem-title-wrap' },
      h('h2', { id: 'mem-title', class: 'mem-title' }, h('span', { 'aria-hidden': 'true' }, '👥 '), 'Members'),
      head),
    h('div', { class: 'mem-tools-top' },
      h('button', { type: 'button', id: 'memNew', class: 'btn pri', onclick: () => guarded(() => openForm(null)) }, '+ New member'),
      importBtn,
      h('button', { type: 'button', class: 'btn', onclick: backup, title: 'Save every member and visit as a file' }, 'Backup'),
      h('button', { type: 'button', class: 'btn', onclick: () => file.click(), title: 'Add members from a backup file' }, 'Restore'),
      trash,
      h('button', { type: 'button', class: 'icon-btn', title: 'Close', 'aria-label': 'Close Members', onclick: () => close() }, '✕'))),
  h('div', { class: 'mem-split' },
    h('section', { class: 'mem-side', 'aria-label': 'Member list' },
      h('div', { class: 'mem-filters' }, search,
        h('div', { class: 'mem-filter-row' }, status, sort),
        h('label', { class: 'mem-check' }, due, 'Follow-up due')),
      list),
    pane),
  h('p', { id: 'mem-status', class: 'mem-status', 'aria-live': 'polite' }),
  file);

  let timer = 0;
  search.addEventListener('input', () => {
    clearTimeout(timer);
    timer = setTimeout(() => { S.search = search.value; S.shown = 100; drawList(); }, 180);
  });
  status.addEventListener('change', () => { S.status = status.value; S.shown = 100; drawList(); });
  due.addEventListener('change', () => { S.due = due.checked; S.shown = 100; drawList(); });
  sort.addEventListener('change', () => { S.sort = sort.value; S.shown = 100; loadList(); });
  trash.addEventListener('click', () => guarded(() => {
    S.trash = !S.trash;
    S.shown = 100;
    showPlaceholder();
    return loadList();
  }));
  importBtn.addEventListener('click', () => guarded(() => window.MembersImport?.open?.()));
  file.addEventListener('change', () => {
    const f = file.files && file.files[0];
    file.value = '';
    if (f) restore(f);
  });
  dlg.addEventListener('cancel', (e) => { e.preventDefault(); close(); });
  dlg.addEventListener('close', () => {
    S.dirty = false;
    S.selected = null;
    S.onNewSaved = null;
    form = null;
  });
  document.body.append(dlg);
  ui = { dlg, search, status, sort, due, list, pane, head, trash, importBtn };
  return ui;
}

// ---- guard -------------------------------------------------------------------

async function mayLeave() {
  if (!S.dirty) return true;
  const ok = await env.ask(UNSAVED_Q, 'Leave');
  if (ok) S.dirty = false;
  return ok;
}

async function guarded(run) {
  if (await mayLeave()) return run();
  return undefined;
}

async function close() {
  if (!ui?.dlg.open || !(await mayLeave())) return false;
  ui.dlg.close();
  return true;
}

// ---- list --------------------------------------------------------------------

async function loadList() {
  if (!ui) return;
  try {
    const sort = S.sort === 'recent' ? { sort: 'recent', desc: true } : { sort: S.sort };
    const [res, counts, lastBackupAt, changes] = await Promise.all([
      db().listMembers({ deleted: S.trash, ...sort }), db().count(),
      db().getMeta('lastBackupAt'), db().getMeta('changesSinceBackup'),
    ]);
    S.members = res.items;
    S.stored = res.total;
    ui.head.textContent = headerLine({ trash: S.trash, trashCount: counts.deleted, count: counts.members, lastBackupAt, changes: Number(changes) || 0 });
    ui.trash.textContent = trashLabel(S.trash, counts.deleted);
    drawList();
  } catch (e) {
    failed(e);
  }
}

function memberCard(m, flat, churches, today) {
  const ph = (m.phones || []).find((p) => p.primary) || (m.phones || [])[0];
  const due = m.nextFollowUp && m.nextFollowUp <= today;
  const church = flat ? churchNameOf(m, churches) : '';
  return h('button', {
    type: 'button', class: 'mem-card' + (S.selected === m.id ? ' is-on' : ''),
    'aria-current': S.selected === m.id ? 'true' : null, dataset: { id: m.id },
    onclick: () => selectMember(m.id),
  },
  h('span', { class: 'mem-card-top' },
    h('span', { class: 'mem-card-name', 'data-nolang': '' }, displayName(m)),
    h('span', { class: `mem-chip st-${m.status}` }, statusLabel(m))),
  h('span', { class: 'mem-card-meta' },
    church ? h('span', { 'data-nolang': '' }, '⛪ ' + church) : null,
    ph ? h('span', {}, '📞 ' + ph.number) : null,
    h('span', {}, 'last contact ' + ago(m.lastContactAt, today)),
    due ? h('span', { class: 'mem-due' }, 'follow-up ' + inDays(m.nextFollowUp, today)) : null));
}

function drawList() {
  if (!ui) return;
  const today = todayStr();
  const churches = env.churches();
  const churchOf = (m) => churchNameOf(m, churches);
  const shows = visibility(S, today);
  const visible = S.members.filter((m) => shows(m, churchOf(m)));
  const searching = !!S.search.trim();
  const flat = S.sort !== 'name';
  const rows = flat ? flatRows(visible, S.shown) : groupRows(visible, churchOf, { open: S.open, searching, shown: S.shown });
  const out = [];
  for (const r of rows) {
    if (r.kind === 'church') {
      out.push(h('button', {
        type: 'button', class: 'mem-church' + (r.open ? ' is-open' : ''), 'aria-expanded': String(r.open), disabled: searching,
        onclick: () => { if (S.open.has(r.key)) S.open.delete(r.key); else S.open.add(r.key); drawList(); },
      }, h('span', { class: 'mem-church-name' }, '⛪ ' + r.name), h('span', { class: 'mem-count' }, String(r.count))));
    } else if (r.kind === 'family') {
      out.push(h('div', { class: 'mem-family' }, r.count > 1 ? `${r.name} family · ${r.count}` : h('span', { 'data-nolang': '' }, r.name)));
    } else if (r.kind === 'member') out.push(memberCard(r.m, flat, churches, today));
    else if (r.kind === 'more') {
      out.push(h('button', { type: 'button', class: 'mem-more', onclick: () => { S.shown += 100; drawList(); } }, `Show more (${r.left} left)`));
    } else if (r.kind === 'shown') out.push(h('p', { class: 'mem-shown' }, `${r.n} shown`));
    else if (r.kind === 'hint') out.push(h('p', { class: 'mem-hint' }, 'Tap a church to see its members, or search above.'));
  }
  if (!visible.length) out.splice(0, out.length, h('p', { class: 'mem-empty' }, emptyText({ stored: S.stored, trash: S.trash })));
  ui.list.replaceChildren(...out);
}

// ---- right pane ----------------------------------------------------------------

function showPlaceholder(message) {
  S.selected = null;
  S.dirty = false;
  form = null;
  ui.pane.replaceChildren(h('div', { class: 'mem-placeholder' },
    h('div', { class: 'mem-ph-icon', 'aria-hidden': 'true' }, '👥'),
    h('p', { class: 'mem-ph-main' }, message || PLACEHOLDER),
    message ? null : h('p', { class: 'mem-ph-note' }, '🔒 ' + PRIVACY)));
  drawList();
}

async function selectMember(id) {
  if (S.selected === id) return;
  if (!(await mayLeave())) return;
  let rec;
  try {
    rec = await db().getMember(id);
  } catch (e) {
    failed(e);
    return;
  }
  if (!rec) { env.say('That member could not be found.'); loadList(); return; }
  openForm(rec);
}

async function linkChurch(c) {
  let pick = c;
  if (c.add) {
    try {
      const id = await env.ensureChurch(c.name);
      if (!id) { env.say('Churches are not available.'); return false; }
      pick = { id, name: c.name };
    } catch (e) {
      failed(e);
      return false;
    }
  }
  const rec = form?.rec;
  if (!rec || !rec.id) {
    if (pick.name) env.say(`Church set to ${pick.name}. It is saved when you add the member.`);
    return pick;
  }
  try {
    const r = await db().saveMember({ id: rec.id, churchId: pick.id, churchName: pick.name });
    Object.assign(rec, { churchId: r.record.churchId, churchName: r.record.churchName, updatedAt: r.record.updatedAt });
    env.say(pick.name ? `Linked to ${pick.name}.` : 'Church removed.');
    loadList();
    return pick;
  } catch (e) {
    failed(e);
    return false;
  }
}

// Opens the form on a stored member, or on a new one (optionally prefilled).
async function openForm(rec, prefill) {
  const token = ++S.paneToken;
  S.selected = rec ? rec.id : 'new';
  S.dirty = false;
  S.visits = { type: '', year: '', all: false };
  if (!rec) S.onNewSaved = prefill ? S.onNewSaved : null;
  let start = rec || { ...(prefill || {}) };
  if (!rec && !start.churchId && !start.churchName) {
    const def = await env.defaultChurch();
    if (def) start = { ...start, churchId: def.id, churchName: def.name };
  }
  if (token !== S.paneToken) return;
  const churches = env.churches();
  const box = churchBox({
    church: { id: start.churchId || '', name: churchNameOf(start, churches) },
    list: env.churches, canAdd: env.canAddChurch, onPick: linkChurch,
  });
  const details = memberForm(start, { churchBox: box, onDirty: () => { S.dirty = true; } });
  form = { rec: rec ? { ...rec } : null, details, box, tab: 'details' };
  await drawPane(token);
  if (!rec) details.focusName();
  drawList();
}

async function drawPane(token = S.paneToken) {
  if (!form) return;
  const rec = form.rec;
  const today = todayStr();
  let visits = [], future = [];
  if (rec) {
    try {
      visits = await db().listInteractions(rec.id);
      const { active } = await loadMembers();
      future = futureVisits(env.events() || [], rec, active, today, familyNameFirst());
    } catch (e) {
      failed(e);
    }
  }
  if (token !== S.paneToken || !form) return;
  const tabs = [['details', 'Details'], ['history', `Visit History (${visits.length})`]];
  if (rec) tabs.push(['future', `Future Visits (${future.length})`]);
  if (!tabs.some(([k]) => k === form.tab)) form.tab = 'details';
  const panels = {
    details: form.details.el,
    history: historyTab(visits, today, S.visits, careActions(visits)),
    future: rec ? futureTab(future, today, openInCalendar) : null,
  };
  const tabBar = h('div', { class: 'mem-tabs', role: 'tablist' }, tabs.map(([k, label]) => h('button', {
    type: 'button', role: 'tab', class: 'mem-tab' + (form.tab === k ? ' is-on' : ''), 'aria-selected': String(form.tab === k),
    onclick: () => { form.tab = k; drawPane(); },
  }, label)));
  const name = rec ? displayName(rec) : 'New member';
  const trashed = !!rec?.deletedAt;
  const actions = trashed
    ? [h('span', { class: 'mem-chip mem-chip-trash' }, 'in Trash'),
      h('button', { type: 'button', class: 'btn', onclick: () => restoreMember(rec) }, 'Restore'),
      h('button', { type: 'button', class: 'btn danger', onclick: () => purge(rec) }, 'Delete permanently')]
    : [rec ? h('button', { type: 'button', class: 'btn mem-to-trash', onclick: () => toTrash(rec) }, 'Move to Trash') : null,
      h('span', { class: 'mem-grow' }),
      h('button', { type: 'button', class: 'btn pri mem-save', onclick: () => { saveForm(); } }, rec ? 'Save changes' : 'Add member')];
  ui.pane.replaceChildren(
    h('div', { class: 'mem-pane-head' },
      h('div', { class: 'mem-avatar', 'aria-hidden': 'true', 'data-nolang': '' }, initials(rec)),
      h('div', { class: 'mem-pane-id' },
        h('h3', { class: 'mem-name' }, rec ? h('span', { 'data-nolang': '' }, name) : name, rec ? h('span', { class: `mem-chip st-${rec.status}` }, statusLabel(rec)) : null),
        h('p', { class: 'mem-info' }, rec ? infoLine(rec, today) : 'Fill in at least a first or last name.'))),
    tabBar,
    h('div', { class: 'mem-panel', role: 'tabpanel' }, panels[form.tab]),
    h('div', { class: 'mem-actions' }, actions));
}

function initials(rec) {
  if (!rec) return '+';
  const s = ((rec.firstName || '')[0] || '') + ((rec.lastName || '')[0] || '');
  return s.toUpperCase() || '?';
}

// Saves the open form; resolves with the stored record, or null when the save failed.
// A member added for another form (openNew) closes the window unless `stay` is set.
async function saveForm({ stay = false, message = '' } = {}) {
  if (!form) return null;
  const input = form.details.collect();
  if (form.rec) input.id = form.rec.id;
  let res;
  try {
    res = await db().saveMember(input);
  } catch (e) {
    failed(e);
    return null;
  }
  S.dirty = false;
  const cb = form.rec ? null : S.onNewSaved;
  S.onNewSaved = null;
  if (cb) {
    if (!stay) {
      ui.dlg.close();
      env.say('Added to Members.');
    }
    try { cb(res.record); } catch { /* the caller's form handles its own trouble */ }
    if (!stay) return res.record;
  }
  let warnings = res.warnings;
  try {
    const { active } = await loadMembers();
    warnings = warnings.concat(samePhoneWarnings(res.record, active));
  } catch { /* the save itself went through */ }
  env.say(message || saveMessage(warnings), null, !message && warnings.length ? 8000 : undefined);
  // Show the saved person where the list puts them.
  S.open.add(churchKey(churchNameOf(res.record, env.churches())));
  await loadList();
  await openForm(res.record);
  return res.record;
}

const saved = async () => (S.dirty ? (await saveForm()) !== null : true);

// ---- Trash -------------------------------------------------------------------

async function toTrash(rec) {
  const name = displayName(rec);
  if (!(await env.ask(`Move ${name} to Trash? You can restore them later from the Trash list.`, 'Move to Trash'))) return;
  try {
    await db().softDeleteMember(rec.id);
  } catch (e) {
    failed(e);
    return;
  }
  showPlaceholder();
  await loadList();
  env.say(`${name} moved to Trash.`, async () => {
    try {
      await db().restoreMember(rec.id);
      env.say('Restored.');
      loadList();
    } catch (e) {
      failed(e);
    }
  });
}

async function restoreMember(rec) {
  try {
    await db().restoreMember(rec.id);
  } catch (e) {
    failed(e);
    return;
  }
  env.say('Restored.');
  await loadList();
  const fresh = await db().getMember(rec.id).catch(() => null);
  if (fresh) openForm(fresh);
}

async function purge(rec) {
  const name = displayName(rec);
  if (!(await env.ask(`Permanently delete ${name} and all of their visit notes? This cannot be undone.`, 'Delete'))) return;
  try {
    await db().purgeMember(rec.id);
  } catch (e) {
    failed(e);
    return;
  }
  env.say('Deleted permanently.');
  showPlaceholder();
  loadList();
}

// ---- care log ------------------------------------------------------------------

async function refreshCare() {
  if (!form?.rec) return;
  const fresh = await db().getMember(form.rec.id).catch(() => null);
  if (fresh && form?.rec) Object.assign(form.rec, { lastContactAt: fresh.lastContactAt, nextFollowUp: fresh.nextFollowUp });
  await drawPane();
  loadList();
}

function careActions(visits) {
  return {
    log: () => logVisit(visits),
    edit: (v) => editVisit(v),
    openCal: openInCalendar,
    async toggleDone(v) {
      try {
        await db().updateInteraction(v.id, { followUp: { ...v.followUp, done: !v.followUp.done } });
      } catch (e) {
        failed(e);
        return;
      }
      refreshCare();
    },
    async remove(v) {
      let gone;
      try {
        gone = await db().deleteInteraction(v.id);
      } catch (e) {
        failed(e);
        return;
      }
      await refreshCare();
      if (!gone) return;
      env.say('Visit deleted.', async () => {
        try {
          await db().addInteraction(gone);
          refreshCare();
        } catch (e) {
          failed(e);
        }
      });
    },
  };
}

function dialogForVisits() {
  if (!visitDlg) visitDlg = visitForm();
  return visitDlg;
}

async function logVisit(visits) {
  if (!form) return;
  let note = '';
  if (!form.rec) {
    // A new member is saved first, then the visit is logged on it.
    if (!(await saveForm({ stay: true, message: 'Member saved.' }))) return;
    note = 'Member saved.';
    visits = [];
  }
  const rec = form.rec;
  const newest = visits[0];
  const done = await dialogForVisits().open(null, {
    note,
    visitor: newest ? newest.pastorName : '',
    onSave: (input) => db().addInteraction({ ...input, memberId: rec.id }).then(() => true, env.failText),
  });
  if (!done) return;
  env.say('Visit saved.');
  if (form) form.tab = 'history';
  refreshCare();
}

async function editVisit(v) {
  const done = await dialogForVisits().open(v, {
    onSave: (input) => db().updateInteraction(v.id, input).then(() => true, env.failText),
  });
  if (!done) return;
  env.say('Visit saved.');
  refreshCare();
}

async function openInCalendar(eventId) {
  const ev = (env.events() || []).find((e) => e && e.id === eventId);
  if (!ev) { env.say('That calendar visit no longer exists.'); return; }
  if (!(await close())) return;
  if (typeof window.showView === 'function') window.showView('home');
  if (typeof window.openEventForm === 'function') window.openEventForm(ev, ev.date);
}

// ---- backup file -----------------------------------------------------------------

// Saves the members backup file; true when it was handed to the browser.
async function backup() {
  let data;
  try {
    data = await db().exportAll();
  } catch (e) {
    failed(e);
    return false;
  }
  if (!exportFile(`members-backup-${todayStr()}.json`, JSON.stringify(data, null, 2), true)) {
    env.say('The backup file could not be saved.');
    return false;
  }
  try {
    await db().markBackedUp();
  } catch { /* the file is saved; only the reminder count stays */ }
  env.say('Backup saved to your Downloads. It contains private information: keep it safe.', null, 6000);
  loadList();
  return true;
}

async function restore(file) {
  let text;
  try {
    text = await file.text();
  } catch {
    env.say('That file could not be read.');
    return;
  }
  let obj = null;
  try { obj = JSON.parse(text); } catch { obj = null; }
  if (!obj || typeof obj !== 'object' || obj.format !== 'tv-members-backup' || !Array.isArray(obj.members)) {
    env.say('This file is not a Members backup.');
    return;
  }
  if (Number(obj.version) > 1) {
    env.say('This backup was made by a newer version of the app. Please update the app first.');
    return;
  }
  const q = `Add the ${obj.members.length} members in this backup to the ones here? Where both have the same person, the newer copy is kept. Nothing is removed.`;
  if (!(await env.ask(q, 'Add'))) return;
  env.say('Restoring…', null, 60000);
  let res;
  try {
    res = await db().importAll(obj, { mode: 'merge' });
  } catch (e) {
    failed(e);
    return;
  }
  env.say(`Restored: ${res.written.members} members, ${res.written.interactions} visits.`);
  await loadList();
  if (form?.rec && !S.dirty) {
    const fresh = await db().getMember(form.rec.id).catch(() => null);
    if (fresh) openForm(fresh);
  }
}

// ---- opening -----------------------------------------------------------------------

function hasPin() {
  try {
    const v = JSON.parse(localStorage.getItem('tv_mem_pin') || 'null');
    return !!(v && typeof v === 'object' && v.s && v.h);
  } catch {
    return false;
  }
}

async function passGate() {
  if (ui?.dlg.open) return true;
  if (typeof window.membersGate === 'function') {
    try { return (await window.membersGate()) === true; } catch { return false; }
  }
  if (hasPin()) {
    env.say('Members is locked, but the lock could not start. Please reload the app.');
    return false;
  }
  return true;
}

// Shows the window; false when the gate refused or storage is not usable.
async function show() {
  if (!(await passGate())) return false;
  const { dlg, importBtn } = build();
  importBtn.hidden = !(window.MembersImport && typeof window.MembersImport.open === 'function');
  if (dlg.open) return true;
  dlg.showModal();
  S.dirty = false;
  ui.pane.replaceChildren();
  await db().ready();
  const st = db().status();
  if (st.state !== 'ready') {
    ui.list.replaceChildren();
    ui.head.textContent = '';
    ui.pane.replaceChildren(h('div', { class: 'mem-placeholder' }, h('p', { class: 'mem-ph-main' }, st.message || 'Member storage is not available.')));
    return false;
  }
  showPlaceholder();
  await loadList();
  syncCalendarVisits().then((r) => { if (changedSomething(r) && dlg.open) loadList(); });
  return true;
}

async function open(id) {
  if (!(await show())) return;
  if (id) await selectMember(String(id));
}

async function openNew(prefill, callback) {
  if (!(await show())) return;
  if (!(await mayLeave())) return;
  S.onNewSaved = typeof callback === 'function' ? callback : null;
  await openForm(null, prefill || {});
}

async function discardEdits() {
  S.dirty = false;
  if (!ui?.dlg.open) return;
  const id = form?.rec?.id;
  const fresh = id ? await db().getMember(id).catch(() => null) : null;
  if (fresh) openForm(fresh);
  else showPlaceholder();
}

async function reload() {
  if (!ui) return;
  showPlaceholder();
  await loadList();
}

// A calendar change while the window is open refreshes what it shows, unless edits wait.
async function syncAndRefresh(opts) {
  const r = await syncCalendarVisits(opts);
  if (changedSomething(r) && ui?.dlg.open && !S.dirty) {
    await loadList();
    if (form?.rec) refreshCare();
  }
  return r;
}

// ---- publishing -------------------------------------------------------------------

// The menu's Members button (the menu groups it under Church Admin); made here, just
// before Settings, when the page does not carry one.
function menuButton() {
  let b = document.getElementById('nav-members');
  if (b) return b;
  b = h('button', { type: 'button', class: 'nb', id: 'nav-members', 'data-icon': 'admin' },
    h('span', { class: 'ni', 'aria-hidden': 'true' }, '👥'), h('span', { class: 'nl' }, 'Members'));
  const nav = document.getElementById('nav');
  const settings = document.getElementById('nav-settings');
  if (settings && settings.parentNode) settings.before(b);
  else if (nav) nav.append(b);
  return b;
}

export const MembersUI = {
  open,
  openNew,
  matchIn: (list, name) => matchIn(list, name, familyNameFirst()),
  linkByName,
  loadMembers,
  splitName: (name) => splitName(name, familyNameFirst()),
  makePrefill: (name, address, contact, family) => makePrefill(name, address, contact, family, familyNameFirst()),
  syncCalendarVisits: syncAndRefresh,
  isDirty: () => !!(ui?.dlg.open && S.dirty),
  saveNow: saved,
  saveBackup: backup,
  discardEdits,
  reload,
  attachWhoBox: (input, opts = {}) => attachWhoBox(input, {
    openMember: (id) => open(id),
    openNew,
    ...opts,
  }),
};

if (!env.isPhone()) {
  window.MembersUI = MembersUI;
  window.membersUnsaved = {
    dialog: 'members-win',
    isDirty: MembersUI.isDirty,
    save: saved,
    discard: () => { S.dirty = false; },
  };
  menuButton().addEventListener('click', () => open());
  db()?.onExternalChange(() => { if (ui?.dlg.open && !S.dirty) loadList(); });
  syncWhenCalendarLoads((r) => { if (changedSomething(r) && ui?.dlg.open && !S.dirty) loadList(); });
}
