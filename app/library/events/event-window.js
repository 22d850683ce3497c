// The event window: adds and edits preaching events (a sermon at a church on a date,
// with story, hymns and notes; types with colours; up to 14 days with a series shared
// out over them; Pastoral/Elder Visits), warns about repeats, reads typed dates, and
// saves through saveEvent. A save that storage refused puts the list back as it was
// and keeps the window open with everything typed.
//
// Page-wide: openEventForm(event or null, date, {visit, focus}). Calls when present:
// MembersUI.attachWhoBox (the visit's "Who" box) and MembersUI.syncCalendarVisits,
// calGoTo, render, say.

import '../../assets/calendar-event.css';
import { h } from '../../shell/dom.js';
import { say, ask } from '../core/ui.js';
import { lib, committed, saveEvent, purgeLegacy, lsESave } from '../core/store.js';
import { evDays, evVI, evHymns, evNotes } from '../core/model.js';
import { isIso, todayIso } from '../core/dates.js';
import { longDate } from '../calendar/calendar-logic.js';
import { parseTypedDate, typedOrder, localeMonthFirst } from './typed-date.js';
import {
  MSG, MAX_DAYS, daysShown, runDays, lastDayOf, daysUntil, endMin, endMax, endChanged, endAfterDateMove, saveRun,
  repeatWarning, ownHymns, ownNotes, visitInfo, buildEvent, collapse,
} from './event-window-logic.js';
import { dateBox } from './event-window-datebox.js';
import { pickBox } from './event-window-pick.js';
import { typesPanel } from './event-window-types.js';
import { splitPanel } from './event-window-split.js';
import { uid } from '../core/ids.js';
import { tellMembers } from '../calendar/calendar-state.js';

const TYPED_MS = 120;
const KEEP_TYPING = 'Keep typing… for example “next Saturday”, “this Wednesday”, “Dec 25” or “in 2 weeks”.';
const cantRead = (t) => 'Couldn’t read “' + t + '” as a date, so the date above was not changed. Try “next Saturday”, “this Wednesday”, “Dec 25” or “in 2 weeks”.';
const STORAGE_FULL = '⚠️ The event could NOT be saved: this browser ran out of storage space. It is not on the calendar, but everything you entered is still here. Make a backup (JSON), free some space, then press “Save Event” again.';

const W = {
  old: null, // the event being edited; null when adding
  churchId: '', sermonId: '', storyId: '',
  hymnsByHand: false, notesByHand: false,
  tab: 'event',
  member: null, // the member picker on "Who", when Members is there
  link: null, // {memberId, name} of the loaded visit (without the picker)
  saving: false,
  typed: false, // the user changed something since the form opened
};
let E = null;

const fn = (name) => (typeof window[name] === 'function' ? window[name] : null);
const field = (label, forId, ...kids) => h('div', { class: 'ew-field' }, h('label', { class: 'ew-lbl', for: forId, text: label }), ...kids);
const sermonById = (id) => lib.sermons.find((s) => s && s.id === id) || null;

// ---- building ---------------------------------------------------------------------------

