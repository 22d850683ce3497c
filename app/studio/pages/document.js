// The sermon document (one HTML text for the Pages view, the printout and the Word
// file), the print options and the page setup record with its page parameters.
// No DOM: Node tests import it.
import { esc, isObj } from '../../shell/util.js';
import { ILL_KINDS, PG_FONTS } from '../core/record.js';

// [key, label, default]: which sections the document holds. Memory only.
export const PRINT_OPTS = [
  ['details', 'Sermon details', true],
  ['bible', 'Bible study', false],
  ['outline', 'Outline', true],
  ['ms', 'Manuscript', true],
  ['app', 'Application & conclusion', true],
  ['notes', 'Study notes', false],
  ['ill', 'Illustrations & stories', false],
];
export const defaultPrintOpts = () => Object.fromEntries(PRINT_OPTS.map(([k, , on]) => [k, on]));

const txt = (v) => (v === undefined || v === null ? '' : String(v));
const blank = (v) => !/\S/.test(txt(v));

// A field text as paragraphs: parts split at blank lines, single breaks kept as br.
export function paras(text, cls = '') {
  const t = txt(text).trim();
  if (!t) return '';
  const open = cls ? `<p class="${cls}">` : '<p>';
  return t.split(/\r?\n[^\S\r\n]*\r?\n/).map((p) => p.trim()).filter(Boolean)
    .map((p) => `${open}${p.split(/\r?\n/).map(esc).join('<br>')}</p>`).join('');
}

export const field = (label, text) => (blank(text) ? '' : `<h4 class="doc-fh">${esc(label)}</h4>${paras(text)}`);
const section = (label, body) => (body ? `<h2 class="doc-sec">${esc(label)}</h2>${body}` : '');

// "Quotation" -> "Quotations", "Story" -> "Stories".
export const kindPlural = (label) => (/[^aeiou]y$/i.test(label) ? `${label.slice(0, -1)}ies` : `${label}s`);

// opts: print options; ms: the sanitised manuscript (blank when empty);
// dateOf(created): the creation date with day, full month name and year.
export function buildDocument({ title, scr, rec, opts, ms = '', dateOf = (d) => d }) {
  const r = isObj(rec) ? rec : {};
  const sec = (k) => (isObj(r[k]) ? r[k] : {});
  const d = sec('d');
  const b = sec('b');
  const o = sec('o');
  const a = sec('a');
  const n = sec('n');
  const out = [`<h1 class="doc-title">${esc(txt(title).trim() || 'Untitled sermon')}</h1>`];
  if (!blank(scr)) out.push(`<p class="doc-passage">${esc(txt(scr).trim())}</p>`);
  if (opts.details) {
    const meta = [
      txt(d.type).trim(),
      blank(d.audience) ? '' : `For: ${txt(d.audience).trim()}`,
      blank(d.duration) ? '' : `${txt(d.duration).trim()} min`,
      blank(d.created) ? '' : txt(dateOf(txt(d.created).trim())),
    ].filter(Boolean);
    if (meta.length) out.push(`<p class="doc-meta">${esc(meta.join('  ·  '))}</p>`);
    out.push(field('Central message', d.central), field('Purpose', d.purpose));
  }
  if (opts.bible) {
    out.push(section('Bible study', [
      blank(b.trans) ? '' : `<p class="doc-meta">${esc(`Translation: ${txt(b.trans).trim()}`)}</p>`,
      field('Supporting Bible verses', b.verses), field('Cross-references', b.xref),
      field('Bible study notes', b.notes), field('Key biblical themes', b.themes),
    ].join('')));
  }
  if (opts.outline) {
    const body = [field('Introduction', o.intro)];
    let k = 0;
    for (const p of Array.isArray(o.points) ? o.points : []) {
      if (!isObj(p)) continue;
      const subs = (Array.isArray(p.subs) ? p.subs : []).map((s) => txt(isObj(s) ? s.t : s).trim()).filter(Boolean);
      const has = !blank(p.t) || !blank(p.refs) || subs.length || !blank(p.ill) || !blank(p.app);
      if (!has) continue;
      k++;
      body.push(`<h3 class="doc-pt">${esc(`${k}. ${txt(p.t).trim() || 'Untitled point'}`)}</h3>`);
      if (!blank(p.refs)) body.push(`<p class="doc-refs">${esc(txt(p.refs).trim())}</p>`);
      if (subs.length) body.push(`<ol type="a">${subs.map((s) => `<li>${esc(s)}</li>`).join('')}</ol>`);
      body.push(field('Illustrations and examples', p.ill), field('Practical application', p.app));
    }
    if (!opts.app) body.push(field('Conclusion', o.conclusion));
    out.push(section('Outline', body.join('')));
  }
  if (opts.ms && !blank(ms)) out.push(section('Manuscript', `<div class="doc-ms">${ms}</div>`));
  if (opts.app) {
    out.push(section('Application & conclusion', [
      field('Practical application', a.practical), field('Questions for reflection', a.reflect),
      field('Invitation or call to action', a.invite), field('Conclusion', o.conclusion),
      field('Closing prayer', a.prayer),
    ].join('')));
  }
  if (opts.notes) {
    out.push(section('Study notes & references', [
      field('Research notes', n.research), field('Theological insights', n.theology),
      field('Commentary references', n.commentary), field('Christian authors and books', n.authors),
      field('Other study resources', n.resources), field('Questions requiring further study', n.questions),
    ].join('')));
  }
  if (opts.ill) {
    const body = [];
    const items = (Array.isArray(r.il) ? r.il : []).filter(isObj);
    for (const [kind, label] of ILL_KINDS) {
      const of = items.filter((it) => it.type === kind && (!blank(it.title) || !blank(it.text) || !blank(it.source)));
      if (!of.length) continue;
      body.push(`<h3 class="doc-kind">${esc(of.length > 1 ? kindPlural(label) : label)}</h3>`);
      for (const it of of) {
        if (!blank(it.title)) body.push(`<h4 class="doc-fh">${esc(txt(it.title).trim())}</h4>`);
        const text = paras(it.text);
        if (text) body.push(kind === 'quote' ? `<blockquote>${text}</blockquote>` : text);
        if (!blank(it.source)) body.push(`<p class="doc-src">${esc(`Source: ${txt(it.source).trim()}`)}</p>`);
      }
    }
    out.push(section('Illustrations & stories', body.join('')));
  }
  return out.join('');
}

