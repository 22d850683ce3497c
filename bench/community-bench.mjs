// The content scanner on a 600,000-character manuscript and a 2,000,000-character text,
// beside one lower-casing and one plain regular-expression pass over the same text
// (the floor no scanner can beat); then the Community Library's filtering and sorting
// of 2,000 entries. Prints figures; never fails.
import { createScanner } from '../app/account/scan-core.js';
import * as C from '../app/account/community-core.js';

let seed = 11;
const rnd = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff);
const pick = (a) => a[Math.floor(rnd() * a.length)];
const WORDS = ('grace faith hope love mercy peace joy kingdom shepherd light salt covenant promise prayer spirit forgiveness '
  + 'healing resurrection cross glory praise wisdom patience servant harvest river mountain bread water lamp door vine '
  + 'John 3:16 Amen! father son field stranger neighbour journey home sea storm').split(' ');

function manuscript(chars) {
  const out = [];
  let n = 0;
  while (n < chars) {
    const p = '<p>' + Array.from({ length: 40 }, () => pick(WORDS)).join(' ') + '.</p>';
    out.push(p);
    n += p.length;
  }
  return out.join('').slice(0, chars);
}

const time = (fn, runs = 3) => {
  let best = Infinity;
  let out;
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    out = fn();
    best = Math.min(best, performance.now() - t0);
  }
  return [best, out];
};
const ms = (v) => v.toFixed(1) + ' ms';

const scan = createScanner({ storage: () => null });
for (const [label, n] of [['600,000-character manuscript', 600000], ['2,000,000-character text', 2000000]]) {
  const text = manuscript(n);
  const [tScan, r] = time(() => scan(text));
  const [tLower] = time(() => text.toLowerCase().length);
  const [tRegex, hits] = time(() => (text.match(/\bgrace\b/gi) || []).length);
  if (r.status !== 'clean' || !hits) { console.log(`${label}: peer failed: scan ${r.status}, regex ${hits} hits`); continue; }
  console.log(`${label}: scanner ${ms(tScan)} (clean); floor: lower-case ${ms(tLower)}, one regex ${ms(tRegex)}; ratio to the floor ${(tScan / (tLower + tRegex)).toFixed(1)}x`);
}

const entries = Array.from({ length: 2000 }, (_, i) => C.decorate(C.normEntry({
  id: 'e' + i, title: pick(WORDS) + ' ' + pick(WORDS) + ' ' + i, passage: pick(['John', 'Luke', 'Romans', 'Psalms', 'Genesis']) + ' ' + (1 + (i % 20)) + ':' + (1 + (i % 30)),
  topics: [pick(WORDS), pick(WORDS)], series: [pick(WORDS)], type: pick(['Expository', 'Topical', 'Narrative']),
  summary: Array.from({ length: 30 }, () => pick(WORDS)).join(' '), author: 'Pastor ' + pick(WORDS), church: pick(WORDS) + ' Church', at: i * 1000,
})));
const st = { q: 'grace hope', topic: '', series: '', book: '', type: '', mine: false };
const [tFilter, shown] = time(() => C.sortEntries(C.filterEntries(entries, st, 'me'), 'bible', false), 5);
const [tPlain, plainHits] = time(() => entries.filter((e) => e.stext.includes('grace') && e.stext.includes('hope')).length, 5);
if (shown.length !== plainHits) console.log(`filtering 2,000 entries: peer failed: ${shown.length} vs ${plainHits}`);
else console.log(`filtering and sorting 2,000 entries: ${ms(tFilter)} (${shown.length} shown); plain filter ${ms(tPlain)}`);
const [tLists] = time(() => C.filterLists(entries), 5);
console.log(`filter lists of 2,000 entries: ${ms(tLists)}`);
