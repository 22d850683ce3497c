import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, readFileSync, readdirSync, mkdtempSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freshLibrary, seedCollections, fakeStudio, STUDIO, lib } from '../fixtures/backup-library.mjs';
import { makeSheets, SHEET_COLUMNS } from '../../app/library/backup/backup-export.js';

const view = () => ({
  sermons: lib.sermons, churches: lib.churchList, categories: lib.catList, stories: lib.storyList,
  events: lib.eventList, projects: lib.projectList, series: lib.seriesList,
});

// Every entry of a ZIP through Python: zipfile for the archive, csv for the sheets.
const PY = `
import zipfile, csv, io, json, sys
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
out = {"names": z.namelist(), "sheets": {}, "raw": {}}
for n in z.namelist():
    data = z.read(n)
    out["raw"][n] = data.decode("utf-8")
    if n.endswith(".csv"):
        out["sheets"][n] = list(csv.reader(io.StringIO(data.decode("utf-8-sig"), newline="")))
print(json.dumps(out))
`;

async function exported(dir) {
  await freshLibrary(seedCollections());
  const made = await makeSheets(view(), { attach: fakeStudio({ s1: STUDIO }).attach, now: new Date(2026, 11, 4, 9, 5) });
  const file = join(dir, made.name);
  writeFileSync(file, made.bytes);
  return file;
}

test('the spreadsheet ZIP opens in unzip and Python, and every sheet’s cells are the library’s', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'vq-sheets-'));
  try {
    const file = await exported(dir);
    assert.match(execFileSync('unzip', ['-t', file], { encoding: 'utf8' }), /No errors detected in compressed data/);
    const z = JSON.parse(execFileSync('python3', ['-c', PY, file], { encoding: 'utf8', maxBuffer: 1 << 24 }));
    assert.deepEqual(z.names, ['sermons.csv', 'writing-studio.json', 'events.csv', 'stories.csv', 'churches.csv', 'topics.csv', 'todo.csv', 'README.txt']);
    for (const [name, text] of Object.entries(z.raw)) {
      if (!name.endsWith('.csv')) continue;
      assert.ok(text.startsWith('\uFEFF"'), `${name}: byte-order mark, quoted cells`);
      assert.ok(!text.endsWith('\n'), `${name}: no line end after the last row`);
      assert.equal(text.replace(/"[^"]*"/g, '').replace(/[,\r\n\uFEFF]/g, ''), '', `${name}: every cell quoted, rows end in CRLF`);
      assert.deepEqual(z.sheets[name][0], SHEET_COLUMNS[name.replace('.csv', '')]);
    }
    const rows = (name) => z.sheets[name].slice(1);

    // Sermons by title in locale order; the formula guard on a title starting with "=".
    assert.deepEqual(rows('sermons.csv').map((r) => r[1]), ["'=SUM(A1) and other traps", 'Day of the Lord', 'Grace Abounds']);
    const s1 = rows('sermons.csv')[2];
    assert.deepEqual(s1, ['s1', 'Grace Abounds', 'Romans on grace', 'Romans 5:20', 'Faith\\; Hope; Prayer; Joy', 'Romans',
      'Grace Chapel (2026-03-01); Old Mission', 'The Lost Coin', 'Bring a coin', 'Amazing Grace; It Is Well', 'Line one\nLine "two"',
      'https://docs.example.org/d/1', '2026-01-01T00:00:00.000Z', 'Communion; Youth, Family', 'C:\\Sermons\\grace.docx', 'https://slides.example.org/1']);

    // Events newest first, with the seminar's plan and the visit's details.
    const ev = rows('events.csv');
    assert.deepEqual(ev.map((r) => r[0]), ['e3', 'e2', 'e1', 'e4']);
    assert.deepEqual(ev[0].slice(13), ['3', 'Prophets', 'Day 1: Day of the Lord | Day 2: Amos speaks | Day 3: Jonah runs',
      'Spring Seminar', '', '19:00', 'Main hall', 'Elders', 'Bring chairs\nand tables']);
    assert.deepEqual(ev[1].slice(6, 13), ['Pastoral/Elder Visit', '', '', 'Mary Smith', '1 Main St', '555-0101', 'Hospital']);
    assert.deepEqual(ev[2].slice(1, 9), ['2026-03-01', 'Grace Chapel', 'Grace Abounds', 'Romans 5:20', 'The Lost Coin', '', 'Be Thou My Vision', 'Own notes']);

    assert.deepEqual(rows('stories.csv'), [['st1', 'The Lost Coin', 'Bring a coin', 'https://example.org/coin', 'Prayer']]);
    assert.deepEqual(rows('churches.csv'), [['c1', 'Grace Chapel', 'Springfield', 'Ann Lee', '555-0100'], ['c2', 'Hope Church', 'Shelbyville', '', ''], ['', 'Old Mission', '', '', '']]);
    assert.deepEqual(rows('topics.csv'), [['Faith; Hope'], ['Joy'], ['Prayer']]);
    assert.deepEqual(rows('todo.csv'), [
      ['Easter', '#3b6ea5', 'Order lilies', 'Yes', '2026-03-20', 'High', 'Bob', 'Twelve'],
      ['Easter', '#3b6ea5', "'-5 chairs", 'No', '', '', '', ''],
      ['Empty list', '#7a3b2e', '', '', '', '', '', ''],
    ]);

    const ws = JSON.parse(z.raw['writing-studio.json']);
    assert.deepEqual(ws, { format: 'tarnvesh-backup', kind: 'writing-studio', version: 2, counts: { sermons: 1 },
      sermons: [{ id: 's1', title: 'Grace Abounds', scripture: 'Romans 5:20', updated: 1767225600000, studio: STUDIO }] });
    assert.ok(!z.raw['writing-studio.json'].includes('\n'), 'written without indentation');

    const readme = z.raw['README.txt'].split('\r\n');
    assert.equal(readme[0], 'Velquora spreadsheet export');
    assert.equal(readme[1], '');
    assert.deepEqual(readme.slice(2, 9).map((l) => l.split(':')[0]),
      ['sermons.csv', 'events.csv', 'stories.csv', 'churches.csv', 'topics.csv', 'writing-studio.json', 'todo.csv']);
    assert.deepEqual(readme.slice(9), ['',
      'To restore, use Import in Settings and choose this .zip (or the .csv files). Import only adds; it never deletes or overwrites your sermons.',
      'For a complete backup (including every link between records) use Backup (JSON).', '']);
  } finally { rmSync(dir, { recursive: true, force: true }); }
});

