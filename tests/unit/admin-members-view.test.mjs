import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cleanMember } from '../../app/admin/members/members-rules.js';
import { installDateWrapper } from '../../app/shell/datefmt.js';
import {
  fmtDate, ago, inDays, displayName, statusLabel, isVisible, groupRows, flatRows, headerLine, infoLine,
  matchIn, splitName, makePrefill, guessVisitType, calendarRows, futureVisits, careSummary, visitFilters,
  followUpText, samePhoneWarnings, dateParts, partsValue, liveChurches, churchNameOf, emptyText,
} from '../../app/admin/members/members-view.js';

let n = 0;
const member = (input) => cleanMember({ id: 'm' + ++n, ...input }).record;

// US dates on a 12-hour clock, as on the machine the expected texts were written on.
installDateWrapper(() => ({ fmt: 'us', deviceLang: 'en-US', hour12: true, langLocale: '' }));

test('dates show in the app’s date format without ever moving a day', () => {
  const cases = [
    ['2026-03-05', 'Mar 5, 2026'],
    ['--02-29', 'Feb 29'],
    ['2024-12-31T07:05', 'Dec 31, 2024, 7:05 AM'],
    ['2023-02-29', '2023-02-29'],
    ['sometime', 'sometime'],
  ];
  for (const [v, want] of cases) assert.equal(fmtDate(v).replace(/\u202f/g, ' '), want, v);
});

test('time since and time until read as people say them', () => {
  const today = '2026-05-20';
  const since = [
    ['', 'never'], ['2026-05-20T08:00', 'today'], ['2026-05-21', 'today'], ['2026-05-19T23:59', 'yesterday'],
    ['2026-05-07', '13 days ago'], ['2026-05-06', '2 weeks ago'], ['2026-03-22', '8 weeks ago'],
    ['2026-03-21', '2 months ago'], ['2024-06-20', '23 months ago'], ['2024-06-19', '2 years ago'],
  ];
  for (const [v, want] of since) assert.equal(ago(v, today), want, v);
  const until = [['2026-05-20', 'today'], ['2026-05-21', 'tomorrow'], ['2026-05-17', '3 days overdue'], ['2026-06-19', 'in 30 days']];
  for (const [v, want] of until) assert.equal(inDays(v, today), want, v);
});

test('names, labels and the information line of a member', () => {
  const m = member({ firstName: 'Anna', lastName: 'Berg', preferredName: 'Annie', birthday: '--02-29', status: 'custom', statusCustom: 'At college' });
  assert.equal(displayName(m), 'Anna Berg (Annie)');
  assert.equal(displayName({}), '(no name)');
  assert.equal(statusLabel(m), 'At college');
  assert.equal(statusLabel({ status: 'custom' }), 'Other');
  assert.equal(statusLabel({ status: 'moved' }), 'Moved away');
  assert.equal(infoLine({ ...m, nextFollowUp: '2027-01-09' }, '2027-01-10'),
    'Last contact: never · Next follow-up: Jan 9, 2027 (1 days overdue) · Next birthday: Feb 28, 2027 (in 49 days)');
});

test('search finds names without accents, churches, e-mails, tags and phone digits', () => {
  const m = member({
    firstName: 'Đức', lastName: 'Nguyễn', emails: [{ address: 'Duc@Mail.org' }], tags: ['Hội Thánh Choir'],
    phones: [{ number: '+84 912 345 678' }], status: 'shut-in',
  });
  const today = '2026-05-20';
  const hit = (f) => isVisible(m, f, today, 'Grace Chapel');
  for (const search of ['duc nguy', 'NGUYỄN', 'grace', 'duc@mail', 'hoi thanh', '0912345678', '345 678', '0084 912 345 678']) {
    assert.equal(hit({ search }), true, search);
  }
  for (const search of ['anna', '12', '999 888']) assert.equal(hit({ search }), false, search);
  assert.equal(hit({ status: 'active' }), false);
  assert.equal(hit({ status: 'shut-in' }), true);
  assert.equal(hit({ due: true }), false);
  assert.equal(isVisible({ ...m, nextFollowUp: '2026-05-20' }, { due: true }, today), true);
});

