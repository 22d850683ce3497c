// Opening and copying the links of a sermon. Only http and https addresses ever open,
// whatever path a record came in by; the new window gets no link back to the app.

import { say } from './ui.js';

export function isWebLink(s) {
  if (typeof s !== 'string' || !/^https?:\/\//i.test(s.trim())) return false;
  try {
    const u = new URL(s.trim());
    return u.protocol === 'http:' || u.protocol === 'https:';
  } catch {
    return false;
  }
}

// Drive path, network path, Unix absolute path or file address.
export function isLocalPath(s) {
  return typeof s === 'string' && (/^[A-Za-z]:[\\/]/.test(s) || /^\\\\[^\\]/.test(s) || /^\/[^/]/.test(s) || /^file:\/\/\//i.test(s));
}

function fallbackCopy(text) {
  const ta = document.createElement('textarea');
  ta.value = text;
  ta.setAttribute('readonly', '');
  ta.style.cssText = 'position:fixed;top:0;left:0;width:1px;height:1px;opacity:0;';
  const host = document.querySelector('dialog[open]:last-of-type') || document.body;
  host.append(ta);
  ta.select();
  let ok = false;
  try { ok = document.execCommand('copy'); } catch { ok = false; }
  ta.remove();
  return ok;
}

export async function copyText(text) {
  const t = String(text ?? '');
  const web = isWebLink(t);
  try {
    if (!navigator.clipboard || typeof navigator.clipboard.writeText !== 'function') throw new Error('no clipboard');
    await navigator.clipboard.writeText(t);
    say(web ? 'Link copied. Paste it into a new browser tab.' : 'Link copied. Paste it into the File Explorer address bar.');
    return true;
  } catch {
    if (fallbackCopy(t)) {
      say(web ? 'Link copied.' : 'Link copied. Paste it into the File Explorer address bar.');
      return true;
    }
  }
  say('Couldn’t copy. The path is: ' + t, null, 8000);
  return false;
}

export function openLink(address) {
  const url = String(address ?? '').trim();
  if (!isWebLink(url)) return false;
  let w = null;
  try { w = window.open('', '_blank'); } catch { w = null; }
  if (!w) {
    copyText(url);
    return false;
  }
  try {
    w.opener = null;
    w.location.href = url;
  } catch {
    try { w.close(); } catch { /* ignore */ }
    copyText(url);
    return false;
  }
  return true;
}
