// The full Upcoming list as data: the rows of each tab, their count line, the empty
// and nothing-to-print messages, and the printout's titles and file name. Pure.

import { isIso, addDays, dayDiff } from '../core/dates.js';
import { evLastIso, evMainTitle, evNames, evVI } from '../core/model.js';
import { plural } from '../../shell/util.js';

export const TABS = ['a', 'p', 'c', 'v'];
export const TAB_NAMES = { a: 'All', p: 'Preaching', c: 'Church', v: 'Pastoral/Elder Visits' };

export const TAB_INFO = {
  p: { heads: ['Date', 'Church', 'Sermon', 'Children’s story'], title: 'Sermon Plan', sub: 'Upcoming events', file: 'sermon-plan', one: 'event', empty: 'There are no upcoming events yet.', things: 'events' },
  v: { heads: ['Date', 'Who', 'Reason', 'Address & contact'], title: 'Pastoral/Elder Visits', sub: 'Upcoming Pastoral/Elder Visits', file: 'sermon-plan', one: 'visit', empty: 'There are no upcoming Pastoral/Elder Visits yet.', things: 'visits' },
  c: { heads: ['Date', 'Church event', 'Time & place', 'In charge'], title: 'Church Events', sub: 'Upcoming church events', file: 'church-events', one: 'church event', empty: 'There are no upcoming church events yet.', things: 'church events' },
  a: { heads: ['Date', 'Kind', 'What', 'Church / place'], title: 'Upcoming Events', sub: 'Upcoming preaching and church events', file: 'upcoming-events', one: 'event', empty: 'There are no upcoming events yet.', things: 'events' },
};

const CE_SPAN_MAX = 31;
const cmpText = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
const str = (v) => (typeof v === 'string' ? v.trim() : '');
const cell = (v) => str(v) || '-';
const joinDot = (...parts) => parts.map(str).filter(Boolean).join(' · ');

// A tab asked for by its letter or its name; All and Church only with church events on.
export function tabOf(asked, churchOn) {
  const s = String(asked ?? '').trim().toLowerCase();
  let t = TABS.includes(s) ? s : ({ all: 'a', both: 'a', preaching: 'p', church: 'c', visits: 'v', visit: 'v' })[s] || 'p';
  if (!churchOn && (t === 'a' || t === 'c')) t = 'p';
  return t;
}

export const visibleTabs = (churchOn) => (churchOn ? TABS : ['p', 'v']);

// The last day of a church event (its end date when later, at most a month on).
function ceLast(ce) {
  if (isIso(ce.endDate) && ce.endDate > ce.date) return dayDiff(ce.date, ce.endDate) < CE_SPAN_MAX ? ce.endDate : addDays(ce.date, CE_SPAN_MAX - 1);
  return ce.date;
}

// ctx: { events, churchEvents, today, look (the model's lookups), churchName(ev),
// storyTitle(id), date(iso) the row's date text, collator }.
// Each row: { cells: [4 texts], ev: {id, date} | ce: id, date, time }.
export function upcomingRows(ctx) {
  const { today, fmt = (x) => x } = ctx;
  const coll = ctx.collator || new Intl.Collator();
  const span = (first, last) => fmt(first) + (last && last > first ? ' – ' + fmt(last) : '');
  const pre = (Array.isArray(ctx.events) ? ctx.events : [])
    .filter((ev) => ev && isIso(ev.date) && evLastIso(ev) >= today)
    .map((ev) => ({ ev, church: str(ctx.churchName(ev)) }))
    .sort((a, b) => cmpText(a.ev.date, b.ev.date) || coll.compare(a.church, b.church));
  const what = (ev) => evMainTitle(ev, ctx.look) || evNames(ev);
  const out = { p: [], v: [], c: [], a: [] };
  for (const { ev, church } of pre) {
    const date = span(ev.date, evLastIso(ev));
    const open = { ev: { id: ev.id, date: ev.date }, date: ev.date, time: '' };
    if (ev.visit === true) {
      const vi = evVI(ev);
      out.v.push({ ...open, cells: [date, cell(vi.who), cell(vi.reason || 'Pastoral/Elder Visit'), cell(joinDot(vi.address, vi.contact))] });
      continue;
    }
    out.p.push({ ...open, cells: [date, cell(church), cell(what(ev)), cell(ctx.storyTitle(ev.children_story_id))] });
    out.a.push({ ...open, cells: [date, 'Preaching', cell(what(ev)), cell(church)] });
  }
  const ces = (Array.isArray(ctx.churchEvents) ? ctx.churchEvents : [])
    .filter((ce) => ce && isIso(ce.date) && ceLast(ce) >= today)
    .sort((a, b) => cmpText(a.date, b.date) || cmpText(str(a.time) || '~', str(b.time) || '~'));
  for (const ce of ces) {
    const date = span(ce.date, ceLast(ce));
    const title = str(ce.title) || 'Event';
    const open = { ce: String(ce.id ?? ''), date: ce.date, time: str(ce.time) };
    out.c.push({ ...open, cells: [date, (ce.private === true ? '🔒 ' : '') + title, cell(joinDot(ce.time, ce.location)), cell(ce.inCharge)] });
    out.a.push({ ...open, cells: [date, 'Church event', title, cell(joinDot(ce.time, ce.location))] });
  }
  // a preaching event has no time, so it comes before the church events of its day
  out.a = out.a.map((r, i) => ({ r, i }))
    .sort((x, y) => cmpText(x.r.date, y.r.date) || cmpText(x.r.time, y.r.time) || x.i - y.i)
    .map((x) => x.r);
  return out;
}

export function countLine(tab, n) {
  const info = TAB_INFO[tab] || TAB_INFO.p;
  return `${plural(n, 'upcoming ' + info.one)}, from today onward (tap one to open it)`;
}

export function nothingToPrint(tab) {
  return `There are no upcoming ${(TAB_INFO[tab] || TAB_INFO.p).things} to print.`;
}

// The printout: title, sub-title, headings, rows and file name of one tab.
// printed: the day of printing as text ("15 December 2026").
export function planPrint(tab, rows, today, printed) {
  const info = TAB_INFO[tab] || TAB_INFO.p;
  return {
    title: info.title,
    sub: `${info.sub} · printed ${printed} · ${plural(rows.length, 'event')}`,
    heads: info.heads.slice(),
    // the lock of a private event has no letter in the print fonts
    rows: rows.map((r) => r.cells.map((c) => (c.startsWith('🔒 ') ? '(Private) ' + c.slice(3) : c))),
    file: `${info.file}-${today}.pdf`,
  };
}
