import { test } from 'node:test';
import assert from 'node:assert/strict';
import { IDBFactory } from 'fake-indexeddb';
import { createStudioStore } from '../../app/studio/core/store.js';
import { createEngine } from '../../app/studio/core/engine.js';
import { createHooks, loadMessage, usageText, READ_FAILED, NOT_OURS } from '../../app/studio/core/hooks.js';
import { fakeLib, fakeShell, fakeStore } from './studio-fakes.mjs';
import { JSDOM } from 'jsdom';
import { sanitizeManuscript } from '../../app/studio/core/sanitize.js';
import { MAX_MS } from '../../app/studio/core/record.js';

const NOW = Date.UTC(2026, 4, 3, 8, 7);

function setup({ sermons = [], store = createStudioStore(new IDBFactory()), clean } = {}) {
  const lib = fakeLib(sermons);
  const shell = fakeShell();
  const clock = { now: () => NOW, setTimeout: () => 0, clearTimeout: () => {} };
  const engine = createEngine({ store, lib, shell, clock, clean, readEditor: () => null });
  const hooks = createHooks({ engine, store, lib, clean: (h) => h, textOf: (ms) => ms.replace(/<[^>]*>/g, ' ').trim(), clock });
  return { lib, shell, engine, hooks, store };
}

test('the studio database stores, reads, lists and clears entries', async () => {
  const store = createStudioStore(new IDBFactory());
  assert.equal(await store.ready(), true);
  assert.equal(store.inUse(), true);
  await store.put({ id: 'a', studio: { ms: 'x' }, u: 1 });
  await store.put({ id: 'b', studio: { ms: 'y' }, u: 2 });
  assert.deepEqual(await store.get('a'), { id: 'a', studio: { ms: 'x' }, u: 1 });
  assert.equal(await store.get('zz'), null);
  assert.deepEqual((await store.keys()).sort(), ['a', 'b']);
  await store.del('a');
  assert.deepEqual((await store.all()).map((e) => e.id), ['b']);
  await store.clear();
  assert.deepEqual(await store.all(), []);
});

test('without an indexed database, or when the open fails, the store is not in use', async () => {
  const none = createStudioStore(undefined);
  assert.equal(await none.ready(), false);
  assert.equal(none.state(), 'none');
  const broken = createStudioStore({ open() { throw new Error('SecurityError'); } });
  assert.equal(await broken.ready(), false);
  assert.equal(broken.state(), 'failed');
  await assert.rejects(broken.get('x'));
});

test('attach adds the stored record to each sermon and says when the database could not be read', async () => {
  const { hooks, store } = setup({ sermons: [] });
  await store.put({ id: 's1', studio: { ms: '<p>db</p>' }, u: 10 });
  await store.put({ id: 's2', studio: { ms: '<p>old</p>' }, u: 10 });
  const list = [
    { id: 's1', title: 'A', updated: 5 },
    { id: 's2', title: 'B', updated: 50, studio: { ms: '<p>newer inline</p>' } },
    { id: 's3', title: 'C' },
  ];
  const out = await hooks.attach(list);
  assert.equal(out[0].studio.ms, '<p>db</p>');
  assert.equal(out[0].studio.v, 1, 'normalised');
  assert.equal(out[1].studio.ms, '<p>newer inline</p>', 'an inline copy written later wins');
  assert.equal(out[2], list[2]);
  assert.equal(list[0].studio, undefined, 'the given records are not changed');
  assert.equal(out.studioError, undefined);

  const failing = fakeStore();
  failing.failRead = new Error('read failed');
  const r2 = setup({ store: failing });
  const out2 = await r2.hooks.attach(list);
  assert.deepEqual(out2.map((s) => s.id), ['s1', 's2', 's3']);
  assert.equal(out2.studioError, READ_FAILED);

  const r3 = setup({ store: createStudioStore({ open() { throw new Error('no'); } }) });
  assert.equal((await r3.hooks.attach(list)).studioError, READ_FAILED, 'an open failure hides stored writing too');
  const r4 = setup({ store: createStudioStore(undefined) });
  assert.equal((await r4.hooks.attach(list)).studioError, undefined, 'no database at all: records are inline');
});

test('fill stores only where there is no writing yet; new stores for an imported sermon', async () => {
  const { hooks, store, lib } = setup({ sermons: [{ id: 'a', title: 'A' }, { id: 'b', title: 'B', studio: { ms: 'inline' } }, { id: 'c', title: 'C' }] });
  await store.put({ id: 'c', studio: { ms: 'db' }, u: 1 });
  assert.equal(await hooks.fill(lib.find('a'), { ms: 'filled' }), true);
  assert.equal(await hooks.fill(lib.find('b'), { ms: 'x' }), false);
  assert.equal(await hooks.fill(lib.find('c'), { ms: 'x' }), false);
  assert.equal((await store.get('a')).studio.ms, 'filled');
  assert.equal((await store.get('c')).studio.ms, 'db');
  assert.equal(await hooks.newFor('b', { ms: 'imported' }), true);
  assert.equal((await store.get('b')).studio.ms, 'imported');
  assert.equal('studio' in lib.find('b'), false, 'the inline copy is dropped once the database holds it');
});

