// The help a language pack carries, made safe before the Help window sees it. Topic
// HTML is parsed into a detached document and rebuilt from a short list of tags with
// no attribute copied; the only link kept is one to another help topic. The other
// members are texts the Help window shows as text. Node tests pass jsdom's DOMParser.
import { isObj } from '../util.js';

const KEEP = { P: 'p', H3: 'h3', H4: 'h4', UL: 'ul', OL: 'ol', LI: 'li', B: 'b', STRONG: 'strong', I: 'i', EM: 'em', CODE: 'code', BR: 'br' };
const DROP = new Set(['SCRIPT', 'STYLE', 'TEMPLATE', 'NOSCRIPT', 'IFRAME', 'OBJECT', 'EMBED', 'SVG', 'MATH', 'HEAD', 'TITLE', 'TEXTAREA', 'SELECT']);
const TOPIC_ID = /^[a-z][a-z0-9_-]{0,39}$/;
const MAX_DEPTH = 24;
const MAX_TOPICS = 100;

// The topic a link goes to: data-go="id" or href="#id"; anything else is no link.
function topicOf(a) {
  const go = a.getAttribute('data-go');
  if (go !== null) return TOPIC_ID.test(go) ? go : null;
  const href = (a.getAttribute('href') || '').trim();
  return href.startsWith('#') && TOPIC_ID.test(href.slice(1)) ? href.slice(1) : null;
}

function rebuild(src, out, doc, depth) {
  for (const n of Array.from(src.childNodes)) {
    if (n.nodeType === 3) {
      out.appendChild(doc.createTextNode(n.data));
      continue;
    }
    if (n.nodeType !== 1) continue;
    const tag = String(n.nodeName).toUpperCase();
    if (DROP.has(tag)) continue;
    if (depth >= MAX_DEPTH) {
      out.appendChild(doc.createTextNode(n.textContent || ''));
      continue;
    }
    let into = out;
    if (tag === 'A') {
      const id = topicOf(n);
      if (id) {
        into = doc.createElement('a');
        into.setAttribute('href', '#' + id);
        into.setAttribute('data-go', id);
        out.appendChild(into);
      }
    } else if (KEEP[tag]) {
      into = doc.createElement(KEEP[tag]);
      out.appendChild(into);
    }
    if (tag !== 'BR') rebuild(n, into, doc, depth + 1);
  }
}

export function cleanHelpHtml(html, DOMParserImpl = globalThis.DOMParser) {
  const doc = new DOMParserImpl().parseFromString('<!doctype html><body></body>', 'text/html');
  const src = new DOMParserImpl().parseFromString(String(html), 'text/html');
  const box = doc.createElement('div');
  rebuild(src.body, box, doc, 0);
  return box.innerHTML;
}

const text = (v) => (typeof v === 'string' ? v : '');
const texts = (v) => (Array.isArray(v) ? v.map(text) : []);

// A clean copy of a pack's help member, or null when it has none.
export function cleanHelp(help, DOMParserImpl = globalThis.DOMParser) {
  if (!isObj(help)) return null;
  const out = {};
  if (Array.isArray(help.menu)) out.menu = help.menu.slice(0, 50).map(texts);
  if (isObj(help.status)) out.status = Object.fromEntries(Object.entries(help.status).map(([k, v]) => [k, texts(v)]));
  if (isObj(help.cats)) out.cats = Object.fromEntries(Object.entries(help.cats).map(([k, v]) => [k, text(v)]));
  if (Array.isArray(help.notes)) out.notes = help.notes.slice(0, 2000).map((e) => (Array.isArray(e) ? texts(e) : text(e)));
  if (typeof help.notesV === 'string') out.notesV = help.notesV;
  if (typeof help.noMatch === 'string') out.noMatch = help.noMatch;
  if (isObj(help.topics)) {
    out.topics = {};
    for (const [id, t] of Object.entries(help.topics).slice(0, MAX_TOPICS)) {
      if (!TOPIC_ID.test(id) || !isObj(t)) continue;
      out.topics[id] = { title: text(t.title), sub: text(t.sub), html: cleanHelpHtml(text(t.html), DOMParserImpl) };
    }
  }
  return out;
}
