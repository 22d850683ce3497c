import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  buildLookups, filterSermons, filterChoices, filterChips, emptyFilters, advancedCount, anyFilter,
  seriesKey, seriesNames, inSeries, seriesTitlesBySermon, sermonText,
} from '../../app/library/search/search-core.js';

const TODAY = '2026-06-15';

function library() {
  const churches = [
    { id: 'c1', name: 'Grace Chapel', place: 'Springfield' },
    { id: 'c2', name: 'Hope Church', place: 'Rivertown' },
  ];
  const stories = [
    { id: 'st1', title: 'Lost Sheep', notes: 'cotton ball props', cats: ['Lost'] },
    { id: 'st2', title: 'David and Goliath', notes: 'slingshot', cats: [] },
    { id: 'st3', title: 'Zacchaeus', notes: 'sycamore tree', cats: [] },
  ];
  const series = [
    { id: 'sr1', title: 'Advent  Hope', items: [{ id: 'i1', sermonId: 's2' }, { id: 'i2', sermonId: '' }] },
  ];
  const sermons = [
    { id: 's1', title: 'Amazing Grace', scripture: 'Romans 8:18-39', cats: ['Grace'], series: ['Lent 2026'],
      storyId: 'st1', hymns: ['Amazing Grace'], notes: 'bring bulletin', sstat: 'ready',
      preached: [{ church: 'Grace Chapel', date: '2026-03-01', eventId: 'e1', storyId: 'st2' }] },
    { id: 's2', title: 'Waiting', scripture: 'Isaiah 40:31; Romans 8', cats: ['hope'], series: [],
      preached: [{ church: 'Hope Church', date: '2026-12-20', eventId: 'e2' }] },
    { id: 's3', title: 'Not Yet', scripture: 'Romans 9', cats: ['Hope'], sstat: 'archived', preached: [] },
    { id: 's4', title: 'On the Mount', scripture: 'Sermon on the Mount', sstat: 'revise', kidsTitle: 'Salt and light',
      preached: [{ church: 'Grace Chapel', date: '', legacy: true }, { church: 'Hope Church', date: '2025-06-01', eventId: 'e3', storyId: 'st3' }] },
    { id: 's5', title: 'Love', scripture: '1 Cor 13', sstat: 'weird', preached: [] },
  ];
  const events = [
    { id: 'e1', date: '2026-03-01', church_id: 'c1', sermon_id: 's1', children_story_id: 'st2',
      hymns: ['Be Thou My Vision'], notes: 'communion service' },
    { id: 'e2', date: '2026-12-20', church_id: 'c2', sermon_id: 's2' },
    { id: 'e3', date: '2025-06-01', church_id: 'c2', sermon_id: 's4', children_story_id: 'st3' },
    // a seminar whose day plan preaches s5 on its second day
    { id: 'e4', date: '2026-05-01', church_id: 'c2', sermon_id: '', notes: 'tent meeting' },
  ];
  return { churches, stories, series, sermons, events };
}

const occ = (ev) => (ev.id === 'e4' ? [{ sermonId: 's5', date: '2026-05-02' }]
  : ev.date && ev.sermon_id ? [{ sermonId: ev.sermon_id, date: ev.date }] : []);

function run(query, filters = {}, manuscripts) {
  const lib = library();
  const ctx = buildLookups(lib, { occ });
  return filterSermons(lib.sermons, { query, filters: { ...emptyFilters(), ...filters }, ctx, today: TODAY, manuscripts })
    .map((s) => s.id);
}

