// Reads the rows of one sheet out of a workbook's XML parts. Pure: the caller hands in
// a reader of archive entries, so Node tests can feed parts directly.
// The XML is walked tag by tag with indexOf, never with a backtracking pattern, and
// nothing in it is ever expanded (no DTD, no entities beyond the five built-in ones).

import { unzip } from '../../library/core/files.js';

export const READ_FAILED = 'This file could not be read as an Excel Workbook (.xlsx). It may be damaged or password-protected.';
export const WRONG_TYPE = 'Please choose an Excel Workbook (.xlsx). For .xls or .csv, open it in Excel and use Save As → Excel Workbook.';

// The parts a workbook needs are small; a file whose parts unpack past this is refused.
export const PARTS_LIMIT = 64 * 1024 * 1024;

// A column past XFD does not exist in any spreadsheet program.
const MAX_COLS = 16384;
const MAX_ROWS = 1048576;

export class ReadError extends Error {
  constructor(detail) {
    super(READ_FAILED);
    this.name = 'ReadError';
    this.detail = detail;
  }
}

export const isWorkbookName = (name) => /\.xls[xm]$/i.test(String(name || ''));

// ---- XML walking -------------------------------------------------------------------

const NAMED = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" };

export function decodeText(s) {
  if (s.indexOf('&') < 0) return s;
  let out = '';
  let i = 0;
  for (;;) {
    const a = s.indexOf('&', i);
    if (a < 0) return out + s.slice(i);
    out += s.slice(i, a);
    const b = s.indexOf(';', a);
    if (b < 0 || b - a > 10) { out += '&'; i = a + 1; continue; }
    const ent = s.slice(a + 1, b);
    let ch;
    if (ent[0] === '#') {
      const code = ent[1] === 'x' || ent[1] === 'X' ? parseInt(ent.slice(2), 16) : parseInt(ent.slice(1), 10);
      ch = Number.isInteger(code) && code >= 0 && code <= 0x10FFFF ? String.fromCodePoint(code) : '';
    } else ch = NAMED[ent];
    if (ch === undefined) { out += '&'; i = a + 1; continue; }
    out += ch;
    i = b + 1;
  }
}

const localName = (qname) => {
  const c = qname.indexOf(':');
  return c < 0 ? qname : qname.slice(c + 1);
};

const isSpace = (c) => c === 32 || c === 9 || c === 10 || c === 13;

// Attributes of one start tag's inner text, by qualified name.
function attrsOf(s) {
  const out = {};
  let i = 0;
  const n = s.length;
  while (i < n) {
    while (i < n && isSpace(s.charCodeAt(i))) i++;
    const eq = s.indexOf('=', i);
    if (eq < 0) break;
    const name = s.slice(i, eq).trim();
    let q = eq + 1;
    while (q < n && isSpace(s.charCodeAt(q))) q++;
    const quote = s[q];
    if (quote !== '"' && quote !== "'") break;
    const end = s.indexOf(quote, q + 1);
    if (end < 0) break;
    out[name] = decodeText(s.slice(q + 1, end));
    i = end + 1;
  }
  return out;
}

