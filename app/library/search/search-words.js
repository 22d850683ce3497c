// Query words, matching and highlight ranges. Pure: no DOM, no window.

// The words of a query: split at white space, commas and semicolons, lower case.
export function queryWords(query) {
  return String(query ?? '').toLowerCase().split(/[\s,;]+/).filter(Boolean);
}

// True when every word of the query occurs in the text, ignoring case.
export function allWords(text, query) {
  const words = Array.isArray(query) ? query : queryWords(query);
  if (!words.length) return true;
  const low = String(text ?? '').toLowerCase();
  return words.every((w) => low.includes(w));
}

// Typed text is never a pattern: "(" or "[a" is matched literally.
export function escapeRe(s) {
  return String(s).replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// A pattern matching any of the words, longest first so "grace" wins over "gra".
export function wordsPattern(words) {
  const list = [...new Set(words.filter(Boolean))].sort((x, y) => y.length - x.length);
  if (!list.length) return null;
  return new RegExp(list.map(escapeRe).join('|'), 'giu');
}

// The text cut into plain and matched pieces: [{ text, hit }].
export function markPieces(text, words) {
  return splitMarks(text, wordsPattern(words));
}

// The same with a pattern made once by wordsPattern.
export function splitMarks(text, re) {
  const s = String(text ?? '');
  if (!re || !s) return [{ text: s, hit: false }];
  const out = [];
  let last = 0;
  for (const m of s.matchAll(re)) {
    if (!m[0]) continue;
    if (m.index > last) out.push({ text: s.slice(last, m.index), hit: false });
    out.push({ text: m[0], hit: true });
    last = m.index + m[0].length;
  }
  if (last < s.length) out.push({ text: s.slice(last), hit: false });
  return out;
}

// Lower-cased text with, for each of its code units, the index of the code unit of
// the original it came from. Lower-casing can change the length ("İ" becomes two
// units), so positions found in the lower text are mapped back through this.
export function lowerMap(text) {
  const s = String(text ?? '');
  let low = '';
  const from = [];
  for (let i = 0; i < s.length;) {
    const cp = s.codePointAt(i);
    const ch = String.fromCodePoint(cp);
    const lc = ch.toLowerCase();
    low += lc;
    for (let k = 0; k < lc.length; k++) from.push(i);
    i += ch.length;
  }
  from.push(s.length);
  return { low, from };
}

export const EXCERPT_WINDOW = 140;
const HALF = 70;
const MAX_PER_WORD = 500;

// Manuscript matches: their number and up to three excerpts around the best places.
export function excerpts(text, query, max = 3) {
  const s = String(text ?? '');
  const words = Array.isArray(query) ? query : queryWords(query);
  const { low, from } = lowerMap(s);
  const hits = [];
  for (const w of new Set(words)) {
    if (!w) continue;
    let count = 0;
    for (let i = low.indexOf(w); i >= 0 && count < MAX_PER_WORD; i = low.indexOf(w, i + 1), count++) {
      hits.push({ p: from[i], end: from[i + w.length], w });
    }
  }
  hits.sort((x, y) => x.p - y.p || x.end - y.end);
  if (!hits.length) return { n: 0, excerpts: [] };

  // best place: the first with the most different words within the window
  let best = 0, bestCount = 0;
  for (let i = 0; i < hits.length; i++) {
    const seen = new Set();
    for (let j = i; j < hits.length && hits[j].p < hits[i].p + EXCERPT_WINDOW; j++) seen.add(hits[j].w);
    if (seen.size > bestCount) { best = i; bestCount = seen.size; }
  }
  const used = [];
  for (const h of [hits[best], ...hits]) {
    if (used.length >= max) break;
    if (used.some((u) => Math.abs(u.p - h.p) < EXCERPT_WINDOW)) continue;
    used.push(h);
  }
  return { n: hits.length, excerpts: used.map((h) => cutAround(s, h.p, h.end)) };
}

// The text from 70 characters before a word to 70 after it, ending on whole words.
function cutAround(s, p, end) {
  let from = Math.max(0, p - HALF);
  let to = Math.min(s.length, end + HALF);
  if (from > 0) {
    const sp = s.slice(from, p).search(/\s/);
    if (sp >= 0) from += sp + 1;
  }
  if (to < s.length) {
    let sp = to - 1;
    while (sp >= end && !/\s/.test(s[sp])) sp--;
    if (sp >= end) to = sp;
  }
  return (from > 0 ? '… ' : '') + s.slice(from, to).trim() + (to < s.length ? ' …' : '');
}
