// The JSON backup and the spreadsheet ZIP, built from the library lists. Pure module:
// `lib` is { sermons, churches, categories, stories, events, projects, series } and
// `attach` is the Writing Studio's attach step, given as a function.

import { zipStore, writeCSV, listCell } from '../core/files.js';
import { isIso, isoD } from '../core/dates.js';
import { rawOf, storyOf } from '../core/model.js';
import {
  typeNames, evDays, isVisit, projectColor, plural, trimS, lowKey,
} from './backup-rules.js';

const collator = new Intl.Collator();
const byText = (f) => (a, b) => collator.compare(String(f(a) ?? ''), String(f(b) ?? ''));
const arr = (v) => (Array.isArray(v) ? v : []);
const two = (n) => String(n).padStart(2, '0');

export function hasLibrary(lib) {
  return ['sermons', 'churches', 'events', 'stories', 'projects'].some((k) => arr(lib[k]).length > 0);
}

export function backupFileName(now = new Date()) {
  return `velquora-backup-${isoD(now)}_${two(now.getHours())}-${two(now.getMinutes())}.json`;
}

export function sheetsFileName(now = new Date()) {
  return `velquora-spreadsheets-${isoD(now)}.zip`;
}

export function countsOf(lib) {
  return {
    sermons: arr(lib.sermons).length,
    events: arr(lib.events).length,
    stories: arr(lib.stories).length,
    churches: arr(lib.churches).length,
    topics: arr(lib.categories).length,
    projects: arr(lib.projects).length,
    series: arr(lib.series).length,
  };
}

function indexById(list) {
  const m = new Map();
  for (const r of arr(list)) if (r && r.id !== undefined) m.set(String(r.id), r);
  return m;
}

// Studio attach result: { sermons, failed }. A hook that throws counts as failed and
// leaves the sermons without their manuscripts.
export async function attachStudio(attach, list) {
  if (typeof attach !== 'function') return { sermons: list, failed: false };
  try {
    const r = await attach(list);
    if (Array.isArray(r)) return { sermons: r, failed: !!r.studioError };
    if (r && Array.isArray(r.sermons)) return { sermons: r.sermons, failed: r.ok === false || r.failed === true };
    return { sermons: list, failed: true };
  } catch {
    return { sermons: list, failed: true };
  }
}

// The backup object, members in their fixed order.
export function buildBackup(lib, sermons, now = new Date()) {
  const churches = indexById(lib.churches);
  const sermonIx = indexById(lib.sermons);
  const storyIx = indexById(lib.stories);
  const name = (m, id, f) => { const r = id ? m.get(String(id)) : null; return r ? trimS(r[f]) : ''; };
  return {
    format: 'tarnvesh-backup',
    version: 2,
    exported: now.toISOString(),
    counts: countsOf(lib),
    churches: arr(lib.churches),
    categories: arr(lib.categories),
    stories: arr(lib.stories),
    events: arr(lib.events).map((e) => ({
      ...e,
      church_name: name(churches, e.church_id, 'name'),
      sermon_title: name(sermonIx, e.sermon_id, 'title'),
      sermon_scripture: name(sermonIx, e.sermon_id, 'scripture'),
      story_title: name(storyIx, e.children_story_id, 'title'),
    })),
    projects: arr(lib.projects),
    series: arr(lib.series),
    sermons,
  };
}

export async function makeBackup(lib, { attach, now = new Date() } = {}) {
  const { sermons, failed } = await attachStudio(attach, arr(lib.sermons).map(rawOf));
  const data = buildBackup(lib, sermons, now);
  const written = sermons.filter((s) => s && s.studio && typeof s.studio === 'object').length;
  return { name: backupFileName(now), text: JSON.stringify(data, null, 2), counts: data.counts, written, studioFailed: failed };
}

// ---------- spreadsheet sheets ----------

export const SHEET_COLUMNS = {
  sermons: ['Sermon ID', 'Title', 'Description', 'Scripture', 'Topics', 'Series', 'Preached at', 'Kids story',
    'Kids story notes', 'Hymns', 'Notes', 'Drive link', 'Last updated', 'Default event types', 'Local file path',
    'PowerPoint link'],
  events: ['Event ID', 'Date', 'Church', 'Sermon title', 'Sermon scripture', 'Kids story', 'Event types', 'Event hymns',
    'Event notes', 'Visit who', 'Visit address', 'Visit contact', 'Visit reason', 'Days', 'Series', 'Sermons per day',
    'Event name', 'End date', 'Event time', 'Event location', 'In charge', 'Key info'],
  stories: ['Story ID', 'Title', 'Notes', 'Link', 'Topics'],
  churches: ['Church ID', 'Name', 'Place', 'Contact person', 'Phone'],
  topics: ['Topic'],
  todo: ['To-Do List', 'Color', 'Task', 'Done', 'Due date', 'Priority', 'Assigned to', 'Description'],
};

