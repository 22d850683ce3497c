import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { hashS, preachedEventId, importEventId } from '../../app/library/core/ids.js';
import {
  evFlags, evDays, evOcc, evDaySermons, evMainTitle, evDayHymns, evDayNotes, evTypes, evIcons, evNames,
  cleanPlanning, rebuild, lastOf, rawOf, repairRecord, storyOf, evEndsOnOrAfter, evCovers,
} from '../../app/library/core/model.js';

test('date logic gives the same days in every time zone', () => {
  const probe = fileURLToPath(new URL('./core-dateprobe.mjs', import.meta.url));
  const want = {
    isoD: ['2026-03-08', '2026-11-01', '2024-02-29'],
    addDays: ['2026-03-08', '2026-03-09', '2026-11-02', '2024-02-29', '2027-01-01'],
    dayDiff: [2, 2, 365],
    seminar: [5, '2026-03-08', '2026-03-10', true, false, { i: 2, n: 5 }],
    week: [5, '2026-11-03', { i: 2, n: 5 }],
    dates: ['28 Mar 2026', 'No date', '29 Feb', '8 Mar 2026, 0:30', '8 Mar 99'],
  };
  for (const tz of ['UTC', 'Pacific/Kiritimati', 'America/Adak', 'Australia/Lord_Howe']) {
    const got = JSON.parse(execFileSync(process.execPath, [probe], { env: { ...process.env, TZ: tz } }).toString());
    assert.deepEqual(got, want, tz);
  }
});

test('event durations', () => {
  const cases = [
    [{ prayer_week: true, days: 20, date: '2026-01-01' }, 14],
    [{ prayer_week: true, days: '3' }, 3],
    [{ seminar: true, days: 1, date: '2026-05-01', endDate: '2026-05-03' }, 3],
    [{ seminar: true, days: 'x', date: '2026-05-01', endDate: '2026-06-30' }, 14],
    [{ visit: true, date: '2026-05-01', endDate: '2026-05-04' }, 1],
    [{ visit: true, seminar: true, days: 5 }, 1],
    [{ communion: true, days: 5, date: '2026-05-01' }, 1, 'days count only for a Prayer Week or Seminar'],
    [{ date: '2026-05-03', endDate: '2026-05-01' }, 1],
    [{ date: '2026-05-03', endDate: '3 May' }, 1],
    [{ endDate: '2026-05-03' }, 1],
  ];
  for (const [ev, n, why] of cases) assert.equal(evDays(ev), n, why || JSON.stringify(ev));
  assert.equal(evCovers({ date: '' }, ''), true, 'an empty date matches only undated events');
  assert.equal(evCovers({ date: '2026-01-01' }, ''), false);
  assert.equal(evEndsOnOrAfter({ date: '2026-01-01', seminar: true, days: 3 }, '2026-01-03'), true);
  assert.equal(evEndsOnOrAfter({}, '2026-01-03'), false);
});

test('ids: djb2 hash and deterministic event ids ignore the church letter case', () => {
  assert.equal(hashS(''), (5381).toString(36));
  assert.equal(hashS('a'), ((5381 * 33 + 97) >>> 0).toString(36));
  // overflow is kept to 32 bits unsigned
  let h = 5381;
  for (const ch of 'The Lord is my shepherd') h = (h * 33 + ch.charCodeAt(0)) % 2 ** 32;
  assert.equal(hashS('The Lord is my shepherd'), h.toString(36));
  const a = preachedEventId('s1', '2026-03-01', 'Grace Chapel');
  assert.equal(a, preachedEventId('s1', '2026-03-01', 'GRACE CHAPEL'));
  assert.match(a, /^e[0-9a-z]+$/);
  assert.notEqual(a, preachedEventId('s1', '2026-03-02', 'Grace Chapel'));
  assert.equal(importEventId('x', undefined, '2026-01-01', null, 'Ann'), 'i' + hashS('x2026-01-01Ann'));
});

