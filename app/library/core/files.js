// Files the app writes and reads: ZIP (stored entries out, stored or deflated in),
// CSV sheets with the formula guard; the download of any file we make comes from the shell.
// Pure module: nothing here touches the page until a function is called.

import { toBytes, MIME, mimeOf, exportFile } from '../../shell/download.js';
import { concatBytes, readCapped } from '../../shell/streams.js';

export { toBytes, MIME, mimeOf, exportFile };

// ---------- bytes and text ----------

const utf8 = new TextEncoder();

export function textOf(bytes) {
  return new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes);
}

// ---------- CRC-32 (ZIP's reflected polynomial) ----------

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

export function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

// ---------- ZIP writer ----------

// MS-DOS time and date of a moment, in local time.
export function dosStamp(when = new Date()) {
  return {
    time: when.getHours() * 2048 + when.getMinutes() * 32 + Math.floor(when.getSeconds() / 2),
    date: Math.max(0, when.getFullYear() - 1980) * 512 + (when.getMonth() + 1) * 32 + when.getDate(),
  };
}

// entries: [{ name, text } or { name, data }] -> the ZIP file as bytes, every entry stored.
export function zipStore(entries, when = new Date()) {
  const { time, date } = dosStamp(when);
  const parts = [];
  const central = [];
  let offset = 0;
  for (const e of entries) {
    const name = utf8.encode(String(e.name));
    const data = toBytes(e.data !== undefined ? e.data : e.text);
    const crc = crc32(data);
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, 20, true);
    local.setUint16(6, 0x0800, true);
    local.setUint16(8, 0, true);
    local.setUint16(10, time, true);
    local.setUint16(12, date, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, data.length, true);
    local.setUint32(22, data.length, true);
    local.setUint16(26, name.length, true);
    local.setUint16(28, 0, true);
    parts.push(new Uint8Array(local.buffer), name, data);

    const cen = new DataView(new ArrayBuffer(46));
    cen.setUint32(0, 0x02014b50, true);
    cen.setUint16(4, 20, true);
    cen.setUint16(6, 20, true);
    cen.setUint16(8, 0x0800, true);
    cen.setUint16(10, 0, true);
    cen.setUint16(12, time, true);
    cen.setUint16(14, date, true);
    cen.setUint32(16, crc, true);
    cen.setUint32(20, data.length, true);
    cen.setUint32(24, data.length, true);
    cen.setUint16(28, name.length, true);
    // extra, comment, disk number, attributes: all zero
    cen.setUint32(42, offset, true);
    central.push(new Uint8Array(cen.buffer), name);
    offset += 30 + name.length + data.length;
  }
  const cdSize = central.reduce((n, p) => n + p.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, entries.length, true);
  end.setUint16(10, entries.length, true);
  end.setUint32(12, cdSize, true);
  end.setUint32(16, offset, true);
  return concatBytes([...parts, ...central, new Uint8Array(end.buffer)]);
}


// ---------- ZIP reader ----------

export const UNZIP_LIMIT = 512 * 1024 * 1024;

export class ZipError extends Error {
  constructor(message, code = 'bad') {
    super(message);
    this.name = 'ZipError';
    this.code = code;
  }
}

export const ZIP_TOO_LARGE = 'This .zip file would unpack to more than 512 MB, so it was not opened. Nothing was changed.';

// Raw DEFLATE through the browser's decompression stream; stops as soon as the
// output passes `max` bytes so a small bomb never fills memory.
export async function inflateRaw(data, max) {
  const ds = new DecompressionStream('deflate-raw');
  const writer = ds.writable.getWriter();
  writer.write(data).catch(() => {});
  writer.close().catch(() => {});
  try {
    return await readCapped(ds.readable, max);
  } catch {
    throw new ZipError('A compressed entry of this .zip file is damaged.');
  }
}

// Where the archive's bytes come from: an array in memory, or a File/Blob read
// in slices so that only the tail, the directory and the wanted entries load.
function zipSource(input) {
  if (typeof Blob !== 'undefined' && input instanceof Blob) {
    return {
      size: input.size,
      read: async (at, end) => {
        try {
          return new Uint8Array(await input.slice(at, end).arrayBuffer());
        } catch {
          throw new ZipError('The .zip file could not be read.');
        }
      },
    };
  }
  const bytes = toBytes(input);
  return { size: bytes.length, read: async (at, end) => bytes.subarray(at, end) };
}

