// The rules of the Series window without the page: item statuses, progress, the list
// filter, the item panel's linking hints and the form's limits. Node tests import it.

import { plural } from '../../shell/util.js';

export const ITEM_STATUSES = Object.freeze({
  planned: { name: 'Planned', bg: '#6b7280', fg: '#fff' },
  progress: { name: 'In progress', bg: '#c62828', fg: '#fff' },
  ready: { name: 'Ready', bg: '#2e7d32', fg: '#fff' },
  preached: { name: 'Preached', bg: '#1f4e8c', fg: '#fff' },
});
export const ITEM_KEYS = Object.keys(ITEM_STATUSES);
export const itemKey = (v) => (ITEM_KEYS.includes(v) ? v : 'planned');

export const LIMITS = Object.freeze({ title: 120, theme: 200, passage: 120, desc: 2000, notes: 8000, itemTitle: 200, scripture: 120 });
export const SUGGEST_MAX = 3000;

const str = (v) => (typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v));
export const ci = (v) => str(v).trim().toLowerCase();
const arr = (v) => (Array.isArray(v) ? v : []);

// A linked item follows its sermon: preached once any history entry is undated or
// dated today or earlier, else ready or in progress by the sermon's own status.
// A planned item (or one whose sermon is gone) keeps its own status.
export function itemStatus(item, sermon, today) {
  if (!sermon) return itemKey(item && item.status);
  if (arr(sermon.preached).some((e) => e && (!e.date || str(e.date) <= today))) return 'preached';
  return sermon.sstat === 'ready' ? 'ready' : 'progress';
}

// {n, p, pct, counts}: items, preached items, whole percentage, count per status.
export function progressOf(series, sermonOf, today) {
  const items = arr(series && series.items).filter(Boolean);
  const counts = { planned: 0, progress: 0, ready: 0, preached: 0 };
  for (const it of items) counts[itemStatus(it, it.sermonId ? sermonOf(it.sermonId) : null, today)]++;
  const n = items.length;
  const p = counts.preached;
  return { n, p, pct: n ? Math.round((p / n) * 100) : 0, counts };
}

export const preachedLine = (pr) => pr.p + ' of ' + plural(pr.n, 'sermon') + ' preached';
export const rowLine = (pr) => (pr.n ? preachedLine(pr) + ' · ' + pr.pct + '%' : 'No sermons yet');

const OTHER = [['ready', 'ready'], ['progress', 'in progress'], ['planned', 'planned']];
export function progressText(pr) {
  const parts = ['Progress: ' + pr.pct + '%', preachedLine(pr)];
  for (const [k, word] of OTHER) if (pr.counts[k]) parts.push(pr.counts[k] + ' ' + word);
  return parts.join(' · ');
}

export const subLine = (s) => [str(s.passage).trim(), str(s.theme).trim()].filter(Boolean).join(' · ');

// The list: search text found (ignoring case) in title, theme, passage or description;
// sorted by title in locale order.
export function seriesRows(list, q, collator = new Intl.Collator()) {
  const k = ci(q);
  const hit = (s) => !k || [s.title, s.theme, s.passage, s.desc].some((f) => ci(f).includes(k));
  return arr(list).filter((s) => s && hit(s)).sort((a, b) => collator.compare(str(a.title), str(b.title)));
}

// Another series with this title (trimmed, ignoring case)?
export const titleTaken = (list, title, ownId) => arr(list).some((s) => s && s.id !== ownId && ci(s.title) === ci(title));

// Library sermons the item panel may link: those not yet linked from this series.
export function linkable(sermons, series) {
  const used = new Set(arr(series && series.items).map((it) => it && it.sermonId).filter(Boolean));
  return arr(sermons).filter((s) => s && s.id && str(s.title).trim() && !used.has(s.id));
}

export function suggestions(sermons, series) {
  return linkable(sermons, series).slice(0, SUGGEST_MAX).map((s) => ({ name: str(s.title).trim(), sub: str(s.scripture) }));
}

