// Similar Sermons: words, title scores, manuscript shingles and the pairs between
// sermons. Pure; the comparison is a generator that yields often, so the page can run
// it in short slices and drop it at any yield.

export const LEVELS = Object.freeze({
  very: { t: 0.9, m: 0.8 },
  similar: { t: 0.75, m: 0.5 },
  loose: { t: 0.6, m: 0.25 },
});
const CANDIDATE = LEVELS.loose;

const STOP = new Set(('a an and the of to in on for with at by from is are was be as or my our your his her its it this '
  + 'that these those i we you he she they them us me not no but so if then than into onto up out over under about '
  + 'after before again all any').split(' '));
const ROMAN = new Set(['i', 'ii', 'iii', 'iv', 'v', 'vi', 'vii', 'viii', 'ix', 'x']);
// "v" and "x" are also letters and "i" a pronoun: alone they count only after one of these.
const LONE_ROMAN = new Set(['i', 'v', 'x']);
const NUMBERING = new Set(['part', 'book', 'volume', 'vol', 'chapter', 'lesson', 'session', 'week', 'day', 'number']);
const DIGITS = /^[0-9]+$/;
const PLAIN = /^[a-z0-9]+$/;
const MARKS = /\p{M}/gu;
const NOT_WORD = /[^\p{L}\p{N}]/gu;

// One piece of text as a compared word: lower case, compatibility-decomposed, without
// marks or anything that is not a letter or a digit ('' when nothing remains).
export function normWord(piece) {
  const l = piece.toLowerCase();
  if (PLAIN.test(l)) return l;
  return l.normalize('NFKD').replace(MARKS, '').replace(NOT_WORD, '');
}

// Calls fn(word, piece) for every word of a text, in order; piece is its own spelling.
export function eachWord(text, fn) {
  const s = String(text ?? '');
  const n = s.length;
  let i = 0;
  while (i < n) {
    while (i < n && isSpace(s.charCodeAt(i))) i++;
    if (i >= n) break;
    const start = i;
    while (i < n && !isSpace(s.charCodeAt(i))) i++;
    const piece = s.slice(start, i);
    const w = normWord(piece);
    if (w) fn(w, piece);
  }
}

function isSpace(c) {
  if (c === 32 || (c >= 9 && c <= 13)) return true;
  if (c < 128) return false;
  return c === 0xa0 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a) || c === 0x2028 || c === 0x2029
    || c === 0x202f || c === 0x205f || c === 0x3000 || c === 0xfeff || c === 0x85;
}

export function words(text) {
  const out = [];
  eachWord(text, (w) => out.push(w));
  return out;
}

// ---- titles ------------------------------------------------------------------------------

export function titleInfo(title) {
  const ws = words(title);
  const norm = ws.join(' ');
  let sig = ws.filter((w) => !STOP.has(w));
  if (!sig.length) sig = ws;
  const nums = ws.filter((w, i) => DIGITS.test(w)
    || (ROMAN.has(w) && (!LONE_ROMAN.has(w) || (i > 0 && NUMBERING.has(ws[i - 1])))));
  return { norm, sig: [...new Set(sig)].sort(), nums: nums.join(','), hist: histogram(norm) };
}

// Letter counts, for a cheap lower bound of the edit distance before computing it.
function histogram(s) {
  const m = new Map();
  for (const ch of s) m.set(ch, (m.get(ch) || 0) + 1);
  return m;
}

function bagDistance(a, b) {
  let onlyA = 0, onlyB = 0;
  for (const [ch, n] of a) { const k = b.get(ch) || 0; if (n > k) onlyA += n - k; }
  for (const [ch, n] of b) { const k = a.get(ch) || 0; if (n > k) onlyB += n - k; }
  return Math.max(onlyA, onlyB);
}

function jaccard(a, b) {
  let i = 0, j = 0, both = 0;
  while (i < a.length && j < b.length) {
    if (a[i] === b[j]) { both++; i++; j++; } else if (a[i] < b[j]) i++; else j++;
  }
  const either = a.length + b.length - both;
  return either ? both / either : 0;
}

let rowA = new Int32Array(128), rowB = new Int32Array(128);
export function levenshtein(a, b) {
  if (a.length < b.length) [a, b] = [b, a];
  const m = b.length;
  if (rowA.length <= m) { rowA = new Int32Array(m + 1); rowB = new Int32Array(m + 1); }
  let prev = rowA, cur = rowB;
  for (let j = 0; j <= m; j++) prev[j] = j;
  for (let i = 1; i <= a.length; i++) {
    cur[0] = i;
    const ca = a.charCodeAt(i - 1);
    for (let j = 1; j <= m; j++) {
      const sub = prev[j - 1] + (ca === b.charCodeAt(j - 1) ? 0 : 1);
      const del = prev[j] + 1, ins = cur[j - 1] + 1;
      cur[j] = sub < del ? (sub < ins ? sub : ins) : (del < ins ? del : ins);
    }
    [prev, cur] = [cur, prev];
  }
  return prev[m];
}

export const NUMBERED_CAP = 0.74;

