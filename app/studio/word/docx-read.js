// Our reader of Word files: WordprocessingML to manuscript HTML (paragraphs,
// headings, quotations, lists, bold, italics, page breaks), then the manuscript
// sanitiser. No page access: the caller hands in the XML parser and the sanitiser.
import { esc } from '../../shell/util.js';
import { openZip } from '../../library/core/files.js';

const NS = new Set([
  'http://schemas.openxmlformats.org/wordprocessingml/2006/main',
  'http://purl.oclc.org/ooxml/wordprocessingml/main',
]);
// Containers nest without limit in a hostile file; reading stops this deep.
const MAX_DEPTH = 48;

export class WordReadError extends Error {}

const isW = (n, name) => n.nodeType === 1 && n.localName === name && (NS.has(n.namespaceURI) || n.prefix === 'w');
const kids = (n) => Array.from(n.childNodes).filter((c) => c.nodeType === 1);
const child = (n, name) => kids(n).find((c) => isW(c, name)) || null;

function attr(el, name) {
  if (!el) return null;
  for (const ns of NS) {
    const v = el.getAttributeNS(ns, name);
    if (v !== null && v !== '') return v;
  }
  const v = el.getAttribute(`w:${name}`);
  return v === null ? null : v;
}

// A toggle is on when present, unless its value says off.
function toggle(props, name) {
  const el = props ? child(props, name) : null;
  if (!el) return false;
  const v = attr(el, 'val');
  return !(v !== null && ['0', 'false', 'off'].includes(String(v).toLowerCase()));
}

function parseXml(text, Parser) {
  let doc;
  try {
    doc = new Parser().parseFromString(String(text), 'application/xml');
  } catch {
    return null;
  }
  if (!doc || !doc.documentElement || doc.getElementsByTagName('parsererror').length) return null;
  return doc;
}

// numbering.xml -> Map(numId -> 'ul' | 'ol'); a damaged part gives an empty map.
export function numberingKinds(text, Parser) {
  const kinds = new Map();
  if (!text) return kinds;
  const doc = parseXml(text, Parser);
  if (!doc) return kinds;
  const root = doc.documentElement;
  const fmt = new Map();
  for (const a of kids(root).filter((c) => isW(c, 'abstractNum'))) {
    const lvl = child(a, 'lvl');
    fmt.set(attr(a, 'abstractNumId'), lvl ? attr(child(lvl, 'numFmt'), 'val') : null);
  }
  for (const n of kids(root).filter((c) => isW(c, 'num'))) {
    const abs = attr(child(n, 'abstractNumId'), 'val');
    kinds.set(attr(n, 'numId'), fmt.get(abs) === 'bullet' ? 'ul' : 'ol');
  }
  return kinds;
}

const RUN_HOLDERS = new Set(['hyperlink', 'smartTag', 'sdt', 'sdtContent', 'ins', 'fldSimple']);

// A paragraph -> { style, numId, before, pieces }, each piece a list of
// { html, b, i } segments or { br: true }.
function readParagraph(p) {
  const pPr = child(p, 'pPr');
  const style = String(attr(pPr && child(pPr, 'pStyle'), 'val') || '');
  const numPr = pPr && child(pPr, 'numPr');
  let numId = numPr ? attr(child(numPr, 'numId'), 'val') : null;
  if (numId === '0') numId = null;
  const pieces = [[]];
  const run = (r) => {
    const rPr = child(r, 'rPr');
    const fmt = { b: toggle(rPr, 'b'), i: toggle(rPr, 'i') };
    let text = '';
    const put = () => {
      if (text) pieces[pieces.length - 1].push({ html: text, ...fmt });
      text = '';
    };
    for (const c of kids(r)) {
      if (isW(c, 't')) text += esc(c.textContent);
      else if (isW(c, 'tab')) text += ' &nbsp; ';
      else if (isW(c, 'noBreakHyphen')) text += '-';
      else if (isW(c, 'br')) {
        put();
        if (attr(c, 'type') === 'page') pieces.push([]);
        else pieces[pieces.length - 1].push({ br: true });
      }
    }
    put();
  };
  const walk = (n, depth) => {
    for (const c of kids(n)) {
      if (isW(c, 'r')) run(c);
      else if (depth < MAX_DEPTH && RUN_HOLDERS.has(c.localName) && isW(c, c.localName)) walk(c, depth + 1);
    }
  };
  walk(p, 0);
  return { style, numId, before: toggle(pPr, 'pageBreakBefore'), pieces };
}

