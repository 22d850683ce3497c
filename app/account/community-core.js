// The Community Library's logic: entries normalised to fixed sizes, the safety test,
// filters and sorting, the sermon a download makes, the sample catalogue and the
// e-mail submission. Pure: no page access at import, so Node tests use it directly.

import { parseRefs, bookIndex, BOOKS } from '../library/search/refs.js';
import { esc } from '../shell/util.js';

export const PAGE = 24;
export const SAMPLE_KEY = 'tv_community_v1';
export const CFG_KEY = 'tv_community_cfg';
export const PROFILE_KEY = 'tv_community_profile';
export const NO_REF_KEY = 9000000000;

// ---- normalisation -----------------------------------------------------------------

const ID_OK = /^[A-Za-z0-9_.:-]{1,90}$/;
const OWNER_OK = /^[A-Za-z0-9]{1,64}$/;

// Text, or a number as text; anything else is empty. Trimmed and cut.
export function txt(v, max) {
  let s = '';
  if (typeof v === 'string') s = v;
  else if (typeof v === 'number' && Number.isFinite(v)) s = String(v);
  return s.trim().slice(0, max).trim();
}

// A list, or a text split at ";" and ","; items cut, spaces collapsed, repeats
// (ignoring case) and empty items dropped, cut to `count`.
export function listOf(v, count, max) {
  const raw = Array.isArray(v) ? v.slice(0, count * 8) : typeof v === 'string' ? v.slice(0, count * (max + 2) * 4).split(/[;,]/) : [];
  const out = [];
  const seen = new Set();
  for (const x of raw) {
    const item = txt(x, max * 4).slice(0, max).replace(/\s+/g, ' ').trim();
    const k = item.toLowerCase();
    if (!item || seen.has(k)) continue;
    seen.add(k);
    out.push(item);
    if (out.length === count) break;
  }
  return out;
}

const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : typeof v === 'string' && v.trim() && Number.isFinite(Number(v)) ? Number(v) : 0);
const isObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export function normMod(m) {
  if (!isObj(m)) return null;
  const s = ['pending', 'approved', 'rejected'].includes(m.s) ? m.s : 'pending';
  const out = { s, hi: !!m.hi, at: num(m.at), fl: [] };
  for (const f of Array.isArray(m.fl) ? m.fl.slice(0, 20) : []) {
    if (!isObj(f)) continue;
    out.fl.push({ f: txt(f.f, 20), w: txt(f.w, 60), l: f.l === 'high' ? 'high' : 'note' });
  }
  return out;
}

const MS_MAX = 600000;
const blank = (s) => !String(s ?? '').trim();

// Plain paragraphs from manuscript HTML when the Studio's sanitiser is missing.
export function plainParagraphs(html) {
  const text = String(html).replace(/<[^<>]*>/g, '\n');
  return text.split(/\r?\n/).map((l) => l.trim()).filter(Boolean).map((l) => '<p>' + esc(l) + '</p>').join('');
}

