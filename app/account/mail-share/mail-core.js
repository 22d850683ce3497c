// Sharing one sermon or event as a file: text cleaning, file names, the envelope and its
// reading, the content check, the e-mail texts, the community entry and the records an
// import makes. Pure: no page access; the caller hands in the scanner and the lists.

export const APP = 'Velquora';
const APPS = new Set(['Velquora', 'Tarnvesh']);
export const FILE_MAX = 4 * 1024 * 1024;
export const MAIL_BODY_MAX = 1700;
const MS_READ = 2000000;

// ---- text cleaning ------------------------------------------------------------------

// eslint-disable-next-line no-control-regex
const CTRL = /[\u0000-\u0008\u000B-\u001F\u007F-\u009F\u202A-\u202E\u2066-\u2069]/g;
const TAG = /<\/?[A-Za-z!?][^<>]{0,2000}>/g;

export function cleanText(v, max) {
  if (typeof v !== 'string' && typeof v !== 'number') return '';
  let s = String(v).slice(0, Math.max(max * 4, 1000)).replace(/\r\n?/g, '\n').replace(CTRL, '').replace(TAG, ' ');
  s = s.replace(/[ \t]+\n/g, '\n').replace(/\n{4,}/g, '\n\n\n').trim();
  return s.slice(0, max).trim();
}

export const oneLine = (v, max) => cleanText(typeof v === 'string' ? v.replace(/\s+/g, ' ') : v, max).replace(/\s+/g, ' ');

export function cleanList(v, count, max) {
  const items = Array.isArray(v) ? v : typeof v === 'string' ? v.split(/[,;\n]/) : [];
  const out = [];
  const seen = new Set();
  for (const x of items.slice(0, count * 10)) {
    const t = oneLine(typeof x === 'string' ? x : '', max);
    if (!t || seen.has(t.toLowerCase())) continue;
    seen.add(t.toLowerCase());
    out.push(t);
    if (out.length >= count) break;
  }
  return out;
}