test('LibreOffice opens every sheet and gives back the same cells', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'vq-lo-'));
  try {
    const file = await exported(dir);
    execFileSync('unzip', ['-q', file, '*.csv', '-d', join(dir, 'csv')]);
    const sheets = readdirSync(join(dir, 'csv')).sort();
    const lo = (args) => execFileSync('soffice', ['--headless', `-env:UserInstallation=file://${dir}/profile`, ...args], { cwd: dir, stdio: 'pipe' });
    // Into a spreadsheet (cells as text, UTF-8) and back out as CSV.
    lo(['--infilter=CSV:44,34,76,1,,0,true,false', '--convert-to', 'ods', '--outdir', join(dir, 'ods'), ...sheets.map((s) => join(dir, 'csv', s))]);
    lo(['--convert-to', 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,false', '--outdir', join(dir, 'back'),
      ...sheets.map((s) => join(dir, 'ods', s.replace('.csv', '.ods')))]);
    const read = (p) => JSON.parse(execFileSync('python3', ['-c',
      'import csv,json,sys\nprint(json.dumps(list(csv.reader(open(sys.argv[1],newline="",encoding="utf-8-sig")))))', p], { encoding: 'utf8' }));
    for (const s of sheets) {
      const back = readFileSync(join(dir, 'back', s));
      assert.ok(back.length > 0, s);
      assert.deepEqual(read(join(dir, 'back', s)), read(join(dir, 'csv', s)), s);
    }
  } finally { rmSync(dir, { recursive: true, force: true }); }
});
