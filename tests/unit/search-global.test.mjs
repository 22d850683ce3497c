import { test } from 'node:test';
import assert from 'node:assert/strict';
import { globalRows, globalView, makeDateTexts, resultCount } from '../../app/library/search/search-global.js';
import { evOcc, evDays, evDayIso, evMainTitle } from '../../app/library/core/model.js';

function library() {
  return {
    churches: [
      { id: 'c1', name: 'Grace Chapel', place: 'Springfield' },
      { id: 'c2', name: 'Hope Church', place: 'Rivertown' },
      { id: 'c3', name: 'Quiet Hall', place: '' },
    ],
    stories: [
      { id: 'st1', title: 'Lost Sheep', notes: 'cotton', cats: ['Lost'] },
      { id: 'st2', title: 'Noah', notes: 'ark', cats: [] },
    ],
    series: [{ id: 'sr1', title: 'Fruit of the Spirit', theme: 'character', items: [{ id: 'x', sermonId: 's3' }] }],
    sermons: [
      { id: 's1', title: 'Amazing Grace', scripture: 'Ephesians 2:1-10 and a very long tail of verses that goes on', hymns: ['Rock of Ages'] },
      { id: 's2', title: 'The Flood', scripture: 'Genesis 6', notes: 'rainbow' },
      { id: 's3', title: 'Love', scripture: '1 Cor 13', cats: ['Love'] },
      { id: 's4', title: 'Unused', scripture: '' },
    ],
    events: [
      { id: 'e1', date: '2026-03-01', church_id: 'c1', sermon_id: 's1', children_story_id: 'st1' },
      { id: 'e2', date: '2026-03-29', church_id: 'c2', sermon_id: 's2' },
      { id: 'e3', date: '2026-04-12', church_id: 'c2', sermon_id: 's1', children_story_id: 'st2' },
      { id: 'e4', date: '2026-02-26', days: 5, prayer_week: true, church_id: 'c1', title: 'Prayer Week',
        series_id: 'sr1', day_plan: [[], ['x']] },
      { id: 'e5', date: '2026-03-10', visit: true, church_id: '', visit_info: { who: 'Ann Lee', address: '4 Elm St', reason: 'hospital '.repeat(10).trim() } },
      { id: 'e6', date: '', church_id: 'c3', sermon_id: 's2' },
    ],
  };
}

// the library's own event operations; e4 runs five days and preaches s3 on day 2
function helpersFor(lib) {
  const by = (list) => (id) => list.find((r) => r.id === id);
  const look = { sermon: by(lib.sermons), series: by(lib.series), church: by(lib.churches) };
  return {
    occ: (ev) => evOcc(ev, look), days: evDays, dayIso: evDayIso, mainTitle: (ev) => evMainTitle(ev, look),
    fmtDate: (iso) => iso || 'No date',
  };
}
const helpers = helpersFor(library());

const ids = (rows) => rows.map((r) => `${r.type}:${r.id}`);

test('a month finds its events with their sermons, stories and churches', () => {
  const rows = globalRows('2026-03', library(), helpers);
  assert.deepEqual(ids(rows), [
    // e4 starts in February but runs into March
    'event:e1', 'event:e2', 'event:e4', 'event:e5',
    'sermon:s1', 'sermon:s2', 'sermon:s3', 'story:st1', 'church:c1', 'church:c2',
  ]);
});

test('what each kind of record is found by', () => {
  const cases = [
    ['springfield', ['event:e1', 'event:e4', 'sermon:s1', 'sermon:s3', 'story:st1', 'church:c1']],
    ['rock ages', ['event:e1', 'event:e3', 'sermon:s1', 'story:st1', 'story:st2', 'church:c1', 'church:c2']],
    ['ark', ['event:e3', 'sermon:s1', 'story:st2', 'church:c2']],
    ['fruit', ['event:e4', 'sermon:s3', 'church:c1']],
    ['character', ['event:e4', 'sermon:s3', 'church:c1']],
    ['pastoral visit', ['event:e5']],
    ['ann elm', ['event:e5']],
    ['undated', ['event:e6', 'sermon:s2', 'church:c3']],
    ['quiet', ['event:e6', 'sermon:s2', 'church:c3']],
    ['unused', ['sermon:s4']],
    ['nothing-like-this', []],
    ['', []],
    ['(', []],
  ];
  for (const [q, want] of cases) assert.deepEqual(ids(globalRows(q, library(), helpers)), want, q);
});

