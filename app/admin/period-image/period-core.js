// The Period Image as data: the period chips, the entries taken from an event source,
// the picture's layout (every box and line placed before anything is drawn), the
// content-check fields and the share-link payload with its code. No DOM here: text
// widths come from a `measure(text, font)` the caller gives.
import { isIso, addDays, dayDiff } from '../../library/core/dates.js';
import { readCapped } from '../../shell/streams.js';

export const WIDTH = 1080;
export const SCALE = 2;
// 2160 × 3703 device pixels stays under the 16,000,000 every phone browser accepts.
export const MAX_H = 3703;
export const LINK_MAX = 32000;
export const PAYLOAD_MAX = 400000;
export const LONG_LINK = 8000;
export const BASE_KEY = 'tv_calshare_base';
export const FONT = 'Inter, "Segoe UI", system-ui, -apple-system, Roboto, Arial, sans-serif';

const LIM = { l: 120, h: 80, n: 300, c: 80, events: 300, title: 120, time: 40, loc: 100, who: 100, key: 300 };

// A real calendar date: 2026-02-30 is not one.
export const realDate = (s) => isIso(s) && addDays(s, 0) === s;
const compact = (iso) => iso.replace(/-/g, '');
const expand = (s) => (typeof s === 'string' && /^\d{8}$/.test(s) ? s.slice(0, 4) + '-' + s.slice(4, 6) + '-' + s.slice(6) : '');

// ---- texts ----------------------------------------------------------------------------

// eslint-disable-next-line no-control-regex
const CONTROLS = /[\u0000-\u0009\u000B-\u001F\u007F-\u009F]/g;
export const oneLine = (v, max) => String(v ?? '').replace(CONTROLS, ' ').replace(/\s+/g, ' ').trim().slice(0, max).trim();
export const multiLine = (v, max) => String(v ?? '').replace(/\r\n?/g, '\n').replace(CONTROLS, '').trim().slice(0, max).trim();
const cp = (s) => Array.from(s);

// ---- the period -------------------------------------------------------------------------

export const CHOICES = ['week', 'next7', 'next14', 'month', 'custom'];
export const MSG = {
  noMonth: 'Choose a month.',
  noDates: 'Choose both a start and an end date.',
  endBefore: 'The end date can’t be before the start date.',
  tooLong: 'Please choose a range of one year or less.',
  invalid: 'This calendar link is not valid. It may have been cut short when it was copied. Please ask for a new link.',
};

const dateOf = (iso) => { const [y, m, d] = iso.split('-').map(Number); const t = new Date(y, m - 1, d); t.setFullYear(y); return t; };

export function dayLabel(iso, locale) {
  return dateOf(iso).toLocaleDateString(locale, { day: 'numeric', month: 'short', year: 'numeric' });
}

export function rangeLabel(a, b, locale) {
  if (a === b) return dayLabel(a, locale);
  try {
    const f = new Intl.DateTimeFormat(locale, { day: 'numeric', month: 'short', year: 'numeric' });
    if (typeof f.formatRange === 'function') return f.formatRange(dateOf(a), dateOf(b));
  } catch { /* the plain form below */ }
  return dayLabel(a, locale) + ' – ' + dayLabel(b, locale);
}

// {start, end, label} or {error}. month is "YYYY-MM"; from and to are dates.
export function periodOf(choice, today, { month = '', from = '', to = '' } = {}, locale) {
  const range = (a, b) => ({ start: a, end: b, label: rangeLabel(a, b, locale) });
  if (choice === 'week') {
    const back = dateOf(today).getDay();
    const a = addDays(today, -back);
    return range(a, addDays(a, 6));
  }
  if (choice === 'next7') return range(today, addDays(today, 6));
  if (choice === 'next14') return range(today, addDays(today, 13));
  if (choice === 'month') {
    if (!/^\d{4}-\d{2}$/.test(month) || !realDate(month + '-01')) return { error: MSG.noMonth };
    const a = month + '-01';
    const [y, m] = month.split('-').map(Number);
    const b = addDays(String(m === 12 ? y + 1 : y).padStart(4, '0') + '-' + String(m === 12 ? 1 : m + 1).padStart(2, '0') + '-01', -1);
    const label = dateOf(a).toLocaleDateString(locale, { month: 'long', year: 'numeric' });
    return { start: a, end: b, label };
  }
  if (!realDate(from) || !realDate(to)) return { error: MSG.noDates };
  if (to < from) return { error: MSG.endBefore };
  if (dayDiff(from, to) > 366) return { error: MSG.tooLong };
  return range(from, to);
}

