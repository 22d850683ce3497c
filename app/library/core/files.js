// Files the app writes and reads: ZIP (stored entries out, stored or deflated in),
// CSV sheets with the formula guard; the download of any file we make comes from the shell.
// Pure module: nothing here touches the page until a function is called.

import { toBytes, MIME, mimeOf, exportFile } from '../../shell/download.js';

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
  return concat([...parts, ...central, new Uint8Array(end.buffer)]);
}

function concat(chunks) {
  const out = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
  let at = 0;
  for (const c of chunks) { out.set(c, at); at += c.length; }
  return out;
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
  const reader = ds.readable.getReader();
  const chunks = [];
  let n = 0;
  for (;;) {
    let step;
    try {
      step = await reader.read();
    } catch {
      throw new ZipError('A compressed entry of this .zip file is damaged.');
    }
    if (step.done) break;
    n += step.value.length;
    if (n > max) {
      reader.cancel().catch(() => {});
      return null;
    }
    chunks.push(step.value);
  }
  return concat(chunks);
}

// bytes -> [{ name (last path part), path, data, text }]. Checks every entry's
// CRC and size, and refuses an archive that would unpack past `limit` bytes.
export async function unzip(input, { limit = UNZIP_LIMIT, inflate = inflateRaw } = {}) {
  const bytes = toBytes(input);
  const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const len = bytes.length;
  let eocd = -1;
  for (let i = len - 22; i >= Math.max(0, len - 65600); i--) {
    if (dv.getUint32(i, true) === 0x06054b50) { eocd = i; break; }
  }
  if (eocd < 0) throw new ZipError('This is not a .zip file (no end record).');
  const count = dv.getUint16(eocd + 10, true);
  let p = dv.getUint32(eocd + 16, true);
  const names = new TextDecoder('utf-8');
  const found = [];
  let declared = 0;
  for (let k = 0; k < count; k++) {
    if (p + 46 > len || dv.getUint32(p, true) !== 0x02014b50) throw new ZipError('The .zip file’s directory is damaged.');
    const flags = dv.getUint16(p + 8, true);
    const method = dv.getUint16(p + 10, true);
    const crc = dv.getUint32(p + 16, true);
    const csize = dv.getUint32(p + 20, true);
    const usize = dv.getUint32(p + 24, true);
    const nlen = dv.getUint16(p + 28, true);
    const xlen = dv.getUint16(p + 30, true);
    const clen = dv.getUint16(p + 32, true);
    const local = dv.getUint32(p + 42, true);
    if (p + 46 + nlen > len) throw new ZipError('The .zip file’s directory is damaged.');
    const path = names.decode(bytes.subarray(p + 46, p + 46 + nlen));
    p += 46 + nlen + xlen + clen;
    if (path.endsWith('/') && usize === 0) continue; // a folder
    if (flags & 1) throw new ZipError('This .zip file is password-protected.');
    if (method !== 0 && method !== 8) throw new ZipError(`This .zip file uses a compression method (${method}) that cannot be read.`);
    if (local + 30 > len || dv.getUint32(local, true) !== 0x04034b50) throw new ZipError('The .zip file is damaged.');
    const start = local + 30 + dv.getUint16(local + 26, true) + dv.getUint16(local + 28, true);
    if (start + csize > len) throw new ZipError('The .zip file is cut short.');
    declared += usize;
    found.push({ path, method, crc, csize, usize, start });
  }
  if (declared > limit) throw new ZipError(ZIP_TOO_LARGE, 'too-large');
  const out = [];
  let total = 0;
  for (const e of found) {
    const raw = bytes.subarray(e.start, e.start + e.csize);
    let data;
    if (e.method === 0) {
      data = raw;
    } else {
      // Never more than the entry says it holds, nor past the overall cap.
      data = await inflate(raw, Math.min(e.usize, limit - total));
      if (data === null) {
        throw e.usize > limit - total ? new ZipError(ZIP_TOO_LARGE, 'too-large')
          : new ZipError(`The entry “${e.path}” of this .zip file is damaged (it is larger than it says).`);
      }
    }
    if (data.length !== e.usize) throw new ZipError(`The entry “${e.path}” of this .zip file is damaged (wrong size).`);
    if (crc32(data) !== e.crc) throw new ZipError(`The entry “${e.path}” of this .zip file is damaged (checksum mismatch).`);
    total += data.length;
    if (total > limit) throw new ZipError(ZIP_TOO_LARGE, 'too-large');
    const name = e.path.split(/[\\/]/).pop();
    let text;
    out.push({
      name, path: e.path, data,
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
