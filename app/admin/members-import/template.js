// The empty members workbook handed out by "Download template": two sheets, written as
// plain XML parts into a stored ZIP with fixed entry times, so the same file comes out
// every time. Pure.
import { zipStore } from '../../library/core/files.js';

export const TEMPLATE_NAME = 'Members-import-template.xlsx';

export const HEADINGS = [
  'First Name', 'Last Name', 'Preferred Name', 'Church', 'Status', 'Mobile Phone', 'Other Phone', 'Email',
  'Street Address', 'City', 'Province / State', 'Postal Code', 'Country', 'Birthday', 'Anniversary',
  'Member Since', 'Tags', 'Notes',
];

const EXAMPLE_NOTE = 'EXAMPLE - delete this row';

export const EXAMPLES = [
  ['Mary', 'Example', '', 'Your Church Name', 'Active', '082 123 4567', '021 555 0123', 'mary@example.com',
    '12 Example Road', 'Your City', 'Your Province', '7800', 'Your Country', '1985-03-15', '2010-12-04',
    '2008', 'Choir; Deacon', EXAMPLE_NOTE],
  ['John', 'Example', '', 'Your Church Name', 'Visitor', '083 765 4321', '', '', '', '', '', '', '',
    '15 March', '', '', '', EXAMPLE_NOTE],
];

export const HELP_LINES = [
  'How to fill this sheet',
  '',
  'One person per row. Keep the headings in row 1; the columns may be in any order. The example rows can be deleted (they are skipped anyway).',
  'Only a first or a last name is needed. A single column with the full name also works.',
  'Status: Active, Visitor, Shut-in, Inactive, Deceased or Moved. Anything else is kept as the person’s own status.',
  'Dates: 1985-03-15, 15/03/1985, 15 March 1985 or March 15, 1985. A birthday without a year (15 March) is fine.',
  'Format the phone columns as Text, so a leading 0 is not lost.',
  'Several tags go in one cell, separated by ";" (for example Choir; Deacon).',
  'Name the church as it is in the Churches list. A new name is added to the list.',
  'People already in Members (same first and last name, or same e-mail) are skipped.',
];

const DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const NS = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const PKG_REL = 'http://schemas.openxmlformats.org/package/2006/relationships';
const CT = 'application/vnd.openxmlformats-officedocument.spreadsheetml';

const xmlText = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const colLetter = (i) => String.fromCharCode(65 + i); // 18 columns: A to R

function rowXml(n, cells, style) {
  const s = style ? ` s="${style}"` : '';
  const cs = cells.map((v, i) => (v === '' ? ''
    : `<c r="${colLetter(i)}${n}"${s} t="inlineStr"><is><t xml:space="preserve">${xmlText(v)}</t></is></c>`)).join('');
  return `<row r="${n}">${cs}</row>`;
}

const sheetXml = (cols, rows) => `${DECL}<worksheet xmlns="${NS}" xmlns:r="${REL}">${cols}<sheetData>${rows.join('')}</sheetData></worksheet>`;

export function templateParts() {
  return [
    ['[Content_Types].xml', `${DECL}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">`
      + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
      + '<Default Extension="xml" ContentType="application/xml"/>'
      + `<Override PartName="/xl/workbook.xml" ContentType="${CT}.sheet.main+xml"/>`
      + `<Override PartName="/xl/worksheets/sheet1.xml" ContentType="${CT}.worksheet+xml"/>`
      + `<Override PartName="/xl/worksheets/sheet2.xml" ContentType="${CT}.worksheet+xml"/>`
      + `<Override PartName="/xl/styles.xml" ContentType="${CT}.styles+xml"/>`
      + '</Types>'],
    ['_rels/.rels', `${DECL}<Relationships xmlns="${PKG_REL}">`
      + `<Relationship Id="rId1" Type="${REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>`],
    ['xl/workbook.xml', `${DECL}<workbook xmlns="${NS}" xmlns:r="${REL}"><sheets>`
      + '<sheet name="Members" sheetId="1" r:id="rId1"/><sheet name="How to fill" sheetId="2" r:id="rId2"/>'
      + '</sheets></workbook>'],
    ['xl/_rels/workbook.xml.rels', `${DECL}<Relationships xmlns="${PKG_REL}">`
      + `<Relationship Id="rId1" Type="${REL}/worksheet" Target="worksheets/sheet1.xml"/>`
      + `<Relationship Id="rId2" Type="${REL}/worksheet" Target="worksheets/sheet2.xml"/>`
      + `<Relationship Id="rId3" Type="${REL}/styles" Target="styles.xml"/></Relationships>`],
    ['xl/styles.xml', `${DECL}<styleSheet xmlns="${NS}">`
      + '<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts>'
      + '<fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>'
      + '<fill><patternFill patternType="solid"><fgColor rgb="FFDDE6F5"/><bgColor indexed="64"/></patternFill></fill></fills>'
      + '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
      + '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
      + '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
      + '<xf numFmtId="0" fontId="1" fillId="2" borderId="0" xfId="0" applyFont="1" applyFill="1"/></cellXfs>'
      + '</styleSheet>'],
    ['xl/worksheets/sheet1.xml', sheetXml(
      `<cols><col min="1" max="${HEADINGS.length}" width="22" customWidth="1"/></cols>`,
      [rowXml(1, HEADINGS, 1), ...EXAMPLES.map((r, i) => rowXml(i + 2, r))])],
    ['xl/worksheets/sheet2.xml', sheetXml('', HELP_LINES.map((line, i) => rowXml(i + 1, [line])))],
  ];
}

// Every entry stored, dated 1 January 1980 at midnight (DOS time 0, date 0x0021).
export const templateBytes = () => zipStore(templateParts().map(([name, text]) => ({ name, text })), new Date(1980, 0, 1));
