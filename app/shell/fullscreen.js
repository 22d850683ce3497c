// Full screen: the Settings button, "Open in full screen" (asked for once per load at
// the user's first real tap, click or key press) and the close button shown while
// the app itself put the page in full screen.
import { $, say, openModals } from './page.js';
import { storeSetting } from './appearance.js';

const START_KEY = 'tv_fs_start';
const ARM_MS = 4000;
const btn = $('fsBtn');
const note = $('fsNote');
const closeBtn = $('fsClose');
let ours = false;

const offered = () => !!document.fullscreenEnabled && typeof document.documentElement.requestFullscreen === 'function';

function startOn() {
  try {
    return localStorage.getItem(START_KEY) !== '0';
  } catch {
    return true;
  }
}

function sync() {
  const on = !!document.fullscreenElement;
  if (!on) ours = false;
  document.body.classList.toggle('fs-on', ours && on);
  btn.textContent = on ? 'Exit full screen' : 'Full screen';
}

export async function enterFullScreen() {
  if (!offered()) return false;
  try {
    await document.documentElement.requestFullscreen({ navigationUI: 'hide' });
    ours = true;
    note.textContent = '';
    sync();
    return true;
  } catch {
    note.textContent = 'Your browser did not allow full screen. Try again, or use its own full-screen option (often F11).';
    return false;
  }
}

btn.addEventListener('click', () => {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else enterFullScreen();
});
document.addEventListener('fullscreenchange', sync);

const startBox = $('fsStart');
startBox.checked = startOn();
startBox.addEventListener('change', () => storeSetting(START_KEY, startBox.checked ? '1' : '0'));

if (!offered()) {
  btn.disabled = true;
  note.textContent = 'This browser does not offer full screen here. Use your browser’s own full-screen option (often F11) instead.';
}

// The first real gesture of the user (not one the page makes itself, not a
// modifier or Escape, not while a window is open) asks for full screen once.
const IGNORED_KEYS = new Set(['Escape', 'Shift', 'Control', 'Alt', 'Meta']);
const GESTURES = ['click', 'keydown', 'touchend'];
function firstGesture(e) {
  if (!e.isTrusted) return;
  if (e.type === 'keydown' && IGNORED_KEYS.has(e.key)) return;
  if (openModals().length) return;
  for (const t of GESTURES) document.removeEventListener(t, firstGesture, true);
  if (startOn() && !document.fullscreenElement) enterFullScreen();
}
if (startOn() && offered()) for (const t of GESTURES) document.addEventListener(t, firstGesture, true);

// The close button: a first click arms it, a second within 4 seconds closes.
let armTimer = 0;
function disarm() {
  clearTimeout(armTimer);
  armTimer = 0;
  closeBtn.classList.remove('armed');
  closeBtn.textContent = '✕';
  closeBtn.title = 'Close the app';
  closeBtn.setAttribute('aria-label', 'Close the app');
}
closeBtn.addEventListener('click', () => {
  if (!armTimer) {
    closeBtn.classList.add('armed');
    closeBtn.textContent = 'Close app?';
    closeBtn.title = 'Tap again to close the app';
    closeBtn.setAttribute('aria-label', 'Tap again to close the app');
    armTimer = setTimeout(disarm, ARM_MS);
    return;
  }
  disarm();
  window.close();
  setTimeout(() => {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    say('Your browser did not let the app close itself. Please close this tab or window to finish.', null, 6000);
  }, 500);
});

window.enterFullScreen = enterFullScreen;
