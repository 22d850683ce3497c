import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rig, settle } from './studio-fakes.mjs';
import { pickStored, MSG } from '../../app/studio/core/engine.js';

const sermon = (over = {}) => ({ id: 's1', title: 'Prodigal', scripture: 'Luke 15', reflections: '', updated: 1000, ...over });

test('opening takes the database entry unless an inline copy was written after it', () => {
  const inline = { ms: 'inline' };
  const entry = (u) => ({ id: 's1', u, studio: { ms: 'db' } });
  const cases = [
    ['entry, no inline copy', sermon(), entry(5), 'db'],
    ['entry as new as the sermon', sermon({ studio: inline, updated: 5 }), entry(5), 'db'],
    ['inline copy newer than the entry', sermon({ studio: inline, updated: 6 }), entry(5), 'inline'],
    ['entry without a record', sermon({ studio: inline }), { id: 's1', u: 9 }, 'inline'],
    ['nothing stored', sermon(), null, null],
  ];
  for (const [name, s, e, want] of cases) {
    const got = pickStored(s, e);
    assert.equal(got.raw ? got.raw.ms : null, want, name);
  }
});

test('a manuscript edit alone is autosaved after 2 s; the list is rewritten at most once a minute', async () => {
  const r = rig({ sermons: [sermon()] });
  r.store.map.set('s1', { id: 's1', u: 900, studio: { ms: '<p>old</p>' } });
  await r.engine.open('s1');
  assert.equal(r.engine.S.lastSave, 1000, 'last save is the later of updated and u');
  const t0 = r.clock.now();

  r.typeMs('<p>typed</p>');
  assert.equal(r.engine.status().text, MSG.autoPending);
  await r.clock.advance(1999);
  assert.equal(r.store.puts.length, 0, 'nothing before 2 s');
  await r.clock.advance(1);
  assert.equal(r.store.puts.length, 1);
  assert.equal(r.store.map.get('s1').studio.ms, '<p>typed</p>');
  assert.equal(r.lib.saves.length, 1, 'first Studio write of the list');
  assert.equal(r.lib.sermons[0].updated, t0 + 2000);
  assert.equal(r.engine.S.dirty, false);
  assert.equal(r.engine.status().text, `✓ Saved. Last saved: T${t0 + 2000}`);

  r.typeMs('<p>typed more</p>');
  await r.clock.advance(2000);
  assert.equal(r.store.puts.length, 2);
  assert.equal(r.store.map.get('s1').u, t0 + 4000, 'the entry time is always current');
  assert.equal(r.lib.saves.length, 1, 'no list write within the minute');
  assert.equal(r.lib.sermons[0].updated, t0 + 2000, 'updated did not move');

  await r.clock.advance(60000);
  r.engine.edit();
  await r.clock.advance(2000);
  assert.equal(r.lib.saves.length, 2, 'the list is written again after a minute');
  assert.equal(r.lib.sermons[0].updated, t0 + 66000);
  assert.ok(r.rev() >= 3, 'every studio write bumps the revision');
});

test('title and passage changes reach the list; a cleared title is never written, a cleared passage is', async () => {
  const r = rig({ sermons: [sermon()] });
  await r.engine.open('s1');
  r.engine.setTitle('  Lost Son  ');
  await r.clock.advance(2000);
  assert.equal(r.lib.sermons[0].title, 'Lost Son');

  r.engine.setTitle('   ');
  r.engine.setScr('');
  assert.equal(await r.engine.save(true), true);
  assert.equal(r.lib.sermons[0].title, 'Lost Son', 'old title kept');
  assert.equal(r.lib.sermons[0].scripture, '');
  assert.deepEqual(r.shell.said, ['Saved at 10:05.']);
  assert.equal(r.lib.sermons[0].preached, undefined, 'the preaching history is never touched');
});

