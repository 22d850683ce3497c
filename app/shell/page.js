// Page-wide helpers every module uses: $, esc, say (status toast), killToast, ask
// (confirmation), askUnsaved ("Unsaved changes": resolves "save", "leave" or
// "stay"), setStatusLine (a status line that empties itself), the list of open
// modal windows (openModals, topModal), and the version label.
//
// Modal windows: every <dialog> opened with showModal() is tracked in opening order
// (the toast moves into the topmost one so it shows above it). onModalChange(fn)
// calls fn after any modal window opens or closes.
import '../assets/theme.css';
import '../assets/base.css';
import { esc, versionFromComment } from './util.js';
import { placeToast } from './toast-place.js';

export const $ = (id) => document.getElementById(id);
export { esc };

const openOrder = [];
const modalListeners = [];

export function openModals() {
  for (let i = openOrder.length - 1; i >= 0; i--) {
    const d = openOrder[i];
    if (!d.isConnected || !d.open) openOrder.splice(i, 1);
  }
  return openOrder.slice();
}

export const topModal = () => openModals().pop() || null;

export function onModalChange(fn) {
  modalListeners.push(fn);
}

function modalChanged(dlg, opened) {
  for (const fn of modalListeners) {
    try {
      fn(dlg, opened);
    } catch (e) {
      console.error(e);
    }
  }
}

// ---- toast ---------------------------------------------------------------

const toast = $('toast');
let toastTimer = 0;

function parkToast() {
  if (toast.parentNode !== document.body) document.body.appendChild(toast);
}

export function killToast() {
  clearTimeout(toastTimer);
  toastTimer = 0;
  if (toast.matches(':popover-open')) toast.hidePopover();
  toast.textContent = '';
  parkToast();
}

export function say(message, undo, duration) {
  killToast();
  const host = topModal() || document.body;
  if (toast.parentNode !== host) host.appendChild(toast);
  const text = document.createElement('span');
  text.className = 'toast-msg';
  text.textContent = message === null || message === undefined ? '' : String(message);
  toast.append(text);
  if (typeof undo === 'function') {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'toast-undo';
    b.textContent = 'Undo';
    b.addEventListener('click', () => {
      killToast();
      try {
        undo();
      } catch (e) {
        console.error(e);
        say('That could not be undone.');
      }
    });
    toast.append(b);
  }
  toast.showPopover();
  keepClear(host);
  const ms = Number(duration);
  toastTimer = setTimeout(killToast, Number.isFinite(ms) && ms > 0 ? ms : 3000);
}

// Over an open window the message moves off that window's controls and its inline
// messages (a role="alert" line already says what went wrong there).
const CONTROLS = 'button, input, select, textarea, [role="alert"]';
function keepClear(host) {
  for (const p of ['inset', 'left', 'top', 'margin']) toast.style.removeProperty(p);
  if (!(host instanceof HTMLDialogElement)) return;
  const keep = [];
  for (const el of host.querySelectorAll(CONTROLS)) {
    if (toast.contains(el)) continue;
    const r = el.getBoundingClientRect();
    if (r.width && r.height) keep.push({ left: r.left, top: r.top, width: r.width, height: r.height });
  }
  const r = toast.getBoundingClientRect();
  const spot = placeToast({ left: r.left, top: r.top, width: r.width, height: r.height }, { width: innerWidth, height: innerHeight }, keep);
  if (!spot) return;
  toast.style.inset = 'auto';
  toast.style.margin = '0';
  toast.style.left = spot.left + 'px';
  toast.style.top = spot.top + 'px';
}

// The toast can also be hidden from outside (its window taken out of the page).
toast.addEventListener('toggle', (e) => {
  if (e.newState === 'closed' && toast.textContent) {
    clearTimeout(toastTimer);
    toast.textContent = '';
  }
});

// ---- modal tracking --------------------------------------------------------