test('the list groups by church and family with members without a church last', () => {
  const ms = [
    member({ firstName: 'Zoe', lastName: 'Adams', churchName: 'Grace' }),
    member({ firstName: 'Al', lastName: 'Adams', churchName: 'Grace' }),
    member({ firstName: 'Bea', lastName: 'Cole', churchName: 'grâce' }),
    member({ firstName: 'Cy', lastName: 'Dunn' }),
    member({ firstName: 'Dee', lastName: 'Eck', churchName: 'Bethel' }),
  ];
  const churchOf = (m) => m.churchName;
  const shape = (rows) => rows.map((r) => (r.kind === 'church' ? `⛪${r.name}:${r.count}${r.open ? '+' : ''}`
    : r.kind === 'family' ? `F${r.name}:${r.count}` : r.kind === 'member' ? r.m.firstName : r.kind === 'more' ? `more ${r.left}` : r.kind === 'shown' ? `${r.n} shown` : r.kind));
  assert.deepEqual(shape(groupRows(ms, churchOf)), ['⛪Bethel:1', '⛪Grace:3', '⛪No church assigned:1', 'hint']);
  assert.deepEqual(shape(groupRows(ms, churchOf, { open: new Set(['0grace']) })),
    ['⛪Bethel:1', '⛪Grace:3+', 'FAdams:2', 'Al', 'Zoe', 'FCole:1', 'Bea', '⛪No church assigned:1', '3 shown']);
  assert.deepEqual(shape(groupRows(ms, churchOf, { searching: true, shown: 3 })),
    ['⛪Bethel:1+', 'FEck:1', 'Dee', '⛪Grace:3+', 'FAdams:2', 'Al', 'Zoe', '⛪No church assigned:1+', 'more 2']);
  assert.deepEqual(shape(groupRows([], churchOf)), []);
  assert.deepEqual(shape(flatRows(ms, 2)), ['Zoe', 'Al', 'more 3']);
  assert.deepEqual(shape(flatRows(ms.slice(0, 1))), ['Zoe', '1 shown']);
  const live = liveChurches([{ id: 'c1', name: 'Bethel Hill' }, { id: 'c2', name: 'Gone', deleted_at: 5 }, { name: 'No id' }]);
  assert.deepEqual(live.map((c) => c.id), ['c1']);
  assert.equal(churchNameOf({ churchId: 'c1', churchName: 'Bethel' }, live), 'Bethel Hill');
  assert.equal(churchNameOf({ churchId: 'c2', churchName: 'Old name' }, live), 'Old name');
});

test('header, empty-list and save texts', () => {
  assert.equal(headerLine({ count: 12 }), '12 members on this computer only · Not backed up yet');
  assert.equal(headerLine({ count: 1 }), '1 member on this computer only · Not backed up yet');
  assert.equal(headerLine({ trash: true, trashCount: 2, count: 5, lastBackupAt: '2026-03-05T12:00:00.000Z', changes: 1 }),
    'Trash: 2 · 5 members on this computer only · Last backup: Mar 5, 2026 (1 change since)');
  assert.match(headerLine({ count: 1, lastBackupAt: '2026-03-05T12:00:00.000Z', changes: 3 }), /\(3 changes since\)$/);
  assert.equal(emptyText({ stored: 3, trash: false }), 'No one matches.');
  assert.equal(emptyText({ stored: 0, trash: true }), 'Trash is empty.');
  assert.match(emptyText({ stored: 0, trash: false }), /^No members yet/);
  const a = member({ firstName: 'Ann', phones: [{ number: '0912 345 678' }] });
  const b = member({ firstName: 'Bob', phones: [{ number: '+84912345678' }] });
  const c = member({ firstName: 'Cat', phones: [{ number: '0912345678' }], deletedAt: '2026-01-01T00:00:00Z' });
  assert.deepEqual(samePhoneWarnings(a, [a, b, c]), ['The same phone number is already saved for Bob.']);
});

test('name matching never guesses between two people with one name', () => {
  const a = member({ firstName: 'Mai', lastName: 'Trần' });
  const b = member({ firstName: 'Mai', lastName: 'Tran' });
  const c = member({ firstName: 'Văn', lastName: 'Nguyễn', preferredName: 'Vinny' });
  assert.equal(matchIn([a, b, c], '  MAI   tran '), null);
  assert.equal(matchIn([a, { ...b, deletedAt: 'x' }, c], 'mai tran').id, a.id);
  assert.equal(matchIn([a, b, c], 'Van Nguyen').id, c.id);
  assert.equal(matchIn([a, b, c], 'van nguyen vinny').id, c.id);
  assert.equal(matchIn([a, b, c], 'Nguyen Van'), null);
  assert.equal(matchIn([a, b, c], 'Nguyen Van', true).id, c.id);
  assert.equal(matchIn([a, b, c], '   '), null);

  assert.deepEqual(splitName('Nguyễn Văn Đức', true), { first: 'Văn Đức', last: 'Nguyễn' });
  assert.deepEqual(splitName(' Mary  Ann   Lee '), { first: 'Mary Ann', last: 'Lee' });
  assert.deepEqual(splitName('Cher'), { first: 'Cher', last: '' });
  assert.deepEqual(splitName(''), { first: '', last: '' });

  const p = makePrefill('Cher', '12 Hill Rd', 'cher@x.org', 'Sarkis');
  assert.deepEqual([p.firstName, p.lastName, p.emails[0].address, p.phones.length, p.address.line1], ['Cher', 'Sarkis', 'cher@x.org', 0, '12 Hill Rd']);
  const q = makePrefill('Ana Ruiz', '', ' 555 1234 ', 'Other');
  assert.deepEqual([q.lastName, q.phones[0].number, q.phones[0].label, q.emails.length], ['Ruiz', '555 1234', 'mobile', 0]);
});

