// The translator's rules and the language list, without the page: packs are checked
// and compiled here, texts translated, lists merged and sorted. Node tests import it.
import { isObj } from '../util.js';

export const CODE_RE = /^[a-z]{2,3}$/;
export const RTL = new Set(['ar', 'he', 'fa', 'ur', 'ps', 'sd', 'ug', 'yi', 'dv']);

export const BUILTIN = [
  ['en', 'English'], ['af', 'Afrikaans'], ['zu', 'isiZulu'], ['xh', 'isiXhosa'], ['nr', 'isiNdebele'],
  ['nso', 'Sepedi'], ['st', 'Sesotho'], ['tn', 'Setswana'], ['ss', 'siSwati'], ['ve', 'Tshivenda'],
  ['ts', 'Xitsonga'], ['es', 'Español (Spanish)'], ['fr', 'Français (French)'], ['pt', 'Português (Portuguese)'],
  ['de', 'Deutsch (German)'], ['ru', 'Русский (Russian)'], ['ar', 'العربية (Arabic)'], ['hi', 'हिन्दी (Hindi)'],
  ['zh', '中文 简体 (Chinese, Simplified)'], ['vi', 'Tiếng Việt (Vietnamese)'], ['tl', 'Tagalog (Filipino)'],
  ['ceb', 'Cebuano (Bisaya / Visayan)'],
].map(([code, name]) => ({ code, name }));

// Bounds on what a pack may hold, so a hostile file cannot make every text slow.
export const LIMITS = { strings: 50000, keyChars: 4000, valueChars: 20000, placeholders: 6, helpDepth: 6, helpChars: 400000 };
// Cores this long or longer are not split into pieces; pattern matching stops here too.
const PIECE_MAX = 500;
const MATCH_MAX = 4000;

// ---- packs ------------------------------------------------------------------------------

// Every leaf of the help member is a text; objects and lists only as containers.
function helpTexts(v, depth, budget) {
  if (typeof v === 'string') {
    budget.left -= v.length;
    return budget.left >= 0;
  }
  if (depth >= LIMITS.helpDepth || v === null || typeof v !== 'object') return false;
  const vals = Array.isArray(v) ? v : Object.values(v);
  return vals.every((x) => helpTexts(x, depth + 1, budget));
}

// Whether p is a language pack (for the expected code, when given). Every translation,
// the name and every help text must be a text.
export function validPack(p, expected) {
  if (!isObj(p) || !isObj(p.meta) || !isObj(p.strings)) return false;
  const { code, name, version } = p.meta;
  if (typeof code !== 'string' || !CODE_RE.test(code) || code === 'en') return false;
  if (expected !== undefined && code !== expected) return false;
  if (name !== undefined && typeof name !== 'string') return false;
  if (version !== undefined && typeof version !== 'number') return false;
  const keys = Object.keys(p.strings);
  if (keys.length > LIMITS.strings) return false;
  for (const k of keys) {
    const v = p.strings[k];
    if (typeof v !== 'string' || k.length > LIMITS.keyChars || v.length > LIMITS.valueChars) return false;
  }
  if (p.help !== undefined && !(isObj(p.help) && helpTexts(p.help, 0, { left: LIMITS.helpChars }))) return false;
  return true;
}

export const packVersion = (p) => (p && isObj(p.meta) && Number.isFinite(p.meta.version) ? p.meta.version : 0);

// ---- translating ------------------------------------------------------------------------

const ALNUM = /[\p{L}\p{N}]/u;
const OPENERS = new Set(['“', '‘', '(', '[', '{']);
const SUFFIX = /[\s›»]/u;
const isDigit = (c) => c >= 48 && c <= 57;

// prefix (neither letter nor digit, up to an opening quote or bracket), core, suffix
// (white space, › and »).
export function splitText(text) {
  const s = String(text);
  let i = 0;
  while (i < s.length) {
    const ch = String.fromCodePoint(s.codePointAt(i));
    if (ALNUM.test(ch) || OPENERS.has(ch)) break;
    i += ch.length;
  }
  let j = s.length;
  while (j > i && SUFFIX.test(s[j - 1])) j--;
  return { prefix: s.slice(0, i), core: s.slice(i, j), suffix: s.slice(j) };
}

const collapse = (s) => s.replace(/\s+/g, ' ');