test('evFlags keeps prayer_week always, other types only when true, and clean own types', () => {
  assert.deepEqual(evFlags({}), { prayer_week: false });
  assert.deepEqual(evFlags({ prayer_week: true, seminar: false, visit: true, wedding: 'yes', custom_types: [' Youth ', '', 'Youth', 'youth', 4] }),
    { prayer_week: true, visit: true, custom_types: ['Youth', 'youth', '4'] });
  assert.deepEqual(evFlags({ custom_types: ['  '] }), { prayer_week: false });
  const ev = { seminar: true, visit: true, custom_types: ['Youth'] };
  assert.deepEqual(evTypes(ev).map((t) => t.key), ['seminar', 'visit', 'c:Youth']);
  assert.equal(evIcons(ev), '🎓🏠🏷️');
  assert.equal(evNames(ev), 'Seminar, Pastoral/Elder Visit, Youth');
  assert.deepEqual([evIcons({}), evNames({})], ['📖', 'Preaching']);
});

test('planning fields from outside keep only clean values', () => {
  const got = cleanPlanning({
    id: 'e', title: '  Youth \n  rally  ', endDate: '2026-1-5', time: ' 09:30 ', location: 'x'.repeat(130),
    inCharge: '   ', keyInfo: ' line1\r\nline2\rline3 ', other: 1,
  });
  assert.deepEqual(got, { id: 'e', title: 'Youth rally', time: '09:30', location: 'x'.repeat(120), keyInfo: 'line1\nline2\nline3', other: 1 });
  assert.equal(cleanPlanning({ keyInfo: 'k'.repeat(1200), endDate: '2026-01-05' }).keyInfo.length, 1000);
  assert.equal(cleanPlanning({ endDate: ' 2026-01-05 ' }).endDate, '2026-01-05');
});

test('records from storage are repaired field by field', () => {
  assert.equal(repairRecord('sermons', 'text'), null);
  assert.equal(repairRecord('events', [1]), null);
  const s = repairRecord('sermons', { id: 5, title: 42, cats: 'Faith', hymns: ['A', 3, null], preached: [{ church: 'X' }, 'bad'], updated: 'soon', studio: 'x' });
  assert.deepEqual(s, { id: '5', title: '42', cats: [], hymns: ['A', '3'], preached: [{ church: 'X' }] });
  const ev = repairRecord('events', { id: 'e', startDate: '2026-05-03', day_plan: [['a', 1], null], custom_types: null });
  assert.deepEqual(ev, { id: 'e', startDate: '2026-05-03', date: '2026-05-03', day_plan: [['a', '1'], null], custom_types: [] });
  assert.equal(repairRecord('events', { id: 'e', date: '2026-01-01', startDate: '2026-05-03' }).date, '2026-01-01');
  assert.ok(repairRecord('churches', { name: 'no id' }).id, 'a record without an id gets one rather than being lost');
  const good = { id: 'x', title: 'T', cats: ['a'], preached: [], updated: 1 };
  assert.deepEqual(repairRecord('sermons', { ...good }), good, 'valid records are left as they are');
});

// A small library: a planned seminar, a church renamed in lower case, a deleted church.
function library() {
  const sermons = [
    { id: 's1', title: 'Grace', notes: 'n1', hymns: ['H1', 'H2'], preached: [{ church: 'Grace Chapel', date: '2026-03-01' }, { church: '  ', date: '' }, { church: 'Old Hall', date: '' }] },
    { id: 's2', title: 'Hope', notes: 'n2', hymns: ['H2', 'H3'], preached: [] },
    { id: 's3', title: 'Love', preached: [] },
  ];
  const churchList = [{ id: 'c1', name: 'grace chapel ' }, { id: 'c2', name: 'Hilltop' }];
  const seriesList = [{ id: 'sr', title: 'Seminar series', items: [
    { id: 'i1', sermonId: 's1', title: 'Grace' }, { id: 'i2', sermonId: 's2', title: 'Hope' },
    { id: 'i3', sermonId: '', title: '' }, { id: 'i4', sermonId: 'gone', title: 'Gone' },
  ] }];
  const eventList = [
    { id: 'e1', date: '2026-03-01', church_id: 'c1', sermon_id: 's1', children_story_id: 'k1' },
    { id: 'e2', date: '2026-04-01', church_id: 'deleted', sermon_id: 's1' },
    { id: 'e3', date: '2026-05-10', church_id: 'c2', sermon_id: 's2', seminar: true, days: 3, series_id: 'sr', day_plan: [['i1'], ['i2', 'i3', 'nope'], ['i4']] },
    { id: 'e4', date: '2026-06-01', church_id: 'c2', sermon_id: 's3' },
    { id: 'e5', church_id: 'c2', sermon_id: 's3' },
    { id: 'e6', date: '2026-06-01', church_id: 'c2', sermon_id: 's3' },
  ];
  return { sermons, churchList, seriesList, eventList };
}

