import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, mkdtempSync, rmSync, readdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  readCfg, period, withDates, readDraft, guessKind, reportLines, leftOut, resetPeriod, summary, summaryHeading,
  sheetRows, workbookParts, printPage, xmlText, fileName,
} from '../../app/admin/visit-report/visit-core.js';
import { zipStore } from '../../app/library/core/files.js';
import { matchIn, splitName } from '../../app/admin/members/members-view.js';
import { norm } from '../../app/admin/members/members-rules.js';

const member = (id, firstName, lastName) => ({ id, firstName, lastName, fullNameLower: norm(firstName + ' ' + lastName) });
const MEMBERS = [member('m1', 'Ruth', 'Okafor'), member('m2', 'Samuel', 'Berg')];
const visit = (id, date, who, reason = '', extra = {}) => ({ id, date, visit: true, visit_info: { who, reason, address: 'Home', ...extra } });
const MARCH = { from: '2026-03-01', to: '2026-03-31', monthly: true };

function lines(events, draft = {}, range = MARCH, members = MEMBERS) {
  return reportLines({
    events, members, range, draft: readDraft(JSON.stringify(draft)),
    match: (name) => matchIn(members, name), split: (name) => splitName(name),
  });
}

test('calendar visits: member link, renamed member, edited names and older drafts', () => {
  const evs = [
    visit('e1', '2026-03-04', 'Ruth Smith', 'Hospital visit and prayer', { memberId: 'm1' }), // renamed since: Okafor
    visit('e2', '2026-03-02', 'Samuel Berg', 'Called about Sunday'),                         // found by name
    visit('e3', '2026-03-09', 'Ana Maria Costa', ''),                                        // nobody in Members
    visit('e4', '2026-04-01', 'Ruth Okafor'),                                                // another month
    { id: 'e5', date: '2026-03-05', visit_info: { who: 'Not a visit' } },
  ];
  const base = lines(evs);
  assert.deepEqual(base.map((l) => [l.id, l.first, l.last, l.memberId, l.type]), [
    ['e2', 'Samuel', 'Berg', 'm2', 'phone'],
    ['e1', 'Ruth', 'Okafor', 'm1', 'hospital'],
    ['e3', 'Ana Maria', 'Costa', '', 'home'],
  ]);
  const edited = lines(evs, {
    edits: {
      e1: { last: 'Okafor-Bello' },                          // edit drops the link
      e2: { first: 'Sam', last: 'Berg', memberId: 'm2', mname: 'Sam Berg' }, // picked under this name
      e3: { member: 'Anna Costa', family: 'Costa-Lima', purpose: 'Sick at home', date: '2026-03-01' }, // older draft
    },
  });
  assert.deepEqual(edited.map((l) => [l.id, l.first, l.last, l.memberId, l.type, l.date]), [
    ['e3', 'Anna', 'Costa-Lima', '', 'sick', '2026-03-01'],
    ['e2', 'Sam', 'Berg', 'm2', 'phone', '2026-03-02'],
    ['e1', 'Ruth', 'Okafor-Bello', '', 'hospital', '2026-03-04'],
  ]);
  // An edit back to the member's own name keeps the link.
  assert.equal(lines(evs, { edits: { e1: { first: 'ruth ', last: 'OKAFOR' } } }).find((l) => l.id === 'e1').memberId, 'm1');
});

test('extra lines, left-out visits and resetting one period', () => {
  const evs = [visit('e1', '2026-03-04', 'Ruth Okafor'), visit('e2', '2026-02-10', 'Samuel Berg')];
  const draft = {
    hidden: ['e1', 'e2'],
    edits: { e1: { purpose: 'x' }, e2: { purpose: 'y' } },
    extra: [
      { id: 'x1', date: '2026-03-20', member: 'Old Style', family: 'Name', memberId: 'm9', mname: 'Old Name' },
      { id: 'x2', date: '2026-02-20', first: 'Feb', last: 'Line' },
      { id: 'x3', date: '2026-03-21', first: 'Ruth', last: 'Okafor', memberId: 'm1', mname: 'Ruth Okafor', type: 'prayer' },
    ],
  };
  const got = lines(evs, draft);
  assert.deepEqual(got.map((l) => [l.id, l.first, l.last, l.memberId, l.type]), [
    ['x1', 'Old', 'Name', 'm9', 'home'], ['x3', 'Ruth', 'Okafor', 'm1', 'prayer']]);
  const d = readDraft(JSON.stringify(draft));
  assert.deepEqual(leftOut({ events: evs, draft: d, range: MARCH }).map((e) => e.id), ['e1']);
  const after = resetPeriod(d, evs, MARCH);
  assert.deepEqual(after.hidden, ['e2']);
  assert.deepEqual(Object.keys(after.edits), ['e2']);
  assert.deepEqual(after.extra.map((x) => x.id), ['x2']);
  assert.deepEqual(lines(evs, after).map((l) => l.id), ['e1']);
});

