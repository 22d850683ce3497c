// Reports in the page: each report from its tile and from Settings, a sermon deleted
// from Similar Sermons, a printed title that is markup, and the visitation report for
// March 2026 from the Church Admin page through to its Excel file.
import { test, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { useShellApp } from './shell-app.mjs';
import { seed, recordSay, said } from './library-seed.mjs';
import { axeViolations } from './axe.mjs';
import { isBibleListRequest } from './harness.mjs';

const dir = mkdtempSync(join(tmpdir(), 'vq-rpt-'));
after(() => rmSync(dir, { recursive: true, force: true }));

const requests = [];
const page = useShellApp({}, async (p) => {
  p.on('request', (r) => requests.push(r.url()));
  await p.waitForFunction(() => window.MembersUI && window.rptOpen);
});

const LONG = 'grace and truth came through the servant who walked along the river road every morning before dawn '.repeat(8);
const SERMONS = [
  { id: 'a', title: 'Faith Part 1', scripture: 'Romans 8:1-11; 1 John 4:7', cats: ['Faith'], drive: '', local: '',
    preached: [{ date: '', church: 'Vale' }, { date: '2026-02-08', church: 'Hill' }] },
  { id: 'b', title: 'Faith Part 2', scripture: 'Hebrews 11', cats: ['Faith'], drive: 'https://example.org/d', local: '', preached: [] },
  { id: 'c', title: 'The Prodigal Son', scripture: 'Luke 15', drive: 'https://example.org/x', local: 'C:\\s\\c.docx', preached: [] },
  { id: 'd', title: 'Prodigal Son', scripture: 'Luke 15:11-32', drive: '', local: 'C:\\s\\d.docx', preached: [] },
  { id: 'e', title: '<b>x</b>', scripture: 'Acts 2 <i>y</i>', drive: '', local: '', preached: [] },
];

// A test that failed half way leaves no window over the next one.
beforeEach(async () => {
  if (!page.evaluate) return;
  await page.evaluate(() => { for (const d of document.querySelectorAll('dialog[open]')) d.close(); }).catch(() => {});
});

async function closeReport() {
  await page.click('#rptCloseBtn');
  await page.waitForFunction(() => !document.getElementById('rptDlg').open);
}

test('the reports view: tiles with tooltips; the heatmap counts and remembers its view', async () => {
  await seed(page, { sermons: SERMONS });
  await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Sermons' }).click();
  await page.locator('#navc-nav-reports').click();
  const view = page.locator('#view-reports');
  await view.getByRole('heading', { name: 'Reports', level: 1 }).waitFor();
  assert.deepEqual(await view.locator('.rpt-tile .rpt-name').allTextContents(), ['Bible Heatmap', 'Missing-Link Report', 'Similar Sermons']);
  assert.equal(await view.locator('#rptTile-bible').getAttribute('title'),
    'Which of the 66 books you have preached from, how often and when last, by book or by genre.');
  assert.equal(await view.locator('#rptList-visit .rpt-name').textContent(), 'Individual Elder’s Visitation Report');
  assert.equal(await view.locator('#rptSuggest').count(), 1);
  assert.deepEqual(await axeViolations(page, { include: '#view-reports' }), []);

  await view.locator('#rptTile-bible').click();
  const dlg = page.locator('#rptDlg');
  assert.equal(await page.textContent('#rptTitle'), '📖 Bible Heatmap');
  assert.deepEqual(await dlg.locator('.bhm-stat strong').allTextContents(), ['2 of 66', '0 of 39', '2 of 27', '64']);
  assert.match(await dlg.getByRole('img', { name: /^Romans,/ }).getAttribute('aria-label'), /^Romans, preached 2 times, last preached .+2026$/);
  assert.equal(await dlg.getByRole('img', { name: /^Hebrews,/ }).getAttribute('aria-label'), 'Hebrews, never preached');
  await dlg.getByRole('img', { name: /^Romans,/ }).focus();
  assert.match(await page.textContent('#bhmTip'), /^RomansTimes preached: 2Last preached: /);
  await page.check('#bhmHide');
  assert.equal(await dlg.locator('.bhm-tile').count(), 2);
  await dlg.getByRole('radio', { name: 'By genre' }).click();
  assert.equal(await page.isDisabled('#bhmHide'), true);
  assert.match(await dlg.locator('.bhm-genre').filter({ hasText: 'Paul’s Epistles' }).locator('.bhm-gline').textContent(), /^1 of 13 books · 8% · 2× preached$/);
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('bhm_prefs_v1'))), { view: 'genres', hide: true });
  assert.deepEqual(await axeViolations(page, { include: '#rptDlg' }), []);
  await page.mouse.click(5, 5); // the backdrop closes it
  await page.waitForFunction(() => !document.getElementById('rptDlg').open);
});