function pieceHtml(segs, noBold) {
  return segs.map((s) => {
    if (s.br) return '<br>';
    let h = s.html;
    if (s.i) h = `<em>${h}</em>`;
    if (s.b && !noBold) h = `<strong>${h}</strong>`;
    return h;
  }).join('').trim();
}

const visible = (html) => /\S/.test(html.replace(/<[^>]*>/g, '').replace(/&nbsp;/g, ' '));

// The blocks of one piece: { kind: 'h2'|'h3'|'quote'|'p'|'li', list, html }.
function blockOf(para, segs, kinds) {
  const id = para.style.toLowerCase();
  if (id === 'title' || id === 'heading1' || id === 'heading 1') return { kind: 'h2', html: pieceHtml(segs, true) };
  if (/^heading\s*\d$/.test(id) || id === 'subtitle') return { kind: 'h3', html: pieceHtml(segs, true) };
  const html = pieceHtml(segs, false);
  if (id === 'quote' || id === 'intensequote') return { kind: 'quote', html };
  if (para.numId !== null) return { kind: 'li', list: kinds.get(para.numId) || 'ul', html };
  return { kind: 'p', html };
}

// document.xml (and numbering.xml when there is one) -> manuscript HTML before cleaning.
export function wordmlToHtml(docText, numText, Parser) {
  const doc = parseXml(docText, Parser);
  const body = doc && kids(doc.documentElement).find((c) => isW(c, 'body'));
  if (!body) throw new WordReadError('unreadable');
  const kinds = numberingKinds(numText, Parser);
  const blocks = [];
  const para = (p) => {
    const got = readParagraph(p);
    if (got.before) blocks.push({ kind: 'page' });
    got.pieces.forEach((segs, k) => {
      if (k > 0) blocks.push({ kind: 'page' });
      const b = blockOf(got, segs, kinds);
      if (visible(b.html)) blocks.push(b);
    });
  };
  const walk = (n, depth) => {
    for (const c of kids(n)) {
      if (isW(c, 'p')) para(c);
      else if (isW(c, 'tbl')) {
        for (const p of Array.from(c.getElementsByTagNameNS(c.namespaceURI, 'p'))) para(p);
      } else if (depth < MAX_DEPTH && (isW(c, 'sdt') || isW(c, 'sdtContent') || isW(c, 'customXml'))) walk(c, depth + 1);
    }
  };
  walk(body, 0);

  const out = [];
  let open = '';
  const close = () => {
    if (open) out.push(`</${open}>`);
    open = '';
  };
  for (const b of blocks) {
    if (b.kind === 'li') {
      if (open !== b.list) {
        close();
        out.push(`<${b.list}>`);
        open = b.list;
      }
      out.push(`<li>${b.html}</li>`);
      continue;
    }
    close();
    if (b.kind === 'page') out.push('<div class="pgbrk"></div>');
    else if (b.kind === 'quote') out.push(`<blockquote><p>${b.html}</p></blockquote>`);
    else out.push(`<${b.kind}>${b.html}</${b.kind}>`);
  }
  close();
  return out.join('');
}

// The clean manuscript HTML of a Word file's parts; blank when it holds no text.
export function wordToManuscript(docText, numText, { Parser = globalThis.DOMParser, clean } = {}) {
  const html = wordmlToHtml(docText, numText, Parser);
  return clean ? clean(html) : html;
}

// ---- the file ----------------------------------------------------------------------

// A part larger than this inflated is refused as unreadable.
export const PART_LIMIT = 64 * 1024 * 1024;

// A .docx (bytes, File or Blob) -> { doc, num } texts, or null without a document part.
// Damage, encryption and unknown compression throw.
export async function wordParts(input, { inflate } = {}) {
  const zip = await openZip(input, { entryLimit: PART_LIMIT, limit: 2 * PART_LIMIT, ...(inflate ? { inflate } : {}) });
  if (!zip.has('word/document.xml')) return null;
  const doc = await zip.text('word/document.xml');
  const num = zip.has('word/numbering.xml') ? await zip.text('word/numbering.xml') : '';
  return { doc, num };
}
