// The Profile window (menu › Profile): the card list on the left, the chosen card on
// the right; on a narrow window one side at a time with "‹ Profile" to go back.
// Other features add to a card through QVXProfile.cardBody(key) and open the window on
// a card with QVXProfile.open(key).
import { h } from '../shell/dom.js';
import { cleanEmail, PROFILE_KEY } from './profile-core.js';
import { cleanCode } from './auth-core.js';

const w = window;
const NARROW = '(max-width: 760px)';

const CARDS = [
  { key: 'account', icon: '👤', name: 'Account', line: 'Sign in with your e-mail, and your name' },
  { key: 'sync', icon: '☁️', name: 'Sync & backup', line: 'Syncing and cloud backup' },
  { key: 'privacy', icon: '🔒', name: 'Privacy & contact', line: 'What is sent, and how to reach us' },
];

const hint = h('p', { class: 'pf-hint', text: 'Choose a section to see its details.' });
const list = h('nav', { class: 'pf-list', 'aria-label': 'Profile sections' });
const pane = h('div', { class: 'pf-pane' }, hint);
const back = h('button', { type: 'button', class: 'pf-back', text: '‹ Profile' });
const close = h('button', { type: 'button', class: 'icon-btn', title: 'Close Profile', 'aria-label': 'Close Profile' }, h('span', { 'aria-hidden': 'true', text: '✕' }));
const dlg = h('dialog', { id: 'profileDlg', class: 'pf-dlg', 'aria-labelledby': 'pfTitle', 'data-nav': 'nav-profile' },
  h('div', { class: 'pf-top' }, back, h('h2', { id: 'pfTitle', class: 'pf-title', text: '👤 Profile' }), close),
  h('div', { class: 'pf-split' }, list, pane));
document.body.append(dlg);

const cards = new Map(); // key -> {item, card, body}
for (const c of CARDS) {
  const item = h('button', { type: 'button', class: 'pf-item', 'data-card': c.key },
    h('span', { class: 'pf-ico', 'aria-hidden': 'true', text: c.icon }),
    h('span', { class: 'pf-tt' }, h('span', { class: 'pf-name', text: c.name }), h('span', { class: 'pf-subt', text: c.line })));
  const body = h('div', { class: 'pf-card-body' });
  const title = h('h3', { id: 'pf-h-' + c.key }, h('span', { text: c.icon + ' ' + c.name }));
  // Cards not chosen are out of sight but stay focusable, so focus sent into one
  // (another feature pointing at something in it) can choose it.
  const card = h('section', { class: 'pf-card pf-off', id: 'pf-' + c.key, 'aria-labelledby': 'pf-h-' + c.key }, title, body);
  item.addEventListener('click', () => pick(c.key, true));
  card.addEventListener('focusin', () => { if (card.classList.contains('pf-off')) pick(c.key); });
  list.append(item);
  pane.append(card);
  cards.set(c.key, { item, card, body, title });
}

function pick(key, fromList) {
  const c = cards.get(key);
  if (!c) return;
  hint.hidden = true;
  for (const [k, o] of cards) {
    const on = k === key;
    o.card.classList.toggle('pf-off', !on);
    o.item.classList.toggle('on', on);
    if (on) o.item.setAttribute('aria-current', 'true'); else o.item.removeAttribute('aria-current');
  }
  dlg.classList.add('detail');
  if (fromList) pane.scrollTop = 0;
  if (key === 'account') paintAccount();
  c.card.dispatchEvent(new CustomEvent('pf-shown'));
}

function showList() {
  dlg.classList.remove('detail');
  for (const o of cards.values()) { o.card.classList.add('pf-off'); o.item.classList.remove('on'); o.item.removeAttribute('aria-current'); }
  hint.hidden = false;
}

export function openProfile(key) {
  if (!dlg.open) {
    showList();
    dlg.showModal();
    if (!key && !w.matchMedia(NARROW).matches) key = 'account';
  }
  if (key) pick(key);
}

back.addEventListener('click', () => {
  const cur = list.querySelector('.pf-item.on');
  showList();
  if (cur) cur.focus();
});
close.addEventListener('click', () => dlg.close());
const nav = document.getElementById('nav-profile');
if (nav) nav.addEventListener('click', () => openProfile());

// ---- Account card ----------------------------------------------------------------

const acc = cards.get('account');
const chip = h('span', { class: 'pf-chip' });
acc.title.append(chip);

const outBox = h('div', { class: 'pf-box' });
const inBox = h('div', { class: 'pf-box' });
const msg = h('p', { class: 'pf-msg', role: 'status', 'aria-live': 'polite' });