test('missing links: from its tile and from Settings; a row opens the sermon', async () => {
  await page.locator('#rptTile-alMissingBtn').click();
  await page.waitForSelector('#mlRows');
  assert.equal(await page.textContent('#mlLine'), '4 of 5 sermons shown. Click a sermon to open it.');
  assert.deepEqual(await page.locator('#mlRows .rpt-stitle').allTextContents(), ['<b>x</b>', 'Faith Part 1', 'Faith Part 2', 'Prodigal Son']);
  await page.selectOption('#mlKind', 'both');
  assert.deepEqual(await page.locator('#mlRows .rpt-stitle').allTextContents(), ['<b>x</b>', 'Faith Part 1']);
  await page.selectOption('#mlTopic', 'Faith');
  await page.fill('#mlSearch', 'romans');
  await page.waitForFunction(() => document.getElementById('mlLine').textContent.startsWith('1 of 5'));

  // print: the title that is markup prints as text
  await page.evaluate(() => { window.print = () => { window.__printed = (window.__printed || 0) + 1; }; });
  await page.selectOption('#mlTopic', '');
  await page.fill('#mlSearch', '<b>');
  await page.waitForFunction(() => [...document.querySelectorAll('#mlRows .rpt-stitle')].map((e) => e.textContent).join() === '<b>x</b>');
  await page.click('#mlPrint');
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('rpt-printing')), true);
  const file = join(dir, 'missing.pdf');
  writeFileSync(file, await page.pdf({ printBackground: true }));
  const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
  assert.match(text, /Sermons missing a link/);
  assert.match(text, /Search: “<b>”/);
  assert.match(text, /1\s+<b>x<\/b>\s+Acts 2 <i>y<\/i>\s+Missing\s+Missing/);
  assert.doesNotMatch(text, /Reports|Bible Heatmap/, 'only the print area prints');
  await page.waitForFunction(() => !document.documentElement.classList.contains('rpt-printing'), null, { timeout: 5000 });
  await closeReport();

  await page.evaluate(() => window.openSettings('set-autoloader'));
  await page.click('#set-al-missing > summary');
  await page.click('#alMissingBtn');
  await page.waitForSelector('#mlRows .rpt-row');
  assert.equal(await page.evaluate(() => document.getElementById('rptDlg').open), true);
  await page.locator('#mlRows .rpt-row', { hasText: 'Prodigal Son' }).press('Enter');
  await page.waitForFunction(() => document.getElementById('sermonDlg')?.open);
  assert.equal(await page.inputValue('#svTitle'), 'Prodigal Son');
  await page.click('#svClose');
  await page.waitForFunction(() => !document.getElementById('sermonDlg').open);
  await closeReport();
  await page.evaluate(() => document.getElementById('settingsDlg').close());
});