function build() {
  const dlg = h('dialog', { id: 'eventDlg', class: 'lib-dlg ew-dlg', 'aria-labelledby': 'evHead' });
  document.body.append(dlg);
  E = { dlg };
  E.head = h('h2', { id: 'evHead', class: 'ew-h' });
  E.date = dateBox('evDate', { label: 'Event date', empty: 'Choose a date' });
  E.typed = h('input', { type: 'text', id: 'evTyped', class: 'ew-typed', placeholder: '…or type it: next Saturday, this Wednesday, Dec 25', 'aria-label': 'Type the date in words', autocomplete: 'off' });
  E.typedLine = h('p', { id: 'evTypedLine', class: 'ew-typedline', 'aria-live': 'polite' });
  E.typedRow = h('div', { class: 'ew-typedrow' }, E.typed, E.typedLine);
  E.end = dateBox('evEnd', { label: 'Ends on', empty: 'Not set', clearable: true });
  E.endRow = field('Ends on (optional, for a multi-day event)', 'evEnd', E.end.wrap, h('p', { class: 'note', text: 'Leave empty for a one-day event. Up to 14 days.' }));
  E.types = typesPanel({ onChange: onTypes, days: () => currentDays() });
  E.days = h('input', { type: 'number', id: 'evDays', min: 1, max: MAX_DAYS, step: 1, value: '1', class: 'ew-days-in' });
  E.split = splitPanel({ days: () => currentDays(), date: () => E.date.input.value, onChange: () => E.types.drawSummary() });
  E.daysRow = h('div', { class: 'ew-daysrow' },
    field('How many days', 'evDays', E.days, h('p', { class: 'note', text: 'A Seminar or Prayer Week can run for several days. It starts on the date above and continues for this many days (1 to 14).' })),
    E.split.el);

  E.tabEvent = h('button', { type: 'button', role: 'tab', id: 'evTabEvent', class: 'ew-tab', text: 'Event details' });
  E.tabVisit = h('button', { type: 'button', role: 'tab', id: 'evTabVisit', class: 'ew-tab', text: '🏠 Visit details' });
  E.tabs = h('div', { class: 'ew-tabs', role: 'tablist' }, E.tabEvent, E.tabVisit);

  E.who = h('input', { type: 'text', id: 'evWho', autocomplete: 'off' });
  E.vdate = dateBox('evVDate', { label: 'Date of the visit', empty: 'Choose a date' });
  E.addr = h('input', { type: 'text', id: 'evAddr', autocomplete: 'off' });
  E.contact = h('input', { type: 'text', id: 'evContact', autocomplete: 'off' });
  E.reason = h('input', { type: 'text', id: 'evReason', autocomplete: 'off' });
  E.visitPane = h('div', { id: 'evVisitPane', class: 'ew-pane', role: 'tabpanel', 'aria-labelledby': 'evTabVisit' },
    field('Who (required)', 'evWho', E.who), field('Date (required)', 'evVDate', E.vdate.wrap),
    field('Address (optional)', 'evAddr', E.addr), field('Contact (optional)', 'evContact', E.contact), field('Reason (optional)', 'evReason', E.reason),
    h('p', { class: 'note', text: 'Only Who and Date are required. A visit does not need a church, sermon or story.' }));

  E.church = pickBox({ id: 'evChurch', placeholder: 'Search your churches', options: churchOptions, onPick: (o) => { W.churchId = o ? o.id : ''; drawRepeat(); } });
  E.sermon = pickBox({ id: 'evSermon', placeholder: 'Search your sermons', options: sermonOptions, onPick: onSermon });
  E.story = pickBox({ id: 'evStory', placeholder: 'Search your kids’ stories', options: storyOptions, onPick: (o) => { W.storyId = o ? o.id : ''; } });
  E.churchLbl = h('label', { class: 'ew-lbl', for: 'evChurch' });
  E.repeat = h('p', { id: 'evRepeat', class: 'ew-warn', 'aria-live': 'polite' });
  E.hymns = h('textarea', { id: 'evHymns', rows: 3 });
  E.notes = h('textarea', { id: 'evNotes', rows: 3 });
  E.eventPane = h('div', { id: 'evEventPane', class: 'ew-pane', role: 'tabpanel', 'aria-labelledby': 'evTabEvent' },
    h('div', { class: 'ew-field' }, E.churchLbl, E.church.wrap),
    field('Sermon (optional)', 'evSermon', E.sermon.wrap),
    field('Children’s story (optional)', 'evStory', E.story.wrap),
    E.repeat,
    h('p', { class: 'note', text: 'Only the church is required. Churches, sermons and stories come from the lists you already set up. Add new ones from the Churches, Sermons and Stories pages first.' }),
    field('🎵 Hymns (one per line)', 'evHymns', E.hymns),
    field('📝 Extra notes', 'evNotes', E.notes),
    h('p', { class: 'note', text: 'Starts with the sermon’s hymns and notes. Changes here apply to this event only.' }));

  E.msg = h('p', { id: 'evMsg', class: 'ew-msg', role: 'alert' });
  E.save = h('button', { type: 'button', id: 'evSave', class: 'btn pri', text: 'Save Event' });
  const cancel = h('button', { type: 'button', id: 'evCancel', class: 'btn', text: 'Cancel', onclick: () => leave() });

  dlg.append(
    h('div', { class: 'ew-top' }, E.head, h('button', { type: 'button', class: 'icon-btn', title: 'Close', 'aria-label': 'Close', text: '✕', onclick: () => leave() })),
    h('div', { class: 'ew-body' },
      field('Event date', 'evDate', E.date.wrap), E.typedRow, E.endRow,
      h('div', { class: 'ew-field' }, h('span', { class: 'ew-lbl', id: 'evTypesLbl', text: 'Event type (choose any that apply)' }), E.types.el),
      E.daysRow, E.tabs, E.eventPane, E.visitPane),
    h('div', { class: 'ew-foot' }, E.msg, h('div', { class: 'ew-btns' }, cancel, E.save)));

  E.date.input.addEventListener('change', () => onDate(E.date.input.value));
  E.vdate.input.addEventListener('change', () => { E.date.input.value = E.vdate.input.value; onDate(E.vdate.input.value); });
  E.end.input.addEventListener('change', onEnd);
  E.days.addEventListener('change', onDays);
  E.tabEvent.addEventListener('click', () => showTab('event'));
  E.tabVisit.addEventListener('click', () => showTab('visit'));
  E.hymns.addEventListener('input', () => { W.hymnsByHand = true; });
  E.notes.addEventListener('input', () => { W.notesByHand = true; });
  E.save.addEventListener('click', save);
  wireTyped();
  dlg.addEventListener('close', () => { E.msg.textContent = ''; });
  // Anything typed or chosen (also what the member picker fills in) is work to keep.
  const typed = () => { W.typed = true; };
  dlg.addEventListener('input', typed);
  dlg.addEventListener('change', typed);
  dlg.addEventListener('cancel', (e) => {
    if (!W.typed) return;
    e.preventDefault();
    leave();
  });
}

