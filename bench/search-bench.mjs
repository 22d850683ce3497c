// Search speed on a library of 5,000 sermons with manuscripts: one quick-search
// keystroke (lookups, filter, a page of cards drawn and highlighted) and one
// manuscript search (the same with every manuscript searched and excerpts cut).
// Prints figures; never fails.
import { JSDOM } from 'jsdom';
import { buildLookups, filterSermons, emptyFilters } from '../app/library/search/search-core.js';
import { excerpts, queryWords } from '../app/library/search/search-words.js';
import { highlight } from '../app/library/search/search-mark.js';
import { globalRows } from '../app/library/search/search-global.js';

const N = Number(process.argv[2]) || 5000;
let seed = 7;
const rnd = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff);
const pick = (a) => a[Math.floor(rnd() * a.length)];

const WORDS = ('grace faith hope love mercy peace joy kingdom shepherd light salt covenant promise prayer spirit '
  + 'forgiveness healing resurrection cross glory praise wisdom patience servant harvest river mountain bread '
  + 'water lamp door vine branch seed field storm sea journey home father son daughter neighbour stranger')
  .split(' ');
const BOOKS = ['Genesis', 'Exodus', 'Psalms', 'Isaiah', 'Matthew', 'Mark', 'Luke', 'John', 'Acts', 'Romans',
  '1 Cor', 'Gal', 'Eph', 'Phil', 'Heb', 'James', '1 Peter', 'Rev', 'Jude'];
const sentence = (n) => Array.from({ length: n }, () => pick(WORDS)).join(' ');

const churches = Array.from({ length: 60 }, (_, i) => ({ id: 'c' + i, name: 'Church ' + i + ' ' + pick(WORDS), place: 'Town ' + (i % 17) }));
const stories = Array.from({ length: 300 }, (_, i) => ({ id: 'st' + i, title: 'Story ' + sentence(3), notes: sentence(12), cats: [pick(WORDS)] }));
const series = Array.from({ length: 40 }, (_, i) => ({ id: 'sr' + i, title: 'Series ' + i + ' ' + pick(WORDS), theme: pick(WORDS), items: [] }));
const sermons = [];
const events = [];
const manuscripts = new Map();
for (let i = 0; i < N; i++) {
  const id = 's' + i;
  const preached = [];
  for (let k = Math.floor(rnd() * 3); k > 0; k--) {
    const c = pick(churches);
    const date = `20${10 + Math.floor(rnd() * 17)}-0${1 + Math.floor(rnd() * 9)}-1${Math.floor(rnd() * 9)}`;
    const ev = { id: 'e' + events.length, date, church_id: c.id, sermon_id: id, children_story_id: rnd() < 0.3 ? pick(stories).id : '' };
    events.push(ev);
    preached.push({ church: c.name, date, eventId: ev.id, storyId: ev.children_story_id });
  }
  sermons.push({
    id, title: sentence(4), desc: sentence(10), cats: [pick(WORDS), pick(WORDS)], series: rnd() < 0.2 ? [pick(series).title] : [],
    scripture: `${pick(BOOKS)} ${1 + Math.floor(rnd() * 20)}:${1 + Math.floor(rnd() * 30)}-${31 + Math.floor(rnd() * 9)}`,
    storyId: rnd() < 0.4 ? pick(stories).id : '', hymns: [sentence(3), sentence(3)], notes: sentence(30),
    sstat: pick(['progress', 'ready', 'revise', 'archived']), preached,
  });
  if (rnd() < 0.1) pick(series).items.push({ id: 'it' + i, sermonId: id });
  // about 2,000 words of manuscript each
  let ms = '';
  for (let p = 0; p < 20; p++) ms += sentence(100) + '.\n';
  manuscripts.set(id, ms.toLowerCase());
}
const rawMs = new Map([...manuscripts].map(([k, v]) => [k, v]));

const { window } = new JSDOM('<div id="list"></div>');
const doc = window.document;
const listEl = doc.getElementById('list');

// A keystroke keeps the lookups of the last redraw (the library did not change);
// the first search after a change builds them again.
let kept = null;
function keystroke(query, withMs, fresh = false) {
  if (fresh || !kept) kept = buildLookups({ sermons, churches, stories, events, series });
  const ctx = kept;
  const hits = filterSermons(sermons, { query, filters: emptyFilters(), ctx, today: '2026-06-15', manuscripts: withMs ? manuscripts : undefined });
  const page = hits.slice(0, 10);
  listEl.replaceChildren();
  const words = queryWords(query);
  for (const s of page) {
    const card = doc.createElement('div');
    const t = doc.createElement('b');
    t.textContent = s.title;
    const d = doc.createElement('p');
    d.textContent = s.desc + ' — ' + s.scripture;
    card.append(t, d);
    if (withMs) {
      for (const x of excerpts(rawMs.get(s.id), words).excerpts) {
        const p = doc.createElement('p');
        p.textContent = x;
        card.append(p);
      }
    }
    listEl.append(card);
  }
  highlight(listEl, words);
  return hits.length;
}

function time(fn, runs = 15) {
  const t = [];
  let out;
  for (let i = 0; i < runs; i++) {
    const t0 = process.hrtime.bigint();
    out = fn();
    t.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  t.sort((a, b) => a - b);
  return { median: t[t.length >> 1], best: t[0], out };
}

const line = (label, r, goal) => console.log(`${label.padEnd(44)} median ${r.median.toFixed(1).padStart(6)} ms  best ${r.best.toFixed(1).padStart(6)} ms  (${r.out} found; goal under ${goal} ms)`);
console.log(`search on ${N} sermons, ${events.length} events, ${(([...manuscripts.values()].reduce((a, m) => a + m.length, 0)) / 1e6).toFixed(0)} MB of manuscripts`);
line('first search after a library change', time(() => keystroke('grace shepherd', false, true)), 50);
line('quick search keystroke "grace shepherd"', time(() => keystroke('grace shepherd', false)), 50);
line('quick search, rare word "zebra"', time(() => keystroke('zebra', false)), 50);
line('manuscript search "grace shepherd"', time(() => keystroke('grace shepherd', true)), 200);
line('manuscript search, rare word "zebra"', time(() => keystroke('zebra', true)), 200);
line('calendar global search "2019-03"', time(() => globalRows('2019-03', { sermons, churches, stories, events, series }).length), 50);