test('similar sermons: levels, a manuscript pair, and a sermon deleted from its card', async () => {
  await page.evaluate(async (ms) => {
    window.stuTextIndex = async () => new Map([['c', ms], ['e', ms + ' amen']]);
  }, LONG);
  await page.locator('#rptTile-alSimilarBtn').click();
  await page.waitForFunction(() => /found among|Nothing found/.test(document.getElementById('ssLine').textContent));
  assert.equal(await page.textContent('#ssLine'), '2 pairs found among 5 sermons, 2 with a manuscript to compare. Click a sermon to open it.');
  const tags = () => page.locator('#ssPairs .rpt-pair > .rpt-tags').allTextContents();
  assert.deepEqual(await tags(), ['Very similarTitle 100%', 'Very similarText 100%']);
  assert.match(await page.locator('.rpt-shared q').textContent(), /^grace and truth came through .* …$/);
  await page.selectOption('#ssLevel', 'loose');
  assert.deepEqual(await tags(), ['Very similarTitle 100%', 'Very similarText 100%', 'Possibly relatedTitle 74%']);
  await page.fill('#ssSearch', 'hebrews');
  await page.waitForFunction(() => document.querySelectorAll('#ssPairs .rpt-pair').length === 1);

  await page.locator('#ssPairs .rpt-card', { hasText: 'Faith Part 2' }).click();
  await page.waitForFunction(() => document.getElementById('sermonDlg')?.open);
  await page.click('#svDelete');
  await page.waitForSelector('#askDlg[open]');
  await page.click('#askYes');
  await page.waitForFunction(() => !document.getElementById('sermonDlg').open);
  await page.waitForFunction(() => document.getElementById('ssLine').textContent.startsWith('Nothing found among 4 sermons'));
  assert.equal(await page.locator('#ssPairs .rpt-pair').count(), 0);
  await closeReport();
});

// ---- the visitation report ----------------------------------------------------------------

const visit = (id, date, who, reason, address, memberId) => ({
  id, date, visit: true, church_id: '', sermon_id: '', children_story_id: '',
  visit_info: { who, reason, address, contact: '', ...(memberId ? { memberId } : {}) },
});

