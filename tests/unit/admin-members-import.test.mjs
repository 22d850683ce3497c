import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync, readFileSync, mkdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { readXlsx, readWorkbook, readSheetRows, readSharedStrings, ReadError, isWorkbookName } from '../../app/admin/members-import/xlsx-read.js';
import {
  findTable, suggest, readDateInfo, readStatus, buildRows, existingIndex, previewOrder, statusLine, importLabel, samples,
} from '../../app/admin/members-import/import-logic.js';
import { templateParts, templateBytes, HEADINGS } from '../../app/admin/members-import/template.js';
import { splitName } from '../../app/admin/members/members-view.js';

function withTemp(fn) {
  const dir = mkdtempSync(join(tmpdir(), 'vq-mi-'));
  try { return fn(dir); } finally { rmSync(dir, { recursive: true, force: true }); }
}
const asyncTemp = async (fn) => {
  const dir = mkdtempSync(join(tmpdir(), 'vq-mi-'));
  try { return await fn(dir); } finally { rmSync(dir, { recursive: true, force: true }); }
};

const tableOf = (rows) => findTable(rows);
const fieldsOf = (headings, data = [], churches) => suggest(tableOf([headings, ...data]), churches).map((c) => c.field);
const build = (rows, members = [], opts = {}) => {
  const t = tableOf(rows);
  return buildRows(t, suggest(t), { existing: existingIndex(members), splitName, ...opts });
};

// ---- columns ------------------------------------------------------------------------

test('headings pick their fields, taken fields moving on and a second phone becoming the other phone', () => {
  const cases = [
    [['Surname', 'Name'], ['last', 'first']],
    [['Phone', 'Phone 2'], ['phone', 'phone2']],
    [['Phone', 'Phone'], ['phone', 'phone2']],
    [['Phone', 'Phone', 'Phone'], ['phone', 'phone2', '']],
    [['Home Tel', 'Cell'], ['phone2', 'phone']],
    [['E-mail address', 'D.O.B.', 'Wedding date', 'Date joined'], ['email', 'birthday', 'anniv', 'since']],
    [['Given names', 'Family name', 'Known as', 'Congregation'], ['first', 'last', 'pref', 'church']],
    [['Full Name', 'Ministry', 'Remarks', 'Suburb', 'County', 'Nation', 'Postcode'], ['name', 'tags', 'notes', 'city', 'region', 'country', 'zip']],
    [['Street Address', 'Province / State', 'Member Since', 'Mobile Phone', 'Other Phone'], ['addr', 'region', 'since', 'phone', 'phone2']],
    // Accents and signs do not matter; an unknown heading gets nothing from its heading.
    [['Prénom', 'Nº', 'Fírst  Name'], ['', '', 'first']],
  ];
  for (const [headings, want] of cases) assert.deepEqual(fieldsOf(headings, [headings.map(() => 'x')]), want, headings.join(' | '));
});

test('columns without a known heading are judged by what they hold', () => {
  const churches = new Set(['grace chapel']);
  const col = (values) => values.map((v) => [v]);
  const cases = [
    [['a@b.org', 'c@d.net', 'x'], 'email'],
    [['082 123 4567', '+27 (21) 555-0123', 821234567], 'phone'],
    [['12345', '082'], ''], // too few digits
    [[31121, '1985-03-15', '15 March'], 'birthday'],
    [['Visitor', 'elder', 'guest', 'Active'], 'status'],
    [['Grace Chapel', 'grace chapel', 'Elsewhere'], 'church'],
    [['Anna Berg', 'Piet van Wyk', 'Lu Xi', 'Mo'], 'name'],
    [['Anna', 'Piet'], ''], // one word each: not a full name
  ];
  for (const [values, want] of cases) {
    const t = tableOf([['Column A', 'Column B'], ...col(values).map((r) => ['', ...r])]);
    const c = suggest(t, churches)[1];
    assert.equal(c.field, want, values.join(', '));
    if (want) assert.equal(c.how, 'content');
  }
  // A second date column takes the next free date field; a name column is left alone
  // when first or last is already taken.
  assert.deepEqual(fieldsOf(['Birthday', 'x', 'y'], [['1980-01-01', '5 May 2001', 'Ann Lee']]), ['birthday', 'anniv', 'name']);
  assert.deepEqual(fieldsOf(['Last Name', 'x', 'y'], [['Lee', 'Ann Lee', 'Ann']]), ['last', 'first', '']);
  assert.deepEqual(fieldsOf(['Surname', 'Who', 'Age'], [['Lee', 'Ann', 42]]), ['last', 'first', '']);
});