test('the visit reason suggests the kind of visit', () => {
  const cases = [
    ['Hospital visit and prayer', 'hospital visit'], ['after surgery', 'hospital visit'], ['Ward 4', 'hospital visit'],
    ['walked toward the award', 'home visit'], ['Marriage counseling', 'counseling'], ['Prayer time', 'prayer'],
    ['to pray', 'prayer'], ['Called about Sunday', 'phone call'], ['texted her', 'text/message'],
    ['sent a message', 'text/message'], ['', 'home visit'],
  ];
  for (const [reason, want] of cases) assert.equal(guessVisitType(reason), want, reason);
});

test('calendar rows take past visits, their member by id or by a unique name, and note stale links', () => {
  const ann = member({ firstName: 'Ann', lastName: 'Ash' });
  const trashed = member({ firstName: 'Tom', lastName: 'Tay', deletedAt: '2026-01-01T00:00:00Z' });
  const visit = (id, date, vi) => ({ id, date, visit: true, visit_info: vi });
  const events = [
    visit('e1', '2026-05-20', { who: 'ann ash', address: ' 1 Rd ', reason: 'hospital' }),
    visit('e2', '2026-05-21', { who: 'Ann Ash' }),
    visit('e3', '2026-05-01', { who: 'Someone', memberId: trashed.id }),
    visit('e4', '2026-05-02', { who: 'Ann Ash', memberId: 'gone' }),
    visit('e5', '2026-05-03', { who: 'Nobody' }),
    { id: 'e6', date: '2026-05-03', visit_info: { who: 'Ann Ash' } },
    visit('e7', '', { who: 'Ann Ash' }),
  ];
  const { rows, stale } = calendarRows(events, [ann, trashed], '2026-05-20');
  assert.deepEqual(rows.map((r) => [r.eventId, r.memberId, r.dateTime, r.location, r.type]), [
    ['e1', ann.id, '2026-05-20T00:00', '1 Rd', 'hospital visit'],
    ['e3', trashed.id, '2026-05-01T00:00', '', 'home visit'],
    ['e4', ann.id, '2026-05-02T00:00', '', 'home visit'],
  ]);
  assert.deepEqual(stale.map((e) => e.id), ['e4']);

  const future = futureVisits(events.concat(visit('e8', '2026-05-22', { who: 'x', memberId: ann.id }), visit('e9', '2026-05-23', { who: 'Ann Ash', memberId: 'other' })),
    ann, [ann], '2026-05-20');
  assert.deepEqual(future.map((e) => e.id), ['e2', 'e8']);
});

test('the care log summary, filters and follow-up lines', () => {
  const today = '2026-05-20';
  const visits = [
    { type: 'phone call', date: '2026-05-18', dateTime: '2026-05-18T09:00', followUp: { date: '2026-05-19', text: 'Call back', done: false } },
    { type: 'home visit', date: '2025-12-01', dateTime: '2025-12-01T10:00', followUp: { date: '2026-01-01', text: '', done: true } },
    { type: 'phone call', date: '2025-11-01', dateTime: '2025-11-01T10:00', followUp: { date: '2026-06-01', text: '', done: false } },
  ];
  assert.deepEqual(careSummary(visits, today), {
    summary: 'Last: Phone call, 2 days ago · 2 follow-ups open',
    line: 'Last visited: May 18, 2026 (2 days ago) · Total visits: 3',
  });
  assert.deepEqual(careSummary([], today), { summary: '', line: 'No visits yet · Total visits: 0' });
  assert.deepEqual(visitFilters(visits), { types: ['home visit', 'phone call'], years: ['2026', '2025'] });
  assert.deepEqual(followUpText(visits[0].followUp, today), { text: 'Follow-up: May 19, 2026 — Call back 1 days overdue', due: true });
  assert.deepEqual(followUpText(visits[1].followUp, today), { text: 'Follow-up: Jan 1, 2026 (done)', due: false });
  assert.equal(followUpText({ date: '' }, today), null);
});

test('birthday boxes turn into date-only values and back', () => {
  assert.deepEqual(dateParts('1980-02-29'), { year: '1980', month: 2, day: 29 });
  assert.deepEqual(dateParts('--02-31'), { year: '', month: 2, day: 31 });
  assert.equal(dateParts('next year'), null);
  assert.equal(partsValue(31, 2, ''), '--02-31');
  assert.equal(partsValue(5, 3, '1990'), '1990-03-05');
  assert.equal(partsValue('', 3, '1990'), '');
});