test('a refused list write puts the list back, keeps the edits and is retried by the next save', async () => {
  const r = rig({ sermons: [sermon({ studio: { ms: 'inline' }, updated: 5000 })] });
  await r.engine.open('s1');
  const before = structuredClone(r.lib.sermons);
  r.lib.answer = false;
  r.engine.setTitle('Renamed');
  r.typeMs('<p>new words</p>');
  assert.equal(await r.engine.save(true), false);
  assert.deepEqual(r.lib.sermons, before, 'title, updated and the inline copy restored');
  assert.equal(r.engine.S.dirty, true);
  assert.equal(r.engine.status().text, `⚠ NOT SAVED. ${MSG.storage} Your edits are still here; tap Save to try again.`);
  assert.equal(r.engine.status().warn, true);
  assert.deepEqual(r.shell.said, [`Couldn’t save. ${MSG.storage}`]);

  r.lib.answer = new Error('QuotaExceededError: disk');
  assert.equal(await r.engine.save(false), false);
  assert.match(r.engine.status().text, /could not store the data/);

  r.lib.answer = true;
  assert.equal(await r.engine.save(false), true);
  const s = r.lib.sermons[0];
  assert.equal(s.title, 'Renamed');
  assert.equal('studio' in s, false, 'the inline copy went with the first list write');
  assert.equal(r.store.map.get('s1').studio.ms, '<p>new words</p>');
  assert.equal(r.engine.status().text.startsWith('✓ Saved.'), true, 'the error cleared');
});

test('a database write that never answers fails after 15 s with the time-out text', async () => {
  const r = rig({ sermons: [sermon()] });
  await r.engine.open('s1');
  r.store.failPut = 'hang';
  r.engine.edit();
  await r.clock.advance(2000 + 14999);
  assert.equal(r.engine.status().text, 'Saving…');
  await r.clock.advance(1);
  assert.match(r.engine.status().text, /did not respond \(check your connection\)/);
  assert.equal(r.engine.S.dirty, true);
});

test('saves run one at a time; edits during a save keep the unsaved mark and re-arm the autosave', async () => {
  const r = rig({ sermons: [sermon()] });
  await r.engine.open('s1');
  let release;
  let inFlight = 0;
  let maxInFlight = 0;
  const realPut = r.store.put;
  r.store.put = (e) => {
    inFlight++;
    maxInFlight = Math.max(maxInFlight, inFlight);
    return new Promise((res) => { release = res; }).then(() => realPut(e)).finally(() => { inFlight--; });
  };
  r.typeMs('<p>one</p>');
  const a = r.engine.save(true);
  const b = r.engine.save(false);
  await settle();
  r.typeMs('<p>one two</p>');
  release();
  await settle();
  assert.equal(r.engine.S.dirty, true, 'the typing during the save is still unsaved');
  release();
  assert.deepEqual(await Promise.all([a, b]), [true, true]);
  assert.equal(maxInFlight, 1);
  assert.equal(r.store.map.get('s1').studio.ms, '<p>one two</p>', 'the queued save took the later text');
  assert.equal(r.engine.S.dirty, false);
});

test('a new sermon needs a title; leaving it asks only when it holds something', async () => {
  const r = rig({ answers: [false, true] });
  await r.engine.newSermon();
  const id = r.engine.S.id;
  assert.equal(r.engine.status().text, MSG.newSermon);
  r.typeMs('<p><br></p>');
  await r.clock.advance(2000);
  assert.equal(r.store.puts.length, 0, 'never autosaved without a title');
  assert.equal(await r.engine.save(true), false);
  assert.deepEqual(r.shell.said, ['Give the sermon a title first.']);
  assert.equal(await r.engine.leave(), true, 'an empty manuscript counts as nothing');
  assert.equal(r.shell.asked.length, 0);

  r.engine.setScr('Luke 2');
  assert.equal(await r.engine.leave(), false, 'declined');
  assert.equal(await r.engine.leave(), true, 'discarded');
  assert.deepEqual(r.shell.asked.map((a) => a[1]), ['Discard', 'Discard']);
  assert.equal(r.shell.asked[0][0], MSG.discardNew);

  r.engine.setTitle('Christmas');
  await r.clock.advance(2000);
  const s = r.lib.find(id);
  assert.ok(s, 'added with its first save');
  assert.equal(s.title, 'Christmas');
  assert.equal(s.scripture, 'Luke 2');
  assert.equal(s.sstat, 'progress');
  assert.deepEqual([s.cats, s.hymns, s.preached, s.evt], [[], [], [], { prayer_week: false }]);
  assert.equal(r.engine.S.persisted, true);
});