const LEAVE_Q = 'You have unsaved changes. Leave without saving?';

// Cancel, ✕ and Escape: at once when nothing was typed, else only after asking.
async function leave() {
  if (W.typed && !(await ask(LEAVE_Q, 'Leave'))) return;
  E.dlg.close();
}

// The member picker arrives with the Members module, after this one.
function attachMembers() {
  if (W.member) return;
  const m = window.MembersUI;
  if (!m || typeof m.attachWhoBox !== 'function') return;
  try { W.member = m.attachWhoBox(E.who, { address: E.addr, contact: E.contact }); } catch (e) { console.error(e); W.member = null; }
}

// ---- lists to pick from --------------------------------------------------------------------

const coll = new Intl.Collator();
function churchOptions() {
  return lib.churchList.filter((c) => c && c.name).map((c) => ({ id: c.id, label: c.name, sub: c.place || '' }))
    .sort((a, b) => coll.compare(a.label, b.label));
}
function sermonOptions() {
  return lib.sermons.filter((s) => s && s.id).map((s) => ({ id: s.id, label: s.title || 'Untitled sermon', sub: String(s.scripture || '').slice(0, 40) }));
}
function storyOptions() {
  return lib.storyList.filter((s) => s && s.title).map((s) => ({ id: s.id, label: s.title, sub: '' }))
    .sort((a, b) => coll.compare(a.label, b.label));
}

// ---- reacting to changes --------------------------------------------------------------------

