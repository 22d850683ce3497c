// The Members PIN: the gate (`membersGate`), the one PIN window, the PIN box, and
// Settings › Members › Members PIN. The PIN itself is kept only in memory while typed;
// storage holds a salt and an iterated hash. Page-wide: membersGate(), membersHasPin(),
// membersLocked() (a PIN is set and Members was not unlocked in this page).
import { h } from '../../shell/dom.js';
import { say, readLocal as get, writeLocal as put } from './members-env.js';
import {
  PIN_KEY, TRIES_KEY, readPin, newPinRecord, pinMatches, validPin, keyDigits, pasteDigits, fromShown,
  readTries, afterWrong, secondsLeft, waitMessage,
} from './members-lock-logic.js';


export const pinRecord = () => readPin(get(PIN_KEY));
export const hasPin = () => !!pinRecord();
let unlocked = false;

// ---- the PIN box ------------------------------------------------------------------------------

const MOVES = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End']);

// A text box showing one "*" per digit; the digits stay in memory only.
export function pinBox(label, id) {
  const input = h('input', {
    type: 'text', id, class: 'pin-in', inputMode: 'numeric', autocomplete: 'off', spellcheck: false,
    'aria-label': label, 'data-pin': '',
  });
  let digits = '';
  const draw = () => {
    input.value = '*'.repeat(digits.length);
    input.setSelectionRange(digits.length, digits.length);
  };
  input.addEventListener('keydown', (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.key === 'Backspace' || e.key === 'Delete' || MOVES.has(e.key) || e.key.length === 1) {
      e.preventDefault();
      digits = keyDigits(digits, e.key);
      draw();
    }
  });
  input.addEventListener('paste', (e) => {
    e.preventDefault();
    digits = pasteDigits(digits, e.clipboardData ? e.clipboardData.getData('text') : '');
    draw();
  });
  for (const ev of ['cut', 'copy', 'drop', 'dragover']) input.addEventListener(ev, (e) => e.preventDefault());
  // on-screen keyboards change the text without key events we can read
  input.addEventListener('input', () => { digits = fromShown(input.value, digits); draw(); });
  return { input, value: () => digits, clear: () => { digits = ''; draw(); } };
}

// ---- the PIN window -------------------------------------------------------------------------------

let W = null;

function build() {
  const dlg = h('dialog', { id: 'pinDlg', class: 'small-dlg pin-dlg', 'aria-labelledby': 'pinHead' });
  W = {
    dlg,
    head: h('h2', { id: 'pinHead' }),
    text: h('p', { class: 'pin-text' }),
    boxes: h('div', { class: 'pin-boxes' }),
    msg: h('p', { class: 'pin-msg', role: 'alert' }),
    go: h('button', { type: 'button', class: 'btn pri' }),
    cancel: h('button', { type: 'button', class: 'btn', text: 'Cancel' }),
    run: null,
    pending: null,
  };
  dlg.append(W.head, W.text, W.boxes, W.msg, h('div', { class: 'dlg-btns' }, W.cancel, W.go));
  W.cancel.addEventListener('click', () => dlg.close());
  dlg.addEventListener('close', () => {
    if (dlg.open) return; // a late event of a window that was opened again
    const f = W.pending;
    W.pending = null;
    if (f) f(null);
  });
  W.go.addEventListener('click', () => W.run && W.run());
  dlg.addEventListener('keydown', (e) => { if (e.key === 'Enter' && e.target !== W.cancel) { e.preventDefault(); W.go.click(); } });
  document.body.append(dlg);
}

// One question. `check(values)` gives an error text (the window stays, boxes cleared)
// or nothing; settles with the values, or null on Cancel or Escape.
function pinWindow({ title, text, labels, action, check }) {
  if (!W) build();
  // a question still open gives way to this one
  if (W.pending) { const f = W.pending; W.pending = null; f(null); }
  W.head.textContent = title;
  W.text.textContent = text;
  W.go.textContent = action;
  W.msg.textContent = '';
  const boxes = labels.map((l, i) => pinBox(l, 'pinBox' + i));
  W.boxes.replaceChildren(...boxes.map((b, i) => h('label', { class: 'pin-field', for: 'pinBox' + i }, h('span', { class: 'pin-lbl', text: labels[i] }), b.input)));
  return new Promise((resolve) => {
    W.pending = resolve;
    W.run = () => {
      const values = boxes.map((b) => b.value());
      const err = check ? check(values) : '';
      if (err) {
        W.msg.textContent = err;
        for (const b of boxes) b.clear();
        boxes[0].input.focus();
        return;
      }
      W.pending = null;
      W.dlg.close();
      resolve(values);
    };
    if (!W.dlg.open) W.dlg.showModal();
    boxes[0].input.focus();
  });
}

// Checks a PIN against the record, with the back-off kept across reloads.
function tryPin(rec, pin) {
  const now = Date.now();
  const tries = readTries(get(TRIES_KEY), now);
  const wait = secondsLeft(tries, now);
  if (wait) return waitMessage(wait);
  if (pinMatches(rec, pin)) { put(TRIES_KEY, null); return ''; }
  const next = afterWrong(tries, now);
  put(TRIES_KEY, JSON.stringify(next));
  const left = secondsLeft(next, now);
  return left ? waitMessage(left) : 'That PIN is not right. Please try again.';
}

