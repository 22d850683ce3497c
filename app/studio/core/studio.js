// Wires the Writing Studio into the page: the "tv_studio" store, the engine, the
// view and the Settings part, the page-wide hooks other modules call, and the
// window events that flush unsaved writing.
import { PG_FONTS } from './record.js';
import { sanitizeManuscript, manuscriptEmpty, quickText } from './sanitize.js';
import { createStudioStore } from './store.js';
import { createEngine } from './engine.js';
import { createHooks } from './hooks.js';
import { makeLibrary, makeShell } from './lib.js';
import { createView } from './view.js';
import { mountSettings } from './settings.js';
import { mountPages } from '../pages/pages.js';
import { mountPrompter } from '../prompter/prompter.js';
import { mountRecList } from '../prompter/recorder.js';
import { createRecStore } from '../prompter/rec-store.js';
import { pageParams } from '../pages/document.js';
import '../../assets/studio.css';

const MIGRATE_AFTER_MS = 2500;

const store = createStudioStore(globalThis.indexedDB, {
  onPut: (entry) => window.dispatchEvent(new CustomEvent('tv-studio-put', { detail: { entry } })),
});
const lib = makeLibrary();
const shell = makeShell();
const clean = (html) => sanitizeManuscript(html);
window.stuRev = Number(window.stuRev) || 0;
const bumpRev = () => { window.stuRev = (Number(window.stuRev) || 0) + 1; };

const engine = createEngine({ store, lib, shell, clean, msEmpty: (ms) => manuscriptEmpty(ms), bumpRev });
const hooks = createHooks({ engine, store, lib, clean, textOf: quickText, bumpRev });
const view = createView({ engine, lib, shell });
const settings = mountSettings({ hooks, store, shell, lib });
const pages = mountPages({ engine, view, shell, clean, msEmpty: (ms) => manuscriptEmpty(ms) });
const recStore = createRecStore();
const prompter = mountPrompter({ engine, view, shell, recStore });
const recList = mountRecList({ store: recStore, shell, S: engine.S, box: document.getElementById('stu-io-rec') });
view.on('tab', (key) => { if (key === 'io') recList.draw(); });

// ---- page-wide hooks --------------------------------------------------------------

const closeLibraryDialogs = () => {
  for (const d of document.querySelectorAll('dialog[open]')) {
    if (!d.hasAttribute('data-keep-open')) d.close();
  }
};

async function closeSermonWindow() {
  if (typeof window.svClose !== 'function') return true;
  if (typeof window.svIsOpen === 'function' && !window.svIsOpen()) return true;
  await window.svClose();
  return typeof window.svIsOpen !== 'function' || !window.svIsOpen();
}

async function stuOpenSermon(id, opts = {}) {
  if (!id) return false;
  if (shell.view() === 'studio' && engine.S.id === id) {
    closeLibraryDialogs();
    return true;
  }
  if (!(await closeSermonWindow())) return false;
  if (typeof window.srCloseForStudio === 'function' && (await window.srCloseForStudio()) === false) return false;
  if (!(await engine.open(id))) return false;
  closeLibraryDialogs();
  if (typeof window.showView === 'function') window.showView('studio');
  else view.enter();
  if (opts && opts.ret) view.setReturn(opts.ret);
  return true;
}

function stuInsert(html) {
  if (!engine.S.id) return false;
  view.insert(clean(html));
  return true;
}

Object.assign(window, {
  stuOpenSermon,
  stuEnter: () => view.enter(),
  stuLeave: () => {
    engine.flush();
    view.leave();
  },
  stuCurId: () => engine.S.id || '',
  stuInfo: () => ({ scr: engine.S.scr, trans: engine.S.rec ? engine.S.rec.b.trans : '', sid: engine.S.id || '' }),
  stuInsert,
  stuShareRead: (id) => hooks.shareRead(id),
  stuShareWrite: (id, rec) => hooks.shareWrite(id, rec),
  stuShareClean: clean,
  stuAttach: (list) => hooks.attach(list),
  stuFill: (sermon, rec) => hooks.fill(sermon, rec),
  stuNew: (id, rec) => hooks.newFor(id, rec),
  stuWipe: () => hooks.wipe(),
  stuTextIndex: () => hooks.textIndex(),
  // Called after a change of date format or language: the save line, and the
  // manuscript's own labels, which the page walk leaves alone inside the text box.
  tvStudioDates: () => {
    engine.showStatus();
    const ms = document.getElementById('stu-ms');
    const tr = typeof window.tr === 'function' ? window.tr : (t) => t;
    if (ms) {
      ms.setAttribute('data-placeholder', tr('Write your sermon here…'));
      ms.setAttribute('aria-label', tr('Manuscript'));
    }
  },
  PG_FONTS,
  // The sermon document for a set of sections ({details, bible, ...}) and the page
  // parameters of this browser's page setup, for the Word file.
  stuDocument: (opts) => pages.documentHtml(opts),
  stuPageParams: () => pageParams(pages.setup()),
  tvRec: recStore,
  tvRecDraw: () => recList.draw(),
  // For the other Studio modules (document, Word files, prompter, Bible panel).
  Studio: { engine, view, hooks, store, settings, pages, prompter },
});

// ---- leaving the page -----------------------------------------------------------

const pending = () => engine.S.dirty || engine.S.msDirty || engine.S.reflDirty;
window.addEventListener('beforeunload', (e) => {
  if (!pending()) return;
  engine.flush();
  e.preventDefault();
  e.returnValue = '';
});
window.addEventListener('pagehide', () => {
  if (pending()) engine.flush();
});
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden') engine.flush();
});

// Inline records left from the inline layout move into the database once the
// library has loaded.
setTimeout(function migrateWhenLoaded(tries = 0) {
  if (!lib.loaded() && tries < 60) {
    setTimeout(() => migrateWhenLoaded(tries + 1), 1000);
    return;
  }
  hooks.migrate().catch((e) => console.warn('Studio: moving inline writing failed', e));
}, MIGRATE_AFTER_MS);

if (window.view === 'studio') view.enter();
