// Reading import documents (backup JSON, written-sermons JSON, CSV sheets of every
// format we ever wrote) into one pack of plain records. Nothing here touches the
// library: a document that cannot be read stops the import before anything changes.

import { parseCSV, unguardCell, splitListCell } from '../core/files.js';
import { isIso } from '../core/dates.js';
import { evFlags, evDays, typesFromNames, planningOf, trimS, isVisit } from './backup-rules.js';
import { isObj } from '../../shell/util.js';

export const READ_FAILED = 'Couldn’t read that file. Use a backup (.json), a spreadsheet export (.zip) or its .csv sheets from this page.';

export class ReadError extends Error {
  constructor(message = READ_FAILED) {
    super(message);
    this.name = 'ReadError';
  }
}

const arr = (v) => (Array.isArray(v) ? v : []);
const idText = (v) => (v === undefined || v === null || v === '' ? '' : String(v));
const textList = (v) => arr(v).map(trimS).filter(Boolean);

export function emptyPack() {
  return { churches: [], topics: [], stories: [], sermons: [], events: [], projects: [], series: [], studio: [] };
}

// docs: [{ name, text }] -> pack. Throws ReadError for anything unreadable.
export function readDocuments(docs) {
  if (!docs.length) throw new ReadError();
  const pack = emptyPack();
  for (const d of docs) {
    try {
      const looksJSON = /\.json$/i.test(d.name) || (!/\.csv$/i.test(d.name) && /^\s*[[{]/.test(d.text.replace(/^\uFEFF/, '')));
      if (looksJSON) readJSON(pack, JSON.parse(d.text.replace(/^\uFEFF/, '')));
      else readCSV(pack, parseCSV(d.text));
    } catch (err) {
      throw err instanceof ReadError ? err : new ReadError();
    }
  }
  mergeStudio(pack);
  return pack;
}

// The written-sermons sheet of a spreadsheet ZIP carries the manuscripts of sermons
// listed in sermons.csv: they join those sermons instead of arriving twice.
function mergeStudio(pack) {
  const bySrc = new Map();
  for (const s of pack.sermons) if (s.src && !bySrc.has(s.src)) bySrc.set(s.src, s);
  for (const w of pack.studio) {
    const twin = w.src ? bySrc.get(w.src) : null;
    if (twin && !isObj(twin.rec.studio)) twin.rec.studio = w.rec.studio;
    else if (!twin) pack.sermons.push(w);
  }
  delete pack.studio;
}

// ---------- JSON ----------

const MEMBERS = ['churches', 'categories', 'stories', 'sermons', 'events', 'projects', 'series'];

function readJSON(pack, data) {
  if (Array.isArray(data)) {
    for (const s of data) if (isObj(s)) pack.sermons.push({ src: idText(s.id), rec: s, story: null });
    return;
  }
  if (!isObj(data)) throw new ReadError();
  const present = MEMBERS.filter((k) => k in data);
  if (!present.length) throw new ReadError();
  for (const k of present) if (!Array.isArray(data[k])) throw new ReadError();

  const churchName = new Map();
  for (const c of data.churches || []) {
    if (!isObj(c) || !trimS(c.name)) continue;
    const rec = { name: trimS(c.name), place: trimS(c.place), contact: trimS(c.contact), phone: trimS(c.phone) };
    pack.churches.push(rec);
    if (idText(c.id)) churchName.set(idText(c.id), rec.name);
  }
  for (const c of data.categories || []) if (isObj(c) && trimS(c.name)) pack.topics.push(trimS(c.name));

  const storyById = new Map();
  for (const s of data.stories || []) {
    if (!isObj(s) || !trimS(s.title)) continue;
    const rec = { title: trimS(s.title), notes: trimS(s.notes), link: trimS(s.link), topics: textList(s.cats) };
    pack.stories.push(rec);
    if (idText(s.id)) storyById.set(idText(s.id), rec);
  }

  const written = data.kind === 'writing-studio';
  for (const s of data.sermons || []) {
    if (!isObj(s)) continue;
    const entry = { src: idText(s.id), rec: s, story: storyById.get(idText(s.storyId)) || null };
    (written ? pack.studio : pack.sermons).push(entry);
  }
  for (const p of data.projects || []) if (isObj(p)) pack.projects.push(p);
  for (const s of data.series || []) if (isObj(s)) pack.series.push(s);

  for (const e of data.events || []) {
    if (!isObj(e)) continue;
    const date = isIso(e.date) ? e.date : isIso(e.startDate) ? e.startDate : '';
    const story = storyById.get(idText(e.children_story_id));
    const own = {};
    const days = parseInt(e.days, 10);
    if (days > 1 && evDays({ ...e, date }) > 1) own.days = Math.min(days, 14);
    if (idText(e.series_id) && Array.isArray(e.day_plan)) {
      own.series_id = idText(e.series_id);
      own.day_plan = e.day_plan.map((d) => arr(d).map(String));
    }
    if (isVisit(e)) {
      const vi = isObj(e.visit_info) ? e.visit_info : {};
      own.visit_info = { who: trimS(vi.who), address: trimS(vi.address), contact: trimS(vi.contact), reason: trimS(vi.reason) };
    }
    if (Array.isArray(e.hymns)) own.hymns = textList(e.hymns);
    if (typeof e.notes === 'string' && e.notes.trim()) own.notes = e.notes.trim();
    Object.assign(own, planningOf(e));
    pack.events.push({
      src: idText(e.id), date,
      church: churchName.get(idText(e.church_id)) || trimS(e.church_name),
      sermonSrc: idText(e.sermon_id), sermonTitle: trimS(e.sermon_title), sermonScripture: trimS(e.sermon_scripture),
      story: story ? story.title : trimS(e.story_title),
      flags: evFlags(e), own, plan: null,
    });
  }
}

// ---------- CSV ----------

const KIND_RULES = [
  ['todo', (h) => h.has('to-do list') && h.has('task')],
  ['events', (h) => h.has('event types') || (h.has('date') && h.has('church') && !h.has('title'))],
  ['stories', (h) => h.has('title') && h.has('link') && !h.has('scripture')],
  ['sermons', (h) => h.has('title')],
  ['churches', (h) => h.has('name') && ['place', 'contact person', 'contact', 'phone'].some((c) => h.has(c))],
  ['topics', (h) => h.has('topic')],
];

// The kind of a sheet from its header row, or '' when it is none we know.
export function sheetKind(header) {
  const h = new Set(header.map((c) => String(c).trim().toLowerCase()));
  const rule = KIND_RULES.find(([, test]) => test(h));
  return rule ? rule[0] : '';
}

function readCSV(pack, rows) {
  if (!rows.length) throw new ReadError();
  const header = rows[0].map((c) => c.trim().toLowerCase());
  const kind = sheetKind(header);
  if (!kind) throw new ReadError();
  const current = ['event id', 'sermon id', 'story id'].some((c) => header.includes(c));
  const body = rows.slice(1).map((r) => r.map((c) => unguardCell(c.trim())));
  const at = (names) => names.map((n) => header.indexOf(n)).filter((i) => i >= 0);
  const getter = (row) => (...names) => {
    for (const i of at(names)) if (row[i] !== undefined && row[i] !== '') return row[i];
    return '';
  };
  // Lists: the escaped "; " form in current sheets; older ones split at ; or , (or ; only).
  const list = (cell, semicolonOnly = false) => (current ? splitListCell(cell)
    : cell.split(semicolonOnly ? /;/ : /[;,]/).map((x) => x.trim()).filter(Boolean));
  READERS[kind](pack, body.map(getter), list, current);
}

const DONE = /^(yes|true|1|y|done)$/i;

const READERS = {
  todo(pack, rows) {
    const byName = new Map();
    for (const cell of rows) {
      const name = cell('to-do list');
      if (!name) continue;
      const key = name.toLowerCase();
      let p = byName.get(key);
      if (!p) {
        p = { name, color: cell('color'), tasks: [] };
        byName.set(key, p);
        pack.projects.push(p);
      }
      const title = cell('task');
      if (!title) continue;
      const due = cell('due date');
      p.tasks.push({
        title, done: DONE.test(cell('done')), due: isIso(due) ? due : '', priority: cell('priority').toLowerCase(),
        assignee: cell('assigned to'), desc: cell('description'),
      });
    }
  },

  events(pack, rows, list, current) {
    for (const cell of rows) {
      // Current sheets escape their lists; older ones separated names with ; or ,
      const flags = typesFromNames(list(cell('event types')));
      const visit = flags.visit === true;
      const own = {};
      let plan = null;
      if ((flags.prayer_week || flags.seminar) && !visit) {
        const days = parseInt(cell('days'), 10);
        if (days > 1) own.days = Math.min(days, 14);
        if (cell('series') && cell('sermons per day')) plan = { series: cell('series'), text: cell('sermons per day') };
      }
      const hymns = list(cell('event hymns'), true);
      if (hymns.length) own.hymns = hymns;
      if (cell('event notes')) own.notes = cell('event notes');
      if (visit) {
        if (cell('visit who')) {
          own.visit_info = { who: cell('visit who'), address: cell('visit address'), contact: cell('visit contact'), reason: cell('visit reason') };
        }
      } else {
        Object.assign(own, planningOf({
          title: cell('event name'), endDate: cell('end date'), time: cell('event time'),
          location: cell('event location'), inCharge: cell('in charge'), keyInfo: cell('key info'),
        }));
      }
      const date = cell('date');
      pack.events.push({
        src: cell('event id'), date: isIso(date) ? date : '', church: cell('church'),
        sermonSrc: '', sermonTitle: cell('sermon title', 'sermon'), sermonScripture: cell('sermon scripture'),
        story: cell('kids story', 'kids’ story'), flags, own, plan, current,
      });
    }
  },

  stories(pack, rows, list) {
    for (const cell of rows) {
      if (!cell('title')) continue;
      pack.stories.push({ title: cell('title'), notes: cell('notes'), link: cell('link'), topics: list(cell('topics')) });
    }
  },

  sermons(pack, rows, list, current) {
    for (const cell of rows) {
      const preached = list(cell('preached at'), true).map((p) => {
        const m = /^(.*\S)\s*\((\d{4}-\d{2}-\d{2})\)$/.exec(p);
        return m ? { church: m[1].trim(), date: m[2] } : { church: p, date: '' };
      });
      const updated = Date.parse(cell('last updated'));
      const types = cell('default event types');
      const rec = {
        id: cell('sermon id'), title: cell('title'), desc: cell('description'),
        cats: list(cell('topics', 'categories')), series: list(cell('series')), scripture: cell('scripture'),
        preached, kidsTitle: cell('kids story', 'kids’ story'), kidsNotes: cell('kids story notes'),
        hymns: list(cell('hymns'), true), notes: cell('notes'),
        drive: cell('drive link', 'google drive link'),
        updated: Number.isFinite(updated) ? updated : 0,
        evt: typesFromNames(current ? splitListCell(types) : types.split(/[;,]/)),
        local: cell('local file path'), ppt: cell('powerpoint link', 'powerpoint', 'ppt link', 'slides link'),
      };
      pack.sermons.push({ src: rec.id, rec, story: null });
    }
  },

  churches(pack, rows) {
    for (const cell of rows) {
      if (!cell('name')) continue;
      pack.churches.push({ name: cell('name'), place: cell('place'), contact: cell('contact person', 'contact'), phone: cell('phone') });
    }
  },

  topics(pack, rows) {
    for (const cell of rows) if (cell('topic')) pack.topics.push(cell('topic'));
  },
};
