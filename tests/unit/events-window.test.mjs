import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  defaultSplit, splitFits, splitFromPlan, splitStatus, planOf, planLines, totalLine, mismatchText, splitQuestion,
  ownTypeList, typeFromName, renameOwn, deleteOwn, moveColor, renamedText, deletedText,
  runDays, endChanged, endAfterDateMove, saveRun, lastDayOf, daysUntil, typeSummary, repeatWarning, britishDate,
  ownHymns, ownNotes, visitInfo, buildEvent,
} from '../../app/library/events/event-window-logic.js';
import { pickMatches, PICK_MAX } from '../../app/library/events/event-window-pick.js';

const items = (n) => Array.from({ length: n }, (_, i) => ({ id: 'i' + (i + 1), title: 'S' + (i + 1) }));

test('series split: the default split, when it asks, and the stored plan', () => {
  const cases = [
    // [items, days, default split]
    [7, 3, [3, 2, 2]], [2, 3, [1, 1, 0]], [3, 3, [1, 1, 1]], [14, 4, [4, 4, 3, 3]], [0, 2, [0, 0]], [5, 1, [5]],
  ];
  for (const [m, n, want] of cases) assert.deepEqual(defaultSplit(m, n), want, `${m} over ${n}`);

  // more items than days: the user confirms a split first; fewer: the default at once
  assert.deepEqual(splitStatus({ items: items(7) }, null, 3), { kind: 'ask', split: null });
  assert.deepEqual(splitStatus({ items: items(2) }, null, 3), { kind: 'ok', split: [1, 1, 0] });
  assert.deepEqual(splitStatus({ items: items(7) }, [1, 5, 1], 3), { kind: 'ok', split: [1, 5, 1] });
  assert.deepEqual(splitStatus({ items: items(7) }, [1, 5, 1], 4), { kind: 'ask', split: null }, 'a split for other days does not fit');
  assert.equal(splitStatus({ items: [] }, null, 3).kind, 'empty');
  assert.equal(splitStatus(null, [1], 1).kind, 'none');

  assert.equal(splitFits([3, 2, 2], 7, 3), true);
  for (const bad of [[3, 2], [3, 3, 2], [3, -1, 5], [3, 2.5, 1.5], null]) assert.equal(splitFits(bad, 7, 3), false, JSON.stringify(bad));

  // the day lists are consecutive runs of the series in order
  const plan = planOf(items(7), [3, 2, 2]);
  assert.deepEqual(plan, [['i1', 'i2', 'i3'], ['i4', 'i5'], ['i6', 'i7']]);
  assert.deepEqual(splitFromPlan(plan, 7, 3), [3, 2, 2]);
  assert.equal(splitFromPlan(plan, 8, 3), null, 'the series has grown since');
  assert.equal(splitFromPlan(plan, 7, 4), null, 'the event has more days now');
  assert.equal(splitFromPlan([['i1'], 'x', []], 1, 3), null);

  assert.deepEqual(planLines(items(5), [3, 0, 2], (it) => it.title, (i) => (i === 0 ? 'Mon 1 Jun' : '')), [
    'Day 1 · Mon 1 Jun: 1. S1, 2. S2, 3. S3', 'Day 2: no sermon', 'Day 3: 4. S4, 5. S5',
  ]);
  assert.deepEqual(totalLine(6, 7), { text: 'Assigned 6 of 7 (too few)', ok: false });
  assert.deepEqual(totalLine(8, 7), { text: 'Assigned 8 of 7 (too many)', ok: false });
  assert.deepEqual(totalLine(7, 7), { text: 'Assigned 7 of 7 ✓', ok: true });
  assert.equal(mismatchText(7, 1), '7 sermons but 1 day.');
  assert.equal(splitQuestion('Romans', 1, 1), '“Romans” has 1 sermon and this event runs 1 day. How many sermons go on each day? They follow the order of the series.');
});

test('renaming an own type merges with an existing one on every event and keeps one spelling', () => {
  const events = [
    { id: 'a', custom_types: ['Youth', 'Music'] },
    { id: 'b', custom_types: ['youth', 'Youth Night'] },
    { id: 'c', custom_types: ['Youth Night'] },
    { id: 'd', communion: true },
  ];
  const known = ownTypeList(events);
  assert.deepEqual(known, ['Music', 'Youth', 'Youth Night']);
  const r = renameOwn(events, known, 'Youth', '  youth   night ');
  assert.equal(r.merged, true);
  assert.equal(r.name, 'Youth Night');
  assert.deepEqual(r.events.map(([before, after]) => [before.id, after.custom_types]), [
    ['a', ['Youth Night', 'Music']],
    ['b', ['Youth Night']],
  ]);
  assert.deepEqual(events[0].custom_types, ['Youth', 'Music'], 'the events in the list are not changed in place');
  assert.equal(renamedText(r.merged), 'Renamed and merged with the existing type.');

  const plain = renameOwn(events, known, 'Music', 'Worship');
  assert.deepEqual([plain.merged, plain.name, plain.events.length], [false, 'Worship', 1]);
  assert.equal(renamedText(plain.merged), 'Type renamed.');
  // letter case only: the same type, not a merge
  const cased = renameOwn(events, known, 'Youth', 'YOUTH');
  assert.deepEqual([cased.merged, cased.name, cased.events.length], [false, 'YOUTH', 2]);

  assert.deepEqual(renameOwn(events, known, 'Youth', '   '), { noop: true });
  assert.deepEqual(renameOwn(events, known, 'Youth', 'Youth'), { noop: true });
  assert.deepEqual(renameOwn(events, known, 'Youth', 'baptism'), { error: 'That name is already one of the built-in event types.' });
});

