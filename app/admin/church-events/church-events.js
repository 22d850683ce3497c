// churchEvents: the church's own events, kept only in this browser's key-value storage
// (never the library stores, backups or sync). The list in memory is what is stored:
// every failed write puts the previous list back. Announces "churcheventschange".
import '../../assets/admin-church.css';
import { h } from '../../shell/dom.js';
import { exportFile } from '../../library/core/files.js';
import { say, ask } from '../../library/core/ui.js';
import { readLocal, writeLocal } from '../members/members-env.js';
import { todayIso } from '../../library/core/dates.js';
import {
  KEY, LIMIT, FILE_MAX, MSG, readStored, storedText, inChargeNames, fromForm, exportObject, fileEvents, mergeImport,
  importMessage, publicSource, validDate,
} from './church-events-logic.js';

let list = [];
let F = null; // the form's elements, built once

function load() {
  list = readStored(readLocal(KEY));
  return list.slice();
}

function commit(next) {
  if (!writeLocal(KEY, storedText(next))) return false;
  list = next;
  document.dispatchEvent(new CustomEvent('churcheventschange'));
  return true;
}

// ---- the form ---------------------------------------------------------------------------

const field = (label, control, cls = '') => h('label', { class: 'ce-field ' + cls }, h('span', { class: 'ce-lbl', text: label }), control);

function build() {
  const dlg = h('dialog', { id: 'ceDlg', class: 'ce-dlg', 'aria-labelledby': 'ceHead' });
  F = {
    dlg,
    head: h('h2', { id: 'ceHead', class: 'ce-h' }),
    date: h('input', { type: 'date', id: 'ceDate', required: true }),
    end: h('input', { type: 'date', id: 'ceEnd' }),
    title: h('input', { type: 'text', id: 'ceTitle', maxLength: 120 }),
    who: h('input', { type: 'text', id: 'ceWho', maxLength: 120, list: 'ceWhoList', autocomplete: 'off' }),
    names: h('datalist', { id: 'ceWhoList' }),
    time: h('input', { type: 'time', id: 'ceTime' }),
    place: h('input', { type: 'text', id: 'cePlace', maxLength: 120 }),
    desc: h('textarea', { id: 'ceDesc', rows: 4, maxLength: 1000 }),
    priv: h('input', { type: 'checkbox', id: 'cePriv' }),
    msg: h('p', { class: 'ce-msg', role: 'alert' }),
    del: h('button', { type: 'button', class: 'btn danger', text: 'Delete' }),
    share: h('button', { type: 'button', id: 'ceShare', class: 'btn', text: '📤 Share' }),
    save: h('button', { type: 'button', class: 'btn pri', text: 'Save' }),
    id: '',
  };
  dlg.append(
    h('div', { class: 'ce-top' }, F.head),
    h('div', { class: 'ce-body' },
      h('div', { class: 'ce-two' }, field('📅 Date *', F.date), field('End date (optional)', F.end)),
      field('📝 Event name (optional)', F.title),
      field('👤 In charge (person or team)', F.who), F.names,
      h('div', { class: 'ce-two' }, field('🕐 Time', F.time), field('📍 Location', F.place)),
      field('📌 Key info (setup, logistics, reminders)', F.desc),
      h('label', { class: 'ce-check' }, F.priv, h('span', { text: '🔒 Private: keep this event off the Period Image' })),
      h('p', { class: 'note ce-note', text: 'A private event still shows on this calendar (with a 🔒), but is never drawn on the Period Image or in its share link.' })),
    h('div', { class: 'ce-foot' }, F.msg,
      h('div', { class: 'ce-btns' }, F.del, F.share,
        h('button', { type: 'button', class: 'btn', text: 'Cancel', onclick: () => dlg.close() }), F.save)));
  F.save.addEventListener('click', save);
  F.del.addEventListener('click', remove);
  F.share.addEventListener('click', shareFromForm);
  dlg.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && e.target instanceof HTMLInputElement && e.target.type !== 'checkbox') { e.preventDefault(); save(); }
  });
  document.body.append(dlg);
}

