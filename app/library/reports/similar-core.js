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

// ids: word -> number, shared by the titles compared together, so the sets compare as numbers.
export function titleInfo(title, ids = new Map()) {
  const ws = words(title);
  const norm = ws.join(' ');
  let sig = ws.filter((w) => !STOP.has(w));
  if (!sig.length) sig = ws;
  const nums = ws.filter((w, i) => DIGITS.test(w)
    || (ROMAN.has(w) && (!LONE_ROMAN.has(w) || (i > 0 && NUMBERING.has(ws[i - 1])))));
  const idOf = (w) => {
    let id = ids.get(w);
    if (id === undefined) { id = ids.size; ids.set(w, id); }
    return id;
  };
  return {
    norm, sig: [...new Set(sig.map(idOf))].sort((x, y) => x - y), nums: nums.join(','), hist: histogram(norm), peq: peqOf(norm),
  };
}

// Character counts in 32 buckets: their difference is a lower bound of the edit
// distance (merged buckets can only hide differences), cheap enough for every pair.
function histogram(s) {
  const m = new Int16Array(32);
  for (let i = 0; i < s.length; i++) m[s.charCodeAt(i) & 31]++;
  return m;
}

// Stops counting once the distance passes max: both sums only grow.
function bagDistance(a, b, max) {
  let onlyA = 0, onlyB = 0;
  for (let i = 0; i < 32; i++) {
    const d = a[i] - b[i];
    if (d > 0) { onlyA += d; if (onlyA > max) return onlyA; } else if (d < 0) { onlyB -= d; if (onlyB > max) return onlyB; }
  }
  return onlyA > onlyB ? onlyA : onlyB;
}

function jaccard(a, b) {
  let i = 0, j = 0, both = 0;
  while (i < a.length && j < b.length) {
    if (a[i] === b[j]) { both++; i++; j++; } else if (a[i] < b[j]) i++; else j++;
  }
  const either = a.length + b.length - both;
  return either ? both / either : 0;
}

// The edit distance of two texts, bit-parallel (Myers, in 32-row blocks as Hyyrö
// describes): one pass over b per block of a, fast enough for every pair of titles.
// pa: peqOf(a), built once per title.
// Rows of each character: a flat table for ASCII, a map for the rest.
export function peqOf(a) {
  const blocks = Math.ceil(a.length / 32);
  const ascii = new Int32Array(128 * blocks);
  const other = new Map();
  for (let i = 0; i < a.length; i++) {
    const c = a.charCodeAt(i);
    const bit = 1 << (i & 31);
    if (c < 128) ascii[c * blocks + (i >> 5)] |= bit;
    else {
      let v = other.get(c);
      if (!v) { v = new Int32Array(blocks); other.set(c, v); }
      v[i >> 5] |= bit;
    }
  }
  return { ascii, other, blocks, m: a.length };
}

const NONE = new Int32Array(0);
let P = new Int32Array(8), M = new Int32Array(8);

export function levenshtein(a, b, pa = peqOf(a)) {
  const { ascii, other, blocks, m } = pa;
  if (!m) return b.length;
  if (!b.length) return m;
  if (P.length < blocks) { P = new Int32Array(blocks); M = new Int32Array(blocks); }
  P.fill(-1, 0, blocks);
  M.fill(0, 0, blocks);
  const last = 1 << ((m - 1) & 31);
  let score = m;
  for (let j = 0; j < b.length; j++) {
    const c = b.charCodeAt(j);
    let eq = ascii, at = c * blocks;
    if (c >= 128) { eq = other.get(c) || NONE; at = 0; }
    let hin = 1;
    for (let k = 0; k < blocks; k++) {
      const pv = P[k], mv = M[k];
      let e = eq === NONE ? 0 : eq[at + k];
      const xv = e | mv;
      if (hin < 0) e |= 1;
      const xh = ((((e & pv) >>> 0) + (pv >>> 0)) ^ pv) | e;
      let ph = mv | ~(xh | pv);
      let mh = pv & xh;
      const high = k === blocks - 1 ? last : 0x80000000 | 0;
      const hout = ph & high ? 1 : mh & high ? -1 : 0;
      ph <<= 1;
      mh <<= 1;
      if (hin < 0) mh |= 1; else if (hin > 0) ph |= 1;
      P[k] = mh | ~(xv | ph);
      M[k] = ph & xv;
      hin = hout;
    }
    score += hin;
  }
  return score;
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
    const need = Math.max(score, floor);
    // the edit distance that would still beat `need`
    const max = Math.floor((1 - need) * long + 1e-9);
    if (bagDistance(a.hist, b.hist, max) <= max) {
      const lev = 1 - levenshtein(a.norm, b.norm, a.peq) / long;
      if (lev > score) score = lev;
    }
  }
  if (a.nums !== b.nums && score > NUMBERED_CAP) score = NUMBERED_CAP;
  return score;
}