// The title score of two titleInfo results. `floor`: a score below it is not needed, so
// the edit distance is skipped when it cannot reach it.
export function titleScore(a, b, floor = 0) {
  if (!a.norm || !b.norm) return 0;
  if (a.norm === b.norm) return 1;
  let score = jaccard(a.sig, b.sig);
  const long = Math.max(a.norm.length, b.norm.length);
  const short = Math.min(a.norm.length, b.norm.length);
  if (short >= 0.6 * long && long <= 90) {
    const best = 1 - bagDistance(a.hist, b.hist) / long;
    if (best > score && best >= floor) {
      const lev = 1 - levenshtein(a.norm, b.norm) / long;
      if (lev > score) score = lev;
    }
  }
  if (a.nums !== b.nums && score > NUMBERED_CAP) score = NUMBERED_CAP;
  return score;
}

export const titleOnlyScore = (x, y) => titleScore(titleInfo(x), titleInfo(y));

// ---- manuscripts ----------------------------------------------------------------------------

export const MIN_WORDS = 60;
export const MIN_SHINGLES = 12;
export const SHINGLE = 6;
const FNV_BASIS = 2166136261;
const FNV_PRIME = 16777619;
const LIST_CAP = 41;
const MAX_SHARED_BY = 40;

export function fnv1a(s) {
  let h = FNV_BASIS;
  for (let i = 0; i < s.length; i++) h = Math.imul(h ^ s.charCodeAt(i), FNV_PRIME);
  return h >>> 0;
}

export function shingleOf(hashes, at) {
  let h = 0;
  for (let k = 0; k < SHINGLE; k++) h = Math.imul(h, FNV_PRIME) ^ hashes[at + k];
  return h >>> 0;
}

export function sampleRate(totalChars) {
  return Math.max(1, Math.ceil(totalChars / 6 / 2500000));
}

// Word hashes of a text, or null when it has too few words to compare.
export function wordHashes(text) {
  const out = [];
  eachWord(text, (w) => out.push(fnv1a(w)));
  return out.length < MIN_WORDS ? null : out;
}

// The distinct sampled shingles of a manuscript, or null when too few are kept.
export function shingleSet(hashes, rate) {
  if (!hashes) return null;
  const set = new Set();
  for (let i = 0; i + SHINGLE <= hashes.length; i++) {
    const v = shingleOf(hashes, i);
    if (rate === 1 || v % rate === 0) set.add(v);
  }
  return set.size < MIN_SHINGLES ? null : set;
}

// Manuscript scores between the given shingle sets (index i of `sets`; null ones are
// skipped). Yields {phase, pct} now and then; returns Map "i,j" (i < j) -> score.
export function* manuscriptPairs(sets, minScore = CANDIDATE.m) {
  const index = new Map();
  const n = sets.length;
  for (let i = 0; i < n; i++) {
    const set = sets[i];
    if (set) {
      for (const v of set) {
        const list = index.get(v);
        if (!list) index.set(v, [i]);
        else if (list.length < LIST_CAP) list.push(i);
      }
    }
    if ((i & 15) === 15) yield { phase: 'index', pct: Math.round(((i + 1) / n) * 50) };
  }
  const shared = new Map();
  let k = 0;
  const total = index.size || 1;
  for (const list of index.values()) {
    const len = list.length;
    if (len >= 2 && len <= MAX_SHARED_BY) {
      for (let a = 0; a < len; a++) {
        for (let b = a + 1; b < len; b++) {
          const key = list[a] * n + list[b];
          shared.set(key, (shared.get(key) || 0) + 1);
        }
      }
    }
    if ((++k & 8191) === 0) yield { phase: 'count', pct: 50 + Math.round((k / total) * 50) };
  }
  const out = new Map();
  k = 0;
  for (const [key, c] of shared) {
    const i = Math.floor(key / n), j = key % n;
    const score = c / Math.min(sets[i].size, sets[j].size);
    if (score >= minScore) out.set(i + ',' + j, score);
    if ((++k & 65535) === 0) yield { phase: 'count', pct: 100 };
  }
  return out;
}

// The longest run of consecutive shingles of text a that also occur in text b, as a's
// own words: at most `max` words, " …" when cut. '' when they share no shingle.
export function sharedWording(a, b, max = 40) {
  const pa = [], ha = [], hb = [];
  eachWord(a, (w, piece) => { ha.push(fnv1a(w)); pa.push(piece); });
  eachWord(b, (w) => hb.push(fnv1a(w)));
  const inB = new Set();
  for (let i = 0; i + SHINGLE <= hb.length; i++) inB.add(shingleOf(hb, i));
  let best = 0, bestAt = -1, run = 0;
  for (let i = 0; i + SHINGLE <= ha.length; i++) {
    if (inB.has(shingleOf(ha, i))) {
      run++;
      if (run > best) { best = run; bestAt = i - run + 1; }
    } else run = 0;
  }
  if (bestAt < 0) return '';
  const count = best + SHINGLE - 1;
  const shown = pa.slice(bestAt, bestAt + Math.min(count, max)).join(' ');
  return count > max ? shown + ' …' : shown;
}

