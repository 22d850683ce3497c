// The content scanner: offensive wording, dangerous HTML, links and computer code in
// a text that is about to be shared or taken in. Pure: storage and fetch are handed
// in, so Node tests drive it. Every pass is linear in the text, and the text is cut
// to MAX_TEXT first.

import * as L from './scan-lists.js';

export const KEY = 'sermon_scan_rules_v1';
export const REMOTE_KEY = 'sermon_scan_remote_v1';
export const MAX_TEXT = 2000000;
const REMOTE_MAX = 5000;
const REMOTE_TERM = 60;

const BLOCK_WORD_REASON = 'High-severity profanity, slur or explicit term';
const WARN_WORD_REASON = 'Borderline term - review it in context';

// ---- normalisation ---------------------------------------------------------------

const INVISIBLE = /[\u00AD\u200B-\u200F\u2060\uFEFF]/;
// Look-alike spellings, by character code: @ $ 0 1 3 4 5 7.
const LEET = new Map([[64, 97], [36, 115], [48, 111], [49, 105], [51, 101], [52, 97], [53, 115], [55, 116]]);
const BANG = 33;
const isLetterCode = (c) => c >= 97 && c <= 122;
const isAlnumCode = (c) => isLetterCode(c) || (c >= 48 && c <= 57);
const isRunCode = (c) => isAlnumCode(c) || c === 64 || c === 36 || c === BANG;

// text -> {text, map}: map[i] is the index in the original text where normalised
// character i came from (map[text.length] is the original length). Works on UTF-16
// code units in flat arrays: this runs on every character of a 2 MB text.
export function normalizeWithMap(input) {
  const src = String(input ?? '');
  const n = src.length;
  let codes = new Uint16Array(n + 16);
  let from = new Int32Array(n + 16);
  let len = 0;
  for (let i = 0; i < n;) {
    const c = src.charCodeAt(i);
    if (c < 128) {
      codes[len] = c >= 65 && c <= 90 ? c + 32 : c;
      from[len++] = i++;
      continue;
    }
    const cp = src.codePointAt(i);
    const ch = String.fromCodePoint(cp);
    const at = i;
    i += ch.length;
    if (INVISIBLE.test(ch)) continue;
    const d = ch.normalize('NFKD').toLowerCase();
    if (len + d.length > codes.length) {
      // a decomposition longer than its source: room to spare
      const c2 = new Uint16Array(codes.length * 2 + d.length); c2.set(codes); codes = c2;
      const f2 = new Int32Array(from.length * 2 + d.length); f2.set(from); from = f2;
    }
    for (let k = 0; k < d.length; k++) {
      const dc = d.charCodeAt(k);
      if (dc >= 0x300 && dc <= 0x36f) continue;
      codes[len] = dc;
      from[len++] = at;
    }
  }
  // digit and symbol spellings, inside runs that hold a letter
  for (let s = 0; s < len;) {
    if (!isRunCode(codes[s])) { s++; continue; }
    let e = s;
    let letter = false;
    while (e < len && isRunCode(codes[e])) { if (isLetterCode(codes[e])) letter = true; e++; }
    if (letter) {
      for (let k = s; k < e; k++) {
        const c = codes[k];
        if (c === BANG) {
          if (k > s && k + 1 < e && isAlnumCode(codes[k - 1]) && isAlnumCode(codes[k + 1])) codes[k] = 105;
        } else if (LEET.has(c)) {
          codes[k] = LEET.get(c);
        }
      }
    }
    s = e;
  }
  // runs of three or more equal characters become two
  const map = new Int32Array(len + 1);
  let m = 0;
  for (let k = 0; k < len; k++) {
    if (m >= 2 && codes[m - 1] === codes[k] && codes[m - 2] === codes[k]) continue;
    codes[m] = codes[k];
    map[m++] = from[k];
  }
  map[m] = n;
  const parts = [];
  for (let k = 0; k < m; k += 8192) parts.push(String.fromCharCode.apply(null, codes.subarray(k, Math.min(m, k + 8192))));
  return { text: parts.join(''), map: map.subarray(0, m + 1) };
}

