// The built-in English checker's rules: the front-coded word list, tokens, whether a
// token is correct, suggestions, and which spell check language applies. No DOM.
import { readCapped } from '../../shell/streams.js';

export const DIGITS = '0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ';
export const MAX_WORD = 45;

// Bible book abbreviations and church words a general list lacks.
export const EXTRA_WORDS = [
  'Gen', 'Exod', 'Lev', 'Num', 'Deut', 'Josh', 'Judg', 'Sam', 'Kgs', 'Chron', 'Neh', 'Esth', 'Ps', 'Pss', 'Prov',
  'Eccl', 'Isa', 'Jer', 'Ezek', 'Dan', 'Hos', 'Obad', 'Mic', 'Nah', 'Hab', 'Zeph', 'Hag', 'Zech', 'Mal', 'Matt',
  'Mk', 'Lk', 'Jn', 'Rom', 'Cor', 'Gal', 'Eph', 'Phil', 'Col', 'Thess', 'Tim', 'Philem', 'Heb', 'Jas', 'Pet', 'Rev',
  'Sadducees', 'Maranatha', 'Zacchaeus', 'Bartimaeus', 'Gamaliel', 'Amalekites', 'saviour', 'Saviour',
  'Hallelujah', 'Selah', 'Messiah', 'Amen',
];

const cmp = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