const nativeShowModal = HTMLDialogElement.prototype.showModal;
HTMLDialogElement.prototype.showModal = function showModal(...args) {
  const was = this.open;
  if (!was) killToast();
  nativeShowModal.apply(this, args);
  if (was) return;
  const i = openOrder.indexOf(this);
  if (i >= 0) openOrder.splice(i, 1);
  openOrder.push(this);
  modalChanged(this, true);
};

// "close" does not bubble, but it passes the document on the way down. A toast
// inside the closed window belonged to it; one shown after the close (already
// moved elsewhere) stays.
document.addEventListener('close', (e) => {
  const d = e.target;
  if (!(d instanceof HTMLDialogElement)) return;
  // The event comes a task after close(): a window opened again meanwhile stays tracked.
  if (d.open) return;
  const i = openOrder.indexOf(d);
  if (i >= 0) openOrder.splice(i, 1);
  if (d.contains(toast)) killToast();
  modalChanged(d, false);
}, true);

// ---- status lines that clear themselves ---------------------------------------

// Shows text in a status line and empties it 3 seconds (or ms) after its last change.
const statusTimers = new WeakMap();
export function setStatusLine(el, text, ms = 3000) {
  if (!el) return;
  clearTimeout(statusTimers.get(el));
  el.textContent = text === null || text === undefined ? '' : String(text);
  if (el.textContent) statusTimers.set(el, setTimeout(() => { el.textContent = ''; }, ms));
}

// ---- ask ---------------------------------------------------------------------

const askDlg = $('askDlg');
let askResolve = null;

function askFinish(value) {
  const r = askResolve;
  askResolve = null;
  if (askDlg.open) askDlg.close();
  if (r) r(value);
}

export function ask(question, label) {
  if (askResolve) askFinish(false);
  const ok = label === undefined || label === null || label === '' ? 'Delete' : String(label);
  $('askQ').textContent = question === null || question === undefined ? '' : String(question);
  const yes = $('askYes');
  yes.textContent = ok;
  yes.classList.toggle('danger', /^(delete|remove|erase|wipe)\b/i.test(ok));
  return new Promise((resolve) => {
    askResolve = resolve;
    askDlg.showModal();
  });
}

$('askYes').addEventListener('click', () => askFinish(true));
$('askNo').addEventListener('click', () => askFinish(false));
// Escape or any other way of closing: cancelled. A new question may already have
// reopened the window by the time this runs.
askDlg.addEventListener('close', () => {
  if (!askDlg.open) askFinish(false);
});

// ---- unsaved changes question ------------------------------------------------

// Resolves "save", "leave" or "stay" (Escape and closing count as staying).
const unsavedDlg = $('unsavedDlg');
let unsavedResolve = null;

export function askUnsaved() {
  if (unsavedResolve) unsavedResolve('stay');
  return new Promise((resolve) => {
    unsavedResolve = resolve;
    unsavedDlg.showModal();
  });
}

function unsavedFinish(answer) {
  const r = unsavedResolve;
  unsavedResolve = null;
  if (unsavedDlg.open) unsavedDlg.close();
  if (r) r(answer);
}

$('unsavedSave').addEventListener('click', () => unsavedFinish('save'));
$('unsavedLeave').addEventListener('click', () => unsavedFinish('leave'));
$('unsavedStay').addEventListener('click', () => unsavedFinish('stay'));
unsavedDlg.addEventListener('close', () => {
  if (!unsavedDlg.open) unsavedFinish('stay');
});

// ---- version label -------------------------------------------------------------

function pageVersion() {
  for (const parent of [document, document.documentElement]) {
    for (const n of parent.childNodes) {
      if (n.nodeType !== Node.COMMENT_NODE) continue;
      const v = versionFromComment(n.data);
      if (v) return v;
    }
  }
  return null;
}

const version = pageVersion();
if (version) {
  const label = $('verLabel');
  label.textContent = 'V' + version;
  label.title = 'Velquora V' + version;
}

// ---- publish -------------------------------------------------------------------

Object.assign(window, { $, esc, say, ask, killToast, askUnsaved, openModals, topModal, setStatusLine });
window.alert = (message) => say(message);
