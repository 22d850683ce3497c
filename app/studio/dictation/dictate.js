// Voice dictation into the manuscript: the Dictate and How to dictate buttons, the
// note under the toolbar, the language question, recognition sessions renewed while
// dictation is wanted, and the Settings parts. Text goes in only through the editing
// commands, so undo, change tracking and the word count see ordinary typing.
import '../../assets/dictation.css';
import { h } from '../../shell/dom.js';
import { prefs } from '../../shell/prefs.js';
import {
  DICT_LANGS, dictLang, dictName, dictLabel, isEnglish, baseOf, langQuestion, applyCommands, joinText,
  typingSteps, heardNote, restartGuard, errorAction, MSG, RESTART_MS, RENEW_AFTER_MS,
} from './dictate-core.js';

const NO_AUDIO_MS = 6000;
const WATCH_MS = 800;
const START_TRIES = 3;
const START_RETRY_MS = 300;
const DROP_PENDING_MS = 600;
const TIP_IDLE = 'Dictate: speak and your words are typed at the cursor in the manuscript';
const TIP_ON = 'Listening. Tap to stop dictating.';
const TIP_NONE = 'Dictation is not supported in this browser';
const BLOCKS = new Set(['P', 'DIV', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'LI', 'BLOCKQUOTE', 'UL', 'OL']);

const Recognition = () => window.SpeechRecognition || window.webkitSpeechRecognition || null;
export const dictationOn = () => prefs.get('tv_dictate') !== '0';
const curLang = () => dictLang(prefs.get('tv_dictate_lang'));
const appLang = () => baseOf(prefs.get('selectedLanguage') || 'en') || 'en';

