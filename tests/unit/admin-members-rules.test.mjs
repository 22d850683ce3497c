import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  norm, parsePhone, parseDateOnly, nextOccurrence, daysBetween, todayStr, localStamp,
  cleanMember, cleanVisit, friendly, MembersError,
} from '../../app/admin/members/members-rules.js';

test('names lose accents, hidden characters and extra spaces', () => {
  const cases = [
    ['Nguyễn Văn Đức', 'nguyen van duc'],
    ['  ĐẶNG\u00A0Thị   Hoa ', 'dang thi hoa'],
    ['Zo\u200Be\uFEFF', 'zoe'],
    ['José Müller-Ångström', 'jose muller-angstrom'],
    [null, ''],
    [undefined, ''],
  ];
  for (const [input, want] of cases) assert.equal(norm(input), want, String(input));
});

test('phone numbers keep what was typed and match on their last nine digits', () => {
  for (const typed of ['0912 345 678', '+84912345678', '(912) 345-678', '0084912345678', '84912345678', '091 234 5678']) {
    const p = parsePhone(typed);
    assert.equal(p.number, typed);
    assert.equal(p.key, '912345678', typed);
    assert.equal(p.warning, '', typed);
  }
  const cases = [
    // typed, digits, ext, key, warning
    ['0912 345 678 ext 45', '0912345678', '45', '912345678', ''],
    ['555-1234 x12', '5551234', '12', '5551234', ''],
    ['555 1234 Extension 7', '5551234', '7', '5551234', ''],
    ['555 1234 #305', '5551234', '305', '5551234', ''],
    ['12345', '12345', '', '12345', 'This number looks too short.'],
    ['1234567890123456', '1234567890123456', '', '890123456', 'This number looks too long.'],
    ['0800-FLOWERS', '0800', '', '0800', 'This number looks too short.'],
    ['555 CALL NOW 12', '55512', '', '55512', 'This number looks too short.'],
    ['abc', '', '', '', 'This number contains letters.'],
    ['Tel: 0912 345 678', '0912345678', '', '912345678', ''],
    ['mobile. 0912 345 678', '0912345678', '', '912345678', ''],
    ['0912 345 678 home', '0912345678', '', '912345678', 'This number contains letters.'],
    ['00123', '00123', '', '00123', 'This number looks too short.'],
    ['\u200B0912\u00A0345 678 ', '0912345678', '', '912345678', ''],
  ];
  for (const [typed, digits, ext, key, warning] of cases) {
    const p = parsePhone(typed);
    assert.deepEqual([p.digits, p.ext, p.key, p.warning], [digits, ext, key, warning], typed);
  }
  assert.equal(parsePhone('\u200B0912\u00A0345 678 ').number, '0912 345 678');
});

test('date-only values are checked against real month lengths', () => {
  const accepted = [
    ['2024-02-29', { year: 2024, month: 2, day: 29 }],
    ['--02-29', { year: null, month: 2, day: 29 }],
    [' 2000-02-29 ', { year: 2000, month: 2, day: 29 }],
    ['2026-12-31', { year: 2026, month: 12, day: 31 }],
  ];
  for (const [v, want] of accepted) assert.deepEqual(parseDateOnly(v), want, v);
  for (const v of ['2023-02-29', '1900-02-29', '2024-02-30', '2024-13-01', '--04-31', '2024-00-10', '2024-1-5', '2024-01-05T10:00', '', null, 20240105]) {
    assert.equal(parseDateOnly(v), null, String(v));
  }
});

test('next occurrence moves 29 February to the 28th in common years', () => {
  const cases = [
    ['--02-29', '2027-01-10', '2027-02-28'],
    ['--02-29', '2028-01-10', '2028-02-29'],
    ['1980-03-15', '2026-11-16', '2027-03-15'],
    ['1980-03-15', '2026-03-15', '2026-03-15'],
    ['2000-02-29', '2027-03-01', '2028-02-29'],
    ['--12-31', '2026-12-31', '2026-12-31'],
    ['2024-02-30', '2026-01-01', ''],
    ['--05-01', '--01-01', ''],
  ];
  for (const [value, from, want] of cases) assert.equal(nextOccurrence(value, from), want, `${value} from ${from}`);
});

test('days between dates are counted on the calendar', () => {
  const cases = [
    ['2026-03-01', '2026-03-31', 30],
    ['2026-03-07', '2026-03-09', 2],
    ['2026-03-29', '2026-03-28', -1],
    ['2024-02-28', '2024-03-01', 2],
    ['2023-02-28', '2023-03-01', 1],
    ['1999-12-31', '2000-01-01', 1],
    ['1970-01-01', '2026-01-01', 20454],
    ['--03-01', '2026-03-02', null],
    ['2026-02-30', '2026-03-02', null],
  ];
  for (const [a, b, want] of cases) assert.equal(daysBetween(a, b), want, `${a} → ${b}`);
});