// A pattern key as literal parts around its placeholders: {lits: [l0, …, lk], names}.
function parsePattern(key) {
  const lits = [];
  const names = [];
  let lit = '';
  let i = 0;
  while (i < key.length) {
    if (key[i] === '{') {
      const close = key.indexOf('}', i);
      const name = close > i ? key.slice(i + 1, close) : '';
      if (/^[A-Za-z_][A-Za-z0-9_]{0,30}$/.test(name)) {
        if (names.length && lit === '') return null; // two placeholders touching: no clear split
        lits.push(lit);
        names.push(name);
        lit = '';
        i = close + 1;
        continue;
      }
    }
    lit += key[i];
    i++;
  }
  lits.push(lit);
  if (!names.length || names.length > LIMITS.placeholders) return null;
  return { lits, names, minLen: lits.join('').length + names.length };
}

const kindOf = (name) => (name[0] === 'n' ? 'n' : name[0] === 'd' ? 'd' : name[0] === 'm' ? 'm' : 'x');

// Matches text against a parsed pattern without a regular expression: literals are
// compared as plain text, placeholders are tried shortest first (as a lazy match
// would), and positions that failed are remembered, so the work stays bounded by
// placeholders × length² however the key is built.
function matchPattern(pat, text) {
  const { lits, names } = pat;
  const k = names.length;
  if (text.length < pat.minLen || !text.endsWith(lits[k]) || !text.startsWith(lits[0])) return null;
  for (const l of lits) if (l && !text.includes(l)) return null;
  // digits[i]: digits among the first i characters.
  const digits = new Int32Array(text.length + 1);
  for (let i = 0; i < text.length; i++) digits[i + 1] = digits[i] + (isDigit(text.charCodeAt(i)) ? 1 : 0);
  const fits = (kind, a, b) => {
    if (b <= a) return false;
    if (kind === 'n') return digits[b] - digits[a] === b - a;
    if (kind === 'd') return digits[b] > digits[a];
    if (kind === 'm') return isDigit(text.charCodeAt(a));
    return true;
  };
  const failed = names.map(() => new Set());
  const caps = [];
  const end = text.length - lits[k].length;
  const step = (i, pos) => {
    if (failed[i].has(pos)) return false;
    const kind = kindOf(names[i]);
    const next = lits[i + 1];
    const last = i === k - 1;
    for (let e = pos + 1; e <= end; e++) {
      if (last ? e !== end : !text.startsWith(next, e)) continue;
      if (!fits(kind, pos, e)) {
        if (kind === 'n' && !isDigit(text.charCodeAt(e - 1))) break; // digits only: no longer run fits
        continue;
      }
      caps[i] = text.slice(pos, e);
      if (last || step(i + 1, e + next.length)) return true;
    }
    failed[i].add(pos);
    return false;
  };
  return step(0, lits[0].length) ? caps.slice(0, k) : null;
}

// The compiled form of a pack: exact keys in a hash table, patterns longest first.
export function compilePack(pack) {
  const exact = new Map();
  const patterns = [];
  const strings = isObj(pack && pack.strings) ? pack.strings : {};
  for (const [rawKey, value] of Object.entries(strings)) {
    if (typeof value !== 'string') continue;
    if (rawKey === ',') continue;
    let scope = null;
    let key = rawKey;
    if (key[0] === '@') { scope = 'attr'; key = key.slice(1); }
    else if (key[0] === '#') { scope = 'sum'; key = key.slice(1); }
    key = collapse(key).trim();
    if (!key) continue;
    const pat = key.includes('{') ? parsePattern(key) : null;
    if (pat) patterns.push({ key, scope, pat, value });
    else exact.set(key, value);
  }
  patterns.sort((a, b) => b.key.length - a.key.length);
  // A pattern that ends in a literal can only match texts ending in its last
  // character: those are kept apart by that character, so a text meets only its own.
  const open = [];
  const byEnd = new Map();
  for (const p of patterns) {
    const last = p.pat.lits[p.pat.lits.length - 1];
    if (!last) open.push(p);
    else {
      const ch = last[last.length - 1];
      if (!byEnd.has(ch)) byEnd.set(ch, []);
      byEnd.get(ch).push(p);
    }
  }
  const comma = typeof strings[','] === 'string' ? strings[','] : null;
  return { exact, patterns, open, byEnd, comma, cache: new Map() };
}

// Fills a translation's placeholders: n and d as captured, the others translated.
function fill(c, value, names, caps, scope, depth) {
  return value.replace(/\{([A-Za-z_][A-Za-z0-9_]{0,30})\}/g, (whole, name) => {
    const i = names.indexOf(name);
    if (i < 0) return whole;
    const kind = kindOf(name);
    if (kind === 'n' || kind === 'd' || depth >= 2) return caps[i];
    return translate(c, caps[i], scope, depth + 1);
  });
}

