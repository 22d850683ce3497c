// Page-wide QVXAuth (the session) and QVXProfile (this device's profile and its
// account link), and the sign-in panel any feature can open with QVXAuth.openSignIn.
import { createAuth, SESSION_KEY, cleanEmailInput, cleanCode } from './auth-core.js';
import { createProfile, cleanEmail } from './profile-core.js';
import { h } from '../shell/dom.js';
import '../assets/account.css';

const w = window;

const profile = createProfile({
  storage: () => w.localStorage,
  emit: (reason) => w.dispatchEvent(new CustomEvent('qvxprofilechange', { detail: { reason } })),
  auth: () => w.QVXAuth,
  openSignIn: (email) => openSignIn(email),
});

const auth = createAuth({
  storage: () => w.localStorage,
  fetch: (...a) => w.fetch(...a),
  base: () => w.QVXBackend.base(),
  onEnded: () => profile.unlinkMarks(),
});

// Another window signed in or out (or storage was cleared): follow at once.
w.addEventListener('storage', (e) => {
  if (e.key === SESSION_KEY || e.key === null) auth.storageChanged();
});

// A session that appears by any way gives back that person's kept name.
let lastEmail = (auth.session() || {}).email || '';
auth.onChange((view) => {
  const email = view ? view.email : '';
  if (email && email !== lastEmail) profile.sessionAppeared(email);
  lastEmail = email;
});

// ---- sign-in panel ------------------------------------------------------------------

let panel = null; // {el, reject}

function closePanel(reason) {
  const p = panel;
  if (!p) return;
  panel = null;
  try { p.el.hidePopover(); } catch { /* already hidden */ }
  p.el.remove();
  if (reason) p.reject(new Error(reason));
}

export function openSignIn(email) {
  closePanel('cancelled');
  return new Promise((resolve, reject) => {
    const msg = h('p', { class: 'si-msg', role: 'status', 'aria-live': 'polite' });
    const mail = h('input', { type: 'email', maxLength: 254, autocomplete: 'email', value: typeof email === 'string' ? email : '' });
    const code = h('input', { type: 'text', inputMode: 'numeric', maxLength: 10, autocomplete: 'one-time-code', placeholder: '123456' });
    const codeRow = h('label', { class: 'si-field', hidden: true }, h('span', { text: 'Code from the e-mail' }), code);
    const send = h('button', { type: 'button', class: 'btn pri', text: 'Send code' });
    const signIn = h('button', { type: 'button', class: 'btn pri', text: 'Sign in', hidden: true });
    const resend = h('button', { type: 'button', class: 'btn', text: 'Send a new code', hidden: true });
    const cancel = h('button', { type: 'button', class: 'btn', text: 'Cancel' });
    const el = h('div', { class: 'si-panel', popover: 'manual', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'siTitle' },
      h('div', { class: 'si-box' },
        h('h2', { id: 'siTitle', text: 'Sign in' }),
        h('p', { class: 'si-lead', text: 'We e-mail you a code.' }),
        h('label', { class: 'si-field' }, h('span', { text: 'E-mail' }), mail),
        codeRow, msg,
        h('div', { class: 'dlg-btns' }, send, signIn, resend, cancel)));
    const busy = (on) => { for (const b of [send, signIn, resend]) b.disabled = on; };
    const codeStep = (on) => {
      codeRow.hidden = !on;
      signIn.hidden = !on;
      resend.hidden = !on;
      send.hidden = on;
    };

    async function sendIt() {
      const e = cleanEmail(mail.value);
      if (!e) {
        msg.textContent = 'Enter your e-mail address.';
        mail.focus();
        return;
      }
      busy(true);
      msg.textContent = 'Sending…';
      const r = await auth.sendCode(e);
      busy(false);
      if (panel === null || panel.el !== el) return;
      if (!r.ok) {
        msg.textContent = r.message;
        return;
      }
      codeStep(true);
      msg.textContent = 'Code sent. Check your e-mail (also the spam folder).';
      code.focus();
    }

    async function signInIt() {
      const c = cleanCode(code.value);
      if (!/^\d{6,10}$/.test(c)) {
        msg.textContent = 'Enter the code from the e-mail.';
        code.focus();
        return;
      }
      busy(true);
      msg.textContent = 'Signing in…';
      const r = await auth.verifyCode(cleanEmailInput(mail.value), c);
      busy(false);
      if (panel === null || panel.el !== el) return;
      if (!r.ok) {
        msg.textContent = r.message;
        return;
      }
      closePanel(null);
      resolve(r.session);
    }

    send.addEventListener('click', sendIt);
    resend.addEventListener('click', sendIt);
    signIn.addEventListener('click', signInIt);
    cancel.addEventListener('click', () => closePanel('cancelled'));
    mail.addEventListener('keydown', (e) => { if (e.key === 'Enter' && !send.disabled) { e.preventDefault(); sendIt(); } });
    code.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); if (!signIn.disabled) signInIt(); } });
    mail.addEventListener('input', () => { if (!codeRow.hidden) { codeStep(false); code.value = ''; msg.textContent = ''; } });
    // Escape closes the panel only, not the window it sits in.
    el.addEventListener('keydown', (e) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      closePanel('cancelled');
    });

    panel = { el, reject };
    // Inside the top-most modal window, so that window does not make it inert.
    const host = (typeof w.topModal === 'function' && w.topModal()) || document.body;
    host.append(el);
    el.showPopover();
    (mail.value ? send : mail).focus();
  });
}

// ---- publish ---------------------------------------------------------------------

w.QVXAuth = { ...auth, openSignIn };
w.QVXProfile = {
  get: profile.get,
  save: (patch) => profile.save(patch),
  linkAwsAccount: profile.linkAwsAccount,
  unlinkAwsAccount: profile.unlinkAwsAccount,
  beforeSignOut: profile.beforeSignOut,
};
