// The rules of the Topics and Stories windows without the page: topic rows with their
// counts, quick suggestions, story rows and filters, and the story form's checks.
// Node tests import it.

import { plural } from '../../shell/util.js';
import { cleanLink } from '../core/links.js';
import { isWebLink } from '../../shell/links.js';

const str = (v) => (typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v));
const arr = (v) => (Array.isArray(v) ? v : []);
export const ci = (v) => str(v).trim().toLowerCase();
const hasCat = (x, k) => arr(x && x.cats).some((c) => ci(c) === k);

export const QUICK_TOPICS = Object.freeze(['Love', 'Hope', 'Faith', 'Grace', 'Forgiveness', 'Prayer', 'Joy', 'Peace', 'Healing', 'Thanksgiving', 'Advent', 'Easter']);

// Topic records and virtual topics (used by a sermon, no record; id "v:" + name),
// sorted by name, each with the number of sermons and stories using it.
export function topicRows({ cats = [], sermons = [], stories = [] }, collator = new Intl.Collator()) {
  const rows = new Map();
  for (const c of arr(cats)) {
    const name = str(c && c.name).trim();
    if (name && !rows.has(ci(name))) rows.set(ci(name), { id: c.id, name, rec: c });
  }
  for (const s of arr(sermons)) {
    for (const n of arr(s && s.cats)) {
      const name = str(n).trim();
      if (name && !rows.has(ci(name))) rows.set(ci(name), { id: 'v:' + name, name, rec: null });
    }
  }
  const out = [...rows.values()];
  for (const r of out) {
    const k = ci(r.name);
    r.sermons = arr(sermons).filter((s) => hasCat(s, k)).length;
    r.stories = arr(stories).filter((s) => hasCat(s, k)).length;
  }
  return out.sort((a, b) => collator.compare(a.name, b.name));
}

export const topicCounts = (r) => plural(r.sermons, 'sermon') + ' · ' + plural(r.stories, 'story', 'stories');

// A typed topic name as stored: runs of white space collapsed, first letter in upper case.
export function topicName(text) {
  const v = str(text).replace(/\s+/g, ' ').trim().slice(0, 80);
  return v ? v.charAt(0).toUpperCase() + v.slice(1) : '';
}

export const topicExists = (cats, name) => arr(cats).some((c) => c && ci(c.name) === ci(name));

export const quickTopics = (cats) => QUICK_TOPICS.filter((n) => !topicExists(cats, n));

export function topicDeleteQuestion(name, sermons) {
  return sermons
    ? 'Delete “' + name + '”? It will also be removed from ' + plural(sermons, 'sermon') + ' (the sermons themselves are kept).'
    : 'Delete “' + name + '” from your topics?';
}

export function storyDeleteQuestion(title, sermons) {
  return sermons
    ? 'Delete “' + title + '”? It will be unlinked from ' + plural(sermons, 'sermon') + ' (the sermons are kept).'
    : 'Delete “' + title + '”?';
}

// Topics used by stories, for the drop-down (unique ignoring case, sorted).
export function storyTopics(stories, collator = new Intl.Collator()) {
  const seen = new Map();
  for (const s of arr(stories)) for (const n of arr(s && s.cats)) { const v = str(n).trim(); if (v && !seen.has(ci(v))) seen.set(ci(v), v); }
  return [...seen.values()].sort(collator.compare);
}

// Stories sorted by title, narrowed to a topic when one is chosen, each with its
// number of sermons (by storyId).
export function storyRows({ stories = [], sermons = [], topic = '' }, collator = new Intl.Collator()) {
  const k = ci(topic);
  const uses = new Map();
  for (const s of arr(sermons)) if (s && s.storyId) uses.set(s.storyId, (uses.get(s.storyId) || 0) + 1);
  return arr(stories)
    .filter((s) => s && (!k || hasCat(s, k)))
    .map((s) => ({ id: s.id, title: str(s.title), notes: str(s.notes), link: str(s.link), cats: arr(s.cats).map(str), rec: s, sermons: uses.get(s.id) || 0 }))
    .sort((a, b) => collator.compare(a.title, b.title));
}

export const storySearchText = (r) => r.title + ' ' + r.notes + ' ' + r.cats.join(' ');

// "{n} sermons", then " · " and the notes' first 80 characters when there are notes.
export function storyMeta(r) {
  const notes = r.notes.replace(/\s+/g, ' ').trim();
  return plural(r.sermons, 'sermon') + (notes ? ' · ' + notes.slice(0, 80) : '');
}

// Only a web link may be opened or copied as one; any other stored text is shown as text.
export const storyLinkOpens = (link) => isWebLink(str(link));

export const LINK_MSG = 'Use a Google Drive link that starts with https://';

// Checks the story form. {ok, focus, msg, values}
export function checkStory({ title, notes, link, cats }) {
  const t = str(title).trim();
  if (!t) return { ok: false, focus: 'title', msg: '' };
  const l = cleanLink('drive', link);
  if (!l.ok) return { ok: false, focus: 'link', msg: LINK_MSG };
  const names = [];
  for (const c of arr(cats)) { const v = str(c).trim(); if (v && !names.some((x) => ci(x) === ci(v))) names.push(v); }
  return { ok: true, values: { title: t, notes: str(notes).trim(), link: l.text, cats: names } };
}

export const titleTaken = (stories, title, ownId) => arr(stories).some((s) => s && s.id !== ownId && ci(s.title) === ci(title));

// Previews on the closed headings of the story form.
export function storyPreviews(f) {
  const first = str(f.notes).split(/\r\n|\r|\n/).find((l) => l.trim()) || '';
  return { title: str(f.title).trim(), notes: first.trim().slice(0, 60), cats: arr(f.cats).join(', '), link: str(f.link).trim() ? '✓ added' : '' };
}