// ---- entries ----------------------------------------------------------------------------

const TIME_RE = /^([01]\d|2[0-3]):([0-5]\d)$/;
export const timeKey = (t) => (TIME_RE.test(String(t || '').trim()) ? String(t).trim() : '99:99');
export const splitNames = (s) => String(s ?? '').split(/[,;]/).map((x) => x.trim()).filter(Boolean);

// filter: '' (all), '-' (no one assigned) or a name.
export function passesFilter(inCharge, filter) {
  if (!filter) return true;
  const names = splitNames(inCharge);
  if (filter === '-') return names.length === 0;
  const f = filter.toLowerCase();
  return names.some((n) => n.toLowerCase() === f);
}

// Private records and visits never leave, whatever the source handed over.
export const isPrivate = (ev) => !!ev && (ev.private === true || ev.visit === true || ev.type === 'visit');

// events: source records {date, endDate, time, title, location, inCharge, keyInfo, church};
// fmtTime turns a time into its shown form.
export function collectEntries(events, { start, end, filter = '' }, { fmtTime = (t) => t, locale } = {}) {
  const out = [];
  for (const ev of Array.isArray(events) ? events : []) {
    if (!ev || typeof ev !== 'object' || isPrivate(ev) || !realDate(ev.date)) continue;
    const last = realDate(ev.endDate) && ev.endDate > ev.date ? ev.endDate : ev.date;
    if (ev.date > end || last < start) continue;
    if (!passesFilter(ev.inCharge, filter)) continue;
    const time = String(ev.time || '').trim();
    out.push({
      start: ev.date, end: last, eff: ev.date < start ? start : ev.date,
      time: time ? (TIME_RE.test(time) ? fmtTime(time) : time) : '', tkey: timeKey(time),
      title: oneLine(ev.title, 200) || 'Event', loc: oneLine(ev.location, 200), inCharge: oneLine(ev.inCharge, 200),
      key: multiLine(ev.keyInfo, 1000), church: oneLine(ev.church, 120),
    });
  }
  const coll = new Intl.Collator(locale, { sensitivity: 'base' });
  return out.sort((a, b) => (a.eff < b.eff ? -1 : a.eff > b.eff ? 1 : 0) || (a.tkey < b.tkey ? -1 : a.tkey > b.tkey ? 1 : 0) || coll.compare(a.title, b.title));
}

// The in-charge names of the filter, from public events only.
export function filterNames(events, locale) {
  const seen = new Map();
  for (const ev of Array.isArray(events) ? events : []) {
    if (!ev || isPrivate(ev)) continue;
    for (const n of splitNames(ev.inCharge)) if (!seen.has(n.toLowerCase())) seen.set(n.toLowerCase(), n);
  }
  const coll = new Intl.Collator(locale, { sensitivity: 'base' });
  return [...seen.values()].sort((a, b) => coll.compare(a, b));
}

export function pictureData(entries, { localChurch = '', title = '', note = '', label = '', filter = '', start, end }) {
  const churches = [...new Set(entries.map((e) => e.church).filter(Boolean))];
  const who = filter === '-' ? 'No one assigned' : filter ? 'In charge: ' + filter : '';
  return {
    church: oneLine(localChurch, 80) || (churches.length === 1 ? churches[0] : ''),
    multiChurch: churches.length > 1,
    title: oneLine(title, LIM.h) || 'Church Calendar',
    period: label + (who ? '  ·  ' + who : ''),
    note: multiLine(note, LIM.n),
    entries, start, end,
  };
}

// ---- wrapping -------------------------------------------------------------------------

const TRIM_END = /[\s.,;:·-]+$/u;

