// The page's one element builder: h(tag, props, ...kids). Text always goes in as
// text, never as HTML, and a handler only ever as a function: a string handler, an
// HTML prop or a javascript: address throws, so no prop can turn into a script.
//
// props: class, text, style (text or an object), dataset (an object), on ({event: fn})
// or onevent (fn); value is set after the children, so a select can pick one of them.
// aria-*, data-*, role, for, list, form and names the element has no property for
// are attributes (true gives the empty value, or "true" for aria-*); any other name
// is a property.
// undefined, null and false leave a prop out, so `disabled: busy` works; spellcheck
// and draggable are the exception: they take "true" or "false", so spellcheck: false
// turns spell checking off.

const ATTRS = new Set(['role', 'for', 'list', 'form']);
const TRUE_FALSE = new Set(['spellcheck', 'draggable']);
// Props that would let text become markup or script.
const HTML_PROPS = new Set(['innerHTML', 'outerHTML', 'srcdoc']);
const URL_PROPS = new Set(['href', 'src', 'action', 'formaction', 'formAction']);
// Browsers drop ASCII whitespace and controls inside a scheme before reading it.
const SCRIPT_URL = /^javascript:/i;
const schemeText = (v) => String(v).replace(/[\u0000-\u0020]/g, '');

function listen(el, type, fn, name) {
  if (typeof fn !== 'function') throw new TypeError(`h(${el.localName}): ${name} takes a function, not ${typeof fn}`);
  el.addEventListener(type, fn);
}

export function h(tag, props, ...kids) {
  const el = document.createElement(tag);
  let value;
  for (const [k, v] of Object.entries(props || {})) {
    if (v === undefined || v === null) continue;
    if (TRUE_FALSE.has(k)) {
      el.setAttribute(k, String(v === true || v === 'true'));
      continue;
    }
    if (v === false) continue;
    if (k === 'on') {
      for (const [type, fn] of Object.entries(v)) listen(el, type, fn, 'on.' + type);
    } else if (k.startsWith('on')) {
      listen(el, k.slice(2), v, k);
    } else if (HTML_PROPS.has(k)) {
      throw new TypeError(`h(${tag}): ${k} is not allowed; give text or child elements`);
    } else if (URL_PROPS.has(k) && SCRIPT_URL.test(schemeText(v))) {
      throw new TypeError(`h(${tag}): a script address in ${k}`);
    } else if (k === 'value') {
      value = v;
    } else if (k === 'class') {
      el.className = v;
    } else if (k === 'text') {
      el.textContent = v;
    } else if (k === 'style') {
      if (typeof v === 'object') Object.assign(el.style, v);
      else el.style.cssText = v;
    } else if (k === 'dataset') {
      Object.assign(el.dataset, v);
    } else if (k.startsWith('aria-') || k.startsWith('data-') || ATTRS.has(k) || !(k in el) || typeof el[k] === 'function') {
      el.setAttribute(k, v === true && !k.startsWith('aria-') ? '' : String(v));
    } else {
      el[k] = v;
    }
  }
  for (const kid of kids.flat(Infinity)) {
    if (kid !== undefined && kid !== null && kid !== false) el.append(kid);
  }
  if (value !== undefined) el.value = value;
  return el;
}