test('the heading row is the first of twelve with two text cells; kept columns have a heading or a value', () => {
  const t = findTable([['Members list'], [], [2026, 'x'], ['Name', '', 'Phone', ''], ['Ann Lee', '', '', '', 'stray']]);
  assert.equal(t.headerIndex, 3);
  assert.deepEqual(t.columns, [{ pos: 0, heading: 'Name' }, { pos: 2, heading: 'Phone' }, { pos: 4, heading: '' }]);
  assert.equal(findTable([...Array(12)].map(() => ['only one']).concat([['a', 'b']])), null);
  assert.deepEqual(samples(findTable([['A', 'B'], ['', 'x'.repeat(40)], ['1'], ['2'], ['3']]), 0), ['1', '2']);
  assert.deepEqual(samples(findTable([['A', 'B'], ['', 'x'.repeat(40)]]), 1), ['x'.repeat(28)]);
});

// ---- readers --------------------------------------------------------------------------

test('the date reader reads serials, both orders of day and month, and month names; never an impossible day', () => {
  const cases = [
    [31121, '1985-03-15', false],
    [2999, '', false],
    [80001, '', false],
    ['1985-3-15 00:00:00', '1985-03-15', false],
    ['1985/03/15', '1985-03-15', false],
    ['03/04/1990', '1990-04-03', true],
    ['04/13/1990', '1990-04-13', false],
    ['13.04.1990', '1990-04-13', false],
    ['05/05/1990', '1990-05-05', false],
    ['15 March', '--03-15', false],
    ['15th Mar. 1985', '1985-03-15', false],
    ['March 15, 1985', '1985-03-15', false],
    ['mar. 15th', '--03-15', false],
    ['31 Feb', '', false],
    ['29 Feb', '--02-29', false],
    ['29/02/2023', '', false],
    ['15 Foo 1985', '', false],
    ['1/2/30', '2030-02-01', true],
    ['1/2/31', '1931-02-01', true],
    ['15/3/85 extra', '', false],
    ['', '', false],
    ['soon', '', false],
  ];
  for (const [input, date, ambiguous] of cases) assert.deepEqual(readDateInfo(input), { date, ambiguous }, String(input));
});

test('the status reader knows the usual words and leaves the rest for a custom status', () => {
  const cases = [
    ['Elder', null], ['Baptised member', 'active'], ['late', 'deceased'], ['The late', null], ['', ''],
    ['Full Member', 'active'], ['newcomer', 'visitor'], ['Housebound', 'shut-in'], ['Inactive', 'inactive'],
    ['Passed away', 'deceased'], ['Transferred', 'moved'], ['Left', 'moved'],
  ];
  for (const [text, want] of cases) assert.equal(readStatus(text), want, text);
});

// ---- building rows ---------------------------------------------------------------------

test('rows become member inputs with split names, tags, phones, e-mails, statuses and date warnings', () => {
  const rows = build([
    ['Name', 'Status', 'Cell', 'Landline', 'Email', 'Groups', 'Birthday', 'Member since', 'Notes'],
    ['Ann Marie Lee', 'Elder', '082 123 4567', '021 555 0123', 'ann@x.org; a2@y.org', 'Choir; Deacon|Youth', '03/04/1990', 'long ago', ''],
    ['Bo Ek', '', '', '021 000 0000', '', '', '31 Feb', '5/6/2001', 'Example row'],
    ['Cy', 'Visitor', '', '', '', '', '', '5/6/2001', ''],
    ['', '', '', '', '', '', '', '', ''],
  ]);
  assert.equal(rows.length, 2, 'the empty row and the example row are skipped');
  const [ann, cy] = rows.map((r) => r.input);
  assert.deepEqual([ann.firstName, ann.lastName, cy.firstName, cy.lastName], ['Ann Marie', 'Lee', 'Cy', '']);
  assert.deepEqual([ann.status, ann.statusCustom, cy.status], ['custom', 'Elder', 'visitor']);
  assert.deepEqual(ann.tags, ['Choir', 'Deacon', 'Youth']);
  assert.deepEqual(ann.phones, [{ label: 'mobile', number: '082 123 4567', primary: true }, { label: 'home', number: '021 555 0123', primary: false }]);
  assert.deepEqual(ann.emails.map((e) => [e.address, e.primary]), [['ann@x.org', true], ['a2@y.org', false]]);
  assert.deepEqual([ann.birthday, ann.memberSince, cy.memberSince], ['1990-04-03', 'long ago', '2001-06-05']);
  assert.equal(rows[0].note, 'Check: Birthday “03/04/1990” read as 3 April 1990 (day first)');
  assert.equal(rows[1].note, 'Check: Member since “5/6/2001” read as 5 June 2001 (day first)');

  const bo = build([['First', 'Last', 'Phone 2', 'Birthday'], ['Bo', 'Ek', '021 000 0000', '31 Feb']])[0];
  assert.deepEqual(bo.input.phones, [{ label: 'home', number: '021 000 0000', primary: true }]);
  assert.equal(bo.input.birthday, '');
  assert.equal(bo.note, 'Check: Birthday “31 Feb” not understood, left empty');
});