// Lines of text no wider than width; a word wider than a line is broken between
// characters; past maxLines the last line is shortened until it fits with "…".
export function wrapText(measure, text, width, maxLines) {
  const lines = [];
  for (const para of String(text ?? '').split('\n')) {
    let cur = '';
    for (const word of para.split(/ +/).filter(Boolean)) {
      const tryLine = cur ? cur + ' ' + word : word;
      if (measure(tryLine) <= width) { cur = tryLine; continue; }
      if (cur) lines.push(cur);
      cur = '';
      if (measure(word) <= width) { cur = word; continue; }
      for (const ch of cp(word)) {
        if (cur && measure(cur + ch) > width) { lines.push(cur); cur = ''; }
        cur += ch;
      }
    }
    lines.push(cur);
    if (lines.length > maxLines + 1) break;
  }
  while (lines.length > 1 && lines[lines.length - 1] === '' && lines.length > maxLines) lines.pop();
  if (lines.length <= maxLines) return lines;
  const kept = lines.slice(0, maxLines);
  let last = cp(kept[maxLines - 1]);
  for (;;) {
    const t = last.join('').replace(TRIM_END, '');
    if (!t || measure(t + '…') <= width) { kept[maxLines - 1] = t + '…'; break; }
    last = last.slice(0, -1);
  }
  return kept;
}

// ---- layout ----------------------------------------------------------------------------

const C = {
  bg: '#f6f7fb', navy: '#1f2a44', gold: '#b8892b', goldText: '#e8c777', pale: '#d5dcec', ink: '#2d3748',
  grey: '#5b6577', foot: '#8b93a3', noteFill: '#fbf6e8', noteLine: '#eadfbf', cardLine: '#dfe3ec',
};
const M = 56;
const INNER = WIDTH - 2 * M;
const font = (weight, size) => `${weight} ${size}px ${FONT}`;

