import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as C from '../../app/account/mail-share/mail-core.js';
import { makePdf, winBytes, wrapCodes } from '../../app/account/mail-share/pdf-core.js';
import { sermonBlocks } from '../../app/account/mail-share/pdf-blocks.js';

const TYPES = ['prayer_week', 'seminar', 'communion', 'visit'];

test('text cleaning, lists and file names', () => {
  const cases = [
    ['a\r\nb\rc', 100, 'a\nb\nc'],
    ['x\u202Ey\u0007z', 100, 'xyz'],
    ['hi <script>alert(1)</script> there', 100, 'hi  alert(1)  there'],
    ['a   \nb\n\n\n\n\nc', 100, 'a\nb\n\n\nc'],
    ['  abcdef  ', 3, 'abc'],
  ];
  for (const [v, max, want] of cases) assert.equal(C.cleanText(v, max), want, JSON.stringify(v));
  assert.equal(C.oneLine(' a \n\t b ', 10), 'a b');
  assert.deepEqual(C.cleanList('Grace; grace, Hope\nLove', 2, 60), ['Grace', 'Hope']);
  const names = [
    ['Grace: “Amazing”?', '.pdf', 'Grace “Amazing”.pdf'],
    ['a/b\\c*d|e<f>g"h', '.sermon.json', 'a b c d e f g h.sermon.json'],
    ['???', '.event.json', 'item.event.json'],
    ['x'.repeat(80), '.pdf', 'x'.repeat(60) + '.pdf'],
  ];
  for (const [t, ext, want] of names) assert.equal(C.fileName(t, ext), want);
});

const env = (type, data, extra = {}) => JSON.stringify({ app: 'Velquora', type, schemaVersion: 1, data, ...extra });

test('envelope parsing: refusals, the older app name and normalised events', () => {
  const cases = [
    ['not json', C.PARSE.notJson],
    [JSON.stringify({ app: 'Other', type: 'sermon', data: {} }), C.PARSE.notOurs],
    [JSON.stringify({ app: 'Velquora', type: 'sermon' }), C.PARSE.notOurs],
    [env('member', {}), C.PARSE.otherType],
    [env('sermon', { title: 'x' }, { schemaVersion: 2 }), C.PARSE.newer],
  ];
  for (const [text, err] of cases) assert.equal(C.parse(text).error, err, text.slice(0, 40));
  const old = C.parse('\uFEFF ' + JSON.stringify({ app: 'Tarnvesh', type: 'sermon', schemaVersion: 1, data: { title: 'Hope', topics: 'a, b' } }));
  assert.equal(old.env.data.title, 'Hope');
  assert.deepEqual(old.env.data.topics, ['a', 'b']);

  const ev = C.parse(env('event', {
    kind: 'preaching', title: 'Revival', date: '2026-03-01', endDate: '2027-04-05', types: ['visit', 'seminar', 'nope'], days: 40,
  }), { knownTypes: TYPES }).env.data;
  assert.equal(ev.endDate, undefined);
  assert.equal(ev.days, undefined);
  assert.deepEqual(ev.types, ['seminar']);
  const bad = C.parse(env('event', { kind: 'church', date: '2026-02-30', endDate: '2026-03-01' })).env.data;
  assert.equal(bad.date, '');
  assert.equal(bad.title, 'Event');
});

test('a private visit field never packs: types skip visit, church events keep only public fields', () => {
  const ev = { id: 'e1', date: '2026-03-01', visit: true, visit_info: { who: 'Jo' }, seminar: true, church_id: 'c1', sermon_id: 's1', notes: 'n' };
  const look = { church: () => ({ name: 'Grace' }), sermon: () => ({ title: 'Hope', scripture: 'Rom 5' }) };
  const d = C.packEvent(ev, look, TYPES);
  assert.deepEqual(d.types, ['seminar']);
  assert.equal(JSON.stringify(d).includes('Jo'), false);
  assert.deepEqual(d.sermon, { title: 'Hope', scripture: 'Rom 5' });
  const ce = C.packChurch({ id: 'ce_1', date: '2026-03-01', title: '', desc: 'Bring food', private: false, created: 1 });
  assert.deepEqual(Object.keys(ce).sort(), ['date', 'details', 'inCharge', 'kind', 'location', 'time', 'title']);
});

test('the content check names where links and words were found; no scanner blocks', () => {
  const e = { type: 'sermon', data: { title: 'Hope', notes: 'see https://x.example', summary: 'bad word' } };
  const scan = (t, opt) => {
    assert.equal(opt.blockAllLinks, true);
    const flags = [];
    if (t.includes('https://')) flags.push({ tier: 'block', kind: 'link', term: 'x' });
    if (t.includes('bad')) flags.push({ tier: 'block', term: 'bad' });
    return { status: flags.length ? 'blocked' : 'clean', flags };
  };
  assert.equal(C.check(e, scan).notice, 'web links are not allowed (found in: notes); wording that is not allowed was found in: summary.');
  assert.equal(C.check(e, null).status, 'blocked');
  assert.equal(C.check(e, () => ({ status: '?' })).status, 'blocked');
});

