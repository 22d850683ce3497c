// The event page: one event's details with links to its church, sermon and story; for
// an event of several days an overview with a button per day and a page per day, all
// in one window that keeps the height of its tallest page. Delete (with Undo) and Edit.
//
// Page-wide: openEvent(id, date, dayPage): without dayPage a multi-day event shows
// its overview with that day (or today) highlighted; with it, that day's page.
// closeEventPage(). Calls when present: open_, svIsOpen, stuOpenSermon, openChurchWin,
// openStoryWin, openEventForm, MembersUI.syncCalendarVisits.

import { h } from '../../shell/dom.js';
import { say, ask, libDialog } from '../core/ui.js';
import { lib, delEvent, restoreDocs, lsESave } from '../core/store.js';
import {
  evDays, evDayIso, evLastIso, evTypes, evVI, evDaySermons, evHymns, evNotes, evDayHymns, evDayNotes, storyOf,
} from '../core/model.js';
import { longDate, shortDay, fmtTime, typeNames } from './calendar-logic.js';
import { dayDiff } from '../core/dates.js';
import { today, fn, call, lookups, tellMembers } from './calendar-state.js';

const ep = { id: '', day: '', mode: 'single', hl: '' };
let els = null;

function build() {
  const dlg = libDialog('evPageDlg', 'Event page', 'evp-dlg');
  els = {
    dlg,
    title: h('h2', { id: 'evpTitle', class: 'evp-h' }),
    body: h('div', { id: 'evpBody', class: 'evp-body' }),
    del: h('button', { type: 'button', id: 'evpDelete', class: 'btn evp-del', text: 'Delete' }),
    edit: h('button', { type: 'button', id: 'evpEdit', class: 'btn pri', text: 'Edit' }),
    share: h('button', { type: 'button', id: 'evpShare', class: 'btn', text: '📤 Share' }),
  };
  dlg.setAttribute('aria-labelledby', 'evpTitle');
  dlg.replaceChildren(
    h('div', { class: 'evp-top' }, els.title,
      h('button', { type: 'button', class: 'icon-btn', title: 'Close', 'aria-label': 'Close', text: '✕', onclick: () => closeEventPage() })),
    h('p', { class: 'evp-lead', text: 'Event page. Tap a link to open its page.' }),
    els.body,
    h('div', { class: 'dlg-btns evp-btns' }, els.del, els.share, h('button', { type: 'button', class: 'btn', text: 'Close', onclick: () => closeEventPage() }), els.edit));
  els.del.addEventListener('click', deleteIt);
  els.share.addEventListener('click', () => {
    const ev = current();
    if (ev && window.mailShare) window.mailShare.shareEvent(ev.id);
  });
  els.edit.addEventListener('click', () => {
    const ev = current();
    closeEventPage();
    if (ev) call('openEventForm', ev, ev.date);
  });
  dlg.addEventListener('close', () => { els.body.style.height = ''; });
}

const current = () => lib.eventList.find((e) => e && e.id === ep.id) || null;

// ---- pieces ---------------------------------------------------------------------------------

const link = (text, onclick, title) => h('button', { type: 'button', class: 'linkish', text, title, onclick });
const row = (label, ...value) => h('div', { class: 'evp-row' }, h('span', { class: 'evp-lbl', text: label }), h('span', { class: 'evp-val' }, ...value));
const notSet = () => h('span', { class: 'evp-none', text: 'Not set' });
// The record's own words, which the translator leaves as written.
const own = (text, cls = null) => h('span', { class: cls, 'data-nolang': '', text });

function go(mode, day) {
  ep.mode = mode;
  ep.day = day;
  draw();
  els.body.scrollTop = 0;
}

function churchRow(ev, L) {
  const c = ev.church_id ? L.churches.get(ev.church_id) : null;
  if (!c) return row('⛪ Church', notSet());
  return row('⛪ Church', fn('openChurchWin') ? link(c.name, () => { closeEventPage(); call('openChurchWin', c.name); }, 'Open the church page') : c.name);
}

function planningRows(ev) {
  const out = [];
  if (ev.title) out.push(row('📝 Event name', own(ev.title)));
  if (ev.time) out.push(row('🕐 Time', fmtTime(ev.time)));
  if (ev.location) out.push(row('📍 Location', own(ev.location)));
  if (ev.inCharge) out.push(row('👤 In charge', own(ev.inCharge)));
  if (ev.keyInfo) out.push(row('📌 Key info', own(ev.keyInfo, 'evp-pre')));
  return out;
}

function visitRows(ev) {
  const vi = evVI(ev);
  return [['👤 Who', vi.who], ['📍 Address', vi.address], ['📞 Contact', vi.contact], ['📝 Reason', vi.reason]]
    .map(([l, v]) => row(l, v ? own(v) : notSet()));
}