const isVisit = () => E.types.has('visit');
const typeState = () => ({ prayer_week: E.types.has('prayer_week'), seminar: E.types.has('seminar'), visit: isVisit() });
const daysBoxShown = () => daysShown(typeState());
const currentDays = () => {
  if (isVisit()) return 1;
  if (daysBoxShown()) return runDays(typeState(), E.days.value);
  return daysUntil(E.date.input.value, E.end.input.value);
};

function setEndLimits() {
  const d = E.date.input.value;
  E.end.input.min = endMin(d);
  E.end.input.max = endMax(d);
}

function onDate(d) {
  if (E.vdate.input.value !== d) E.vdate.input.value = d;
  if (daysBoxShown()) E.end.input.value = lastDayOf(d, runDays(typeState(), E.days.value));
  else E.end.input.value = endAfterDateMove(d, E.end.input.value);
  setEndLimits();
  E.split.draw();
  drawRepeat();
  E.types.drawSummary();
}

function onEnd() {
  const start = E.date.input.value;
  const r = endChanged(start, E.end.input.value);
  if (r.end !== E.end.input.value) E.end.input.value = r.end;
  if (r.msg) say(r.msg);
  if (daysBoxShown()) {
    E.days.value = String(daysUntil(start, r.end));
    E.split.check('days');
  }
  E.types.drawSummary();
}

function onDays() {
  const n = runDays(typeState(), E.days.value);
  E.days.value = String(n);
  E.end.input.value = lastDayOf(E.date.input.value, n);
  E.split.check('days');
  E.types.drawSummary();
}

function onTypes(key) {
  if (key === 'prayer_week' || key === 'seminar') {
    if (daysBoxShown()) {
      const start = E.date.input.value;
      if (isIso(E.end.input.value)) E.days.value = String(daysUntil(start, E.end.input.value));
      else E.end.input.value = lastDayOf(start, runDays(typeState(), E.days.value));
      E.split.check('');
    }
  }
  if (key === 'visit') showTab(isVisit() ? 'visit' : 'event');
  drawShape();
  E.types.drawSummary();
}

// What shows depends on the ticked types: the days box, the end date, the tabs.
function drawShape() {
  const visit = isVisit();
  E.daysRow.hidden = !daysBoxShown();
  E.endRow.hidden = visit;
  E.tabs.hidden = !visit;
  E.churchLbl.textContent = visit ? 'Church (optional for visits)' : 'Church (required)';
  if (!visit) showTab('event');
}

function showTab(tab) {
  const visit = isVisit();
  W.tab = visit ? tab : 'event';
  const onVisit = W.tab === 'visit';
  E.visitPane.hidden = !onVisit;
  E.eventPane.hidden = onVisit;
  E.tabVisit.classList.toggle('on', onVisit);
  E.tabEvent.classList.toggle('on', !onVisit);
  E.tabVisit.setAttribute('aria-selected', String(onVisit));
  E.tabEvent.setAttribute('aria-selected', String(!onVisit));
  if (onVisit && E.vdate.input.value !== E.date.input.value) E.vdate.input.value = E.date.input.value;
}

function onSermon(o) {
  W.sermonId = o ? o.id : '';
  const s = o ? sermonById(o.id) : null;
  if (s) {
    if (!W.hymnsByHand) E.hymns.value = (Array.isArray(s.hymns) ? s.hymns : []).join('\n');
    if (!W.notesByHand) E.notes.value = typeof s.notes === 'string' ? s.notes : '';
    if (!W.old && !E.types.any() && s.evt) {
      E.types.tickDefaults(s.evt);
      // days and end date agree as if ticked by hand; the tabs show for a visit
      onTypes('prayer_week');
    }
  }
  drawRepeat();
}

function drawRepeat() {
  E.repeat.textContent = repeatWarning(lib.eventList, {
    editId: W.old ? W.old.id : '', churchId: W.churchId, sermonId: W.sermonId, date: E.date.input.value,
  });
}