test('migration moves inline copies into the database unless the database has a newer one', async () => {
  const { hooks, store, lib } = setup({
    sermons: [
      { id: 'a', title: 'A', updated: 100, studio: { ms: 'inline a' } },
      { id: 'b', title: 'B', updated: 100, studio: { ms: 'inline b (stale)' } },
      { id: 'c', title: 'C', updated: 100 },
    ],
  });
  await store.put({ id: 'b', studio: { ms: 'db b' }, u: 200 });
  assert.equal(await hooks.migrate(), 2);
  assert.equal((await store.get('a')).studio.ms, 'inline a');
  assert.equal((await store.get('b')).studio.ms, 'db b');
  assert.deepEqual(lib.sermons.map((s) => 'studio' in s), [false, false, false]);
  assert.equal(lib.saves.length, 1, 'the list is saved once');
});

test('usage counts database and inline records; orphans only once the library has loaded', async () => {
  const { hooks, store, lib } = setup({ sermons: [{ id: 'a', title: 'A' }, { id: 'b', title: 'B', studio: { ms: 'i' } }] });
  await store.put({ id: 'a', studio: { ms: 'x' }, u: 1 });
  await store.put({ id: 'gone', studio: { ms: 'y' }, u: 1 });
  const u = await hooks.usage();
  assert.equal(u.n, 3);
  assert.equal(u.size, 3 * JSON.stringify({ ms: 'x' }).length);
  assert.deepEqual(u.orphans, ['gone']);
  lib.isLoaded = false;
  assert.deepEqual((await hooks.usage()).orphans, [], 'an unloaded list would make everything look deleted');
  assert.equal(usageText(1, 500, null), '1 written sermon, about 500 bytes.');
  assert.equal(usageText(2, 2048, { usage: 1048576, quota: 0 }), '2 written sermons, about 2.0 KB.');
  assert.equal(usageText(2, 2048, { usage: 1048576, quota: 2 * 1048576 }),
    '2 written sermons, about 2.0 KB. This browser is using 1.0 MB of roughly 2.0 MB available to this page.');
});

test('export: every written sermon in library order, in the written-sermons file shape', async () => {
  const { hooks, store } = setup({ sermons: [{ id: 'a', title: 'A', scripture: 'Ps 1', updated: 9 }, { id: 'b', title: 'B' }, { id: 'c', title: 'C', studio: { ms: 'i' } }] });
  await store.put({ id: 'a', studio: { ms: 'x' }, u: 1 });
  const out = await hooks.exportData(new Date(2026, 4, 3, 8, 7));
  assert.equal(out.name, 'sermon-studio-2026-05-03_08-07.json');
  const data = JSON.parse(out.text);
  assert.deepEqual(Object.keys(data), ['format', 'kind', 'version', 'exported', 'counts', 'sermons']);
  assert.deepEqual([data.format, data.kind, data.version, data.counts.sermons], ['tarnvesh-backup', 'writing-studio', 2, 2]);
  assert.deepEqual(data.sermons.map((s) => [s.id, s.title, s.scripture, s.updated, s.studio.ms]), [['a', 'A', 'Ps 1', 9, 'x'], ['c', 'C', '', 0, 'i']]);
  assert.match(out.text, /\n {2}"format"/, 'indented by two spaces');
  const empty = setup({ sermons: [{ id: 'z', title: 'Z' }] });
  assert.equal(await empty.hooks.exportData(), null);
});

