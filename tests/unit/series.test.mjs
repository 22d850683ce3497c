import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  itemStatus, progressOf, progressText, rowLine, panelState, newItem, seriesRows, titleTaken, suggestions, SUGGEST_MAX,
  detailsDirty, moved, previews, sermonFromItem,
} from '../../app/library/series/series-core.js';
import { importSeriesRaw } from '../../app/library/backup/backup-apply.js';
import { lib, hooks, lsLoad, onDbError, delSeries, restoreDocs } from '../../app/library/core/store.js';
import { openDB } from './core-fixture.mjs';

const TODAY = '2026-06-10';

test('a linked item follows its sermon; a planned one keeps its own status', () => {
  const cases = [
    ['preached last week though it needs revision', { sermonId: 's' }, { sstat: 'revise', preached: [{ church: 'A', date: '2026-06-03' }] }, 'preached'],
    ['preached today', { sermonId: 's' }, { preached: [{ church: 'A', date: TODAY }] }, 'preached'],
    ['an undated entry counts as preached', { sermonId: 's' }, { sstat: 'ready', preached: [{ church: 'A', date: '' }] }, 'preached'],
    ['scheduled only next month', { sermonId: 's', status: 'preached' }, { sstat: 'progress', preached: [{ church: 'A', date: '2026-07-05' }] }, 'progress'],
    ['scheduled next month and ready', { sermonId: 's' }, { sstat: 'ready', preached: [{ church: 'A', date: '2026-07-05' }] }, 'ready'],
    ['archived and never preached', { sermonId: 's' }, { sstat: 'archived', preached: [] }, 'progress'],
    ['planned item', { status: 'ready' }, null, 'ready'],
    ['the sermon is gone', { sermonId: 'gone', status: 'progress' }, null, 'progress'],
    ['an unknown status', { status: 'done' }, null, 'planned'],
  ];
  for (const [what, item, sermon, want] of cases) assert.equal(itemStatus(item, sermon, TODAY), want, what);
});

test('progress counts preached items over all of them, and names the other statuses in order', () => {
  const sermons = {
    a: { id: 'a', preached: [{ church: 'X', date: '2026-01-01' }] },
    b: { id: 'b', sstat: 'ready', preached: [] },
  };
  const series = { items: [{ sermonId: 'a' }, { sermonId: 'b' }, { status: 'planned' }] };
  const pr = progressOf(series, (id) => sermons[id], TODAY);
  assert.deepEqual([pr.n, pr.p, pr.pct], [3, 1, 33]);
  assert.equal(progressText(pr), 'Progress: 33% · 1 of 3 sermons preached · 1 ready · 1 planned');
  assert.equal(rowLine(pr), '1 of 3 sermons preached · 33%');
  const one = progressOf({ items: [{ sermonId: 'a' }] }, (id) => sermons[id], TODAY);
  assert.equal(rowLine(one), '1 of 1 sermon preached · 100%');
  assert.equal(rowLine(progressOf({ items: [] }, () => null, TODAY)), 'No sermons yet');
  assert.equal(progressText(progressOf({ items: [{ status: 'progress' }, { status: 'ready' }] }, () => null, TODAY)),
    'Progress: 0% · 0 of 2 sermons preached · 1 ready · 1 in progress');
});

test('the item panel links a library title, refuses one already linked and plans the rest', () => {
  const sermons = [{ id: 'g', title: 'Grace Abounds', scripture: 'Rom 5' }, { id: 'h', title: 'Hope', scripture: 'Rom 8' }];
  const series = { items: [{ id: 'i1', sermonId: 'h', title: 'Hope' }] };
  const cases = [
    ['  grace abounds ', false, 'link', 'g'],
    ['HOPE', false, 'dup', 'h'],
    ['Faith', false, 'planned', null],
    ['   ', false, 'empty', null],
    ['Grace Abounds', true, 'editPlanned', null],
  ];
  for (const [title, editing, kind, id] of cases) {
    const p = panelState({ title, editing, sermons, series });
    assert.equal(p.kind, kind, title);
    assert.equal(p.sermon ? p.sermon.id : null, id, title);
  }
  assert.deepEqual(newItem({ id: 'n', sermon: sermons[0], status: 'ready' }), { id: 'n', sermonId: 'g', title: 'Grace Abounds', scripture: 'Rom 5', status: 'planned' });
  assert.deepEqual(newItem({ id: 'n', title: ' New ', scripture: ' Gen 1 ', status: 'odd' }), { id: 'n', sermonId: '', title: 'New', scripture: 'Gen 1', status: 'planned' });
  assert.deepEqual(suggestions(sermons, series), [{ name: 'Grace Abounds', sub: 'Rom 5' }]);
  const many = Array.from({ length: SUGGEST_MAX + 10 }, (_, i) => ({ id: 'm' + i, title: 'T' + i }));
  assert.equal(suggestions(many, { items: [] }).length, SUGGEST_MAX);
});

