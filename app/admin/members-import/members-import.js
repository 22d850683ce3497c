// MembersImport: adds members from an Excel workbook and hands out the empty template.
// The chosen file is only read, here in the page; nothing about members is sent or
// logged. One Undo takes back the whole import.
import '../../assets/members-import.css';
import { h } from '../../shell/dom.js';
import * as files from '../../library/core/files.js';
import { norm } from '../members/members-rules.js';
import { option } from '../members/dom.js';
import * as env from '../members/members-env.js';
import { READ_FAILED, WRONG_TYPE, ReadError, isWorkbookName, readXlsx } from './xlsx-read.js';
import {
  FIELDS, findTable, suggest, samples, buildRows, existingIndex, previewOrder, statusLine, counts, importLabel,
  importId, cellText,
} from './import-logic.js';
import { TEMPLATE_NAME, templateBytes } from './template.js';

const SHOWN = 150;
const NOT_FINISHED = 'The import could not be finished. Nothing was added.';

let W = null;  // the window's elements, built once
let S = null;  // the import in hand: {file, sheet, table, cols, rows, existing, local, busy}

// ---- the window ---------------------------------------------------------------------------

function build() {
  if (W) return W;
  const file = h('input', { type: 'file', accept: '.xlsx,.xlsm', hidden: true });
  W = {
    dlg: h('dialog', { id: 'members-import-win', class: 'mi-dlg', 'aria-labelledby': 'mi-title' }),
    body: h('div', { class: 'mi-body' }),
    status: h('p', { class: 'mi-status', 'aria-live': 'polite' }),
    msg: h('p', { class: 'mi-msg', role: 'alert' }),
    file,
    choose: h('button', { type: 'button', class: 'btn', onclick: () => file.click() }, 'Choose Excel file…'),
    go: h('button', { type: 'button', class: 'btn pri', disabled: true, onclick: () => runImport() }, 'Import'),
    template: h('button', { type: 'button', class: 'btn', onclick: downloadTemplate }, 'Download template'),
    close: h('button', { type: 'button', class: 'btn', onclick: () => close() }, 'Close'),
  };
  W.dlg.append(
    h('header', { class: 'mi-top' },
      h('h2', { id: 'mi-title', class: 'mi-h' }, 'Import members from Excel'),
      h('p', { class: 'mi-private' }, 'The Excel file is only read. Nothing is changed in it, and nothing leaves this computer.')),
    W.body,
    h('footer', { class: 'mi-foot' },
      h('div', { class: 'mi-lines' }, W.msg, W.status),
      h('div', { class: 'mi-btns' }, W.template, W.close, W.choose, W.go)),
    file);
  file.addEventListener('change', () => {
    const f = file.files && file.files[0];
    file.value = '';
    if (f) chooseFile(f);
  });
  W.dlg.addEventListener('cancel', (e) => { e.preventDefault(); if (!S?.busy) close(); });
  document.body.append(W.dlg);
  return W;
}

function intro() {
  return h('div', { class: 'mi-intro' },
    h('ol', { class: 'mi-steps' },
      h('li', {}, 'Download the template if you want a ready sheet with the right headings.'),
      h('li', {}, 'Fill it in, or use any sheet you already have. The columns are found automatically.'),
      h('li', {}, 'Choose the file, check the suggestions and import.')),
    h('p', { class: 'mi-note' }, 'Only .xlsx files are read (.xlsm works too). Save an .xls or .csv file as an Excel Workbook first.'),
    h('p', { class: 'mi-note' }, 'People already in Members are skipped: never changed, never doubled.'));
}

function setBusy(busy) {
  if (S) S.busy = busy;
  for (const b of [W.choose, W.template, W.close]) b.disabled = busy;
  W.go.disabled = busy || !S?.rows || counts(S.rows).fresh === 0;
}

function showMessage(text) {
  W.msg.textContent = text || '';
}

async function open() {
  if (env.isPhone()) return;
  build();
  S = { busy: false, existing: existingIndex([]), local: null };
  showMessage('');
  W.status.textContent = '';
  W.body.replaceChildren(intro());
  W.go.textContent = importLabel(0);
  setBusy(false);
  if (!W.dlg.open) W.dlg.showModal();
  try {
    const res = await env.db().listMembers({ deleted: 'all' });
    S.existing = existingIndex(res.items);
  } catch (e) {
    showMessage(env.failText(e));
  }
  S.local = await env.defaultChurch();
}