const askCurrent = (rec, title, text, action) => pinWindow({
  title, text, labels: ['Current PIN'], action, check: ([p]) => tryPin(rec, p),
});

const askNew = (title) => pinWindow({
  title, text: 'Choose 4 to 8 numbers. Type it twice so we know it matches.', labels: ['New PIN', 'Enter the PIN again'], action: 'Save PIN',
  check: ([a, b]) => (!validPin(a) ? 'Use 4 to 8 numbers.' : a !== b ? 'The two PINs do not match. Please try again.' : ''),
});

// Stores a new record; done only when reading the key back gives exactly what was written.
function storePin(pin) {
  const rec = newPinRecord(pin, globalThis.crypto);
  if (!rec) return false;
  const text = JSON.stringify(rec);
  return put(PIN_KEY, text) && get(PIN_KEY) === text;
}

// ---- the gate and the actions -------------------------------------------------------------------

export async function membersGate() {
  const rec = pinRecord();
  if (!rec) return true;
  const ok = await pinWindow({ title: 'Members is locked', text: 'Enter your PIN to open Members.', labels: ['PIN'], action: 'Unlock', check: ([p]) => tryPin(rec, p) });
  if (ok) unlocked = true;
  return !!ok;
}

async function setPin() {
  const v = await askNew('Set a Members PIN');
  if (!v) return;
  if (storePin(v[0])) { unlocked = true; say('PIN saved. Members will ask for it from now on.'); } else {
    put(PIN_KEY, null);
    say('The PIN could not be saved on this computer.');
  }
  drawSettings();
}

async function changePin() {
  const rec = pinRecord();
  if (!rec) { drawSettings(); return; }
  if (!(await askCurrent(rec, 'Change PIN', 'Enter your current PIN first.', 'Continue'))) return;
  const v = await askNew('Choose a new PIN');
  if (!v) return;
  const old = get(PIN_KEY);
  if (storePin(v[0])) say('PIN changed.');
  else {
    put(PIN_KEY, old);
    say('The new PIN could not be saved. Your old PIN still works.');
  }
  drawSettings();
}

async function removePin() {
  const rec = pinRecord();
  if (!rec) { drawSettings(); return; }
  if (!(await askCurrent(rec, 'Remove PIN', 'Enter your current PIN to turn the lock off.', 'Remove PIN'))) return;
  if (put(PIN_KEY, null) && get(PIN_KEY) === null) {
    put(TRIES_KEY, null);
    say('PIN removed. Members opens without a PIN.');
  } else say('The PIN could not be removed.');
  drawSettings();
}

// Forgetting the PIN: the record holds no way back to it, so the only way out erases the
// members with it (see the Delete all members window).
export function forgetPin() {
  const ok = put(PIN_KEY, null) && put(TRIES_KEY, null) && get(PIN_KEY) === null;
  if (ok) unlocked = false;
  drawSettings();
  return ok;
}

// ---- Settings › Members › Members PIN ---------------------------------------------------------------

let S = null;

export const PIN_NOTE = 'The PIN is 4 to 8 numbers. It is kept on this computer only, is never shown on screen, '
  + 'is not part of backups or sync, and is needed to change or remove it. It keeps casual eyes out of Members; '
  + 'it is not encryption, and someone with full access to this computer’s browser data could still read the member details. '
  + 'Forgot it? A PIN cannot be read back or reset. “Forgot PIN…” erases every member and visit note from this computer '
  + 'together with the PIN; after that, a members backup file you saved earlier can be restored.';

function buildSettings() {
  const body = typeof window.settingsBody === 'function' ? window.settingsBody('set-mem-pin') : null;
  if (!body) return;
  S = {
    line: h('p', { id: 'pinLine', class: 'set-status' }),
    set: h('button', { type: 'button', class: 'btn', id: 'pinSet', text: '🔒 Set PIN…', onclick: setPin }),
    change: h('button', { type: 'button', class: 'btn', id: 'pinChange', text: 'Change PIN…', onclick: changePin }),
    remove: h('button', { type: 'button', class: 'btn', id: 'pinRemove', text: 'Remove PIN…', onclick: removePin }),
    forgot: h('button', {
      type: 'button', class: 'btn', id: 'pinForgot', text: 'Forgot PIN…',
      onclick: () => { if (typeof window.membersWipe === 'function') window.membersWipe({ forgot: true }); },
    }),
  };
  body.append(S.line, h('div', { class: 'pin-set-btns' }, S.set, S.change, S.remove, S.forgot), h('p', { class: 'note', text: PIN_NOTE }));
  document.getElementById('set-mem-pin')?.addEventListener('toggle', drawSettings);
  document.getElementById('set-members')?.addEventListener('toggle', drawSettings);
}

export function drawSettings() {
  if (!S) return;
  const on = hasPin();
  S.line.textContent = on ? 'A PIN is set. Members asks for it every time it opens.' : 'No PIN is set. Anyone using this computer can open Members.';
  S.set.hidden = on;
  S.change.hidden = !on;
  S.remove.hidden = !on;
  S.forgot.hidden = !on;
}

const phone = typeof window.isPhoneDevice === 'function' && window.isPhoneDevice();
if (!phone) {
  Object.assign(window, { membersGate, membersHasPin: hasPin, membersLocked: () => hasPin() && !unlocked });
  buildSettings();
  drawSettings();
  window.addEventListener('storage', (e) => { if (e.key === PIN_KEY || e.key === null) drawSettings(); });
}