test('the list filters on title, theme, passage and description and sorts by title', () => {
  const list = [
    { id: '1', title: 'Romans', theme: 'Grace', passage: 'Rom 1-16', desc: '' },
    { id: '2', title: 'advent hope', theme: '', passage: 'Isa 9', desc: 'Four weeks' },
    { id: '3', title: 'Exodus', theme: 'Freedom', passage: '', desc: '' },
  ];
  const titles = (q) => seriesRows(list, q).map((s) => s.title);
  assert.deepEqual(titles(''), ['advent hope', 'Exodus', 'Romans']);
  assert.deepEqual(titles('GRACE'), ['Romans']);
  assert.deepEqual(titles('isa'), ['advent hope']);
  assert.deepEqual(titles('weeks'), ['advent hope']);
  assert.deepEqual(titles('zzz'), []);
  assert.equal(titleTaken(list, ' ROMANS ', '3'), true);
  assert.equal(titleTaken(list, 'Romans', '1'), false, 'its own title is not taken');
});

test('form helpers: unsaved details, previews, moving items and a sermon made from a planned item', () => {
  const saved = { title: 'Romans', theme: '', passage: 'Rom 1', desc: '', notes: '' };
  assert.equal(detailsDirty({ ...saved, title: ' Romans ' }, saved), false, 'trimmed');
  assert.equal(detailsDirty({ ...saved, notes: 'x' }, saved), true);
  assert.equal(detailsDirty({ title: '', theme: '', passage: '', desc: '', notes: '' }, null), false);
  assert.deepEqual(previews({ title: 'Romans', passage: 'Rom 1', notes: '\n  ' + 'n'.repeat(70) + '\nsecond' }), { details: 'Romans · Rom 1', notes: 'n'.repeat(60) });
  const items = ['a', 'b', 'c'];
  assert.deepEqual(moved(items, 0, 1), ['b', 'a', 'c']);
  assert.deepEqual(moved(items, 2, -1), ['a', 'c', 'b']);
  assert.equal(moved(items, 0, -1), items, 'nothing above the first');
  assert.equal(moved(items, 2, 1), items, 'nothing below the last');
  const s = sermonFromItem({ id: 'n', item: { title: ' Planned ', scripture: 'Gen 1' }, seriesTitle: 'Beginnings, part one', now: 5 });
  assert.deepEqual([s.title, s.scripture, s.series, s.sstat, s.cats, s.storyId, s.updated], ['Planned', 'Gen 1', ['Beginnings, part one'], 'progress', [], '', 5]);
});

test('a series from a file: cleaned, its items linked by id, id map or title, never added twice', () => {
  const base = () => ({
    sermons: [{ id: 'lib1', title: 'Grace', scripture: 'Rom 5' }, { id: 'lib2', title: 'Hope', scripture: '' }],
    seriesList: [{ id: 'have', title: 'Psalms', items: [] }],
  });
  const map = new Map([['src9', 'lib2']]);
  let n = 0;
  const ops = { uid: () => 'u' + ++n, saveSeries: () => true };
  const cases = [
    ['same id', { id: 'have', title: 'Other' }, null],
    ['same title in other case', { title: ' PSALMS ' }, null],
    ['no title', { title: '  ', items: [{ title: 'x' }] }, null],
    ['items', {
      id: 'new', title: 'Romans',
      items: [
        { id: 'a', sermonId: 'lib1', title: 'old name' },
        { id: 'b', sermonId: 'src9', title: '' },
        { id: 'c', title: 'grace', scripture: 'rom 5' },
        { id: 'd', title: 'Grace', scripture: 'Rom 6' },
        { title: 'hope', status: 'bogus' },
        { title: '', sermonId: '' },
        'junk',
      ],
    }, [['a', 'lib1', 'planned'], ['b', 'lib2', 'planned'], ['c', 'lib1', 'planned'], ['d', '', 'planned'], ['u1', 'lib2', 'planned']]],
  ];
  for (const [what, raw, want] of cases) {
    const lib = base();
    const added = importSeriesRaw(raw, map, lib, ops);
    assert.equal(added, want !== null, what);
    if (want) assert.deepEqual(lib.seriesList.at(-1).items.map((i) => [i.id, i.sermonId, i.status]), want, what);
    else assert.equal(lib.seriesList.length, 1, what);
  }
});

test('deleting a series clears the plans of its events, and Undo puts both back', async () => {
  const { db } = await openDB({
    old: {
      series_v1: [{ id: 'sr', title: 'Prophets', items: [{ id: 'i1', title: 'Amos', sermonId: '', status: 'planned' }] }],
      events_v1: [
        { id: 'e1', date: '2026-06-01', seminar: true, days: 2, series_id: 'sr', day_plan: [['i1'], []] },
        { id: 'e2', date: '2026-06-05', series_id: 'other' },
      ],
    },
  });
  const said = [];
  Object.assign(hooks, { db: () => db, say: (m) => said.push(m), render: () => {}, eventsDropped: () => {}, wait: () => Promise.resolve() });
  db.onError = onDbError;
  await lsLoad();
  const before = await db.loadAll();
  const r = await delSeries('sr');
  assert.equal(r.ok, true);
  let all = await db.loadAll();
  assert.deepEqual(all.series, []);
  const e1 = all.events.find((e) => e.id === 'e1');
  assert.equal('series_id' in e1 || 'day_plan' in e1, false);
  assert.equal(all.events.find((e) => e.id === 'e2').series_id, 'other', 'other events keep theirs');
  assert.equal(await restoreDocs(r.snaps), true);
  all = await db.loadAll();
  const strip = (l) => l.map(({ sync_status, updated_at, deleted_at, ...x }) => x);
  assert.deepEqual(strip(all.series), strip(before.series));
  assert.deepEqual(strip(all.events), strip(before.events));
  assert.deepEqual(said, ['Restored.']);
  assert.equal(lib.seriesList.length, 1);
});