// The translation of a core (already collapsed), or null.
function lookup(c, core, scope, depth) {
  const hit = c.exact.get(core);
  if (hit !== undefined) return hit;
  if (core.length <= MATCH_MAX) {
    // Longest key first across both lists.
    const a = c.open;
    const b = c.byEnd.get(core[core.length - 1]) || [];
    for (let i = 0, j = 0; i < a.length || j < b.length;) {
      const p = j >= b.length || (i < a.length && a[i].key.length >= b[j].key.length) ? a[i++] : b[j++];
      if (p.scope && p.scope !== scope) continue;
      const caps = matchPattern(p.pat, core);
      if (caps) return fill(c, p.value, p.pat.names, caps, scope, depth);
    }
  }
  // "Save." with only the key "Save".
  if (core.length > 1 && core.endsWith('.') && !core.endsWith('..')) {
    const t = lookup(c, core.slice(0, -1), scope, depth);
    if (t !== null) return t + '.';
  }
  return null;
}

const SEPARATORS = [', ', '; ', '. ', ' · '];

// Piece by piece: split at the separators (kept), translate what can be.
function pieces(c, core, scope, depth) {
  const parts = [];
  let start = 0;
  let i = 0;
  while (i < core.length) {
    const sep = SEPARATORS.find((s) => core.startsWith(s, i));
    if (sep) {
      parts.push(core.slice(start, i), sep);
      i += sep.length;
      start = i;
    } else i++;
  }
  if (!parts.length) return null;
  parts.push(core.slice(start));
  let any = false;
  const out = parts.map((part, idx) => {
    if (idx % 2 === 1) return part === ', ' && c.comma !== null ? c.comma + ' ' : part;
    const { prefix, core: pc, suffix } = splitText(part);
    if (!pc) return part;
    const t = lookup(c, pc, scope, depth + 1);
    if (t === null) return part;
    any = true;
    return prefix + t + suffix;
  });
  return any ? out.join('') : null;
}

function translateCore(c, core, scope, depth) {
  const hit = lookup(c, core, scope, depth);
  if (hit !== null) return hit;
  if (core.length < PIECE_MAX && depth < 2) return pieces(c, core, scope, depth);
  return null;
}

function translate(c, text, scope, depth) {
  const { prefix, core, suffix } = splitText(text);
  if (!core) return text;
  const t = translateCore(c, collapse(core), scope, depth);
  return t === null ? text : prefix + t + suffix;
}

// The translation the pack has for a text, or null when it has none (a text whose
// translation is itself still counts as translated).
export function findTranslation(c, text, scope = 'text') {
  if (!c || typeof text !== 'string') return null;
  const { prefix, core, suffix } = splitText(text);
  if (!core) return null;
  const t = translateCore(c, collapse(core), scope, 0);
  return t === null ? null : prefix + t + suffix;
}

// tr(compiled, text, scope): scope is "text" (page text), "attr" (attributes) or "sum"
// (the to-do e-mail summary). Without a compiled pack (English) the text stays.
// Pages repeat their texts and redraw often, so answers are kept (a bounded number).
const CACHE_MAX = 50000;
export function tr(c, text, scope = 'text') {
  if (!c || typeof text !== 'string') return text;
  const key = scope + '\u0001' + text;
  let out = c.cache.get(key);
  if (out === undefined) {
    if (c.cache.size >= CACHE_MAX) c.cache.clear();
    out = translate(c, text, scope, 0);
    c.cache.set(key, out);
  }
  return out;
}

// ---- the to-do summary --------------------------------------------------------------------

const SUM_LABELS = ['Subject', 'Task', 'Project', 'Status', 'Due date', 'Priority', 'Assigned to'];
const SUM_VALUES = new Set(['Status', 'Priority', 'Assigned to', 'Due date']);
const SUM_LINES = new Set(['Details:', 'No further details.', 'No tasks yet.']);

