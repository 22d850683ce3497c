// The links of a sermon (the Drive link, the local file, the slides) and a story's
// link: the local-path test and the one cleaner the sermon window and the import
// share. Opening and copying are the page's own (shell/links.js). Pure module.

import { isWebLink } from '../../shell/links.js';

// Drive path, network path, Unix absolute path or file address.
export function isLocalPath(s) {
  return typeof s === 'string' && (/^[A-Za-z]:[\\/]/.test(s) || /^\\\\[^\\]/.test(s) || /^\/[^/]/.test(s) || /^file:\/\/\//i.test(s));
}

// Longer text is no link anyone typed or pasted; it is refused before any pattern runs.
export const LINK_MAX = 8192;
const QUOTES = new Set(['"', "'", '“', '”', '‘', '’', '«', '»']);
const HAS_SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const DOMAIN = /^(www\.)?[A-Za-z0-9_-]+(\.[A-Za-z0-9_-]+)+(\/|$)/;
const DOC_EXT = /\.(pptx|ppt|ppsx|pps|potx|pot|odp|key|docx|doc|dotx|dot|odt|rtf|txt|pdf|xlsx|xls|ods|csv|md)$/i;

const cut = (c) => QUOTES.has(c) || /\s/.test(c);

// Quotes and spaces around the text cut, in any mix ("  'C:\x'  "), by a plain scan.
function unquote(v) {
  const s = typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v);
  let a = 0;
  let b = s.length;
  while (a < b && cut(s[a])) a++;
  while (b > a && cut(s[b - 1])) b--;
  return s.slice(a, b);
}

// A bare domain ("drive.example.org/x") becomes an https address.
const webForm = (s) => (!HAS_SCHEME.test(s) && DOMAIN.test(s) ? 'https://' + s : s);

// One link field as typed or read from a file. kind: 'drive' (a web address; also a
// story's link), 'local' (a full path) or 'ppt' (either; a bare document name is
// neither). Returns {text, ok}: the cleaned text, and whether it is empty or valid.
// A valid link keeps its own spelling (no re-encoding), as stored files hold it.
export function cleanLink(kind, v) {
  let text = unquote(v);
  if (!text) return { text, ok: true };
  if (text.length > LINK_MAX) return { text, ok: false };
  if (kind === 'drive') {
    text = webForm(text);
    return { text, ok: isWebLink(text) };
  }
  if (kind === 'local') return { text, ok: isLocalPath(text) };
  if (!(isLocalPath(text) || HAS_SCHEME.test(text) || DOC_EXT.test(text))) text = webForm(text);
  return { text, ok: isWebLink(text) || isLocalPath(text) };
}

// The cleaned link when it is valid, else ''.
export function keptLink(kind, v) {
  const r = cleanLink(kind, v);
  return r.ok ? r.text : '';
}
