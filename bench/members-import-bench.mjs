// Reading a 5,000-row workbook made by LibreOffice into the import preview, beside the
// floor of the same work: the bare unzip of the parts and a walk over their XML.
// Prints, never fails.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { unzip } from '../app/library/core/files.js';
import { readXlsx, walkXml } from '../app/admin/members-import/xlsx-read.js';
import { findTable, suggest, buildRows, existingIndex, previewOrder, statusLine } from '../app/admin/members-import/import-logic.js';
import { splitName } from '../app/admin/members/members-view.js';

const N = 5000;
const dir = mkdtempSync(join(tmpdir(), 'vq-mi-bench-'));
try {
  const lines = ['First Name,Last Name,Church,Status,Mobile Phone,Email,Street Address,City,Birthday,Member Since,Tags,Notes'];
  for (let i = 0; i < N; i++) {
    lines.push([`Name${i}`, `Family${i % 900}`, `Church ${i % 12}`, ['Active', 'Visitor', 'Elder'][i % 3], `082 ${String(i).padStart(3, '0')} ${1000 + (i % 9000)}`,
      `p${i}@example.org`, `${i} Long Road`, `Town ${i % 40}`, `19${50 + (i % 50)}-0${1 + (i % 9)}-1${i % 10}`, `0${1 + (i % 9)}/0${1 + (i % 9)}/2001`,
      'Choir; Youth', `note ${i}`].join(','));
  }
  writeFileSync(join(dir, 'people.csv'), lines.join('\n') + '\n');
  execFileSync('soffice', ['--headless', `-env:UserInstallation=file://${dir}/profile`, '--infilter=CSV:44,34,76,1,5/2/10/2',
    '--convert-to', 'xlsx', '--outdir', dir, join(dir, 'people.csv')], { stdio: 'pipe' });
  const bytes = readFileSync(join(dir, 'people.xlsx'));
  const ms = (t) => (performance.now() - t).toFixed(0).padStart(6) + ' ms';
  const want = (p) => p.startsWith('xl/') && p.endsWith('.xml');

  const floor = async () => {
    let rows = 0;
    for (const e of await unzip(bytes, { want })) walkXml(e.text, { open: (name) => { if (name === 'row' && e.path.includes('worksheets/')) rows++; } });
    return rows;
  };
  const ours = async () => {
    const { rows } = await readXlsx(bytes);
    const table = findTable(rows);
    const built = buildRows(table, suggest(table), { existing: existingIndex([]), splitName });
    previewOrder(built);
    return { rows: rows.length, line: statusLine(built) };
  };
  const floorRows = await floor();
  const first = await ours();
  console.log(`workbook: ${N} rows, ${(bytes.length / 1024).toFixed(0)} KB (goal: preview under 2000 ms)`);
  if (floorRows !== first.rows) console.log(`peer failed: the bare walk saw ${floorRows} rows, the import ${first.rows}`);
  let t = performance.now();
  await floor();
  const tf = performance.now() - t;
  console.log(`bare unzip + XML walk ${ms(t)}`);
  t = performance.now();
  const r = await ours();
  const to = performance.now() - t;
  console.log(`import preview        ${ms(t)}  (${r.line}; ${(to / tf).toFixed(1)}x the floor)`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
