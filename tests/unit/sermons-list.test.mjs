import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  sortSermons, countLine, emptyListText, pageInfo, pageAfter, resultsText, fitSize, remapPage, measureRow,
  churchRows, churchPageRows,
} from '../../app/library/sermons/list-logic.js';

const collator = new Intl.Collator('en');

test('sort orders keep the list order on ties', () => {
  const list = [
    { id: 'a', title: 'beta', updated: 5, preached: [{ church: 'X', date: '2026-01-01' }] },
    { id: 'b', title: 'Alpha', preached: [{ church: 'X', date: '' }] },
    { id: 'c', title: 'Alpha', updated: 9, preached: [] },
    { id: 'd', title: 'Gamma', updated: 5, preached: [{ church: 'X', date: '2025-01-01' }, { church: 'Y', date: '2027-02-02' }] },
    { id: 'e', title: 'Éclair', updated: 'x', preached: [{ church: 'Y', date: '2026-01-01' }] },
  ];
  const cases = [
    ['updated', ['c', 'a', 'd', 'b', 'e']],
    ['az', ['b', 'c', 'a', 'e', 'd']],
    ['last', ['d', 'a', 'e', 'b', 'c']],
    ['most', ['d', 'a', 'b', 'e', 'c']],
    ['unknown', ['c', 'a', 'd', 'b', 'e']],
  ];
  for (const [sort, want] of cases) assert.deepEqual(sortSermons(list, sort, collator).map((s) => s.id), want, sort);
  assert.deepEqual(list.map((s) => s.id), ['a', 'b', 'c', 'd', 'e'], 'the list itself is not reordered');
});

test('count line and empty list', () => {
  const cases = [
    [[0, 0, false], ''],
    [[0, 0, true], ''],
    [[1, 1, false], '1 sermon'],
    [[25, 25, false], '25 sermons'],
    [[25, 3, true], 'Showing 3 of 25 sermons'],
    [[1, 1, true], 'Showing 1 of 1 sermon'],
    [[25, 0, true], 'No matching sermons found'],
  ];
  for (const [args, want] of cases) assert.equal(countLine(...args), want, args.join());
  assert.equal(emptyListText(0), 'No sermons yet — add your first one.');
  assert.equal(emptyListText(4), 'No sermons match.');
});

test('pager arithmetic', () => {
  const cases = [
    // count, page, per -> pages, page, first, last
    [[25, 0, 10], [3, 0, 1, 10]],
    [[25, 2, 10], [3, 2, 21, 25]],
    [[25, 7, 10], [3, 2, 21, 25]],
    [[25, -3, 10], [3, 0, 1, 10]],
    [[0, 4, 10], [1, 0, 0, 0]],
    [[10, 0, 10], [1, 0, 1, 10]],
    [[11, 1, 10], [2, 1, 11, 11]],
    [[7, 0, 3], [3, 0, 1, 3]],
  ];
  for (const [[n, p, per], [pages, page, first, last]] of cases) {
    const i = pageInfo(n, p, per);
    assert.deepEqual([i.pages, i.page, i.first, i.last], [pages, page, first, last], `${n} items, page ${p}, ${per} per page`);
  }
  assert.deepEqual([-9999, -1, 1, 9999].map((d) => pageAfter(1, d, 3)), [0, 0, 2, 2]);
  assert.deepEqual([resultsText(0), resultsText(1), resultsText(7)], ['', '1 result', '7 results']);
});