export const stripTags = (html) => String(html ?? '').replace(/<[^<>]*>/g, ' ').replace(/&nbsp;|&#160;/g, ' ');

export function normStudio(st, sanitize) {
  if (!isObj(st)) return null;
  const d = isObj(st.d) ? st.d : {};
  const o = isObj(st.o) ? st.o : {};
  const points = [];
  for (const p of Array.isArray(o.points) ? o.points.slice(0, 40) : []) {
    if (!isObj(p)) continue;
    const subs = [];
    for (const s of Array.isArray(p.subs) ? p.subs.slice(0, 20) : []) if (isObj(s)) subs.push({ t: txt(s.t, 300) });
    points.push({ t: txt(p.t, 300), refs: txt(p.refs, 200), ill: txt(p.ill, 3000), app: txt(p.app, 3000), subs });
  }
  let ms = typeof st.ms === 'string' ? st.ms.slice(0, MS_MAX) : '';
  if (ms) {
    let clean = null;
    if (typeof sanitize === 'function') {
      try { clean = sanitize(ms); } catch { clean = null; }
    }
    ms = typeof clean === 'string' ? clean : plainParagraphs(ms);
  }
  return {
    d: { type: txt(d.type, 60), central: txt(d.central, 1000), purpose: txt(d.purpose, 1000), audience: txt(d.audience, 200), duration: txt(d.duration, 40) },
    o: { intro: txt(o.intro, 3000), points, conclusion: txt(o.conclusion, 3000) },
    ms,
  };
}

export const outlinePresent = (st) => !!st && (!blank(st.o.intro) || !blank(st.o.conclusion)
  || st.o.points.some((p) => !blank(p.t) || !blank(p.refs) || !blank(p.ill) || !blank(p.app) || p.subs.some((s) => !blank(s.t))));
export const manuscriptPresent = (st) => !!st && !blank(stripTags(st.ms));

// One entry, or null when it has no valid id or no title. `body`: keep the Studio
// content (a full entry), sanitised with `sanitize`; `raw` keeps the manuscript as it
// came, for the link test before sanitising.
export function normEntry(raw, { body = false, sanitize = null } = {}) {
  if (!isObj(raw)) return null;
  const id = typeof raw.id === 'string' ? raw.id : typeof raw.id === 'number' ? String(raw.id) : '';
  if (!ID_OK.test(id)) return null;
  const title = txt(raw.title, 200);
  if (!title) return null;
  const at = num(raw.at);
  const e = {
    v: 1, id, title,
    passage: txt(raw.passage, 120),
    topics: listOf(raw.topics, 12, 40),
    series: listOf(raw.series, 6, 60),
    type: txt(raw.type, 40),
    summary: txt(raw.summary, 600),
    author: txt(raw.author, 80),
    church: txt(raw.church, 100),
    at,
    upd: raw.upd === undefined || raw.upd === null ? at : num(raw.upd),
    owner: txt(raw.owner, 64),
    demo: !!raw.demo,
    hasOutline: !!raw.hasOutline,
    hasManuscript: !!raw.hasManuscript,
  };
  const mod = normMod(raw.mod);
  if (mod) e.mod = mod;
  if (body && isObj(raw.studio)) {
    e.rawMs = typeof raw.studio.ms === 'string' ? raw.studio.ms.slice(0, MS_MAX) : '';
    e.studio = normStudio(raw.studio, sanitize);
    e.hasOutline = outlinePresent(e.studio);
    e.hasManuscript = manuscriptPresent(e.studio);
  }
  return e;
}

// Only entries without a review state, approved ones, and this browser's own.
export const reviewOk = (e, owner) => !e.mod || e.mod.s === 'approved' || (!!owner && e.owner === owner);
export const isOwn = (e, owner) => !!owner && e.owner === owner;

// ---- the safety test ---------------------------------------------------------------

const LINE_ENDS = /<\/(?:p|div|h[1-6]|li)\s*>|<br\s*\/?>/gi;

// The manuscript's text with a line break after each block, as a reader sees it.
export function manuscriptLines(html, textOf) {
  const marked = String(html ?? '').replace(LINE_ENDS, (m) => m + '\n');
  if (typeof textOf === 'function') {
    try { return String(textOf(marked)); } catch { /* fall through */ }
  }
  return marked.replace(/<[^<>]*>/g, '');
}

export function entryTexts(e, textOf) {
  const t = [e.title, e.passage, e.summary, e.topics.join(' , '), e.series.join(' , '), e.type, e.author, e.church];
  const st = e.studio;
  if (st) {
    t.push([st.d.central, st.d.purpose, st.d.audience, st.o.intro, st.o.conclusion].join('\n'));
    for (const p of st.o.points) t.push([p.t, p.refs, p.ill, p.app, ...p.subs.map((s) => s.t)].join('\n'));
    t.push(manuscriptLines(e.rawMs !== undefined ? e.rawMs : st.ms, textOf));
  }
  return t.filter((x) => x && String(x).trim());
}

const HREF_SRC = /<[^<>]*\s(?:href|src)\s*=/i;

// 'code', 'link' or '' for an entry. A missing or failing scanner counts as code.
export function unsafeOf(e, scanner, textOf) {
  if (typeof scanner !== 'function') return 'code';
  const texts = entryTexts(e, textOf);
  let link = false;
  try {
    for (const t of texts) {
      const r = scanner(t);
      if (!r || !Array.isArray(r.flags)) return 'code';
      if (r.flags.some((f) => f.kind === 'code' && f.tier === 'block')) return 'code';
      if (!link) {
        const finder = scanner.findLinks;
        if (typeof finder !== 'function') link = true;
        else if (finder(t).length) link = true;
      }
    }
  } catch {
    return 'code';
  }
  if (e.studio) {
    // The manuscript's markup too: a script element has no text to find it by.
    const html = e.rawMs !== undefined ? e.rawMs : e.studio.ms;
    try {
      const r = scanner(html);
      if (!r || !Array.isArray(r.flags) || r.flags.some((f) => f.kind === 'code' && f.tier === 'block')) return 'code';
    } catch {
      return 'code';
    }
    if (HREF_SRC.test(html)) link = true;
  }
  return link ? 'link' : '';
}

export const CODE_REFUSED = 'This sermon was not opened: it contains computer code or a hidden file.';
export const LINK_REFUSED = 'This sermon was not opened: it contains a web link, and links are not allowed in the Community Library.';

// ---- search, filters and sorting ---------------------------------------------------

export const searchKey = (s) => String(s ?? '').toLowerCase().replace(/[^a-z0-9]+/g, ' ').trim();

export function bibleKey(passage) {
  const ref = parseRefs(passage).find((r) => r.known);
  return ref ? bookIndex(ref.book) * 10000000 + ref.a : NO_REF_KEY;
}

// Derived fields each entry carries in the view.
export function decorate(e) {
  const books = [];
  for (const r of parseRefs(e.passage)) if (r.known && !books.includes(r.book)) books.push(r.book);
  e.books = books;
  e.bkey = bibleKey(e.passage);
  e.stext = searchKey([e.title, e.passage, ...e.topics, ...e.series, e.type, e.summary, e.author, e.church].join(' '));
  return e;
}

const uniqSorted = (items) => {
  const seen = new Map();
  for (const x of items) if (x && !seen.has(x.toLowerCase())) seen.set(x.toLowerCase(), x);
  return [...seen.values()].sort((a, b) => a.localeCompare(b));
};

export function filterLists(entries) {
  const books = new Set(entries.flatMap((e) => e.books || []));
  return {
    topics: uniqSorted(entries.flatMap((e) => e.topics)),
    series: uniqSorted(entries.flatMap((e) => e.series)),
    types: uniqSorted(entries.map((e) => e.type)),
    books: BOOKS.filter((b) => books.has(b)),
  };
}

const has = (list, v) => list.some((x) => x.toLowerCase() === v.toLowerCase());

// st: {q, topic, series, book, type, mine}; owner: this browser's owner id.
export function filterEntries(entries, st, owner) {
  const words = searchKey(st.q).split(' ').filter(Boolean);
  return entries.filter((e) => (!st.mine || isOwn(e, owner))
    && (!st.topic || has(e.topics, st.topic))
    && (!st.series || has(e.series, st.series))
    && (!st.book || (e.books || []).includes(st.book))
    && (!st.type || e.type.toLowerCase() === st.type.toLowerCase())
    && words.every((w) => (e.stext || '').includes(w)));
}

const byTitle = (a, b) => a.title.localeCompare(b.title);
const lastTime = (e) => e.upd || e.at || 0;

// Keys that are null sort last whatever the direction; the title breaks ties ascending.
export function sortEntries(entries, sort, desc) {
  const list = entries.slice();
  if (sort === 'new') return list.sort((a, b) => lastTime(b) - lastTime(a) || byTitle(a, b));
  if (sort === 'az') return list.sort((a, b) => (desc ? -1 : 1) * byTitle(a, b));
  const keyOf = {
    bible: (e) => (e.bkey === undefined ? bibleKey(e.passage) : e.bkey),
    topic: (e) => (e.topics[0] || e.series[0] || '').toLowerCase() || null,
    who: (e) => (e.author || e.church || '').toLowerCase() || null,
  }[sort];
  if (!keyOf) return list;
  const dir = desc ? -1 : 1;
  return list.sort((a, b) => {
    const x = keyOf(a), y = keyOf(b);
    if (x !== y) {
      if (x === null) return 1;
      if (y === null) return -1;
      const c = typeof x === 'number' ? x - y : x.localeCompare(y);
      if (c) return dir * c;
    }
    return byTitle(a, b);
  });
}

// ---- download ----------------------------------------------------------------------

export const sameKey = (title, passage) => searchKey(title) + '|' + searchKey(passage);

// The summary as a description: over 160 characters, its first 157 cut back to the
// last whole word, with "…".
export function descOf(summary) {
  const s = String(summary ?? '');
  if (s.length <= 160) return { desc: s, cut: false };
  let head = s.slice(0, 157);
  const sp = head.lastIndexOf(' ');
  if (sp > 0 && /\S/.test(s[157] || '')) head = head.slice(0, sp);
  return { desc: head.trimEnd() + '…', cut: true };
}

// The new sermon record of a download. dateText: today as "15 Dec 2026".
export function buildSermon(e, { id, now, dateText }) {
  const { desc, cut } = descOf(e.summary);
  const who = [e.author, e.church].filter(Boolean).join(', ');
  let notes = 'Downloaded from the Community Library on ' + dateText + (who ? ' (' + who + ')' : '') + '.';
  if (cut) notes += '\n\nSummary: ' + e.summary;
  return {
    id, title: e.title, desc, cats: e.topics.slice(), series: e.series.slice(), scripture: e.passage,
    storyId: '', kidsTitle: '', kidsNotes: '', hymns: [], notes, reflections: '', sstat: 'progress',
    preached: [], drive: '', local: '', evt: {},
    cmFrom: { id: e.id, author: e.author, church: e.church, at: now },
    updated: now,
  };
}

export function partsOf(e) {
  const p = [];
  if (e.hasOutline) p.push('outline');
  if (e.hasManuscript) p.push('manuscript');
  return p;
}

export function doneMessage(title, parts, studioOk, fullFailed) {
  const base = '“' + title + '” was added to your library';
  if (parts.length && studioOk) return base + ' with its ' + parts.join(' and ') + '.';
  if (fullFailed) return base + '. The outline and manuscript could not be downloaded.';
  return base + '.' + (parts.length ? ' The outline and manuscript could not be saved.' : '');
}

// The reason words of a failure.
export function reasonOf(err) {
  if (!err) return 'no connection';
  if (err.storage) return 'this browser has no storage space left';
  if (err.timedOut) return 'the request timed out';
  if (err.status) return 'the server answered ' + err.status;
  return 'no connection';
}

// ---- shares of earlier versions ----------------------------------------------------

export const isSharedRec = (s, owner) => !!(s && isObj(s.comm) && s.comm.on && (!s.comm.owner || s.comm.owner === owner));

// The owner id: 16 letters and digits of a random UUID.
export const ownerFrom = (uuid) => String(uuid).replace(/[^A-Za-z0-9]/g, '').slice(0, 16);

// ---- submission by e-mail ----------------------------------------------------------

export const MAIL_SUBJECT = 'Community Library sermon submission';
export const MAIL_LINES = [
  'Please fill in and attach your sermon (Word, PDF or text).', '',
  'Sermon title:', 'Scripture passage:', 'Topics (optional):', 'Your name as it should appear:', 'Your church (optional):', '',
  'Permission: I wrote this sermon (or have the right to share it) and I allow Ostrevin to publish it in the',
  'Velquora Community Library under my name. I can ask for it to be removed at any time.', '',
  'Yes, I agree: ', '', '',
];

export function mailDraft(address) {
  return 'mailto:' + encodeURIComponent(address).replace(/%40/g, '@')
    + '?subject=' + encodeURIComponent(MAIL_SUBJECT) + '&body=' + encodeURIComponent(MAIL_LINES.join('\r\n'));
}

// ---- the sample catalogue ----------------------------------------------------------

const DAY = 86400000;
const ms = (...paras) => paras.map((p) => '<p>' + p + '</p>').join('');
const pt = (t, refs, ill = '', app = '') => ({ t, refs, ill, app, subs: [] });

export function samples(now) {
  const base = (n, days, f) => ({
    v: 1, id: 'cm-demo-' + n, owner: 'demo', demo: true, at: now - days * DAY, upd: now - days * DAY, ...f,
  });
  const studio = (central, points, intro, conclusion, manuscript = '') => ({
    d: { type: '', central, purpose: '', audience: '', duration: '' },
    o: { intro, points, conclusion }, ms: manuscript,
  });
  return [
    base(1, 3, {
      title: 'The Shepherd Who Seeks', passage: 'Luke 15:1-7', topics: ['Grace', 'Lost and found'], series: ['Parables of Jesus'],
      type: 'Expository', summary: 'God does not wait for the lost to find their way home; he goes after them and carries them back with joy.',
      author: 'Rev. Mara Ellison', church: 'Harbour Street Chapel',
      studio: studio('God goes looking for the lost.', [pt('The grumbling', 'Luke 15:1-2'), pt('The searching', 'Luke 15:4'), pt('The rejoicing', 'Luke 15:5-7')],
        'Everyone has lost something that mattered.', 'Heaven rejoices over one who comes home.',
        ms('Everyone has lost something that mattered to them.', 'Jesus tells of a shepherd who leaves the ninety-nine to find the one.')),
    }),
    base(2, 9, {
      title: 'Bread for the Journey', passage: '1 Kings 19:1-8', topics: ['Weariness', 'Rest'], series: [],
      type: 'Narrative', summary: 'When Elijah had nothing left, God gave him sleep, bread and a gentle word before any new task.',
      author: 'Pastor Ade Okafor', church: 'Riverside Fellowship',
      studio: studio('God meets the weary with care before he calls them on.', [pt('Running on empty', '1 Kings 19:3-4'), pt('Fed by an angel', '1 Kings 19:5-8')],
        'Burnout is not new.', 'Eat, rest, and hear the gentle whisper.'),
    }),
    base(3, 20, {
      title: 'Love That Keeps No Record', passage: '1 Corinthians 13:4-7', topics: ['Love', 'Forgiveness'], series: ['Letters to Corinth'],
      type: 'Topical', summary: 'Paul’s portrait of love is first a portrait of Christ, and then a calling for his people.',
      author: 'Rev. Hanna Lindqvist', church: 'St. Brendan’s Parish',
      studio: studio('Love is patient because Christ is patient with us.', [pt('What love does', '1 Corinthians 13:4'), pt('What love refuses', '1 Corinthians 13:5-6'), pt('What love bears', '1 Corinthians 13:7')],
        'We have heard this at weddings.', 'Receive this love, then give it.',
        ms('We have heard this passage at weddings, but Paul wrote it to a divided church.', 'Love keeps no record of wrongs.')),
    }),
    base(4, 35, {
      title: 'Living Stones', passage: '1 Peter 2:4-10', topics: ['Church', 'Identity'], series: ['Advent'],
      type: 'Expository', summary: 'In Christ, scattered people are built together into a house where God is praised.',
      author: 'Pastor Lucía Ferrer', church: 'Grace Community Church',
      studio: studio('You belong to a people God is building.', [pt('The living stone', '1 Peter 2:4'), pt('Built together', '1 Peter 2:5'), pt('A people for praise', '1 Peter 2:9-10')],
        'A pile of stones is not a house.', 'Once not a people, now God’s people.'),
    }),
    base(5, 52, {
      title: 'The God Who Sees', passage: 'Genesis 16:7-13', topics: ['Hope', 'Suffering'], series: [],
      type: 'Narrative', summary: 'Hagar, alone in the desert, is found by the God who sees her and names her future.',
      author: 'Rev. Samuel Oduya', church: 'Hillside Baptist Church',
    }),
    base(6, 210, {
      title: 'Rejoice Always', passage: 'Philippians 4:4-7', topics: ['Joy', 'Prayer', 'Peace'], series: ['Philippians'],
      type: 'Devotional', summary: 'Joy in the Lord is not a mood but a practice of prayer that is guarded by God’s peace.',
      author: 'Pastor Grace Whitfield', church: 'Maple Grove Church',
    }),
  ].map((e) => ({ ...e, hasOutline: !!e.studio && outlinePresent(normStudio(e.studio)), hasManuscript: !!e.studio && !!e.studio.ms }));
}