test('preached history: events first, then stored entries not already shown', () => {
  const L = library();
  rebuild(L);
  const [s1, s2, s3] = L.sermons;
  assert.deepEqual(s1.preached, [
    { church: 'grace chapel ', date: '2026-03-01', eventId: 'e1', storyId: 'k1' },
    { church: 'Hilltop', date: '2026-05-10', eventId: 'e3', storyId: '' },
    { church: 'Old Hall', date: '', legacy: true },
  ], 'the stored Grace Chapel entry matches the event; the deleted church gives nothing');
  assert.deepEqual(s1._raw.length, 3, 'the stored list is kept apart');
  assert.deepEqual(s2.preached.map((e) => e.date), ['2026-05-11'], 'the seminar\'s own sermon is planned on day 2 only');
  assert.deepEqual(s3.preached.map((e) => e.eventId), ['e4'], 'an undated event and a repeat add nothing');
  assert.equal(lastOf(s1).church, 'Hilltop');
  assert.deepEqual(rawOf(s1), { id: 's1', title: 'Grace', notes: 'n1', hymns: ['H1', 'H2'], preached: s1._raw });
});

test('lastOf: the greatest date wins, undated entries count least, ties go to the later entry', () => {
  const cases = [
    [[], undefined],
    [[{ date: '' , church: 'a' }], 'a'],
    [[{ date: '2026-01-01', church: 'a' }, { date: '', church: 'b' }], 'a'],
    [[{ date: '2026-01-01', church: 'a' }, { date: '2026-01-01', church: 'b' }], 'b'],
    [[{ date: '2027-01-01', church: 'a' }, { date: '2026-12-31', church: 'b' }], 'a'],
  ];
  for (const [preached, want] of cases) assert.equal(lastOf({ preached })?.church, want, JSON.stringify(preached));
});

test('day plans: sermons, titles, hymns and notes per day', () => {
  const L = library();
  const look = rebuild(L);
  const sem = L.eventList[2];
  const day = (i) => evDaySermons(sem, i, look).map((x) => (x.sermon ? x.sermon.id : x.title));
  assert.deepEqual([day(0), day(1), day(2)], [['s1'], ['s2', 'Untitled sermon'], ['Gone']]);
  assert.deepEqual(evOcc(sem, look), [{ sermonId: 's1', date: '2026-05-10' }, { sermonId: 's2', date: '2026-05-11' }]);
  assert.equal(evMainTitle(sem, look), 'Hope', 'the own sermon\'s title comes first');
  assert.equal(evMainTitle({ ...sem, sermon_id: '' }, look), 'Grace, Hope +2');
  assert.equal(evMainTitle({ ...sem, title: 'Spring seminar' }, look), 'Spring seminar');
  assert.deepEqual(evDayHymns(sem, 1, look), ['H2', 'H3']);
  assert.deepEqual(evDayHymns({ ...sem, hymns: ['Own'] }, 2, look), ['Own']);
  const two = { ...sem, day_plan: [['i1', 'i2']] };
  assert.equal(evDayNotes(two, 0, look), 'Grace:\nn1\n\nHope:\nn2');
  assert.equal(evDayNotes(L.eventList[0], 0, look), 'n1', 'without a plan the sermon\'s notes');
  assert.equal(evDayNotes({ ...L.eventList[0], notes: 'own' }, 0, look), 'own');
  // A missing series means no plan: only the own sermon, on day 1.
  assert.deepEqual(evOcc({ ...sem, series_id: 'nope' }, look), [{ sermonId: 's2', date: '2026-05-10' }]);
});

test('storyOf falls back to the inline story', () => {
  const find = (id) => (id === 'k1' ? { id: 'k1', title: 'Lost sheep' } : undefined);
  assert.equal(storyOf({ storyId: 'k1', kidsTitle: 'x' }, find).title, 'Lost sheep');
  assert.deepEqual(storyOf({ storyId: 'gone', kidsTitle: 'Zacchaeus', kidsNotes: 'tree' }, find), { id: '', title: 'Zacchaeus', notes: 'tree', link: '', cats: [] });
  assert.equal(storyOf({ storyId: '' }, find), null);
});