const emailIn = h('input', { type: 'email', maxLength: 254, autocomplete: 'email', id: 'pfEmail' });
const codeIn = h('input', { type: 'text', inputMode: 'numeric', maxLength: 10, autocomplete: 'one-time-code', id: 'pfCode', placeholder: '123456' });
const codeRow = h('label', { class: 'pf-field', hidden: true }, h('span', { text: '6-digit code from the e-mail' }), codeIn);
const sendBtn = h('button', { type: 'button', class: 'btn pri', text: 'Send code' });
const signInBtn = h('button', { type: 'button', class: 'btn pri', text: 'Sign in', hidden: true });
const resendBtn = h('button', { type: 'button', class: 'btn', text: 'Send a new code', hidden: true });
const otherBtn = h('button', { type: 'button', class: 'btn', text: 'Use a different e-mail', hidden: true });
outBox.append(
  h('p', { text: 'Sign in with your e-mail address. We send you a 6-digit code, so there is no password to remember.' }),
  h('label', { class: 'pf-field' }, h('span', { text: 'Your e-mail' }), emailIn),
  codeRow,
  h('div', { class: 'pf-row' }, sendBtn, signInBtn, resendBtn, otherBtn),
  h('p', { class: 'pf-note', text: 'You can use the app on this computer without signing in; an account adds sync between your devices and cloud backup.' }));

const initial = h('span', { class: 'pf-initial', 'aria-hidden': 'true' });
const whoEmail = h('span', { class: 'pf-email' });
const signOutBtn = h('button', { type: 'button', class: 'btn', text: 'Sign out' });
inBox.append(
  h('div', { class: 'pf-who' }, initial, h('span', {}, h('span', { class: 'pf-note', text: 'Signed in as' }), h('br'), whoEmail)),
  h('div', { class: 'pf-row' }, signOutBtn),
  h('p', { class: 'pf-note', text: 'To use a different e-mail address, sign out and sign in with the new one. Signing out never removes anything from this computer.' }));

const nameIn = h('input', { type: 'text', maxLength: 80, autocomplete: 'name', id: 'pfName' });
const saveBtn = h('button', { type: 'button', class: 'btn', text: 'Save name' });
const accountId = h('dd');
const profileId = h('dd');
const nameBox = h('div', { class: 'pf-box' },
  h('label', { class: 'pf-field' }, h('span', { text: 'Your name (optional)' }), nameIn),
  h('p', { class: 'pf-note', text: 'How your name appears in the app, for example on sermons you send. Your e-mail is never shown to other people.' }),
  h('div', { class: 'pf-row' }, saveBtn),
  h('details', { class: 'pf-details' }, h('summary', { text: 'Details' }),
    h('dl', {}, h('dt', { text: 'Account ID' }), accountId, h('dt', { text: 'Profile ID' }), profileId)));
acc.body.append(outBox, inBox, msg, nameBox);

const signedIn = () => {
  const a = w.QVXAuth;
  return !!((a && a.signedIn()) || w.QVXProfile.get().aws.linked);
};

function codeStep(on) {
  codeRow.hidden = !on;
  signInBtn.hidden = !on;
  resendBtn.hidden = !on;
  otherBtn.hidden = !on;
  sendBtn.hidden = on;
  emailIn.readOnly = on;
}

function paintAccount() {
  const p = w.QVXProfile.get();
  const view = w.QVXAuth ? w.QVXAuth.session() : null;
  const on = signedIn();
  chip.textContent = on ? 'Signed in' : 'Not signed in';
  chip.classList.toggle('on', on);
  outBox.hidden = on;
  inBox.hidden = !on;
  const email = (view && view.email) || p.email;
  whoEmail.textContent = email;
  initial.textContent = ((p.displayName || email || '?').trim()[0] || '?').toUpperCase();
  if (!on && !emailIn.readOnly && document.activeElement !== emailIn && !emailIn.value) emailIn.value = p.email;
  if (document.activeElement !== nameIn) nameIn.value = p.displayName;
  accountId.textContent = p.aws.userSub || (view && view.userId) || '—';
  profileId.textContent = p.profileId;
}

function busy(on) {
  for (const b of [sendBtn, signInBtn, resendBtn, otherBtn, signOutBtn]) b.disabled = on;
}

async function sendCode() {
  const e = cleanEmail(emailIn.value);
  if (!e) { msg.textContent = 'Type your e-mail address first.'; emailIn.focus(); return; }
  if (e !== w.QVXProfile.get().email) {
    const r = w.QVXProfile.save({ email: e });
    if (!r.ok) { msg.textContent = r.message; return; }
  }
  busy(true);
  msg.textContent = 'Sending the code…';
  const r = await w.QVXAuth.sendCode(e);
  busy(false);
  if (!r.ok) { msg.textContent = r.message || 'The code could not be sent. Please try again.'; return; }
  emailIn.value = e;
  codeStep(true);
  msg.textContent = 'Code sent to ' + e + '. Check your e-mail, and the spam folder too.';
  codeIn.focus();
}