function close() {
  if (W?.dlg.open) W.dlg.close();
  S = null;
}

function downloadTemplate() {
  exportTemplate();
}

export function exportTemplate() {
  return files.exportFile(TEMPLATE_NAME, templateBytes());
}

async function chooseFile(f) {
  showMessage('');
  if (!isWorkbookName(f.name)) { showMessage(WRONG_TYPE); return; }
  setBusy(true);
  W.status.textContent = '';
  try {
    const { sheet, rows } = await readXlsx(f);
    const table = findTable(rows);
    if (!table) throw new ReadError('no heading row');
    const churchNames = new Set(env.churches().map((c) => norm(c.name)).filter(Boolean));
    Object.assign(S, { file: f.name, sheet, table, cols: suggest(table, churchNames) });
    rebuild();
  } catch {
    S.table = null;
    S.rows = null;
    W.body.replaceChildren(intro());
    W.status.textContent = '';
    W.go.textContent = importLabel(0);
    showMessage(READ_FAILED);
  } finally {
    setBusy(false);
  }
}

function rebuild() {
  S.rows = buildRows(S.table, S.cols, {
    existing: S.existing,
    splitName: (full) => (window.MembersUI?.splitName ? window.MembersUI.splitName(full) : { first: full, last: '' }),
    localChurch: S.local,
  });
  draw();
}

// ---- the preview ------------------------------------------------------------------------

function columnRow(c, i) {
  const select = h('select', { class: 'mi-field', 'aria-label': `Goes into: ${c.heading || '(no heading)'}` },
    option('', '— skip this column —', !c.field),
    FIELDS.map(([f, label]) => option(f, label, c.field === f)));
  select.addEventListener('change', () => {
    S.cols[i] = { ...S.cols[i], field: select.value, how: '' };
    rebuild();
  });
  const how = c.how === 'heading' ? 'matched by the heading' : c.how === 'content' ? 'matched by what is inside the column' : '';
  return h('tr', { class: c.how ? 'mi-suggested' : '' },
    h('th', { scope: 'row', 'data-nolang': '' }, c.heading || h('em', {}, '(no heading)')),
    h('td', { class: 'mi-samples', 'data-nolang': '' }, samples(S.table, c.pos).join(' · ')),
    h('td', {}, select, how ? h('div', { class: 'mi-how' }, how) : null));
}

const phoneOf = (input) => (input.phones[0] ? input.phones[0].number : '');
const mailOf = (input) => (input.emails[0] ? input.emails[0].address : '');
const STATUS_NAMES = { active: 'Active', visitor: 'Visitor', 'shut-in': 'Shut-in', inactive: 'Inactive', deceased: 'Deceased', moved: 'Moved away' };
const statusOf = (input) => (input.status === 'custom' ? input.statusCustom : STATUS_NAMES[input.status] || '');

function memberRow(r) {
  const cls = r.outcome !== 'new' ? 'mi-skip' : r.warnings ? 'mi-check' : '';
  const i = r.input;
  return h('tr', { class: cls },
    h('td', { 'data-nolang': '' }, i.churchName),
    h('td', { 'data-nolang': '' }, i.lastName),
    h('td', { 'data-nolang': '' }, i.firstName),
    h('td', { 'data-nolang': '' }, phoneOf(i)),
    h('td', { 'data-nolang': '' }, mailOf(i)),
    h('td', { 'data-nolang': i.status === 'custom' ? '' : null }, statusOf(i)),
    h('td', { class: 'mi-note-cell' }, r.warnings ? h('span', { class: 'mi-mark', 'aria-hidden': 'true' }, '⚠ ') : null, r.note));
}

