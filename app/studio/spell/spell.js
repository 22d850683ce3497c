// Spell check in the manuscript: the Spell check button, which checker runs (ours
// for English, else the browser's), the underlines as custom highlights over the
// text, the suggestions menu, and the Settings part. Nothing leaves the page: the
// word list is carried inside it.
import WORDS_B64 from 'velquora:words';
import { h } from '../../shell/dom.js';
import { prefs } from '../../shell/prefs.js';
import { tokens, isCorrect, suggest, unpackWords, spellLang, straight } from './spell-core.js';
import { SPELL_LANGS, baseOf } from '../dictation/dictate-core.js';

const SCAN_MS = 250;
const HL = 'tv-spell';
const TIP_OFF = 'Spell check is off. Tap to turn it on.';
const TIP_OURS = 'Spell check is on (built-in English dictionary). Right-click an underlined word for suggestions. Tap to turn it off.';
const tipBrowser = (name) => `Spell check is on (${name}, your browser’s dictionary). Tap to turn it off. If correct words are underlined, that language’s dictionary is not enabled in your browser’s spelling settings.`;

const readUser = () => {
  try {
    const v = JSON.parse(prefs.get('tv_spell_words') || '[]');
    return new Set(Array.isArray(v) ? v.filter((w) => typeof w === 'string' && w.length <= 64).map((w) => w.toLowerCase()) : []);
  } catch { return new Set(); }
};
const spellOn = () => prefs.get('tv_spell') !== '0';
const chosenLang = () => {
  const v = String(prefs.get('tv_spell_lang') || '');
  return /^[a-z]{2,3}$/.test(v) ? v : '';
};
const appLang = () => String(prefs.get('selectedLanguage') || 'en');
const BLOCKS = new Set(['P', 'DIV', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'LI', 'BLOCKQUOTE', 'UL', 'OL', 'BR']);

