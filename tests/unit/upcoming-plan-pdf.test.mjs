import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makePlanPdf, cleanPlanText, pageSizeFor } from '../../app/library/upcoming/plan-pdf.js';

const HEADS = ['Date', 'Church', 'Sermon', 'Children’s story'];
const dir = mkdtempSync(join(tmpdir(), 'vq-plan-'));
test.after(() => rmSync(dir, { recursive: true, force: true }));

let n = 0;
function read(bytes) {
  const file = join(dir, `plan${++n}.pdf`);
  writeFileSync(file, bytes);
  execFileSync('qpdf', ['--check', file], { encoding: 'utf8' });
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  const pages = +/Pages:\s+(\d+)/.exec(info)[1];
  const size = /Page size:\s+([\d.]+) x ([\d.]+)/.exec(info).slice(1).map(Number);
  const pageText = (i) => execFileSync('pdftotext', ['-layout', '-f', String(i), '-l', String(i), file, '-'], { encoding: 'utf8' });
  const all = execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' });
  return { pages, size, pageText, all };
}

test('cleaning for the core fonts', () => {
  const cases = [
    ['It’s ‘so’ – “yes” — ok…', 'It\'s \'so\' - "yes" - ok...'],
    ['• one\u00a0two', '* one two'],
    ['a\n\n\t\r\nb', 'a b'],
    ['Ἰησοῦς', '??????'],
    ['café ¿no? ½', 'café ¿no? ½'],
    ['emoji 🔒 here', 'emoji ? here'],
    ['€ ¡', '? ¡'],
  ];
  for (const [v, want] of cases) assert.equal(cleanPlanText(v), want, v);
});

test('paper follows the browser language', () => {
  for (const [lang, want] of [['en-US', [612, 792]], ['en-CA', [612, 792]], ['en-GB', [595, 842]], ['de', [595, 842]], ['', [595, 842]]]) {
    assert.deepEqual(pageSizeFor(lang), want, lang);
  }
  assert.deepEqual(read(makePlanPdf('Sermon Plan', 'sub', HEADS, [], { lang: 'en-US' })).size, [612, 792]);
  assert.deepEqual(read(makePlanPdf('Sermon Plan', 'sub', HEADS, [], { lang: 'en-GB' })).size, [595, 842]);
});

test('60 rows spill over pages that repeat the heading band but not the title', () => {
  const rows = [];
  for (let i = 1; i <= 60; i++) rows.push([`Sun, ${i} Mar 2027`, `Church ${i}`, `Sermon number ${i}`, i % 2 ? 'A story' : '-']);
  const pdf = read(makePlanPdf('Sermon Plan', 'Upcoming events · printed 1 March 2027 · 60 events', HEADS, rows, { lang: 'en-GB' }));
  assert.ok(pdf.pages >= 2, `pages: ${pdf.pages}`);
  const seen = [];
  for (let i = 1; i <= pdf.pages; i++) {
    const t = pdf.pageText(i);
    assert.match(t, new RegExp(`Page ${i} of ${pdf.pages}`));
    assert.match(t, /Date\s+Church\s+Sermon\s+Children's story/, 'heading band on page ' + i);
    assert.equal(/Sermon Plan/.test(t), i === 1, 'title only on the first page');
    for (const m of t.matchAll(/Sermon number (\d+)/g)) seen.push(+m[1]);
  }
  assert.deepEqual(seen, rows.map((_, i) => i + 1), 'every row once, in order');
  assert.match(pdf.pageText(1), /Upcoming events · printed 1 March 2027 · 60 events/);
});

test('quotes, dashes and Greek come out as plain characters', () => {
  const pdf = read(makePlanPdf('Plan', 'x', HEADS, [['Sun, 7 Mar 2027', 'St Mary’s', 'God’s “Grace” – and more', 'Λόγος']], { lang: 'en-GB' }));
  assert.match(pdf.all, /St Mary's/);
  assert.match(pdf.all, /God's "Grace" - and more/);
  assert.match(pdf.all, /\?\?\?\?\?/);
});

test('a word longer than its column is broken across lines', () => {
  const word = 'Supercalifragilisticexpialidocious'.repeat(3);
  const pdf = read(makePlanPdf('Plan', 'x', HEADS, [['d', 'c', word, 's']], { lang: 'en-GB' }));
  const pieces = pdf.all.split(/\s+/).filter((t) => t.length > 2 && word.includes(t));
  assert.ok(pieces.length >= 2, 'more than one line');
  assert.equal(pieces.join(''), word);
});

test('a 10,000-character cell is split over pages under the heading band and the file ends', () => {
  const words = [];
  for (let i = 0; words.join(' ').length < 10000; i++) words.push('w' + i);
  const cell = words.join(' ').slice(0, 10000);
  const pdf = read(makePlanPdf('Plan', 'x', HEADS, [['first', 'a', 'b', 'c'], ['big', 'b', cell, 'd'], ['last', 'a', 'b', 'c']], { lang: 'en-US' }));
  assert.ok(pdf.pages >= 3, `pages: ${pdf.pages}`);
  const got = [];
  for (let i = 1; i <= pdf.pages; i++) {
    const t = pdf.pageText(i);
    assert.match(t, /Date\s+Church\s+Sermon/);
    for (const m of t.matchAll(/\bw(\d+)\b/g)) got.push(+m[1]);
  }
  const want = cell.split(' ').filter((w) => /^w\d+$/.test(w)).map((w) => +w.slice(1));
  assert.deepEqual(got, want, 'every word once, in order');
  assert.match(pdf.pageText(pdf.pages), /\blast\b/);
});
