import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateRawSync } from 'node:zlib';
import { zipStore, unzip, openZip, crc32, dosStamp, ZipError, ZIP_TOO_LARGE } from '../../app/library/core/files.js';

const fixture = (name) => readFileSync(new URL(`../fixtures/${name}`, import.meta.url));

function withTemp(fn) {
  const dir = mkdtempSync(join(tmpdir(), 'vq-zip-'));
  try { return fn(dir); } finally { rmSync(dir, { recursive: true, force: true }); }
}

// Reads a ZIP with Python's zipfile: names, the CRC test and the texts.
function pythonRead(file) {
  const py = 'import zipfile,json,sys\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n'
    + 'print(json.dumps([[i.filename,i.compress_type,i.flag_bits,i.date_time,z.read(i).decode("utf-8","replace")] for i in z.infolist()]))';
  return JSON.parse(execFileSync('python3', ['-c', py, file], { encoding: 'utf8' }));
}

test('CRC-32 matches the standard check value', () => {
  assert.equal(crc32(new TextEncoder().encode('123456789')), 0xCBF43926);
  assert.equal(crc32(new Uint8Array(0)), 0);
});

test('zipStore writes a file that unzip -t and Python read back exactly', () => {
  const entries = [
    { name: 'sermons.csv', text: '\uFEFF"Title"\r\n"Grace – ünïcödé ✝"' },
    { name: 'writing-studio.json', text: JSON.stringify({ a: 'x'.repeat(5000) }) },
    { name: 'empty.txt', text: '' },
    { name: 'bytes.bin', data: new Uint8Array([0, 255, 1, 254]) },
  ];
  const when = new Date(2026, 11, 4, 18, 30, 17);
  const zip = zipStore(entries, when);
  withTemp((dir) => {
    const file = join(dir, 'out.zip');
    writeFileSync(file, zip);
    const t = execFileSync('unzip', ['-t', file], { encoding: 'utf8' });
    assert.match(t, /No errors detected/);
    const read = pythonRead(file).slice(0, 3);
    assert.deepEqual(read.map((r) => r[0]), ['sermons.csv', 'writing-studio.json', 'empty.txt']);
    for (const [i, r] of read.entries()) {
      assert.equal(r[1], 0, 'stored');
      assert.equal(r[2] & 0x0800, 0x0800, 'UTF-8 names flag');
      assert.deepEqual(r[3], [2026, 12, 4, 18, 30, 16], 'local MS-DOS time, seconds halved');
      assert.equal(r[4], entries[i].text);
    }
  });
});

test('MS-DOS time and date follow the local clock', () => {
  const { time, date } = dosStamp(new Date(1999, 0, 31, 23, 59, 59));
  assert.equal(time, 23 * 2048 + 59 * 32 + 29);
  assert.equal(date, 19 * 512 + 1 * 32 + 31);
});

test('unzip reads our own ZIP and a deflated ZIP made by Python', async () => {
  const own = await unzip(zipStore([{ name: 'a/b/c.csv', text: 'x,y' }, { name: 'ü.json', text: '{}' }]));
  assert.deepEqual(own.map((e) => [e.name, e.path, e.text]), [['c.csv', 'a/b/c.csv', 'x,y'], ['ü.json', 'ü.json', '{}']]);

  const py = await unzip(fixture('deflated-sheets.zip'));
  assert.deepEqual(py.map((e) => e.name), ['sermons.csv', 'notes-ünïcode.json', 'plain.txt'], 'folder entries are left out');
  assert.match(py[0].text, /^\uFEFF"Sermon ID","Title","Topics"\r\n"s1","Grace Abounds"/);
  assert.equal(py[1].text.length, 4041 - 0, 'inflated whole');
  assert.equal(py[2].text, 'stored as is');
});

// A one-entry archive built by hand, so size, CRC and method can be made to lie.
function handZip({ data, method = 8, crc, usize }) {
  const plain = new TextEncoder().encode(data);
  const body = method === 8 ? new Uint8Array(deflateRawSync(plain)) : plain;
  const zip = zipStore([{ name: 'e.csv', data: body }]);
  const dv = new DataView(zip.buffer);
  const cen = 30 + 5 + body.length;
  dv.setUint16(8, method, true);
  dv.setUint16(cen + 10, method, true);
  dv.setUint32(cen + 16, crc ?? crc32(plain), true);
  dv.setUint32(cen + 24, usize ?? plain.length, true);
  return zip;
}