function mount() {
  const st = window.Studio;
  if (!st || !st.view || !st.view.editor) return;
  const view = st.view;
  const surface = view.editor.surface;

  const S = { words: null, loading: null, failed: false, user: readUser(), ignored: new Set(), known: new Map(), bad: [], timer: null, ours: false };

  const btn = h('button', {
    type: 'button', id: 'stu-spell', class: 'stu-btn', 'aria-pressed': 'false', text: '🔤 Spell check',
  });
  btn.hidden = view.isPhone();
  btn.addEventListener('mousedown', (e) => e.preventDefault());
  view.msTools.append(btn);

  const lang = () => spellLang({
    chosen: chosenLang(), app: appLang(), prefs: navigator.languages || [], dateFormat: window.appDateFormat,
  });
  const builtinFits = (code) => baseOf(code) === 'en' && !S.failed && typeof CSS !== 'undefined' && !!CSS.highlights
    && typeof Highlight === 'function' && typeof DecompressionStream === 'function' && typeof atob === 'function';
  const langName = (code) => {
    const hit = SPELL_LANGS.find(([b]) => b === baseOf(code));
    return hit ? hit[1] : code;
  };

  // ---- applying -----------------------------------------------------------------------

  let lastLang = '';
  function apply() {
    const code = lang();
    const on = spellOn();
    surface.setAttribute('lang', code);
    S.ours = on && builtinFits(code);
    btn.setAttribute('aria-pressed', on ? 'true' : 'false');
    btn.title = !on ? TIP_OFF : S.ours ? TIP_OURS : tipBrowser(langName(code));
    if (S.ours) {
      lastLang = '';
      surface.spellcheck = false;
      load().then(() => scanSoon(0), () => {});
      return;
    }
    clearMarks();
    // Off and on again, so the browser checks again in the new language.
    const relang = code !== lastLang;
    lastLang = code;
    if (on && relang) {
      surface.spellcheck = false;
      requestAnimationFrame(() => { if (spellOn() && !S.ours) surface.spellcheck = true; });
    } else surface.spellcheck = on;
  }

  function load() {
    if (S.words) return Promise.resolve(S.words);
    if (!S.loading) {
      S.loading = unpackWords(WORDS_B64).then((set) => {
        S.words = set;
        return set;
      }, (e) => {
        // Until the page is loaded again the browser's checker takes over.
        console.warn('spell check: the word list could not be unpacked', e);
        S.failed = true;
        apply();
        throw e;
      });
    }
    return S.loading;
  }

  // ---- scanning -----------------------------------------------------------------------

  function clearMarks() {
    S.bad = [];
    if (typeof CSS !== 'undefined' && CSS.highlights) CSS.highlights.delete(HL);
  }

  function scanSoon(ms = SCAN_MS) {
    clearTimeout(S.timer);
    S.timer = setTimeout(scan, ms);
  }

  const correct = (w) => {
    let ok = S.known.get(w);
    if (ok === undefined) {
      ok = isCorrect(w, { words: S.words, user: S.user, ignored: S.ignored });
      S.known.set(w, ok);
    }
    return ok;
  };

  // Runs of text between block edges and line breaks, each with its text nodes, so a
  // word split by formatting is read whole. Page breaks (not editable) are skipped.
  function runs() {
    const out = [];
    let cur = null;
    const end = () => { if (cur && cur.text) out.push(cur); cur = null; };
    const walk = (n) => {
      for (let c = n.firstChild; c; c = c.nextSibling) {
        if (c.nodeType === 3) {
          if (!cur) cur = { text: '', nodes: [] };
          cur.nodes.push([c, cur.text.length]);
          cur.text += c.data;
        } else if (c.nodeType === 1) {
          if (c.getAttribute('contenteditable') === 'false') { end(); continue; }
          const block = BLOCKS.has(c.nodeName);
          if (block) end();
          walk(c);
          if (block) end();
        }
      }
    };
    walk(surface);
    end();
    return out;
  }
  function pointOf(run, off, isEnd) {
    for (let i = 0; i < run.nodes.length; i++) {
      const [node, at] = run.nodes[i];
      const len = node.data.length;
      if (off < at + len || (isEnd && off === at + len) || i === run.nodes.length - 1) return [node, off - at];
    }
    return null;
  }

  function scan() {
    S.timer = null;
    if (!S.ours || !S.words) return;
    const bad = [];
    for (const run of runs()) {
      for (const t of tokens(run.text)) {
        if (correct(t.word)) continue;
        const a = pointOf(run, t.start, false);
        const b = pointOf(run, t.end, true);
        const r = document.createRange();
        r.setStart(a[0], a[1]);
        r.setEnd(b[0], b[1]);
        bad.push({ range: r, word: t.word });
      }
    }
    S.bad = bad;
    CSS.highlights.set(HL, new Highlight(...bad.map((b) => b.range)));
  }

  new MutationObserver(() => { if (S.ours) scanSoon(); })
    .observe(surface, { subtree: true, childList: true, characterData: true });

  // ---- suggestions menu ------------------------------------------------------------------

  const menu = h('div', { id: 'spell-menu', class: 'stu-menu spell-menu', role: 'menu', 'aria-label': 'Spelling', hidden: true });
  document.body.append(menu);
  menu.addEventListener('mousedown', (e) => e.preventDefault());
  const closeMenu = () => { menu.hidden = true; };

  function caretAt(x, y) {
    if (typeof document.caretPositionFromPoint === 'function') {
      const p = document.caretPositionFromPoint(x, y);
      return p ? [p.offsetNode, p.offset] : null;
    }
    const r = typeof document.caretRangeFromPoint === 'function' ? document.caretRangeFromPoint(x, y) : null;
    return r ? [r.startContainer, r.startOffset] : null;
  }

  function replaceWord(hit, word) {
    surface.focus({ preventScroll: true });
    const s = document.getSelection();
    s.removeAllRanges();
    s.addRange(hit.range);
    // Through the editing command, so it can be undone.
    let ok = false;
    try { ok = document.execCommand('insertText', false, word); } catch { ok = false; }
    if (!ok) {
      hit.range.deleteContents();
      hit.range.insertNode(document.createTextNode(word));
      surface.dispatchEvent(new Event('input', { bubbles: true }));
    }
  }

  function remember(word, keep) {
    const w = straight(word).toLowerCase();
    if (keep) {
      S.user = readUser();
      S.user.add(w);
      prefs.set('tv_spell_words', JSON.stringify([...S.user]));
    } else S.ignored.add(w);
    S.known.clear();
    scanSoon(0);
  }

  function openMenu(hit, x, y) {
    const list = suggest(hit.word, { words: S.words, user: S.user, ignored: S.ignored });
    const item = (kids, onPick, extra = {}) => h('button', { type: 'button', role: 'menuitem', class: 'stu-menu-item', ...extra }, kids);
    const items = list.length
      ? list.map((w) => {
        const b = item(h('b', { 'data-nolang': '', text: w }));
        b.addEventListener('click', () => { closeMenu(); replaceWord(hit, w); });
        return b;
      })
      : [item('No suggestions', null, { disabled: true })];
    const add = item(`Add “${hit.word}” to dictionary`);
    add.addEventListener('click', () => { closeMenu(); remember(hit.word, true); });
    const ign = item('Ignore');
    ign.addEventListener('click', () => { closeMenu(); remember(hit.word, false); });
    menu.replaceChildren(...items, h('hr', { role: 'separator' }), add, ign);
    menu.hidden = false;
    // Kept 4 px inside the window.
    const w = menu.offsetWidth;
    const hh = menu.offsetHeight;
    menu.style.left = `${Math.max(4, Math.min(x, innerWidth - w - 4))}px`;
    menu.style.top = `${Math.max(4, Math.min(y, innerHeight - hh - 4))}px`;
    const first = menu.querySelector('button:not([disabled])');
    if (first) first.focus({ preventScroll: true });
  }

  surface.addEventListener('contextmenu', (e) => {
    if (!S.ours || !S.bad.length) return;
    const at = caretAt(e.clientX, e.clientY);
    if (!at) return;
    const hit = S.bad.find((b) => !b.range.collapsed && b.range.toString() === b.word && b.range.isPointInRange(at[0], at[1]));
    if (!hit) return;
    e.preventDefault();
    openMenu(hit, e.clientX, e.clientY);
  });
  document.addEventListener('pointerdown', (e) => { if (!menu.hidden && !menu.contains(e.target)) closeMenu(); }, true);
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !menu.hidden) {
      e.preventDefault();
      closeMenu();
      surface.focus({ preventScroll: true });
    }
  });
  window.addEventListener('scroll', closeMenu, true);
  window.addEventListener('resize', closeMenu);

  // ---- button and Settings -----------------------------------------------------------------

  btn.addEventListener('click', () => {
    const on = !spellOn();
    prefs.set('tv_spell', on ? '1' : '0');
    lastLang = '';
    apply();
    if (typeof window.say === 'function') window.say(on ? 'Spell check on' : 'Spell check off');
  });
  surface.addEventListener('focus', apply);

  const body = document.querySelector('#set-lang-spell .set-sub-body');
  if (body) {
    const select = h('select', { id: 'spell-lang', class: 'set-select' },
      h('option', { value: '', text: 'Same as the app language' }),
      SPELL_LANGS.map(([code, name]) => h('option', { value: code, 'data-nolang': '', text: name })));
    select.value = chosenLang();
    select.addEventListener('change', () => {
      prefs.set('tv_spell_lang', select.value);
      apply();
    });
    body.append(h('div', { class: 'set-field' }, h('label', { for: 'spell-lang', text: 'Spell check language' }), select));
  }

  // Another window changed a setting, or the app language changed here.
  window.addEventListener('storage', (e) => {
    if (e.key === 'tv_spell_words' || e.key === null) {
      S.user = readUser();
      S.known.clear();
    }
    if (e.key === null || ['tv_spell', 'tv_spell_lang', 'tv_spell_words', 'selectedLanguage'].includes(e.key)) {
      const sel = document.getElementById('spell-lang');
      if (sel) sel.value = chosenLang();
      apply();
    }
  });
  new MutationObserver(() => apply()).observe(document.documentElement, { attributes: true, attributeFilter: ['lang'] });

  apply();
}

mount();
