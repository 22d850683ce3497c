// The built-in spell checker: unpacking the word list (base64, gzip, front coding,
// into a set) beside plain gunzip of the same bytes, and checking a 20,000-word
// text beside bare set lookups of its words. Prints figures; never fails.
import { spawnSync } from 'node:child_process';
import { gunzipSync } from 'node:zlib';
import { buildWordList } from '../scripts/wordlist.mjs';
import { unpackWords, tokens, isCorrect, EXTRA_WORDS } from '../app/studio/spell/spell-core.js';

const best = async (n, f) => {
  let t = Infinity;
  let out;
  for (let i = 0; i < n; i++) {
    const t0 = performance.now();
    out = await f();
    t = Math.min(t, performance.now() - t0);
  }
  return { t, out };
};
const ms = (v) => `${v.toFixed(1)} ms`;
const ratio = (a, b) => `${(a / b).toFixed(1)}×`;

const list = buildWordList();
console.log(`word list: ${list.words.length} words, ${list.gz.length} bytes gzip, ${list.b64.length} characters base64`);

// Unpacking, beside the gunzip program and zlib on the same stream, and the floor.
const ours = await best(5, () => unpackWords(list.b64));
const zl = await best(5, () => gunzipSync(list.gz));
const cli = await best(5, () => spawnSync('gunzip', ['-c'], { input: list.gz, maxBuffer: 1 << 24 }));
// The floor of any list kept as a set: splitting the plain words and adding them.
const plain = list.words.join('\n');
const floorSet = await best(5, () => new Set(plain.split('\n')));
const want = list.words.length + EXTRA_WORDS.filter((w) => !list.words.includes(w)).length;
if (ours.out.size !== want) console.log(`ours failed: ${ours.out.size} words, expected ${want}`);
const peerOk = (buf) => buf && buf.toString('utf8') === list.coded;
console.log(`unpack to a set: ours ${ms(ours.t)}`);
console.log(floorSet.out.size === list.words.length ? `  floor, a set of the plain words: ${ms(floorSet.t)} (ours ${ratio(ours.t, floorSet.t)})` : '  peer failed: plain set');
console.log(peerOk(zl.out) ? `  zlib gunzip only: ${ms(zl.t)} (ours ${ratio(ours.t, zl.t)})` : '  peer failed: zlib gunzip');
console.log(peerOk(cli.out.stdout) ? `  gunzip program: ${ms(cli.t)} (ours ${ratio(ours.t, cli.t)})` : '  peer failed: gunzip program');

// Checking 20,000 words: list words with every 25th one misspelt, sentences and
// punctuation, as a manuscript would have them.
const words = ours.out;
const pick = [];
let seed = 7;
for (let i = 0; i < 20000; i++) {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  let w = list.words[seed % list.words.length];
  if (i % 25 === 0) w = w.length > 3 ? w.slice(0, 2) + w[3] + w[2] + w.slice(4) : w + 'q';
  if (i % 12 === 0) w = w[0].toUpperCase() + w.slice(1);
  pick.push(w + (i % 12 === 11 ? '.' : i % 7 === 0 ? ',' : ''));
}
const text = pick.join(' ');
const ctx = { words, user: new Set(), ignored: new Set() };
const check = await best(5, () => tokens(text).filter((t) => !isCorrect(t.word, ctx)).length);
const toks = tokens(text).map((t) => t.word);
const floor = await best(5, () => toks.filter((w) => !words.has(w) && !words.has(w.toLowerCase())).length);
console.log(`check 20,000 words: ours ${ms(check.t)}, ${check.out} underlined`);
console.log(floor.out >= check.out ? `  bare set lookups of the same tokens: ${ms(floor.t)} (ours ${ratio(check.t, floor.t)})` : '  peer failed: set lookups');
