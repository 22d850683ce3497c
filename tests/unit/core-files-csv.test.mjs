import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, mkdtempSync, rmSync, readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { JSDOM } from 'jsdom';
import {
  parseCSV, writeCSV, guardCell, unguardCell, listCell, splitListCell, exportFile, mimeOf,
} from '../../app/library/core/files.js';

// Cells that stress quoting, line breaks and the formula guard.
const tricky = [
  'plain', 'with, comma', 'say "hi"', 'two\r\nlines', 'lone\rCR', 'lone\nLF', '=SUM(A1:A3)', '+41 79', '-5',
  '@cmd', '\tTabbed', "'=already guarded", "''=twice", "'apostrophe only", '', 'ünïcödé ✝ – “quotes”',
];

test('the guard round-trips whatever it prefixes', () => {
  for (const s of tricky) assert.equal(unguardCell(guardCell(s)), s, JSON.stringify(s));
  assert.equal(guardCell('=SUM(A1)'), "'=SUM(A1)");
  assert.equal(guardCell("'hello"), "'hello", 'an apostrophe before ordinary text is left alone');
});

test('writeCSV: BOM, every cell quoted, CRLF between rows and none after the last', () => {
  const text = writeCSV([['A', 'B'], ['say "hi"', '=1+1']]);
  assert.equal(text, '\uFEFF"A","B"\r\n"say ""hi""","\'=1+1"');
});

test('parseCSV reads what writeCSV wrote, and Python’s csv module agrees', () => {
  const rows = [tricky.slice(0, 8), tricky.slice(8)];
  const text = writeCSV(rows);
  const back = parseCSV(text).map((r) => r.map(unguardCell));
  assert.deepEqual(back, rows);

  const dir = mkdtempSync(join(tmpdir(), 'vq-csv-'));
  try {
    const file = join(dir, 's.csv');
    writeFileSync(file, text);
    const py = 'import csv,json,sys\nprint(json.dumps(list(csv.reader(open(sys.argv[1],newline="",encoding="utf-8-sig")))))';
    const viaPython = JSON.parse(execFileSync('python3', ['-c', py, file], { encoding: 'utf8' }));
    assert.deepEqual(viaPython, parseCSV(text));
  } finally { rmSync(dir, { recursive: true, force: true }); }
});

test('parseCSV: line ends, quotes mid-cell, blank rows and a last row without a line end', () => {
  const cases = [
    ['a,b\nc,d', [['a', 'b'], ['c', 'd']]],
    ['a,b\r\nc,d\r\n', [['a', 'b'], ['c', 'd']]],
    ['a\rb\r', [['a'], ['b']]],
    ['\uFEFFx,"y ""q"" z",w', [['x', 'y "q" z', 'w']]],
    ['a,"multi\nline",c', [['a', 'multi\nline', 'c']]],
    ['a,,\n , ,\n\n,b', [['a', '', ''], ['', 'b']]],
    ['ab"c,d"e', [['abc,de']]],
    ['', []],
  ];
  for (const [input, rows] of cases) assert.deepEqual(parseCSV(input), rows, JSON.stringify(input));
});

test('list cells escape backslashes and semicolons so items survive', () => {
  const cases = [
    [['Faith; Hope', 'Grace'], 'Faith\\; Hope; Grace'],
    [['C:\\Sermons', 'a;b;c'], 'C:\\\\Sermons; a\\;b\\;c'],
    [['trailing\\'], 'trailing\\\\'],
    [[], ''],
  ];
  for (const [items, cell] of cases) {
    assert.equal(listCell(items), cell);
    assert.deepEqual(splitListCell(cell), items);
  }
});

test('exportFile downloads with the type of the file name, and reports a failure', async () => {
  const dom = new JSDOM('<body></body>');
  const saved = { document: globalThis.document, create: URL.createObjectURL, revoke: URL.revokeObjectURL, say: globalThis.say };
  const made = [];
  const said = [];
  globalThis.document = dom.window.document;
  URL.createObjectURL = (blob) => { made.push(blob); return 'blob:x' + made.length; };
  URL.revokeObjectURL = () => {};
  globalThis.say = (m) => said.push(m);
  try {
    let clicked = 0;
    dom.window.HTMLAnchorElement.prototype.click = function () { clicked++; assert.match(this.download, /\./); };
    for (const [name, type] of [['a.pdf', 'application/pdf'], ['b.json', 'application/json'], ['c.zip', 'application/zip'],
      ['d.csv', 'text/csv'], ['e.docx', 'application/vnd.openxmlformats-officedocument.wordprocessingml.document'],
      ['f.XLSX', 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'], ['g.png', 'image/png']]) {
      assert.equal(exportFile(name, 'data'), true);
      assert.equal(made.at(-1).type, type);
      assert.equal(mimeOf(name), type);
    }
    assert.equal(clicked, 7);
    assert.equal(await made[0].text(), 'data');
    assert.equal(document.querySelectorAll('a').length, 0, 'the temporary link is gone');

    URL.createObjectURL = () => { throw new Error('no blobs'); };
    assert.equal(exportFile('x.json', '{}'), false);
    assert.equal(exportFile('y.json', '{}', true), false);
    assert.deepEqual(said, ['Couldn’t export the file.']);
  } finally {
    globalThis.document = saved.document;
    URL.createObjectURL = saved.create;
    URL.revokeObjectURL = saved.revoke;
    globalThis.say = saved.say;
  }
});
