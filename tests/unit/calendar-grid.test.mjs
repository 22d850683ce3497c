import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  monthGrid, shiftMonth, placeEvents, placeChurchEvents, fullCalendar, effectiveView, readColors, chipLook, hueOf,
  chipTexts, noteLine, rowHeight, rowGrowth, upcomingItems, mergedSource, churchDays,
} from '../../app/library/calendar/calendar-logic.js';

test('month grids start on a Sunday and have as many rows as the month needs', () => {
  const cases = [
    // [year, month index, rows, first cell, last cell]
    [2026, 7, 6, '2026-07-26', '2026-09-05'], // August 2026: the 1st is a Saturday, 31 days
    [2026, 1, 4, '2026-02-01', '2026-02-28'], // February 2026: starts on a Sunday, 28 days
    [2024, 1, 5, '2024-01-28', '2024-03-02'], // leap February starting on a Thursday
    [2026, 3, 5, '2026-03-29', '2026-05-02'], // April 2026
    [2027, 0, 6, '2026-12-27', '2027-02-06'], // January 2027 starts on a Friday, 31 days
  ];
  for (const [y, m0, rows, first, last] of cases) {
    const g = monthGrid(y, m0);
    assert.equal(g.rows, rows, `${y}-${m0 + 1} rows`);
    assert.equal(g.cells.length, rows * 7);
    assert.equal(g.cells[0].iso, first);
    assert.equal(g.cells.at(-1).iso, last);
    assert.equal(g.cells.filter((c) => c.inMonth).length, new Date(Date.UTC(y, m0 + 1, 0)).getUTCDate());
    assert.equal(g.cells.find((c) => c.inMonth).day, 1);
  }
  assert.deepEqual(shiftMonth(2026, 11, 1), { y: 2027, m0: 0 });
  assert.deepEqual(shiftMonth(2026, 0, -1), { y: 2025, m0: 11 });
});

test('a multi-day event keeps its slot: multi-day first, then start date, then id; other days keep list order', () => {
  const events = [
    { id: 'b', date: '2026-03-03' },
    { id: 'z', date: '2026-03-02', prayer_week: true, days: 3 },
    { id: 'a', date: '2026-03-03' },
    { id: 'y', date: '2026-03-03', seminar: true, endDate: '2026-03-04' },
    { id: 'c', date: '2026-03-10' },
    { id: 'd', date: '2026-03-10' },
    { id: 'x', date: '2026-03-01', communion: true, endDate: '2026-03-03' },
  ];
  const by = placeEvents(events, '2026-03-01', '2026-04-04');
  const ids = (d) => (by.get(d) || []).map((e) => e.id);
  assert.deepEqual(ids('2026-03-01'), ['x']);
  assert.deepEqual(ids('2026-03-02'), ['x', 'z']);
  assert.deepEqual(ids('2026-03-03'), ['x', 'z', 'y', 'a', 'b']);
  assert.deepEqual(ids('2026-03-04'), ['z', 'y'], 'the prayer week stays above the seminar');
  assert.deepEqual(ids('2026-03-10'), ['c', 'd'], 'single events keep list order');
});

test('a run across the month boundary shows its days on both grids, and undated events none', () => {
  const sem = { id: 's', date: '2026-04-30', seminar: true, days: 4 };
  const may = monthGrid(2026, 4); // starts Sunday 26 April
  const by = placeEvents([sem, { id: 'u' }, { id: 'bad', date: '3 May' }], may.start, may.end);
  assert.deepEqual([...by.keys()], ['2026-04-30', '2026-05-01', '2026-05-02', '2026-05-03']);
  const june = monthGrid(2026, 5); // starts Sunday 31 May
  assert.equal(placeEvents([sem], june.start, june.end).size, 0);
});

test('church events follow the preaching events, sorted by date and time, over at most 31 days', () => {
  const by = placeEvents([{ id: 'p', date: '2026-01-30' }], '2026-01-25', '2026-03-07');
  placeChurchEvents(by, [
    { id: 'late', date: '2026-01-30', time: '19:00' },
    { id: 'none', date: '2026-01-30' },
    { id: 'early', date: '2026-01-30', time: '08:00' },
    { id: 'long', date: '2026-01-30', endDate: '2026-03-05' },
  ], '2026-01-25', '2026-03-07');
  assert.deepEqual(by.get('2026-01-30').map((x) => x.id || x.ce.id), ['p', 'early', 'late', 'none', 'long']);
  assert.equal(churchDays({ date: '2026-01-30', endDate: '2026-03-05' }).at(-1), '2026-03-01');
  assert.equal(by.get('2026-03-01').length, 1);
  assert.equal(by.get('2026-03-02'), undefined);
});

