// The Elder's Visitation Report: its stored settings and drafts, the period, the lines
// drawn from calendar visits and typed here, the kind of each visit, the summary, the
// printed page and the Excel workbook's parts. Pure: Node tests import it.
import { esc, isObj } from '../../shell/util.js';

export const CFG_KEY = 'rptV_cfg';
export const DRAFT_KEY = 'rptV_draft';
const MAX_TEXT = 2000;
const ISO = /^\d{4}-\d{2}-\d{2}$/;
const MONTH = /^\d{4}-\d{2}$/;

export const KINDS = Object.freeze([
  { key: 'home', label: 'Home Visitations' },
  { key: 'hospital', label: 'Hospital Visitations' },
  { key: 'sick', label: 'Sick Member Visits' },
  { key: 'elderly', label: 'Elderly Member Visits' },
  { key: 'missing', label: 'Missing/Inactive Member Visits' },
  { key: 'communion', label: 'Communion for Shut-ins' },
  { key: 'bible', label: 'Bible Studies Conducted' },
  { key: 'prayer', label: 'Prayer Visits' },
  { key: 'phone', label: 'Telephone Follow-Ups' },
  { key: 'contact', label: 'Contacts Made' },
]);
const KIND_KEYS = new Set(KINDS.map((k) => k.key));

export const TITLE = 'INDIVIDUAL ELDER’S VISITATION REPORT';
export const SENTENCE = 'During the reporting period, I conducted the following pastoral visitation and member care '
  + 'activities in support of the spiritual, emotional, and practical needs of the church members entrusted to my care.';
export const TOTAL_LINE = 'Total members visited or follow-up calls made for:';
export const HEADINGS = ['Date', 'Last Name', 'First Name', 'Purpose of Visit', 'Location', 'Action Taken'];
export const MIN_ROWS = 12;

const str = (v) => (typeof v === 'string' ? v.slice(0, MAX_TEXT) : '');
const iso = (v) => (typeof v === 'string' && ISO.test(v) ? v : '');
export const nameKey = (first, last) => `${first || ''} ${last || ''}`.replace(/\s+/g, ' ').trim().toLowerCase();

// ---- dates and the period -----------------------------------------------------------------

export function lastDay(month) {
  const [y, m] = month.split('-').map(Number);
  const d = new Date(Date.UTC(y, m, 0)).getUTCDate();
  return `${month}-${String(d).padStart(2, '0')}`;
}

export function readCfg(text, today) {
  let o = null;
  try { o = JSON.parse(text || 'null'); } catch { o = null; }
  if (!isObj(o)) o = {};
  const month = typeof o.month === 'string' && MONTH.test(o.month) && +o.month.slice(5) >= 1 && +o.month.slice(5) <= 12
    ? o.month : today.slice(0, 7);
  return {
    mode: o.mode === 'range' ? 'range' : 'month',
    month,
    from: iso(o.from) || month + '-01',
    to: iso(o.to) || today,
    elder: str(o.elder),
    board: iso(o.board),
  };
}

export function period(cfg) {
  if (cfg.mode === 'month') return { from: cfg.month + '-01', to: lastDay(cfg.month), monthly: true };
  return { from: cfg.from, to: cfg.to, monthly: false };
}

// Dates that are exactly one whole month pick month mode, anything else a range.
export function withDates(cfg, from, to) {
  const out = { ...cfg, from, to };
  if (from.slice(0, 7) === to.slice(0, 7) && from.endsWith('-01') && to === lastDay(from.slice(0, 7))) {
    out.mode = 'month';
    out.month = from.slice(0, 7);
  } else {
    out.mode = 'range';
  }
  return out;
}

// ---- drafts -----------------------------------------------------------------------------------

const BOXES = ['date', 'first', 'last', 'purpose', 'loc', 'action', 'type'];

