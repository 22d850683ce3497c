// The members import in the real page: the template handed out, filled in by a
// spreadsheet program and read back; one Undo; refused writes that leave Members as it
// was. Every request, socket and console line is watched: member data never leaves.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join, dirname } from 'node:path';
import { tmpdir } from 'node:os';
import { fileURLToPath } from 'node:url';
import { openApp, isBibleListRequest } from './harness.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
let app, page, dir;
const requests = [], sockets = [], consoleLines = [];
const SECRETS = ['Nia', 'Realto', 'Tess', 'Knownby', '082 999', 'nia@'];

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'vq-mi-e2e-'));
  app = await openApp();
  page = app.page;
  page.setDefaultTimeout(10000);
  await page.waitForLoadState('networkidle');
  await page.waitForFunction(() => window.MembersUI && window.MembersDB && window.MembersImport);
  await page.waitForFunction(() => window.loadedS === true && window.loadedC === true);
  app.context.on('request', (r) => requests.push(`${r.resourceType()} ${r.url()}`));
  page.on('websocket', (ws) => sockets.push(ws.url()));
  page.on('console', (m) => consoleLines.push(m.text()));
  await page.evaluate(async () => {
    window.ensureChurch('Grace Chapel', '');
    await MembersDB.saveMember({ firstName: 'Tess', lastName: 'Knownby' });
    const gone = await MembersDB.saveMember({ firstName: 'Gail', lastName: 'Trashed' });
    await MembersDB.softDeleteMember(gone.id);
  });
});
after(async () => {
  await app?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

const win = () => page.locator('#members-import-win');
const lo = (args) => execFileSync('soffice', ['--headless', `-env:UserInstallation=file://${dir}/profile`, ...args], { cwd: dir, stdio: 'pipe' });
const memberNames = () => page.evaluate(async () => (await MembersDB.listMembers({ deleted: 'all' })).items
  .map((m) => `${m.firstName} ${m.lastName}${m.deletedAt ? ' (trash)' : ''}`).sort());

async function toastHas(text) {
  await page.waitForFunction((t) => (document.getElementById('toast')?.textContent || '').includes(t), text, { timeout: 5000 });
}
async function openImport() {
  await page.evaluate(() => MembersUI.open());
  await page.locator('#members-win').getByRole('button', { name: 'Import Excel' }).click();
  await win().waitFor();
}
async function choose(file) {
  await win().locator('input[type=file]').setInputFiles(file);
}
const statusText = () => win().locator('.mi-status').textContent();
const importButton = () => win().getByRole('button', { name: /^Import/ });

let template, filled;

test('the template goes out, comes back through a spreadsheet program, and only the added person is new', async () => {
  await openImport();
  await win().getByText('The Excel file is only read. Nothing is changed in it, and nothing leaves this computer.').waitFor();
  assert.equal(await win().locator('.mi-steps li').count(), 3);
  assert.equal(await importButton().isDisabled(), true);

  const [download] = await Promise.all([page.waitForEvent('download'), win().getByRole('button', { name: 'Download template' }).click()]);
  assert.equal(download.suggestedFilename(), 'Members-import-template.xlsx');
  template = join(dir, 'Members-import-template.xlsx');
  await download.saveAs(template);

  // The unchanged template imports nothing.
  await choose(template);
  await win().getByText('No members were found under the headings.', { exact: false }).waitFor();
  assert.equal(await importButton().isDisabled(), true);
  assert.match(await win().locator('.mi-file').textContent(), /sheet “Members” · 2 rows\./);

  // To CSV, one real row and one person already here added, back to a workbook.
  mkdirSync(join(dir, 'csv'));
  lo(['--convert-to', 'csv:Text - txt - csv (StarCalc):44,34,76,1', '--outdir', join(dir, 'csv'), template]);
  const csv = readFileSync(join(dir, 'csv', 'Members-import-template.csv'), 'utf8').trimEnd();
  const row = (cells) => Object.assign(Array(18).fill(''), cells).join(',');
  writeFileSync(join(dir, 'csv', 'filled.csv'), [csv,
    row({ 0: 'Nia', 1: 'Realto', 3: 'Grace Chapel', 4: 'Elder', 5: '082 999 1111', 7: 'nia@example.org', 13: '03/04/1990', 16: 'Choir; Youth' }),
    row({ 0: 'Tess', 1: 'Knownby' }), row({ 0: 'Gail', 1: 'Trashed' })].join('\n') + '\n');
  const text = [...Array(18)].map((_, i) => `${i + 1}/2`).join('/');
  lo([`--infilter=CSV:44,34,76,1,${text}`, '--convert-to', 'xlsx', '--outdir', dir, join(dir, 'csv', 'filled.csv')]);
  filled = join(dir, 'filled.xlsx');
  await choose(filled);
  await page.waitForFunction(() => document.querySelector('#members-import-win .mi-status').textContent.startsWith('1 new'));
  assert.equal(await statusText(), '1 new · 2 already here or repeated (skipped) · 1 to check');
  assert.equal(await importButton().textContent(), 'Import 1 new member');
  assert.equal(await win().locator('.mi-how', { hasText: 'matched by the heading' }).count(), 18);
  const rows = await win().locator('.mi-rows tbody tr').evaluateAll((trs) => trs.map((tr) => [tr.className, tr.textContent]));
  assert.deepEqual(rows, [
    ['mi-check', 'Grace ChapelRealtoNia082 999 1111nia@example.orgElder⚠ Check: Birthday “03/04/1990” read as 3 April 1990 (day first)'],
    ['mi-skip', 'KnownbyTessActiveAlready in Members: skipped'],
    ['mi-skip', 'TrashedGailActiveIn Trash already: skipped'],
  ]);

  // A changed choice drops its mark and rebuilds the rows.
  const status = win().getByLabel('Goes into: Status');
  await status.selectOption('');
  await page.waitForFunction(() => document.querySelectorAll('#members-import-win .mi-how').length === 17);
  assert.match(await win().locator(".mi-rows tbody tr").first().textContent(), /nia@example\.orgActive⚠/);
  await status.selectOption('status');
});

test('the import adds the new person once, and Undo takes back exactly that person', async () => {
  const before = await memberNames();
  await importButton().click();
  await win().waitFor({ state: 'hidden' });
  await toastHas('Imported 1 member.');
  const nia = await page.evaluate(async () => (await MembersDB.listMembers()).items.find((m) => m.firstName === 'Nia'));
  assert.match(nia.id, /^imp-[0-9a-z]+-0[0-9a-z]{5}$/);
  assert.deepEqual([nia.status, nia.statusCustom, nia.birthday, nia.tags, nia.phones[0].number, nia.emails[0].address],
    ['custom', 'Elder', '1990-04-03', ['Choir', 'Youth'], '082 999 1111', 'nia@example.org']);
  const grace = await page.evaluate(() => window.churchList.find((c) => c.name === 'Grace Chapel').id);
  assert.equal(nia.churchId, grace);
  assert.deepEqual(await memberNames(), [...before, 'Nia Realto'].sort());
  await page.locator('#toast').getByRole('button', { name: 'Undo' }).click();
  await page.waitForFunction(async () => !(await MembersDB.listMembers()).items.some((m) => m.firstName === 'Nia'));
  assert.deepEqual(await memberNames(), before);
});

test('a refused write or church leaves Members as it was and the buttons working', async () => {
  const before = await memberNames();
  await openImport();
  await choose(filled);
  await page.waitForFunction(() => document.querySelector('#members-import-win .mi-status').textContent.startsWith('1 new'));

  // The chunk is written, then storage runs full: the bulk write puts it back.
  await page.evaluate(() => {
    const real = MembersDB.bulkPut;
    window.realBulkPut = real;
    MembersDB.bulkPut = (store, records, opts) => real.call(MembersDB, store, records,
      { ...opts, onProgress: () => { throw new DOMException('full', 'QuotaExceededError'); } });
  });
  await importButton().click();
  await win().getByText('This device is out of storage space, so member information could not be saved.', { exact: false }).waitFor();
  assert.deepEqual(await memberNames(), before);
  for (const name of ['Choose Excel file…', 'Download template', 'Close', 'Import 1 new member']) {
    assert.equal(await win().getByRole('button', { name, exact: true }).isEnabled(), true, name);
  }

  // A church that cannot be added stops the import before any member is written.
  await page.evaluate(() => {
    MembersDB.bulkPut = window.realBulkPut;
    window.realEnsure = window.ensureChurch;
    window.ensureChurch = () => { throw new Error('full'); };
  });
  const csv = 'First Name,Church\nOla,New Place Church\n';
  writeFileSync(join(dir, 'csv', 'church.csv'), csv);
  lo(['--convert-to', 'xlsx', '--outdir', dir, join(dir, 'csv', 'church.csv')]);
  await choose(join(dir, 'church.xlsx'));
  await page.waitForFunction(() => document.querySelector('#members-import-win .mi-status').textContent.startsWith('1 new'));
  await importButton().click();
  await win().getByText('The import could not be finished. Nothing was added.').waitFor();
  await page.evaluate(() => { window.ensureChurch = window.realEnsure; });
  assert.deepEqual(await memberNames(), before);

  // A wrong file type is not read at all; a damaged workbook gets the read failure.
  writeFileSync(join(dir, 'people.csv'), csv);
  await choose(join(dir, 'people.csv'));
  await win().getByText('Please choose an Excel Workbook (.xlsx). For .xls or .csv, open it in Excel and use Save As → Excel Workbook.').waitFor();
  writeFileSync(join(dir, 'broken.xlsx'), readFileSync(filled).subarray(0, 400));
  await choose(join(dir, 'broken.xlsx'));
  await win().getByText('This file could not be read as an Excel Workbook (.xlsx). It may be damaged or password-protected.').waitFor();
  assert.equal(await importButton().isDisabled(), true);
});

test('screenshots of the preview in each theme, wide and at 900 px', async () => {
  const shots = join(root, 'build/screenshots');
  mkdirSync(shots, { recursive: true });
  await choose(filled);
  await page.waitForFunction(() => document.querySelector('#members-import-win .mi-status').textContent.startsWith('1 new'));
  for (const [w, h] of [[1400, 900], [900, 900]]) {
    await page.setViewportSize({ width: w, height: h });
    for (const [theme, scheme] of [['light', 'dark'], ['dark', 'light'], ['hcl', 'dark'], ['hcd', 'light']]) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.evaluate((t) => { window.cfg.theme = t; window.applyCfg(); }, theme);
      await page.screenshot({ path: join(shots, `members-import-${theme}-${w}.png`) });
    }
  }
  await page.setViewportSize({ width: 1400, height: 900 });
  await win().getByRole('button', { name: 'Close' }).click();
  await win().waitFor({ state: 'hidden' });
});

test('nothing about members left the computer or reached the console', () => {
  assert.deepEqual(requests.filter((r) => !isBibleListRequest(r.replace(/^fetch /, ''))), []);
  assert.deepEqual(sockets, []);
  assert.deepEqual(consoleLines.filter((line) => SECRETS.some((s) => line.includes(s))), []);
  assert.deepEqual(app.pageErrors.map(String), []);
});
