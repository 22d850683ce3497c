// Similar Sermons, "Titles and manuscripts", on a library of 5,000 sermons with 1,500 to
// 3,000-word manuscripts of dictionary words (fixed seed; 1 in 50 a re-edited copy of
// an earlier one; some titles "Part n" variants). Runs the comparison the way the page
// does, in 30 ms slices, and prints its total time and longest slice beside the floor:
// one pass that splits, normalises and hashes every title and manuscript word.
// Prints figures; never fails.
import { readFileSync } from 'node:fs';
import { comparison, eachWord, fnv1a } from '../app/library/reports/similar-core.js';

const N = Number(process.argv[2]) || 5000;
const DICT = '/usr/share/dict/american-english-large';
const SLICE_MS = 30;

let dict;
try {
  dict = readFileSync(DICT, 'utf8').split('\n').filter((w) => w && !w.includes("'"));
} catch {
  console.log(`similar bench: ${DICT} missing (Debian wamerican-large), skipped`);
  process.exit(0);
}

// mulberry32: 32-bit steps, so the stream never collapses into a short cycle.
let seed = 20260315;
function rnd() {
  seed = (seed + 0x6d2b79f5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const int = (lo, hi) => lo + Math.floor(rnd() * (hi - lo + 1));
const pick = (a) => a[Math.floor(rnd() * a.length)];
// Sermon words come mostly from a few thousand common ones, as real prose does.
const common = Array.from({ length: 3000 }, () => pick(dict));
const word = () => (rnd() < 0.85 ? pick(common) : pick(dict));
const text = (n) => {
  const out = new Array(n);
  for (let i = 0; i < n; i++) out[i] = word();
  return out.join(rnd() < 0.5 ? ' ' : ' \n');
};
// A copy edited here and there: a few words changed, a paragraph added.
function reedit(t) {
  const w = t.split(/\s+/);
  for (let k = int(5, 40); k > 0; k--) w[int(0, w.length - 1)] = word();
  w.splice(int(0, w.length), 0, ...text(int(20, 120)).split(' '));
  return w.join(' ');
}

const sermons = [];
const texts = new Map();
for (let i = 0; i < N; i++) {
  const id = 's' + i;
  let title;
  let ms;
  if (i > 50 && i % 50 === 0) {
    const from = sermons[int(0, i - 1)];
    title = rnd() < 0.5 ? from.title : from.title + ' (revised)';
    ms = reedit(texts.get(from.id));
  } else {
    title = Array.from({ length: int(2, 6) }, word).join(' ');
    if (i % 37 === 0) title = title.replace(/^./, (c) => c.toUpperCase()) + ' Part ' + int(1, 4);
    ms = text(int(1500, 3000));
  }
  sermons.push({ id, title, scripture: 'John ' + int(1, 21) });
  texts.set(id, ms);
}
let chars = 0;
for (const t of texts.values()) chars += t.length;

// The floor: every title and manuscript word split, normalised and hashed once.
const cpu = (c) => (c.user + c.system) / 1000;

function floor() {
  const c0 = process.cpuUsage();
  const t0 = performance.now();
  let x = 0;
  for (const s of sermons) eachWord(s.title, (w) => { x ^= fnv1a(w); });
  for (const t of texts.values()) eachWord(t, (w) => { x ^= fnv1a(w); });
  return { ms: performance.now() - t0, cpu: cpu(process.cpuUsage(c0)), check: x };
}

async function ours() {
  const gen = comparison(sermons, 'both', async () => texts);
  const c0 = process.cpuUsage();
  const t0 = performance.now();
  let sliceStart = t0, sliceCpu = process.cpuUsage(), longest = 0, longestCpu = 0, slices = 0;
  const endSlice = (now) => {
    longest = Math.max(longest, now - sliceStart);
    longestCpu = Math.max(longestCpu, cpu(process.cpuUsage(sliceCpu)));
  };
  let r = await gen.next();
  while (!r.done) {
    const now = performance.now();
    if (now - sliceStart >= SLICE_MS) {
      endSlice(now);
      slices++;
      await new Promise((res) => setImmediate(res));
      sliceStart = performance.now();
      sliceCpu = process.cpuUsage();
    }
    r = await gen.next();
  }
  endSlice(performance.now());
  return { ms: performance.now() - t0, cpu: cpu(process.cpuUsage(c0)), longest, longestCpu, slices, result: r.value };
}

const f = floor();
const o = await ours();
const copies = Math.floor((N - 51) / 50);
const byText = o.result.pairs.filter((p) => p.m >= 0.5).length;
console.log(`similar sermons: ${N} sermons, ${(chars / 1e6).toFixed(1)} M characters of manuscripts`);
if (byText < copies * 0.9) {
  console.log(`peer failed: the comparison found ${byText} manuscript pairs for ${copies} re-edited copies`);
  process.exit(0);
}
// CPU time beside the clock: on a busy machine the clock also counts other programs.
console.log(`  floor (split, normalise, hash every word): ${f.ms.toFixed(0)} ms (CPU ${f.cpu.toFixed(0)} ms)`);
console.log(`  titles and manuscripts: ${o.ms.toFixed(0)} ms (CPU ${o.cpu.toFixed(0)} ms, ${(o.cpu / f.cpu).toFixed(2)}× the floor's CPU), `
  + `longest block ${o.longest.toFixed(1)} ms (CPU ${o.longestCpu.toFixed(1)} ms) over ${o.slices} slices; `
  + `${o.result.pairs.length} pairs, ${byText} by text`);