test('kind guessing', () => {
  const cases = [
    ['Hospital visit and prayer', 'hospital'], ['Called about Sunday', 'phone'], ['Communion for a shut-in', 'communion'],
    ['Weekly Bible study', 'bible'], ['Prayed together', 'prayer'], ['Has been inactive since May', 'missing'],
    ['Nursing home', 'elderly'], ['Elderly care', 'elderly'], ['Recovering from flu', 'sick'], ['Ill at home', 'sick'],
    ['Follow-up call', 'phone'], ['Coffee and a chat', 'home'], ['Walked toward the reward', 'home'], ['', 'home'],
  ];
  for (const [text, kind] of cases) assert.equal(guessKind(text), kind, text);
});

test('settings, periods and switching between month and range', () => {
  const cfg = readCfg('{"mode":"bogus","month":"2026-13","elder":5}', '2026-03-15');
  assert.deepEqual(cfg, { mode: 'month', month: '2026-03', from: '2026-03-01', to: '2026-03-15', elder: '', board: '' });
  assert.deepEqual(period(cfg), MARCH);
  assert.deepEqual(period(readCfg('{"month":"2028-02"}', '2026-03-15')), { from: '2028-02-01', to: '2028-02-29', monthly: true });
  const month = withDates(cfg, '2026-03-01', '2026-03-31');
  assert.equal(month.mode, 'month');
  assert.equal(summaryHeading(period(month).monthly), 'Monthly Summary for Board Minutes');
  const range = withDates(cfg, '2026-03-01', '2026-03-30');
  assert.deepEqual(period(range), { from: '2026-03-01', to: '2026-03-30', monthly: false });
  assert.equal(summaryHeading(false), 'Summary for Board Minutes');
  assert.equal(withDates(cfg, '2026-04-01', '2026-04-30').month, '2026-04');
  assert.equal(fileName(MARCH), 'Visitation_Report_2026-03-01_to_2026-03-31.xlsx');
});

test('summary counts kinds and lists each place once, first spelling first', () => {
  const s = summary([{ type: 'home', loc: 'Mercy Hospital' }, { type: 'phone', loc: ' ' }, { type: 'home', loc: 'mercy hospital' }, { type: 'sick', loc: 'Oak St' }]);
  assert.equal(s.counts.home, 2);
  assert.equal(s.counts.phone, 1);
  assert.deepEqual(s.places, ['Mercy Hospital', 'Oak St']);
  assert.equal(s.total, 4);
});

const fmt = (d) => (d ? 'D' + d : '');
const line = (i) => ({ date: `2026-03-${String(i + 1).padStart(2, '0')}`, first: 'F' + i, last: 'L' + i, purpose: 'P', loc: 'Site ' + (i % 2), action: '', type: i % 2 ? 'phone' : 'home' });

test('sheet rows: 12 table rows at least, the summary after them', () => {
  const three = sheetRows({ elder: 'E', board: '', range: MARCH, lines: [0, 1, 2].map(line) }, fmt);
  assert.equal(three.s, 24);
  const rowsOf = (x) => new Map(x.rows.map((r) => [r.r, r]));
  const r3 = rowsOf(three);
  assert.equal(r3.get(14).cells[2].v, 'F2');
  assert.equal(r3.get(15).cells[2].v, '');
  assert.equal(r3.get(24).cells[0].v, 'Monthly Summary for Board Minutes');
  assert.deepEqual(r3.get(26).cells.map((c) => c.n ?? c.v), ['Home Visitations', 2, 'Communion for Shut-ins', 0, 'Site 0\nSite 1', undefined]);
  assert.equal(r3.get(31).cells[4].n, 3);
  assert.ok(three.merges.includes('E26:F30') && three.merges.includes('A31:D31'));
  const twenty = sheetRows({ elder: 'E', board: '', range: MARCH, lines: Array.from({ length: 20 }, (_, i) => line(i)) }, fmt);
  assert.equal(twenty.s, 32);
  assert.equal(rowsOf(twenty).get(31).cells[0].v, 'D2026-03-20');
  assert.equal(rowsOf(twenty).get(42).cells[0].v, 'Elder Signature:');
});