// An older draft kept the full name in `member` and the family name in `family`.
function boxesOf(o) {
  const out = {};
  for (const k of BOXES) if (typeof o[k] === 'string') out[k] = str(o[k]);
  if (out.date !== undefined && !iso(out.date)) delete out.date;
  if (out.type !== undefined && !KIND_KEYS.has(out.type)) delete out.type;
  if (typeof o.member === 'string') out.member = str(o.member);
  if (typeof o.family === 'string') out.family = str(o.family);
  if (typeof o.memberId === 'string' && o.memberId) {
    out.memberId = o.memberId.slice(0, 200);
    out.mname = str(o.mname);
  }
  return out;
}

export function readDraft(text) {
  let o = null;
  try { o = JSON.parse(text || 'null'); } catch { o = null; }
  if (!isObj(o)) o = {};
  const edits = {};
  if (isObj(o.edits)) for (const [id, e] of Object.entries(o.edits)) if (isObj(e)) edits[id] = boxesOf(e);
  const extra = Array.isArray(o.extra)
    ? o.extra.filter((x) => isObj(x) && typeof x.id === 'string').map((x) => ({ id: x.id.slice(0, 40), ...boxesOf(x), date: iso(x.date) }))
    : [];
  const hidden = Array.isArray(o.hidden) ? [...new Set(o.hidden.filter((x) => typeof x === 'string'))] : [];
  return { edits, extra, hidden };
}

export const extraId = (now = Date.now(), rand = Math.random()) => 'x' + now.toString(36) + Math.floor(rand * 10000);

// ---- kinds ----------------------------------------------------------------------------------------

const GUESS = [
  ['communion', /shut-?in|communion/],
  ['hospital', /hospital|clinic|surgery|\bward\b/],
  ['bible', /bible stud/],
  ['prayer', /\bpray/],
  ['phone', /\b(?:phone|telephone|call|called|text|texted)\b|follow-up call/],
  ['missing', /missing|inactive|absent|lapsed|backslid|not attend/],
  ['elderly', /\belder(?:ly)? (?:member|visit|care)|\bsenior|\baged\b|nursing home/],
  ['sick', /\b(?:sick|ill|unwell|health|recover)/],
];

export function guessKind(text) {
  const t = String(text ?? '').slice(0, MAX_TEXT).toLowerCase();
  for (const [kind, re] of GUESS) if (re.test(t)) return kind;
  return 'home';
}

// ---- lines --------------------------------------------------------------------------------------

// The first and last name a draft entry shows over the base name.
function shownName(edit, base) {
  let { first, last } = base;
  if (edit.member !== undefined || edit.family !== undefined) {
    if (edit.member !== undefined) ({ first, last } = edit.split(edit.member));
    if (edit.family) last = edit.family;
  }
  if (edit.first !== undefined) first = edit.first;
  if (edit.last !== undefined) last = edit.last;
  return { first, last };
}

const wasRenamed = (e) => e.first !== undefined || e.last !== undefined || e.member !== undefined || e.family !== undefined;