test('today and local stamps follow the local time zone of the moment', (t) => {
  const saved = process.env.TZ;
  t.after(() => { process.env.TZ = saved; });
  const moment = Date.UTC(2028, 1, 29, 23, 30); // 29 Feb 2028, 23:30 UTC
  const cases = [
    ['UTC', '2028-02-29', '2028-02-29T23:30'],
    ['America/Los_Angeles', '2028-02-29', '2028-02-29T15:30'],
    ['Asia/Ho_Chi_Minh', '2028-03-01', '2028-03-01T06:30'],
    ['Pacific/Kiritimati', '2028-03-01', '2028-03-01T13:30'],
  ];
  for (const [tz, day, stamp] of cases) {
    process.env.TZ = tz;
    assert.equal(todayStr(moment), day, tz);
    assert.equal(localStamp(moment), stamp, tz);
    // A birthday is text: cleaning it never moves it, whatever the zone.
    const { record } = cleanMember({ firstName: 'Ann', birthday: '1980-02-29', anniversary: '--02-29' }, null, { today: day });
    assert.equal(record.birthday, '1980-02-29', tz);
    assert.equal(record.anniversary, '--02-29', tz);
  }
});

test('a member is cleaned field by field with derived keys and warnings', () => {
  const { record: m, warnings } = cleanMember({
    firstName: ' Văn ', lastName: 'Nguyễn', preferredName: '',
    phones: [{ label: 'cell', number: '0912 345 678' }, { number: 'abc', primary: true }, { number: '  ' }, { number: '+84 912 345 678', primary: true }],
    emails: [{ address: 'bad' }, { address: ' Van@Example.org ', primary: true }, { address: 'van@example.org' }],
    tags: ['Choir', 'choir', ' ', 'Elder', 'ÉLDER'],
    birthday: '2023-02-29', anniversary: '--13-01', status: 'odd', statusCustom: 'x',
    householdRole: 'boss', relationships: [{ memberId: 'p2' }, { memberId: '' }, { type: 'x' }],
    careFlags: { needsVisit: 'yes', visitEveryDays: '13.6' }, notes: '  keep  me  ',
    lastContactAt: '2020-01-01T10:00', createdAt: 'old',
  }, null, { now: '2026-05-01T00:00:00.000Z', today: '2026-05-01' });
  assert.deepEqual(Object.keys(m), [
    'id', 'firstName', 'lastName', 'preferredName', 'phones', 'emails', 'address', 'churchId', 'churchName',
    'householdId', 'householdRole', 'relationships', 'birthday', 'anniversary', 'memberSince', 'status',
    'statusCustom', 'tags', 'notes', 'careFlags', 'fullNameLower', 'lastNameLower', 'phoneDigits', 'emailLower',
    'lastContactAt', 'nextFollowUp', 'deletedAt', 'createdAt', 'updatedAt',
  ]);
  assert.ok(m.id);
  assert.equal(m.fullNameLower, 'van nguyen');
  assert.equal(m.lastNameLower, 'nguyen');
  assert.deepEqual(m.phones.map((p) => [p.label, p.number, p.primary]), [
    ['mobile', '0912 345 678', false], ['mobile', 'abc', true], ['mobile', '+84 912 345 678', false],
  ]);
  assert.deepEqual(m.phoneDigits, ['912345678']);
  assert.deepEqual(m.emails.map((e) => e.primary), [false, true, false]);
  assert.deepEqual(m.emailLower, ['bad', 'van@example.org']);
  assert.deepEqual(m.tags, ['Choir', 'Elder']);
  assert.equal(m.status, 'active');
  assert.equal(m.statusCustom, '');
  assert.equal(m.householdRole, null);
  assert.deepEqual(m.relationships, [{ memberId: 'p2', type: 'other' }]);
  assert.deepEqual(m.careFlags, { needsVisit: false, visitEveryDays: 14 });
  assert.equal(m.notes, '  keep  me  ');
  assert.equal(m.birthday, '2023-02-29');
  // A new member's derived visit fields never come from its input.
  assert.equal(m.lastContactAt, null);
  assert.deepEqual(warnings, [
    'abc: This number contains letters.',
    'bad: this e-mail address looks wrong.',
    'birthday "2023-02-29" is not a valid date.',
    'anniversary "--13-01" is not a valid date.',
  ]);
});

test('cleaning a member over the stored one keeps what the change leaves out', () => {
  const stored = cleanMember({ firstName: 'Ruth', lastName: 'Moab', phones: [{ number: '0912 345 678' }], tags: ['Choir'] }, null,
    { now: '2026-01-01T00:00:00.000Z' }).record;
  stored.lastContactAt = '2026-02-01T09:00';
  const { record } = cleanMember({ id: stored.id, preferredName: 'Ruthie', lastContactAt: '1999-01-01T00:00' }, stored,
    { now: '2026-03-01T00:00:00.000Z' });
  assert.equal(record.lastName, 'Moab');
  assert.deepEqual(record.tags, ['Choir']);
  assert.equal(record.phones[0].number, '0912 345 678');
  assert.equal(record.fullNameLower, 'ruth moab ruthie');
  assert.equal(record.lastContactAt, '2026-02-01T09:00', 'derived fields are not taken from the input');
  assert.equal(record.createdAt, '2026-01-01T00:00:00.000Z');
  assert.equal(record.updatedAt, '2026-03-01T00:00:00.000Z');
});