test('cell text is escaped and loses control characters', () => {
  assert.equal(xmlText('a & <b> "q"\u0001\u0007\tx\r\ny'), 'a &amp; &lt;b&gt; &quot;q&quot;\tx\r\ny');
  const page = printPage({ elder: '<i>E</i>', board: '', range: MARCH, lines: [{ ...line(0), purpose: '<b>x</b>' }] }, fmt);
  assert.ok(!page.includes('<b>x</b>') && !page.includes('<i>E</i>'));
  assert.equal((page.match(/<tr><td>/g) || []).length, 12 + 5 + 1);
});

test('the workbook opens in Python and LibreOffice with the tabled cells and styles', () => {
  const dir = mkdtempSync(join(tmpdir(), 'vq-vr-'));
  try {
    const lines20 = Array.from({ length: 20 }, (_, i) => line(i));
    lines20[0].purpose = 'Tom & Jerry <b>"x"</b>';
    const file = join(dir, 'r.xlsx');
    writeFileSync(file, zipStore(workbookParts({ elder: 'Elder Ade', board: '2026-04-02', range: MARCH, lines: lines20 }, fmt)));
    const py = [
      'import zipfile,sys,xml.dom.minidom as m', 'z=zipfile.ZipFile(sys.argv[1])', 'assert z.testzip() is None',
      'names=z.namelist()', 'print(len(names))', '[m.parseString(z.read(n)) for n in names]',
      's=m.parseString(z.read("xl/styles.xml"))', 'print(len(s.getElementsByTagName("cellXfs")[0].getElementsByTagName("xf")))',
      'w=m.parseString(z.read("xl/worksheets/sheet1.xml"))',
      'print(",".join(c.getAttribute("ref") for c in w.getElementsByTagName("mergeCell")))',
      'print(",".join(c.getAttribute("width") for c in w.getElementsByTagName("col")))',
    ].join('\n');
    const out = execFileSync('python3', ['-c', py, file], { encoding: 'utf8' }).trim().split('\n');
    assert.deepEqual(out, ['6', '13', 'A1:F1,B3:D3,A5:F5,A8:F8,A10:F10,A32:F32,E33:F33,E34:F38,A39:D39', '16,18,24,30']);
    execFileSync('soffice', ['--headless', `-env:UserInstallation=file://${dir}/lo`, '--convert-to', 'csv:Text - txt - csv (StarCalc):44,34,76', '--outdir', dir, file], { stdio: 'ignore', timeout: 120000 });
    const csvFile = join(dir, readdirSync(dir).find((f) => f.endsWith('.csv')));
    // Python's reader keeps empty rows, so indexes are sheet rows minus one.
    const csv = JSON.parse(execFileSync('python3', ['-c', 'import csv,json,sys\nprint(json.dumps(list(csv.reader(open(sys.argv[1],encoding="utf-8")))))', csvFile], { encoding: 'utf8' }));
    assert.equal(csv[0][0], 'INDIVIDUAL ELDER’S VISITATION REPORT');
    assert.deepEqual(csv[2], ['Elder:', 'Elder Ade', '', '', 'Date of Board Meeting:', 'D2026-04-02']);
    assert.deepEqual(csv[11], ['D2026-03-01', 'L0', 'F0', 'Tom & Jerry <b>"x"</b>', 'Site 0', '']);
    assert.equal(csv[31][0], 'Monthly Summary for Board Minutes');
    assert.deepEqual(csv[33], ['Home Visitations', '10', 'Communion for Shut-ins', '0', 'Site 0\nSite 1', '']);
    assert.deepEqual(csv[38].slice(0, 5), ['Total members visited or follow-up calls made for:', '', '', '', '20']);
    assert.deepEqual(csv[41].slice(0, 4), ['Elder Signature:', '', '', 'Date:']);
    execFileSync('soffice', ['--headless', `-env:UserInstallation=file://${dir}/lo`, '--convert-to', 'pdf', '--outdir', dir, file], { stdio: 'ignore', timeout: 120000 });
    const info = execFileSync('pdfinfo', [join(dir, 'r.pdf')], { encoding: 'utf8' });
    const [, w, hgt] = /Page size:\s+([\d.]+) x ([\d.]+)/.exec(info);
    assert.ok(+w > +hgt, 'landscape');
    // One page wide: every column on the first page's text.
    const text = execFileSync('pdftotext', ['-layout', '-f', '1', '-l', '1', join(dir, 'r.pdf'), '-'], { encoding: 'utf8' });
    assert.match(text, /Date\s+Last Name\s+First Name\s+Purpose of Visit\s+Location\s+Action Taken/);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
