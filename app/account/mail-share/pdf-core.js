// Our PDF writer: US Letter pages of wrapped text blocks in the three core Helvetica
// faces, WinAnsi-encoded hex strings, a footer on each page and a classic
// cross-reference table. Every byte of the file is ASCII. The measuring, wrapping and
// file assembly serve other layouts too (the printable plan). Pure: no page access.

// Advance widths of Helvetica and Helvetica-Bold by Windows-1252 code, 32 to 255.
const REG = [278,278,355,556,556,889,667,191,333,333,389,584,278,333,278,278,556,556,556,556,556,556,556,556,556,556,278,278,584,584,584,556,1015,667,667,722,722,667,611,778,722,278,500,667,556,833,722,778,667,778,722,667,611,722,667,944,667,667,611,278,278,278,469,556,333,556,556,500,556,556,278,556,556,222,222,500,222,833,556,556,556,556,333,500,278,556,500,722,500,500,500,334,260,334,584,556,556,556,222,556,333,1000,556,556,333,1000,667,333,1000,556,611,556,556,222,222,333,333,350,556,1000,333,1000,500,333,944,556,500,667,278,333,556,556,556,556,260,556,333,737,370,556,584,333,737,333,400,584,333,333,333,556,537,278,333,333,365,556,834,834,834,611,667,667,667,667,667,667,1000,722,667,667,667,667,278,278,278,278,722,722,778,778,778,778,778,584,778,722,722,722,722,667,667,611,556,556,556,556,556,556,889,500,556,556,556,556,278,278,278,278,556,556,556,556,556,556,556,584,611,556,556,556,556,500,556,500];
const BOLD = [278,333,474,556,556,889,722,238,333,333,389,584,278,333,278,278,556,556,556,556,556,556,556,556,556,556,333,333,584,584,584,611,975,722,722,722,722,667,611,778,722,278,556,722,611,833,722,778,667,778,722,667,611,722,667,944,667,667,611,333,278,333,584,556,333,556,611,556,611,556,333,611,611,278,278,556,278,889,611,611,611,611,389,556,333,611,556,778,556,556,500,389,280,389,584,556,556,556,278,556,500,1000,556,556,333,1000,667,333,1000,556,611,556,556,278,278,500,500,350,556,1000,333,1000,556,333,944,556,500,667,278,333,556,556,556,556,280,556,333,737,370,556,584,333,737,333,400,584,333,333,333,611,556,278,333,333,365,556,834,834,834,611,722,722,722,722,722,722,1000,722,667,667,667,667,278,278,278,278,722,722,778,778,778,778,778,584,778,722,722,722,722,667,667,611,556,556,556,556,556,556,889,556,556,556,556,556,278,278,278,278,611,611,611,611,611,611,611,584,611,611,611,611,611,556,611,556];

const PAGE_W = 612, PAGE_H = 792, MARGIN = 60, TEXT_W = 492, BOTTOM = 80;
const INK = '0.05 0.13 0.2', GREY = '0.33 0.4 0.46', FOOT = '0.45 0.5 0.55';

// The Windows-1252 characters of 128 to 159.
const HIGH = '€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008dŽ\u008f\u0090‘’“”•–—˜™š›œ\u009džŸ';
const HIGH_CODE = new Map();
for (let i = 0; i < HIGH.length; i++) if (HIGH.charCodeAt(i) > 0x9f) HIGH_CODE.set(HIGH[i], 128 + i);

// The Windows-1252 code of one character (a UTF-16 unit or a whole code point);
// 63 ("?") when it has none.
export function winCode(ch) {
  const c = ch.codePointAt(0);
  if (ch.length === 1 && ((c >= 32 && c <= 126) || (c >= 160 && c <= 255))) return c;
  if (HIGH_CODE.has(ch)) return HIGH_CODE.get(ch);
  if (ch === '\t' || ch === '\u2009' || ch === '\u202f' || ch === '\u200a' || ch === '\u2008') return 32;
  if (ch === '\u2010' || ch === '\u2011' || ch === '\u2212') return 45;
  if (ch.length === 1) {
    const base = ch.normalize('NFKD').replace(/[\u0300-\u036f]/g, '');
    if (base.length === 1 && base !== ch) {
      const b = base.charCodeAt(0);
      if ((b >= 32 && b <= 126) || (b >= 160 && b <= 255)) return b;
      if (HIGH_CODE.has(base)) return HIGH_CODE.get(base);
    }
  }
  return 63;
}

// Codes of a text: each code point once, a lone surrogate as "?".
export function winBytes(text) {
  const out = [];
  for (const ch of String(text ?? '')) out.push(ch.length === 2 ? 63 : winCode(ch));
  return out;
}

export const hex2 = (n) => n.toString(16).toUpperCase().padStart(2, '0');
// Width in points of a list of codes (32 to 255) at a font size.
export const textWidth = (codes, size, bold) => codes.reduce((s, c) => s + ((bold ? BOLD : REG)[c - 32] ?? 556), 0) * size / 1000;
const width = textWidth;