async function signIn() {
  const c = cleanCode(codeIn.value);
  if (!/^\d{6,10}$/.test(c)) { msg.textContent = 'Type the 6-digit code from the e-mail.'; codeIn.focus(); return; }
  busy(true);
  msg.textContent = 'Signing in…';
  const r = await w.QVXAuth.verifyCode(emailIn.value, c);
  if (!r.ok) {
    busy(false);
    msg.textContent = r.message || 'That code did not work. Check it, or send a new one.';
    return;
  }
  const link = await w.QVXProfile.linkAwsAccount();
  busy(false);
  codeStep(false);
  codeIn.value = '';
  paintAccount();
  msg.textContent = link.ok ? '✔ Signed in.' : link.message;
}

async function signOut() {
  const view = w.QVXAuth.session();
  const p = w.QVXProfile.get();
  w.QVXProfile.beforeSignOut((view && view.email) || p.email || '');
  emailIn.value = '';
  nameIn.value = '';
  busy(true);
  await w.QVXProfile.unlinkAwsAccount();
  busy(false);
  paintAccount();
  msg.textContent = 'Signed out. Your data on this device is unchanged.';
}

function saveName() {
  const patch = { displayName: nameIn.value };
  if (!emailIn.readOnly && emailIn.value.trim() && !signedIn()) patch.email = emailIn.value;
  const r = w.QVXProfile.save(patch);
  msg.textContent = r.ok ? '✔ Profile saved on this device.' : r.message;
  paintAccount();
}

sendBtn.addEventListener('click', sendCode);
resendBtn.addEventListener('click', sendCode);
signInBtn.addEventListener('click', signIn);
otherBtn.addEventListener('click', () => { codeStep(false); codeIn.value = ''; msg.textContent = ''; emailIn.focus(); });
signOutBtn.addEventListener('click', signOut);
saveBtn.addEventListener('click', saveName);
emailIn.addEventListener('keydown', (e) => { if (e.key === 'Enter' && !sendBtn.hidden && !sendBtn.disabled) { e.preventDefault(); sendCode(); } });
codeIn.addEventListener('keydown', (e) => { if (e.key === 'Enter' && !signInBtn.disabled) { e.preventDefault(); signIn(); } });

const repaint = () => { if (dlg.open) paintAccount(); };
if (w.QVXAuth) w.QVXAuth.onChange(repaint);
w.addEventListener('qvxprofilechange', repaint);
// Another window's sign-out unlinks the profile just after the session goes.
w.addEventListener('storage', (e) => { if (e.key === PROFILE_KEY || e.key === null) repaint(); });

// ---- Privacy & contact card ---------------------------------------------------------

const contact = h('button', { type: 'button', class: 'btn', text: 'Contact & support' });
contact.addEventListener('click', () => { dlg.close(); if (typeof w.openSettings === 'function') w.openSettings('set-support'); });
cards.get('privacy').body.append(
  h('div', { class: 'pf-box' }, h('h4', { text: 'What leaves this device' }),
    h('ul', { class: 'pf-list-plain' },
      h('li', { text: 'Without an account nothing you enter leaves this device, unless you export, print or share it yourself.' }),
      h('li', { text: 'Signing in sends only your e-mail address and the code from the e-mail.' }),
      h('li', { text: 'Signed in, your sermons, churches, topics, stories, calendar events, series, projects and Writing Studio manuscripts are sent to your account, to keep your devices the same and for cloud backup.' }),
      h('li', { text: 'A Pastoral/Elder Visit leaves the device with the visited person’s name only: its address, contact, reason, member link and notes stay where they were written.' }))),
  h('div', { class: 'pf-box' }, h('h4', { text: 'What never leaves it' }),
    h('ul', { class: 'pf-list-plain' },
      h('li', { text: 'Members and everything about them, the Members PIN, church events, Bible notes, your settings and this profile are never synced or backed up.' }),
      h('li', { text: 'We do not sell your information and show no advertising.' }))),
  h('div', { class: 'pf-box' }, h('h4', { text: 'Contact' }),
    h('p', { text: 'Questions, problems or ideas: the Support section of Settings tells you how to reach us.' }),
    h('div', { class: 'pf-row' }, contact)));

export const cardBody = (key) => (cards.get(key) ? cards.get(key).body : null);

Object.assign(w.QVXProfile, {
  open: openProfile,
  close: () => { if (dlg.open) dlg.close(); },
  cardBody,
});
