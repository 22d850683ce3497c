// The manuscript sanitiser: any HTML in, the manuscript subset out.
// Input is parsed with DOMParser into a detached document (scripts never run,
// nothing loads) and the body is rebuilt element by element; no attribute of
// the source is ever copied. Node tests pass jsdom's DOMParser.
import { esc } from '../../shell/util.js';

const DROP = new Set(['SCRIPT', 'STYLE', 'HEAD', 'META', 'LINK', 'TITLE', 'IFRAME', 'OBJECT', 'EMBED',
  'NOSCRIPT', 'TEMPLATE', 'SVG', 'IMG', 'VIDEO', 'AUDIO', 'CANVAS', 'FORM', 'INPUT', 'BUTTON', 'SELECT',
  'TEXTAREA']);
const MAP = { P: 'p', H1: 'h2', H2: 'h2', H3: 'h3', H4: 'h3', H5: 'h3', H6: 'h3', UL: 'ul', OL: 'ol',
  LI: 'p', BLOCKQUOTE: 'blockquote', DIV: 'p' };
const BLOCK_SEL = 'p,h1,h2,h3,h4,h5,h6,ul,ol,li,blockquote,div';
const INLINE_OUT = new Set(['STRONG', 'EM', 'U', 'CITE']);
const BLOCK_OUT = new Set(['P', 'H2', 'H3', 'LI', 'BLOCKQUOTE']);

const tagOf = (n) => String(n.nodeName || '').toUpperCase();
const hasClass = (el, c) => typeof el.getAttribute === 'function'
  && ` ${el.getAttribute('class') || ''} `.replace(/\s+/g, ' ').includes(` ${c} `);
const containsBlock = (el) => typeof el.querySelector === 'function' && !!el.querySelector(BLOCK_SEL);

function styleOf(el, prop) {
  if (typeof el.hasAttribute !== 'function' || !el.hasAttribute('style')) return '';
  const st = el.style;
  if (!st) return '';
  try { return String(st.getPropertyValue(prop) || '').trim().toLowerCase(); } catch { return ''; }
}

function weightIs(el, test) {
  const w = styleOf(el, 'font-weight');
  if (!w) return false;
  const n = Number(w);
  return test(w, Number.isFinite(n) ? n : NaN);
}

function isBold(el, tag) {
  if (tag === 'B' || tag === 'STRONG') {
    return !weightIs(el, (w, n) => w === 'normal' || (n >= 100 && n <= 400));
  }
  return weightIs(el, (w, n) => w === 'bold' || (n >= 600 && n <= 900));
}

function isItalic(el, tag) {
  if (tag === 'I' || tag === 'EM') return true;
  if (tag === 'CITE' && !hasClass(el, 'bref')) return true;
  return styleOf(el, 'font-style') === 'italic';
}

function cleanText(s) {
  return s.replace(/[\r\n]+\s*/g, ' ').replace(/[\u200B\uFEFF]/g, '');
}