test('outcomes: new, already here, in Trash, repeated in the file, and no name', () => {
  const members = [
    { firstName: 'Ann', lastName: 'Lee', emailLower: [] },
    { firstName: 'Bo', lastName: 'Ek', deletedAt: '2026-01-01T00:00:00Z', emailLower: [] },
    { firstName: 'Other', lastName: 'Person', emailLower: ['cy@x.org'] },
  ];
  const rows = build([
    ['First', 'Last', 'Email', 'Pref'],
    ['ÁNN', 'lee', '', ''],
    ['Bo', 'Ek', '', ''],
    ['Cy', 'Dee', 'CY@x.org', ''],
    ['Di', 'Fox', '', ''],
    ['di', 'fox', '', ''],
    ['', '', 'someone@x.org', 'Nick'],
  ], members);
  assert.deepEqual(rows.map((r) => [r.outcome, r.note]), [
    ['dup', 'Already in Members: skipped'],
    ['dup', 'In Trash already: skipped'],
    ['dup', 'Already in Members: skipped'],
    ['new', ''],
    ['dup', 'Repeated in the file: skipped'],
    ['noname', 'No name: skipped'],
  ]);
  assert.equal(statusLine(rows), '1 new · 4 already here or repeated (skipped) · 1 without a name (skipped)');
  assert.equal(importLabel(1), 'Import 1 new member');
});

test('the Local church fills in only where the file names none', () => {
  const local = { id: 'c1', name: 'Home Church' };
  const rows = build([['First', 'Church'], ['Ann', ''], ['Bo', 'Elsewhere']], [], { localChurch: local });
  assert.deepEqual(rows.map((r) => [r.input.churchName, r.input.churchId]), [['Home Church', 'c1'], ['Elsewhere', undefined]]);
});

test('the preview runs by church (none last), last name or else first name, then first name; warnings count to check', () => {
  const rows = build([
    ['First', 'Last', 'Church', 'Birthday'],
    ['Zed', 'Adams', '', ''],
    ['Amy', 'Brown', 'Beta', ''],
    ['Cleo', '', 'alpha', '01/02/2000'],
    ['Bea', 'Brown', 'Beta', ''],
    ['Al', 'Zulu', 'Alpha', ''],
  ]);
  assert.deepEqual(previewOrder(rows).map((r) => r.input.firstName), ['Cleo', 'Al', 'Amy', 'Bea', 'Zed']);
  assert.equal(statusLine(rows), '5 new · 0 already here or repeated (skipped) · 1 to check');
});

// ---- workbook parts --------------------------------------------------------------------

const WB = (sheets) => `<?xml version="1.0"?><workbook xmlns:r="urn:r"><sheets>${
  sheets.map((n, i) => `<sheet name="${n}" sheetId="${i + 1}" r:id="rId${i + 1}"/>`).join('')}</sheets></workbook>`;
const RELS = (n) => `<Relationships>${[...Array(n)].map((_, i) => `<Relationship Id="rId${i + 1}" Target="/xl/worksheets/sheet${i + 1}.xml"/>`).join('')}</Relationships>`;
const SHEET = (rows) => `<worksheet><sheetData>${rows}</sheetData></worksheet>`;

test('cells of every type, rows in document order, columns from references or position', () => {
  const shared = readSharedStrings('<sst><si><t>Fir</t><r><t>st</t></r><rPh><t>ふり</t></rPh></si><si><t xml:space="preserve"> Ann &amp; Co </t></si></sst>');
  assert.deepEqual(shared, ['First', ' Ann & Co ']);
  const rows = readSheetRows(SHEET(
    '<row r="9"><c r="A9" t="s"><v>0</v></c><c r="C9" t="inlineStr"><is><t>Lee</t><rPh><t>リ</t></rPh></is></c></row>'
    + '<row r="2"><c t="b"><v>1</v></c><c t="b"><v>0</v></c><c><v>31121</v></c><c t="n"><v>abc</v></c><c t="str"><v> x </v></c><c t="s"><v>7</v></c></row>'
    + '<row r="3"><c r="AA3" t="s"><v>1</v></c><c r="B3"/></row><row r="4"/>'), shared);
  assert.deepEqual(rows, [
    ['First', '', 'Lee'],
    ['Yes', 'No', 31121, 'abc', 'x', ''],
    Object.assign(Array(27).fill(''), { 26: 'Ann & Co' }),
    [],
  ]);
});