function openForm(id, date) {
  load();
  if (!F) build();
  const rec = id ? list.find((r) => r.id === String(id)) : null;
  if (id && !rec) { say('That church event no longer exists.'); return; }
  F.id = rec ? rec.id : '';
  F.head.textContent = rec ? 'Edit church event' : 'New church event';
  F.date.value = rec ? rec.date : validDate(date) ? date : todayIso();
  F.end.value = rec ? rec.endDate : '';
  F.title.value = rec && rec.title !== 'Event' ? rec.title : '';
  F.who.value = rec ? rec.inCharge : '';
  F.time.value = rec ? rec.time : '';
  F.place.value = rec ? rec.location : '';
  F.desc.value = rec ? rec.desc : '';
  F.priv.checked = !!(rec && rec.private);
  F.names.replaceChildren(...inChargeNames(list).map((n) => h('option', { value: n })));
  F.msg.textContent = '';
  F.del.hidden = !rec;
  F.share.hidden = !(window.mailShare && typeof window.mailShare.shareChurchEvent === 'function');
  if (!F.dlg.open) F.dlg.showModal();
  F.date.focus();
}

function save() {
  const existing = F.id ? list.find((r) => r.id === F.id) : null;
  const res = fromForm({
    date: F.date.value, endDate: F.end.value, time: F.time.value, title: F.title.value,
    location: F.place.value, inCharge: F.who.value, desc: F.desc.value, private: F.priv.checked,
  }, existing);
  if (res.error) {
    F.msg.textContent = res.error;
    (res.field === 'endDate' ? F.end : F.date).focus();
    return;
  }
  if (!existing && list.length >= LIMIT) { F.msg.textContent = MSG.full; return; }
  const next = existing ? list.map((r) => (r.id === existing.id ? res.record : r)) : [...list, res.record];
  if (!commit(next)) {
    F.msg.textContent = 'Could not save: this browser’s storage is full.';
    say('Could not save: this browser’s storage is full.');
    return;
  }
  if (typeof window.calGoTo === 'function') window.calGoTo(res.record.date);
  F.dlg.close();
  say('✔ Church event saved.');
}

// Shares the event as the form shows it, saved or not.
function shareFromForm() {
  if (!validDate(F.date.value)) { F.msg.textContent = 'Choose a date first.'; F.date.focus(); return; }
  F.msg.textContent = '';
  window.mailShare.shareChurchEvent({
    date: F.date.value, endDate: F.end.value, time: F.time.value, title: F.title.value, location: F.place.value,
    inCharge: F.who.value, desc: F.desc.value, private: F.priv.checked,
  });
}

async function remove() {
  const rec = list.find((r) => r.id === F.id);
  if (!rec) { F.dlg.close(); return; }
  if (!(await ask(`Delete “${rec.title}” from the church events? This cannot be undone.`, 'Delete'))) return;
  if (!commit(list.filter((r) => r.id !== rec.id))) { say('Could not delete: storage error.'); return; }
  F.dlg.close();
  say('Church event deleted.');
}

// ---- the file ------------------------------------------------------------------------------

function exportJson() {
  load();
  const today = todayIso();
  if (!exportFile(`church-events-${today}.json`, JSON.stringify(exportObject(list, today), null, 2), true)) {
    say('Couldn’t export the file.');
    return false;
  }
  say(`✔ Church events exported (${list.length}).`);
  return true;
}

// Settles with {added, updated} (both 0 when nothing changed).
async function importJson(file) {
  const none = { added: 0, updated: 0 };
  if (!file || typeof file.size !== 'number') return none;
  if (file.size > FILE_MAX) { say(MSG.tooBig); return none; }
  let text;
  try { text = await file.text(); } catch { say('That file could not be read.'); return none; }
  const rows = fileEvents(text);
  if (!rows) { say(MSG.notFile); return none; }
  load();
  const res = mergeImport(list, rows);
  if ((res.added || res.updated) && !commit(res.list)) {
    say('Import failed: browser storage is full. Nothing was changed.');
    return none;
  }
  say(importMessage(res), null, 6000);
  return { added: res.added, updated: res.updated };
}

window.churchEvents = {
  KEY,
  list: () => list.slice(),
  load,
  ensure() { if (!F) build(); return load(); },
  openForm,
  exportJson,
  importJson,
  source: {
    events: () => publicSource(list).events,
    names: () => publicSource(list).names,
  },
};
load();
// another window of the app changed the set
window.addEventListener('storage', (e) => {
  if (e.key !== KEY) return;
  load();
  document.dispatchEvent(new CustomEvent('churcheventschange'));
});