// Calls open(local name, attributes, self-closing), close(local name) and text(raw
// text) in document order. Attributes are parsed only when `open` asks for them
// through the getter, which keeps a large sheet's walk cheap.
export function walkXml(xml, { open, close, text }) {
  const n = xml.length;
  let i = 0;
  while (i < n) {
    const lt = xml.indexOf('<', i);
    if (lt < 0) { if (text) text(xml.slice(i)); break; }
    if (lt > i && text) text(xml.slice(i, lt));
    const c = xml[lt + 1];
    if (c === '?') {
      const e = xml.indexOf('?>', lt + 2);
      if (e < 0) throw new ReadError('unclosed declaration');
      i = e + 2;
      continue;
    }
    if (c === '!') {
      if (xml.startsWith('<!--', lt)) {
        const e = xml.indexOf('-->', lt + 4);
        if (e < 0) throw new ReadError('unclosed comment');
        i = e + 3;
      } else if (xml.startsWith('<![CDATA[', lt)) {
        const e = xml.indexOf(']]>', lt + 9);
        if (e < 0) throw new ReadError('unclosed CDATA');
        if (text) text(xml.slice(lt + 9, e), true);
        i = e + 3;
      } else {
        // A document type declaration could define entities; a workbook never has one.
        throw new ReadError('document type declaration');
      }
      continue;
    }
    const gt = xml.indexOf('>', lt + 1);
    if (gt < 0) throw new ReadError('unclosed tag');
    if (c === '/') {
      if (close) close(localName(xml.slice(lt + 2, gt).trim()));
      i = gt + 1;
      continue;
    }
    const self = xml[gt - 1] === '/';
    const inner = xml.slice(lt + 1, self ? gt - 1 : gt);
    let sp = 0;
    while (sp < inner.length && !isSpace(inner.charCodeAt(sp))) sp++;
    const name = localName(inner.slice(0, sp));
    let attrs;
    if (open) open(name, () => (attrs || (attrs = attrsOf(inner.slice(sp)))), self);
    if (self && close) close(name);
    i = gt + 1;
  }
}

// Local attribute name lookup ("r:id" and "id" alike when prefixed).
function attr(attrs, local, prefixedOnly = false) {
  for (const k of Object.keys(attrs)) {
    const c = k.indexOf(':');
    if (c < 0 ? !prefixedOnly && k === local : k.slice(c + 1) === local) return attrs[k];
  }
  return undefined;
}

// ---- parts -------------------------------------------------------------------------

// Shared strings: each item's text elements joined, phonetic runs left out.
export function readSharedStrings(xml) {
  const out = [];
  let inSi = false, rph = 0, inT = false, cur = '';
  walkXml(xml, {
    open(name, _a, self) {
      if (self) return;
      if (name === 'si') { inSi = true; cur = ''; } else if (name === 'rPh') rph++;
      else if (name === 't' && inSi && !rph) inT = true;
    },
    close(name) {
      if (name === 'si') { if (inSi) out.push(cur); inSi = false; } else if (name === 'rPh') rph = Math.max(0, rph - 1);
      else if (name === 't') inT = false;
    },
    text(s, cdata) { if (inT) cur += cdata ? s : decodeText(s); },
  });
  return out;
}

// Relationships: Id -> Target.
export function readRels(xml) {
  const out = new Map();
  walkXml(xml, {
    open(name, a) {
      if (name !== 'Relationship') return;
      const at = a();
      if (at.Id) out.set(at.Id, at.Target || '');
    },
  });
  return out;
}

// The workbook's sheets in order: [{name, rid}].
export function readWorkbookSheets(xml) {
  const out = [];
  walkXml(xml, {
    open(name, a) {
      if (name !== 'sheet') return;
      const at = a();
      out.push({ name: String(at.name || ''), rid: attr(at, 'id', true) || '' });
    },
  });
  return out;
}

// "AB12" -> 27; -1 when the reference has no letters or lies past the last column.
export function columnOf(ref) {
  let n = 0, k = 0;
  for (; k < ref.length; k++) {
    const c = ref.charCodeAt(k) | 0x20;
    if (c < 97 || c > 122) break;
    n = n * 26 + (c - 96);
    if (n > MAX_COLS) return -1;
  }
  return k ? n - 1 : -1;
}

const trimText = (s) => s.trim();

function cellValue(type, v, inline, shared) {
  if (type === 's') {
    const idx = Number(v.trim());
    return Number.isInteger(idx) && idx >= 0 && idx < shared.length ? trimText(shared[idx]) : '';
  }
  if (type === 'inlineStr') return trimText(inline);
  if (type === 'b') return v.trim() === '1' ? 'Yes' : 'No';
  if (!type || type === 'n') {
    const t = v.trim();
    const num = t === '' ? NaN : Number(t);
    return Number.isFinite(num) ? num : t;
  }
  return trimText(v);
}

