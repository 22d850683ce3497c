// The manuscript editor: a contenteditable surface with its toolbar, live
// toolbar state, paste and drop rules, insertions that keep the browser's undo,
// and the debounced word count. Built by the Studio view; publishes nothing.
import { pasteHtml, sanitizeTree, sanitizeManuscript, isOwnBlock } from './sanitize.js';
import { countWords, wordLine } from './record.js';
import { h } from '../../shell/dom.js';
import { esc } from '../../shell/util.js';

const BLOCKS = new Set(['P', 'DIV', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'LI', 'BLOCKQUOTE', 'UL', 'OL']);
const WORDS_MS = 300;


// The editor's text with a space at every block end and line break, without layout.
export function editorText(root) {
  const out = [];
  const walk = (n) => {
    for (let c = n.firstChild; c; c = c.nextSibling) {
      if (c.nodeType === 3) out.push(c.data);
      else if (c.nodeType === 1) {
        if (c.nodeName === 'BR') out.push(' ');
        else {
          walk(c);
          if (BLOCKS.has(c.nodeName)) out.push(' ');
        }
      }
    }
  };
  walk(root);
  return out.join('');
}

const TOOLS = [
  ['p', '¶ Text', 'Make this a normal paragraph'],
  ['h2', 'Heading', 'Heading'],
  ['h3', 'Subheading', 'Subheading'],
  ['b', 'B', 'Bold (Ctrl+B)'],
  ['i', 'I', 'Italic (Ctrl+I)'],
  ['ul', '• List', 'Bulleted list'],
  ['ol', '1. List', 'Numbered list'],
  ['quote', '❝ Quote', 'Quotation'],
  ['pgbrk', '⤓ Page break', 'Start a new page here (Ctrl+Enter)'],
  ['bref', '📖 Bible ref', 'Mark the selected text as a Bible reference'],
  ['undo', '↶', 'Undo'],
  ['redo', '↷', 'Redo'],
  ['copy', '📋 Copy all', 'Copy the whole manuscript as plain text'],
];

