// The backup reminder, the weekly confirmation list and their settings
// (Settings › Notifications & reminders). The redraw calls backupReminderCheck and
// weeklyListCheck once each per page load.
import { lib, churchById, look } from '../core/store.js';
import { evIcons, evMainTitle } from '../core/model.js';
import { todayIso } from '../core/dates.js';
import { isPhone } from '../core/ui.js';
import { h } from '../../shell/dom.js';
import {
  KEYS, readNotif, firstUse, backupReminder, mondayOf, weekEvents, weekGroups, weekSubtitle, eventDays, eventTitle,
} from './reminders-logic.js';

const w = window;
function get(k) { try { return w.localStorage.getItem(k); } catch { return null; } }
function put(k, v) { try { w.localStorage.setItem(k, v); } catch { /* this load only */ } }
const notif = () => readNotif(get(KEYS.notif));
function setNotif(patch) { put(KEYS.notif, JSON.stringify({ ...notif(), ...patch })); }
const modals = () => (typeof w.openModals === 'function' ? w.openModals() : [...document.querySelectorAll('dialog[open]')]);
const dayFmt = (iso) => new Date(iso + 'T12:00:00').toLocaleDateString(undefined, { weekday: 'short', day: 'numeric', month: 'short' });

// ---- weekly list ------------------------------------------------------------------------------

const weekHead = h('p', { id: 'wkSub', class: 'note' });
const weekBody = h('div', { class: 'wk-body' });
const weekDlg = h('dialog', { id: 'weekDlg', class: 'small-dlg wk-dlg', 'aria-labelledby': 'wkH' },
  h('h2', { id: 'wkH', text: 'Confirm this week’s events' }), weekHead, weekBody,
  h('div', { class: 'dlg-btns' }, h('button', { type: 'button', class: 'btn pri', text: 'Close', onclick: () => weekDlg.close() })));
document.body.append(weekDlg);

function drawWeek() {
  const events = weekEvents(lib.eventList, todayIso());
  weekBody.textContent = '';
  weekHead.textContent = events.length ? weekSubtitle(events.length) : 'No events in the next 7 days.';
  for (const g of weekGroups(events, churchById)) {
    const contact = g.contact
      ? h('p', { class: 'wk-contact' }, '👤 ' + g.contact.person,
        g.contact.phone ? [' · ', h('a', { href: 'tel:' + g.contact.tel, text: g.contact.phone })] : null)
      : h('p', { class: 'note', text: g.missing });
    const lines = g.events.map((ev) => h('li', null, h('button', {
      type: 'button', class: 'wk-ev',
      onclick: () => { weekDlg.close(); if (typeof w.openEvent === 'function') w.openEvent(ev.id, ev.date); },
    }, `${evIcons(ev)} ${eventDays(ev, dayFmt)} · ${eventTitle(ev, evMainTitle(ev, look))}`)));
    weekBody.append(h('section', { class: 'wk-group' }, h('h3', { text: '⛪ ' + g.name }), contact, h('ul', { class: 'wk-list' }, lines)));
  }
}

function showWeekList() {
  drawWeek();
  if (!weekDlg.open) weekDlg.showModal();
}

function weeklyListCheck() {
  if (isPhone() || !notif().wk) return;
  const today = todayIso();
  const week = mondayOf(today);
  if (get(KEYS.week) === week) return;
  if (!weekEvents(lib.eventList, today).length || modals().length) return;
  put(KEYS.week, week);
  showWeekList();
}

// ---- backup reminder --------------------------------------------------------------------------

const remTitle = h('h2', { id: 'remH' });
const remText = h('p', { id: 'remText' });
const remNote = h('p', { class: 'note' });
const remDlg = h('dialog', { id: 'remindDlg', class: 'small-dlg', 'aria-labelledby': 'remH' },
  remTitle, remText, remNote,
  h('div', { class: 'dlg-btns' },
    h('button', { type: 'button', class: 'btn', id: 'remLater', text: 'Remind Me Later', onclick: () => { put(KEYS.snooze, String(Date.now())); remDlg.close(); } }),
    h('button', {
      type: 'button', class: 'btn pri', id: 'remNow', text: 'Back Up Now',
      onclick: () => { remDlg.close(); if (typeof w.backupLibraryJSON === 'function') w.backupLibraryJSON(); },
    })));
document.body.append(remDlg);

function showReminder() {
  const due = backupReminder({ now: Date.now(), backup: get(KEYS.backup), first: get(KEYS.first), snooze: get(KEYS.snooze), setting: notif().bk });
  if (!due || remDlg.open) return;
  const open = modals();
  if (open.length) {
    // Waits for the weekly list; behind any other window it is skipped.
    if (open.length === 1 && open[0] === weekDlg) weekDlg.addEventListener('close', () => setTimeout(showReminder, 0), { once: true });
    return;
  }
  remTitle.textContent = due.title;
  remText.textContent = due.text;
  remNote.textContent = due.note;
  remDlg.showModal();
}

function backupReminderCheck() {
  if (isPhone()) return;
  if (!get(KEYS.first)) put(KEYS.first, String(firstUse(lib.sermons, Date.now())));
  showReminder();
}

// ---- settings ---------------------------------------------------------------------------------

function settingsBody(id) {
  return typeof w.settingsBody === 'function' ? w.settingsBody(id) : null;
}

const weekly = settingsBody('set-notify-weekly');
if (weekly) {
  const box = h('input', { type: 'checkbox', id: 'ntWeekly' });
  box.addEventListener('change', () => setNotif({ wk: box.checked }));
  weekly.append(
    h('label', { class: 'set-check' }, box, h('span', { text: 'Confirm this week’s events with each church contact' })),
    h('p', { class: 'note', text: 'Once a week, when the app opens, lists the events of the next 7 days with each church’s contact so you can confirm them.' }),
    h('button', { type: 'button', class: 'btn', id: 'ntWeekNow', text: 'Show this week’s list now', onclick: showWeekList }));
  weekly.closest('details').addEventListener('toggle', () => { box.checked = notif().wk; });
  box.checked = notif().wk;
}

const remind = settingsBody('set-notify-backup');
if (remind) {
  const sel = h('select', { id: 'ntBackup', 'aria-label': 'Remind me to back up' },
    h('option', { value: 'off', text: 'Off' }), h('option', { value: 'monthly', text: 'Every 30 days' }));
  sel.addEventListener('change', () => setNotif({ bk: sel.value === 'off' ? 'off' : 'monthly' }));
  remind.prepend(h('label', { class: 'set-field' }, h('span', { text: 'Remind me to back up' }), sel));
  remind.closest('details').addEventListener('toggle', () => { sel.value = notif().bk; });
  sel.value = notif().bk;
}

Object.assign(w, { backupReminderCheck, weeklyListCheck, showWeekList });