// ---- the typed date -----------------------------------------------------------------------

function readTyped(text) {
  const lang = navigator.language || '';
  return parseTypedDate(text, todayIso(), typedOrder(String(window.appDateFormat || 'auto'), lang, localeMonthFirst(lang)));
}

function wireTyped() {
  let t = 0;
  const line = (text, warn) => { E.typedLine.textContent = text; E.typedLine.classList.toggle('warn', !!warn); };
  E.typed.addEventListener('input', () => {
    clearTimeout(t);
    t = setTimeout(() => {
      const text = E.typed.value.trim();
      if (!text) { line(''); return; }
      const d = readTyped(text);
      line(d ? '→ ' + longDate(d) + '  (press Enter to use it)' : KEEP_TYPING);
    }, TYPED_MS);
  });
  const apply = () => {
    clearTimeout(t);
    const text = E.typed.value.trim();
    if (!text) return;
    const d = readTyped(text);
    if (!d) { line(cantRead(text), true); return; }
    E.date.input.value = d;
    onDate(d);
    E.typed.value = '';
    line('✓ Date set to ' + longDate(d));
  };
  E.typed.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); apply(); } });
  E.typed.addEventListener('blur', apply);
}

// ---- opening --------------------------------------------------------------------------------

export function openEventForm(ev, date, opts = {}) {
  if (!E) build();
  attachMembers();
  const old = ev && ev.id ? lib.eventList.find((x) => x && x.id === ev.id) || ev : null;
  W.old = old;
  W.saving = false;
  E.save.disabled = false;
  E.msg.textContent = '';
  E.head.textContent = old ? 'Edit event' : 'Add event';
  const d = (old && isIso(old.date) && old.date) || (isIso(date) ? date : '') || todayIso();
  E.date.input.value = d;
  E.vdate.input.value = d;
  setEndLimits();
  E.typedRow.hidden = !!old;
  E.typed.value = '';
  E.typedLine.textContent = '';

  E.types.setFrom(old, { visit: !old && !!opts.visit });
  const n = old ? evDays(old) : 1;
  E.days.value = String(n);
  E.end.input.value = old && !old.visit && n > 1 ? lastDayOf(d, n) : '';

  const vi = evVI(old);
  E.who.value = vi.who;
  E.addr.value = vi.address;
  E.contact.value = vi.contact;
  E.reason.value = vi.reason;
  W.link = vi.memberId ? { memberId: vi.memberId, name: vi.who } : null;
  if (W.member) { try { W.member.setLink(vi.memberId || '', vi.who); } catch (e) { console.error(e); } }

  const c = old && old.church_id ? lib.churchList.find((x) => x && x.id === old.church_id) : null;
  const s = old && old.sermon_id ? sermonById(old.sermon_id) : null;
  const st = old && old.children_story_id ? lib.storyList.find((x) => x && x.id === old.children_story_id) : null;
  W.churchId = c ? c.id : '';
  W.sermonId = s ? s.id : '';
  W.storyId = st ? st.id : '';
  E.church.set(c ? { id: c.id, label: c.name } : null);
  E.sermon.set(s ? { id: s.id, label: s.title || 'Untitled sermon' } : null);
  E.story.set(st ? { id: st.id, label: st.title } : null);
  E.hymns.value = old ? evHymns(old, s).join('\n') : '';
  E.notes.value = old ? evNotes(old, s) : '';
  W.hymnsByHand = !!old && Array.isArray(old.hymns);
  W.notesByHand = !!old && typeof old.notes === 'string';

  drawShape();
  showTab(isVisit() ? 'visit' : 'event');
  // an event opened from elsewhere (a member's visit, the sermon window) shows its month behind
  if (old && isIso(old.date) && fn('calGoTo')) window.calGoTo(old.date);
  E.split.setFrom(old);
  drawRepeat();
  E.types.drawSummary();
  W.typed = false;
  if (!E.dlg.open) E.dlg.showModal();
  E.dlg.querySelector('.ew-body').scrollTop = 0;
  if (opts.focus === 'sermon') E.sermon.input.focus();
  else if (isVisit()) E.who.focus();
  else E.date.input.focus();
}