// One line of the to-do e-mail summary in the pack's language.
export function trSummaryLine(c, line) {
  if (!c) return line;
  const t = (s) => tr(c, s, 'sum');
  const trimmed = line.trim();
  if (SUM_LINES.has(trimmed)) return line.replace(trimmed, t(trimmed));
  for (const label of SUM_LABELS) {
    if (!line.startsWith(label + ': ')) continue;
    let value = line.slice(label.length + 2);
    if (SUM_VALUES.has(label)) value = t(value);
    else if (label === 'Subject') {
      if (value === 'To-Do List') value = t(value);
      else if (value.startsWith('Task')) value = t('Task') + value.slice(4);
    }
    return t(label) + ': ' + value;
  }
  const box = /^(\s*)\[( |x)\] /.exec(line);
  if (box) {
    let rest = line.slice(box[0].length);
    for (const ph of ['High priority', 'Medium priority', 'Low priority']) rest = rest.split(ph).join(t(ph));
    rest = rest.replace(/\bdue\b/g, () => t('due'));
    line = box[0] + rest;
  }
  // A trailing progress note: "(3 of 5 done, 60%)".
  const note = /\(([^()]*\d[^()]*)\)(\s*)$/.exec(line);
  if (note) line = line.slice(0, note.index) + '(' + tr(c, note[1], 'sum') + ')' + note[2];
  return line;
}

export const trSummary = (c, text) => String(text).split('\n').map((l) => trSummaryLine(c, l)).join('\n');

// ---- the language list ------------------------------------------------------------------

export const fold = (s) => String(s).normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();

const EXTRA_WORDS = { ceb: 'bisaya visayan', tl: 'filipino' };

// The name sorted by: names that do not begin with a Latin letter sort by the English
// name in their parentheses.
export function sortName(name) {
  const n = String(name);
  if (!/^\p{Script=Latin}/u.test(n)) {
    const m = /\(([^()]+)\)\s*$/.exec(n);
    if (m) return fold(m[1]);
  }
  return fold(n);
}

export const byName = (a, b) => {
  const x = sortName(a.name);
  const y = sortName(b.name);
  return x < y ? -1 : x > y ? 1 : 0;
};

export function matchesSearch(entry, query) {
  const q = fold(query).trim();
  if (!q) return true;
  return [fold(entry.name), entry.code, EXTRA_WORDS[entry.code] || ''].join(' ').includes(q);
}

// The backend's list, cleaned: entries with a good code (not English), once each.
export function cleanListed(data) {
  if (!isObj(data) || !Array.isArray(data.packs)) return null;
  const out = [];
  const seen = new Set();
  for (const e of data.packs.slice(0, 1000)) {
    if (!isObj(e) || typeof e.code !== 'string' || !CODE_RE.test(e.code) || e.code === 'en' || seen.has(e.code)) continue;
    seen.add(e.code);
    const name = typeof e.name === 'string' && e.name.trim() ? e.name.trim().slice(0, 80) : e.code;
    out.push({ code: e.code, name, version: Number.isFinite(e.version) ? e.version : 0 });
  }
  return out;
}

// Adds listed languages missing from the list, under the backend's name. Returns the
// codes added.
export function mergeListed(list, listed) {
  const added = [];
  for (const e of listed || []) {
    if (list.some((l) => l.code === e.code)) continue;
    list.push({ code: e.code, name: e.name || e.code });
    added.push(e.code);
  }
  return added;
}

// A name for a code the built-in list lacks, from the browser's language names:
// "own (English)", the English name alone when both agree, or the code in capitals.
export function nameFromBrowser(code, DisplayNames = globalThis.Intl && Intl.DisplayNames) {
  const of = (loc) => {
    try {
      return new DisplayNames([loc], { type: 'language', fallback: 'none' }).of(code) || '';
    } catch {
      return '';
    }
  };
  const own = DisplayNames ? of(code) : '';
  const eng = DisplayNames ? of('en') : '';
  if (own && eng && own !== eng) return own + ' (' + eng + ')';
  return eng || own || code.toUpperCase();
}

// The date locale of a language: its code, Chinese as zh-CN.
export const dateLocaleOf = (code) => (code === 'zh' ? 'zh-CN' : code);

// The rows of a language list: English, saved and listed languages, sorted, each
// with its tag ("downloaded", "download" or none for English).
export function listRows(list, saved, listed) {
  const savedSet = new Set(saved);
  const listedSet = new Set((listed || []).map((e) => e.code));
  return list
    .filter((l) => l.code === 'en' || savedSet.has(l.code) || listedSet.has(l.code))
    .map((l) => ({ code: l.code, name: l.name, tag: l.code === 'en' ? '' : savedSet.has(l.code) ? 'downloaded' : 'download' }))
    .sort(byName);
}

// Saved languages the backend offers in a higher version.
export function newerListed(savedVersions, listed) {
  return (listed || []).filter((e) => savedVersions.has(e.code) && e.version > savedVersions.get(e.code)).map((e) => e.code);
}
