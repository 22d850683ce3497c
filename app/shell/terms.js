// The Terms window. At start, without an agreement to the current version, it opens
// in the required form (Escape does nothing; closed any other way, it opens again).
// From Settings and other windows it opens for reading: openTerms(part) scrolls to
// that part ("privacy", "safety").
// Page-wide: openTerms, termsAgreed(), termsOpen() (the setup wizard and the Auto
// Loader's welcome wait while it is open). The language list #trcLang holds only
// English until the languages module fills it like the App language list.
import { $, say } from './page.js';
import { storeSetting } from './appearance.js';
import { dateText } from './datefmt.js';

export const TRC_KEY = 'tv_trc';
export const TRC_VERSION = '2026-12-04';

const dlg = $('termsDlg');
const box = $('trcBox');
const agreeBtn = $('trcAgree');
let inMemory = null;   // when storage is blocked, the agreement lasts for this page
let required = false;

function validAgreement(v) {
  return !!v && typeof v === 'object' && v.v === TRC_VERSION && Number.isFinite(v.at) ? v : null;
}

export function termsAgreed() {
  try {
    const v = validAgreement(JSON.parse(localStorage.getItem(TRC_KEY) || 'null'));
    if (v) return v;
  } catch { /* unreadable: not agreed */ }
  return validAgreement(inMemory);
}


export function refreshTermsStatus() {
  const a = termsAgreed();
  $('trcStatus').textContent = a
    ? 'You agreed to these terms on ' + dateText(a.at, { fullMonth: true }) + '.'
    : 'You have not agreed to these terms yet.';
}

function setForm(req) {
  required = req;
  dlg.classList.toggle('required', req);
  $('trcBoxRow').hidden = !req;
  $('trcDecline').hidden = !req;
  agreeBtn.hidden = !req;
  $('trcClose').hidden = req;
  $('trcNote').textContent = '';
  if (req) {
    box.checked = false;
    agreeBtn.disabled = true;
    $('trcIntro').textContent = 'Please read these terms and agree to them to use the app.';
  } else {
    const a = termsAgreed();
    $('trcIntro').textContent = a ? 'You agreed to these terms on ' + dateText(a.at, { fullMonth: true }) + '.' : '';
  }
}

export function openTerms(part) {
  if (dlg.open && required) return;
  setForm(false);
  if (!dlg.open) dlg.showModal();
  const text = $('trcText');
  const target = part ? $('trc-' + part) : null;
  text.scrollTop = target ? target.offsetTop - text.offsetTop : 0;
}

function openRequired() {
  setForm(true);
  if (!dlg.open) dlg.showModal();
  $('trcText').scrollTop = 0;
}

box.addEventListener('change', () => {
  agreeBtn.disabled = !box.checked;
});

agreeBtn.addEventListener('click', () => {
  if (!box.checked) return;
  const rec = { v: TRC_VERSION, at: Date.now() };
  inMemory = rec;
  if (!storeSetting(TRC_KEY, JSON.stringify(rec), true)) {
    say('This browser did not let the app remember your agreement, so it will ask again next time.', null, 6000);
  }
  required = false;
  dlg.close();
  refreshTermsStatus();
});

$('trcDecline').addEventListener('click', () => {
  $('trcNote').textContent = 'You need to agree to the Terms, Rules, and Conditions to use Velquora. Nothing in your library has been changed. You can close this window or tick the box and tap I Agree.';
  window.close();
});

$('trcClose').addEventListener('click', () => dlg.close());

dlg.addEventListener('cancel', (e) => {
  if (required) e.preventDefault();
});
dlg.addEventListener('close', () => {
  if (required && !termsAgreed()) openRequired();
});

export const termsOpen = () => dlg.open;

Object.assign(window, { openTerms, termsAgreed, termsOpen });

function checkAtStart() {
  if (!termsAgreed()) openRequired();
}
if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', checkAtStart);
else checkAtStart();