const view = (b) => new DataView(b.buffer, b.byteOffset, b.byteLength);
const DAMAGED_DIR = 'The .zip file’s directory is damaged.';

// Opens a ZIP archive (bytes, File or Blob) and reads its directory only.
// Entries are read one at a time, by full path: `read` checks the entry's
// method, size and CRC, never inflates past the entry's own size, `entryLimit`
// or what is left of `limit` over everything read through this reader.
export async function openZip(input, { limit = UNZIP_LIMIT, entryLimit = limit, inflate = inflateRaw } = {}) {
  const src = zipSource(input);
  const len = src.size;
  const tailAt = Math.max(0, len - 65600);
  const tail = await src.read(tailAt, len);
  const tv = view(tail);
  let eocd = -1;
  for (let i = tail.length - 22; i >= 0; i--) {
    if (tv.getUint32(i, true) === 0x06054b50) { eocd = i; break; }
  }
  if (eocd < 0) throw new ZipError('This is not a .zip file (no end record).');
  const count = tv.getUint16(eocd + 10, true);
  const dirSize = tv.getUint32(eocd + 12, true);
  const dirAt = tv.getUint32(eocd + 16, true);
  if (dirAt + dirSize > len) throw new ZipError(DAMAGED_DIR);
  const dir = await src.read(dirAt, dirAt + dirSize);
  const dv = view(dir);
  const names = new TextDecoder('utf-8');
  const entries = [];
  const byPath = new Map();
  let p = 0;
  for (let k = 0; k < count; k++) {
    if (p + 46 > dir.length || dv.getUint32(p, true) !== 0x02014b50) throw new ZipError(DAMAGED_DIR);
    const nlen = dv.getUint16(p + 28, true);
    if (p + 46 + nlen > dir.length) throw new ZipError(DAMAGED_DIR);
    const path = names.decode(dir.subarray(p + 46, p + 46 + nlen));
    const e = {
      path,
      name: path.split(/[\\/]/).pop(),
      flags: dv.getUint16(p + 8, true),
      method: dv.getUint16(p + 10, true),
      crc: dv.getUint32(p + 16, true),
      csize: dv.getUint32(p + 20, true),
      usize: dv.getUint32(p + 24, true),
      local: dv.getUint32(p + 42, true),
    };
    p += 46 + nlen + dv.getUint16(p + 30, true) + dv.getUint16(p + 32, true);
    if (path.endsWith('/') && e.usize === 0) continue; // a folder
    entries.push(e);
    if (!byPath.has(path)) byPath.set(path, e);
  }
  let total = 0;
  const tooLarge = () => new ZipError(ZIP_TOO_LARGE, 'too-large');
  async function read(which) {
    const e = typeof which === 'string' ? byPath.get(which) : which;
    if (!e) throw new ZipError(`The .zip file has no entry “${which}”.`, 'missing');
    if (e.flags & 1) throw new ZipError('This .zip file is password-protected.');
    if (e.method !== 0 && e.method !== 8) throw new ZipError(`This .zip file uses a compression method (${e.method}) that cannot be read.`);
    if (e.usize > entryLimit) throw new ZipError(`The entry “${e.path}” of this .zip file is too large to open.`, 'entry-too-large');
    if (e.usize > limit - total) throw tooLarge();
    if (e.local + 30 > len) throw new ZipError('The .zip file is damaged.');
    const head = await src.read(e.local, e.local + 30);
    const hv = view(head);
    if (hv.getUint32(0, true) !== 0x04034b50) throw new ZipError('The .zip file is damaged.');
    const start = e.local + 30 + hv.getUint16(26, true) + hv.getUint16(28, true);
    if (start + e.csize > len) throw new ZipError('The .zip file is cut short.');
    const raw = await src.read(start, start + e.csize);
    let data = raw;
    if (e.method === 8) {
      // Never more than the entry says it holds; a liar is caught by the size check.
      data = await inflate(raw, e.usize);
      if (data === null) throw new ZipError(`The entry “${e.path}” of this .zip file is damaged (it is larger than it says).`);
    }
    if (data.length !== e.usize) throw new ZipError(`The entry “${e.path}” of this .zip file is damaged (wrong size).`);
    if (crc32(data) !== e.crc) throw new ZipError(`The entry “${e.path}” of this .zip file is damaged (checksum mismatch).`);
    total += data.length;
    return data;
  }
  return {
    entries,
    get: (path) => byPath.get(path) || null,
    has: (path) => byPath.has(path),
    read,
    text: async (which) => textOf(await read(which)),
  };
}