test('rows carry their titles and information lines', () => {
  const rows = globalRows('2026', library(), helpers);
  const by = (key) => rows.find((r) => `${r.type}:${r.id}` === key);
  assert.deepEqual([by('event:e1').title, by('event:e1').info], ['Amazing Grace', '2026-03-01 · ⛪ Grace Chapel · 🌈 Lost Sheep']);
  assert.deepEqual([by('event:e2').info], ['2026-03-29 · ⛪ Hope Church · 🌈 no story']);
  assert.deepEqual([by('event:e4').title, by('event:e4').info],
    ['Prayer Week', '2026-02-26 – 2026-03-02 (5 days) · ⛪ Grace Chapel · 🌈 no story']);
  assert.deepEqual([by('event:e5').title, by('event:e5').info],
    ['🏠 Visit: Ann Lee', '2026-03-10 · 📍 4 Elm St · ' + 'hospital '.repeat(10).slice(0, 60)]);
  assert.equal(by('sermon:s1').info, '2 events · last 2026-04-12 · Ephesians 2:1-10 and a very long tail of verses th');
  assert.equal(by('sermon:s1').date, '2026-04-12');
  assert.equal(by('sermon:s2').info, '2 events · last 2026-03-29 · Genesis 6');
  assert.equal(by('sermon:s3').info, '1 event · last 2026-02-27 · 1 Cor 13');
  assert.equal(by('story:st1').info, 'Used in 1 event · last 2026-03-01');
  assert.equal(by('church:c2').info, '2 events · last 2026-04-12');
  const none = globalRows('quiet', library(), helpers);
  assert.deepEqual(none.find((r) => r.id === 'e6').info, 'No date · ⛪ Quiet Hall · 🌈 no story');
  const lib = library();
  lib.events.push({ id: 'e7', date: '2026-05-05', church_id: 'gone' });
  assert.deepEqual(globalRows('2026-05-05', lib, helpers).map((r) => [r.title, r.info]),
    [['No sermon set', '2026-05-05 · ⛪ ? · 🌈 no story']]);
  assert.equal(resultCount(1), '1 result');
  assert.equal(resultCount(0), '0 results');
});

test('show and sort', () => {
  const rows = globalRows('2026', library(), helpers);
  const v = (show, sort) => ids(globalView(rows, show, sort));
  assert.deepEqual(v('sermon', 'new'), ['sermon:s1', 'sermon:s2', 'sermon:s3']);
  assert.deepEqual(v('event', 'old'), ['event:e4', 'event:e1', 'event:e5', 'event:e2', 'event:e3']);
  assert.deepEqual(v('event', 'new'), ['event:e3', 'event:e2', 'event:e5', 'event:e1', 'event:e4']);
  assert.deepEqual(v('all', 'type').slice(0, 6), ['event:e3', 'event:e2', 'event:e5', 'event:e1', 'event:e4', 'sermon:s1']);
  assert.deepEqual(v('story', 'az'), ['story:st1', 'story:st2']);
  const undated = globalRows('quiet', library(), helpers);
  assert.deepEqual(ids(globalView(undated, 'all', 'old')), ['sermon:s2', 'event:e6', 'church:c3']);
  assert.deepEqual(ids(globalView(undated, 'all', 'new')), ['sermon:s2', 'event:e6', 'church:c3']);
});

test('long date texts are cached per date and per date format', () => {
  let format = 'uk', calls = 0;
  const dt = makeDateTexts(() => format, (iso) => { calls++; return format === 'uk' ? '1 Mar 2026' : 'Mar 1, 2026'; },
    () => 'Sunday, March 1, 2026');
  assert.equal(dt('2026-03-01'), '2026-03-01 1 mar 2026 sunday, march 1, 2026');
  dt('2026-03-01');
  assert.equal(calls, 1);
  format = 'us';
  assert.equal(dt('2026-03-01'), '2026-03-01 mar 1, 2026 sunday, march 1, 2026');
  dt.clear();
  assert.equal(dt.size(), 0);
  assert.equal(dt(''), 'no date undated');
  // the long form finds events by weekday and month name, on any day of their run
  const long = (iso) => new Date(iso + 'T12:00:00Z').toLocaleDateString('en-GB',
    { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric', timeZone: 'UTC' });
  const real = makeDateTexts(() => 'uk', (iso) => iso, long);
  const events = (q) => ids(globalRows(q, library(), { ...helpers, dateText: real })).filter((k) => k.startsWith('event'));
  assert.deepEqual(events('sunday, 1 march'), ['event:e1', 'event:e4']);
  assert.deepEqual(events('march 2026'), ['event:e1', 'event:e2', 'event:e4', 'event:e5']);
  assert.deepEqual(events('monday, 2 march'), ['event:e4']);
});
