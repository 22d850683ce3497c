import { test } from 'node:test';
import assert from 'node:assert/strict';
import { freshLibrary, storeOps, seedCollections, fakeStudio, STUDIO, lib } from '../fixtures/backup-library.mjs';
import { makeBackup, makeSheets, backupMessage } from '../../app/library/backup/backup-export.js';
import { readDocuments } from '../../app/library/backup/backup-read.js';
import { applyPack } from '../../app/library/backup/backup-apply.js';
import { unzip } from '../../app/library/core/files.js';

const libView = () => ({
  sermons: lib.sermons, churches: lib.churchList, categories: lib.catList, stories: lib.storyList,
  events: lib.eventList, projects: lib.projectList, series: lib.seriesList,
});

// The library without its ids: links between records shown by name.
function describe() {
  const name = (list, id, f) => { const r = list.find((x) => x.id === id); return r ? r[f] : ''; };
  const noId = ({ id, ...rest }) => rest;
  return {
    churches: lib.churchList.map(noId).sort((a, b) => a.name.localeCompare(b.name)),
    topics: lib.catList.map((c) => c.name).sort(),
    stories: lib.storyList.map(noId),
    sermons: lib.sermons.map(({ id, storyId, preached, _raw, ...rest }) => ({
      ...rest, story: name(lib.storyList, storyId, 'title'), stored: _raw,
    })).sort((a, b) => a.title.localeCompare(b.title)),
    events: lib.eventList.map(({ id, church_id, sermon_id, children_story_id, series_id, day_plan, ...rest }) => {
      const ser = lib.seriesList.find((s) => s.id === series_id);
      return {
        ...rest, church: name(lib.churchList, church_id, 'name'), sermon: name(lib.sermons, sermon_id, 'title'),
        story: name(lib.storyList, children_story_id, 'title'), series: ser ? ser.title : '',
        plan: (day_plan || []).map((d) => d.map((i) => ser.items.find((x) => x.id === i).title)),
      };
    }).sort((a, b) => (a.date + a.church).localeCompare(b.date + b.church)),
    series: lib.seriesList.map((s) => ({ ...noId(s), items: s.items.map((it) => ({ ...noId(it), sermonId: name(lib.sermons, it.sermonId, 'title') })) })),
    projects: lib.projectList.map((p) => ({ ...noId(p), tasks: p.tasks.map(noId) })),
  };
}

