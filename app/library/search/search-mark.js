// Highlighting search words inside drawn cards. Only text nodes change: markup,
// links, buttons, form fields and existing marks are left exactly as they are. A
// button whose text is content rather than a command (a card's title that opens the
// card) opts in with the attribute data-hl.
import { wordsPattern, splitMarks } from './search-words.js';

const SKIP = new Set(['MARK', 'A', 'BUTTON', 'SCRIPT', 'STYLE', 'TEXTAREA', 'INPUT', 'SELECT', 'OPTION', 'svg', 'SVG']);

function skipped(node, root) {
  for (let el = node.parentNode; el && el !== root.parentNode; el = el.parentNode) {
    if (el.nodeType !== 1) continue;
    if (el.hasAttribute?.('data-hl')) return false;
    if (SKIP.has(el.nodeName) || el.isContentEditable || el.getAttribute?.('contenteditable') === 'true') return true;
    if (el.getAttribute?.('role') === 'button') return true;
  }
  return false;
}

// Wraps every occurrence of the words (longest first, any case) in <mark class="srch-hit">.
// Returns the number of marks made.
export function highlight(root, words, className = 'srch-hit') {
  if (!root) return 0;
  const re = wordsPattern(words || []);
  if (!re) return 0;
  const doc = root.ownerDocument;
  const walker = doc.createTreeWalker(root, 4 /* text nodes */);
  const nodes = [];
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (n.nodeValue && !skipped(n, root)) nodes.push(n);
  }
  let made = 0;
  for (const node of nodes) {
    const pieces = splitMarks(node.nodeValue, re);
    if (pieces.length === 1 && !pieces[0].hit) continue;
    const frag = doc.createDocumentFragment();
    for (const p of pieces) {
      if (!p.hit) { frag.append(p.text); continue; }
      const mark = doc.createElement('mark');
      mark.className = className;
      mark.textContent = p.text;
      frag.append(mark);
      made++;
    }
    node.parentNode.replaceChild(frag, node);
  }
  return made;
}