// bytes, File or Blob -> [{ name (last path part), path, data, text }] for every
// entry `want(path)` accepts (all by default). Checks every entry's CRC and size,
// and refuses an archive whose wanted entries would unpack past `limit` bytes
// before inflating any of them.
export async function unzip(input, { limit = UNZIP_LIMIT, inflate = inflateRaw, want = () => true } = {}) {
  const zip = await openZip(input, { limit, inflate });
  const wanted = zip.entries.filter((e) => want(e.path));
  if (wanted.reduce((n, e) => n + e.usize, 0) > limit) throw new ZipError(ZIP_TOO_LARGE, 'too-large');
  const out = [];
  for (const e of wanted) {
    const data = await zip.read(e);
    let text;
    out.push({
      name: e.name, path: e.path, data,
      get text() { return text === undefined ? (text = textOf(data)) : text; },
    });
  }
  return out;
}

// ---------- CSV ----------

// A cell that a spreadsheet could take for a formula gets an apostrophe in front.
// Cells already starting with apostrophes before such a character get one more,
// so that the reader, which removes exactly one, always gives back the text.
const GUARDED = /^'*[=+\-@\t\r]/;
const UNGUARD = /^'+[=+\-@\t\r]/;

export function guardCell(text) {
  const s = text == null ? '' : String(text);
  return GUARDED.test(s) ? "'" + s : s;
}

export function unguardCell(text) {
  return UNGUARD.test(text) ? text.slice(1) : text;
}

export function csvCell(value) {
  return '"' + guardCell(value).replace(/"/g, '""') + '"';
}

// rows of cells -> sheet text: byte-order mark, every cell quoted, CRLF between rows.
export function writeCSV(rows) {
  return '\uFEFF' + rows.map((r) => r.map(csvCell).join(',')).join('\r\n');
}

// A list in one cell: items joined by "; ", with "\" and ";" inside items escaped.
export function listCell(items) {
  return (items || []).map((i) => String(i).replace(/\\/g, '\\\\').replace(/;/g, '\\;')).join('; ');
}

export function splitListCell(text) {
  const out = [];
  let cur = '';
  const s = text == null ? '' : String(text);
  for (let i = 0; i < s.length; i++) {
    const ch = s[i];
    if (ch === '\\' && i + 1 < s.length) { cur += s[++i]; continue; }
    if (ch === ';') { out.push(cur); cur = ''; continue; }
    cur += ch;
  }
  out.push(cur);
  return out.map((x) => x.trim()).filter(Boolean);
}

export function parseCSV(input) {
  const text = String(input ?? '').replace(/^\uFEFF/, '');
  const rows = [];
  let row = [];
  let cell = '';
  let quoted = false;
  let i = 0;
  const endRow = () => { row.push(cell); rows.push(row); row = []; cell = ''; };
  while (i < text.length) {
    const ch = text[i];
    if (quoted) {
      if (ch === '"') {
        if (text[i + 1] === '"') { cell += '"'; i += 2; continue; }
        quoted = false; i++; continue;
      }
      cell += ch; i++; continue;
    }
    if (ch === '"') { quoted = true; i++; continue; }
    if (ch === ',') { row.push(cell); cell = ''; i++; continue; }
    if (ch === '\r') { endRow(); i += text[i + 1] === '\n' ? 2 : 1; continue; }
    if (ch === '\n') { endRow(); i++; continue; }
    cell += ch; i++;
  }
  if (cell !== '' || row.length) endRow();
  return rows.filter((r) => r.some((c) => c.trim() !== ''));
}