test('the sheet named Member(s) wins; otherwise the first with content; broken parts are refused', async () => {
  const parts = (map) => async (p) => (p in map ? map[p] : null);
  const two = {
    'xl/workbook.xml': WB(['Sheet1', 'members', 'Other']),
    'xl/_rels/workbook.xml.rels': RELS(3),
    'xl/worksheets/sheet1.xml': SHEET('<row><c t="inlineStr"><is><t>a</t></is></c></row>'),
    'xl/worksheets/sheet2.xml': SHEET('<row><c t="inlineStr"><is><t>b</t></is></c></row>'),
  };
  assert.equal((await readWorkbook(parts(two))).sheet, 'members');
  const firstFilled = { ...two, 'xl/workbook.xml': WB(['Empty', 'Missing', 'Data']), 'xl/worksheets/sheet1.xml': SHEET('<row><c><v></v></c></row>') };
  delete firstFilled['xl/worksheets/sheet2.xml'];
  firstFilled['xl/worksheets/sheet3.xml'] = SHEET('<row><c t="inlineStr"><is><t>c</t></is></c></row>');
  assert.deepEqual(await readWorkbook(parts(firstFilled)), { sheet: 'Data', rows: [['c']] });
  for (const broken of [
    {},
    { 'xl/workbook.xml': WB(['S']) },
    { ...two, 'xl/worksheets/sheet1.xml': '<!DOCTYPE x [<!ENTITY a "aaaa">]><worksheet/>', 'xl/workbook.xml': WB(['S']) },
  ]) await assert.rejects(readWorkbook(parts(broken)), ReadError);
});

test('only .xlsx and .xlsm names are read', () => {
  for (const [name, ok] of [['a.xlsx', true], ['B.XLSM', true], ['a.xls', false], ['a.csv', false], ['xlsx', false]]) assert.equal(isWorkbookName(name), ok, name);
});

// ---- real files ------------------------------------------------------------------------

// Writes XML parts into a ZIP with Python's zipfile (deflated), plus any raw entries.
function pyZip(dir, name, parts) {
  const file = join(dir, name);
  writeFileSync(join(dir, name + '.json'), JSON.stringify(parts));
  execFileSync('python3', ['-c', `import zipfile,json,sys
parts=json.load(open(sys.argv[2]))
with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:
  for k,v in parts.items(): z.writestr(k,v)`, file, join(dir, name + '.json')]);
  return readFileSync(file);
}

// Sets an entry's compression method in its central and local headers.
function setMethod(buf, name, method) {
  const dv = new DataView(buf.buffer, buf.byteOffset, buf.byteLength);
  for (let p = 0; p + 46 < buf.length; p++) {
    if (dv.getUint32(p, true) !== 0x02014b50) continue;
    const n = dv.getUint16(p + 28, true);
    if (buf.subarray(p + 46, p + 46 + n).toString() !== name) continue;
    dv.setUint16(p + 10, method, true);
    dv.setUint16(dv.getUint32(p + 42, true) + 8, method, true);
  }
  return buf;
}