// eslint-disable-next-line no-control-regex
const NAME_BAD = /[\\/:*?"<>|\u0000-\u001F\u007F]/g;
export function fileName(title, ext) {
  const base = Array.from(String(title ?? '').replace(NAME_BAD, ' ').replace(/\s+/g, ' ').trim()).slice(0, 60).join('').trim();
  return (base || 'item') + ext;
}

export const isDate = (s) => {
  if (typeof s !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(s)) return false;
  const [y, m, d] = s.split('-').map(Number);
  const t = new Date(Date.UTC(y, m - 1, d));
  return t.getUTCFullYear() === y && t.getUTCMonth() === m - 1 && t.getUTCDate() === d;
};
const dayNo = (s) => { const [y, m, d] = s.split('-').map(Number); return Date.UTC(y, m - 1, d) / 86400000; };

// ---- packing ------------------------------------------------------------------------

const isObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

function cleanOutline(o) {
  const src = isObj(o) ? o : {};
  const points = (Array.isArray(src.points) ? src.points : []).filter(isObj).slice(0, 30).map((p) => ({
    t: cleanText(p.t, 400), refs: cleanText(p.refs, 400), ill: cleanText(p.ill, 2000), app: cleanText(p.app, 2000),
    subs: (Array.isArray(p.subs) ? p.subs : []).slice(0, 20).map((x) => ({ t: cleanText(isObj(x) ? x.t : x, 400) })).filter((x) => x.t),
  }));
  return { intro: cleanText(src.intro, 4000), conclusion: cleanText(src.conclusion, 4000), points };
}
export const outlineHas = (o) => !!o && !!(o.intro || o.conclusion || (o.points || []).some((p) => p.t));

// studio: the stored Studio record (or null); pick: {outline, manuscript};
// clean: the manuscript sanitiser.
export function packSermon(s, studio, pick = {}, clean = null) {
  const data = {
    title: oneLine(s.title, 200), scripture: oneLine(s.scripture, 200), summary: cleanText(s.desc, 4000),
    topics: cleanList(s.topics || s.cats, 20, 60), series: cleanList(s.series, 10, 60), notes: cleanText(s.notes, 20000),
  };
  const st = {};
  if (studio && pick.outline) {
    const o = cleanOutline(studio.o);
    if (outlineHas(o)) {
      const d = isObj(studio.d) ? studio.d : {};
      st.d = { type: oneLine(d.type, 60), central: cleanText(d.central, 600), purpose: cleanText(d.purpose, 600) };
      st.o = o;
    }
  }
  if (studio && pick.manuscript && typeof studio.ms === 'string' && typeof clean === 'function') {
    const ms = clean(studio.ms.slice(0, MS_READ));
    if (typeof ms === 'string' && ms.trim()) st.ms = ms;
  }
  if (Object.keys(st).length) data.studio = st;
  return data;
}

// ev: a preaching event; look: {church(id), sermon(id)}; knownTypes: the type keys.
export function packEvent(ev, look, knownTypes) {
  const church = ev.church_id && look.church(ev.church_id);
  const sermon = ev.sermon_id && look.sermon(ev.sermon_id);
  const d = {
    kind: 'preaching', title: oneLine(ev.title, 120), date: isDate(ev.date) ? ev.date : '',
    church: oneLine(church ? church.name : '', 120), types: knownTypes.filter((k) => k !== 'visit' && ev[k] === true),
    time: oneLine(ev.time, 40), location: oneLine(ev.location, 200), inCharge: oneLine(ev.inCharge, 200),
    keyInfo: cleanText(ev.keyInfo, 1000), hymns: cleanList(ev.hymns, 30, 120), notes: cleanText(ev.notes, 4000),
  };
  if (isDate(ev.endDate) && ev.endDate > ev.date) d.endDate = ev.endDate;
  else if (Number(ev.days) > 1) d.days = Math.min(14, Math.floor(Number(ev.days)));
  const custom = cleanList(ev.custom_types, 10, 40);
  if (custom.length) d.customTypes = custom;
  if (sermon && sermon.title) d.sermon = { title: oneLine(sermon.title, 200), scripture: oneLine(sermon.scripture, 200) };
  return d;
}

export function packChurch(r) {
  const d = {
    kind: 'church', title: oneLine(r.title, 120) || 'Event', date: isDate(r.date) ? r.date : '', time: oneLine(r.time, 40),
    location: oneLine(r.location, 200), inCharge: oneLine(r.inCharge, 200), details: cleanText(r.desc ?? r.details, 2000),
  };
  if (isDate(r.endDate) && r.endDate > d.date) d.endDate = r.endDate;
  return d;
}

export function envelope(type, data, { from = '', now = new Date() } = {}) {
  const e = { app: APP, type, schemaVersion: 1, exportedAt: now.toISOString() };
  const name = oneLine(from, 60);
  if (name) e.from = { name };
  e.data = data;
  return e;
}

export const fileText = (env) => JSON.stringify(env, null, 1);

// ---- reading a file -----------------------------------------------------------------

export const PARSE = {
  notJson: 'This is not a Velquora file. Choose the .json file you were sent, or paste all of its text.',
  notOurs: 'This file was not made by Velquora’s Send / Share, so it cannot be imported here.',
  otherType: 'This file holds something this version cannot import.',
  newer: 'This file was made by a newer version of the app. Please update Velquora first.',
};

// {env} normalised, or {error}.
export function parse(text, { knownTypes = [], clean = null } = {}) {
  let obj;
  try {
    const t = String(text ?? '').replace(/^\uFEFF/, '').trim();
    if (t.length > FILE_MAX) return { error: PARSE.notJson };
    obj = JSON.parse(t);
  } catch {
    return { error: PARSE.notJson };
  }
  if (!isObj(obj) || !APPS.has(obj.app) || !isObj(obj.data)) return { error: PARSE.notOurs };
  if (obj.type !== 'sermon' && obj.type !== 'event') return { error: PARSE.otherType };
  if (typeof obj.schemaVersion === 'number' && obj.schemaVersion > 1) return { error: PARSE.newer };
  const from = isObj(obj.from) ? oneLine(obj.from.name, 60) : '';
  const data = obj.type === 'sermon' ? readSermon(obj.data, clean) : readEvent(obj.data, knownTypes);
  const env = { app: APP, type: obj.type, schemaVersion: 1, exportedAt: oneLine(obj.exportedAt, 40), data };
  if (from) env.from = { name: from };
  return { env };
}

function readSermon(d, clean) {
  const out = packSermon({ title: d.title, scripture: d.scripture, desc: d.summary, topics: d.topics, series: d.series, notes: d.notes },
    isObj(d.studio) ? d.studio : null, { outline: true, manuscript: true }, clean);
  if (out.studio && out.studio.ms !== undefined && !visibleText(out.studio.ms)) delete out.studio.ms;
  if (out.studio && !Object.keys(out.studio).length) delete out.studio;
  return out;
}

export const visibleText = (html) => String(html ?? '').replace(/<[^<>]{0,2000}>/g, ' ').replace(/&nbsp;|&#160;/g, ' ').replace(/\s+/g, ' ').trim();

function readEvent(d, knownTypes) {
  if (d.kind === 'church') {
    const out = packChurch({ ...d, desc: d.details });
    return keepEnd(out, d.endDate);
  }
  const out = {
    kind: 'preaching', title: oneLine(d.title, 120), date: isDate(d.date) ? d.date : '', church: oneLine(d.church, 120),
    types: cleanList(d.types, 20, 40).filter((k) => k !== 'visit' && knownTypes.includes(k)),
    time: oneLine(d.time, 40), location: oneLine(d.location, 200), inCharge: oneLine(d.inCharge, 200),
    keyInfo: cleanText(d.keyInfo, 1000), hymns: cleanList(d.hymns, 30, 120), notes: cleanText(d.notes, 4000),
  };
  keepEnd(out, d.endDate);
  const days = Number(d.days);
  if (!out.endDate && Number.isInteger(days) && days >= 2 && days <= 14) out.days = days;
  const custom = cleanList(d.customTypes, 10, 40);
  if (custom.length) out.customTypes = custom;
  if (isObj(d.sermon) && oneLine(d.sermon.title, 200)) out.sermon = { title: oneLine(d.sermon.title, 200), scripture: oneLine(d.sermon.scripture, 200) };
  return out;
}

function keepEnd(out, end) {
  delete out.endDate;
  if (out.date && isDate(end) && end > out.date && dayNo(end) - dayNo(out.date) <= 366) out.endDate = end;
  return out;
}

// ---- the content check --------------------------------------------------------------

const LABELS = {
  title: 'title', scripture: 'scripture', summary: 'summary', topics: 'topics', series: 'series', notes: 'notes',
  central: 'central message', outline: 'outline', ms: 'manuscript', church: 'church', location: 'location',
  inCharge: 'in charge', keyInfo: 'key info', details: 'details', hymns: 'hymns', time: 'time', sermon: 'sermon',
  customTypes: 'event types',
};

function outlineText(o) {
  if (!o) return '';
  const parts = [o.intro];
  for (const p of o.points || []) parts.push(p.t, p.refs, p.ill, p.app, ...(p.subs || []).map((x) => x.t));
  parts.push(o.conclusion);
  return parts.filter(Boolean).join('\n');
}

export function fieldsOf(env) {
  const d = env.data || {};
  const out = [];
  const add = (k, v) => { const t = Array.isArray(v) ? v.join(', ') : String(v ?? ''); if (t.trim()) out.push({ key: k, label: LABELS[k], text: t }); };
  for (const k of ['title', 'scripture', 'summary', 'topics', 'series', 'notes', 'church', 'location', 'inCharge', 'keyInfo', 'details', 'hymns', 'time', 'customTypes']) if (k in d) add(k, d[k]);
  if (d.sermon) add('sermon', [d.sermon.title, d.sermon.scripture].filter(Boolean).join('\n'));
  if (d.studio) {
    if (d.studio.d) add('central', [d.studio.d.type, d.studio.d.central, d.studio.d.purpose].filter(Boolean).join('\n'));
    if (d.studio.o) add('outline', outlineText(d.studio.o));
    if (d.studio.ms) add('ms', d.studio.ms);
  }
  return out;
}

// {status, notice, terms}; a missing or failing scanner blocks.
export function check(env, scan) {
  const none = { status: 'blocked', notice: 'the safety check is not available, so nothing can be shared or imported.', terms: [] };
  if (typeof scan !== 'function') return none;
  const links = [], words = [], terms = [];
  try {
    for (const f of fieldsOf(env)) {
      const r = scan(f.text, { blockAllLinks: true });
      if (!r || !['clean', 'warn', 'blocked'].includes(r.status)) return none;
      for (const fl of r.flags || []) {
        if (fl.tier === 'block') {
          const list = fl.kind === 'link' ? links : words;
          if (!list.includes(f.label)) list.push(f.label);
        } else if (fl.tier === 'warn' && terms.length < 5 && !terms.includes(String(fl.term))) terms.push(String(fl.term));
      }
    }
  } catch {
    return none;
  }
  if (links.length || words.length) {
    const parts = [];
    if (links.length) parts.push('web links are not allowed (found in: ' + links.join(', ') + ')');
    if (words.length) parts.push('wording that is not allowed was found in: ' + words.join(', '));
    return { status: 'blocked', notice: parts.join('; ') + '.', terms: [] };
  }
  return { status: terms.length ? 'warn' : 'clean', notice: '', terms };
}

// ---- e-mail texts ---------------------------------------------------------------------

// date(iso): short weekday, day, short month, year.
export function mailTexts(env, { file, pdf, date }) {
  const d = env.data;
  const sermon = env.type === 'sermon';
  const kindLabel = d.kind === 'church' ? 'Church event' : 'Preaching event';
  const subject = sermon ? 'Sermon: ' + d.title : 'Event: ' + (d.title || kindLabel) + (d.date ? ' (' + date(d.date) + ')' : '');
  const label = sermon ? '“' + d.title + '”' + (d.scripture ? ' (' + d.scripture + ')' : '')
    : '“' + (d.title || kindLabel) + '”' + (d.date ? ' on ' + date(d.date) : '');
  const lines = ['Hi,', ''];
  if (pdf) lines.push('Here is my sermon ' + label + '.', '', 'The PDF is attached: ' + file);
  else {
    lines.push((sermon ? 'I am sharing my sermon ' : 'I am sharing the event ') + label + ' with you.', '',
      'The file ' + file + ' is attached. To add it in Velquora:',
      sermon ? '  Sermons › Import Sermon, then choose the file (or paste its text).' : '  Calendar › Import Event, then choose the file (or paste its text).');
  }
  lines.push('', '—', 'Sent with Velquora');
  return { subject, body: lines.join('\n') };
}

export function mailLink(subject, body) {
  const cut = Array.from(body).length > MAIL_BODY_MAX ? Array.from(body).slice(0, MAIL_BODY_MAX).join('') + '…' : body;
  return 'mailto:?subject=' + encodeURIComponent(subject) + '&body=' + encodeURIComponent(cut);
}

// ---- the community entry --------------------------------------------------------------

export function cmEntry(env, { author = '', church = '', owner = '' } = {}) {
  const d = env.data;
  const e = {
    title: d.title, passage: d.scripture, summary: Array.from(d.summary || '').slice(0, 600).join(''), topics: d.topics || [],
    series: d.series || [], author: oneLine(author, 80), church: oneLine(church, 120),
  };
  if (owner) e.owner = owner;
  const st = d.studio;
  if (st && (st.o || st.ms)) {
    e.studio = { d: st.d || { type: '', central: '', purpose: '' }, o: st.o || { intro: '', points: [], conclusion: '' }, ms: st.ms || '' };
  }
  return e;
}

// ---- import records ---------------------------------------------------------------------

const squash = (s) => String(s ?? '').toLowerCase().replace(/\s+/g, ' ').trim();
export const sameSermon = (a, d) => squash(a.title) === squash(d.title) && squash(a.scripture) === squash(d.scripture);

function shortDesc(s) {
  if (s.length <= 400) return { desc: s, cut: false };
  const head = s.slice(0, 397);
  const sp = head.lastIndexOf(' ');
  return { desc: (sp > 0 ? head.slice(0, sp) : head).trimEnd() + '…', cut: true };
}

// A new library sermon from an envelope. today: the local date shown in the note.
export function sermonRecord(env, { id, now, today, flags }) {
  const d = env.data;
  const from = env.from && env.from.name ? ' from ' + env.from.name : '';
  const { desc, cut } = shortDesc(d.summary || '');
  let notes = [d.notes, 'Imported from a shared file' + from + ' on ' + today + '.'].filter(Boolean).join('\n\n');
  if (cut) notes += '\n\nSummary: ' + d.summary;
  return {
    id, title: d.title, desc, cats: d.topics.slice(), series: d.series.slice(), scripture: d.scripture, storyId: '', kidsTitle: '', kidsNotes: '',
    hymns: [], notes, reflections: '', sstat: 'progress', preached: [], drive: '', local: '', ppt: '', evt: flags, updated: now,
  };
}

// A new preaching event. churchId and sermonId are found by the caller.
export function preachingRecord(env, { id, churchId, sermon }) {
  const d = env.data;
  const from = env.from && env.from.name ? ' from ' + env.from.name : '';
  const lines = [d.notes || d.details || ''];
  if (d.sermon && !sermon) lines.push('Sermon: ' + d.sermon.title + (d.sermon.scripture ? ' (' + d.sermon.scripture + ')' : ''));
  lines.push('Imported from a shared file' + from + '.');
  const ev = { id, date: d.date, church_id: churchId || '', sermon_id: sermon ? sermon.id : '', children_story_id: '', notes: lines.filter(Boolean).join('\n\n') };
  if (d.hymns && d.hymns.length) ev.hymns = d.hymns.slice();
  for (const k of ['title', 'time', 'location', 'inCharge', 'keyInfo']) if (d[k]) ev[k] = d[k];
  if (d.kind === 'church' && d.details && !d.keyInfo) ev.keyInfo = Array.from(d.details).slice(0, 1000).join('');
  if (d.endDate) ev.endDate = d.endDate;
  else if (d.days) ev.days = d.days;
  for (const k of d.types || []) ev[k] = true;
  if (d.customTypes && d.customTypes.length) ev.custom_types = d.customTypes.slice();
  return ev;
}

// The church events file of one event for the church calendar's import.
export function churchFile(env, { now, rand }) {
  const d = env.data;
  const desc = [d.details || [d.keyInfo, d.notes].filter(Boolean).join('\n\n'),
    d.church ? 'Church: ' + d.church : '', d.sermon ? 'Sermon: ' + d.sermon.title : ''].filter(Boolean).join('\n\n');
  return {
    app: 'qvx-church-events', v: 2,
    events: [{
      id: 'ce_' + now.toString(36) + rand, title: d.title || 'Event', date: d.date, endDate: d.endDate || '', time: d.time || '',
      location: d.location || '', inCharge: d.inCharge || '', desc: Array.from(desc).slice(0, 2000).join(''), private: false, created: now, updated: now,
    }],
  };
}
