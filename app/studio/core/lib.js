// The Studio's view of the library and the shell, through their page-wide names.
// Every name is looked up when used, so whichever module lands first, nothing breaks.

const w = () => (typeof window !== 'undefined' ? window : globalThis);
const fn = (name) => (typeof w()[name] === 'function' ? w()[name] : null);

export const isStorageError = (e) => !!e && (/quota|storage/i.test(String(e.name || ''))
  || /quota|storage (is )?full|no space/i.test(String(e.message || '')));

export function makeLibrary() {
  return {
    list() {
      const s = w().sermons;
      return Array.isArray(s) ? s : null;
    },
    find(id) {
      const s = this.list();
      return s ? s.find((x) => x && x.id === id) || null : null;
    },
    loaded() {
      const l = w().loadedS;
      if (l === true) return true;
      if (l === false) return false;
      return !fn('lsLoad') && !!this.list();
    },
    // Saves the whole sermon list; resolves true only when the write was stored.
    async save() {
      const g = w();
      if (fn('libCommitted') && fn('lsSave')) return (await fn('libCommitted')(() => fn('lsSave')())) === true;
      if ('storageFailed' in g) g.storageFailed = false;
      let ok;
      if (fn('lsSave')) ok = await fn('lsSave')();
      else if (g.LocalDB && typeof g.LocalDB.save === 'function' && this.list()) {
        ok = await g.LocalDB.save('sermons', this.list(), fn('rawOf') || undefined);
      } else {
        throw new Error('The sermon list is not available.');
      }
      return ok !== false && g.storageFailed !== true;
    },
    render() {
      try { if (fn('render')) fn('render')(); } catch (e) { console.warn('Studio: library redraw failed', e); }
    },
    uid() {
      if (fn('uid')) return String(fn('uid')());
      const c = globalThis.crypto;
      return c && typeof c.randomUUID === 'function' ? c.randomUUID() : `${Date.now()}${Math.random()}`.replace('0.', '');
    },
    evDefaults() {
      try { if (fn('evFlags')) return fn('evFlags')({}); } catch { /* the default below */ }
      return { prayer_week: false };
    },
    // The write-failure explanation of the library, or ours in its words.
    failText(e) {
      if (fn('failReason')) {
        try { return String(fn('failReason')(e)); } catch { /* ours below */ }
      }
      if (w().storageFailed === true || isStorageError(e)) return 'This browser is out of storage space.';
      return e && e.message ? `Something went wrong (${e.message}).` : 'Something went wrong.';
    },
  };
}

// A new sermon record with the library's defaults for every field not given.
export function newSermonRecord(lib, fields) {
  return {
    id: fields.id,
    title: fields.title || '',
    desc: '',
    cats: [],
    series: [],
    scripture: fields.scripture || '',
    storyId: '',
    kidsTitle: '',
    kidsNotes: '',
    hymns: [],
    notes: '',
    reflections: fields.reflections || '',
    sstat: 'progress',
    preached: [],
    _raw: [],
    drive: '',
    local: '',
    evt: lib.evDefaults(),
    ...(fields.studio ? { studio: fields.studio } : {}),
    updated: fields.updated,
  };
}

export function makeShell() {
  return {
    say(msg, undo, ms) {
      if (fn('say')) fn('say')(msg, undo, ms);
      else console.log(msg);
    },
    async ask(q, label) {
      if (fn('ask')) return !!(await fn('ask')(q, label));
      return typeof w().confirm === 'function' ? !!w().confirm(q) : false;
    },
    view() {
      return w().view;
    },
    isPhone() {
      if (fn('isPhoneDevice')) return !!fn('isPhoneDevice')();
      if (typeof document === 'undefined') return false;
      return document.documentElement.classList.contains('phone-device')
        || new URLSearchParams(location.search).get('viewonly') === '1';
    },
  };
}