// The report's lines for a period. events: the calendar's events; members: those not in
// Trash; match(name) -> member or null; split(name) -> {first, last}.
export function reportLines({ events, members, draft, range, match, split }) {
  const byId = new Map((members || []).map((m) => [m.id, m]));
  const hidden = new Set(draft.hidden);
  const inRange = (d) => !!d && d >= range.from && d <= range.to;
  const out = [];
  for (const ev of Array.isArray(events) ? events : []) {
    if (!ev || ev.visit !== true || !inRange(ev.date) || hidden.has(ev.id)) continue;
    const vi = isObj(ev.visit_info) ? ev.visit_info : {};
    const who = str(vi.who).trim();
    const link = typeof vi.memberId === 'string' ? vi.memberId : '';
    const member = (link && byId.get(link)) || (who ? match(who) : null);
    const base = member ? { first: member.firstName || '', last: member.lastName || '' } : split(who);
    const edit = { ...(draft.edits[ev.id] || {}), split };
    const { first, last } = shownName(edit, base);
    const key = nameKey(first, last);
    let memberId = '';
    if (edit.memberId && nameKey(edit.mname, '') === key) memberId = edit.memberId;
    else if (member && nameKey(member.firstName, member.lastName) === key) memberId = member.id;
    else if (link && !wasRenamed(edit)) memberId = link;
    const purpose = edit.purpose ?? str(vi.reason);
    out.push({
      id: ev.id, cal: true, memberId, first, last,
      date: edit.date || ev.date,
      purpose,
      loc: edit.loc ?? str(vi.address),
      action: edit.action ?? '',
      type: edit.type || guessKind(purpose + ' ' + first + ' ' + last),
    });
  }
  for (const x of draft.extra) {
    if (!inRange(x.date)) continue;
    const { first, last } = shownName({ ...x, split }, { first: '', last: '' });
    out.push({
      id: x.id, cal: false, first, last, date: x.date,
      memberId: x.memberId && nameKey(x.mname, '') === nameKey(first, last) ? x.memberId : '',
      purpose: x.purpose ?? '', loc: x.loc ?? '', action: x.action ?? '', type: x.type || 'home',
    });
  }
  return out.map((l, i) => [l, i]).sort((a, b) => (a[0].date < b[0].date ? -1 : a[0].date > b[0].date ? 1 : a[1] - b[1])).map((x) => x[0]);
}

// The calendar visits of the period that were left out.
export function leftOut({ events, draft, range }) {
  const hidden = new Set(draft.hidden);
  return (Array.isArray(events) ? events : []).filter((ev) => ev && ev.visit === true && hidden.has(ev.id) && ev.date >= range.from && ev.date <= range.to);
}

// Clears the period: edits and left-out marks of its calendar visits, its extra lines.
export function resetPeriod(draft, events, range) {
  const ids = new Set((events || []).filter((ev) => ev && ev.visit === true && ev.date >= range.from && ev.date <= range.to).map((ev) => ev.id));
  const edits = {};
  for (const [id, e] of Object.entries(draft.edits)) if (!ids.has(id)) edits[id] = e;
  return {
    edits,
    hidden: draft.hidden.filter((id) => !ids.has(id)),
    extra: draft.extra.filter((x) => !(x.date >= range.from && x.date <= range.to)),
  };
}

export function summary(lines) {
  const counts = Object.fromEntries(KINDS.map((k) => [k.key, 0]));
  const seen = new Set();
  const places = [];
  for (const l of lines) {
    counts[KIND_KEYS.has(l.type) ? l.type : 'home']++;
    const p = String(l.loc || '').trim();
    if (p && !seen.has(p.toLowerCase())) { seen.add(p.toLowerCase()); places.push(p); }
  }
  return { counts, places, total: lines.length };
}

export const summaryHeading = (monthly) => (monthly ? 'Monthly Summary for Board Minutes' : 'Summary for Board Minutes');
export const fileName = (range) => `Visitation_Report_${range.from}_to_${range.to}.xlsx`;

// ---- the printed page -------------------------------------------------------------------------------

const PRINT_STYLE = '@page{size:landscape;margin:12mm}'
  + '.vr-p{font:10pt Calibri,Carlito,Arial,sans-serif;color:#000}.vr-p h1{font-size:16pt;text-align:center;margin:0 0 10pt}'
  + '.vr-p .u{display:inline-block;min-width:16em;border-bottom:1px solid #000;padding:0 4pt}'
  + '.vr-p .bar{background:#D9E1F2;font-weight:bold;padding:3pt 5pt;margin:10pt 0 5pt}'
  + '.vr-p table{border-collapse:collapse;width:100%}.vr-p td,.vr-p th{border:1px solid #000;padding:2pt 4pt;vertical-align:top}'
  + '.vr-p th{background:#2F5597;color:#fff}.vr-p .rows td{height:14pt}.vr-p .sum{display:flex;gap:10pt}'
  + '.vr-p .kinds{flex:2}.vr-p .places{flex:1}.vr-p .total{text-align:right;font-weight:bold;margin-top:6pt}'
  + '.vr-p .sig{display:flex;gap:30pt;margin-top:24pt}.vr-p tr{break-inside:avoid}';