// opts: onEdit(), say(msg), passage() -> main passage text, visible() -> the
// Manuscript tab is showing, duration() -> planned minutes text, onWords() after
// each word count.
export function createEditor(opts) {
  // The page walk leaves the text box alone, so its labels are translated here (and
  // again on a change of language, through tvStudioDates).
  const tr = typeof window.tr === 'function' ? window.tr : (t) => t;
  const surface = h('div', {
    class: 'stu-ms', id: 'stu-ms', contentEditable: 'true', spellcheck: true,
    role: 'textbox', 'aria-multiline': 'true', 'aria-label': tr('Manuscript'),
    'data-placeholder': tr('Write your sermon here…'),
  });
  const bar = h('div', { class: 'stu-tb', role: 'toolbar', 'aria-label': 'Manuscript formatting' });
  const buttons = {};
  for (const [key, label, title] of TOOLS) {
    const b = h('button', { type: 'button', class: `stu-tbb stu-tb-${key}`, text: label, title, 'data-cmd': key });
    if (key === 'b' || key === 'i' || key === 'ul' || key === 'ol' || key === 'h2' || key === 'h3' || key === 'quote') {
      b.setAttribute('aria-pressed', 'false');
    }
    buttons[key] = b;
    bar.append(b);
  }
  const words = h('p', { class: 'stu-words', id: 'stu-words', 'aria-live': 'off' });
  let lastRange = null;
  let dragInside = false;
  let wordsTimer = null;

  // Clean HTML of each top-level block, kept until something inside it changes, so
  // copying a long manuscript cleans only the blocks that were edited.
  let cleanOf = new WeakMap();
  const watch = new MutationObserver((recs) => forget(recs));
  watch.observe(surface, { subtree: true, childList: true, characterData: true, attributes: true });
  function forget(recs) {
    for (const r of recs) {
      let n = r.target;
      if (n === surface) continue;
      while (n.parentNode && n.parentNode !== surface) n = n.parentNode;
      if (n.parentNode === surface) cleanOf.delete(n);
    }
  }
  function cleanHtml() {
    forget(watch.takeRecords());
    const out = [];
    let run = '';
    const endRun = () => {
      if (run) out.push(sanitizeManuscript(run));
      run = '';
    };
    for (const c of surface.childNodes) {
      if (isOwnBlock(c)) {
        endRun();
        let v = cleanOf.get(c);
        if (v === undefined) {
          v = sanitizeManuscript(c.outerHTML);
          cleanOf.set(c, v);
        }
        out.push(v);
      } else if (c.nodeType === 1) run += c.outerHTML;
      else if (c.nodeType === 3) run += esc(c.data);
    }
    endRun();
    return out.join('');
  }

  const sel = () => document.getSelection();
  const inside = (n) => !!n && (n === surface || surface.contains(n));
  const rangeInside = () => {
    const s = sel();
    return s && s.rangeCount && inside(s.anchorNode) ? s.getRangeAt(0) : null;
  };

  function markEmpty() {
    const f = surface.firstChild;
    const empty = !f || (f === surface.lastChild && !f.textContent
      && !(f.nodeType === 1 && f.classList.contains('pgbrk')));
    surface.classList.toggle('is-empty', empty);
  }

  function refreshWords() {
    if (wordsTimer !== null) clearTimeout(wordsTimer);
    wordsTimer = null;
    words.textContent = wordLine(countWords(editorText(surface)), opts.duration ? opts.duration() : '');
    if (opts.onWords) opts.onWords();
  }
  function scheduleWords() {
    if (wordsTimer !== null) clearTimeout(wordsTimer);
    wordsTimer = setTimeout(() => {
      wordsTimer = null;
      refreshWords();
    }, WORDS_MS);
  }

  function edited() {
    markEmpty();
    scheduleWords();
    opts.onEdit();
  }

  function caretAfter(node) {
    const r = document.createRange();
    r.setStartAfter(node);
    r.collapse(true);
    const s = sel();
    s.removeAllRanges();
    s.addRange(r);
    lastRange = r.cloneRange();
  }

  function caretAtEnd() {
    const r = document.createRange();
    r.selectNodeContents(surface);
    r.collapse(false);
    return r;
  }

  // Nodes of already clean HTML, parsed apart from the page.
  function nodesOf(html) {
    const doc = new DOMParser().parseFromString(`<body>${html}</body>`, 'text/html');
    return Array.from(doc.body.childNodes).map((n) => document.importNode(n, true));
  }

  function manualInsert(html, range) {
    const r = range || rangeInside() || caretAtEnd();
    r.deleteContents();
    const nodes = nodesOf(html);
    if (!nodes.length) return;
    const frag = document.createDocumentFragment();
    for (const n of nodes) frag.append(n);
    const last = nodes[nodes.length - 1];
    r.insertNode(frag);
    if (surface.isConnected && surface.offsetParent !== null) caretAfter(last);
  }

  // Through the editing command so it can be undone; replaced by hand when refused.
  function insertHtml(html) {
    if (!html) return;
    let ok = false;
    if (surface.offsetParent !== null) {
      if (!rangeInside()) {
        surface.focus();
        const s = sel();
        s.removeAllRanges();
        s.addRange(lastRange && inside(lastRange.startContainer) ? lastRange : caretAtEnd());
      }
      // At the end of a paragraph the command splits inline content at each br into
      // paragraphs; with a character after the caret it keeps it in one. The
      // zero-width space stays invisible and the sanitiser drops it.
      if (/<br/i.test(html) && !/^<(p|h2|h3|ul|ol|blockquote|div)[\s>]/i.test(html) && exec('insertText', '\u200B')) {
        sel().modify('move', 'backward', 'character');
      }
      try { ok = document.execCommand('insertHTML', false, html); } catch { ok = false; }
    }
    if (!ok) {
      manualInsert(html, rangeInside() || (lastRange && inside(lastRange.startContainer) ? lastRange : null));
      edited();
    }
  }

  function blockAtCaret() {
    const r = rangeInside();
    if (!r) return null;
    let n = r.startContainer;
    if (n.nodeType === 3) n = n.parentNode;
    while (n && n !== surface && !BLOCKS.has(n.nodeName)) n = n.parentNode;
    return n && n !== surface ? n : null;
  }
  const closestTag = (tag) => {
    const r = rangeInside();
    if (!r) return null;
    let n = r.startContainer;
    while (n && n !== surface) {
      if (n.nodeName === tag) return n;
      n = n.parentNode;
    }
    return null;
  };

  function exec(cmd, arg) {
    try { return document.execCommand(cmd, false, arg); } catch { return false; }
  }

  function toggleBlock(tag) {
    const b = blockAtCaret();
    exec('formatBlock', b && b.nodeName === tag.toUpperCase() ? 'p' : tag);
  }

  // Quote off: lift the caret's block out of its blockquote as a paragraph.
  function unquote() {
    exec('outdent');
    const b = blockAtCaret();
    if (!b || b.nodeName !== 'P') exec('formatBlock', 'p');
  }

  function bibleRef() {
    const r = rangeInside();
    const text = r && !r.collapsed ? r.toString() : '';
    if (text.trim()) {
      insertHtml(`<cite class="bref">${esc(text)}</cite>&nbsp;`);
      return;
    }
    const p = String(opts.passage ? opts.passage() : '').trim();
    if (!p) {
      opts.say('Select some text first, then tap Bible ref.');
      return;
    }
    insertHtml(`<cite class="bref">${esc(p)}</cite>&nbsp;`);
  }

  function pageBreak() {
    insertHtml('<div class="pgbrk" contenteditable="false"></div><p><br></p>');
  }

  async function copyAll() {
    const text = surface.innerText.replace(/\n{3,}/g, '\n\n').trim();
    if (!text) {
      opts.say('Nothing to copy yet.');
      return;
    }
    try {
      await navigator.clipboard.writeText(text);
      opts.say('Manuscript copied.');
      return;
    } catch { /* try a select-and-copy */ }
    const ta = h('textarea', { value: text, readOnly: true, class: 'stu-offscreen' });
    document.body.append(ta);
    ta.select();
    const ok = exec('copy');
    ta.remove();
    opts.say(ok ? 'Manuscript copied.' : 'Couldn’t copy. Select the text and press Ctrl+C.');
  }

  // Focus with the caret where it last was in the editor, or at the end.
  function placeCaret() {
    if (rangeInside() && document.activeElement === surface) return;
    surface.focus();
    const s = sel();
    s.removeAllRanges();
    s.addRange(lastRange && inside(lastRange.startContainer) ? lastRange : caretAtEnd());
  }

  function run(cmd) {
    if (cmd === 'copy') {
      copyAll();
      return;
    }
    if (!rangeInside()) placeCaret();
    switch (cmd) {
      case 'p': exec('formatBlock', 'p'); break;
      case 'h2': toggleBlock('h2'); break;
      case 'h3': toggleBlock('h3'); break;
      case 'b': exec('bold'); break;
      case 'i': exec('italic'); break;
      case 'ul': exec('insertUnorderedList'); break;
      case 'ol': exec('insertOrderedList'); break;
      case 'quote': {
        if (closestTag('BLOCKQUOTE')) unquote();
        else exec('formatBlock', 'blockquote');
        break;
      }
      case 'pgbrk': pageBreak(); break;
      case 'bref': bibleRef(); break;
      case 'undo': exec('undo'); break;
      case 'redo': exec('redo'); break;
      default: break;
    }
    updateState();
  }

  function updateState() {
    const has = !!rangeInside() && document.activeElement === surface;
    const q = (c) => { try { return has && document.queryCommandState(c); } catch { return false; } };
    const blk = has ? blockAtCaret() : null;
    const set = (k, on) => buttons[k].setAttribute('aria-pressed', on ? 'true' : 'false');
    set('b', q('bold'));
    set('i', q('italic'));
    set('ul', has && !!closestTag('UL'));
    set('ol', has && !!closestTag('OL'));
    set('h2', !!blk && blk.nodeName === 'H2');
    set('h3', !!blk && blk.nodeName === 'H3');
    set('quote', has && !!closestTag('BLOCKQUOTE'));
  }

  // A press on a button never takes the focus from the editor.
  bar.addEventListener('mousedown', (e) => {
    if (e.target.closest('button')) e.preventDefault();
  });
  bar.addEventListener('click', (e) => {
    const b = e.target.closest('button[data-cmd]');
    if (b) run(b.dataset.cmd);
  });

  surface.addEventListener('input', edited);
  surface.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      pageBreak();
    }
  });
  surface.addEventListener('paste', (e) => {
    e.preventDefault();
    const dt = e.clipboardData;
    if (!dt) return;
    const html = pasteHtml(dt.getData('text/html'), dt.getData('text/plain'));
    insertHtml(html);
  });
  surface.addEventListener('dragstart', () => { dragInside = true; });
  document.addEventListener('dragend', () => { dragInside = false; });
  surface.addEventListener('dragover', (e) => {
    if (dragInside) return;
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = 'none';
  });
  surface.addEventListener('drop', (e) => {
    if (!dragInside) e.preventDefault();
    dragInside = false;
  });
  document.addEventListener('selectionchange', () => {
    const r = rangeInside();
    if (r) lastRange = r.cloneRange();
    if (!opts.visible || opts.visible()) updateState();
  });
  surface.addEventListener('blur', updateState);

  try { document.execCommand('defaultParagraphSeparator', false, 'p'); } catch { /* older browsers */ }

  return {
    surface,
    bar,
    words,
    buttons,
    getHtml: () => surface.innerHTML,
    // Any manuscript HTML: it is cleaned on the way in, and each clean block remembered.
    setHtml(html) {
      const tree = sanitizeTree(html);
      const nodes = tree ? Array.from(tree.childNodes).map((n) => document.importNode(n, true)) : nodesOf('<p><br></p>');
      surface.replaceChildren(...nodes);
      watch.takeRecords();
      cleanOf = new WeakMap();
      if (tree) for (const c of surface.children) cleanOf.set(c, c.outerHTML);
      lastRange = null;
      markEmpty();
      refreshWords();
    },
    cleanHtml,
    text: () => editorText(surface),
    refreshWords,
    insert(html) {
      insertHtml(html);
    },
    hasCaret: () => !!lastRange,
    placeCaret,
    updateState,
  };
}
