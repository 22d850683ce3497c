// Studies and teaching marks in this browser's key-value storage (never the library
// database, backups or sync). Studies are written at once; marks 250 ms after the
// last change, at once when asked, and on page hide. A failed marks write is said
// once and the marks stay pending for the next try. Another window's change reloads
// both and announces "studieschange".
import {
  CHAINS_KEY, MARKS_KEY, cleanStored, storedText, cleanMarksStore, marksText, mergeMarks,
} from './studies-core.js';

const MARKS_DELAY = 250;
const say = (m) => { if (typeof window.say === 'function') window.say(m); };

function read(key) {
  try {
    return JSON.parse(localStorage.getItem(key) || 'null');
  } catch {
    return null;
  }
}

function write(key, text) {
  try {
    localStorage.setItem(key, text);
    return true;
  } catch {
    return false;
  }
}

let items = cleanStored(read(CHAINS_KEY));
let marks = cleanMarksStore(read(MARKS_KEY));
let timer = 0;
let pending = false;
let failSaid = false;

export const studies = () => items.slice();

// Replaces the stored studies; false (and said) when the browser refused the write.
export function saveStudies(next) {
  if (!write(CHAINS_KEY, storedText(next))) {
    say('Couldn’t save the study in this browser.');
    return false;
  }
  items = next.slice();
  return true;
}

export const marksStore = () => marks;

export function flushMarks() {
  clearTimeout(timer);
  timer = 0;
  if (!pending) return true;
  if (write(MARKS_KEY, marksText(marks))) {
    pending = false;
    failSaid = false;
    return true;
  }
  if (!failSaid) {
    failSaid = true;
    say('Couldn’t save your teaching marks in this browser.');
  }
  return false;
}

// After a change to marksStore(): written 250 ms after the last one.
export function marksChanged() {
  pending = true;
  clearTimeout(timer);
  timer = setTimeout(flushMarks, MARKS_DELAY);
}

export const marksPending = () => pending;

window.addEventListener('pagehide', flushMarks);
document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'hidden') flushMarks(); });

window.addEventListener('storage', (e) => {
  if (e.key !== null && e.key !== CHAINS_KEY && e.key !== MARKS_KEY) return;
  items = cleanStored(read(CHAINS_KEY));
  const fresh = cleanMarksStore(read(MARKS_KEY));
  // Marks not yet written here stay when they are newer than the other window's.
  if (pending) mergeMarks(fresh.s, marks.s);
  fresh.ui = { ...fresh.ui, ...marks.ui };
  marks = fresh;
  document.dispatchEvent(new CustomEvent('studieschange'));
});

// After an import: both replaced and written.
export function replaceMarks(s) {
  marks.s = s;
  pending = true;
  return flushMarks();
}