const WIDTHS = [12, 14, 14, 22, 18, 20];

// report: {elder, board, range, lines}; fmt(iso) -> shown date. Every typed or stored
// text is escaped here.
export function printPage({ elder, board, range, lines }, fmt) {
  const sum = summary(lines);
  const rows = lines.map((l) => [fmt(l.date), l.last, l.first, l.purpose, l.loc, l.action]);
  while (rows.length < MIN_ROWS) rows.push(['', '', '', '', '', '']);
  const td = (v) => `<td>${esc(v)}</td>`;
  const kindRows = [0, 1, 2, 3, 4].map((i) => {
    const a = KINDS[i], b = KINDS[i + 5];
    return `<tr>${td(a.label)}<td>${sum.counts[a.key]}</td>${td(b.label)}<td>${sum.counts[b.key]}</td></tr>`;
  }).join('');
  return `<style>${PRINT_STYLE}</style><div class="vr-p"><h1>${esc(TITLE)}</h1>`
    + `<p><b>Elder:</b> <span class="u">${esc(elder)}</span> &nbsp; <b>Date of Board Meeting:</b> <span class="u">${esc(board ? fmt(board) : '')}</span></p>`
    + '<div class="bar">1. SUMMARY OF VISITATION ACTIVITIES</div>'
    + `<p><b>Reporting Period:</b> ${esc(fmt(range.from))} to ${esc(fmt(range.to))}</p><p>${esc(SENTENCE)}</p>`
    + '<div class="bar">2. MEMBERS VISITED</div><table class="rows"><colgroup>'
    + WIDTHS.map((w) => `<col style="width:${w}%">`).join('') + '</colgroup><thead><tr>'
    + HEADINGS.map((x) => `<th>${esc(x)}</th>`).join('') + '</tr></thead><tbody>'
    + rows.map((r) => `<tr>${r.map(td).join('')}</tr>`).join('') + '</tbody></table>'
    + `<div class="bar">${esc(summaryHeading(range.monthly))}</div><div class="sum">`
    + `<table class="kinds"><thead><tr><th>Activity</th><th>Number</th><th>Activity</th><th>Number</th></tr></thead><tbody>${kindRows}</tbody></table>`
    + `<table class="places"><thead><tr><th>Service Sites Visited</th></tr></thead><tbody><tr><td>${sum.places.map(esc).join('<br>')}</td></tr></tbody></table></div>`
    + `<p class="total">${esc(TOTAL_LINE)} ${sum.total}</p>`
    + '<div class="sig"><span><b>Elder Signature:</b> <span class="u"></span></span><span><b>Date:</b> <span class="u"></span></span></div></div>';
}

// ---- the workbook ---------------------------------------------------------------------------------------

