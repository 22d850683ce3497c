import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openApp, root } from './harness.mjs';
import { seedCollections, STUDIO } from '../fixtures/backup-library.mjs';

// Waits until the library has loaded its lists after a (re)load.
const ready = (page) => page.waitForFunction(() => window.loadedS === true && typeof window.importLibraryFiles === 'function');

async function seed(page) {
  await page.evaluate(async ({ data, studio }) => {
    window.churchList = data.churches; window.catList = data.categories; window.storyList = data.stories;
    window.sermons = data.sermons.map((s) => ({ ...s, _raw: s.preached }));
    window.eventList = data.events; window.seriesList = data.series; window.projectList = data.projects;
    window.lsCSave(); window.lsKSave(); window.lsStSave(); window.lsSave(); window.lsESave(); window.lsSrSave(); window.lsPSave();
    await window.stuNew('s1', studio);
    window.render();
  }, { data: seedCollections(), studio: STUDIO });
}

// The library by names, not ids, and the manuscripts by sermon title.
function snapshot(page) {
  return page.evaluate(async () => {
    const name = (l, id, f) => (l.find((x) => x.id === id) || {})[f] || '';
    const attached = await window.stuAttach(window.sermons.map(window.rawOf));
    return {
      sermons: window.sermons.map((s) => s.title).sort(),
      churches: window.churchList.map((c) => [c.name, c.place, c.contact || '', c.phone || '']).sort(),
      stories: window.storyList.map((s) => [s.title, s.link]),
      events: window.eventList.map((e) => [e.date, name(window.churchList, e.church_id, 'name'), name(window.sermons, e.sermon_id, 'title'),
        name(window.seriesList, e.series_id, 'title'), (e.day_plan || []).length, (e.hymns || []).join('|'), e.visit_info ? e.visit_info.who : '']).sort(),
      series: window.seriesList.map((s) => [s.title, s.items.length]),
      projects: window.projectList.map((p) => [p.name, p.tasks.length]),
      studio: attached.filter((s) => s.studio).map((s) => [s.title, s.studio.ms]),
    };
  });
}

async function settingsBackup(page) {
  await page.evaluate(() => { window.openSettings('set-backup'); document.getElementById('set-bk-main').open = true; });
}

async function download(page, button, dir) {
  const [dl] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  const file = join(dir, dl.suggestedFilename());
  await dl.saveAs(file);
  return file;
}

// Everything the app stored goes, as after a factory reset.
async function emptyLibrary(page) {
  await page.evaluate(() => { sessionStorage.setItem('qvx_reset', '1'); location.reload(); });
  await page.waitForLoadState('load');
  await ready(page);
  assert.equal(await page.evaluate(() => window.sermons.length + window.eventList.length), 0);
}

async function importFile(page, file) {
  await settingsBackup(page);
  await page.setInputFiles('#bkImportFile', file);
}

const toast = (page, re) => page.waitForFunction((src) => new RegExp(src).test(document.getElementById('toast').textContent), re.source);