function makeSanitizer(doc) {
  const mk = (t) => doc.createElement(t);

  // st: { b, i, bref, root } where root.has tells whether the block got content.
  function inline(src, target, st) {
    for (const node of Array.from(src.childNodes)) {
      if (node.nodeType === 3) {
        const t = cleanText(node.data);
        if (t) {
          target.appendChild(doc.createTextNode(t));
          st.root.has = true;
        }
        continue;
      }
      if (node.nodeType !== 1) continue;
      const tag = tagOf(node);
      if (DROP.has(tag)) continue;
      if (tag === 'BR') {
        target.appendChild(mk('br'));
        st.root.has = true;
        continue;
      }
      if (MAP[tag]) {
        if (st.root.has) target.appendChild(mk('br'));
        inline(node, target, st);
        continue;
      }
      let into = target;
      const next = { ...st };
      if (tag === 'CITE' && hasClass(node, 'bref') && !st.bref) {
        const c = mk('cite');
        c.setAttribute('class', 'bref');
        into.appendChild(c);
        into = c;
        next.bref = true;
      }
      if (!st.b && isBold(node, tag)) {
        const s = mk('strong');
        into.appendChild(s);
        into = s;
        next.b = true;
      }
      if (!st.i && !next.bref && isItalic(node, tag)) {
        const e = mk('em');
        into.appendChild(e);
        into = e;
        next.i = true;
      }
      if (tag === 'U') {
        const u = mk('u');
        into.appendChild(u);
        into = u;
      }
      inline(node, into, next);
    }
  }

  function flatInto(src, el) {
    const root = { has: false };
    inline(src, el, { b: false, i: false, bref: false, root });
  }

  // Block level: the body, or the inside of a blockquote.
  function block(src, out, inQuote, ctx = { para: null }) {
    const paraFor = () => {
      if (!ctx.para) {
        ctx.para = { el: mk('p'), root: { has: false } };
        out.appendChild(ctx.para.el);
      }
      return ctx.para;
    };
    for (const node of Array.from(src.childNodes)) {
      if (node.nodeType === 3) {
        if (!ctx.para && !/\S/.test(cleanText(node.data).replace(/\u00a0/g, ' '))) continue;
        const p = paraFor();
        inline({ childNodes: [node] }, p.el, { b: false, i: false, bref: false, root: p.root });
        continue;
      }
      if (node.nodeType !== 1) continue;
      const tag = tagOf(node);
      if (DROP.has(tag)) continue;
      if (tag === 'DIV' && hasClass(node, 'pgbrk')) {
        ctx.para = null;
        const br = mk('div');
        br.setAttribute('class', 'pgbrk');
        br.setAttribute('contenteditable', 'false');
        out.appendChild(br);
        continue;
      }
      if ((tag === 'P' || tag === 'DIV') && containsBlock(node)) {
        ctx.para = null;
        block(node, out, inQuote);
        continue;
      }
      if (tag === 'UL' || tag === 'OL') {
        ctx.para = null;
        const list = mk(tag.toLowerCase());
        for (const li of Array.from(node.children)) {
          if (tagOf(li) !== 'LI') continue;
          const item = mk('li');
          flatInto(li, item);
          list.appendChild(item);
        }
        out.appendChild(list);
        continue;
      }
      if (tag === 'BLOCKQUOTE') {
        ctx.para = null;
        if (inQuote) {
          // The subset has no quote inside a quote: its content joins the outer one.
          block(node, out, true);
        } else {
          const q = mk('blockquote');
          block(node, q, true);
          out.appendChild(q);
        }
        continue;
      }
      if (MAP[tag]) {
        ctx.para = null;
        const el = mk(MAP[tag]);
        flatInto(node, el);
        out.appendChild(el);
        continue;
      }
      if (containsBlock(node)) {
        block(node, out, inQuote, ctx);
        continue;
      }
      const p = paraFor();
      inline({ childNodes: [node] }, p.el, { b: false, i: false, bref: false, root: p.root });
    }
  }

  const visible = (el) => /[^\s\u200B\uFEFF]/.test(el.textContent || '') || !!el.querySelector('br');

  // Post-order: empty inline wrappers and empty blocks go; lists without items go.
  function prune(el) {
    for (const c of Array.from(el.children)) prune(c);
    const t = tagOf(el);
    if (INLINE_OUT.has(t) && !el.hasChildNodes()) el.remove();
    else if (BLOCK_OUT.has(t) && !visible(el)) el.remove();
    else if ((t === 'UL' || t === 'OL') && !el.children.length) el.remove();
  }

  return { block, prune };
}

// The rebuilt body as a detached element (in the parsing document), or null for blank input.
export function sanitizeTree(html, Parser = globalThis.DOMParser) {
  const s = html === undefined || html === null ? '' : String(html);
  if (!/\S/.test(s)) return null;
  if (typeof Parser !== 'function') throw new Error('No HTML parser available');
  const doc = new Parser().parseFromString(s, 'text/html');
  const out = doc.createElement('div');
  const { block, prune } = makeSanitizer(doc);
  if (doc.body) block(doc.body, out, false);
  for (const c of Array.from(out.children)) prune(c);
  return out;
}

export function sanitizeManuscript(html, Parser = globalThis.DOMParser) {
  const out = sanitizeTree(html, Parser);
  return out ? out.innerHTML : '';
}