test('e-mail texts and the mail link cut', () => {
  const s = { type: 'sermon', data: { title: 'Hope', scripture: 'Rom 5' } };
  const m = C.mailTexts(s, { file: 'Hope.sermon.json', pdf: false, date: (d) => d });
  assert.equal(m.subject, 'Sermon: Hope');
  assert.equal(m.body, 'Hi,\n\nI am sharing my sermon “Hope” (Rom 5) with you.\n\nThe file Hope.sermon.json is attached. To add it in Velquora:\n  Sermons › Import Sermon, then choose the file (or paste its text).\n\n—\nSent with Velquora');
  const e = C.mailTexts({ type: 'event', data: { kind: 'church', title: '', date: '2026-03-01' } }, { file: 'f.pdf', pdf: true, date: () => 'Sun, 1 Mar 2026' });
  assert.equal(e.subject, 'Event: Church event (Sun, 1 Mar 2026)');
  const link = C.mailLink('S', 'é'.repeat(2000));
  const body = decodeURIComponent(link.split('&body=')[1]);
  assert.equal(body, 'é'.repeat(1700) + '…');
});

test('import records: a long summary is cut at a word and kept in the notes; the church file', () => {
  const summary = ('word ').repeat(100).trim();
  const r = C.sermonRecord({ data: { title: 'T', scripture: '', summary, topics: ['a'], series: [], notes: 'mine' }, from: { name: 'Ann' } }, { id: 'x', now: 1, today: '3/1/2026', flags: {} });
  assert.ok(r.desc.endsWith('word…') && r.desc.length <= 398);
  assert.equal(r.notes, 'mine\n\nImported from a shared file from Ann on 3/1/2026.\n\nSummary: ' + summary);
  const f = C.churchFile({ data: { kind: 'preaching', title: '', date: '2026-03-01', keyInfo: 'k', notes: 'n', church: 'Grace', sermon: { title: 'Hope' } } }, { now: 36 ** 3, rand: 'abcde' });
  assert.equal(f.app, 'qvx-church-events');
  assert.equal(f.events[0].id, 'ce_1000abcde');
  assert.equal(f.events[0].desc, 'k\n\nn\n\nChurch: Grace\n\nSermon: Hope');
  assert.equal(f.events[0].private, false);
});

test('PDF: Windows-1252 codes, widths, page breaks and a file the readers accept', () => {
  assert.deepEqual(winBytes('–“”€é\u2011\u2009Ω😀'), [0x96, 0x93, 0x94, 0x80, 0xe9, 45, 32, 63, 63]);
  assert.deepEqual(winBytes('ﬁ'), [63]); // decomposes to two characters
  assert.deepEqual(winBytes('ǅ'), [63]);
  // "WWW" at 10 pt: 944 each → 28.32; "iii" 222 each
  assert.equal(wrapCodes(winBytes('WWW iii'), 10, false, 30).length, 2);
  assert.equal(wrapCodes(winBytes('WWW iii'), 10, false, 40).length, 1);

  const long = Array.from({ length: 120 }, (_, i) => ({ text: 'Paragraph ' + i + ' ' + 'lorem ipsum '.repeat(20) }));
  const bytes = makePdf([{ text: 'Grace – “Amazing”', size: 20, bold: true }, { text: 'Λόγος' }, ...long], 'Grace – “Amazing”');
  assert.ok(bytes.every((b) => b < 128));
  const text = Buffer.from(bytes).toString('latin1');
  assert.ok(text.startsWith('%PDF-1.4\n'));
  assert.match(text, /<4772616365209620934[0-9A-F]+>/); // "Grace – “A…" in code page bytes
  const xref = Number(/startxref\n(\d+)/.exec(text)[1]);
  assert.equal(text.slice(xref, xref + 4), 'xref');
  for (const [n, off] of [...text.slice(xref).matchAll(/^(\d{10}) 00000 n $/gm)].map((m, i) => [i + 1, Number(m[1])])) {
    assert.equal(text.slice(off, off + String(n).length + 6), n + ' 0 obj', 'object ' + n);
  }
  const dir = mkdtempSync(join(tmpdir(), 'pdf-'));
  const file = join(dir, 'a.pdf');
  writeFileSync(file, bytes);
  execFileSync('qpdf', ['--check', file]);
  const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [file]).toString())[1]);
  assert.ok(pages >= 3);
  const out = execFileSync('pdftotext', ['-enc', 'UTF-8', file, '-']).toString();
  assert.ok(out.includes('Grace – “Amazing”'));
  assert.ok(out.includes('?????'));
  assert.ok(out.includes(`Sent with Velquora · Page ${pages} of ${pages}`.replace(' · ', '   ·   ')) || out.includes(`Page ${pages} of ${pages}`));
});

test('sermon blocks follow the outline order', () => {
  const blocks = sermonBlocks({ data: { title: '', scripture: 'Rom 5', topics: ['a'], series: [], summary: 's', notes: 'n',
    studio: { o: { intro: 'i', conclusion: 'c', points: [{ t: 'P', refs: 'R', ill: '', app: 'A', subs: [{ t: 'sub' }] }] } } }, from: { name: 'Ann' } });
  assert.deepEqual(blocks.map((b) => b.text), ['Sermon', 'Rom 5', 'Topics: a   ·   From: Ann', 'Summary', 's', 'Outline', 'Introduction: i', '1. P (R)', '– sub', 'Application: A', 'Conclusion: c', 'Notes', 'n']);
});