test('member cleaning refuses a nameless member and warns about future birthdays', () => {
  assert.throws(() => cleanMember({ firstName: '  ', lastName: '' }), (e) => e instanceof MembersError && e.userMessage === 'Please enter a first or last name.');
  const { warnings } = cleanMember({ lastName: 'Young', birthday: '2030-01-02' }, null, { today: '2026-05-01' });
  assert.deepEqual(warnings, ['The birthday is in the future.']);
  const custom = cleanMember({ firstName: 'A', status: 'custom', statusCustom: ' Away at college ' }).record;
  assert.equal(custom.statusCustom, 'Away at college');
  assert.equal(cleanMember({ firstName: 'Bo' }).record.lastNameLower, 'bo');
});

test('visits are cleaned with their date, privacy default and follow-up date', () => {
  const cases = [
    // input, expected subset
    [{ memberId: 'm', type: 'counseling', dateTime: '2026-01-10T10:00' }, { sensitive: true, date: '2026-01-10', dateTime: '2026-01-10T10:00' }],
    [{ memberId: 'm', type: 'counseling', sensitive: false, dateTime: '2026-01-10' }, { sensitive: false, dateTime: '2026-01-10' }],
    [{ memberId: 'm', type: 'visit', dateTime: '2026-01-10T10:00:59' }, { type: 'other', sensitive: false, dateTime: '2026-01-10T10:00' }],
    [{ memberId: 'm', durationMin: '29.6', dateTime: '2026-01-10' }, { durationMin: 30 }],
    [{ memberId: 'm', durationMin: 0, dateTime: '2026-01-10' }, { durationMin: null }],
    [{ memberId: 'm', dateTime: '2026-01-10', followUp: { date: '2026-02-01', text: 'call' } }, { followUpDate: '2026-02-01' }],
    [{ memberId: 'm', dateTime: '2026-01-10', followUp: { date: '2026-02-01', done: true } }, { followUpDate: null }],
    [{ memberId: 'm', dateTime: '2026-01-10', followUp: { date: '--02-01' } }, { followUpDate: null }],
    [{ memberId: 'm', dateTime: '2026-01-10', followUp: { date: '2026-02-30' } }, { followUpDate: null }],
  ];
  for (const [input, want] of cases) {
    const v = cleanVisit(input, null, { now: 'N', stamp: '2026-05-05T05:05' });
    for (const [k, val] of Object.entries(want)) assert.deepEqual(v[k], val, `${JSON.stringify(input)} ${k}`);
  }
  assert.equal(cleanVisit({ memberId: 'm' }, null, { stamp: '2026-05-05T05:05' }).dateTime, '2026-05-05T05:05');
  for (const [input, msg] of [
    [{ dateTime: '2026-01-10' }, 'This visit is not linked to a member.'],
    [{ memberId: 'm', dateTime: 'yesterday' }, 'Please enter a valid date for this visit.'],
    [{ memberId: 'm', dateTime: '2026-02-30T10:00' }, 'Please enter a valid date for this visit.'],
  ]) {
    assert.throws(() => cleanVisit(input), (e) => e.userMessage === msg, msg);
  }
});

test('calendar origin of a visit survives later edits', () => {
  const copy = cleanVisit({ id: 'ev-e1', memberId: 'm', dateTime: '2026-01-10', source: 'calendar', eventId: 'e1' });
  const edited = cleanVisit({ notes: 'Talked', source: 'manual', eventId: 'x' }, copy);
  assert.equal(edited.source, 'calendar');
  assert.equal(edited.eventId, 'e1');
  assert.equal(edited.notes, 'Talked');
  const manual = cleanVisit({ memberId: 'm', dateTime: '2026-01-10', source: 'other' });
  assert.equal('source' in manual, false);
});

test('failures read as plain language, own messages first', () => {
  const cases = [
    [new MembersError('That member could not be found.'), 'That member could not be found.'],
    [Object.assign(new Error('x'), { name: 'QuotaExceededError' }), /out of storage space/],
    [Object.assign(new Error('Internal error opening backing store'), { name: 'UnknownError' }), /could not open its storage/],
    [Object.assign(new Error('v'), { name: 'VersionError' }), /newer version of the app/],
    [Object.assign(new Error('The database connection is closing.'), { name: 'InvalidStateError' }), /was closed/],
    [Object.assign(new Error('?'), { name: 'DataError' }), 'Member information could not be saved or read (DataError). Reload the page and try again.'],
    [{}, 'Member information could not be saved or read (error). Reload the page and try again.'],
  ];
  for (const [err, want] of cases) {
    if (want instanceof RegExp) assert.match(friendly(err), want);
    else assert.equal(friendly(err), want);
  }
});