export const normalize = (s) => normalizeWithMap(s).text;

// ---- rules -----------------------------------------------------------------------

const LISTS = ['blockWords', 'blockPhrases', 'warnWords', 'warnPhrases', 'allow', 'trustedDomains', 'blockedDomains'];
const SWITCHES = ['warnUntrustedLinks', 'blockAllLinks', 'maskWarn'];

export function defaults() {
  return {
    v: 1,
    block: { words: [...L.BLOCK_WORDS], phrases: [...L.BLOCK_PHRASES] },
    warn: { words: [...L.WARN_WORDS], phrases: [...L.WARN_PHRASES] },
    allow: [],
    trustedDomains: [...L.TRUSTED_DOMAINS],
    blockedDomains: [],
    warnUntrustedLinks: true,
    blockAllLinks: false,
    maskWarn: false,
    useDefaults: true,
  };
}

const arr = (v) => (Array.isArray(v) ? v : []);
const sub = (o, a, b) => (o && typeof o === 'object' && o[a] && typeof o[a] === 'object' ? o[a][b] : undefined);

// A layer in the stored shape ({block: {words, phrases}, ...}) as flat lists.
function flat(layer) {
  const l = layer && typeof layer === 'object' ? layer : {};
  return {
    blockWords: arr(sub(l, 'block', 'words')), blockPhrases: arr(sub(l, 'block', 'phrases')),
    warnWords: arr(sub(l, 'warn', 'words')), warnPhrases: arr(sub(l, 'warn', 'phrases')),
    allow: arr(l.allow), trustedDomains: arr(l.trustedDomains), blockedDomains: arr(l.blockedDomains),
  };
}

function addTo(list, items) {
  const seen = new Set(list);
  for (const x of items) {
    if (typeof x !== 'string') continue;
    const t = x.trim().toLowerCase();
    if (t && !seen.has(t)) { seen.add(t); list.push(t); }
  }
}

// Lays the layers over each other: lists add up, useDefaults false empties them
// first, switches replace.
export function layer(...layers) {
  const r = { warnUntrustedLinks: true, blockAllLinks: false, maskWarn: false };
  for (const k of LISTS) r[k] = [];
  for (const l of layers) {
    if (!l || typeof l !== 'object') continue;
    if (l.useDefaults === false) for (const k of LISTS) r[k] = [];
    const f = flat(l);
    for (const k of LISTS) addTo(r[k], f[k]);
    for (const k of SWITCHES) if (typeof l[k] === 'boolean') r[k] = l[k];
  }
  return r;
}

// Back to the stored shape.
export function shaped(r) {
  return {
    v: 1,
    block: { words: r.blockWords.slice(), phrases: r.blockPhrases.slice() },
    warn: { words: r.warnWords.slice(), phrases: r.warnPhrases.slice() },
    allow: r.allow.slice(), trustedDomains: r.trustedDomains.slice(), blockedDomains: r.blockedDomains.slice(),
    warnUntrustedLinks: r.warnUntrustedLinks, blockAllLinks: r.blockAllLinks, maskWarn: r.maskWarn,
  };
}

// A service list: only additions (block and warn words and phrases, blocked
// domains), each term cut and cleaned, so a wrong list can never weaken the check.
export function cleanRemote(list) {
  if (!list || typeof list !== 'object' || Array.isArray(list)) return null;
  const pick = (v) => {
    if (v === undefined) return [];
    if (!Array.isArray(v)) return null;
    const out = [];
    for (const x of v) {
      if (out.length === REMOTE_MAX) break;
      if (typeof x !== 'string') continue;
      const t = x.trim().toLowerCase().slice(0, REMOTE_TERM).trim();
      if (t && !/[<>{}]/.test(t) && !out.includes(t)) out.push(t);
    }
    return out;
  };
  const r = {
    block: { words: pick(sub(list, 'block', 'words')), phrases: pick(sub(list, 'block', 'phrases')) },
    warn: { words: pick(sub(list, 'warn', 'words')), phrases: pick(sub(list, 'warn', 'phrases')) },
    blockedDomains: pick(list.blockedDomains),
  };
  if ([r.block.words, r.block.phrases, r.warn.words, r.warn.phrases, r.blockedDomains].some((x) => x === null)) return null;
  return r;
}