// Text for an inline string: control characters other than tab, LF and CR dropped.
export function xmlText(v) {
  return String(v ?? '').slice(0, 32767)
    .replace(/[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/g, '')
    .replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
}

const COLS = 'ABCDEF';

// The sheet's rows: [{r, ht?, cells: [{c, s, v?, n?}]}] and the merged ranges.
export function sheetRows({ elder, board, range, lines }, fmt) {
  const n = Math.max(MIN_ROWS, lines.length);
  const s = 12 + n;
  const sum = summary(lines);
  const T = (c, v, st) => ({ c, s: st, v: String(v ?? '') });
  const E = (c, st) => ({ c, s: st });
  const N = (c, v, st) => ({ c, s: st, n: v });
  const rows = [
    { r: 1, ht: 24, cells: [T('A', TITLE, 1)] },
    { r: 3, cells: [T('A', 'Elder:', 2), T('B', elder, 11), E('C', 11), E('D', 11), T('E', 'Date of Board Meeting:', 2), T('F', board ? fmt(board) : '', 11)] },
    { r: 5, cells: [T('A', '1. SUMMARY OF VISITATION ACTIVITIES', 3), ...'BCDEF'.split('').map((c) => E(c, 3))] },
    { r: 6, cells: [T('A', 'Reporting Period:', 2), T('B', fmt(range.from), 11), T('C', 'to', 10), T('D', fmt(range.to), 11)] },
    { r: 8, ht: 42, cells: [T('A', SENTENCE, 8)] },
    { r: 10, cells: [T('A', '2. MEMBERS VISITED', 3)] },
    { r: 11, cells: HEADINGS.map((x, i) => T(COLS[i], x, 4)) },
  ];
  for (let i = 0; i < n; i++) {
    const l = lines[i];
    const v = l ? [fmt(l.date), l.last, l.first, l.purpose, l.loc, l.action] : ['', '', '', '', '', ''];
    rows.push({ r: 12 + i, cells: v.map((x, k) => T(COLS[k], x, k ? 5 : 6)) });
  }
  rows.push({ r: s, cells: [T('A', summaryHeading(range.monthly), 3)] });
  rows.push({ r: s + 1, cells: [T('A', 'Activity', 4), T('B', 'Number', 4), T('C', 'Activity', 4), T('D', 'Number', 4), T('E', 'Service Sites Visited', 4), E('F', 4)] });
  for (let i = 0; i < 5; i++) {
    const a = KINDS[i], b = KINDS[i + 5];
    rows.push({
      r: s + 2 + i,
      cells: [T('A', a.label, 5), N('B', sum.counts[a.key], 7), T('C', b.label, 5), N('D', sum.counts[b.key], 7),
        i === 0 ? T('E', sum.places.join('\n'), 5) : E('E', 5), E('F', 5)],
    });
  }
  rows.push({ r: s + 7, cells: [T('A', TOTAL_LINE, 9), E('B', 9), E('C', 9), E('D', 9), N('E', sum.total, 12)] });
  rows.push({ r: s + 10, cells: [T('A', 'Elder Signature:', 2), T('D', 'Date:', 2)] });
  const merges = ['A1:F1', 'B3:D3', 'A5:F5', 'A8:F8', 'A10:F10', `A${s}:F${s}`, `E${s + 1}:F${s + 1}`, `E${s + 2}:F${s + 6}`, `A${s + 7}:D${s + 7}`];
  return { rows, merges, s };
}

function sheetXml({ rows, merges }) {
  const cell = (r) => (x) => {
    const ref = x.c + r;
    if (x.n !== undefined) return `<c r="${ref}" s="${x.s}"><v>${Number(x.n)}</v></c>`;
    if (x.v === undefined) return `<c r="${ref}" s="${x.s}"/>`;
    return `<c r="${ref}" s="${x.s}" t="inlineStr"><is><t xml:space="preserve">${xmlText(x.v)}</t></is></c>`;
  };
  const data = rows.filter((row) => row.cells.length).map((row) => `<row r="${row.r}"${row.ht ? ` ht="${row.ht}" customHeight="1"` : ''}>`
    + row.cells.map(cell(row.r)).join('') + '</row>').join('');
  return '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    + '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
    + '<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>'
    + '<sheetViews><sheetView showGridLines="0" workbookViewId="0"/></sheetViews>'
    + '<sheetFormatPr defaultRowHeight="15"/>'
    + '<cols><col min="1" max="1" width="16" customWidth="1"/><col min="2" max="3" width="18" customWidth="1"/>'
    + '<col min="4" max="5" width="24" customWidth="1"/><col min="6" max="6" width="30" customWidth="1"/></cols>'
    + `<sheetData>${data}</sheetData>`
    + `<mergeCells count="${merges.length}">${merges.map((m) => `<mergeCell ref="${m}"/>`).join('')}</mergeCells>`
    + '<pageMargins left="0.5" right="0.5" top="0.6" bottom="0.6" header="0.3" footer="0.3"/>'
    + '<pageSetup orientation="landscape" fitToWidth="1" fitToHeight="0"/>'
    + '</worksheet>';
}

// [font, fill, border, alignment] per style number; fills 0 none, 2 light blue, 3 dark blue.
const XF = [
  [0, 0, 0, null], [2, 0, 0, 'center,center'], [1, 0, 0, ',center'], [3, 2, 0, ',center'],
  [4, 3, 1, 'center,center,1'], [5, 0, 1, 'left,top,1'], [5, 0, 1, 'left,top'], [5, 0, 1, 'center,top'],
  [5, 0, 0, 'left,top,1'], [1, 0, 0, 'right,center'], [0, 0, 0, 'center,center'], [5, 0, 0, 'left,center'],
  [1, 0, 1, 'center,center'],
];

function stylesXml() {
  const font = (sz, bold, white) => `<font>${bold ? '<b/>' : ''}<sz val="${sz}"/>${white ? '<color rgb="FFFFFFFF"/>' : '<color theme="1"/>'}<name val="Calibri"/><family val="2"/></font>`;
  const solid = (rgb) => `<fill><patternFill patternType="solid"><fgColor rgb="${rgb}"/><bgColor indexed="64"/></patternFill></fill>`;
  const side = (n) => `<${n} style="thin"><color auto="1"/></${n}>`;
  const xf = ([f, fill, b, al]) => {
    let a = '';
    if (al) {
      const [hz, vt, wrap] = al.split(',');
      a = '<alignment' + (hz ? ` horizontal="${hz}"` : '') + (vt ? ` vertical="${vt}"` : '') + (wrap ? ' wrapText="1"' : '') + '/>';
    }
    return `<xf numFmtId="0" fontId="${f}" fillId="${fill}" borderId="${b}" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"`
      + (a ? `>${a}</xf>` : '/>');
  };
  return '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    + '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
    + `<fonts count="6">${font(11)}${font(10, true)}${font(16, true)}${font(11, true)}${font(11, true, true)}${font(10)}</fonts>`
    + `<fills count="4"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>${solid('FFD9E1F2')}${solid('FF2F5597')}</fills>`
    + `<borders count="2"><border><left/><right/><top/><bottom/><diagonal/></border><border>${side('left')}${side('right')}${side('top')}${side('bottom')}<diagonal/></border></borders>`
    + '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
    + `<cellXfs count="${XF.length}">${XF.map(xf).join('')}</cellXfs>`
    + '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
    + '</styleSheet>';
}

const HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

// The workbook's six parts, for the library's ZIP writer.
export function workbookParts(report, fmt) {
  return [
    { name: '[Content_Types].xml', text: HEAD + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
      + '<Default Extension="xml" ContentType="application/xml"/>'
      + '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
      + '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
      + '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
      + '</Types>' },
    { name: '_rels/.rels', text: HEAD + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
      + `<Relationship Id="rId1" Type="${REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>` },
    { name: 'xl/workbook.xml', text: HEAD + `<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="${REL}">`
      + '<sheets><sheet name="Visitation Report" sheetId="1" r:id="rId1"/></sheets></workbook>' },
    { name: 'xl/_rels/workbook.xml.rels', text: HEAD + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
      + `<Relationship Id="rId1" Type="${REL}/worksheet" Target="worksheets/sheet1.xml"/>`
      + `<Relationship Id="rId2" Type="${REL}/styles" Target="styles.xml"/></Relationships>` },
    { name: 'xl/styles.xml', text: stylesXml() },
    { name: 'xl/worksheets/sheet1.xml', text: sheetXml(sheetRows(report, fmt)) },
  ];
}