test('calendar type and the effective view', () => {
  const some = JSON.stringify({ v: 1, events: [{ id: 'ce_1', date: '2026-01-01' }] });
  const cases = [
    // [stored type, church data, module present, stored view, effective view]
    ['1', '', true, 'c', 'c'],
    ['1', '', true, 'x', 'b'],
    ['1', '', true, null, 'b'],
    ['0', some, true, 'c', 'p'], // preaching calendar: never church events, whatever view is stored
    [null, some, true, 'c', 'c'], // nothing stored: on because church events exist
    [null, '{"v":1,"events":[]}', true, 'c', 'p'],
    [null, 'not json', true, 'b', 'p'],
    ['1', '', false, 'c', 'p'], // no church events module
  ];
  for (const [type, data, mod, view, want] of cases) {
    assert.equal(effectiveView(fullCalendar(type, data), mod, view), want, JSON.stringify([type, data, mod, view]));
  }
});

test('chip colours: the first coloured type fills, later ones add dots; otherwise visits teal, prayer weeks blue, edges from the church', () => {
  const colors = readColors(JSON.stringify({ baptism: '#2D9CDB', 'c:youth': '#112233', seminar: 'blue', wedding: '#12345', funeral: 7 }));
  assert.deepEqual(colors, { baptism: '#2d9cdb', 'c:youth': '#112233' }, 'wrong entries are ignored one by one');
  assert.deepEqual(readColors('{oops'), {});
  assert.deepEqual(readColors('[1]'), {});

  const look = (ev) => chipLook(ev, colors, 'Grace Chapel');
  // built-in types come before own types
  assert.deepEqual(look({ custom_types: ['Youth'], baptism: true }), { fill: '#2d9cdb', edge: '#2d9cdb', dots: ['#112233'], hue: hueOf('Grace Chapel') });
  assert.deepEqual(look({ custom_types: ['YOUTH'] }).fill, '#112233', 'own types are looked up in lower case');
  assert.deepEqual(look({ visit: true }), { fill: '#2f8f7a', edge: '#2f8f7a', dots: [], hue: hueOf('Grace Chapel') });
  assert.deepEqual(look({ visit: true, baptism: true }).fill, '#2d9cdb', 'a type colour wins over the visit colour');
  assert.deepEqual(look({ prayer_week: true }), { fill: '#4a7fb5', edge: null, dots: [], hue: hueOf('Grace Chapel') });
  assert.deepEqual(look({ communion: true }), { fill: null, edge: null, dots: [], hue: hueOf('Grace Chapel') });

  let h = 0;
  for (const ch of 'Grace Chapel') h = (h * 31 + ch.charCodeAt(0)) % 360;
  assert.equal(hueOf('Grace Chapel'), h);
  assert.equal(hueOf(''), 0);
});

test('chip texts: day of a run, church line, title, person cut at 16, tooltip lines', () => {
  const ev = {
    id: 'e', date: '2026-03-01', seminar: true, days: 3, title: 'Spring Seminar', time: 'after lunch', location: 'Hall',
    inCharge: 'Pastor Johannes Smith', keyInfo: 'Bring chairs\nKey at office' + 'x'.repeat(200),
  };
  const t = chipTexts(ev, { church: 'Grace', mainTitle: 'Spring Seminar', sermonTitle: 'The Vine', pos: { i: 1, n: 3 } });
  assert.equal(t.day, 'Day 2/3');
  assert.equal(t.line1, '⛪ Grace');
  assert.equal(t.line2, 'Spring Seminar');
  assert.equal(t.person, 'Pastor Johannes…');
  assert.equal(t.pin, true);
  const lines = t.tip.split('\n');
  assert.equal(lines[0], 'Day 2 of 3 · Seminar · Grace · Spring Seminar');
  assert.equal(lines[1], '📜 The Vine');
  assert.equal(lines[2], '🕐 after lunch', 'a time that is not HH:MM shows as typed');
  assert.equal(lines[4], '👤 In charge: Pastor Johannes Smith');
  assert.equal(lines[5], '📌 ' + ev.keyInfo.slice(0, 160).replace('\n', ' · ') + '…', 'the first 160 characters, line breaks as " · "');

  const plain = chipTexts({ id: 'p', date: '2026-03-01', inCharge: 'Ann Lee Marshall' }, { church: '', mainTitle: '' });
  assert.equal(plain.line1, 'No church');
  assert.equal(plain.line2, 'Event');
  assert.equal(plain.person, 'Ann Lee Marshall', 'sixteen characters are not cut');
  assert.equal(plain.tip, 'No church · Event\n👤 In charge: Ann Lee Marshall');

  const visit = chipTexts({ id: 'v', visit: true, visit_info: { who: 'Ann', reason: '', address: '5 Elm St' } }, {});
  assert.deepEqual([visit.line1, visit.line2, visit.tip], ['🏠 Ann', 'Pastoral/Elder Visit', 'Pastoral/Elder Visit · Ann · 5 Elm St']);
});