test('a backup JSON read back into an empty library gives the same library, manuscripts included', async () => {
  await freshLibrary(seedCollections());
  const studio = fakeStudio({ s1: STUDIO });
  const before = describe();
  const when = new Date(2026, 11, 4, 18, 30);
  const made = await makeBackup(libView(), { attach: studio.attach, now: when });
  assert.equal(made.name, 'velquora-backup-2026-12-04_18-30.json');
  assert.equal(made.studioFailed, false);
  const data = JSON.parse(made.text);
  assert.deepEqual(Object.keys(data), ['format', 'version', 'exported', 'counts', 'churches', 'categories', 'stories', 'events', 'projects', 'series', 'sermons']);
  assert.equal(data.exported, when.toISOString());
  assert.deepEqual(data.counts, { sermons: 3, events: 4, stories: 1, churches: 2, topics: 2, projects: 2, series: 1 });
  assert.match(made.text, /^\{\n {2}"format": "tarnvesh-backup",\n {2}"version": 2,/);
  const e1 = data.events.find((e) => e.id === 'e1');
  assert.deepEqual([e1.church_name, e1.sermon_title, e1.sermon_scripture, e1.story_title], ['Grace Chapel', 'Grace Abounds', 'Romans 5:20', 'The Lost Coin']);
  const s1 = data.sermons.find((s) => s.id === 's1');
  assert.deepEqual(s1.studio, STUDIO);
  assert.deepEqual(s1.preached, [{ church: 'Old Mission', date: '' }], 'the stored list, not the derived history');
  assert.ok(!('_raw' in s1));

  await freshLibrary({});
  const target = fakeStudio();
  const r = await applyPack(readDocuments([{ name: made.name, text: made.text }]), lib, storeOps(), target);
  assert.equal(r.error, null);
  assert.deepEqual({ s: r.s, k: r.k, e: r.e, t: r.t, c: r.c, p: r.p, r: r.r }, { s: 3, k: 0, e: 4, t: 1, c: 3, p: 2, r: 1 });
  const after = describe();
  // "Old Mission" is only a name in an undated preached entry: importing makes it a church.
  assert.deepEqual(after.churches.filter((c) => c.name !== 'Old Mission'), before.churches);
  // Likewise the topic "Joy", used by a sermon without a topic record.
  assert.deepEqual(after.topics, [...before.topics, 'Joy'].sort());
  for (const k of ['stories', 'sermons', 'events', 'series']) assert.deepEqual(after[k], before[k], k);
  assert.deepEqual(after.projects, before.projects.map((p) => (p.name === 'Empty list' ? { ...p, color: '#7a3b2e' } : p)),
    'an invalid colour reads as the first palette colour');
  const newS1 = lib.sermons.find((s) => s.title === 'Grace Abounds');
  assert.deepEqual(target.map.get(newS1.id), STUDIO);
});

test('the spreadsheet ZIP read back gives the same sermons, events, stories, to-do lists and manuscripts', async () => {
  await freshLibrary(seedCollections());
  const studio = fakeStudio({ s1: STUDIO });
  const sheets = await makeSheets(libView(), { attach: studio.attach, now: new Date(2026, 11, 4) });
  assert.equal(sheets.name, 'velquora-spreadsheets-2026-12-04.zip');
  assert.equal(sheets.written, 1);
  const before = describe();
  const docs = (await unzip(sheets.bytes)).filter((e) => /\.(csv|json)$/.test(e.name)).map((e) => ({ name: e.name, text: e.text }));

  await freshLibrary({});
  const target = fakeStudio();
  const r = await applyPack(readDocuments(docs), lib, storeOps(), target);
  assert.equal(r.error, null);
  assert.deepEqual({ s: r.s, k: r.k, w: r.w, d: r.d, t: r.t, p: r.p }, { s: 3, k: 0, w: 0, d: 0, t: 1, p: 2 });
  const after = describe();
  assert.deepEqual(after.stories, before.stories);
  assert.deepEqual(after.projects, before.projects.map((p) => (p.name === 'Empty list' ? { ...p, color: '#7a3b2e' } : p)));
  // The sheets carry no reflections or status; everything else of a sermon comes back.
  const strip = (s) => ({ ...s, reflections: '', sstat: 'progress' });
  assert.deepEqual(after.sermons.map(strip), before.sermons.map(strip));
  // Series records travel only in the JSON backup: without its series the seminar keeps
  // its days but not its plan, and the planned sermon's occasion stays on the calendar
  // as a preaching event, taken from "Preached at".
  const expected = before.events.map((e) => (e.series ? { ...e, series: '', plan: [] } : e));
  expected.push({ date: '2026-05-10', church: 'Hope Church', sermon: 'Day of the Lord', story: '', series: '', plan: [] });
  const order = (l) => l.slice().sort((a, b) => JSON.stringify(a).localeCompare(JSON.stringify(b)));
  assert.deepEqual(order(after.events), order(expected));
  const s1 = lib.sermons.find((s) => s.title === 'Grace Abounds');
  assert.deepEqual(target.map.get(s1.id), STUDIO, 'writing-studio.json joins its sermon from sermons.csv');
});

test('when the studio database cannot be read the backup never claims success', async () => {
  await freshLibrary(seedCollections());
  const made = await makeBackup(libView(), { attach: fakeStudio({ s1: STUDIO }, { failRead: true }).attach });
  assert.equal(made.studioFailed, true);
  const msg = backupMessage(made.name, made.counts, made.studioFailed);
  assert.doesNotMatch(msg, /✅|successful/);
  assert.match(msg, /WITHOUT the Writing Studio manuscripts/);
  // A hook that throws counts the same way.
  const thrown = await makeBackup(libView(), { attach: async () => { throw new Error('blocked'); } });
  assert.equal(thrown.studioFailed, true);
  const sheets = await makeSheets(libView(), { attach: async () => { throw new Error('blocked'); } });
  assert.equal(sheets.studioFailed, true);
  assert.ok(!sheets.entries.some((e) => e.name === 'writing-studio.json'));
});