test('own type colours move with a rename; deleting a type empties the field', () => {
  const colors = { 'c:youth': '#111111', 'c:music': '#222222', baptism: '#333333' };
  assert.deepEqual(moveColor(colors, 'Youth', 'Teens'), { 'c:teens': '#111111', 'c:music': '#222222', baptism: '#333333' });
  assert.deepEqual(moveColor(colors, 'Youth', 'Music'), { 'c:music': '#222222', baptism: '#333333' }, 'the new name keeps its own colour');
  assert.deepEqual(moveColor(colors, 'Youth', 'YOUTH'), colors, 'a change of letter case keeps the colour');

  const changed = deleteOwn([{ id: 'a', custom_types: ['Youth'] }, { id: 'b', custom_types: ['music', 'YOUTH'] }, { id: 'c' }], 'youth');
  assert.deepEqual(changed.map(([, after]) => after), [{ id: 'a' }, { id: 'b', custom_types: ['music'] }]);
  assert.equal(deletedText(2), 'Type deleted. Removed from 2 events.');
  assert.equal(deletedText(1), 'Type deleted. Removed from 1 event.');
  assert.equal(deletedText(0), 'Type deleted.');

  const known = ['Music', 'Youth'];
  assert.deepEqual(typeFromName(' Prayer   week ', known), { builtin: 'prayer_week' });
  assert.deepEqual(typeFromName('youth', known), { own: 'Youth' });
  assert.deepEqual(typeFromName('Choir', known), { added: 'Choir' });
  assert.equal(typeFromName('  ', known), null);
  assert.equal(typeFromName('x'.repeat(50), known).added.length, 40);
});

test('days, end date and the 14-day cap', () => {
  const sem = { seminar: true };
  assert.equal(runDays(sem, '5'), 5);
  assert.equal(runDays(sem, '0'), 1);
  assert.equal(runDays(sem, 'x'), 1);
  assert.equal(runDays(sem, '30'), 14);
  assert.equal(runDays({ seminar: true, visit: true }, '5'), 1);
  assert.equal(runDays({ communion: true }, '5'), 1);
  assert.equal(lastDayOf('2026-06-01', 5), '2026-06-05');
  assert.equal(lastDayOf('2026-06-01', 1), '');
  assert.equal(daysUntil('2026-06-01', '2026-06-05'), 5);
  assert.equal(daysUntil('2026-06-01', ''), 1);

  assert.deepEqual(endChanged('2026-06-01', '2026-06-01'), { end: '', msg: '' });
  assert.deepEqual(endChanged('2026-06-01', '2026-05-20'), { end: '', msg: '' });
  assert.deepEqual(endChanged('2026-06-01', '2026-06-14'), { end: '2026-06-14', msg: '' });
  assert.deepEqual(endChanged('2026-06-01', '2026-06-15'), { end: '2026-06-14', msg: 'An event can run up to 14 days.' });
  assert.equal(endAfterDateMove('2026-06-05', '2026-06-05'), '');
  assert.equal(endAfterDateMove('2026-06-04', '2026-06-05'), '2026-06-05');

  // a Seminar of 5 days stores days and the end date; as a Communion it keeps the end date
  assert.deepEqual(saveRun(sem, '2026-06-01', '', '5'), { endDate: '2026-06-05', days: 5, msg: '' });
  assert.deepEqual(saveRun({ communion: true }, '2026-06-01', '2026-06-05', '5'), { endDate: '2026-06-05', days: 0, msg: '' });
  assert.deepEqual(saveRun({}, '2026-06-05', '2026-06-01', '1'), { error: 'The end date can’t be before the start date.' });
  assert.deepEqual(saveRun({}, '2026-06-01', '2026-07-01', '1'),
    { endDate: '2026-06-14', days: 0, msg: 'An event can run up to 14 days, so the end date was set to day 14.' });
  assert.deepEqual(saveRun({}, '2026-06-01', '2026-06-01', '1'), { endDate: '', days: 0, msg: '' });
});