// Top-level elements that the sanitiser handles on their own: each ends the
// paragraph before it, so cleaning them one by one gives the same result.
export const isOwnBlock = (el) => el.nodeType === 1 && !!MAP[tagOf(el)];

// Plain text of a manuscript, for the search index.
export function manuscriptText(html, Parser = globalThis.DOMParser) {
  const s = html === undefined || html === null ? '' : String(html);
  if (!s) return '';
  const spaced = s.replace(/<\/(p|div|h[1-6]|li|blockquote|tr)\s*>/gi, '$& ').replace(/<br\s*\/?>/gi, '$& ');
  let text;
  if (typeof Parser === 'function') {
    const doc = new Parser().parseFromString(spaced, 'text/html');
    text = doc.body ? doc.body.textContent : '';
  } else {
    text = spaced.replace(/<[^>]*>/g, '');
  }
  return String(text || '').replace(/\s+/g, ' ').trim();
}

// Text of a stored manuscript for searching, without building a document: the
// stored HTML is already the cleaned subset, and a parser per manuscript made the
// first search of a large library take most of a minute.
const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: ' ' };
const BREAK_TAG = /^(\/(p|div|h[1-6]|li|blockquote|tr)\s*|br\s*\/?)$/i;
const RAW_TAG = /^(script|style)(?![\w])/i;

// Tags out in one pass over the text: each "<" looks ahead at most once, so hostile
// input (many "<" without ">", many unclosed "<script") stays linear.
function textOfTags(s) {
  let out = '';
  let i = 0;
  const unclosed = new Set(); // raw-text elements with no closing tag after this point
  while (i < s.length) {
    const lt = s.indexOf('<', i);
    if (lt < 0) break;
    const gt = s.indexOf('>', lt + 1);
    if (gt < 0) break; // no tag can end from here on: the rest is text
    out += s.slice(i, lt);
    const raw = RAW_TAG.exec(s.slice(lt + 1, lt + 8));
    if (raw && !unclosed.has(raw[1].toLowerCase())) {
      const name = raw[1].toLowerCase();
      const close = new RegExp(`</${name}\\s*>`, 'gi');
      close.lastIndex = gt + 1;
      const m = close.exec(s);
      if (m) {
        out += ' ';
        i = m.index + m[0].length;
        continue;
      }
      unclosed.add(name);
    }
    if (BREAK_TAG.test(s.slice(lt + 1, gt))) out += ' ';
    i = gt + 1;
  }
  return out + s.slice(i);
}

export function quickText(html) {
  const s = html === undefined || html === null ? '' : String(html);
  if (!s) return '';
  return textOfTags(s)
    .replace(/&(#x[0-9a-f]+|#\d+|[a-z]+);/gi, (m, e) => {
      if (e[0] !== '#') return ENTITIES[e.toLowerCase()] ?? m;
      const n = e[1] === 'x' || e[1] === 'X' ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10);
      return n > 0 && n <= 0x10ffff ? String.fromCodePoint(n) : m;
    })
    .replace(/\s+/g, ' ')
    .trim();
}

// Pasted plain text: paragraphs at blank lines, single breaks as br, escaped.
export function plainToHtml(text) {
  const t = String(text || '').replace(/\r/g, '').trim();
  if (!t) return '';
  return t.split(/\n[ \t]*\n\s*/)
    .map((part) => part.trim())
    .filter(Boolean)
    .map((part) => `<p>${part.split('\n').map(esc).join('<br>')}</p>`)
    .join('');
}

// A result that is exactly one paragraph joins the paragraph at the caret.
export function unwrapSingle(html) {
  const m = /^<p>([\s\S]*)<\/p>$/.exec(html);
  return m && !m[1].includes('<p>') && !m[1].includes('</p>') ? m[1] : html;
}

// What paste puts in: sanitised HTML, else the plain text.
export function pasteHtml(html, text, Parser = globalThis.DOMParser) {
  let out = html ? sanitizeManuscript(html, Parser) : '';
  if (!out) out = plainToHtml(text);
  return unwrapSingle(out);
}

// A manuscript that shows nothing: no text and no page break.
export function manuscriptEmpty(html, Parser = globalThis.DOMParser) {
  const s = String(html || '');
  return !s.includes('pgbrk') && !manuscriptText(s, Parser);
}