// ---- word matching ---------------------------------------------------------------

const ENDINGS = '(?:s|es|ed|er|ers|ing|in|y)?';
const VOWELS = 'aeiou';
const reEsc = (s) => s.replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&');

// One word of a term as a pattern: each run of a letter matches at least as many.
function wordPattern(word, starVowels) {
  let p = '';
  for (let i = 0; i < word.length;) {
    let j = i;
    while (j < word.length && word[j] === word[i]) j++;
    const c = word[i];
    const n = j - i;
    if (c >= 'a' && c <= 'z') {
      const cls = starVowels && VOWELS.includes(c) ? `[${c}*]` : c;
      p += n === 1 ? cls + '+' : `${cls}{${n},}`;
    } else {
      p += reEsc(c.repeat(n));
    }
    i = j;
  }
  return p;
}

function termPattern(term) {
  let t = term;
  const starred = t.endsWith('*');
  if (starred) t = t.slice(0, -1);
  const words = normalize(t).split(/\s+/).filter(Boolean);
  if (!words.length) return null;
  const letters = words.join('').replace(/[^a-z]/g, '').length;
  let p = words.map((w) => wordPattern(w, letters >= 4)).join('\\s+');
  if (starred) p += ENDINGS;
  return p;
}

function allowed(term, allow) {
  for (const a of allow) {
    if (a.endsWith('*') ? term.startsWith(a.slice(0, -1)) : term === a) return true;
  }
  return false;
}

// One pattern per tier: the terms as alternatives, each in its own group.
const patternCache = new Map();
function tierMatcher(terms) {
  const key = terms.join('\n');
  if (patternCache.has(key)) return patternCache.get(key);
  const names = [];
  const parts = [];
  for (const t of terms) {
    const p = termPattern(t);
    if (!p) continue;
    names.push(normalize(t.replace(/\*$/, '')).trim());
    parts.push('(' + p + ')');
  }
  const m = parts.length ? { re: new RegExp('(?<![a-z0-9])(?:' + parts.join('|') + ')(?![a-z0-9])', 'g'), names } : null;
  if (patternCache.size > 20) patternCache.clear();
  patternCache.set(key, m);
  return m;
}

function matchTier(norm, terms, onMatch) {
  const m = tierMatcher(terms);
  if (!m) return;
  m.re.lastIndex = 0;
  let x;
  while ((x = m.re.exec(norm)) !== null) {
    let g = 1;
    while (g < x.length && x[g] === undefined) g++;
    onMatch(m.names[g - 1], x.index, x.index + x[0].length);
    if (x[0].length === 0) m.re.lastIndex++;
  }
}

// ---- HTML checks -----------------------------------------------------------------