const PRIORITY = { high: 'High', medium: 'Medium', low: 'Low' };
const str = (v) => (v === undefined || v === null ? '' : String(v));

function preachedText(p) {
  return trimS(p.church) + (p.date ? ` (${p.date})` : '');
}

// The days of an event with a usable plan, as "Day 1: a; b | Day 2: c", else null.
export function planText(ev, seriesIx, sermonIx) {
  if (!ev || !ev.series_id || !Array.isArray(ev.day_plan)) return null;
  const ser = seriesIx.get(String(ev.series_id));
  if (!ser) return null;
  const days = evDays(ev);
  let usable = false;
  for (let i = 0; i < days; i++) if (Array.isArray(ev.day_plan[i])) usable = true;
  if (!usable) return null;
  const items = new Map(arr(ser.items).map((it) => [String(it.id), it]));
  const parts = [];
  for (let i = 0; i < days; i++) {
    const titles = arr(ev.day_plan[i]).map((id) => items.get(String(id))).filter(Boolean).map((it) => {
      const s = it.sermonId ? sermonIx.get(String(it.sermonId)) : null;
      return trimS(s && s.title) || trimS(it.title) || 'Untitled sermon';
    });
    parts.push(`Day ${i + 1}: ${listCell(titles)}`);
  }
  return { series: trimS(ser.title), text: parts.join(' | ') };
}

export function buildSheets(lib, writtenSermons = []) {
  const sermonIx = indexById(lib.sermons);
  const storyIx = indexById(lib.stories);
  const churchIx = indexById(lib.churches);
  const seriesIx = indexById(lib.series);
  const out = [];

  const sermons = [...arr(lib.sermons)].sort(byText((s) => s.title)).map((s) => {
    const st = storyOf(s, (id) => storyIx.get(String(id)));
    return [s.id, s.title, s.desc, s.scripture, listCell(arr(s.cats)), listCell(arr(s.series)),
      listCell(arr(s.preached).filter((p) => p && trimS(p.church)).map(preachedText)),
      st ? st.title : '', st ? st.notes : '', listCell(arr(s.hymns)), s.notes, s.drive,
      Number(s.updated) > 0 ? new Date(Number(s.updated)).toISOString() : '',
      listCell(typeNames(s.evt)), s.local, s.ppt];
  });
  out.push({ name: 'sermons.csv', text: writeCSV([SHEET_COLUMNS.sermons, ...sermons]) });

  if (writtenSermons.length) {
    out.push({
      name: 'writing-studio.json',
      text: JSON.stringify({
        format: 'tarnvesh-backup', kind: 'writing-studio', version: 2,
        counts: { sermons: writtenSermons.length },
        sermons: writtenSermons.map((s) => ({
          id: s.id, title: str(s.title), scripture: str(s.scripture), updated: Number(s.updated) || 0, studio: s.studio,
        })),
      }),
    });
  }

  const events = [...arr(lib.events)].sort((a, b) => {
    const x = str(a.date), y = str(b.date);
    return x < y ? 1 : x > y ? -1 : 0;
  }).map((e) => {
    const visit = isVisit(e);
    const vi = e.visit_info && typeof e.visit_info === 'object' ? e.visit_info : {};
    const ch = e.church_id ? churchIx.get(String(e.church_id)) : null;
    const s = e.sermon_id ? sermonIx.get(String(e.sermon_id)) : null;
    const st = e.children_story_id ? storyIx.get(String(e.children_story_id)) : null;
    const days = evDays(e);
    const plan = planText(e, seriesIx, sermonIx);
    const p = (f) => (visit ? '' : str(e[f]));
    return [e.id, e.date, ch ? ch.name : '', s ? s.title : '', s ? s.scripture : '', st ? st.title : '',
      listCell(typeNames(e)), listCell(arr(e.hymns)), e.notes,
      vi.who, vi.address, vi.contact, vi.reason,
      days > 1 ? String(days) : '', plan ? plan.series : '', plan ? plan.text : '',
      p('title'), visit || !isIso(e.endDate) ? '' : e.endDate, p('time'), p('location'), p('inCharge'), p('keyInfo')];
  });
  out.push({ name: 'events.csv', text: writeCSV([SHEET_COLUMNS.events, ...events]) });

  const stories = [...arr(lib.stories)].sort(byText((s) => s.title))
    .map((s) => [s.id, s.title, s.notes, s.link, listCell(arr(s.cats))]);
  out.push({ name: 'stories.csv', text: writeCSV([SHEET_COLUMNS.stories, ...stories]) });

  // Churches known only by name from older preached entries are listed too, without an id.
  const churchRows = arr(lib.churches).map((c) => [c.id, c.name, c.place, c.contact, c.phone]);
  const knownChurch = new Set(arr(lib.churches).map((c) => lowKey(c.name)));
  for (const s of arr(lib.sermons)) {
    for (const p of [...arr(s.preached), ...arr(s._raw)]) {
      const k = lowKey(p && p.church);
      if (k && !knownChurch.has(k)) { knownChurch.add(k); churchRows.push(['', trimS(p.church), '', '', '']); }
    }
  }
  churchRows.sort(byText((r) => r[1]));
  out.push({ name: 'churches.csv', text: writeCSV([SHEET_COLUMNS.churches, ...churchRows]) });

  const topics = arr(lib.categories).map((c) => trimS(c.name)).filter(Boolean);
  const knownTopic = new Set(topics.map((t) => t.toLowerCase()));
  for (const s of arr(lib.sermons)) {
    for (const c of arr(s.cats)) {
      const k = lowKey(c);
      if (k && !knownTopic.has(k)) { knownTopic.add(k); topics.push(trimS(c)); }
    }
  }
  topics.sort(collator.compare);
  out.push({ name: 'topics.csv', text: writeCSV([SHEET_COLUMNS.topics, ...topics.map((t) => [t])]) });

  const todo = [];
  for (const pr of arr(lib.projects)) {
    const color = projectColor(pr.color);
    const tasks = arr(pr.tasks);
    if (!tasks.length) todo.push([pr.name, color, '', '', '', '', '', '']);
    for (const t of tasks) {
      todo.push([pr.name, color, t.title, t.done ? 'Yes' : 'No', t.due, PRIORITY[t.priority] || '', t.assignee, t.desc]);
    }
  }
  out.push({ name: 'todo.csv', text: writeCSV([SHEET_COLUMNS.todo, ...todo]) });

  out.push({ name: 'README.txt', text: readme(out.map((e) => e.name)) });
  return out;
}