// dates: {weekday(iso), day(iso), month(iso), meta(iso)} short forms in the locale.
// Returns {ops, height, shown, total}.
export function layout(data, measure, dates, { created = '' } = {}) {
  const ops = [];
  const text = (s, x, y, weight, size, color, lh, align = 'left') => ops.push({ t: 'text', s, x, y: y + (lh - size) / 2, font: font(weight, size), color, align });
  const lines = (s, x, y, w, weight, size, color, lh, max) => {
    const f = font(weight, size);
    const ls = wrapText((t) => measure(t, f), s, w, max);
    ls.forEach((l, i) => text(l, x, y + i * lh, weight, size, color, lh));
    return ls.length * lh;
  };
  // header
  let y = 44;
  const hx = M;
  const hOps = ops.length;
  if (data.church) {
    text(cp(data.church.toUpperCase()).join(''), hx, y, 'bold', 22, C.goldText, 22);
    y += 40;
  }
  y += lines(data.title, hx, y, INNER, 800, 50, '#ffffff', 60, 2);
  y += 6;
  y += lines(data.period, hx, y, INNER, 500, 28, C.pale, 38, 1);
  y += 40;
  ops.splice(hOps, 0, { t: 'rect', x: 0, y: 0, w: WIDTH, h: y, fill: C.navy });
  ops.push({ t: 'rect', x: 0, y, w: WIDTH, h: 6, fill: C.gold });
  y += 6 + 32;
  // note
  if (data.note) {
    const f = font(500, 26);
    const ls = wrapText((t) => measure(t, f), data.note, 912, 6);
    const bh = ls.length * 36 + 44;
    ops.push({ t: 'rect', x: M, y, w: INNER, h: bh, r: 14, fill: C.noteFill, stroke: C.noteLine, lw: 2 });
    ops.push({ t: 'rect', x: M, y, w: 8, h: bh, r: 4, fill: C.gold });
    ls.forEach((l, i) => text(l, M + 32, y + 22 + i * 36, 500, 26, C.ink, 36));
    y += bh + 28;
  }
  // cards
  const entries = data.entries || [];
  let shown = 0;
  let bottom = y; // the bottom of the last element placed
  if (!entries.length) {
    ops.push({ t: 'rect', x: M, y, w: INNER, h: 150, r: 18, fill: '#ffffff', stroke: C.cardLine, lw: 2 });
    ops.push({ t: 'text', s: 'No events in this period', x: WIDTH / 2, y: y + 60, font: font('bold', 30), color: C.grey, align: 'center' });
    bottom = y + 150;
  }
  const labW = Math.max(measure('IN CHARGE', font('bold', 18)), measure('KEY INFO', font('bold', 18))) + 18;
  for (let i = 0; i < entries.length; i++) {
    const e = entries[i];
    const card = [];
    const tx = 206;
    const put = (o) => card.push(o);
    const ctext = (s, x, yy, weight, size, color, lh) => put({ t: 'text', s, x, y: yy + (lh - size) / 2, font: font(weight, size), color, align: 'left' });
    const clines = (s, x, yy, w, weight, size, color, lh, max) => {
      const f = font(weight, size);
      const ls = wrapText((t) => measure(t, f), s, w, max);
      ls.forEach((l, k) => ctext(l, x, yy + k * lh, weight, size, color, lh));
      return ls.length * lh;
    };
    const top = shown ? bottom + 18 : y;
    let cy = top + 24;
    cy += clines(e.title, tx, cy, 794, 800, 32, C.navy, 40, 2);
    cy += 4;
    const when = e.end > e.start ? dates.meta(e.start) + ' – ' + dates.meta(e.end) : dates.meta(e.start);
    const meta = [when, e.time, e.loc, data.multiChurch ? e.church : ''].filter(Boolean).join('  ·  ');
    cy += clines(meta, tx, cy, 794, 600, 26, C.grey, 34, 2);
    if (e.inCharge) {
      cy += 10;
      ctext('IN CHARGE', tx, cy, 'bold', 18, C.gold, 34);
      cy += clines(e.inCharge, tx + labW, cy, 794 - labW, 600, 26, C.ink, 34, 2);
    }
    if (e.key) {
      cy += 10;
      ctext('KEY INFO', tx, cy, 'bold', 18, C.gold, 32);
      cy += clines(e.key, tx + labW, cy, 794 - labW, 400, 24, C.ink, 32, 6);
    }
    const ch = Math.max(cy + 24 - top, 152);
    const last = i === entries.length - 1;
    if (top + ch + 84 + (last ? 0 : 70) > MAX_H) break;
    ops.push({ t: 'rect', x: M, y: top, w: INNER, h: ch, r: 18, fill: '#ffffff', stroke: C.cardLine, lw: 2 });
    const bx = M + 24, by = top + 24;
    ops.push({ t: 'rect', x: bx, y: by, w: 100, h: 104, r: 14, fill: C.navy });
    ops.push({ t: 'text', s: dates.weekday(e.eff).toUpperCase(), x: bx + 50, y: by + 10, font: font('bold', 16), color: C.pale, align: 'center' });
    ops.push({ t: 'text', s: dates.day(e.eff), x: bx + 50, y: by + 30, font: font(800, 40), color: '#ffffff', align: 'center' });
    ops.push({ t: 'text', s: dates.month(e.eff).toUpperCase(), x: bx + 50, y: by + 76, font: font('bold', 16), color: C.pale, align: 'center' });
    ops.push(...card);
    bottom = top + ch;
    shown++;
  }
  if (shown < entries.length) {
    const n = entries.length - shown;
    ops.push({ t: 'text', s: `+ ${n} more ${n === 1 ? 'event' : 'events'} not shown – choose a shorter period or filter by In Charge`, x: WIDTH / 2, y: bottom + 24, font: font(600, 22), color: C.grey, align: 'center' });
    bottom += 70;
  }
  ops.push({ t: 'text', s: `Created ${created}  ·  Velquora`, x: WIDTH / 2, y: bottom + 20, font: font(500, 20), color: C.foot, align: 'center' });
  return { ops, height: Math.min(MAX_H, bottom + 84), shown, total: entries.length };
}

// Draws the ops on a 2D context already scaled to logical pixels.
export function paint(ctx, { ops, height }) {
  ctx.fillStyle = C.bg;
  ctx.fillRect(0, 0, WIDTH, height);
  ctx.textBaseline = 'top';
  for (const o of ops) {
    if (o.t === 'rect') {
      ctx.beginPath();
      if (o.r && typeof ctx.roundRect === 'function') ctx.roundRect(o.x, o.y, o.w, o.h, o.r); else ctx.rect(o.x, o.y, o.w, o.h);
      if (o.fill) { ctx.fillStyle = o.fill; ctx.fill(); }
      if (o.stroke) { ctx.strokeStyle = o.stroke; ctx.lineWidth = o.lw || 1; ctx.stroke(); }
    } else {
      ctx.font = o.font;
      ctx.fillStyle = o.color;
      ctx.textAlign = o.align;
      ctx.fillText(o.s, o.x, o.y);
    }
  }
}

