// The Manuscript tab's page tools: "📐 Print & page setup" with the print options,
// the Write / Pages switch with the page count line, the page guides over the
// editor, and printing (the Print button and the browser's own print).
import { h } from '../../shell/dom.js';
import { dateText } from '../../shell/datefmt.js';
import { PG_FONTS } from '../core/record.js';
import {
  PRINT_OPTS, defaultPrintOpts, buildDocument, PAGE_KEY, readPageSetup, pageParams, countLine,
  FONT_SIZES, firstWords,
} from './document.js';
import { paginate, pageStarts } from './paginate.js';
import '../../assets/pages.css';

const GUIDE_MS = 700;
const RESIZE_MS = 120;
const SHOWN_MS = 50;
const PRINT_DELAY_MS = 50;
const NO_AFTERPRINT_MS = 1500;
const NUMBERS = [['none', 'c', 'None'], ['top', 'l', 'Top left'], ['top', 'c', 'Top centre'], ['top', 'r', 'Top right'],
  ['bottom', 'l', 'Bottom left'], ['bottom', 'c', 'Bottom centre'], ['bottom', 'r', 'Bottom right']];

export function mountPages({ engine, view, shell, clean, msEmpty, win = window }) {
  const S = engine.S;
  const ed = view.editor;
  const phone = view.isPhone();
  const printOpts = defaultPrintOpts();
  let setup = readPageSetup(readStored(), navigator.language || '');
  let mode = 'write';
  let printing = false;
  let last = null; // the newest layout run
  const timers = {};
  const later = (key, ms, f) => {
    clearTimeout(timers[key]);
    timers[key] = setTimeout(f, ms);
  };

  function readStored() {
    try { return win.localStorage.getItem(PAGE_KEY); } catch { return null; }
  }
  function store() {
    try { win.localStorage.setItem(PAGE_KEY, JSON.stringify(setup)); } catch { /* kept for this page */ }
  }

  // ---- controls ---------------------------------------------------------------------

  const writeBtn = h('button', { type: 'button', id: 'pg-write', class: 'stu-btn stu-pc-only', text: '✍ Write', 'aria-pressed': 'true' });
  const pagesBtn = h('button', { type: 'button', id: 'pg-pages', class: 'stu-btn stu-pc-only', text: '📄 Pages', 'aria-pressed': 'false' });
  const setupBtn = h('button', {
    type: 'button', id: 'pg-setup-btn', class: 'stu-btn stu-pc-only', text: '📐 Print & page setup',
    'aria-expanded': 'false', 'aria-controls': 'pg-setup',
  });
  const printBtn = h('button', { type: 'button', id: 'pg-print-btn', class: 'stu-btn stu-pc-only', text: '🖨 Print' });
  const count = h('span', { id: 'pg-count', class: 'pg-count', role: 'status' });

  let seq = 0;
  const select = (label, options, value, onChange) => {
    const id = `pg-f${++seq}`;
    const s = h('select', { id, class: 'stu-select' }, options.map(([v, t]) => h('option', { value: v, text: t })));
    s.value = value;
    s.addEventListener('change', () => onChange(s.value));
    return h('label', { class: 'pg-field', for: id }, h('span', { text: label }), s);
  };
  const change = (f) => (v) => {
    f(v);
    store();
    refresh();
  };
  const sizeSel = select('Paper size', [['a4', 'A4'], ['letter', 'Letter']], setup.size, change((v) => { setup.size = v; }));
  const marginSel = select('Page margins', [['normal', 'Normal (1 in)'], ['narrow', 'Narrow (0.5 in)']], setup.margin,
    change((v) => { setup.margin = v; }));
  const fontSel = select('Font', PG_FONTS.map((f) => [f.name, f.name]), setup.font, change((v) => { setup.font = v; }));
  const fsSel = select('Font size (pt)', FONT_SIZES.map((n) => [String(n), String(n)]), String(setup.fs),
    change((v) => { setup.fs = Number(v); }));
  const numSel = select('Page numbers', NUMBERS.map(([n, a, t]) => [`${n}:${a}`, t]), `${setup.num}:${setup.num === 'none' ? 'c' : setup.al}`,
    change((v) => {
      const [n, a] = v.split(':');
      setup.num = n;
      if (n !== 'none') setup.al = a;
    }));
  const secBox = h('input', { type: 'checkbox', id: 'pg-sec', checked: setup.sec === 1 });
  secBox.addEventListener('change', change(() => { setup.sec = secBox.checked ? 1 : 0; }));
  const optBoxes = PRINT_OPTS.map(([k, label]) => {
    const box = h('input', { type: 'checkbox', id: `pg-opt-${k}`, checked: printOpts[k] });
    box.addEventListener('change', () => {
      printOpts[k] = box.checked;
      refresh();
    });
    return h('label', { class: 'pg-check', for: `pg-opt-${k}` }, box, label);
  });
  const panel = h('details', { id: 'pg-setup', class: 'pg-setup stu-pc-only' },
    h('summary', { text: '📐 Print & page setup' }),
    h('p', { class: 'pg-expect' }, h('strong', { text: 'Expected pages: ' }), count),
    h('div', { class: 'pg-grid' }, sizeSel, marginSel, fontSel, fsSel, numSel),
    h('label', { class: 'pg-check', for: 'pg-sec' }, secBox, 'Start each section on a new page'),
    h('fieldset', { class: 'pg-opts' }, h('legend', { text: 'Include when printing' }), optBoxes),
    h('p', {
      class: 'pg-note',
      text: 'Page numbers read “Page X of Y”. Press Ctrl+Enter or tap “⤓ Page break” to start a new page inside the manuscript. '
        + 'Dotted lines in the Write view show where each printed page starts.',
    }));
  panel.addEventListener('toggle', () => setupBtn.setAttribute('aria-expanded', panel.open ? 'true' : 'false'));
  setupBtn.addEventListener('click', () => { panel.open = !panel.open; });

  const sheets = h('div', { id: 'pg-view', class: 'pg-view', role: 'region', hidden: true, 'aria-label': 'Printed pages' });
  const guides = h('div', { class: 'pg-guides', 'aria-hidden': 'true' });
  const wrap = document.getElementById('stu-ms-wrap');
  if (wrap) wrap.append(guides, sheets);
  view.msTools.append(writeBtn, pagesBtn, setupBtn, printBtn);
  view.msTools.after(panel);

  // ---- one layout run ---------------------------------------------------------------

  // The manuscript cleaned once per change, not once per layout run.
  let msMemo = { raw: null, clean: '' };
  function cleanMs(raw) {
    if (msMemo.raw !== raw) msMemo = { raw, clean: msEmpty(raw) ? '' : clean(raw) };
    return msMemo.clean;
  }

  function documentHtml(opts = printOpts) {
    engine.copyEditor();
    const rec = S.rec;
    const ms = rec ? cleanMs(rec.ms) : '';
    return buildDocument({
      title: S.title, scr: S.scr, rec, opts, ms, dateOf: (d) => dateText(d, { fullMonth: true }),
    });
  }
  function layout() {
    const params = pageParams(setup);
    const res = paginate(documentHtml(), params, document.body);
    res.params = params;
    last = res;
    count.textContent = countLine(res.pages.length, params, res.partial);
    count.classList.toggle('warn', res.partial);
    return res;
  }

  const msShown = () => !!S.id && view.shown() && view.tab() === 'ms';

  function drawPages() {
    if (!msShown() || mode !== 'pages') return;
    const res = layout();
    const pxW = res.params.w * 96;
    const pxH = res.params.h * 96;
    const s = Math.min(1, (Math.max(0, (sheets.clientWidth || wrap.clientWidth) - 28)) / pxW);
    if (!res.pages.some((p) => /\S/.test(p.body.textContent))) {
      sheets.replaceChildren(h('p', { class: 'stu-muted', text: 'Nothing to show yet.' }));
      return;
    }
    sheets.replaceChildren(...res.pages.map((p) => {
      p.el.style.transform = `scale(${s})`;
      return h('div', { class: 'pg-sheet', style: `width:${pxW * s}px;height:${pxH * s}px` }, p.el);
    }));
  }

  // ---- page guides --------------------------------------------------------------------

  function guideAt(top, label) {
    return h('div', { class: 'pg-guide', style: `top:${Math.round(top)}px` }, h('span', { text: label }));
  }

  // The editor position of the character at `skip` in the sanitised block's text:
  // both texts are followed by their non-white-space characters.
  function charRect(target, srcText, skip) {
    let want = 0;
    for (let i = 0; i < skip; i++) if (!/\s/.test(srcText[i])) want++;
    const w = document.createTreeWalker(target, 4);
    let seen = 0;
    for (let n = w.nextNode(); n; n = w.nextNode()) {
      for (let i = 0; i < n.data.length; i++) {
        if (/\s/.test(n.data[i])) continue;
        if (seen === want) {
          const r = document.createRange();
          r.setStart(n, i);
          r.setEnd(n, i + 1);
          return r.getBoundingClientRect();
        }
        seen++;
      }
    }
    return null;
  }

  function drawGuides() {
    guides.replaceChildren();
    if (!msShown() || mode !== 'write' || phone || !wrap) return;
    const res = layout();
    const t = document.createElement('template');
    t.innerHTML = S.rec ? cleanMs(S.rec.ms) : '';
    const kids = ed.surface.children;
    if (kids.length !== t.content.children.length) return;
    const base = wrap.getBoundingClientRect().top;
    const out = [];
    for (const st of pageStarts(res.pages)) {
      if (st.afterBreak) continue;
      let target = kids[st.ms];
      if (target && st.pos !== null) target = [...target.children].filter((c) => c.tagName === 'LI')[st.pos];
      if (!target) continue;
      if (!st.skip) {
        out.push(guideAt(target.getBoundingClientRect().top - base - 5, `Page ${st.page} starts here`));
        continue;
      }
      const text = st.el.textContent;
      const r = charRect(target, text, st.skip);
      if (r) out.push(guideAt(r.top - base - 3, `Page ${st.page} starts at “${firstWords(text, st.skip)}…”`));
    }
    guides.replaceChildren(...out);
  }

  function refresh() {
    if (mode === 'pages') drawPages();
    else drawGuides();
  }

  function setMode(m, draw = true) {
    mode = phone ? 'write' : m;
    writeBtn.setAttribute('aria-pressed', mode === 'write' ? 'true' : 'false');
    pagesBtn.setAttribute('aria-pressed', mode === 'pages' ? 'true' : 'false');
    ed.surface.hidden = mode === 'pages';
    sheets.hidden = mode !== 'pages';
    guides.hidden = mode !== 'write';
    if (draw) refresh();
  }
  writeBtn.addEventListener('click', () => setMode('write'));
  pagesBtn.addEventListener('click', () => setMode('pages'));

  view.on('words', () => later('guides', GUIDE_MS, () => { if (mode === 'write') drawGuides(); }));
  // A layout run of a long sermon takes a while: the tab is drawn first.
  view.on('tab', (key) => {
    if (key === 'ms') later('guides', SHOWN_MS, refresh);
    else guides.replaceChildren();
  });
  engine.on('open', () => {
    setMode(mode, false);
    later('guides', SHOWN_MS, refresh);
  });
  engine.on('close', () => {
    guides.replaceChildren();
    sheets.replaceChildren();
  });
  win.addEventListener('resize', () => later('resize', RESIZE_MS, refresh));

  // ---- printing -------------------------------------------------------------------------

  let area = null;
  let style = null;
  function enterPrint(res) {
    exitPrint();
    const p = res.params;
    area = h('div', { id: 'pg-print', class: 'pg-print', 'data-nolang': '' });
    area.style.setProperty('--pg-h', `${p.h}in`);
    for (const pg of res.pages) {
      pg.el.style.transform = '';
      area.append(pg.el);
    }
    if (res.partial) {
      area.append(h('div', { class: 'pg-page pg-short', style: `width:${p.w}in;padding:${p.margin}in` },
        h('p', { text: `The page layout stopped early: text after page ${res.pages.length} is missing from this printout.` })));
    }
    style = h('style', { id: 'pg-print-style', text: `@page { size: ${p.w}in ${p.h}in; margin: 0; }` });
    document.head.append(style);
    document.body.append(area);
    document.documentElement.classList.add('pg-printing');
    printing = true;
  }
  function exitPrint() {
    if (area) area.remove();
    if (style) style.remove();
    area = null;
    style = null;
    document.documentElement.classList.remove('pg-printing');
    printing = false;
  }

  async function print() {
    if (!S.id) {
      shell.say('Open a sermon first.');
      return;
    }
    await engine.flush();
    const res = layout();
    if (res.partial && !(await shell.ask(
      `The page layout stopped early, so only ${res.pages.length === 1 ? '1 page is' : `${res.pages.length} pages are`} ready and later text is missing. Print anyway?`,
      'Print anyway'))) return;
    enterPrint(res);
    setTimeout(() => {
      try { win.print(); } finally {
        if (!('onafterprint' in win)) setTimeout(exitPrint, NO_AFTERPRINT_MS);
      }
    }, PRINT_DELAY_MS);
  }
  printBtn.addEventListener('click', print);

  // The browser's own print of an open sermon prints its pages, not the screen.
  win.addEventListener('beforeprint', () => {
    if (printing || !S.id || shell.view() !== 'studio' || !S.rec) return;
    enterPrint(layout());
  });
  win.addEventListener('afterprint', () => { if (printing) exitPrint(); });

  return {
    layout, refresh, setMode, mode: () => mode, printing: () => printing, last: () => last,
    documentHtml, setup: () => ({ ...setup }), params: () => pageParams(setup), printOpts,
  };
}