test('the note line', () => {
  assert.equal(noteLine('c', { church: 0, events: 5 }).text, 'No church events yet. Tap “Add Event” and choose “Church event”.');
  assert.equal(noteLine('c', { church: 2, undated: 3, events: 5 }).text, '');
  assert.equal(noteLine('b', { events: 0 }).text, 'No events yet. Tap “Add Event” to put your first sermon on the calendar.');
  assert.deepEqual(noteLine('p', { events: 4, undated: 1 }), { text: '1 event without a date', undated: 1 });
  assert.deepEqual(noteLine('p', { events: 4, undated: 2 }), { text: '2 events without a date', undated: 2 });
  assert.equal(noteLine('p', { events: 4 }).text, '');
});

test('row heights share the window and keep a minimum that grows with the text size', () => {
  const base = { winH: 900, winW: 1400, gridTop: 150, noteH: 20, bottomPad: 32, headH: 30, rows: 5, fs: 1 };
  // 900 - 150 - 30 - 24 - 32 - 30 - 30 = 604, / 5
  assert.equal(rowHeight(base), 120);
  assert.equal(rowHeight({ ...base, noteH: 0 }), 126);
  assert.equal(rowHeight({ ...base, winH: 400 }), 72);
  assert.equal(rowHeight({ ...base, winH: 400, winW: 600 }), 78);
  assert.equal(rowHeight({ ...base, winH: 400, fs: 1.5 }), 108);
  assert.equal(rowHeight({ ...base, winH: 400, fs: 0.85 }), 72, 'smaller text keeps the plain minimum');
  assert.equal(rowGrowth([{ short: 0, chips: 2 }]), 0);
  assert.equal(rowGrowth([{ short: 4, chips: 2 }, { short: 7, chips: 1 }, { short: 3, chips: 3 }]), 11);
});

test('upcoming: four events still running today, by date then church; church events by view', () => {
  const church = { c1: 'Zion', c2: 'Bethel' };
  const events = [
    { id: 'past', date: '2026-03-01', church_id: 'c1' },
    { id: 'run', date: '2026-03-08', seminar: true, days: 5, church_id: 'c1' }, // ends 12 March
    { id: 'z', date: '2026-03-15', church_id: 'c1', time: '18:00' },
    { id: 'b', date: '2026-03-15', church_id: 'c2', time: '09:00' },
    { id: 'nodate', church_id: 'c2' },
    { id: 'later', date: '2026-04-01', church_id: 'c2' },
    { id: 'latest', date: '2026-05-01', church_id: 'c2' },
  ];
  const ces = [{ id: 'ce1', date: '2026-03-15', time: '12:00' }, { id: 'ce0', date: '2026-03-01', endDate: '2026-03-11' }, { id: 'old', date: '2026-03-01' }];
  const ids = (view) => upcomingItems({ events, churchEvents: ces, view, today: '2026-03-10', churchOf: (ev) => church[ev.church_id] || '' })
    .map((x) => (x.ev || x.ce).id);
  assert.deepEqual(ids('p'), ['run', 'b', 'z', 'later']);
  assert.deepEqual(ids('c'), ['ce0', 'ce1']);
  assert.deepEqual(ids('b'), ['ce0', 'run', 'b', 'ce1']);
});

test('the merged Period Image source lists church events and dated preaching events that are not visits', () => {
  const src = mergedSource(
    { events: () => [{ id: 'ce', date: '2026-01-02', title: 'Picnic' }], names: () => ['youth team', 'Ann'] },
    [
      { id: 'p', date: '2026-01-05', seminar: true, days: 2, inCharge: 'Youth Team; Bob', church_id: 'c1' },
      { id: 'v', date: '2026-01-06', visit: true },
      { id: 'u' },
      { id: 'q', date: '2026-01-07', communion: true },
    ],
    (ev) => (ev.id === 'p' ? 'Revival' : ''),
  );
  assert.deepEqual(src.events().map((e) => [e.id, e.endDate, e.title, e.type]), [
    ['ce', undefined, 'Picnic', undefined], ['p', '2026-01-06', 'Revival', 'Other'], ['q', '', 'Communion', 'Other'],
  ]);
  assert.deepEqual(src.names(), ['Ann', 'Bob', 'youth team']);
});