test('type summary and the repeat warning', () => {
  assert.equal(typeSummary(new Set(), [], 1), '📖 Preaching (default)');
  assert.equal(typeSummary(new Set(['visit', 'prayer_week']), ['Youth'], 3), '🙏 Prayer Week · 🏠 Pastoral/Elder Visit · 🏷️ Youth · 📆 3 days');

  const events = [
    { id: 'e1', date: '2026-02-01', church_id: 'c', sermon_id: 's' },
    { id: 'e2', date: '2026-05-01', church_id: 'c', sermon_id: 's' },
    { id: 'e3', date: '2026-03-01', church_id: 'c', sermon_id: 's' },
    { id: 'other', date: '2026-03-02', church_id: 'd', sermon_id: 's' },
    { id: 'nodate', church_id: 'c', sermon_id: 's' },
  ];
  const warn = (date, editId) => repeatWarning(events, { editId, churchId: 'c', sermonId: 's', date });
  assert.equal(warn('2026-04-01'), '⚠️ Previously preached at this church: 1 March 2026 (and 2 other times)');
  assert.equal(warn('2026-01-01'), '⚠️ Also scheduled at this church: 1 February 2026 (and 2 other times)');
  assert.equal(warn('2026-04-01', 'e1'), '⚠️ Previously preached at this church: 1 March 2026 (and 1 other time)');
  assert.equal(repeatWarning(events, { churchId: 'd', sermonId: 's', date: '2026-04-01', editId: 'x' }), '⚠️ Previously preached at this church: 2 March 2026');
  assert.equal(repeatWarning(events, { churchId: 'c', sermonId: '', date: '2026-04-01' }), '');
  assert.equal(britishDate('2026-09-28'), '28 September 2026');
});

test('the saved record: own hymns and notes only when they differ, the visit link, kept planning fields', () => {
  const sermon = { hymns: ['Amazing Grace', 'Be Thou My Vision'], notes: 'Bring the map.' };
  assert.equal(ownHymns(' Amazing Grace \n\nBe Thou My Vision\n', sermon), undefined);
  assert.deepEqual(ownHymns('Amazing Grace', sermon), ['Amazing Grace']);
  assert.deepEqual(ownHymns('', sermon), []);
  assert.equal(ownHymns('', null), undefined);
  assert.equal(ownNotes('  Bring the map. ', sermon), undefined);
  assert.equal(ownNotes('Other', sermon), 'Other');

  assert.deepEqual(visitInfo({ who: ' Ann   Lee ', address: ' 5 Elm ', contact: '', reason: 'ill ' }, { memberId: 'm1', name: 'Ann Lee' }),
    { who: 'Ann Lee', address: '5 Elm', contact: '', reason: 'ill', memberId: 'm1' });
  assert.equal(visitInfo({ who: 'Ann Leeds' }, { memberId: 'm1', name: 'Ann Lee' }).memberId, undefined, 'a changed name drops the link');

  const old = { id: 'e', title: 'Harvest', time: 'after the potluck meal, about half past six in the evening', keyInfo: 'Chairs', location: '', day_plan: [['x']], series_id: 'sr' };
  const ev = buildEvent({
    id: 'e', date: '2026-06-01', churchId: 'c', sermonId: '', storyId: '', endDate: '2026-06-03', days: 3,
    hymns: undefined, notes: 'n', visit: null, types: { seminar: true, custom_types: ['Youth', ' ', 'Youth'] },
  }, old);
  assert.deepEqual(ev, {
    id: 'e', date: '2026-06-01', church_id: 'c', sermon_id: '', children_story_id: '', notes: 'n', endDate: '2026-06-03', days: 3,
    title: 'Harvest', time: 'after the potluck meal, about half past ', keyInfo: 'Chairs',
    prayer_week: false, seminar: true, custom_types: ['Youth'],
  });
});

test('search boxes list the first 8 records holding every typed word in the label or the second line', () => {
  const churches = [
    { id: 'a', label: 'Grace Chapel', sub: 'Springfield' },
    { id: 'b', label: 'Bethel', sub: 'Grace Road, Shelbyville' },
    { id: 'c', label: 'Zion', sub: '' },
  ];
  const ids = (text) => pickMatches(churches, text).map((o) => o.id);
  assert.deepEqual(ids(''), ['a', 'b', 'c']);
  assert.deepEqual(ids('grace'), ['a', 'b']);
  assert.deepEqual(ids('GRACE spring'), ['a'], 'every word, in label or second line, any case');
  assert.deepEqual(ids('zion spring'), []);
  const many = Array.from({ length: 20 }, (_, i) => ({ id: String(i), label: 'Church ' + i, sub: '' }));
  assert.equal(pickMatches(many, 'church').length, PICK_MAX);
});