test('unzip refuses damaged, lying and oversized archives with a clear message', async () => {
  const big = 'a'.repeat(20000);
  const cases = [
    ['a CRC that does not match', handZip({ data: big, crc: 1234 }), /checksum/],
    ['an entry larger than it says', handZip({ data: big, usize: 100 }), /larger than it says/],
    ['an entry smaller than it says', handZip({ data: 'short', usize: 50 }), /wrong size/],
    ['a stored entry with a bad CRC', handZip({ data: 'abc', method: 0, crc: 7 }), /checksum/],
    ['an unknown method', handZip({ data: 'abc', method: 12 }), /compression method \(12\)/],
    ['no end record', new TextEncoder().encode('just text, not a zip at all, long enough'), /not a \.zip/],
    ['a central directory that points nowhere', (() => { const z = zipStore([{ name: 'a', text: 'b' }]); new DataView(z.buffer).setUint32(z.length - 6, 3, true); return z; })(), /directory is damaged/],
  ];
  for (const [what, bytes, msg] of cases) {
    await assert.rejects(unzip(bytes), (e) => e instanceof ZipError && msg.test(e.message), what);
  }
});

test('unzip caps what it inflates: 512 MB by default, refused before or while inflating', async () => {
  // Declares more than 512 MB in its directory: refused without inflating a byte.
  let inflated = false;
  const huge = handZip({ data: 'x', usize: 513 * 1024 * 1024 });
  await assert.rejects(unzip(huge, { inflate: async () => { inflated = true; return new Uint8Array(); } }),
    (e) => e.code === 'too-large' && e.message === ZIP_TOO_LARGE);
  assert.equal(inflated, false);

  // Honest entries that together pass the cap are refused by their declared sizes.
  const z = zipStore([{ name: 'a', data: deflateRawSync(Buffer.alloc(3000)) }, { name: 'b', data: deflateRawSync(Buffer.alloc(3000)) }]);
  const dv = new DataView(z.buffer);
  let p = dv.getUint32(z.length - 6, true);
  for (let k = 0; k < 2; k++) {
    dv.setUint16(p + 10, 8, true);
    dv.setUint32(p + 16, crc32(new Uint8Array(3000)), true);
    dv.setUint32(p + 24, 3000, true);
    p += 46 + 1;
  }
  assert.equal((await unzip(z, { limit: 6000 })).length, 2);
  await assert.rejects(unzip(z, { limit: 5000 }), (e) => e.code === 'too-large');
});

test('openZip reads a File in slices: only the tail, the directory and the entry asked for', async () => {
  const filler = new Uint8Array(200000).fill(7);
  const zip = zipStore([
    { name: 'word/document.xml', text: '<w:document/>' },
    { name: 'media/big.bin', data: filler },
    { name: 'docProps/core.xml', text: '<cp:coreProperties/>' },
  ]);
  const seen = [];
  class CountingBlob extends Blob {
    slice(a, b) { seen.push(b - a); return super.slice(a, b); }
  }
  const z = await openZip(new CountingBlob([zip]));
  assert.deepEqual(z.entries.map((e) => e.path), ['word/document.xml', 'media/big.bin', 'docProps/core.xml']);
  assert.equal(z.get('document.xml'), null, 'looked up by full path, not by last part');
  assert.equal(await z.text('docProps/core.xml'), '<cp:coreProperties/>');
  assert.ok(seen.every((n) => n < 70000), `no slice holds the 200 kB entry: ${seen}`);
  await assert.rejects(z.read('word/missing.xml'), (e) => e.code === 'missing');
});

test('openZip refuses an entry past its own cap; unzip reads only wanted entries', async () => {
  const z = zipStore([{ name: 'a.xml', text: 'x'.repeat(5000) }, { name: 'b.xml', text: 'ok' }]);
  const r = await openZip(z, { entryLimit: 4000 });
  await assert.rejects(r.read('a.xml'), (e) => e.code === 'entry-too-large');
  assert.equal(await r.text('b.xml'), 'ok');

  // A damaged or unreadable entry that is not wanted never stops the read.
  const bad = handZip({ data: 'abc', method: 12 });
  assert.deepEqual((await unzip(bad, { want: (p) => p !== 'e.csv' })), []);
  await assert.rejects(unzip(bad), /compression method \(12\)/);
  // Only the wanted entries count against the cap.
  assert.equal((await unzip(z, { limit: 100, want: (p) => p === 'b.xml' }))[0].text, 'ok');
});