// ---- pairs ----------------------------------------------------------------------------------

export function strengthOf(p) {
  const t = p.t ?? -1, m = p.m ?? -1;
  if (t >= LEVELS.very.t || m >= LEVELS.very.m) return 'Very similar';
  if (t >= LEVELS.similar.t || m >= LEVELS.similar.m) return 'Similar';
  return 'Possibly related';
}

const low = (s) => String(s ?? '').toLowerCase();

// The pairs shown for a level and a search text, best first. pairs: [{a, b, t, m}] with
// a and b sermons; t and m undefined when not compared.
export function shownPairs(pairs, level, search) {
  const lv = LEVELS[level] || LEVELS.similar;
  const q = low(search).trim();
  const best = (p) => Math.max(p.t ?? 0, p.m ?? 0);
  return pairs
    .filter((p) => (p.t !== undefined && p.t >= lv.t) || (p.m !== undefined && p.m >= lv.m))
    .filter((p) => !q || low([p.a.title, p.a.scripture, p.b.title, p.b.scripture].join('\n')).includes(q))
    .sort((x, y) => best(y) - best(x));
}

export function pairTags(p) {
  const tags = [strengthOf(p)];
  if (p.t !== undefined && p.t >= 0.5) tags.push('Title ' + Math.round(p.t * 100) + '%');
  if (p.m !== undefined && p.m >= 0.25) tags.push('Text ' + Math.round(p.m * 100) + '%');
  return tags;
}

// The whole comparison. sermons: the library's list; mode "both", "titles" or "texts";
// readTexts: async () => Map of sermon id -> plain text (throws or gives null when the
// manuscripts cannot be read). Yields progress {line, pct}; returns
// {pairs, base: {n, m, unread}}. Every yield is a place where the caller may stop.
export async function* comparison(sermons, mode, readTexts) {
  const list = (Array.isArray(sermons) ? sermons : []).filter((s) => s && s.id);
  const n = list.length;
  const byKey = new Map();
  const pairOf = (i, j) => {
    const key = i * n + j;
    let p = byKey.get(key);
    if (!p) { p = { a: list[i], b: list[j] }; byKey.set(key, p); }
    return p;
  };
  const titles = mode !== 'texts';
  const texts = mode !== 'titles';
  let infos = null;
  if (titles) {
    infos = list.map((s) => titleInfo(s.title));
    let work = 0;
    for (let i = 0; i < n; i++) {
      const ai = infos[i];
      for (let j = i + 1; j < n; j++) {
        const t = titleScore(ai, infos[j], CANDIDATE.t);
        if (t >= CANDIDATE.t) pairOf(i, j).t = t;
      }
      work += n - i;
      if (work > 2000 || i === n - 1) {
        work = 0;
        yield { line: 'Comparing titles…', pct: Math.round((1 - ((n - i - 1) * (n - i - 1)) / (n * n || 1)) * 100) };
      }
    }
  }
  const base = { n, m: 0, unread: false };
  if (texts) {
    yield { line: 'Reading manuscripts…' };
    let map = null;
    try { map = await readTexts(); } catch { map = null; }
    if (!(map instanceof Map)) {
      base.unread = true;
    } else {
      let chars = 0;
      const raw = list.map((s) => {
        const t = map.get(s.id);
        if (typeof t !== 'string') return '';
        chars += t.length;
        return t;
      });
      const rate = sampleRate(chars);
      const sets = new Array(n).fill(null);
      let done = 0;
      for (let i = 0; i < n; i++) {
        if (raw[i]) sets[i] = shingleSet(wordHashes(raw[i]), rate);
        done += raw[i].length + 200;
        if (done > 200000 || i === n - 1) {
          done = 0;
          yield { line: 'Reading manuscripts…', pct: Math.round(((i + 1) / n) * 100) };
        }
      }
      base.m = sets.filter(Boolean).length;
      const job = manuscriptPairs(sets);
      let r = job.next();
      while (!r.done) {
        yield { line: 'Comparing manuscripts…', pct: r.value.pct };
        r = job.next();
      }
      for (const [k, m] of r.value) {
        const [i, j] = k.split(',').map(Number);
        const p = pairOf(i, j);
        p.m = m;
        if (titles && p.t === undefined) p.t = titleScore(infos[i], infos[j]);
      }
    }
  }
  return { pairs: [...byKey.values()], base };
}

// "{n} sermons", with the manuscripts part when they were compared.
export function baseText(base, texts) {
  let s = base.n + (base.n === 1 ? ' sermon' : ' sermons');
  if (texts) s += base.unread ? ' (manuscripts could not be read)' : `, ${base.m} with a manuscript to compare`;
  return s;
}

export function subtitle(count, base, texts) {
  const b = baseText(base, texts);
  if (!count) return `Nothing found among ${b}. Try “Loosely similar” to widen the search.`;
  return `${count} ${count === 1 ? 'pair' : 'pairs'} found among ${b}. Click a sermon to open it.`;
}