const README_LINES = [
  ['sermons.csv', 'every sermon: title, description, scripture, topics, series, where and when it was preached, kids’ story, hymns, notes, links and default event types.'],
  ['events.csv', 'every calendar event: date, church, sermon, kids’ story, event types, hymns and notes, visit details, days and series plans, and planning details.'],
  ['stories.csv', 'every kids’ story with its notes, link and topics.'],
  ['churches.csv', 'every church with its place, contact person and phone.'],
  ['topics.csv', 'every topic.'],
  ['writing-studio.json', 'the Writing Studio content (details, outline, manuscript, notes, illustrations, application) of every written sermon.'],
  ['todo.csv', 'every to-do list with its tasks.'],
];

function readme(names) {
  const lines = ['Velquora spreadsheet export', ''];
  for (const [file, what] of README_LINES) if (names.includes(file)) lines.push(`${file}: ${what}`);
  lines.push('',
    'To restore, use Import in Settings and choose this .zip (or the .csv files). Import only adds; it never deletes or overwrites your sermons.',
    'For a complete backup (including every link between records) use Backup (JSON).');
  return lines.join('\r\n') + '\r\n';
}

export async function makeSheets(lib, { attach, now = new Date() } = {}) {
  let written = [];
  let studioFailed = false;
  if (typeof attach === 'function') {
    const r = await attachStudio(attach, arr(lib.sermons).map(rawOf));
    studioFailed = r.failed;
    written = r.sermons.filter((s) => s && s.studio && typeof s.studio === 'object');
  }
  const entries = buildSheets(lib, written);
  return { name: sheetsFileName(now), bytes: zipStore(entries, now), entries, counts: countsOf(lib), written: written.length, studioFailed };
}

// ---------- messages ----------

export const NOTHING_TO_EXPORT = 'Nothing to export yet.';
export const BACKUP_FAILED = '❌ Backup failed. Nothing was saved. Please try again.';
export const EXPORT_FAILED = '❌ Export failed. Nothing was saved. Please try again.';
export const STUDIO_MISSING_SHEETS = '⚠️ The Writing Studio manuscripts could not be added; use Backup (JSON) to keep them. ';

export function backupMessage(file, c, studioFailed = false) {
  const parts = [plural(c.sermons, 'sermon'), plural(c.churches, 'church', 'churches'), plural(c.events, 'event'),
    plural(c.stories, 'story', 'stories')];
  if (c.projects) parts.push(plural(c.projects, 'to-do project'));
  if (studioFailed) {
    return `⚠️ Backup saved WITHOUT the Writing Studio manuscripts: ${file} (${parts.join(', ')}). `
      + 'The written sermons could not be read from this browser’s database, so this file does not hold them. '
      + 'Reload the app and make the backup again, or export the written sermons from Settings › Sermon Writing Studio.';
  }
  return `✅ Backup successful: ${file} (${parts.join(', ')}). Look in your Downloads folder.`;
}

export function sheetsMessage(file, c, written, studioFailed = false) {
  const parts = [plural(c.sermons, 'sermon'), plural(c.events, 'event'), plural(c.stories, 'story', 'stories')];
  if (c.projects) parts.push(plural(c.projects, 'to-do project'));
  if (written) parts.push(plural(written, 'written sermon'));
  return `✅ Spreadsheet export saved: ${file} (${parts.join(', ')}). ${studioFailed ? STUDIO_MISSING_SHEETS : ''}Look in your Downloads folder.`;
}

