// The Missing-Link Report's filters and the printable pages of the library reports.
// Pure; every text from a record goes through esc before it becomes part of a page.
import { esc } from '../../shell/util.js';
import { pairTags } from './similar-core.js';

export const MISSING_KINDS = Object.freeze([
  { key: 'either', label: 'Missing either link' },
  { key: 'both', label: 'Missing both links' },
  { key: 'drive', label: 'Missing Google link' },
  { key: 'local', label: 'Missing local link' },
]);

const blank = (v) => !(typeof v === 'string' && v.trim());
const collator = new Intl.Collator(undefined, { sensitivity: 'base' });
const text = (v) => (typeof v === 'string' ? v : '');

export function sermonTopics(sermons) {
  const set = new Set();
  for (const s of sermons) for (const c of Array.isArray(s?.cats) ? s.cats : []) if (typeof c === 'string' && c.trim()) set.add(c.trim());
  return [...set].sort(collator.compare);
}

// The listed sermons: lacking at least one link, matching the filters, by title.
export function missingRows(sermons, { kind = 'either', topic = '', search = '' } = {}) {
  const q = search.trim().toLowerCase();
  return (Array.isArray(sermons) ? sermons : [])
    .filter((s) => s && (blank(s.drive) || blank(s.local)))
    .filter((s) => {
      const d = blank(s.drive), l = blank(s.local);
      if (kind === 'both') return d && l;
      if (kind === 'drive') return d;
      if (kind === 'local') return l;
      return true;
    })
    .filter((s) => !topic || (Array.isArray(s.cats) && s.cats.some((c) => typeof c === 'string' && c.trim() === topic)))
    .filter((s) => !q || (text(s.title) + ' ' + text(s.scripture)).toLowerCase().includes(q))
    .sort((a, b) => collator.compare(text(a.title), text(b.title)));
}

export const scriptureShort = (s) => text(s.scripture).slice(0, 60);
export const titleOf = (s) => text(s.title).trim() || 'Untitled';

// Scoped to the page's print area, so nothing on screen changes while it is filled.
const PAGE_STYLE = '.rp{font:11pt Calibri,Arial,sans-serif;color:#000}.rp h1{font-size:16pt;margin:0 0 4pt}'
  + '.rp p.rp-line{margin:0 0 8pt;color:#333}.rp table{border-collapse:collapse;width:100%}'
  + '.rp th,.rp td{border:1px solid #999;padding:3pt 5pt;text-align:left;vertical-align:top}.rp th{background:#eee}'
  + '.rp tr,.rp tbody.rp-pair{break-inside:avoid}';

export function reportPage(heading, line, table) {
  return `<style>${PAGE_STYLE}</style><div class="rp"><h1>${esc(heading)}</h1><p class="rp-line">${esc(line)}</p>${table}</div>`;
}

export function missingPrint(rows, { kind = 'either', topic = '', search = '' }, today) {
  let line = (MISSING_KINDS.find((k) => k.key === kind) || MISSING_KINDS[0]).label;
  if (topic) line += ` · Topic: ${topic}`;
  if (search.trim()) line += ` · Search: “${search.trim()}”`;
  line += ` · ${rows.length} ${rows.length === 1 ? 'sermon' : 'sermons'} · ${today}`;
  const yes = (v) => (blank(v) ? 'Missing' : 'Yes');
  const body = rows.map((s, i) => `<tr><td>${i + 1}</td><td>${esc(titleOf(s))}</td><td>${esc(scriptureShort(s))}</td>`
    + `<td>${yes(s.drive)}</td><td>${yes(s.local)}</td></tr>`).join('');
  return reportPage('Sermons missing a link', line,
    `<table><thead><tr><th>#</th><th>Sermon</th><th>Scripture</th><th>Google link</th><th>Local link</th></tr></thead><tbody>${body}</tbody></table>`);
}

export const COMPARE_CHOICES = Object.freeze([
  { key: 'both', label: 'Titles and manuscripts' },
  { key: 'titles', label: 'Titles only' },
  { key: 'texts', label: 'Manuscripts only' },
]);
export const LEVEL_CHOICES = Object.freeze([
  { key: 'very', label: 'Very similar only' },
  { key: 'similar', label: 'Similar' },
  { key: 'loose', label: 'Loosely similar' },
]);

export function similarPrint(pairs, { mode = 'both', level = 'similar', search = '' }, today) {
  let line = (COMPARE_CHOICES.find((c) => c.key === mode) || COMPARE_CHOICES[0]).label
    + ' · ' + (LEVEL_CHOICES.find((c) => c.key === level) || LEVEL_CHOICES[1]).label;
  if (search.trim()) line += ` · Search: “${search.trim()}”`;
  line += ` · ${pairs.length} ${pairs.length === 1 ? 'pair' : 'pairs'} · ${today}`;
  const body = pairs.map((p, i) => `<tbody class="rp-pair"><tr><td rowspan="2">${i + 1}</td><td>${esc(titleOf(p.a))}</td>`
    + `<td>${esc(scriptureShort(p.a))}</td><td rowspan="2">${esc(pairTags(p).join(' · '))}</td></tr>`
    + `<tr><td>${esc(titleOf(p.b))}</td><td>${esc(scriptureShort(p.b))}</td></tr></tbody>`).join('');
  return reportPage('Similar sermons', line,
    `<table><thead><tr><th>#</th><th>Sermon</th><th>Scripture</th><th>Match</th></tr></thead>${body}</table>`);
}
