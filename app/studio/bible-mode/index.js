// Bible studies: the studies window and editor, Bible Mode, the studies file, and
// their place in LibraryPage and the Help lists.
import { CHAINS_KEY, MARKS_KEY, studyList } from './studies-core.js';
import { studies } from './studies-store.js';
import { openStudiesWindow, closeStudiesWindow, drawList, exportStudies, importStudies } from './studies-window.js';
import { openStudy, isBibleMode, endBibleMode } from './bible-mode.js';
import './studies-help.js';

const page = window.LibraryPage || (window.LibraryPage = {});
Object.assign(page, {
  // The Library page with the studies window open.
  openStudies() {
    if (window.view !== 'library' && typeof page.open === 'function') page.open();
    openStudiesWindow();
  },
  closeStudies: closeStudiesWindow,
  redrawStudies: drawList,
  studies: () => studyList(studies()),
  study: (id) => studyList(studies()).find((s) => s.id === id) || null,
  openStudy,
  isBibleMode,
  endBibleMode,
  exportStudies,
  importStudies,
  keys: { chains: CHAINS_KEY, marks: MARKS_KEY },
});

document.addEventListener('studieschange', () => drawList());