// Plain ASCII words (letters and apostrophes) up to 45 characters, in code-point
// order without repeats: the form the page carries.
export function listWords(lines) {
  const set = new Set();
  for (const raw of lines) {
    const w = raw.trim();
    if (w.length && w.length <= MAX_WORD && /^[A-Za-z']+$/.test(w)) set.add(w);
  }
  return [...set].sort(cmp);
}

// Each line: one digit of DIGITS for the characters shared with the previous word,
// then the rest of the word.
export function frontCode(words) {
  const out = [];
  let prev = '';
  for (const w of words) {
    let k = 0;
    const lim = Math.min(prev.length, w.length, DIGITS.length - 1);
    while (k < lim && prev.charCodeAt(k) === w.charCodeAt(k)) k++;
    out.push(DIGITS[k] + w.slice(k));
    prev = w;
  }
  return out.join('\n') + '\n';
}

const DIGIT_OF = new Int8Array(128).fill(-1);
for (let d = 0; d < DIGITS.length; d++) DIGIT_OF[DIGITS.charCodeAt(d)] = d;

// The words of a front-coded text (a string, or its bytes), into `set`. A line that
// shares more than the previous word has is a broken list. The words are first
// written out whole into one buffer and read back as one string, so each word is a
// plain slice of it (words joined from pieces make every later lookup slower).
export function frontDecode(src, set = new Set()) {
  const bytes = typeof src === 'string' ? new TextEncoder().encode(src) : src;
  const n = bytes.length;
  const out = new Uint8Array(n * 8 + 64);
  const ends = [];
  let o = 0;
  let prev = 0; // where the previous word starts in `out`
  let plen = 0;
  let i = 0;
  while (i < n) {
    let j = bytes.indexOf(10, i);
    if (j < 0) j = n;
    if (j > i) {
      const k = bytes[i] < 128 ? DIGIT_OF[bytes[i]] : -1;
      const len = k + j - i - 1;
      if (k < 0 || k > plen || o + len + 1 > out.length) throw new Error('bad word list');
      out.copyWithin(o, prev, prev + k);
      out.set(bytes.subarray(i + 1, j), o + k);
      prev = o;
      plen = len;
      o += len;
      ends.push(o);
      out[o++] = 10;
    }
    i = j + 1;
  }
  const all = new TextDecoder().decode(out.subarray(0, o));
  let start = 0;
  for (const e of ends) {
    set.add(all.slice(start, e));
    start = e + 1;
  }
  return set;
}

// base64 of a gzip stream of front-coded words → a set with the extra words added.
export async function unpackWords(b64, { maxBytes = 4 << 20 } = {}) {
  const bin = atob(b64);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  // The list is built by us, but a cap keeps a broken build from filling memory.
  const all = await readCapped(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip')), maxBytes);
  if (!all) throw new Error('word list too large');
  const set = frontDecode(all);
  for (const w of EXTRA_WORDS) set.add(w);
  return set;
}

// ---- tokens -----------------------------------------------------------------------

// Letters the checker reads: A–Z, a–z and the Latin letters U+00C0–U+024F, without
// the two signs in that block (× and ÷).
export function isLetter(c) {
  if (c === undefined) return false;
  const x = c.charCodeAt(0);
  return (x >= 65 && x <= 90) || (x >= 97 && x <= 122) || (x >= 0xc0 && x <= 0x24f && x !== 0xd7 && x !== 0xf7);
}
const isJoin = (c) => c === "'" || c === '’' || c === '-';
const isBlocker = (c) => c !== undefined && ((c >= '0' && c <= '9') || c === '@' || c === '_' || c === '/');

// Runs of letters joined by single apostrophes or hyphens: [{start, end, word}]. A
// token touched by a digit, "@", "_" or "/" (codes, addresses, paths) is left out.
export function tokens(text) {
  const out = [];
  const n = text.length;
  let i = 0;
  while (i < n) {
    if (!isLetter(text[i])) { i++; continue; }
    const start = i;
    for (;;) {
      while (i < n && isLetter(text[i])) i++;
      if (i + 1 < n && isJoin(text[i]) && isLetter(text[i + 1])) i++;
      else break;
    }
    if (!isBlocker(text[start - 1]) && !isBlocker(text[i])) out.push({ start, end: i, word: text.slice(start, i) });
  }
  return out;
}

// ---- correctness -----------------------------------------------------------------------

const lower = (w) => w.toLowerCase();
const isAllCaps = (w) => /^[A-Z]{2,}$/.test(w.replace(/'/g, ''));
const isCapitalised = (w) => /^[A-Z][^A-Z]*$/.test(w);
const isAllLower = (w) => !/[A-Z]/.test(w);
const hasInnerCap = (w) => /[a-z][A-Z]/.test(w);
export const straight = (w) => w.replace(/’/g, "'");

// ctx: { words: Set (the list), user: Set (lower case), ignored: Set (lower case) }
export function isCorrect(token, ctx) {
  const w = straight(token);
  if (/[^\x00-\x7f]/.test(w)) return true;
  if (w.includes('-')) {
    const parts = w.split('-').filter(Boolean);
    return parts.length > 0 && parts.every((p) => isCorrect(p, ctx));
  }
  const lw = lower(w);
  if (ctx.user.has(lw) || ctx.ignored.has(lw)) return true;
  if (w.length === 1) return w !== 'i';
  if (isAllCaps(w) || hasInnerCap(w)) return true;
  if (ctx.words.has(w)) return true;
  if ((isAllLower(w) || isCapitalised(w)) && ctx.words.has(lw)) return true;
  if (/'s$/i.test(w) && w.length > 2) return isCorrect(w.slice(0, -2), ctx);
  return false;
}

// ---- suggestions -------------------------------------------------------------------------

const ALPHA = "abcdefghijklmnopqrstuvwxyz'";
const capital = (w) => (w ? w[0].toUpperCase() + w.slice(1) : w);
const I_FORMS = new Set(['i', "i'm", "i'll", "i've", "i'd"]);

// Every string one edit from w, with the edit's kind.
function edits(w, visit) {
  for (let i = 0; i + 1 < w.length; i++) {
    if (w[i] !== w[i + 1]) visit(w.slice(0, i) + w[i + 1] + w[i] + w.slice(i + 2), 'swap');
  }
  for (let i = 0; i < w.length; i++) visit(w.slice(0, i) + w.slice(i + 1), 'del');
  for (let i = 0; i <= w.length; i++) {
    for (const c of ALPHA) visit(w.slice(0, i) + c + w.slice(i), 'ins');
  }
  for (let i = 0; i < w.length; i++) {
    for (const c of ALPHA) if (c !== w[i]) visit(w.slice(0, i) + c + w.slice(i + 1), 'rep');
  }
}
const ONE = { swap: 0, del: 1, ins: 1, rep: 1.2 };

// Edit distance between a (lower case) and b (any case), counting an insertion or
// deletion 1, a replacement 1.1 and a swap of neighbours 1; Infinity past 2.2. Rows
// stop early once every path costs more.
const MAXD = 2.2;
const rows = [new Float64Array(64), new Float64Array(64), new Float64Array(64)];
export function distance2(a, b) {
  const m = a.length;
  const n = b.length;
  if (Math.abs(m - n) > 2 || n >= 63 || m >= 63) return Infinity;
  let pp = rows[0];
  let p = rows[1];
  let c = rows[2];
  for (let j = 0; j <= n; j++) p[j] = j;
  for (let i = 1; i <= m; i++) {
    c[0] = i;
    let low = i;
    const ai = a.charCodeAt(i - 1);
    for (let j = 1; j <= n; j++) {
      const bj = b.charCodeAt(j - 1) | 32;
      let v = Math.min(p[j] + 1, c[j - 1] + 1, p[j - 1] + (ai === bj ? 0 : 1.1));
      if (i > 1 && j > 1 && ai === (b.charCodeAt(j - 2) | 32) && a.charCodeAt(i - 2) === bj && ai !== bj) v = Math.min(v, pp[j - 2] + 1);
      c[j] = v;
      if (v < low) low = v;
    }
    if (low > MAXD) return Infinity;
    const t = pp; pp = p; p = c; c = t;
  }
  return p[n] > MAXD ? Infinity : p[n];
}

// Up to `limit` replacements for a misspelt word, best first.
export function suggest(word, ctx, limit = 5) {
  const w0 = straight(word);
  const lw = lower(w0);
  if (I_FORMS.has(lw)) return [capital(lw)];
  const found = new Map(); // candidate (as offered) → score
  const add = (cand, base) => {
    if (!cand || cand === lw) return;
    let form;
    let s = base;
    if (ctx.words.has(cand) || ctx.user.has(cand)) form = cand;
    else if (ctx.words.has(capital(cand))) { form = capital(cand); s += 0.3; } else return;
    if (cand[0] !== lw[0]) s += 0.5;
    if (cand.length <= 3 && lw.length > 3) s += 1.5;
    s += 0.1 * Math.abs(cand.length - lw.length);
    const old = found.get(form);
    if (old === undefined || s < old) found.set(form, s);
  };
  edits(lw, (c, kind) => add(c, ONE[kind]));
  if (found.size < 3 && lw.length > 3) {
    // Two edits: measured against the words of about the same length rather than
    // made one by one, so the work stays one pass over the list whatever was typed.
    const seen = new Set();
    const near = (w) => {
      if (Math.abs(w.length - lw.length) > 2) return;
      const d = distance2(lw, w);
      if (d < 1.5 || d === Infinity) return;
      const c = w.toLowerCase();
      if (seen.has(c)) return;
      seen.add(c);
      add(c, d > 2.05 ? 2.2 : 2);
    };
    for (const w of ctx.words) near(w);
    for (const w of ctx.user) near(w);
  }
  const upper = /^[A-Z]/.test(w0);
  return [...found.entries()]
    .sort((a, b) => a[1] - b[1] || cmp(a[0], b[0]))
    .slice(0, limit)
    .map(([c]) => (upper ? capital(c) : c));
}

// ---- spell check language -------------------------------------------------------------------

const base = (code) => String(code || '').split('-')[0].toLowerCase();

// chosen: "tv_spell_lang"; app: the app language; prefs: the browser's preferred
// languages; dateFormat: 'us', 'uk' or 'auto'.
export function spellLang({ chosen = '', app = 'en', prefs = [], dateFormat = 'auto' } = {}) {
  const code = String(chosen || app || 'en');
  if (code.includes('-')) return code;
  const b = base(code);
  const pref = (prefs || []).find((p) => base(p) === b);
  if (pref) return pref;
  if (b === 'en') return dateFormat === 'us' ? 'en-US' : dateFormat === 'uk' ? 'en-GB' : 'en';
  if (b === 'zh') return 'zh-CN';
  return b;
}
