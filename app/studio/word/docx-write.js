// The Word file we write: the sermon document's HTML walked into paragraphs, then
// the seven WordprocessingML parts, stored in a ZIP by the app's one writer.
// No page access: the caller hands in a parsed body (Node tests use jsdom).
import { zipStore } from '../../library/core/files.js';

const DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const NS_W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const NS_REL = 'http://schemas.openxmlformats.org/package/2006/relationships';
const REL_OD = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const REL_CORE = 'http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties';

export const DOCX_MIME = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';

// Control characters Word refuses in text (tab, line feed and carriage return stay).
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u0008\u000B\u000C\u000E-\u001F]/g;

export function xmlText(v) {
  return String(v ?? '').replace(CONTROL, '')
    .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

// ---- the HTML walk ------------------------------------------------------------------

// Table rows and cells are containers too, so the cells of a row never run together.
const BLOCKS = new Set(['P', 'DIV', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'UL', 'OL', 'LI', 'BLOCKQUOTE', 'PRE', 'TABLE',
  'THEAD', 'TBODY', 'TFOOT', 'TR', 'TD', 'TH', 'CAPTION']);
const tagOf = (n) => String(n.nodeName || '').toUpperCase();
const classes = (el) => ` ${(el.getAttribute && el.getAttribute('class')) || ''} `.replace(/\s+/g, ' ');
const hasClass = (el, c) => classes(el).includes(` ${c} `);
const isPageBreak = (el) => tagOf(el) === 'DIV' && hasClass(el, 'pgbrk');
const MAX_LEVEL = 8;

// Runs of the inline nodes: [{ t, b, i, u }] or { br: true }; nested lists are left to the caller.
function runsOf(nodes, fmt, out, skipLists) {
  for (const n of nodes) {
    if (n.nodeType === 3) {
      const t = String(n.data).replace(/\r\n|\r|\n/g, ' ');
      if (t) out.push({ t, ...fmt });
      continue;
    }
    if (n.nodeType !== 1) continue;
    const tag = tagOf(n);
    if (tag === 'BR') { out.push({ br: true }); continue; }
    if (skipLists && (tag === 'UL' || tag === 'OL')) continue;
    if (tag === 'SCRIPT' || tag === 'STYLE') continue;
    const f = { ...fmt };
    if (tag === 'STRONG' || tag === 'B') f.b = true;
    if (tag === 'EM' || tag === 'I') f.i = true;
    if (tag === 'U') f.u = true;
    runsOf(Array.from(n.childNodes), f, out, false);
  }
  return out;
}

const NO_FMT = { b: false, i: false, u: false };
const worth = (runs) => runs.some((r) => r.br || /\S/.test(r.t));

// body: a parsed element (the document's body). Returns { paras, lists }, where a
// paragraph is { style, num: { id, lvl } | null, runs } or { page: true }, and lists
// holds one { id, abs, lvl } per list in document order.
export function walkDocument(body) {
  const paras = [];
  const lists = [];
  const para = (style, runs, num = null) => {
    if (worth(runs)) paras.push({ style, num, runs });
  };

  function list(el, lvl) {
    const tag = tagOf(el);
    const abs = tag === 'UL' ? 0 : String(el.getAttribute('type') || '') === 'a' ? 2 : 1;
    const id = lists.length + 1;
    lists.push({ id, abs, lvl });
    for (const li of Array.from(el.children)) {
      para('ListParagraph', runsOf(Array.from(li.childNodes), NO_FMT, [], true), { id, lvl });
      for (const sub of Array.from(li.children)) {
        const st = tagOf(sub);
        if (st === 'UL' || st === 'OL') list(sub, Math.min(MAX_LEVEL, lvl + 1));
      }
    }
  }

  function block(container, ctx) {
    let inl = [];
    const flush = () => {
      if (inl.length) para(ctx.quote ? 'Quote' : null, runsOf(inl, NO_FMT, [], false));
      inl = [];
    };
    for (const n of Array.from(container.childNodes)) {
      if (n.nodeType === 3) {
        if (inl.length || /\S/.test(n.data)) inl.push(n);
        continue;
      }
      if (n.nodeType !== 1) continue;
      const tag = tagOf(n);
      if (isPageBreak(n)) {
        flush();
        paras.push({ page: true });
        continue;
      }
      if (!BLOCKS.has(tag)) {
        inl.push(n);
        continue;
      }
      flush();
      const runs = () => runsOf(Array.from(n.childNodes), NO_FMT, [], false);
      if (tag === 'H1') para('Title', runs());
      else if (tag === 'H2') para(ctx.ms ? 'Heading2' : 'Heading1', runs());
      else if (tag === 'H3') para(ctx.ms ? 'Heading3' : 'Heading2', runs());
      else if (tag === 'H4' || tag === 'H5' || tag === 'H6') para('Heading3', runs());
      else if (tag === 'BLOCKQUOTE') block(n, { ...ctx, quote: true });
      else if (tag === 'UL' || tag === 'OL') list(n, 0);
      else if (hasClass(n, 'doc-passage') || hasClass(n, 'doc-refs')) para('Passage', runs());
      else if (hasClass(n, 'doc-meta') || hasClass(n, 'doc-src')) para('Meta', runs());
      else if (tag === 'P' || tag === 'LI' || tag === 'PRE') para(ctx.quote ? 'Quote' : null, runs());
      else block(n, { ...ctx, ms: ctx.ms || hasClass(n, 'doc-ms') });
    }
    flush();
  }

  block(body, { quote: false, ms: false });
  return { paras, lists };
}

// ---- the parts ----------------------------------------------------------------------

function runXml(r) {
  if (r.br) return '<w:r><w:br/></w:r>';
  const props = (r.b ? '<w:b/>' : '') + (r.i ? '<w:i/>' : '') + (r.u ? '<w:u w:val="single"/>' : '');
  return `<w:r>${props ? `<w:rPr>${props}</w:rPr>` : ''}<w:t xml:space="preserve">${xmlText(r.t)}</w:t></w:r>`;
}

function paraXml(p) {
  if (p.page) return '<w:p><w:r><w:br w:type="page"/></w:r></w:p>';
  const props = (p.style ? `<w:pStyle w:val="${p.style}"/>` : '')
    + (p.num ? `<w:numPr><w:ilvl w:val="${p.num.lvl}"/><w:numId w:val="${p.num.id}"/></w:numPr>` : '');
  return `<w:p>${props ? `<w:pPr>${props}</w:pPr>` : ''}${p.runs.map(runXml).join('')}</w:p>`;
}

const twips = (inches) => Math.round(inches * 1440);

export function documentXml(paras, page) {
  const m = twips(page.margin);
  return `${DECL}<w:document xmlns:w="${NS_W}"><w:body>${paras.map(paraXml).join('')}`
    + `<w:sectPr><w:pgSz w:w="${twips(page.w)}" w:h="${twips(page.h)}"/>`
    + `<w:pgMar w:top="${m}" w:right="${m}" w:bottom="${m}" w:left="${m}" w:header="720" w:footer="720" w:gutter="0"/>`
    + '</w:sectPr></w:body></w:document>';
}

const half = (pt) => Math.round(pt * 2);
const size = (pt) => `<w:sz w:val="${half(pt)}"/><w:szCs w:val="${half(pt)}"/>`;

// [id, name, next, pPr, rPr] with s the base size in points.
const STYLES = (s) => [
  ['Title', 'Title', 'Normal', '<w:spacing w:after="120"/>', `<w:b/>${size(s + 12)}`],
  ['Heading1', 'heading 1', 'Normal', '<w:keepNext/><w:spacing w:before="360" w:after="120"/><w:outlineLvl w:val="0"/>', `<w:b/>${size(s + 6)}`],
  ['Heading2', 'heading 2', 'Normal', '<w:keepNext/><w:spacing w:before="240" w:after="80"/><w:outlineLvl w:val="1"/>', `<w:b/>${size(s + 3)}`],
  ['Heading3', 'heading 3', 'Normal', '<w:keepNext/><w:spacing w:before="160" w:after="60"/><w:outlineLvl w:val="2"/>', `<w:b/><w:i/>${size(s + 1)}`],
  ['Quote', 'Quote', '', '<w:ind w:left="720" w:right="720"/>', '<w:i/>'],
  ['Passage', 'Passage', '', '<w:spacing w:after="120"/>', '<w:i/><w:color w:val="555555"/>'],
  ['Meta', 'Sermon Meta', '', '<w:spacing w:after="120"/>', `<w:color w:val="666666"/>${size(Math.max(8, s - 2))}`],
  ['ListParagraph', 'List Paragraph', '', '<w:spacing w:after="60"/><w:ind w:left="720"/><w:contextualSpacing/>', ''],
];

export function stylesXml(page) {
  const s = Math.max(8, Number(page.fs) || 12);
  const f = xmlText(page.fontName || 'Georgia');
  const styles = STYLES(s).map(([id, name, next, ppr, rpr]) => `<w:style w:type="paragraph" w:styleId="${id}">`
    + `<w:name w:val="${name}"/><w:basedOn w:val="Normal"/>${next ? `<w:next w:val="${next}"/>` : ''}<w:qFormat/>`
    + `${ppr ? `<w:pPr>${ppr}</w:pPr>` : ''}${rpr ? `<w:rPr>${rpr}</w:rPr>` : ''}</w:style>`).join('');
  return `${DECL}<w:styles xmlns:w="${NS_W}"><w:docDefaults><w:rPrDefault><w:rPr>`
    + `<w:rFonts w:ascii="${f}" w:hAnsi="${f}" w:eastAsia="${f}" w:cs="${f}"/>${size(s)}`
    + '<w:lang w:val="en-US" w:eastAsia="en-US" w:bidi="ar-SA"/></w:rPr></w:rPrDefault>'
    + '<w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="276" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>'
    + '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>'
    + `${styles}</w:styles>`;
}

const LEVEL_FMT = ['decimal', 'lowerLetter', 'lowerRoman'];

function levelXml(abs, l) {
  const fmt = abs === 0 ? 'bullet' : l === 0 ? (abs === 2 ? 'lowerLetter' : 'decimal') : LEVEL_FMT[l % 3];
  const text = abs === 0 ? '•' : `%${l + 1}.`;
  const font = abs === 0 ? '<w:rPr><w:rFonts w:ascii="Arial" w:hAnsi="Arial" w:cs="Arial" w:hint="default"/></w:rPr>' : '';
  return `<w:lvl w:ilvl="${l}"><w:start w:val="1"/><w:numFmt w:val="${fmt}"/><w:lvlText w:val="${text}"/>`
    + `<w:lvlJc w:val="left"/><w:pPr><w:ind w:left="${720 * (l + 1)}" w:hanging="360"/></w:pPr>${font}</w:lvl>`;
}

export function numberingXml(lists) {
  const abstract = [0, 1, 2].map((abs) => `<w:abstractNum w:abstractNumId="${abs}"><w:multiLevelType w:val="hybridMultilevel"/>`
    + `${Array.from({ length: 9 }, (_, l) => levelXml(abs, l)).join('')}</w:abstractNum>`).join('');
  const nums = lists.map((li) => `<w:num w:numId="${li.id}"><w:abstractNumId w:val="${li.abs}"/>`
    + (li.abs === 0 ? '' : `<w:lvlOverride w:ilvl="${li.lvl}"><w:startOverride w:val="1"/></w:lvlOverride>`)
    + '</w:num>').join('');
  return `${DECL}<w:numbering xmlns:w="${NS_W}">${abstract}${nums}</w:numbering>`;
}

// Export moment as ISO 8601 UTC to the second.
export const w3cdtf = (ms) => new Date(ms).toISOString().replace(/\.\d+Z$/, 'Z');

export function coreXml(title, ms) {
  const t = w3cdtf(ms);
  return `${DECL}<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties"`
    + ' xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/"'
    + ' xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
    + `<dc:title>${xmlText(String(title).replace(/\s+/g, ' ').trim())}</dc:title>`
    + `<dcterms:created xsi:type="dcterms:W3CDTF">${t}</dcterms:created>`
    + `<dcterms:modified xsi:type="dcterms:W3CDTF">${t}</dcterms:modified></cp:coreProperties>`;
}

const CONTENT_TYPES = `${DECL}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">`
  + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
  + '<Default Extension="xml" ContentType="application/xml"/>'
  + '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
  + '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>'
  + '<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>'
  + '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>'
  + '</Types>';

const ROOT_RELS = `${DECL}<Relationships xmlns="${NS_REL}">`
  + `<Relationship Id="rId1" Type="${REL_OD}/officeDocument" Target="word/document.xml"/>`
  + `<Relationship Id="rId2" Type="${REL_CORE}" Target="docProps/core.xml"/></Relationships>`;

const DOC_RELS = `${DECL}<Relationships xmlns="${NS_REL}">`
  + `<Relationship Id="rId1" Type="${REL_OD}/styles" Target="styles.xml"/>`
  + `<Relationship Id="rId2" Type="${REL_OD}/numbering" Target="numbering.xml"/></Relationships>`;

// page: { w, h, margin } in inches, fs in points, fontName. Returns [{ name, text }] in order.
export function docxParts({ body, title, when, page }) {
  const { paras, lists } = walkDocument(body);
  return [
    { name: '[Content_Types].xml', text: CONTENT_TYPES },
    { name: '_rels/.rels', text: ROOT_RELS },
    { name: 'docProps/core.xml', text: coreXml(title, when) },
    { name: 'word/document.xml', text: documentXml(paras, page) },
    { name: 'word/_rels/document.xml.rels', text: DOC_RELS },
    { name: 'word/styles.xml', text: stylesXml(page) },
    { name: 'word/numbering.xml', text: numberingXml(lists) },
  ];
}

export const docxBytes = (args) => zipStore(docxParts(args), new Date(args.when));

// "{title} - {date}.docx" with the characters file systems and mail programs dislike removed.
export function wordFileName(title, dateStr) {
  const t = Array.from(String(title ?? '').trim() || 'Untitled sermon').slice(0, 120).join('');
  // eslint-disable-next-line no-control-regex
  const s = `${t} - ${dateStr}`.replace(/[\\/:*?"<>|,\u0000-\u001F\u007F]/g, '').replace(/\s+/g, ' ').trim();
  return `${s}.docx`;
}