test('quick search finds a sermon by every text it carries', () => {
  const cases = [
    ['grace', ['s1', 's4']],               // title; church of a history entry
    ['springfield', ['s1', 's4']],         // the place of a church it was preached at
    ['goliath', ['s1']],                   // story of its event
    ['cotton', ['s1']],                    // notes of its own story
    ['zacchaeus', ['s4']],                 // story of a history entry
    ['salt light', ['s4']],                // older inline story
    ['vision', ['s1']],                    // hymns of an event that preaches it
    ['communion', ['s1']],                 // notes of that event
    ['tent', ['s5']],                      // notes of an event whose plan preaches it
    ['advent', ['s2']],                    // Series-page series holding it
    ['lent 2026', ['s1']],                 // its own series tag
    ['corinthians', ['s5']],               // recognised book of "1 Cor 13"
    ['romans', ['s1', 's2', 's3']],
    ['grace bulletin', ['s1']],
    ['GRACE, chapel;springfield', ['s1', 's4']],
    ['(', []], ['[a', []], ['', ['s1', 's2', 's3', 's4', 's5']],
  ];
  for (const [q, want] of cases) assert.deepEqual(run(q), want, q);
});

test('manuscript text counts only when the manuscripts are given', () => {
  const ms = new Map([['s3', 'the potter and the clay'], ['s5', 'patient and kind']]);
  assert.deepEqual(run('potter'), []);
  assert.deepEqual(run('potter', {}, ms), ['s3']);
  // words may come partly from the manuscript and partly from the record
  assert.deepEqual(run('kind love', {}, ms), ['s5']);
});

test('each filter on its own', () => {
  const cases = [
    [{ church: 'Grace Chapel' }, ['s1', 's4']],
    [{ church: 'grace chapel' }, []],
    [{ topic: 'Hope' }, ['s2', 's3']],
    [{ topic: 'grace' }, ['s1']],
    [{ series: 'advent hope' }, ['s2']],
    [{ series: 'LENT   2026' }, ['s1']],
    [{ book: 'Romans' }, ['s1', 's2', 's3']],
    [{ book: '1 Corinthians' }, ['s5']],
    [{ book: 'sermon on the mount' }, ['s4']],
    [{ passage: 'Romans 8:28' }, ['s1', 's2']],
    [{ passage: 'Rom 9, 8:1' }, ['s2', 's3']],
    [{ passage: 'mount' }, ['s4']],
    [{ passage: 'MOUNT' }, ['s4']],
    [{ passage: '40:31' }, ['s2']],
    [{ preach: 'not' }, ['s3', 's5']],
    [{ preach: 'done' }, ['s1', 's4']],
    [{ preach: 'sched' }, ['s2']],
    [{ status: 'progress' }, ['s2', 's5']],
    [{ status: 'ready' }, ['s1']],
    [{ status: 'revise' }, ['s4']],
    [{ status: 'archived' }, ['s3']],
    [{ year: '2026' }, ['s1', 's2']],
    [{ year: '2025' }, ['s4']],
    [{ from: '2026-03-01', to: '2026-03-01' }, ['s1']],
    [{ from: '2026-04-01' }, ['s2']],
    [{ to: '2025-12-31' }, ['s4']],
  ];
  for (const [f, want] of cases) assert.deepEqual(run('', f), want, JSON.stringify(f));
});

test('filters combine, and the church filter turns round for "Not yet preached"', () => {
  const cases = [
    [{ church: 'Grace Chapel', preach: 'not' }, ['s2', 's3', 's5']],
    [{ church: 'Hope Church', preach: 'not' }, ['s1', 's3', 's5']],
    [{ church: 'Hope Church', year: '2025' }, ['s4']],
    [{ church: 'Grace Chapel', preach: 'done', status: 'revise' }, ['s4']],
    [{ topic: 'Hope', book: 'Romans', passage: 'Romans 9:5' }, ['s3']],
    // year, from and to must hold for one and the same entry
    [{ year: '2026', to: '2026-06-01' }, ['s1']],
    [{ year: '2025', from: '2026-01-01' }, []],
    [{ year: '2026', from: '2026-01-01', to: '2026-06-30', church: 'Hope Church' }, []],
  ];
  for (const [f, want] of cases) assert.deepEqual(run('', f), want, JSON.stringify(f));
  assert.deepEqual(run('grace', { preach: 'done', status: 'ready' }), ['s1']);
});