function sermonLink(s) {
  const open = () => {
    if (fn('svIsOpen') && window.svIsOpen(s.id)) { closeEventPage(); return; }
    closeEventPage();
    call('open_', s);
  };
  const parts = [fn('open_') ? link(s.title || 'Untitled sermon', open, 'Open the sermon') : h('span', { text: s.title || 'Untitled sermon' })];
  if (fn('stuOpenSermon')) {
    parts.push(h('button', {
      type: 'button', class: 'icon-btn evp-stu', title: 'Open in the Writing Studio', 'aria-label': 'Open in the Writing Studio', text: '✍️',
      onclick: () => { closeEventPage(); call('stuOpenSermon', s.id); },
    }));
  }
  return h('span', { class: 'evp-sermon' }, ...parts);
}

function storyRow(st) {
  if (!st || !st.title) return row('🌈 Kids’ story', notSet());
  const canOpen = st.id && fn('openStoryWin');
  return row('🌈 Kids’ story', canOpen ? link(st.title, () => { closeEventPage(); call('openStoryWin', st.id); }, 'Open the Stories window') : st.title);
}

function hymnNoteRows(hymns, notes) {
  return [
    row('🎵 Hymns', hymns.length ? own(hymns.join('\n'), 'evp-pre') : h('span', { class: 'evp-none', text: 'No hymns' })),
    row('📝 Extra notes', notes.trim() ? own(notes, 'evp-pre') : h('span', { class: 'evp-none', text: 'No notes' })),
  ];
}

const typeLine = (ev) => { const t = evTypes(ev); return t.length ? t.map((x) => x.icon + ' ' + x.name).join(' · ') : '📖 Preaching'; };
const hasOwn = (ev) => Array.isArray(ev.hymns) || typeof ev.notes === 'string';

// ---- pages ---------------------------------------------------------------------------------

function overview(ev, L) {
  const n = evDays(ev);
  const td = today();
  const hl = ep.hl && ep.hl >= ev.date && ep.hl <= evLastIso(ev) ? ep.hl : td;
  const days = [];
  for (let i = 0; i < n; i++) {
    const d = evDayIso(ev, i);
    const sermons = evDaySermons(ev, i, L.look);
    const b = h('button', { type: 'button', class: 'evp-day' + (d === hl ? ' on' : ''), 'data-day': d, 'aria-current': d === hl ? 'date' : null },
      h('span', { class: 'evp-day-h', text: 'Day ' + (i + 1) + ' · ' + shortDay(d) + (d === td ? ' · Today' : '') }),
      ...(sermons.length
        ? sermons.map((x, j) => h('span', { class: 'evp-day-s', text: (j + 1) + '. ' + (x.sermon ? x.sermon.title || 'Untitled sermon' : x.title), 'data-nolang': (x.sermon ? x.sermon.title : x.title) ? '' : null }))
        : [h('span', { class: 'evp-day-s evp-none', text: 'No sermon planned' })]));
    b.addEventListener('click', () => go('day', d));
    days.push(b);
  }
  return [
    h('h3', { class: 'evp-sub', text: (typeNames(ev) || 'Event') + ' · ' + n + ' days' }),
    row('📆 Dates', shortDay(ev.date) + ' – ' + shortDay(evLastIso(ev))),
    churchRow(ev, L),
    ...planningRows(ev),
    h('p', { class: 'note evp-hint', text: 'Tap a day to see its sermons, hymns, kids’ story and notes.' }),
    h('div', { class: 'evp-days' }, ...days),
  ];
}

function dayNav(ev, i, n) {
  const nav = [link('☰ All days', () => { ep.hl = evDayIso(ev, i); go('overview', ''); })];
  if (i > 0) nav.push(link('‹ Previous day', () => go('day', evDayIso(ev, i - 1))));
  if (i < n - 1) nav.push(link('Next day ›', () => go('day', evDayIso(ev, i + 1))));
  return h('span', { class: 'evp-nav' }, ...nav);
}