test('a failed first save of a new sermon leaves it out of the list; leaving a failed sermon asks', async () => {
  const r = rig({ sermons: [sermon()], answers: [false] });
  await r.engine.newSermon();
  r.engine.setTitle('Fresh');
  r.lib.answer = false;
  await r.clock.advance(2000);
  assert.deepEqual(r.lib.sermons.map((s) => s.id), ['s1']);
  assert.equal(await r.engine.open('s1'), false, 'leave refused');
  assert.deepEqual(r.shell.asked.map((a) => a[1]), ['Leave anyway']);
  assert.equal(r.engine.S.title, 'Fresh', 'still on the new sermon');
});

test('a record over 900,000 characters is not saved', async () => {
  const r = rig({ sermons: [sermon()] });
  await r.engine.open('s1');
  r.typeMs(`<p>${'x'.repeat(900001)}</p>`);
  assert.equal(await r.engine.save(true), false);
  assert.equal(r.store.puts.length, 0);
  assert.match(r.engine.status().text, /too large to store \(over about 900,000 characters\)/);
  assert.deepEqual(r.shell.said, ['Too large to save.']);
});

test('without the database every save writes the record inline with the list', async () => {
  const r = rig({ sermons: [sermon()], inUse: false });
  await r.engine.open('s1');
  r.typeMs('<p>inline text</p>');
  await r.clock.advance(2000);
  r.typeMs('<p>inline text 2</p>');
  await r.clock.advance(2000);
  assert.equal(r.lib.saves.length, 2);
  assert.equal(r.lib.sermons[0].studio.ms, '<p>inline text 2</p>');
  r.typeMs('<p>changed after</p>');
  assert.equal(r.lib.sermons[0].studio.ms, '<p>inline text 2</p>', 'the list holds a copy, not the working record');
});

test('refresh from the library: takes its changes, never over unsaved typing, closes a deleted sermon', async () => {
  const r = rig({ sermons: [sermon()] });
  await r.engine.open('s1');
  Object.assign(r.lib.sermons[0], { title: 'From window', reflections: 'went well', updated: 7000 });
  assert.equal(r.engine.refresh(), true);
  assert.deepEqual([r.engine.S.title, r.engine.S.refl], ['From window', 'went well']);

  r.engine.setTitle('typing');
  r.lib.sermons[0].title = 'other';
  assert.equal(r.engine.refresh(), false);
  assert.equal(r.engine.S.title, 'typing');
  await r.clock.advance(2000);

  r.lib.sermons.length = 0;
  r.engine.refresh();
  assert.equal(r.engine.S.id, 's1', 'saved less than 5 s ago: kept');
  await r.clock.advance(5001);
  r.engine.refresh();
  assert.equal(r.engine.S.id, '');
  assert.deepEqual(r.shell.said, ['That sermon was deleted.']);
});

test('post-sermon notes are written 1.2 s after typing; a failure says so and keeps them pending', async () => {
  const r = rig({ sermons: [sermon()] });
  await r.engine.open('s1');
  r.lib.answer = false;
  r.engine.setRefl(' Good response ');
  await r.clock.advance(1200);
  assert.deepEqual(r.shell.said, [MSG.reflFailed]);
  assert.equal(r.lib.sermons[0].reflections, '', 'restored');
  assert.equal(r.engine.S.dirty, false, 'notes do not mark the studio record');
  r.lib.answer = true;
  assert.equal(await r.engine.flush(), true);
  assert.equal(r.lib.sermons[0].reflections, 'Good response');
  assert.equal(r.store.puts.length, 0, 'a flush with only notes pending writes no studio entry');
});

test('a sermon deleted elsewhere while edited comes back whole on the next save', async () => {
  const r = rig({ sermons: [sermon()] });
  await r.engine.open('s1');
  r.engine.edit();
  r.lib.sermons.length = 0;
  await r.clock.advance(2000);
  const s = r.lib.find('s1');
  assert.deepEqual([s.title, s.scripture], ['Prodigal', 'Luke 15']);
});