test('drop-down choices: order, one per name, chosen values kept', () => {
  const lib = library();
  lib.churches.push({ id: 'c3', name: 'apple Hall' }, { id: 'c4', name: 'Zion' });
  const ctx = buildLookups(lib, { occ });
  const c = filterChoices(lib.sermons, ctx);
  assert.deepEqual(c.churches, ['Grace Chapel', 'Hope Church', 'Zion', 'apple Hall']);
  assert.deepEqual(c.topics, ['Grace', 'hope']);
  assert.deepEqual(c.series, ['Advent Hope', 'Lent 2026']);
  assert.deepEqual(c.books, ['Isaiah', 'Romans', '1 Corinthians', 'sermon on the mount']);
  assert.deepEqual(c.years, ['2026', '2025']);
  assert.equal(c.seriesGone, false);

  const kept = filterChoices(lib.sermons, ctx, { ...emptyFilters(), book: 'Jude', year: '2019', series: 'Gone Away' });
  assert.deepEqual(kept.books, ['Jude', 'Isaiah', 'Romans', '1 Corinthians', 'sermon on the mount']);
  assert.deepEqual(kept.years, ['2019', '2026', '2025']);
  assert.equal(kept.seriesGone, true);
  assert.equal(filterChoices(lib.sermons, ctx, { ...emptyFilters(), series: 'ADVENT HOPE' }).seriesGone, false);
});

test('series names: one per key, the Series-page title wins', () => {
  const sermons = [{ id: 'a', series: ['advent hope', 'Easter'] }, { id: 'b', series: ['  easter  '] }];
  const list = [{ id: 'x', title: 'Advent   Hope', items: [{ sermonId: 'c' }] }];
  assert.deepEqual(seriesNames(sermons, list), ['Advent Hope', 'Easter']);
  assert.equal(seriesKey('  Advent \t Hope '), 'advent hope');
  const titles = seriesTitlesBySermon(list);
  assert.equal(inSeries({ id: 'c', series: [] }, 'advent hope', titles), true);
  assert.equal(inSeries({ id: 'a', series: ['Advent Hope'] }, 'advent  HOPE', titles), true);
  assert.equal(inSeries({ id: 'b', series: ['Easter'] }, 'advent hope', titles), false);
});

test('chips: fixed order, option texts, short dates', () => {
  const f = { ...emptyFilters(), to: '2026-03-09', from: '2026-03-01', year: '2026', status: 'revise',
    preach: 'sched', passage: ' Romans 8:28 ', book: 'Romans', series: 'Advent Hope', topic: 'Grace', church: 'Grace Chapel' };
  assert.deepEqual(filterChips(f, { fmtDay: (d) => `<${d}>` }).map((c) => c.text), [
    'Church: Grace Chapel', 'Topic: Grace', 'Series: Advent Hope', 'Book: Romans', 'Passage: Romans 8:28',
    'Preaching: Scheduled (upcoming)', 'Status: Needs Revision', 'Year: 2026', 'From: <2026-03-01>', 'To: <2026-03-09>',
  ]);
  assert.deepEqual(filterChips({ ...emptyFilters(), preach: 'not' }), [{ key: 'preach', text: 'Preaching: Not yet preached' }]);
  assert.deepEqual(filterChips(emptyFilters()), []);
  assert.equal(advancedCount(f), 7);
  assert.equal(advancedCount({ ...emptyFilters(), church: 'x', topic: 'y', series: 'z' }), 0);
  assert.equal(anyFilter(emptyFilters()), false);
  assert.equal(anyFilter({ ...emptyFilters(), to: '2026-01-01' }), true);
  assert.deepEqual(filterChips({ ...emptyFilters(), from: '2026-01-02' }, { fmtDay: (d) => `<${d}>` })[0].text, 'From: <2026-01-02>');
});

test('the search text is built once per redraw and holds no stray "undefined"', () => {
  const lib = library();
  const ctx = buildLookups(lib, { occ });
  const t = sermonText(lib.sermons[4], ctx);
  assert.equal(sermonText(lib.sermons[4], ctx), t);
  assert.doesNotMatch(t, /undefined|null/);
});