function page(ev, L) {
  const n = ev.date ? evDays(ev) : 1;
  const multi = n > 1;
  const i = multi && ep.mode === 'day' ? Math.max(0, Math.min(n - 1, dayDiff(ev.date, ep.day))) : -1;
  const sermon = ev.sermon_id ? L.sermons.get(ev.sermon_id) : null;
  if (ev.visit && !ev.church_id && !ev.sermon_id && !ev.children_story_id && !hasOwn(ev)) {
    return [row('Type', typeLine(ev)), ...visitRows(ev)];
  }
  const out = [];
  if (ev.visit) out.push(...visitRows(ev));
  out.push(row('Type', typeLine(ev)));
  if (multi) {
    const range = shortDay(ev.date) + ' – ' + shortDay(evLastIso(ev));
    out.push(row('📆 Days', (i >= 0 ? 'Day ' + (i + 1) + ' of ' + n + ' · ' : n + ' days · ') + range + ' ', i >= 0 ? dayNav(ev, i, n) : ''));
  }
  if (!ev.visit) out.push(...planningRows(ev));
  out.push(churchRow(ev, L));
  const storyById = (id) => L.stories.get(id);
  if (i >= 0) {
    const list = evDaySermons(ev, i, L.look);
    const items = list.map((x) => (x.sermon ? sermonLink(x.sermon)
      : h('span', { class: 'evp-planned', text: x.title + ' (planned, not in your library yet)' })));
    out.push(row(list.length > 1 ? '📜 Sermons' : '📜 Sermon', ...(items.length ? items : [h('span', { class: 'evp-none', text: 'No sermon planned for this day' })])));
    const withStory = list.find((x) => x.sermon && storyOf(x.sermon, storyById));
    out.push(storyRow(withStory ? storyOf(withStory.sermon, storyById) : storyById(ev.children_story_id)));
    if (list.length || hasOwn(ev)) out.push(...hymnNoteRows(evDayHymns(ev, i, L.look), evDayNotes(ev, i, L.look)));
    return out;
  }
  if (sermon) out.push(row('📜 Sermon', sermonLink(sermon)));
  else {
    out.push(row('📜 Sermon', notSet(), ' ', link('Link a sermon', () => {
      closeEventPage();
      call('openEventForm', ev, ev.date, { focus: 'sermon' });
    })));
  }
  const own = ev.children_story_id ? storyById(ev.children_story_id) : null;
  out.push(storyRow(own || (sermon ? storyOf(sermon, storyById) : null)));
  if (sermon || hasOwn(ev)) out.push(...hymnNoteRows(evHymns(ev, sermon), evNotes(ev, sermon)));
  return out;
}

function content(ev, L) {
  return ep.mode === 'overview' ? overview(ev, L) : page(ev, L);
}

function titleFor(ev) {
  if (!ev.date) return 'Event (no date set)';
  const d = ep.mode === 'day' ? ep.day : ep.mode === 'overview' ? (ep.hl || ev.date) : ev.date;
  return longDate(d) || 'Event (no date set)';
}

function draw() {
  const ev = current();
  if (!ev) { closeEventPage(); return; }
  const L = lookups();
  els.title.textContent = titleFor(ev);
  // A visit is private: nothing to share.
  els.share.hidden = !!ev.visit || !(window.mailShare && typeof window.mailShare.shareEvent === 'function');
  els.body.replaceChildren(...content(ev, L));
  const hl = els.body.querySelector('.evp-day.on');
  if (hl) hl.scrollIntoView({ block: 'nearest' });
}

// Lays out the overview and every day page unseen and keeps the tallest height.
function settleHeight(ev) {
  const L = lookups();
  const keep = { mode: ep.mode, day: ep.day };
  els.dlg.classList.add('measuring');
  els.body.style.height = '';
  let tallest = 0;
  const measure = () => { tallest = Math.max(tallest, els.body.scrollHeight); };
  ep.mode = 'overview';
  els.body.replaceChildren(...overview(ev, L));
  measure();
  for (let i = 0; i < evDays(ev); i++) {
    ep.mode = 'day';
    ep.day = evDayIso(ev, i);
    els.body.replaceChildren(...page(ev, L));
    measure();
  }
  ep.mode = keep.mode;
  ep.day = keep.day;
  const frame = els.dlg.offsetHeight - els.body.offsetHeight;
  const limit = Math.floor(window.innerHeight * 0.92) - frame;
  els.body.style.height = Math.max(120, Math.min(tallest, limit)) + 'px';
  els.dlg.classList.remove('measuring');
}

export function openEvent(id, date, dayPage) {
  const ev = lib.eventList.find((e) => e && e.id === id);
  if (!ev) { say('That event no longer exists.'); return; }
  if (!els) build();
  const fresh = !els.dlg.open || ep.id !== id;
  const multi = !!ev.date && evDays(ev) > 1;
  ep.id = id;
  ep.hl = typeof date === 'string' ? date : '';
  ep.mode = multi ? (dayPage && ep.hl ? 'day' : 'overview') : 'single';
  ep.day = ep.mode === 'day' ? ep.hl : '';
  if (!els.dlg.open) els.dlg.showModal();
  if (multi && fresh) settleHeight(ev);
  else if (!multi) els.body.style.height = '';
  draw();
}

export function closeEventPage() {
  if (els && els.dlg.open) els.dlg.close();
}

async function deleteIt() {
  const ev = current();
  if (!ev) return;
  const n = ev.date ? evDays(ev) : 1;
  const q = n > 1
    ? 'Delete this event? It will be removed from all ' + n + ' days. The church, sermon and story are kept.'
    : 'Delete this event? The church, sermon and story are kept.';
  if (!(await ask(q))) return;
  const at = lib.eventList.indexOf(ev);
  const r = await delEvent(ev.id);
  if (!r.ok) {
    // what is shown stays what is stored: the event comes back
    if (!lib.eventList.some((e) => e && e.id === ev.id)) lib.eventList.splice(Math.max(0, at), 0, ev);
    lsESave();
    call('render');
    say('Couldn’t delete the event.', null, 8000);
    return;
  }
  closeEventPage();
  say('Event deleted.', () => { restoreDocs(r.snaps).then(tellMembers); }, 6000);
}

Object.assign(window, { openEvent, closeEventPage });