test('the visitation report for March 2026: edits, left-out and extra lines, reset, Excel', async () => {
  requests.length = 0;
  await recordSay(page);
  const ids = await page.evaluate(async () => {
    const a = await window.MembersDB.saveMember({ firstName: 'Ruth', lastName: 'Okafor', phones: [{ label: 'mobile', number: '555 123 4567', primary: true }] });
    const b = await window.MembersDB.saveMember({ firstName: 'Samuel', lastName: 'Berg' });
    return [a.record.id, b.record.id];
  });
  await seed(page, {
    events: [
      visit('v1', '2026-03-04', 'Ruth Smith', 'Hospital visit and prayer', 'Mercy Hospital', ids[0]),
      visit('v2', '2026-03-10', 'Samuel Berg', 'Called about Sunday', ''),
      visit('v3', '2026-03-18', 'Ana Costa', 'Coffee', 'mercy hospital'),
      visit('v4', '2026-04-02', 'Ruth Okafor', 'April visit', 'Home'),
    ],
  });
  await page.evaluate(() => localStorage.setItem('rptV_cfg', JSON.stringify({ mode: 'month', month: '2026-03' })));
  await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Church Admin' }).click();
  await page.locator('#view-admin').getByRole('button', { name: /^Visitation Reports/ }).click();
  await page.waitForSelector('#vrTable');
  const rows = () => page.locator('#vrTable tbody tr');
  const names = async () => (await rows().evaluateAll((trs) => trs.map((tr) => [...tr.querySelectorAll('input.vr-in')].slice(0, 2).map((i) => i.value).reverse().join(' '))));
  assert.deepEqual(await names(), ['Ruth Okafor', 'Samuel Berg', 'Ana Costa']);
  assert.equal(await page.textContent('#vrSummary .vr-bar'), 'Monthly Summary for Board Minutes');
  assert.equal(await page.textContent('#vrTotal'), '3');
  assert.deepEqual(await page.locator('#vrSummary .vr-places li').allTextContents(), ['Mercy Hospital']);
  assert.equal(await rows().nth(0).locator('select').inputValue(), 'hospital');
  assert.equal(await rows().nth(1).locator('select').inputValue(), 'phone');
  assert.equal(await rows().nth(0).getByRole('button', { name: 'View history in Members' }).count(), 1);
  assert.deepEqual(await axeViolations(page, { include: '#rptDlg' }), []);

  await rows().nth(2).getByRole('textbox', { name: 'Action taken' }).fill('Prayed together');
  await rows().nth(2).getByRole('textbox', { name: 'Purpose of visit' }).fill('Sick at home');
  await rows().nth(2).locator('select').selectOption('sick');
  await rows().nth(1).getByRole('button', { name: 'Leave out Samuel Berg' }).click();
  assert.equal(await page.textContent('#vrUnhide'), '↺ Show 1 left-out visit');
  await page.click('#vrAdd');
  const extra = page.locator('#vrTable tr.vr-extra');
  assert.equal(await extra.count(), 1);
  assert.equal(await page.evaluate(() => document.activeElement.closest('tr')?.classList.contains('vr-extra')
    && document.activeElement.classList.contains('vr-first')), true, 'the cursor is in the new line’s first name');
  await page.keyboard.type('Lydia');
  await extra.getByRole('textbox', { name: 'Last name' }).fill('Mensah');
  await extra.getByRole('textbox', { name: 'Location' }).fill('Care Home <b>2</b>');
  const draft = JSON.parse(await page.evaluate(() => localStorage.getItem('rptV_draft')));
  assert.deepEqual(draft.hidden, ['v2']);
  assert.deepEqual(draft.edits.v3, { action: 'Prayed together', purpose: 'Sick at home', type: 'sick' });
  assert.equal(draft.extra[0].date, '2026-03-01');

  // the printed report: landscape, typed text as text
  await page.evaluate(() => { window.print = () => {}; });
  await page.click('#vrPrint');
  const pdf = join(dir, 'visits.pdf');
  writeFileSync(pdf, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
  const [, pw, ph] = /Page size:\s+([\d.]+) x ([\d.]+)/.exec(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }));
  assert.ok(+pw > +ph, 'landscape');
  const printed = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
  assert.match(printed, /INDIVIDUAL ELDER’S VISITATION REPORT/);
  assert.match(printed, /Care Home <b>2<\/b>/);
  assert.doesNotMatch(printed, /Hospital Visitations\s+\S+\s+Type/, 'the Type column is not printed');
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));

  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#vrExcel')]);
  assert.equal(download.suggestedFilename(), 'Visitation_Report_2026-03-01_to_2026-03-31.xlsx');
  const xlsx = join(dir, 'report.xlsx');
  await download.saveAs(xlsx);
  const py = 'import zipfile,sys,xml.dom.minidom as m\nz=zipfile.ZipFile(sys.argv[1])\n[m.parseString(z.read(n)) for n in z.namelist()]\nprint(len(z.namelist()))';
  assert.equal(execFileSync('python3', ['-c', py, xlsx], { encoding: 'utf8' }).trim(), '6');
  execFileSync('soffice', ['--headless', `-env:UserInstallation=file://${dir}/lo`, '--convert-to', 'csv:Text - txt - csv (StarCalc):44,34,76', '--outdir', dir, xlsx], { stdio: 'ignore', timeout: 120000 });
  const csv = JSON.parse(execFileSync('python3', ['-c', 'import csv,json,sys\nprint(json.dumps(list(csv.reader(open(sys.argv[1],encoding="utf-8")))))', join(dir, 'report.csv')], { encoding: 'utf8' }));
  assert.deepEqual(csv[11].slice(1, 6), ['Mensah', 'Lydia', '', 'Care Home <b>2</b>', '']);
  assert.deepEqual(csv[12].slice(1, 6), ['Okafor', 'Ruth', 'Hospital visit and prayer', 'Mercy Hospital', '']);
  assert.deepEqual(csv[13].slice(1, 6), ['Costa', 'Ana', 'Sick at home', 'mercy hospital', 'Prayed together']);
  assert.deepEqual(csv[25].slice(0, 4), ['Home Visitations', '1', 'Communion for Shut-ins', '0']);
  assert.equal(csv[27][1], '1', 'one sick visit');
  assert.equal(csv[30][4], '3');

  await page.click('#vrReset');
  await page.waitForSelector('#askDlg[open]');
  assert.equal(await page.textContent('#askQ'), 'Clear your edits, extra lines and left-out visits for this period? Your calendar is not changed.');
  await page.click('#askYes');
  await page.waitForFunction(() => document.querySelectorAll('#vrTable tbody tr').length === 3);
  assert.deepEqual(await names(), ['Ruth Okafor', 'Samuel Berg', 'Ana Costa']);
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('rptV_draft'))), { edits: {}, hidden: [], extra: [] });
  assert.ok(!(await said(page)).includes('Couldn’t make the Excel file.'));
  // the Bible panel's public lists, asked on a timer, carry nothing of the user's
  const away = requests.filter((u) => !u.startsWith('http://localhost:8080/') && !u.startsWith('data:') && !u.startsWith('blob:') && !isBibleListRequest(u));
  assert.deepEqual(away, [], 'no request leaves the page');
  await closeReport();
});