function draw() {
  const rowsInFile = S.table.data.filter((r) => r.some((v) => cellText(v) !== '')).length;
  const colTable = h('table', { class: 'mi-table mi-cols' },
    h('thead', {}, h('tr', {}, h('th', { scope: 'col' }, 'Heading'), h('th', { scope: 'col' }, 'First values'), h('th', { scope: 'col' }, 'Goes into'))),
    h('tbody', {}, S.cols.map(columnRow)));
  const ordered = previewOrder(S.rows);
  const preview = ordered.length
    ? h('div', { class: 'mi-scroll' },
      h('table', { class: 'mi-table mi-rows' },
        h('thead', {}, h('tr', {}, ['Church', 'Last name', 'First name', 'Phone', 'E-mail', 'Status', 'Note'].map((t) => h('th', { scope: 'col' }, t)))),
        h('tbody', {}, ordered.slice(0, SHOWN).map(memberRow))),
      ordered.length > SHOWN ? h('p', { class: 'mi-note' }, `Showing the first ${SHOWN} of ${ordered.length}. All will be imported.`) : null)
    : h('p', { class: 'mi-empty' }, 'No members were found under the headings. Check that the first row of your sheet holds the column headings.');
  W.body.replaceChildren(
    h('section', { class: 'mi-part', 'aria-labelledby': 'mi-h1' },
      h('h3', { id: 'mi-h1', class: 'mi-ph' }, '1. Which column is which'),
      h('p', { class: 'mi-file' }, h('span', {}, 'File:'), ' ', h('span', { 'data-nolang': '' }, S.file),
        ' · ', h('span', {}, 'sheet'), ' “', h('span', { 'data-nolang': '' }, S.sheet), '” · ',
        h('span', {}, `${rowsInFile} rows`), '. ', h('span', {}, 'Suggestions are marked; change any that are wrong.')),
      h('div', { class: 'mi-scroll' }, colTable)),
    h('section', { class: 'mi-part', 'aria-labelledby': 'mi-h2' },
      h('h3', { id: 'mi-h2', class: 'mi-ph' }, '2. Preview, in order: church, last name, first name'),
      preview));
  W.status.textContent = S.rows.length ? statusLine(S.rows) : '';
  W.go.textContent = importLabel(counts(S.rows).fresh);
  W.go.disabled = !!S.busy || counts(S.rows).fresh === 0;
}

// ---- importing --------------------------------------------------------------------------

// Gives every new row that names a church the church's id, each name looked up or added
// once. Throws when a church cannot be added, before any member is written.
async function settleChurches(fresh) {
  const live = new Map(env.churches().map((c) => [norm(c.name), c]));
  const done = new Map();
  for (const r of fresh) {
    const name = r.input.churchName;
    if (!name || r.input.churchId) continue;
    const key = norm(name);
    if (!done.has(key)) {
      const hit = live.get(key);
      if (hit) done.set(key, { id: hit.id, name: hit.name });
      else if (env.canAddChurch()) {
        const id = await env.ensureChurch(name);
        if (!id) throw new Error('church not added');
        done.set(key, { id, name });
      } else done.set(key, null);
    }
    const c = done.get(key);
    if (c) r.input = { ...r.input, churchId: c.id, churchName: c.name };
  }
}

// Removes any of `ids` still stored after a failed write, so nothing stays half-imported.
async function sweep(ids) {
  try {
    const want = new Set(ids);
    const left = (await env.db().listMembers({ deleted: 'all' })).items.filter((m) => want.has(m.id)).map((m) => m.id);
    if (left.length) await env.db().purgeMany(left);
  } catch { /* the bulk write already put back what it wrote */ }
}

async function runImport() {
  if (!S?.rows || S.busy) return;
  const fresh = S.rows.filter((r) => r.outcome === 'new').map((r) => ({ ...r }));
  if (!fresh.length) return;
  setBusy(true);
  showMessage('');
  const now = Date.now();
  const records = [];
  try {
    await settleChurches(fresh);
    fresh.forEach((r, i) => records.push({ ...r.input, id: importId(now, i) }));
    W.status.textContent = `Adding 0 of ${records.length}…`;
    const res = await env.db().bulkPut('members', records, {
      onProgress: (a, b) => { W.status.textContent = `Adding ${a} of ${b}…`; },
    });
    const ids = records.map((r) => r.id);
    const n = res.written;
    close();
    env.say(n === 1 ? 'Imported 1 member.' : `Imported ${n} members.`, () => undo(ids), 10000);
    await reloadMembers();
  } catch (e) {
    if (records.length) await sweep(records.map((r) => r.id));
    showMessage((e && e.userMessage) || NOT_FINISHED);
    if (S) draw();
    setBusy(false);
  }
}

async function undo(ids) {
  try {
    await env.db().purgeMany(ids);
  } catch (e) {
    env.say(env.failText(e));
  }
  await reloadMembers();
}

async function reloadMembers() {
  try { await window.MembersUI?.reload?.(); } catch { /* the list reloads on its next change */ }
}

export const MembersImport = { open, exportTemplate };

if (!env.isPhone()) window.MembersImport = MembersImport;