export function titleOnlyScore(x, y) {
  const ids = new Map();
  return titleScore(titleInfo(x, ids), titleInfo(y, ids));
}

// ---- manuscripts ----------------------------------------------------------------------------

export const MIN_WORDS = 60;
export const MIN_SHINGLES = 12;
export const SHINGLE = 6;
const FNV_BASIS = 2166136261;
const FNV_PRIME = 16777619;
const MAX_SHARED_BY = 40;
const SLOT = 2 ** 21;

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

// The distinct sampled shingles of a manuscript, sorted, or null when too few are kept.
export function shingleSet(hashes, rate) {
  if (!hashes) return null;
  const kept = new Uint32Array(Math.max(0, hashes.length - SHINGLE + 1));
  let k = 0;
  for (let i = 0; i + SHINGLE <= hashes.length; i++) {
    const v = shingleOf(hashes, i);
    if (rate === 1 || v % rate === 0) kept[k++] = v;
  }
  const sorted = kept.subarray(0, k).sort();
  let u = 0;
  for (let i = 0; i < k; i++) if (i === 0 || sorted[i] !== sorted[i - 1]) sorted[u++] = sorted[i];
  return u < MIN_SHINGLES ? null : sorted.slice(0, u);
}

// Manuscript scores between the given shingle sets (index i of `sets`; null ones are
// skipped). Every (shingle, manuscript) goes into one of 256 buckets by the shingle's
// top bits; each bucket is sorted on its own, so no step blocks for long, and runs of
// one shingle are the manuscripts that share it. A run longer than 40 counts for
// nothing, as a list capped at 41 would. Yields {phase, pct} now and then; returns Map
// "i,j" (i < j) -> score.
export function* manuscriptPairs(sets, minScore = CANDIDATE.m) {
  const n = sets.length;
  const sizes = new Uint32Array(257);
  for (const set of sets) if (set) for (let k = 0; k < set.length; k++) sizes[(set[k] >>> 24) + 1]++;
  for (let b = 1; b <= 256; b++) sizes[b] += sizes[b - 1];
  const at = sizes.slice(0, 256);
  // shingle * 2^21 + manuscript: exact in a double for libraries of up to two million sermons
  const keys = new Float64Array(sizes[256]);
  for (let i = 0; i < n; i++) {
    const set = sets[i];
    if (set) for (let k = 0; k < set.length; k++) keys[at[set[k] >>> 24]++] = set[k] * SLOT + i;
    if ((i & 63) === 63) yield { phase: 'index', pct: Math.round(((i + 1) / n) * 20) };
  }
  const shared = new Map();
  for (let b = 0; b < 256; b++) {
    const part = keys.subarray(sizes[b], sizes[b + 1]).sort();
    let r = 0;
    while (r < part.length) {
      const base = Math.floor(part[r] / SLOT) * SLOT;
      let e = r + 1;
      while (e < part.length && part[e] - base < SLOT) e++;
      const len = e - r;
      if (len >= 2 && len <= MAX_SHARED_BY) {
        for (let x = r; x < e; x++) {
          const i = part[x] - base;
          for (let y = x + 1; y < e; y++) {
            const key = i * n + (part[y] - base);
            shared.set(key, (shared.get(key) || 0) + 1);
          }
        }
      }
      r = e;
    }
    yield { phase: 'count', pct: 20 + Math.round(((b + 1) / 256) * 80) };
  }
  const out = new Map();
  let k = 0;
  for (const [key, c] of shared) {
    const i = Math.floor(key / n), j = key % n;
    const score = c / Math.min(sets[i].length, sets[j].length);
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
    const ids = new Map();
    infos = [];
    for (let i = 0; i < n; i++) {
      infos.push(titleInfo(list[i].title, ids));
      if ((i & 255) === 255) yield { line: 'Comparing titles…', pct: 0 };
    }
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