export const HINTS = Object.freeze({
  link: 'Linked to the sermon in your library. Its title, scripture and status follow that sermon.',
  dup: 'That sermon is already in this series.',
  planned: 'Not in your library yet, so it is added as a planned sermon. You can create it in your library later.',
  empty: 'Choose a sermon from your library, or type a new title to plan one.',
  editPlanned: 'Planned sermons are not in your library yet. Use “Create in my library” to make the sermon and link it here.',
});

// What the item panel does with the typed title. editing: a planned item is open.
// {kind: 'link'|'dup'|'planned'|'empty'|'editPlanned', sermon}
export function panelState({ title, editing, sermons, series }) {
  if (editing) return { kind: 'editPlanned', sermon: null };
  const k = ci(title);
  if (!k) return { kind: 'empty', sermon: null };
  const used = new Set(arr(series && series.items).map((it) => it && it.sermonId).filter(Boolean));
  const same = arr(sermons).filter((s) => s && ci(s.title) === k);
  const free = same.find((s) => !used.has(s.id));
  if (free) return { kind: 'link', sermon: free };
  if (same.length) return { kind: 'dup', sermon: same[0] };
  return { kind: 'planned', sermon: null };
}

// The stored item the panel's Add makes.
export function newItem({ id, title, scripture, status, sermon }) {
  if (sermon) {
    return { id, sermonId: sermon.id, title: str(sermon.title).trim().slice(0, LIMITS.itemTitle), scripture: str(sermon.scripture).trim().slice(0, LIMITS.scripture), status: 'planned' };
  }
  return { id, sermonId: '', title: str(title).trim().slice(0, LIMITS.itemTitle), scripture: str(scripture).trim().slice(0, LIMITS.scripture), status: itemKey(status) };
}

// What an item shows: a linked item the sermon's current title and scripture.
export function itemView(item, sermon, today) {
  const linked = !!sermon;
  return {
    linked,
    title: linked ? str(sermon.title) : str(item.title),
    scripture: linked ? str(sermon.scripture) : str(item.scripture),
    status: itemStatus(item, sermon, today),
  };
}

// The details form's values as saved: trimmed, cut to their limits.
export function detailsOf(f) {
  const cut = (v, n) => str(v).trim().slice(0, n).trim();
  return { title: cut(f.title, LIMITS.title), theme: cut(f.theme, LIMITS.theme), passage: cut(f.passage, LIMITS.passage), desc: cut(f.desc, LIMITS.desc), notes: cut(f.notes, LIMITS.notes) };
}

const FIELDS = ['title', 'theme', 'passage', 'desc', 'notes'];
// Whether the form differs (trimmed) from the saved series (or from empty for a new one).
export function detailsDirty(form, saved) {
  return FIELDS.some((k) => str(form[k]).trim() !== str(saved ? saved[k] : '').trim());
}

// Previews on the closed headings.
export function previews(f) {
  const firstLine = str(f.notes).split(/\r\n|\r|\n/).find((l) => l.trim()) || '';
  return {
    details: [str(f.title).trim(), str(f.passage).trim()].filter(Boolean).join(' · '),
    notes: firstLine.trim().slice(0, 60),
  };
}

// Swaps item i with its neighbour d (-1 or 1); the same list when it cannot move.
export function moved(items, i, d) {
  const j = i + d;
  if (i < 0 || j < 0 || i >= items.length || j >= items.length) return items;
  const out = items.slice();
  [out[i], out[j]] = [out[j], out[i]];
  return out;
}

// A sermon made from a planned item: the series title as its only series tag.
export function sermonFromItem({ id, item, seriesTitle, now }) {
  return {
    id, title: str(item.title).trim(), desc: '', cats: [], series: [str(seriesTitle).trim()].filter(Boolean),
    scripture: str(item.scripture).trim(), storyId: '', kidsTitle: '', kidsNotes: '', hymns: [], notes: '', reflections: '',
    sstat: 'progress', preached: [], drive: '', local: '', evt: { prayer_week: false }, updated: now,
  };
}