test('load counts added, filled, replaced, skipped and unreadable items, and a second load adds nothing', async () => {
  const { hooks, store, lib } = setup({
    sermons: [{ id: 'have', title: 'Has writing', scripture: 'Ps 1' }, { id: 'bare', title: 'Bare', scripture: 'Ps 2' }],
  });
  await store.put({ id: 'have', studio: { ms: 'mine' }, u: 1 });
  const file = {
    sermons: [
      { id: 'have', title: 'Has writing', studio: { ms: 'theirs' } }, // skipped: already written
      { id: 'x1', title: ' bare ', scripture: 'PS 2 ', studio: { ms: 'fill' } }, // matched by title and passage
      { id: 'n1', title: 'Brand new', scripture: 'Jn 1', updated: 77, studio: { ms: 'new' } }, // added, keeps its id
      { title: 'brand new', scripture: 'jn 1', studio: { ms: 'dup' } }, // matches the one just added
      { title: 'No studio' }, // skipped
      { title: '  ', studio: {} }, // unreadable
      'junk', // unreadable
    ],
  };
  const progress = [];
  const c = await hooks.load(file, { progress: (n, t) => progress.push([n, t]) });
  assert.deepEqual(c, { added: 1, filled: 1, replaced: 0, skipped: 3, bad: 2 });
  assert.equal(loadMessage(c), 'Done: 1 added to the library, 1 filled in. 3 skipped (already have written content). 2 could not be read.');
  assert.equal((await store.get('have')).studio.ms, 'mine');
  assert.equal((await store.get('bare')).studio.ms, 'fill');
  const added = lib.sermons[2];
  assert.equal(added.id, 'n1');
  assert.deepEqual([added.title, added.scripture, added.updated, added.sstat], ['Brand new', 'Jn 1', 77, 'progress']);
  assert.equal((await store.get(added.id)).studio.ms, 'new');
  assert.equal(lib.saves.length, 1);

  const again = await hooks.load(file);
  assert.equal(loadMessage(again), 'Nothing new to load. 5 skipped (already have written content). 2 could not be read.');

  const rep = await hooks.load({ sermons: [{ id: 'have', title: 'Has writing', studio: { ms: 'theirs' } }] }, { replace: true });
  assert.equal(loadMessage(rep), 'Done: 1 replaced.');
  assert.equal((await store.get('have')).studio.ms, 'theirs');
  await assert.rejects(hooks.load({ nope: 1 }), { message: NOT_OURS });
});

test('load messages', () => {
  const cases = [
    [{ added: 0, filled: 1, replaced: 0, skipped: 0, bad: 0 }, 'Done: 1 existing sermon filled in.'],
    [{ added: 0, filled: 3, replaced: 2, skipped: 1, bad: 0 }, 'Done: 3 existing sermons filled in, 2 replaced. 1 skipped (already have written content).'],
    [{ added: 2, filled: 0, replaced: 0, skipped: 0, bad: 0 }, 'Done: 2 added to the library.'],
  ];
  for (const [c, want] of cases) assert.equal(loadMessage(c), want);
});

test('a list that cannot be saved after a load is reported, and nothing stored is lost', async () => {
  const { hooks, lib } = setup({ sermons: [] });
  lib.answer = false;
  await assert.rejects(hooks.load([{ title: 'T', studio: { ms: 'm' } }]), /could not be saved. Nothing was lost/);
  assert.equal(lib.sermons.length, 1, 'the new sermon stays in memory for the next save');
});

test('wipe empties the database and closes the open sermon; the text index holds manuscripts with text', async () => {
  const { hooks, store, engine } = setup({ sermons: [{ id: 'a', title: 'A' }, { id: 'b', title: 'B' }] });
  await store.put({ id: 'a', studio: { ms: '<p>Grace upon grace</p>' }, u: 1 });
  await store.put({ id: 'b', studio: { ms: '' }, u: 1 });
  const idx = await hooks.textIndex();
  assert.deepEqual([...idx], [['a', 'Grace upon grace']]);
  assert.equal((await hooks.shareRead('a')).ms, '<p>Grace upon grace</p>');
  assert.equal(await hooks.shareRead('nope'), null);
  await engine.open('a');
  await hooks.wipe();
  assert.equal(engine.S.id, '');
  assert.deepEqual(await store.all(), []);
});

test('manuscripts from outside are cleaned where they are stored, on every path, and cut to the limit', async () => {
  const { DOMParser } = new JSDOM('').window;
  const clean = (h) => sanitizeManuscript(h, DOMParser);
  const hostile = '<img src=x onerror="alert(1)"><p onclick="x()">kept</p><script>alert(2)</script>';
  const paths = [
    ['fill', (h, lib) => h.fill(lib.find('a'), { ms: hostile })],
    ['new', (h) => h.newFor('a', { ms: hostile })],
    ['share', (h) => h.shareWrite('a', { ms: hostile })],
    ['load', (h) => h.load({ sermons: [{ id: 'a', title: 'A', studio: { ms: hostile } }] }, { replace: true })],
    ['load new', (h) => h.load({ sermons: [{ id: 'n', title: 'New', studio: { ms: hostile } }] })],
  ];
  for (const [name, write] of paths) {
    const { hooks, store, lib } = setup({ sermons: [{ id: 'a', title: 'A' }], clean });
    await write(hooks, lib);
    const id = name === 'load new' ? lib.sermons.find((s) => s.title === 'New').id : 'a';
    assert.equal((await store.get(id)).studio.ms, '<p>kept</p>', name);
  }

  const { hooks, store } = setup({ sermons: [{ id: 'a', title: 'A' }], clean });
  await hooks.newFor('a', { ms: `<p>${'word '.repeat(MAX_MS / 5 + 200)}</p>` });
  const got = (await store.get('a')).studio.ms;
  assert.ok(got.length <= MAX_MS && got.length > MAX_MS - 2000, String(got.length));
  assert.match(got, /^<p>(word )+wo?r?d?<\/p>$/, 'cut inside the text, tags whole');
});