test('fitting the page size to the list area', () => {
  const cases = [
    [{ narrow: true, inner: 2000, rowH: 66 }, 10],
    [{ narrow: false, inner: 700, padding: 8, rowH: 66 }, 10],
    [{ narrow: false, inner: 800, padding: 8, rowH: 66 }, 12],
    [{ narrow: false, inner: 120, padding: 8, rowH: 66 }, 3],
    [{ narrow: false, inner: 400, rowH: 0 }, 10],
  ];
  for (const [args, want] of cases) assert.equal(fitSize(args), want, JSON.stringify(args));
  // growing from 6 to 12 per page while on index 3 moves to index 1
  assert.equal(remapPage(3, 6, 12), 1);
  assert.equal(remapPage(1, 12, 6), 2);
  const rows = [
    [[{ top: 100 }, { top: 166 }], 66],
    [[{ top: 100 }, { top: 110 }], null],
    [[{ top: 0, height: 58, marginBottom: 7 }], 65],
    [[{ top: 0, height: 10, marginBottom: 2 }], null],
    [[], null],
    // an open card between collapsed ones: measure the next neighbouring pair
    [[{ top: 0, height: 58 }, { top: 66, height: 200, open: true }, { top: 274, height: 58 }, { top: 340, height: 58 }], 66],
    [[{ top: 0, height: 200, open: true }, { top: 208, height: 58, marginBottom: 8 }], 66],
    [[{ top: 0, height: 200, open: true }], null],
  ];
  for (const [cards, want] of rows) assert.equal(measureRow(cards), want, JSON.stringify(cards));
});

test('church rows: records, virtual churches from histories, sermon counts', () => {
  const churches = [{ id: 'c1', name: 'Hilltop', place: 'Vale' }, { id: 'c2', name: 'grace chapel', place: '' }];
  const sermons = [
    { id: 's1', preached: [{ church: 'Hilltop', date: '2026-01-01' }, { church: 'Hilltop', date: '2026-02-01' }, { church: 'Old Hall', date: '' }] },
    { id: 's2', preached: [{ church: 'Hilltop', date: '' }, { church: 'Grace Chapel', date: '' }] },
    { id: 's3', preached: [] },
  ];
  const rows = churchRows(churches, sermons, collator);
  assert.deepEqual(rows.map((r) => [r.name, r.place, r.count, !!r.rec]), [
    ['grace chapel', '', 0, true],
    ['Grace Chapel', '', 1, false],
    ['Hilltop', 'Vale', 2, true],
    ['Old Hall', '', 1, false],
  ]);
});

test('church page rows: past and upcoming by the last day of an event', () => {
  const rec = { id: 'c1', name: 'Hilltop' };
  const eventList = [
    { id: 'past', date: '2026-03-01', church_id: 'c1' },
    { id: 'older', date: '2025-12-24', church_id: 'c1' },
    { id: 'running', date: '2026-03-09', church_id: 'c1', seminar: true, days: 3 },
    { id: 'today', date: '2026-03-10', church_id: 'c1' },
    { id: 'later', date: '2026-04-01', church_id: 'c1' },
    { id: 'soon', date: '2026-03-20', church_id: 'c1' },
    { id: 'undated', church_id: 'c1' },
    { id: 'elsewhere', date: '2026-03-01', church_id: 'c2' },
  ];
  const sermons = [
    { id: 's1', _raw: [{ church: 'Hilltop', date: '' }, { church: 'Hilltop', date: '2024-01-01' }, { church: 'hilltop', date: '' }] },
  ];
  const today = '2026-03-10';
  const { rows, past, up } = churchPageRows('Hilltop', rec, { eventList, sermons }, today);
  assert.equal(rows.length, 8);
  assert.deepEqual(past.map((r) => (r.ev ? r.ev.id : 'entry')), ['past', 'older', 'undated', 'entry']);
  assert.deepEqual(up.map((r) => r.ev.id), ['running', 'today', 'soon', 'later']);
  assert.equal(up[0].last, '2026-03-11');
  // A virtual church has only its undated stored entries; a church with nothing is empty.
  const virt = churchPageRows('Hilltop', null, { eventList, sermons }, today);
  assert.deepEqual([virt.past.length, virt.up.length], [1, 0]);
  const none = churchPageRows('Nowhere', null, { eventList, sermons }, today);
  assert.deepEqual([none.rows.length, none.past.length, none.up.length], [0, 0, 0]);
});
