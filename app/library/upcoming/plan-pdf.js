// The printable plan: a title, a sub-title and a four-column table over as many pages
// as it needs, every page with the heading band and "Page i of n". Written with our
// own PDF writer in the two core Helvetica faces. Pure: no page access.

import { assemblePdf, wrapCodes, hex2 } from '../../account/mail-share/pdf-core.js';

const MARGIN = 40;
const BOTTOM = 54;        // text stops this far above the bottom edge
const BAND = 18;
const LINE = 13;
const PAD = 8;            // a row's height beyond its lines
const COLS = [0.2, 0.23, 0.33, 0.24];
const CELL_MAX = 20000;   // characters of one cell that are printed at all

export const LETTER = [612, 792];
export const A4 = [595, 842];

// US Letter for the United States and Canada, A4 everywhere else.
export function pageSizeFor(lang) {
  return /^en-(us|ca)$/i.test(String(lang ?? '')) ? LETTER : A4;
}

const SWAP = new Map([
  ['\u2018', "'"], ['\u2019', "'"], ['\u201c', '"'], ['\u201d', '"'],
  ['\u2013', '-'], ['\u2014', '-'], ['\u2026', '...'], ['\u2022', '*'], ['\u00a0', ' '],
]);

// Text the core fonts can show: typographic marks become their plain forms, line
// breaks and tabs one space, anything else outside Latin-1 "?".
export function cleanPlanText(v) {
  const s = String(v ?? '').slice(0, CELL_MAX).replace(/[\r\n\t]+/g, ' ');
  let out = '';
  for (const ch of s) {
    const sw = SWAP.get(ch);
    if (sw !== undefined) { out += sw; continue; }
    const c = ch.codePointAt(0);
    out += (c >= 0x20 && c <= 0x7e) || (c >= 0xa1 && c <= 0xff) ? ch : '?';
  }
  return out;
}

const codesOf = (text) => Array.from(cleanPlanText(text), (ch) => ch.charCodeAt(0));
const hexOf = (codes) => '<' + codes.map(hex2).join('') + '>';
const f1 = (v) => (Math.round(v * 10) / 10).toFixed(1);
const text = (font, size, x, y, codes) => `BT /${font} ${size} Tf ${f1(x)} ${f1(y)} Td ${hexOf(codes)} Tj ET`;

// title, sub-title, four headings and rows of four texts -> the PDF file's bytes.
// opts.lang picks the paper (the browser's language by default).
export function makePlanPdf(title, subtitle, heads, rows, opts = {}) {
  const lang = opts.lang !== undefined ? opts.lang : (globalThis.navigator && globalThis.navigator.language) || '';
  const [W, H] = pageSizeFor(lang);
  const tw = W - 2 * MARGIN;
  const colW = COLS.map((f) => f * tw);
  const colX = [];
  colW.reduce((x, w, i) => { colX[i] = x; return x + w; }, MARGIN);
  const headCodes = [0, 1, 2, 3].map((i) => codesOf(heads && heads[i]));

  const pages = [];
  let ops = null;
  let y = 0;
  let rowsOnPage = 0;

  const band = () => {
    ops.push(`0.92 g ${f1(MARGIN)} ${f1(y - BAND)} ${f1(tw)} ${BAND} re f 0 g`);
    headCodes.forEach((c, i) => {
      // a heading wider than its column is cut rather than run into the next one
      const fit = wrapCodes(c, 10, true, colW[i] - 8)[0];
      ops.push(text('F2', 10, colX[i] + 4, y - 13, fit));
    });
    y -= BAND;
  };
  const newPage = (first) => {
    ops = [];
    pages.push(ops);
    y = H - MARGIN;
    rowsOnPage = 0;
    if (first) {
      for (const l of wrapCodes(codesOf(title), 18, true, tw)) { y -= 18; ops.push(text('F2', 18, MARGIN, y, l)); }
      y -= 4;
      for (const l of wrapCodes(codesOf(subtitle), 10, false, tw)) { y -= 12; ops.push(text('F1', 10, MARGIN, y, l)); }
      y -= 10;
    }
    band();
  };
  // The first n lines of every cell, then the rule under them.
  const put = (cells, n) => {
    const top = y;
    cells.forEach((lines, c) => {
      lines.slice(0, n).forEach((l, k) => { if (l.length) ops.push(text('F1', 10, colX[c] + 4, top - 4 - 9.5 - k * LINE, l)); });
    });
    y -= n * LINE + PAD;
    ops.push(`0.8 G 0.5 w ${f1(MARGIN)} ${f1(y)} m ${f1(MARGIN + tw)} ${f1(y)} l S 0 G`);
    rowsOnPage++;
  };
  const room = H - MARGIN - BAND - BOTTOM; // what a page after the first holds

  newPage(true);
  for (const row of Array.isArray(rows) ? rows : []) {
    let cells = [0, 1, 2, 3].map((i) => wrapCodes(codesOf(row && row[i]), 10, false, colW[i] - 8));
    for (;;) {
      const n = Math.max(1, ...cells.map((l) => l.length));
      const need = n * LINE + PAD;
      if (y - need >= BOTTOM) { put(cells, n); break; }
      if (need <= room && rowsOnPage) { newPage(false); continue; }
      // Taller than the room left: what fits stays here, the rest goes on under the
      // next page's heading band. A fresh page always takes at least one line.
      const k = Math.floor((y - BOTTOM - PAD) / LINE);
      if (k < 1) { newPage(false); continue; }
      put(cells, k);
      cells = cells.map((l) => l.slice(k));
      newPage(false);
      if (cells.every((l) => !l.length)) break;
    }
  }

  const total = pages.length;
  return assemblePdf({
    fonts: ['Helvetica', 'Helvetica-Bold'],
    size: [W, H],
    binary: true,
    pages: pages.map((p, i) => [...p, text('F1', 9, MARGIN, 30, codesOf(`Page ${i + 1} of ${total}`))].join('\n')),
  });
}