// Rows of a sheet part in document order, each a dense array of values (text or number,
// '' where empty).
export function readSheetRows(xml, shared = []) {
  const rows = [];
  let row = null, pos = 0;
  let cell = null; // {col, type, v, inline}
  let where = '';  // 'v' or 't' while collecting text
  let inIs = false, rph = 0;
  walkXml(xml, {
    open(name, a, self) {
      if (name === 'row') {
        if (rows.length >= MAX_ROWS) throw new ReadError('too many rows');
        row = [];
        pos = 0;
        if (self) { rows.push(row); row = null; }
        return;
      }
      if (!row) return;
      if (name === 'c') {
        const at = a();
        const ref = at.r;
        const col = ref ? columnOf(ref) : pos;
        pos = (col >= 0 ? col : pos) + 1;
        cell = { col, type: at.t || '', v: '', inline: '' };
        if (self) { finish(); cell = null; }
        return;
      }
      if (!cell || self) return;
      if (name === 'v') where = 'v';
      else if (name === 'is') inIs = true;
      else if (name === 'rPh') rph++;
      else if (name === 't' && inIs && !rph) where = 't';
    },
    close(name) {
      if (name === 'row') { if (row) rows.push(row); row = null; return; }
      if (name === 'c') { if (cell) finish(); cell = null; return; }
      if (name === 'v' || name === 't') where = '';
      else if (name === 'is') inIs = false;
      else if (name === 'rPh') rph = Math.max(0, rph - 1);
    },
    text(s, cdata) {
      if (!cell || !where) return;
      const t = cdata ? s : decodeText(s);
      if (where === 'v') cell.v += t; else cell.inline += t;
    },
  });
  function finish() {
    if (cell.col < 0 || cell.col >= MAX_COLS) return;
    const val = cellValue(cell.type, cell.v, cell.inline, shared);
    while (row.length < cell.col) row.push('');
    row[cell.col] = val;
  }
  return rows;
}

const hasContent = (rows) => rows.some((r) => r.some((v) => v !== ''));

// The part name of a relationship target: "xl/" + target, leading "/" and "xl/" removed.
export function sheetPart(target) {
  let t = String(target || '');
  if (t.startsWith('/')) t = t.slice(1);
  if (t.startsWith('xl/')) t = t.slice(3);
  return 'xl/' + t;
}

// get(path) -> Promise of the entry's text, or null when the archive has no such entry.
// Sheets are read one at a time in workbook order and reading stops at the chosen one,
// so a sheet that is never needed is never unpacked.
export async function readWorkbook(get) {
  const wb = await get('xl/workbook.xml');
  if (wb == null) throw new ReadError('no workbook part');
  const relsText = await get('xl/_rels/workbook.xml.rels');
  const rels = relsText == null ? new Map() : readRels(relsText);
  const sst = await get('xl/sharedStrings.xml');
  const shared = sst == null ? [] : readSharedStrings(sst);
  let first = null;
  for (const s of readWorkbookSheets(wb)) {
    const target = rels.get(s.rid);
    if (target == null) continue;
    const part = sheetPart(target);
    if (!/^xl\/worksheets\/[^/]+\.xml$/.test(part)) continue;
    const xml = await get(part);
    if (xml == null) continue;
    const rows = readSheetRows(xml, shared);
    if (!hasContent(rows)) continue;
    if (/^members?$/i.test(s.name.trim())) return { sheet: s.name, rows };
    if (!first) first = { sheet: s.name, rows };
  }
  if (!first) throw new ReadError('no sheet with content');
  return first;
}

// Unpacks only the parts a workbook is read from; the reader refuses the file before
// inflating anything when those parts would unpack past the cap.
const WANTED = (path) => path === 'xl/workbook.xml' || path === 'xl/_rels/workbook.xml.rels'
  || path === 'xl/sharedStrings.xml' || /^xl\/worksheets\/[^/]+\.xml$/.test(path);

export async function readXlsx(file, limit = PARTS_LIMIT) {
  try {
    const entries = await unzip(file, { limit, want: WANTED });
    const byPath = new Map(entries.map((e) => [e.path, e]));
    return await readWorkbook(async (path) => (byPath.has(path) ? byPath.get(path).text : null));
  } catch (e) {
    throw e instanceof ReadError ? e : new ReadError(e && e.name);
  }
}