// ---- saving ---------------------------------------------------------------------------------

// Told once, inside the window beside its buttons (a toast would repeat it).
function stop(msg, focusEl, tab) {
  if (tab) showTab(tab);
  E.msg.textContent = msg;
  if (focusEl) focusEl.focus();
  return false;
}

async function save() {
  if (W.saving) return;
  E.msg.textContent = '';
  const visit = isVisit();
  if (visit && W.tab === 'visit') E.date.input.value = E.vdate.input.value;
  const date = E.date.input.value;
  if (visit) {
    if (!isIso(date)) return stop(MSG.visitDate, E.vdate.input, 'visit');
    if (!collapse(E.who.value)) return stop(MSG.visitWho, E.who, 'visit');
  } else {
    if (!W.churchId) return stop(MSG.church, E.church.input, 'event');
    if (!isIso(date)) return stop(MSG.date, E.date.input, 'event');
  }
  let run = { endDate: '', days: 0, msg: '' };
  if (!visit) {
    run = saveRun(typeState(), date, E.end.input.value, E.days.value);
    if (run.error) return stop(run.error, E.end.input);
  }
  const plan = daysBoxShown() ? E.split.forSave() : { ok: true, seriesId: '', dayPlan: null };
  if (!plan.ok) return false;

  const old = W.old;
  const sermon = W.sermonId ? sermonById(W.sermonId) : null;
  let link = W.link;
  if (W.member) {
    const id = W.member.memberId();
    link = id ? { memberId: id, name: W.member.linkedName() || E.who.value } : null;
  }
  const ev = buildEvent({
    id: old ? old.id : uid(), date, churchId: W.churchId, sermonId: W.sermonId, storyId: W.storyId,
    seriesId: plan.seriesId, dayPlan: plan.dayPlan,
    hymns: ownHymns(E.hymns.value, sermon), notes: ownNotes(E.notes.value, sermon),
    endDate: run.endDate, days: run.days,
    visit: visit ? visitInfo({ who: E.who.value, address: E.addr.value, contact: E.contact.value, reason: E.reason.value }, link) : null,
    types: E.types.flags(),
  }, old);

  W.saving = true;
  E.save.disabled = true;
  const before = lib.eventList.slice();
  let ok = false;
  let err = null;
  try {
    ok = await committed(() => saveEvent(ev));
  } catch (e) {
    err = e;
  }
  W.saving = false;
  E.save.disabled = false;
  if (!ok) {
    // Nothing on screen that storage does not hold: the list goes back as it was.
    const full = lib.storageFailed || /quota|storage/i.test(String(err && (err.name + ' ' + err.message)));
    lib.eventList = before;
    lsESave();
    if (fn('render')) window.render();
    const text = full ? STORAGE_FULL
      : 'Couldn’t save the event (' + ((err && err.message) || (lib.lastError && lib.lastError.message) || 'unknown error') + ').';
    // told inside the window, which stays open with everything typed (a toast
    // would lie over its buttons)
    E.msg.textContent = text;
    E.msg.scrollIntoView({ block: 'nearest' });
    return false;
  }
  purgeLegacy(old ? [old, ev] : [ev]);
  if (fn('calGoTo')) window.calGoTo(ev.date);
  E.dlg.close();
  if (fn('render')) window.render();
  tellMembers();
  if (run.msg) say(run.msg + '\n' + (old ? 'Event updated.' : 'Event added to the calendar.'), null, 6000);
  else say(old ? 'Event updated.' : 'Event added to the calendar.');
  return true;
}

window.openEventForm = openEventForm;