test('with a Members PIN the member search asks first; Delete all members leaves no report key', async () => {
  await page.evaluate(() => window.openSettings('set-members'));
  await page.click('#set-mem-pin > summary');
  await page.click('#pinSet');
  for (let i = 0; i < 2; i++) {
    await page.locator('#pinBox' + i).click();
    await page.keyboard.type('2468');
  }
  await page.locator('#pinDlg').getByRole('button', { name: 'Save PIN', exact: true }).click();
  await page.waitForFunction(() => !!localStorage.getItem('tv_mem_pin'));
  await page.evaluate(() => document.getElementById('settingsDlg').close());

  // one report opened straight over another keeps its own content
  await page.evaluate(() => window.rptOpen('missing'));
  await page.evaluate(() => window.rptOpen('visit'));
  await page.waitForSelector('#vrAdd');
  await page.waitForTimeout(200);
  assert.equal(await page.locator('#vrAdd').isVisible(), true);
  await page.click('#vrAdd');
  await page.locator('#vrTable').getByRole('button', { name: 'Add a person to Members' }).click();
  await page.locator('#pinDlg').waitFor({ state: 'visible' });
  await page.locator('#pinDlg').getByRole('button', { name: 'Cancel' }).click();
  await page.locator('#pinDlg').waitFor({ state: 'hidden' });
  assert.equal(await page.locator('#vrSearch').count(), 0, 'cancelled: no search');

  await page.locator('#vrTable').getByRole('button', { name: 'Add a person to Members' }).click();
  await page.locator('#pinBox0').click();
  await page.keyboard.type('2468');
  await page.locator('#pinDlg').getByRole('button', { name: 'Unlock', exact: true }).click();
  await page.fill('#vrFind', '4567');
  assert.deepEqual(await page.locator('#vrSearch .vr-found-row').allTextContents(), ['Ruth Okafor · 555 123 4567']);
  await page.locator('#vrSearch .vr-found-row').click();
  const picked = page.locator('#vrTable tr.vr-extra');
  assert.equal(await picked.locator('input.vr-first').inputValue(), 'Ruth');
  assert.equal(await picked.getByRole('textbox', { name: 'Last name' }).inputValue(), 'Okafor');
  assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('rptV_draft'))).extra[0].mname, 'Ruth Okafor');
  await closeReport();

  await page.evaluate(() => window.openSettings('set-advanced'));
  await page.click('#set-adv-members > summary');
  await page.click('#memWipe');
  await page.locator('#pinBox0').click();
  await page.keyboard.type('2468');
  await page.locator('#pinDlg').getByRole('button', { name: 'Unlock', exact: true }).click();
  await page.fill('#memWipeBox', 'DELETE');
  await page.locator('#memWipeDlg').getByRole('button', { name: 'Delete all members' }).click();
  await page.waitForFunction(() => !window.__said || window.__said.includes('All member details were deleted from this computer.'));
  const keys = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('rptV_')));
  assert.deepEqual(keys, []);
});