// Lines of codes no wider than max, wrapped at spaces, a long word broken by characters.
export function wrapCodes(codes, size, bold, max) {
  const lines = [];
  const words = [];
  let cur = [];
  for (const c of codes) {
    if (c === 32) { if (cur.length) words.push(cur); cur = []; } else cur.push(c);
  }
  if (cur.length) words.push(cur);
  let line = [];
  for (const w of words) {
    const tryLine = line.length ? [...line, 32, ...w] : w;
    if (width(tryLine, size, bold) <= max) { line = tryLine; continue; }
    if (line.length) lines.push(line);
    line = [];
    if (width(w, size, bold) <= max) { line = w; continue; }
    for (const c of w) {
      if (line.length && width([...line, c], size, bold) > max) { lines.push(line); line = []; }
      line.push(c);
    }
  }
  if (line.length || !lines.length) lines.push(line);
  return lines;
}

// UTF-16 big-endian with a byte-order mark, as hex.
function utf16Hex(text) {
  let s = 'FEFF';
  for (let i = 0; i < text.length; i++) s += text.charCodeAt(i).toString(16).toUpperCase().padStart(4, '0');
  return s;
}

// blocks: [{text, size, bold, italic, before, indent, grey}]; returns the file's bytes.
export function makePdf(blocks, title) {
  const pages = [[]];
  let y = PAGE_H - MARGIN;
  for (const b of Array.isArray(blocks) ? blocks : []) {
    const size = Number(b.size) > 0 ? Number(b.size) : 11;
    const lh = 1.35 * size;
    const indent = Number(b.indent) || 0;
    const font = b.bold ? 'F2' : b.italic ? 'F3' : 'F1';
    y -= Number(b.before) || 0;
    for (const para of String(b.text ?? '').split('\n')) {
      for (const line of wrapCodes(winBytes(para), size, !!b.bold, TEXT_W - indent)) {
        if (y - lh < BOTTOM) { pages.push([]); y = PAGE_H - MARGIN; }
        y -= lh;
        if (line.length) {
          pages[pages.length - 1].push(`BT /${font} ${size} Tf ${b.grey ? GREY : INK} rg ${MARGIN + indent} ${+y.toFixed(2)} Td <${line.map(hex2).join('')}> Tj ET`);
        }
      }
    }
  }
  const total = pages.length;
  const t = Array.from(String(title ?? '').trim()).slice(0, 120).join('') || 'Sermon';
  return assemblePdf({
    fonts: ['Helvetica', 'Helvetica-Bold', 'Helvetica-Oblique'],
    info: `<< /Title <${utf16Hex(t)}> /Producer (Velquora) >>`,
    size: [PAGE_W, PAGE_H],
    pages: pages.map((lines, i) => {
      const foot = winBytes(`Sent with Velquora   ·   Page ${i + 1} of ${total}`).map(hex2).join('');
      return [...lines, `BT /F1 8 Tf ${FOOT} rg ${MARGIN} 36 Td <${foot}> Tj ET`].join('\n');
    }),
  });
}

// The file around finished content streams. Objects: 1 the catalog, 2 the page tree,
// then one Type 1 font per name (WinAnsi, F1, F2, ... in that order), the info
// dictionary when given, then each page followed by its content stream. `binary` adds
// the comment line of high bytes that tells transfer tools the file is not text.
// Every character of the streams must be below 256; the file is their low bytes.
export function assemblePdf({ fonts, info = '', size, pages, binary = false }) {
  const [w, hgt] = size;
  const objs = [];
  const first = 3 + fonts.length + (info ? 1 : 0);
  objs[1] = '<< /Type /Catalog /Pages 2 0 R >>';
  objs[2] = `<< /Type /Pages /Kids [${pages.map((_, i) => `${first + 2 * i} 0 R`).join(' ')}] /Count ${pages.length} >>`;
  fonts.forEach((f, i) => {
    objs[3 + i] = `<< /Type /Font /Subtype /Type1 /BaseFont /${f} /Encoding /WinAnsiEncoding >>`;
  });
  if (info) objs[3 + fonts.length] = info;
  const fontRes = fonts.map((_, i) => `/F${i + 1} ${3 + i} 0 R`).join(' ');
  pages.forEach((content, i) => {
    objs[first + 2 * i] = `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${w} ${hgt}] /Resources << /Font << ${fontRes} >> >> /Contents ${first + 2 * i + 1} 0 R >>`;
    objs[first + 2 * i + 1] = `<< /Length ${content.length} >>\nstream\n${content}\nendstream`;
  });
  let out = binary ? '%PDF-1.4\n%\u00e2\u00e3\u00cf\u00d3\n' : '%PDF-1.4\n';
  const offsets = [];
  for (let n = 1; n < objs.length; n++) {
    offsets[n] = out.length;
    out += `${n} 0 obj\n${objs[n]}\nendobj\n`;
  }
  const xref = out.length;
  out += `xref\n0 ${objs.length}\n0000000000 65535 f \n`;
  for (let n = 1; n < objs.length; n++) out += String(offsets[n]).padStart(10, '0') + ' 00000 n \n';
  out += `trailer\n<< /Size ${objs.length} /Root 1 0 R${info ? ` /Info ${3 + fonts.length} 0 R` : ''} >>\nstartxref\n${xref}\n%%EOF\n`;
  const bytes = new Uint8Array(out.length);
  for (let i = 0; i < out.length; i++) bytes[i] = out.charCodeAt(i) & 255;
  return bytes;
}
