// Opening and copying links, for every area of the page. Only http and https
// addresses ever open, whatever path an address came in by; the new window gets no
// link back to the app. A blocked window leaves the address on the clipboard.

export function isWebLink(s) {
  if (typeof s !== 'string' || !/^https?:\/\//i.test(s.trim())) return false;
  try {
    const u = new URL(s.trim());
    return u.protocol === 'http:' || u.protocol === 'https:';
  } catch {
    return false;
  }
}

const say = (win, msg, ms) => { if (typeof win.say === 'function') win.say(msg, null, ms); };

function fallbackCopy(win, text) {
  const doc = win.document;
  const ta = doc.createElement('textarea');
  ta.value = text;
  ta.setAttribute('readonly', '');
  ta.style.cssText = 'position:fixed;top:0;left:0;width:1px;height:1px;opacity:0;';
  const host = doc.querySelector('dialog[open]:last-of-type') || doc.body;
  host.append(ta);
  ta.select();
  let ok = false;
  try { ok = doc.execCommand('copy'); } catch { ok = false; }
  ta.remove();
  return ok;
}

export async function copyText(text, win = window) {
  const t = String(text ?? '');
  const web = isWebLink(t);
  const clip = win.navigator && win.navigator.clipboard;
  try {
    if (!clip || typeof clip.writeText !== 'function') throw new Error('no clipboard');
    await clip.writeText(t);
    say(win, web ? 'Link copied. Paste it into a new browser tab.' : 'Link copied. Paste it into the File Explorer address bar.');
    return true;
  } catch {
    if (fallbackCopy(win, t)) {
      say(win, web ? 'Link copied. Paste it into a new browser tab.' : 'Link copied. Paste it into the File Explorer address bar.');
      return true;
    }
  }
  say(win, web ? 'Open this address in a new browser tab: ' + t : 'Couldn’t copy. The path is: ' + t, 8000);
  return false;
}

// Opens a web address in a new window; anything else is refused (false). The window
// opens blank first so the app's window is cut off before the address loads.
export function openLink(address, win = window) {
  const url = String(address ?? '').trim();
  if (!isWebLink(url)) return false;
  let w = null;
  try { w = win.open('', '_blank'); } catch { w = null; }
  if (!w) {
    copyText(url, win);
    return false;
  }
  try {
    w.opener = null;
    w.location.href = url;
  } catch {
    try { w.close(); } catch { /* ignore */ }
    copyText(url, win);
    return false;
  }
  return true;
}