test('a seeded library backed up to a JSON file and a spreadsheet ZIP comes back whole after the library is emptied', async () => {
  const app = await openApp();
  const dir = mkdtempSync(join(tmpdir(), 'vq-bk-'));
  const { page } = app;
  try {
    await ready(page);
    await seed(page);
    const before = await snapshot(page);
    assert.equal(before.studio.length, 1);

    await settingsBackup(page);
    const json = await download(page, '#bkJson', dir);
    assert.match(json, /velquora-backup-\d{4}-\d{2}-\d{2}_\d{2}-\d{2}\.json$/);
    await toast(page, /✅ Backup successful: velquora-backup-.*\(3 sermons, 2 churches, 4 events, 1 story, 2 to-do projects\)\. Look in your Downloads folder\./);
    assert.ok(Number(await page.evaluate(() => localStorage.getItem('tv_backup'))) > 0, 'the backup moment is stored');
    const zip = await download(page, '#bkSheets', dir);
    await toast(page, /✅ Spreadsheet export saved: velquora-spreadsheets-.*1 written sermon\)/);
    assert.match(execFileSync('unzip', ['-t', zip], { encoding: 'utf8' }), /No errors detected/);

    await emptyLibrary(page);
    await importFile(page, json);
    await toast(page, /^Imported 2 projects, 1 series, 3 sermons, 4 new events, 1 new story, 3 new churches\.$/);
    const restored = await snapshot(page);
    assert.deepEqual({ ...restored, churches: restored.churches.filter((c) => c[0] !== 'Old Mission') }, before);

    // The same file again: the duplicate window, then nothing added.
    await importFile(page, json);
    await page.waitForSelector('#bkDupDlg[open]');
    assert.match(await page.textContent('#bkDupText'), /^4 of the 4 events in this file are already in your library/);
    await page.click('#bkDupDlg button[value="skip"]');
    await toast(page, /Skipped 3 sermons already here or without a title\. Skipped 4 duplicate events\./);
    assert.deepEqual(await snapshot(page), restored);

    // The spreadsheet ZIP into an empty library: sermons, events, stories, to-do lists and
    // the manuscripts come back (series live only in the JSON backup).
    await emptyLibrary(page);
    await importFile(page, zip);
    await toast(page, /^Imported 2 projects, 3 sermons, /);
    const fromZip = await snapshot(page);
    for (const k of ['sermons', 'stories', 'projects', 'studio']) assert.deepEqual(fromZip[k], before[k], k);
    assert.deepEqual(fromZip.series, []);
    await importFile(page, zip);
    await page.waitForSelector('#bkDupDlg[open]');
    await page.click('#bkDupDlg button[value="skip"]');
    await toast(page, /Skipped 3 sermons already here/);
    assert.deepEqual(await snapshot(page), fromZip, 'importing twice adds nothing');
    assert.deepEqual(app.pageErrors, []);
  } finally {
    rmSync(dir, { recursive: true, force: true });
    await app.close();
  }
});

test('a deflated ZIP from elsewhere is read; a damaged ZIP or an unknown file changes nothing and says why', async () => {
  const app = await openApp();
  const dir = mkdtempSync(join(tmpdir(), 'vq-bk-'));
  const { page } = app;
  try {
    await ready(page);
    await importFile(page, { name: 'notes.csv', mimeType: 'text/csv', buffer: Buffer.from('Foo,Bar\r\n1,2') });
    await toast(page, /^Couldn’t read that file\. Use a backup \(\.json\), a spreadsheet export \(\.zip\) or its \.csv sheets from this page\.$/);
    const good = Buffer.from(await page.evaluate(() => Array.from(window.zipStore([
      { name: 'sermons.csv', text: '"Title"\r\n"Kept out"' }, { name: 'stories.csv', text: '"Title","Link"\r\n"Also out",""' },
    ]))));
    good[good.indexOf('Also out') + 1] ^= 1; // damage the second entry
    await importFile(page, { name: 'damaged.zip', mimeType: 'application/zip', buffer: good });
    await toast(page, /checksum mismatch/);
    assert.equal(await page.evaluate(() => window.sermons.length + window.storyList.length), 0, 'nothing half-imported');
    // A deflated ZIP made by another program goes through the browser's own inflater.
    await importFile(page, join(root, 'tests/fixtures/deflated-sheets.zip'));
    await toast(page, /^Imported 2 sermons, 0 new events, 0 new stories, 0 new churches\.$/);
    assert.deepEqual(await page.evaluate(() => window.sermons.map((s) => [s.title, s.cats])),
      [['Grace Abounds', ['Faith; Hope', 'Grace']], ['=SUM(A1)', ['Prayer']]]);
    await page.evaluate(() => { window.sermons = []; window.catList = []; });
    await settingsBackup(page);
    await page.click('#bkJson');
    await toast(page, /^Nothing to export yet\.$/);
    assert.deepEqual(app.pageErrors, []);
  } finally {
    rmSync(dir, { recursive: true, force: true });
    await app.close();
  }
});
