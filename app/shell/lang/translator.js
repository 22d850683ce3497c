// The translator on the page: walks the body's texts and translatable attributes,
// remembers each one's English so a later language (or English) starts from it, and
// follows the app's redraws with a change observer.
//
// Page-wide: tr(text, scope), trAttr(text), trSummary(text) (the to-do e-mail summary,
// line by line), trDeleteLine(el) (the delete-all warning line with DELETE in bold),
// helpPack (the current pack's help, cleaned, or null), appLanguage().
import { compilePack, tr as trWith, trSummary as summaryWith, RTL, dateLocaleOf } from './lang-core.js';
import { cleanHelp } from './help-clean.js';
import { callHook } from '../views.js';

export const ATTRS = ['placeholder', 'title', 'aria-label', 'alt', 'data-label'];
const SKIP_TAGS = new Set(['SCRIPT', 'STYLE', 'TEXTAREA', 'NOSCRIPT']);
const SKIP_SEL = 'script, style, textarea, noscript, [data-nolang], [contenteditable]:not([contenteditable="false"])';

let compiled = null;
let current = 'en';
const textMem = new WeakMap(); // text node -> {en, out}
const attrMem = new WeakMap(); // element -> Map(attribute -> {en, out})
let titleEn = document.title;
let titleOut = null;

export const appLanguage = () => current;
export const tr = (text, scope = 'text') => trWith(compiled, text, scope);
export const trAttr = (text) => trWith(compiled, text, 'attr');

const skipped = (el) => SKIP_TAGS.has(el.nodeName) || el.hasAttribute('data-nolang')
  || (el.hasAttribute('contenteditable') && el.getAttribute('contenteditable') !== 'false');

function outside(node) {
  const el = node.nodeType === 1 ? node : node.parentElement;
  return !el || !!el.closest(SKIP_SEL);
}

// One remembered value: what should be there now, given what is there.
function next(mem, cur, scope) {
  const en = mem && cur === mem.out ? mem.en : cur;
  return { en, out: compiled ? trWith(compiled, en, scope) : en };
}

function doText(node) {
  const cur = node.data;
  if (!textMem.has(node) && !/\S/.test(cur)) return;
  const v = next(textMem.get(node), cur, 'text');
  if (v.out === v.en) textMem.delete(node);
  else textMem.set(node, v);
  if (cur !== v.out) node.data = v.out;
}

function doAttr(el, name) {
  const cur = el.getAttribute(name);
  let mem = attrMem.get(el);
  if (cur === null) {
    if (mem) mem.delete(name);
    return;
  }
  const v = next(mem && mem.get(name), cur, 'attr');
  if (v.out !== v.en) {
    if (!mem) attrMem.set(el, (mem = new Map()));
    mem.set(name, v);
  } else if (mem) mem.delete(name);
  if (cur !== v.out) el.setAttribute(name, v.out);
}

function doAttrs(el) {
  for (const a of ATTRS) if (el.hasAttribute(a) || (attrMem.get(el) || new Map()).has(a)) doAttr(el, a);
}

// Every text and attribute under root, outside the untranslated elements.
export function walk(root) {
  if (!root || outside(root)) return;
  if (root.nodeType === 3) {
    doText(root);
    return;
  }
  if (root.nodeType !== 1) return;
  doAttrs(root);
  const w = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
    acceptNode: (n) => (n.nodeType === 1 && skipped(n) ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT),
  });
  for (let n = w.nextNode(); n; n = w.nextNode()) {
    if (n.nodeType === 3) doText(n);
    else doAttrs(n);
  }
}

const observer = new MutationObserver((records) => {
  if (!compiled) return;
  for (const r of records) {
    if (r.type === 'childList') {
      for (const n of r.addedNodes) if (n.isConnected) walk(n);
    } else if (r.type === 'characterData') {
      if (r.target.isConnected && !outside(r.target)) doText(r.target);
    } else if (r.type === 'attributes') {
      if (r.target.isConnected && !outside(r.target)) doAttr(r.target, r.attributeName);
    }
  }
  syncTitle();
});

function syncTitle() {
  if (document.title !== titleOut) titleEn = document.title;
  titleOut = compiled ? trWith(compiled, titleEn, 'text') : titleEn;
  if (document.title !== titleOut) document.title = titleOut;
}

const dateLocaleSupported = (loc) => {
  try {
    return Intl.DateTimeFormat.supportedLocalesOf([loc]).length > 0;
  } catch {
    return false;
  }
};

// Makes a language current on the page: "en" (pack ignored) or a checked pack.
export function activate(code, pack) {
  observer.disconnect();
  if (code === 'en' || !pack) {
    compiled = null;
    current = 'en';
    window.appDateLocale = '';
    window.helpPack = null;
  } else {
    compiled = compilePack(pack);
    current = code;
    const loc = dateLocaleOf(code);
    window.appDateLocale = dateLocaleSupported(loc) ? loc : '';
    window.helpPack = cleanHelp(pack.help);
  }
  const root = document.documentElement;
  root.lang = current;
  root.dir = RTL.has(current) || (compiled && pack.meta.dir === 'rtl') ? 'rtl' : 'ltr';
  // Dates and lists drawn again in the new language, then one walk over the result;
  // from here the observer follows the app's changes.
  callHook('clearDateCache');
  callHook('drawProjects', true);
  callHook('render');
  callHook('tvStudioDates');
  syncTitle();
  walk(document.body);
  if (compiled) observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ATTRS });
}

// The delete-all warning line: the pack's sentence with DELETE in bold, kept out of
// the walk so the bold word survives.
const DELETE_LINE = 'Type DELETE in capital letters to permanently erase every record.';
export function trDeleteLine(el) {
  if (!el) return;
  el.setAttribute('data-nolang', '');
  const text = trWith(compiled, DELETE_LINE, 'text');
  el.textContent = '';
  const parts = text.split('DELETE');
  parts.forEach((p, i) => {
    if (i) {
      const b = document.createElement('b');
      b.textContent = 'DELETE';
      el.append(b);
    }
    if (p) el.append(document.createTextNode(p));
  });
}

export const trSummary = (text) => summaryWith(compiled, text);

window.helpPack = null;
Object.assign(window, { tr, trAttr, trSummary, trDeleteLine, appLanguage });
