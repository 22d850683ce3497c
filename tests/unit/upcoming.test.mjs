import { test } from 'node:test';
import assert from 'node:assert/strict';
import { upcomingRows, tabOf, countLine, nothingToPrint, planPrint } from '../../app/library/upcoming/upcoming-core.js';

const TODAY = '2027-03-10';
const churches = new Map([['c1', 'Grace Chapel'], ['c2', 'Anchor Church']]);
const sermons = new Map([['s1', { id: 's1', title: 'Living Water' }]]);
const look = { sermon: (id) => sermons.get(id), series: () => undefined, church: () => undefined };

const events = [
  { id: 'past', date: '2027-03-01', church_id: 'c1', sermon_id: 's1' },
  { id: 'pw', date: '2027-03-08', church_id: 'c2', prayer_week: true, days: 5 },       // runs into today
  { id: 'e2', date: '2027-03-14', church_id: 'c1', sermon_id: 's1', children_story_id: 'k1' },
  { id: 'e1', date: '2027-03-14', church_id: 'c2', title: 'Harvest' },
  { id: 'v1', date: '2027-03-12', visit: true, visit_info: { who: 'Ann Lee', address: '1 Main St', contact: '555' } },
  { id: 'v2', date: '2027-03-20', visit: true, visit_info: { who: 'Bob', reason: 'Hospital' } },
  { id: 'nodate', church_id: 'c1' },
];
const churchEvents = [
  { id: 'ce1', date: '2027-03-14', time: '18:00', title: 'Youth Night', location: 'Hall', inCharge: 'Tim' },
  { id: 'ce2', date: '2027-03-05', endDate: '2027-03-11', title: '', private: true },
  { id: 'ce3', date: '2027-03-02', title: 'Over' },
];

const rows = upcomingRows({
  events, churchEvents, today: TODAY, look,
  churchName: (ev) => churches.get(ev.church_id) || '',
  storyTitle: (id) => (id === 'k1' ? 'The Lost Sheep' : ''),
  fmt: (iso) => iso.slice(5),
});
const cells = (tab) => rows[tab].map((r) => r.cells);

test('the rows of each tab', () => {
  assert.deepEqual(cells('p'), [
    ['03-08 – 03-12', 'Anchor Church', 'Prayer Week', '-'],
    ['03-14', 'Anchor Church', 'Harvest', '-'],
    ['03-14', 'Grace Chapel', 'Living Water', 'The Lost Sheep'],
  ]);
  assert.deepEqual(cells('v'), [
    ['03-12', 'Ann Lee', 'Pastoral/Elder Visit', '1 Main St · 555'],
    ['03-20', 'Bob', 'Hospital', '-'],
  ]);
  assert.deepEqual(cells('c'), [
    ['03-05 – 03-11', '🔒 Event', '-', '-'],
    ['03-14', 'Youth Night', '18:00 · Hall', 'Tim'],
  ]);
  // by date, then time: a preaching event has none and comes first on its day
  assert.deepEqual(cells('a'), [
    ['03-05 – 03-11', 'Church event', 'Event', '-'],
    ['03-08 – 03-12', 'Preaching', 'Prayer Week', 'Anchor Church'],
    ['03-14', 'Preaching', 'Harvest', 'Anchor Church'],
    ['03-14', 'Preaching', 'Living Water', 'Grace Chapel'],
    ['03-14', 'Church event', 'Youth Night', '18:00 · Hall'],
  ]);
  assert.deepEqual(rows.p[2].ev, { id: 'e2', date: '2027-03-14' });
  assert.equal(rows.c[1].ce, 'ce1');
});

test('tabs, count lines and print texts', () => {
  for (const [asked, on, want] of [['Church', true, 'c'], ['Church', false, 'p'], ['All', true, 'a'], ['a', false, 'p'], ['v', false, 'v'], [undefined, true, 'p'], ['Preaching', true, 'p']]) {
    assert.equal(tabOf(asked, on), want, `${asked} ${on}`);
  }
  assert.equal(countLine('p', 1), '1 upcoming event, from today onward (tap one to open it)');
  assert.equal(countLine('v', 2), '2 upcoming visits, from today onward (tap one to open it)');
  assert.equal(countLine('c', 3), '3 upcoming church events, from today onward (tap one to open it)');
  assert.equal(nothingToPrint('c'), 'There are no upcoming church events to print.');
  assert.equal(nothingToPrint('v'), 'There are no upcoming visits to print.');
  const p = planPrint('c', rows.c, TODAY, '10 March 2027');
  assert.deepEqual([p.title, p.sub, p.file], ['Church Events', 'Upcoming church events · printed 10 March 2027 · 2 events', 'church-events-2027-03-10.pdf']);
  assert.deepEqual(p.rows[0], ['03-05 – 03-11', '(Private) Event', '-', '-']);
  assert.equal(planPrint('v', rows.v.slice(0, 1), TODAY, 'x').sub, 'Upcoming Pastoral/Elder Visits · printed x · 1 event');
  assert.equal(planPrint('a', [], TODAY, 'x').file, 'upcoming-events-2027-03-10.pdf');
});