function mount() {
  const st = window.Studio;
  if (!st || !st.view || !st.view.editor) return;
  const view = st.view;
  const ed = view.editor;
  const surface = ed.surface;
  const phone = view.isPhone();

  // ---- toolbar, note, how-to panel --------------------------------------------------

  const dictBtn = h('button', {
    type: 'button', id: 'stu-dictate', class: 'stu-btn stu-dict-btn', 'aria-pressed': 'false', title: TIP_IDLE, text: '🎙 Dictate',
  });
  const howBtn = h('button', {
    type: 'button', id: 'stu-dict-how', class: 'stu-btn', 'aria-expanded': 'false', 'aria-controls': 'stu-dict-help', text: '❓ How to dictate',
  });
  const note = h('p', { id: 'stu-dict-note', class: 'stu-dict-note', role: 'status', 'aria-live': 'polite', hidden: true });
  const saidCell = (w) => h('td', { 'data-nolang': '', text: w });
  const row = (words, gets) => h('tr', {}, saidCell(words), h('td', { text: gets }));
  const howClose = h('button', { type: 'button', class: 'stu-dict-x', 'aria-label': 'Close', text: '✕' });
  const help = h('div', { id: 'stu-dict-help', class: 'stu-dict-help', role: 'dialog', 'aria-label': 'How to dictate', hidden: true },
    howClose,
    h('p', { text: 'Say these words while dictating. They are typed as the mark or line break instead of as words.' }),
    h('table', { class: 'stu-dict-table' },
      h('thead', {}, h('tr', {}, h('th', { text: 'Say' }), h('th', { text: 'You get' }))),
      h('tbody', {},
        row('“new line” / “line break”', 'Starts a new line'),
        row('“new paragraph”', 'Starts a new paragraph'),
        row('“period” / “full stop”', '.'), row('“comma”', ','), row('“question mark”', '?'),
        row('“exclamation point”', '!'), row('“colon”', ':'), row('“semicolon”', ';'))),
    h('p', { text: 'Example: “The Lord is good period new paragraph Let us pray comma”.' }),
    h('p', { class: 'stu-dict-fine', text: 'These words are always treated as commands, so a spoken “period” or “comma” can’t be typed as a word. Line breaks appear once a phrase is finished. The commands are in English and work only while the dictation language is English.' }));
  view.msTools.append(dictBtn, howBtn);
  view.msTools.after(note);
  note.after(help);
  // A press never takes the focus from the editor.
  for (const b of [dictBtn, howBtn]) b.addEventListener('mousedown', (e) => e.preventDefault());

  const show = (text) => {
    note.textContent = text;
    note.hidden = !text;
  };

  function setHelp(open) {
    help.hidden = !open;
    howBtn.setAttribute('aria-expanded', open ? 'true' : 'false');
  }
  howBtn.addEventListener('click', () => setHelp(help.hidden));
  howClose.addEventListener('click', () => setHelp(false));
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !help.hidden && !document.querySelector('dialog[open]')) setHelp(false);
  });

  // ---- state ---------------------------------------------------------------------------

  const D = {
    state: 'idle', // idle → starting → listening → idle
    gen: 0, rec: null, closing: null, stream: null, sessionAt: 0,
    heard: false, audio: false, netFails: 0, delay: RESTART_MS, switching: false, pending: null,
    timers: {},
  };
  const guard = restartGuard();
  const clear = (k) => { clearTimeout(D.timers[k]); clearInterval(D.timers[k]); delete D.timers[k]; };

  const editorVisible = () => view.shown() && view.tab() === 'ms' && !surface.hidden && surface.offsetParent !== null;
  const langSelect = () => document.getElementById('dict-lang');

  function setButton() {
    const supported = !!Recognition();
    const on = D.state !== 'idle';
    dictBtn.disabled = !supported;
    dictBtn.textContent = on ? '🎙 Listening…' : '🎙 Dictate';
    dictBtn.setAttribute('aria-pressed', on ? 'true' : 'false');
    dictBtn.title = !supported ? TIP_NONE : on ? TIP_ON : TIP_IDLE;
    dictBtn.classList.toggle('on', on);
  }

  function applyEnabled() {
    const on = dictationOn() && !phone;
    dictBtn.hidden = !on;
    howBtn.hidden = !on;
    if (!on) setHelp(false);
    const box = document.getElementById('dict-lang-box');
    if (box) box.hidden = !dictationOn();
    if (!dictationOn() && D.state !== 'idle') stop();
  }

  // ---- starting --------------------------------------------------------------------------

  function press() {
    if (D.state !== 'idle') {
      stop();
      return;
    }
    if (!Recognition()) {
      show(MSG.unsupported);
      return;
    }
    const app = appLang();
    const cur = curLang();
    const next = langQuestion({ app, cur, keep: prefs.get('tv_dictate_keep'), visible: editorVisible() });
    if (next) askLanguage(app, cur, next);
    else begin();
  }
  dictBtn.addEventListener('click', press);

  const langDlg = h('dialog', { id: 'dict-lang-ask', class: 'dict-ask', 'aria-labelledby': 'dict-lang-ask-h' });
  document.body.append(langDlg);
  function askLanguage(app, cur, next) {
    const appName = dictName(DICT_LANGS.find(([c]) => baseOf(c) === app)[0]);
    const keep = h('button', { type: 'button', class: 'stu-btn', id: 'dict-keep', text: 'Keep current' });
    const change = h('button', { type: 'button', class: 'stu-btn stu-primary', id: 'dict-change', text: 'Change it' });
    langDlg.replaceChildren(
      h('h2', { id: 'dict-lang-ask-h', text: 'Dictation language' }),
      h('p', { text: `The language you selected is ${appName}, but dictation is set to ${dictName(cur)}.` }),
      h('p', { text: `Do you want to change dictation to ${dictName(next)}?` }),
      h('div', { class: 'dict-ask-row' }, keep, change));
    keep.addEventListener('click', () => {
      prefs.set('tv_dictate_keep', `${app}|${cur}`);
      langDlg.close();
      begin();
    });
    change.addEventListener('click', () => {
      setLang(next);
      langDlg.close();
      begin();
    });
    langDlg.showModal();
    change.focus();
  }

  async function begin() {
    if (!editorVisible()) {
      show(MSG.pagesView);
      return;
    }
    const gen = ++D.gen;
    D.state = 'starting';
    setButton();
    show(MSG.starting);
    const md = navigator.mediaDevices;
    if (md && typeof md.getUserMedia === 'function') {
      // Held for the whole dictation, so renewed sessions don't ask again.
      let stream = null;
      try {
        stream = await md.getUserMedia({ audio: true });
      } catch (e) {
        if (gen !== D.gen) return;
        const name = e && e.name;
        if (name === 'NotAllowedError' || name === 'SecurityError') { stop(MSG.blocked); return; }
        if (name === 'NotFoundError' || name === 'OverconstrainedError') { stop(MSG.noMic); return; }
        // Anything else: the speech service asks for the microphone by itself.
      }
      if (gen !== D.gen) {
        if (stream) for (const t of stream.getTracks()) t.stop();
        return;
      }
      D.stream = stream;
    }
    D.state = 'listening';
    D.heard = false;
    D.audio = false;
    D.netFails = 0;
    D.delay = RESTART_MS;
    guard.reset();
    setButton();
    D.timers.noAudio = setTimeout(() => {
      if (D.state === 'listening' && !D.audio) show(MSG.noAudio);
    }, NO_AUDIO_MS);
    D.timers.watch = setInterval(() => {
      if (!editorVisible()) stop();
    }, WATCH_MS);
    ed.placeCaret();
    openSession(0);
  }

  function openSession(tries) {
    clear('restart');
    if (D.state !== 'listening') return;
    const rec = makeRecognizer();
    try {
      rec.start();
    } catch {
      // The previous session may still hold the microphone.
      if (tries < START_TRIES) D.timers.restart = setTimeout(() => openSession(tries + 1), START_RETRY_MS);
      else stop(MSG.cantStart);
      return;
    }
    D.rec = rec;
    D.sessionAt = Date.now();
    D.switching = false;
  }

  function makeRecognizer() {
    const R = Recognition();
    const rec = new R();
    rec.continuous = true;
    rec.interimResults = true;
    rec.maxAlternatives = 1;
    rec.lang = curLang();
    rec.addEventListener('start', () => {
      if (rec === D.rec && !D.heard) show(MSG.listening);
    });
    rec.addEventListener('audiostart', () => {
      if (rec === D.rec) D.audio = true;
    });
    rec.addEventListener('result', (e) => onResult(rec, e));
    rec.addEventListener('error', (e) => onError(rec, e));
    rec.addEventListener('end', () => onEnd(rec));
    return rec;
  }

  // ---- sessions ---------------------------------------------------------------------------

  function onEnd(rec) {
    if (rec === D.closing) D.closing = null;
    if (rec !== D.rec) return;
    D.rec = null;
    // What this session typed stays; the next one starts fresh after it.
    D.pending = null;
    if (D.state !== 'listening') return;
    if (guard.tooMany(Date.now())) {
      stop(MSG.keepsStopping);
      return;
    }
    D.timers.restart = setTimeout(() => openSession(0), D.delay);
  }

  function onError(rec, e) {
    if (rec !== D.rec) return;
    const a = errorAction(e && e.error, { netFails: D.netFails, heard: D.heard, lang: curLang() });
    if (a.ignore) return;
    if (a.netFails !== undefined) D.netFails = a.netFails;
    if (a.stop) {
      stop(a.note);
      return;
    }
    if (a.delay) D.delay = a.delay;
    if (a.note) show(a.note);
  }

  function otherField(el) {
    if (!el || el === surface || el === document.body) return false;
    if (el.isContentEditable || el.tagName === 'TEXTAREA') return true;
    return el.tagName === 'INPUT' && !/^(button|checkbox|radio|range|color|file|submit|reset|image)$/i.test(el.type);
  }

  function onResult(rec, e) {
    const live = rec === D.rec && D.state === 'listening';
    if (!live && rec !== D.closing) return;
    let fin = '';
    let int = '';
    const list = e.results || [];
    for (let i = e.resultIndex || 0; i < list.length; i++) {
      const r = list[i];
      const t = r && r[0] ? String(r[0].transcript || '') : '';
      if (r.isFinal) fin += t;
      else int += t;
    }
    if (live) {
      D.netFails = 0;
      D.delay = RESTART_MS;
    }
    if (!fin.trim() && !int.trim() && !D.pending) return;
    if (fin.trim() || int.trim()) {
      D.heard = true;
      show(heardNote(fin + int));
    }
    const act = document.activeElement;
    if (act && act === langSelect()) return;
    if (!editorVisible() || otherField(act)) {
      if (live) stop();
      return;
    }
    typeResult(fin, int);
    // End long sessions quietly after a phrase, before the browser's own cut-off.
    if (live && fin && Date.now() - D.sessionAt > RENEW_AFTER_MS) {
      try { rec.stop(); } catch { /* already ending */ }
    }
  }

  // ---- typing ------------------------------------------------------------------------------

  const sel = () => document.getSelection();
  const norm = (s) => s.replace(/\u00a0/g, ' ');
  const pendingOk = () => !!D.pending && surface.contains(D.pending.range.startContainer)
    && norm(D.pending.range.toString()) === D.pending.text;

  // The last character of a subtree: '\n' for a line break, '' for a block (the
  // caret is at a block start), null when it holds no text.
  function lastChar(n) {
    if (n.nodeType === 3) return n.data ? n.data[n.data.length - 1] : null;
    if (n.nodeType !== 1) return null;
    if (n.nodeName === 'BR') return '\n';
    if (BLOCKS.has(n.nodeName) || n.isContentEditable === false) return '';
    for (let c = n.lastChild; c; c = c.previousSibling) {
      const x = lastChar(c);
      if (x !== null) return x;
    }
    return null;
  }
  function charBefore(node, off) {
    let n = node;
    if (n.nodeType === 3) {
      if (off > 0) return n.data[off - 1];
    } else if (off > 0) {
      n = n.childNodes[off - 1];
      const x = lastChar(n);
      if (x !== null) return x;
    } else if (n === surface || BLOCKS.has(n.nodeName)) return '';
    for (;;) {
      if (n === surface) return '';
      if (n.previousSibling) {
        n = n.previousSibling;
        const x = lastChar(n);
        if (x !== null) return x;
        continue;
      }
      n = n.parentNode;
      if (!n || n === surface || BLOCKS.has(n.nodeName)) return '';
    }
  }

  // A range over the last k characters before (node, off), through text nodes only.
  function rangeBack(node, off, k) {
    const r = document.createRange();
    if (node.nodeType !== 3) return null;
    r.setEnd(node, off);
    let n = node;
    let left = k;
    let at = off;
    const walk = document.createTreeWalker(surface, NodeFilter.SHOW_TEXT);
    walk.currentNode = n;
    for (;;) {
      if (at >= left) {
        r.setStart(n, at - left);
        return r;
      }
      left -= at;
      const prev = walk.previousNode();
      if (!prev) return null;
      n = prev;
      at = n.data.length;
    }
  }

  function exec(cmd, arg) {
    try { return document.execCommand(cmd, false, arg); } catch { return false; }
  }

  // The editing surface refused: the rest goes in by hand, line breaks as br.
  function typeByHand(steps) {
    const s = sel();
    const r = s.rangeCount ? s.getRangeAt(0) : null;
    if (!r || !surface.contains(r.startContainer)) throw new Error('no caret in the editor');
    r.deleteContents();
    const frag = document.createDocumentFragment();
    let last = null;
    for (const st of steps) {
      if (st.text) last = frag.appendChild(document.createTextNode(st.text));
      else last = frag.appendChild(document.createElement('br'));
    }
    r.insertNode(frag);
    const after = document.createRange();
    if (last.nodeType === 3) after.setStart(last, last.data.length);
    else after.setStartAfter(last);
    after.collapse(true);
    s.removeAllRanges();
    s.addRange(after);
    surface.dispatchEvent(new Event('input', { bubbles: true }));
  }

  function typeResult(finRaw, intRaw) {
    const english = isEnglish(curLang());
    const fin = applyCommands(finRaw, { final: true, english });
    const int = applyCommands(intRaw, { final: false, english });
    const hadPending = pendingOk();
    if (!hadPending) D.pending = null;
    surface.focus({ preventScroll: true });
    const s = sel();
    if (hadPending) {
      s.removeAllRanges();
      s.addRange(D.pending.range);
    } else {
      ed.placeCaret();
    }
    const r = s.rangeCount ? s.getRangeAt(0) : null;
    if (!r) return;
    const { text, interim } = joinText(fin, int, charBefore(r.startContainer, r.startOffset));
    D.pending = null;
    if (!text) {
      if (hadPending) exec('delete');
      return;
    }
    const steps = typingSteps(text);
    try {
      for (let i = 0; i < steps.length; i++) {
        const st = steps[i];
        const ok = st.text ? exec('insertText', st.text) : st.paragraph ? exec('insertParagraph') : exec('insertLineBreak');
        if (!ok) {
          typeByHand(steps.slice(i));
          break;
        }
      }
    } catch {
      stop(MSG.cantType);
      return;
    }
    if (interim > 0) {
      const c = sel().rangeCount ? sel().getRangeAt(0) : null;
      const pr = c && c.collapsed ? rangeBack(c.endContainer, c.endOffset, interim) : null;
      if (pr) D.pending = { range: pr, text: norm(pr.toString()) };
    }
  }

  // Moving the caret elsewhere drops the pending mark; what was typed stays.
  document.addEventListener('selectionchange', () => {
    if (!D.pending) return;
    const s = sel();
    if (!s.rangeCount) return;
    const r = s.getRangeAt(0);
    const p = D.pending.range;
    const atEnd = r.collapsed && r.compareBoundaryPoints(Range.END_TO_END, p) === 0;
    const same = r.compareBoundaryPoints(Range.START_TO_START, p) === 0 && r.compareBoundaryPoints(Range.END_TO_END, p) === 0;
    if (!atEnd && !same) D.pending = null;
  });

  // ---- stopping ----------------------------------------------------------------------------

  function stop(message) {
    D.gen++;
    D.state = 'idle';
    for (const k of Object.keys(D.timers)) clear(k);
    const rec = D.rec;
    D.rec = null;
    if (rec) {
      // A last result of the ending session may still replace the pending text.
      D.closing = rec;
      try { rec.stop(); } catch { /* already ended */ }
    }
    if (D.stream) for (const t of D.stream.getTracks()) t.stop();
    D.stream = null;
    D.timers.drop = setTimeout(() => {
      D.pending = null;
      D.closing = null;
    }, DROP_PENDING_MS);
    setButton();
    if (message) show(message);
    else if (note.textContent === MSG.listening || note.textContent === MSG.starting) show('');
  }

  function setLang(code) {
    const c = dictLang(code);
    prefs.set('tv_dictate_lang', c);
    const s = langSelect();
    if (s && s.value !== c) s.value = c;
    if (D.state !== 'listening' || !D.rec || D.switching) return;
    // End the open session once; the restart opens the next one in the new language.
    D.switching = true;
    D.rec.lang = c;
    show(`Switching dictation to ${dictName(c)}…`);
    try { D.rec.stop(); } catch { /* already ending */ }
  }

  const pp = document.getElementById('pp');
  if (pp) {
    new MutationObserver(() => { if (pp.open && D.state !== 'idle') stop(); })
      .observe(pp, { attributes: true, attributeFilter: ['open'] });
  }
  window.addEventListener('pagehide', () => { if (D.state !== 'idle') stop(); });

  // ---- Settings ----------------------------------------------------------------------------

  const enableBody = document.querySelector('#set-stu-dictation .set-sub-body');
  if (enableBody) {
    const cb = h('input', { type: 'checkbox', id: 'dict-enable', checked: dictationOn() });
    cb.addEventListener('change', () => {
      prefs.set('tv_dictate', cb.checked ? '1' : '0');
      applyEnabled();
    });
    enableBody.append(h('label', { class: 'set-check', for: 'dict-enable' }, cb, ' Enable Voice Dictation'));
  }
  const langBody = document.querySelector('#set-lang-dictation .set-sub-body');
  if (langBody) {
    const select = h('select', { id: 'dict-lang', class: 'set-select' },
      DICT_LANGS.map(([code]) => h('option', { value: code, 'data-nolang': '', text: dictLabel(code) })));
    select.value = curLang();
    select.addEventListener('change', () => setLang(select.value));
    langBody.append(h('div', { id: 'dict-lang-box', class: 'set-field' },
      h('label', { for: 'dict-lang', text: 'Dictation language' }), select));
  }

  // Another window of the app changed a setting.
  window.addEventListener('storage', (e) => {
    if (e.key === null || e.key === 'tv_dictate') {
      const cb = document.getElementById('dict-enable');
      if (cb) cb.checked = dictationOn();
      applyEnabled();
    }
    if (e.key === null || e.key === 'tv_dictate_lang') setLang(curLang());
  });

  setButton();
  applyEnabled();
  if (!Recognition() && dictationOn()) show(MSG.unsupported);

  window.Studio.dictation = { stop: () => stop(), state: () => D.state };
}

mount();