// ---- the content check --------------------------------------------------------------

// [{label, text}] of every shared text. short(iso) is the entry's short date.
export function checkFields(data, short) {
  const out = [
    { label: 'Header title', text: data.title }, { label: 'Pastor note', text: data.note }, { label: 'Church name', text: data.church },
  ];
  for (const e of data.entries || []) {
    const d = short(e.eff || e.start);
    out.push({ label: d + ' – Event name', text: e.title }, { label: d + ' – In charge', text: e.inCharge },
      { label: d + ' – Key info', text: e.key }, { label: d + ' – Location', text: e.loc }, { label: d + ' – Church', text: e.church });
  }
  return out.filter((f) => f.text);
}

// {status: 'clean'|'warn'|'blocked', terms, fields, unavailable}; fails closed.
export function runCheck(scan, fields) {
  const closed = { status: 'blocked', terms: [], fields: [], unavailable: true };
  if (typeof scan !== 'function') return closed;
  const ask = (t) => {
    const r = scan(t);
    if (!r || !['clean', 'warn', 'blocked'].includes(r.status)) throw new Error('unknown answer');
    return r;
  };
  try {
    const all = ask(fields.map((f) => f.text).join('\n'));
    if (all.status === 'clean') return { status: 'clean', terms: [], fields: [], unavailable: false };
    if (all.status === 'warn') {
      const terms = [...new Set((all.flags || []).filter((f) => f && f.tier === 'warn').map((f) => String(f.term)))].slice(0, 5);
      return { status: 'warn', terms, fields: [], unavailable: false };
    }
    const names = [];
    for (const f of fields) {
      if (names.length >= 5) break;
      if (ask(f.text).status === 'blocked' && !names.includes(f.label)) names.push(f.label);
    }
    return { status: 'blocked', terms: [], fields: names, unavailable: false };
  } catch {
    return closed;
  }
}

export function blockedNotice(res) {
  if (res.unavailable) return 'Not shared: the content check is not available right now, so nothing was sent.';
  return 'Not shared: this image contains language that is not allowed in shared items' + (res.fields.length ? ' (found in: ' + res.fields.join(', ') + ')' : '') + '. Edit it and try again. Nothing was sent.';
}

export function infoLine(n, w, h) {
  return (n ? n + (n === 1 ? ' event' : ' events') : 'No events') + ` · image ${w} × ${h} px`;
}

export function fileName(start, end) {
  return end && end !== start ? `calendar-${start}_to_${end}.png` : `calendar-${start}.png`;
}

// ---- the share link ---------------------------------------------------------------------

export function buildPayload(data, today) {
  const p = { v: 1, a: compact(data.start), b: compact(data.end), l: oneLine(data.period, LIM.l), h: oneLine(data.title, LIM.h), d: compact(today) };
  const note = multiLine(data.note, LIM.n);
  if (note) p.n = note;
  const church = oneLine(data.church, LIM.c);
  if (church) p.c = church;
  p.e = (data.entries || []).slice(0, LIM.events).map((e) => {
    const row = [oneLine(e.title, LIM.title), compact(e.start), e.end > e.start ? compact(e.end) : '', oneLine(e.time, LIM.time),
      oneLine(e.loc, LIM.loc), oneLine(e.inCharge, LIM.who), multiLine(e.key, LIM.key)];
    while (row.length && row[row.length - 1] === '') row.pop();
    return row;
  });
  return p;
}

// Base64url without padding.
export function b64url(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function unb64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  const s = atob(text.replace(/-/g, '+').replace(/_/g, '/') + '==='.slice((text.length + 3) % 4));
  const out = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
  return out;
}

// A zero limit means none.
const throughStream = (bytes, stream, limit) => readCapped(new Blob([bytes]).stream().pipeThrough(stream), limit || Infinity);