// ---- Page setup -------------------------------------------------------------------

export const PAGE_KEY = 'tv_studio_page';
export const PAPERS = { a4: { w: 8.268, h: 11.693, name: 'A4' }, letter: { w: 8.5, h: 11, name: 'Letter' } };
export const MARGINS = { normal: 1, narrow: 0.5 };
export const FONT_SIZES = [9, 10, 11, 12, 13, 14, 16, 18, 20, 24];
const CHOICES = {
  size: Object.keys(PAPERS),
  margin: Object.keys(MARGINS),
  font: PG_FONTS.map((f) => f.name),
  fs: FONT_SIZES,
  num: ['none', 'top', 'bottom'],
  al: ['l', 'c', 'r'],
  sec: [0, 1],
};

export function defaultPageSetup(lang = '') {
  return {
    size: String(lang).toLowerCase() === 'en-us' ? 'letter' : 'a4',
    margin: 'normal', font: 'Georgia', fs: 12, num: 'none', al: 'c', sec: 0,
  };
}

// The stored text read field by field: each invalid value keeps its default.
export function readPageSetup(text, lang = '') {
  const out = defaultPageSetup(lang);
  let got;
  try { got = JSON.parse(text); } catch { return out; }
  if (!isObj(got)) return out;
  for (const [k, allowed] of Object.entries(CHOICES)) {
    if (allowed.includes(got[k])) out[k] = got[k];
  }
  return out;
}

export function pageParams(setup) {
  const s = isObj(setup) ? setup : defaultPageSetup();
  const paper = PAPERS[s.size] || PAPERS.a4;
  const font = PG_FONTS.find((f) => f.name === s.font) || PG_FONTS[0];
  return {
    w: paper.w, h: paper.h, margin: MARGINS[s.margin] || 1, font: font.stack, fontName: font.name,
    fs: FONT_SIZES.includes(s.fs) ? s.fs : 12, num: CHOICES.num.includes(s.num) ? s.num : 'none',
    al: CHOICES.al.includes(s.al) ? s.al : 'c', sec: s.sec === 1, paper: paper.name,
    marginName: s.margin === 'narrow' ? 'narrow' : 'normal',
  };
}

// "3 pages · A4 · normal margins"; a run cut short says so.
export function countLine(n, params, partial = false) {
  const s = `${n} ${n === 1 ? 'page' : 'pages'} · ${params.paper} · ${params.marginName} margins`;
  return partial ? `${s} · the layout stopped early, so later text is missing from these pages` : s;
}

// Usable height of a page in CSS pixels and one line's height.
export const usableHeight = (p) => (p.h - 2 * p.margin) * 96 - 2;
export const lineHeight = (p) => p.fs * (96 / 72) * 1.5;

export const pageNumber = (i, n) => `Page ${i} of ${n}`;

// Where a cut may fall: inside a word it moves back to just after the last white
// space before it, when there is one.
export function wordCut(text, k) {
  if (k <= 0 || k >= text.length) return k;
  if (/\s/.test(text[k - 1]) || /\s/.test(text[k])) return k;
  for (let i = k - 1; i > 0; i--) if (/\s/.test(text[i - 1])) return i;
  return k;
}

// The first four words of a text from an offset, for a guide's label.
export function firstWords(text, from = 0, n = 4) {
  return txt(text).slice(from).trim().split(/\s+/).filter(Boolean).slice(0, n).join(' ');
}
