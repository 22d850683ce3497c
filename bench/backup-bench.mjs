// Backup, spreadsheet export and import of a 5,000-sermon library, timed in Node
// over the real library store with an in-memory database. Prints, never fails.
import { freshLibrary, storeOps, fakeStudio, lib } from '../tests/fixtures/backup-library.mjs';
import { makeBackup, makeSheets } from '../app/library/backup/backup-export.js';
import { readDocuments } from '../app/library/backup/backup-read.js';
import { findDuplicates, applyPack } from '../app/library/backup/backup-apply.js';
import { unzip } from '../app/library/core/files.js';

const N = { sermons: 5000, events: 20000, churches: 300, topics: 500, stories: 200, series: 50, projects: 20, written: 1500 };
const pick = (i, n) => i % n;

function library() {
  const churches = Array.from({ length: N.churches }, (_, i) => ({ id: 'c' + i, name: 'Church ' + i, place: 'Town ' + (i % 40) }));
  const categories = Array.from({ length: N.topics }, (_, i) => ({ id: 't' + i, name: 'Topic ' + i }));
  const stories = Array.from({ length: N.stories }, (_, i) => ({ id: 'k' + i, title: 'Story ' + i, notes: 'Props ' + i, link: '', cats: ['Topic ' + pick(i, N.topics)] }));
  const sermons = Array.from({ length: N.sermons }, (_, i) => ({
    id: 's' + i, title: 'Sermon ' + i, desc: 'About ' + i, cats: ['Topic ' + pick(i, N.topics), 'Topic ' + pick(i * 7, N.topics)],
    series: ['Series ' + pick(i, N.series)], scripture: 'John ' + (1 + pick(i, 21)) + ':' + (1 + pick(i, 30)), storyId: i % 3 ? '' : 'k' + pick(i, N.stories),
    kidsTitle: '', kidsNotes: '', hymns: ['Hymn ' + pick(i, 400)], notes: 'Notes for sermon ' + i + '\nsecond line', reflections: '',
    sstat: 'ready', preached: [], drive: 'https://docs.example.org/' + i, local: '', evt: { prayer_week: false }, updated: 1767225600000 + i,
  }));
  const events = Array.from({ length: N.events }, (_, i) => {
    const d = new Date(Date.UTC(2020, 0, 1) + i * 86400000 / 4);
    return { id: 'e' + i, date: d.toISOString().slice(0, 10), church_id: 'c' + pick(i, N.churches), sermon_id: 's' + pick(i, N.sermons), children_story_id: '', prayer_week: false };
  });
  const series = Array.from({ length: N.series }, (_, i) => ({ id: 'sr' + i, title: 'Series ' + i, items: [{ id: 'it' + i, sermonId: 's' + i, title: 'Sermon ' + i, scripture: '', status: 'planned' }] }));
  const projects = Array.from({ length: N.projects }, (_, i) => ({ id: 'p' + i, name: 'List ' + i, color: '#3b6ea5', tasks: [{ id: 'tk' + i, title: 'Task ' + i, done: false }] }));
  return { churches, categories, stories, sermons, events, series, projects };
}

const view = () => ({ sermons: lib.sermons, churches: lib.churchList, categories: lib.catList, stories: lib.storyList, events: lib.eventList, projects: lib.projectList, series: lib.seriesList });
const ms = (t) => (performance.now() - t).toFixed(0).padStart(6) + ' ms';
const written = Object.fromEntries(Array.from({ length: N.written }, (_, i) => ['s' + i, { v: 1, ms: '<p>' + 'word '.repeat(800) + '</p>' }]));

console.log(`library: ${N.sermons} sermons, ${N.events} events, ${N.churches} churches, ${N.topics} topics, ${N.written} written sermons (goal: each step under 3000 ms)`);
await freshLibrary(library());
let t = performance.now();
const backup = await makeBackup(view(), { attach: fakeStudio(written).attach });
console.log(`backup JSON            ${ms(t)}  (${(backup.text.length / 1048576).toFixed(1)} MB)`);
t = performance.now();
const sheets = await makeSheets(view(), { attach: fakeStudio(written).attach });
console.log(`spreadsheet ZIP        ${ms(t)}  (${(sheets.bytes.length / 1048576).toFixed(1)} MB)`);

for (const [what, docs] of [
  ['import JSON (empty)', async () => [{ name: backup.name, text: backup.text }]],
  ['import ZIP (empty)', async () => (await unzip(sheets.bytes)).filter((e) => /\.(csv|json)$/.test(e.name)).map((e) => ({ name: e.name, text: e.text }))],
]) {
  await freshLibrary({});
  let lines = 0;
  t = performance.now();
  const pack = readDocuments(await docs());
  const r = await applyPack(pack, lib, storeOps(), { ...fakeStudio(), progress: () => { lines++; } });
  console.log(`${what.padEnd(22)} ${ms(t)}  (${r.s} sermons, ${r.e} events, ${lines} progress lines)`);
  t = performance.now();
  const again = readDocuments(await docs());
  const dup = findDuplicates(again, lib);
  const r2 = await applyPack(again, lib, storeOps(), fakeStudio());
  console.log(`${(what.replace(' (empty)', '') + ' again').padEnd(22)} ${ms(t)}  (${dup.n} duplicates found, ${r2.s} sermons and ${r2.e} events added)`);
}