const canStream = (g, kind) => { try { return typeof g[kind] === 'function' && !!new g[kind]('deflate-raw'); } catch { return false; } };

// The code of a payload: "z." with raw DEFLATE when that is available and shorter, else "j.".
export async function packCode(payload, g = globalThis) {
  const json = new TextEncoder().encode(JSON.stringify(payload));
  const plain = 'j.' + b64url(json);
  if (!canStream(g, 'CompressionStream')) return plain;
  try {
    const z = await throughStream(json, new g.CompressionStream('deflate-raw'), 0);
    const packed = 'z.' + b64url(z);
    return packed.length < plain.length ? packed : plain;
  } catch {
    return plain;
  }
}

// The payload object of a code, or null; nothing in it is trusted yet.
export async function unpackCode(code, g = globalThis) {
  if (typeof code !== 'string' || code.length > LINK_MAX || !/^[zj]\.[A-Za-z0-9_-]+$/.test(code)) return null;
  let bytes;
  try { bytes = unb64url(code.slice(2)); } catch { return null; }
  if (!bytes) return null;
  if (code[0] === 'z') {
    if (!canStream(g, 'DecompressionStream')) return null;
    try { bytes = await throughStream(bytes, new g.DecompressionStream('deflate-raw'), PAYLOAD_MAX); } catch { return null; }
    if (!bytes) return null;
  } else if (bytes.length > PAYLOAD_MAX) return null;
  try {
    return JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
  } catch {
    return null;
  }
}

const str = (v) => (typeof v === 'string' ? v : '');

// The picture data of a payload read without trusting it, or null.
export function readPayload(p, locale) {
  if (!p || typeof p !== 'object' || Array.isArray(p) || p.v !== 1) return null;
  const a = expand(p.a), b = expand(p.b);
  if (!realDate(a) || !realDate(b) || b < a) return null;
  if (!Array.isArray(p.e) || p.e.length > LIM.events) return null;
  const entries = [];
  for (const row of p.e) {
    if (!Array.isArray(row)) continue;
    const s = expand(row[0 + 1]);
    if (!realDate(s)) continue;
    const e0 = expand(row[2]);
    const end = realDate(e0) && e0 >= s ? e0 : s;
    entries.push({
      start: s, end, eff: s < a ? a : s, time: oneLine(str(row[3]), LIM.time), tkey: '', title: oneLine(str(row[0]), LIM.title) || 'Event',
      loc: oneLine(str(row[4]), LIM.loc), inCharge: oneLine(str(row[5]), LIM.who), key: multiLine(str(row[6]), LIM.key), church: '',
    });
  }
  const d = expand(p.d);
  return {
    church: oneLine(str(p.c), LIM.c), multiChurch: false, title: oneLine(str(p.h), LIM.h) || 'Church Calendar',
    period: oneLine(str(p.l), LIM.l) || dayLabel(a, locale) + ' – ' + dayLabel(b, locale), note: multiLine(str(p.n), LIM.n),
    entries, start: a, end: b, created: realDate(d) ? d : '',
  };
}

// The code after "calShare=" in an address fragment, or null when there is none.
export function codeOfHash(hash) {
  const m = /(?:^#|&)calShare=([^&]*)/.exec(String(hash || ''));
  return m ? m[1] : null;
}

// ---- the link address ---------------------------------------------------------------

// '' for an empty box, the address when usable, null when not.
export function cleanBase(text) {
  const t = String(text ?? '').trim();
  if (!t) return '';
  if (/\s|#/.test(t) || !/^https?:\/\//i.test(t)) return null;
  try { const u = new URL(t); return u.protocol === 'http:' || u.protocol === 'https:' ? t : null; } catch { return null; }
}

export function isLocalAddress(href) {
  let u;
  try { u = new URL(href); } catch { return true; }
  if (['file:', 'about:', 'blob:', 'data:'].includes(u.protocol)) return true;
  const host = u.hostname.replace(/^\[|\]$/g, '');
  return host === 'localhost' || /^127\./.test(host) || host === '::1' || host === '0.0.0.0';
}

export function linkOf(base, pageHref, code) {
  const b = base || String(pageHref).split('#')[0];
  return b + '#calShare=' + code;
}