const DANGER_TAGS = ['script', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet'];
const DANGER_TAG = /<\s*\/?\s*(script|iframe|frameset|frame|object|embed|applet)(?![a-z0-9-])/gi;
const SUSPECT_TAG = /<\s*(form|meta|link|base|style|svg|math)(?![a-z0-9-])/gi;
const FULL_TAG = /<\s*\/?[a-z][^<>]*>/gi;
const HANDLER = /(?:^|[\s"'/])(on[a-z]{2,})\s*=/gi;
const URL_ATTR = /(?:^|[\s"'/])(href|src|action|formaction|xlink:href|poster|background|data)\s*=\s*("[^"]*"?|'[^']*'?|[^\s>]*)/gi;
const BAD_URL = /^(?:javascript:|vbscript:|data:text\/html)/;

const urlValue = (v) => v.replace(/^["']|["']$/g, '').replace(/[\s\u0000-\u001f]/g, '').toLowerCase();

function htmlFindings(text, add) {
  for (const m of text.matchAll(DANGER_TAG)) add('block', '<' + m[1].toLowerCase() + '>', `Dangerous HTML tag <${m[1].toLowerCase()}>`, 'code');
  for (const m of text.matchAll(SUSPECT_TAG)) add('warn', '<' + m[1].toLowerCase() + '>', `Suspicious HTML tag <${m[1].toLowerCase()}>`, 'code');
  for (const t of text.matchAll(FULL_TAG)) {
    const tag = t[0];
    for (const a of tag.matchAll(HANDLER)) {
      const name = a[1].toLowerCase();
      add('block', name + '=', `Inline event handler attribute (${name}=) can run script`, 'code');
    }
    for (const a of tag.matchAll(URL_ATTR)) {
      if (BAD_URL.test(urlValue(a[2]))) {
        const name = a[1].toLowerCase();
        add('block', name, `Script/HTML data URL in ${name} attribute`, 'code');
      }
    }
  }
}

// ---- links -----------------------------------------------------------------------

const ENDS = L.LINK_ENDINGS.join('|');
const ENDS_UP = L.LINK_ENDINGS.map((e) => e.toUpperCase()).join('|');
const LINK_FORMS = [
  /(?:https?|hxxps?|ftp):\/\/[^\s<>"'`]+/gi,
  /h\s+t\s+t\s+p(?:\s*s)?\s*:\s*\/\s*\/\s*[^\s<>"'`]*/gi,
  /\bwww\s*\.\s*[a-z0-9-]+(?:\.[a-z0-9-]+)*(?:\/[^\s<>"'`]*)?/gi,
  new RegExp(`(?<![@\\w.\\-])(?:[A-Za-z0-9-]+\\.)+(?:${ENDS})(?![A-Za-z0-9-])(?:/[^\\s<>"'\`]*)?`, 'g'),
  new RegExp(`(?<![@\\w.\\-])(?:[A-Za-z0-9-]+\\.)+(?:${ENDS_UP})(?![A-Za-z0-9-])(?:/[^\\s<>"'\`]*)?`, 'g'),
  new RegExp(`\\b[a-z0-9-]{2,}\\s*(?:\\s+dot\\s+|\\[\\s*(?:\\.|dot)\\s*\\]|\\(\\s*(?:\\.|dot)\\s*\\)|\\{\\s*(?:\\.|dot)\\s*\\})\\s*(?:${ENDS})\\b`, 'gi'),
];
const TRAIL = /[.,;:!?)\]]+$/;

// Up to 20 distinct links, each form in turn; a found link is blanked so a later
// form does not find part of it again.
export function findLinks(text) {
  let work = String(text ?? '').slice(0, MAX_TEXT);
  const out = [];
  for (const re of LINK_FORMS) {
    re.lastIndex = 0;
    const found = [];
    for (const m of work.matchAll(re)) {
      const link = m[0].replace(TRAIL, '');
      if (!link) continue;
      found.push([m.index, m[0].length]);
      if (!out.includes(link) && out.length < 20) out.push(link);
    }
    if (out.length >= 20) break;
    if (found.length) {
      const parts = [];
      let at = 0;
      for (const [i, n] of found) { parts.push(work.slice(at, i), ' '.repeat(n)); at = i + n; }
      parts.push(work.slice(at));
      work = parts.join('');
    }
  }
  return out;
}

function hostOf(link) {
  let s = link.trim();
  const scheme = /^https?:\/\//i.exec(s);
  if (scheme) s = s.slice(scheme[0].length);
  else if (!/^www\s*\./i.test(s)) return null;
  s = s.replace(/\s+/g, '');
  const auth = s.split(/[/?#]/)[0];
  const at = auth.lastIndexOf('@');
  const hostPort = at >= 0 ? auth.slice(at + 1) : auth;
  const host = hostPort.startsWith('[') ? hostPort.slice(0, hostPort.indexOf(']') + 1) : hostPort.split(':')[0];
  return { host: host.toLowerCase().replace(/\.$/, ''), creds: at >= 0 };
}

const under = (host, domain) => host === domain || host.endsWith('.' + domain);

function linkReasons(info, r) {
  const { host, creds } = info;
  const why = [];
  if (creds) why.push('link contains embedded credentials (user@host)');
  if (/^\d{1,3}(?:\.\d{1,3}){3}$/.test(host) || host.startsWith('[')) why.push('link points to a raw IP address');
  if (host.includes('xn--')) why.push('link uses a punycode (look-alike) domain');
  if (L.SHORTENERS.some((d) => under(host, d))) why.push('shortened link hides its destination');
  const end = host.slice(host.lastIndexOf('.') + 1);
  if (L.ABUSE_ENDINGS.includes(end)) why.push(`link uses a high-abuse domain ending (.${end})`);
  if (!why.length && r.warnUntrustedLinks && !r.trustedDomains.some((d) => under(host, d))) why.push('external link to an untrusted domain');
  return why;
}

// ---- code and hidden files -------------------------------------------------------

const CODE_BLOCK = [
  ['Encoded program or archive file (base64)', /(?:TVqQ|TVpQ|TVoA|TVqA|f0VMR|UEsDB|UEsFB|N3q8ryc|UmFyIRoH|yv66vg|0M8R4KGxGuE)[A-Za-z0-9+/]{60}/],
  ['Encoded program file (hex)', /4d5a(?:90|50|00)00[0-9a-f]{40}/i],
  ['Embedded file or script (data: link)', /data:\s*(?:application\/[a-z0-9.+-]+|text\/html|text\/javascript|image\/svg\+xml)/i],
  ['Script link (javascript:)', /(?:^|[\s"'`([{=<>])(?:javascript|vbscript|livescript)\s*:/i],
  ['Encoded PowerShell command', /powershell[^\n]{0,400}?\s[-/]e(?:c|nc|nco|ncod|ncode|ncoded|ncodedcommand)?\s+[A-Za-z0-9+/=]{20}/i],
  ['PowerShell download-and-run command', /(?:\biex\b|invoke-expression)[^\n]{0,200}?(?:downloadstring|downloadfile|invoke-webrequest|\biwr\b|new-object)/i],
  ['Command that downloads or decodes a file', /\bcertutil(?:\.exe)?\b[^\n]{0,200}?[-/](?:urlcache|decode)/i],
  ['Windows command that runs a program', /\b(?:mshta|rundll32|regsvr32)(?:\.exe)?\s+["']?[^\s"']/i],
  ['Script that runs programs', /wscript\.shell|shell\.application/i],
  ['Command that downloads and runs a script', /\b(?:curl|wget)\b[^\n|]{0,300}\|\s*(?:sudo\s+)?(?:ba|z|da|k)?sh\b/i],
];
const CODE_WARN = [
  ['Looks like JavaScript code', /\beval\s*\(|\bnew\s+Function\s*\(|document\.(?:cookie|write)|String\.fromCharCode|\batob\s*\(/],
  ['Looks like program or command code', /<\?php|\bcmd(?:\.exe)?\s+\/[ck]\b/i],
  ['Hidden text-direction override characters (can disguise text)', /[\u202D\u202E]/],
];

// 800 or more base64 characters in a row, counted in one pass.
function longBase64(text) {
  let run = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    const b64 = (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || (c >= 48 && c <= 57) || c === 43 || c === 47;
    run = b64 ? run + 1 : 0;
    if (run >= 800) return true;
  }
  return false;
}

// ---- sanitised text --------------------------------------------------------------

function sanitize(text, masks) {
  let s = text;
  if (masks.length) {
    const chars = s.split('');
    for (const [a, b] of masks) for (let i = a; i < b && i < chars.length; i++) if (!/\s/.test(chars[i])) chars[i] = '*';
    s = chars.join('');
  }
  // dangerous elements with their content; a missing end removes the tag alone
  const low = s.toLowerCase();
  const parts = [];
  let at = 0;
  const open = /<\s*(script|iframe|frameset|frame|object|embed|applet)(?![a-z0-9-])[^>]*>?/gi;
  let m;
  while ((m = open.exec(s)) !== null) {
    parts.push(s.slice(at, m.index));
    const close = low.indexOf('</' + m[1].toLowerCase(), m.index + m[0].length);
    if (close < 0) { at = m.index + m[0].length; continue; }
    const gt = low.indexOf('>', close);
    at = gt < 0 ? s.length : gt + 1;
    open.lastIndex = at;
  }
  parts.push(s.slice(at));
  s = parts.join('').replace(DANGER_TAG, '').replace(/<\s*\/?\s*(?:script|iframe|frameset|frame|object|embed|applet)[^>]*>/gi, '');
  return s.replace(FULL_TAG, (tag) => tag
    .replace(/(\s|["'/])on[a-z]{2,}\s*=\s*(?:"[^"]*"?|'[^']*'?|[^\s>]*)/gi, '$1')
    .replace(URL_ATTR, (all, name, val) => (BAD_URL.test(urlValue(val)) ? all.slice(0, all.length - val.length) + '"#"' : all)));
}

// ---- the scan ----------------------------------------------------------------------

export function scan(input, r) {
  const raw = String(input ?? '');
  const text = raw.length > MAX_TEXT ? raw.slice(0, MAX_TEXT) : raw;
  const flags = new Map();
  const add = (tier, term, reason, kind, n = 1) => {
    const key = tier + '\u0000' + term + '\u0000' + reason;
    const f = flags.get(key);
    if (f) f.count += n;
    else flags.set(key, kind ? { term, tier, reason, count: n, kind } : { term, tier, reason, count: n });
  };
  if (raw.length > MAX_TEXT) add('block', 'size', 'Text is too large to share safely', 'code');

  const { text: norm, map } = normalizeWithMap(text);
  const masks = [];
  const allow = r.allow;
  const keep = (list) => list.filter((t) => !allowed(t.replace(/\*$/, ''), allow) && !allowed(t, allow));
  matchTier(norm, keep([...r.blockWords, ...r.blockPhrases]), (term, a, b) => {
    add('block', term, BLOCK_WORD_REASON);
    masks.push([map[a], map[b]]);
  });
  matchTier(norm, keep([...r.warnWords, ...r.warnPhrases]), (term, a, b) => {
    add('warn', term, WARN_WORD_REASON);
    if (r.maskWarn) masks.push([map[a], map[b]]);
  });

  htmlFindings(text, add);

  const links = findLinks(text);
  if (r.blockAllLinks) {
    for (const l of links) add('block', l.slice(0, 60), 'Links are not allowed in shared items', 'link');
  } else {
    const seen = new Set();
    for (const l of links) {
      const info = hostOf(l);
      if (!info || !info.host || seen.has(info.host)) continue;
      seen.add(info.host);
      if (r.blockedDomains.some((d) => under(info.host, d))) { add('block', info.host, 'Link to a blocked domain'); continue; }
      const why = linkReasons(info, r);
      if (why.length) add('warn', info.host, 'Suspicious link: ' + why.join('; '));
    }
  }

  for (const [reason, re] of CODE_BLOCK) if (re.test(text)) add('block', reason, reason, 'code');
  for (const [reason, re] of CODE_WARN) if (re.test(text)) add('warn', reason, reason, 'code');
  if (longBase64(text)) add('warn', 'Long block of encoded data', 'Long block of encoded data', 'code');

  const list = [...flags.values()];
  const status = list.some((f) => f.tier === 'block') ? 'blocked' : list.length ? 'warn' : 'clean';
  return { status, flags: list, sanitizedText: sanitize(text, masks) };
}

export { DANGER_TAGS };

// ---- the page-wide function with its administration ----------------------------------

// storage: () => a localStorage-like object (may throw when storage is blocked);
// fetchFn: the page's fetch, for refreshRemote.
export function createScanner({ storage = () => null, fetchFn = null, now = () => Date.now() } = {}) {
  let memOverrides = null; // overrides kept here when storage is blocked
  let source = '';
  const read = (key) => {
    try {
      const ls = storage();
      const t = ls ? ls.getItem(key) : null;
      if (!t) return null;
      const v = JSON.parse(t);
      return v && typeof v === 'object' && !Array.isArray(v) ? v : null;
    } catch {
      return null;
    }
  };
  const write = (key, value) => {
    try {
      const ls = storage();
      if (!ls) return false;
      if (value === null) ls.removeItem(key);
      else ls.setItem(key, JSON.stringify(value));
      return true;
    } catch {
      return false;
    }
  };
  const overrides = () => memOverrides || read(KEY);
  const remote = () => {
    const r = read(REMOTE_KEY);
    return r ? cleanRemote(r) : null;
  };
  const inForce = (call) => layer(defaults(), remote(), overrides(), call);

  function setRules(rules) {
    const r = rules && typeof rules === 'object' ? rules : {};
    const merged = shaped(layer(overrides() || { useDefaults: true }, r));
    delete merged.blockAllLinks;
    if (r.useDefaults === false) merged.useDefaults = false;
    else if (overrides() && overrides().useDefaults === false) merged.useDefaults = false;
    if (!write(KEY, merged)) memOverrides = merged;
    else memOverrides = null;
    return shaped(inForce());
  }

  function scanSermonContent(text, rules) {
    const call = rules && typeof rules === 'object' ? rules : null;
    if (call && call.persist === true) setRules(call);
    return scan(text, inForce(call));
  }

  function applyRemoteRules(list) {
    const clean = cleanRemote(list);
    if (!clean) return { ok: false, error: 'bad-list' };
    const stored = { v: 1, ...clean, at: now() };
    if (!write(REMOTE_KEY, stored)) return { ok: false, error: 'storage' };
    return { ok: true, words: clean.block.words.length + clean.warn.words.length, phrases: clean.block.phrases.length + clean.warn.phrases.length };
  }

  return Object.assign(scanSermonContent, {
    getRules: () => shaped(inForce()),
    setRules,
    resetRules: () => { memOverrides = null; write(KEY, null); return shaped(inForce()); },
    normalize,
    defaults,
    KEY,
    REMOTE_KEY,
    findLinks,
    applyRemoteRules,
    remoteInfo: () => {
      const r = read(REMOTE_KEY);
      const c = r ? cleanRemote(r) : null;
      if (!c) return { present: false, source };
      return {
        present: true, source, at: Number(r.at) || 0,
        words: c.block.words.length + c.warn.words.length, phrases: c.block.phrases.length + c.warn.phrases.length,
        blockedDomains: c.blockedDomains.length,
      };
    },
    clearRemoteRules: () => write(REMOTE_KEY, null),
    setRemoteSource: (url) => { source = typeof url === 'string' ? url.trim() : ''; return source; },
    refreshRemote: async () => {
      if (!source || typeof fetchFn !== 'function') {
        return { ok: false, stub: true, error: 'no-source', message: 'The online word list is not connected yet.' };
      }
      let data;
      try {
        const res = await fetchFn(source, { headers: { accept: 'application/json' }, credentials: 'omit', cache: 'no-store', signal: AbortSignal.timeout(15000) });
        if (!res.ok) return { ok: false, error: 'status', status: res.status };
        data = JSON.parse(await res.text());
      } catch {
        return { ok: false, error: 'network' };
      }
      return applyRemoteRules(data);
    },
    exportRules: () => {
      const r = shaped(inForce());
      delete r.v;
      return { v: 1, app: 'qvx-scan-rules', exportedAt: new Date(now()).toISOString(), ...r };
    },
  });
}