test('workbooks from LibreOffice and Python read through the archive, and damaged ones fail cleanly', async () => {
  await asyncTemp(async (dir) => {
    mkdirSync(join(dir, 'csv'));
    writeFileSync(join(dir, 'csv', 'people.csv'), 'First Name,Last Name,Mobile Phone,Birthday,Member Since,Status\n'
      + 'Anna,Berg,0821234567,1985-03-15,2008,Elder\nPiet,Smit,082 111 2222,1990-04-13,03/04/1990,Baptised member\n');
    // Phones and Member Since as text; the ISO birthdays become serial numbers.
    execFileSync('soffice', ['--headless', `-env:UserInstallation=file://${dir}/profile`, '--infilter=CSV:44,34,76,1,3/2/5/2',
      '--convert-to', 'xlsx', '--outdir', dir, join(dir, 'csv', 'people.csv')], { stdio: 'pipe' });
    const lo = await readXlsx(readFileSync(join(dir, 'people.xlsx')));
    assert.deepEqual(lo.rows[1], ['Anna', 'Berg', '0821234567', 31121, '2008', 'Elder']);
    const rows = build(lo.rows);
    assert.deepEqual(rows.map((r) => [r.input.firstName, r.input.birthday, r.input.memberSince, r.input.phones[0].number, r.input.status]), [
      ['Anna', '1985-03-15', '2008', '0821234567', 'custom'],
      ['Piet', '1990-04-13', '1990-04-03', '082 111 2222', 'active'],
    ]);
    assert.equal(statusLine(rows), '2 new · 0 already here or repeated (skipped) · 1 to check');

    const parts = {
      'xl/workbook.xml': WB(['Sheet1', 'members']),
      'xl/_rels/workbook.xml.rels': RELS(2),
      'xl/worksheets/sheet1.xml': SHEET('<row><c t="inlineStr"><is><t>x</t></is></c></row>'),
      'xl/worksheets/sheet2.xml': SHEET('<row><c t="inlineStr"><is><t>First</t></is></c><c t="inlineStr"><is><t>Last</t></is></c></row>'
        + '<row><c t="inlineStr"><is><t>Ann</t></is></c><c t="inlineStr"><is><t>Lee</t></is></c></row>'),
    };
    // An entry we never read may use any compression method, even one we cannot inflate.
    const m9 = setMethod(pyZip(dir, 'm9.xlsx', { ...parts, 'docProps/thumb.bin': 'zz' }), 'docProps/thumb.bin', 9);
    assert.deepEqual(await readXlsx(m9), { sheet: 'members', rows: [['First', 'Last'], ['Ann', 'Lee']] });

    // A bomb: a sheet that unpacks far past the cap is refused before it is inflated.
    const bomb = pyZip(dir, 'bomb.xlsx', { ...parts, 'xl/worksheets/sheet2.xml': SHEET(' '.repeat(3 << 20)) });
    assert.ok(bomb.length < 40000);
    await assert.rejects(readXlsx(bomb, 1 << 20), ReadError);
    for (const bad of [Buffer.from('First,Last\nAnn,Lee\n'), bomb.subarray(0, bomb.length - 30)]) await assert.rejects(readXlsx(bad), ReadError);
  });
});

test('the template is a stored ZIP that Python, unzip and LibreOffice read, and that imports nothing as it is', async () => {
  const bytes = templateBytes();
  await asyncTemp(async (dir) => {
    const file = join(dir, 'Members-import-template.xlsx');
    writeFileSync(file, bytes);
    execFileSync('unzip', ['-tq', file]);
    const info = JSON.parse(execFileSync('python3', ['-c', `import zipfile,json,sys
z=zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None
print(json.dumps([[i.filename,i.compress_type,i.flag_bits,list(i.date_time),i.create_version,i.extract_version,len(i.extra)] for i in z.infolist()]))`, file], { encoding: 'utf8' }));
    assert.deepEqual(info.map((e) => e[0]), ['[Content_Types].xml', '_rels/.rels', 'xl/workbook.xml', 'xl/_rels/workbook.xml.rels',
      'xl/styles.xml', 'xl/worksheets/sheet1.xml', 'xl/worksheets/sheet2.xml']);
    for (const e of info) assert.deepEqual(e.slice(1), [0, 0x800, [1980, 1, 1, 0, 0, 0], 20, 20, 0], e[0]);
    for (const [, xml] of templateParts()) assert.ok(xml.startsWith('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'));

    // Both sheets as CSV through LibreOffice: sheet -1 writes one file per sheet.
    execFileSync('soffice', ['--headless', `-env:UserInstallation=file://${dir}/profile`, '--convert-to',
      'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1', '--outdir', dir, file], { stdio: 'pipe' });
    const members = readFileSync(join(dir, 'Members-import-template-Members.csv'), 'utf8');
    const help = readFileSync(join(dir, 'Members-import-template-How to fill.csv'), 'utf8');
    assert.equal(members.split('\n')[0].trim(), HEADINGS.join(','));
    assert.match(members, /^Mary,Example,,Your Church Name,Active,082 123 4567,021 555 0123,/m);
    assert.match(members, /^John,Example,,Your Church Name,Visitor,083 765 4321,/m);
    assert.match(help, /^How to fill this sheet/);
    assert.match(help, /^"?Several tags go in one cell, separated by/m);
  });
  const { sheet, rows } = await readXlsx(bytes);
  assert.equal(sheet, 'Members');
  assert.deepEqual(build(rows), []);
  // With one real row added, exactly that person is new.
  const added = build([...rows, ['Nia', 'Real', '', '', '', '', '', '', '', '', '', '', '', '15 March']]);
  assert.deepEqual(added.map((r) => [r.outcome, r.input.firstName, r.input.birthday]), [['new', 'Nia', '--03-15']]);
});
