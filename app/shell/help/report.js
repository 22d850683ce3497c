// "Report a problem": a new e-mail in the user's own mail program to the support
// address (a setting under Settings › Support), nothing sent by the app itself.
// Page-wide: supportAddress(), openMail(address, subject, body).
import { h } from '../dom.js';
import { $ } from '../page.js';
import { prefs } from '../prefs.js';
import { settingsBody } from '../settings.js';
import { reportMail, cleanAddress } from './help-core.js';

export const SUPPORT_KEY = 'tv_support_address';
export const DEFAULT_SUPPORT = 'support@velquora.app';

export const supportAddress = () => cleanAddress(prefs.get(SUPPORT_KEY)) || DEFAULT_SUPPORT;

// Hands a mailto: address to the browser through a link, so the page stays.
export function openMailto(href) {
  const a = h('a', { href, hidden: true, class: 'hp-mailto' });
  document.body.append(a);
  a.click();
  a.remove();
}

export function openReport() {
  const signedIn = !!(window.QVXAuth && typeof window.QVXAuth.signedIn === 'function' && window.QVXAuth.signedIn());
  const version = ($('verLabel')?.textContent || '').replace(/^V/, '');
  openMailto(reportMail({ to: supportAddress(), version, signedIn, ua: navigator.userAgent, lang: document.documentElement.lang || 'en' }).href);
}

// The setting: an address that is not a plain e-mail address is refused as typed.
function drawSetting() {
  const body = settingsBody('set-sup-contact');
  if (!body) return;
  const input = h('input', { id: 'supAddr', type: 'email', maxlength: 254, autocomplete: 'off', 'aria-describedby': 'supAddrNote', value: supportAddress(), 'data-nolang': '' });
  const note = h('p', { id: 'supAddrNote', class: 'note', role: 'status' });
  input.addEventListener('change', () => {
    const t = input.value.trim();
    const ok = t === '' ? DEFAULT_SUPPORT : cleanAddress(t);
    if (!ok) {
      note.textContent = 'That is not an e-mail address. The address was not changed.';
      input.value = supportAddress();
      return;
    }
    prefs.set(SUPPORT_KEY, ok);
    input.value = ok;
    note.textContent = 'Problem reports go to ' + ok + '.';
  });
  body.append(h('div', { class: 'set-row' }, h('label', { class: 'set-lbl', for: 'supAddr', text: 'Support e-mail address' }), input), note);
}
drawSetting();

Object.assign(window, { supportAddress, hpReport: openReport });
