// The Writing Studio view: top bar with picker, "+ New sermon" and Save, the
// status line, ten tabs with their bound boxes, the outline and illustration
// editors, the manuscript editor, Sermon History, Post-Sermon Notes, the return
// button and the phone layout.
import { h } from '../../shell/dom.js';
import { openLink, isWebLink } from '../../shell/links.js';
import { dateText } from '../../shell/datefmt.js';
import { createEditor } from './editor.js';
import {
  ILL_KINDS, getPath, setPath, freshId, pickSermons, sortHistory, passageUrl, PASSAGE_SITE, plural,
} from './record.js';

export const TABS = [
  ['details', 'Details'], ['bible', 'Bible Study'], ['outline', 'Outline'], ['ms', 'Manuscript'],
  ['notes', 'Study Notes'], ['ill', 'Illustrations'], ['app', 'Application'], ['io', 'Import & Export'],
  ['hist', 'Sermon History'], ['post', 'Post-Sermon Notes'],
];
const MORE = ['bible', 'outline', 'notes', 'ill', 'app', 'post'];
const PHONE_TABS = new Set(['ms', 'details', 'hist']);
const TYPES = ['Expository', 'Topical', 'Textual', 'Narrative', 'Devotional', 'Evangelistic', 'Doctrinal',
  'Funeral', 'Wedding', 'Children’s', 'Special occasion'];
const REFL_PLACEHOLDER = 'Write your reflections here…\n• What went well, and what would you change?\n'
  + '• How did people respond?\n• Conversations or prayer needs to follow up\n• Ideas to use next time';

// [label, binding, control, placeholder]; "@title", "@scr", "@refl" are sermon fields.
const FIELDS = {
  details: [
    ['Sermon title', '@title', 'text'],
    ['Main Bible passage', '@scr', 'text', 'e.g. Luke 15:11–32'],
    ['Sermon type', 'd.type', 'type'],
    ['Date created', 'd.created', 'date'],
    ['Target audience', 'd.audience', 'text'],
    ['Estimated preaching duration (minutes)', 'd.duration', 'minutes'],
    ['Central message', 'd.central', 'area'],
    ['Purpose of the sermon', 'd.purpose', 'area'],
  ],
  bible: [
    ['Main Scripture passage', '@scr', 'text', 'e.g. Luke 15:11–32'],
    ['Preferred Bible translation', 'b.trans', 'text', 'e.g. NIV, ESV, KJV'],
    ['Supporting Bible verses', 'b.verses', 'area'],
    ['Cross-references', 'b.xref', 'area'],
    ['Bible study notes', 'b.notes', 'area'],
    ['Key biblical themes', 'b.themes', 'area'],
  ],
  notes: [
    ['Research notes', 'n.research', 'area'],
    ['Theological insights', 'n.theology', 'area'],
    ['Commentary references', 'n.commentary', 'area'],
    ['Christian authors and books', 'n.authors', 'area'],
    ['Other study resources', 'n.resources', 'area'],
    ['Questions requiring further study', 'n.questions', 'area'],
  ],
  app: [
    ['Practical application', 'a.practical', 'area'],
    ['Questions for reflection', 'a.reflect', 'area'],
    ['Invitation or call to action', 'a.invite', 'area'],
    ['Conclusion', 'o.conclusion', 'area'],
    ['Closing prayer', 'a.prayer', 'area'],
  ],
  post: [['Post-Sermon Notes', '@refl', 'area', REFL_PLACEHOLDER]],
};

let seq = 0;
const uidFor = (p) => `stu-f${++seq}-${p.replace(/[^a-z]/gi, '')}`;

export function createView({ engine, lib, shell, win = window }) {
  const S = engine.S;
  const fnOf = (name) => (typeof win[name] === 'function' ? win[name] : null);
  let section = document.getElementById('view-studio');
  if (!section) {
    section = h('section', { id: 'view-studio', class: 'view', 'aria-label': 'Writing Studio' });
    (document.getElementById('main') || document.body).append(section);
  }
  const phone = shell.isPhone();
  let tab = 'ms';
  let ilFilter = '';
  let retTarget = null;
  const timers = {};
  const later = (key, ms, f) => {
    clearTimeout(timers[key]);
    timers[key] = setTimeout(f, ms);
  };

  // ---- top bar, status, empty state -------------------------------------------

  const pick = h('input', {
    type: 'search', id: 'stu-pick', class: 'stu-pick-box', autocomplete: 'off', spellcheck: false,
    placeholder: '🔎 Search your sermons to open one…', 'aria-label': 'Search your sermons to open one',
  });
  const pickList = h('div', { id: 'stu-pick-list', class: 'stu-pick-list', role: 'listbox', hidden: true });
  const newBtn = h('button', { type: 'button', id: 'stu-new', class: 'stu-btn', text: '+ New sermon' });
  const saveBtn = h('button', { type: 'button', id: 'stu-save', class: 'stu-btn stu-primary', text: 'Save', hidden: true });
  const statusEl = h('p', { id: 'stu-status', class: 'stu-status', role: 'status', 'aria-live': 'polite' });
  const empty = h('div', { id: 'stu-empty', class: 'stu-empty' },
    h('p', { class: 'stu-empty-hint', text: 'Choose a sermon above, or tap “+ New sermon” to start writing.' }),
    h('p', { class: 'stu-empty-note', text: 'Everything you write is saved with the sermon in your Sermon Library.' }));

  // ---- tab bar ------------------------------------------------------------------

  const tabBtn = (key, label) => h('button', {
    type: 'button', class: 'stu-tab', role: 'tab', id: `stu-tab-${key}`, 'data-tab': key, text: label,
    'aria-controls': `stu-pane-${key}`, 'aria-selected': 'false',
  });
  // "More" is a tab of its own (selected while one of its tabs shows) that opens a
  // menu of those tabs, so the tab list holds tabs only.
  const moreBtn = h('button', {
    type: 'button', class: 'stu-tab stu-more', role: 'tab', id: 'stu-more', text: 'More ▾',
    'aria-haspopup': 'menu', 'aria-expanded': 'false', 'aria-selected': 'false',
  });
  const moreMenu = h('div', { id: 'stu-more-menu', class: 'stu-menu', role: 'menu', hidden: true },
    MORE.map((k) => h('button', {
      type: 'button', role: 'menuitem', class: 'stu-menu-item', 'data-tab': k, text: TABS.find((t) => t[0] === k)[1],
    })));
  const libBtn = h('button', { type: 'button', id: 'stu-libdetails', class: 'stu-tab stu-libdetails', text: '⚙ Library details', hidden: true });
  const tabExtra = h('span', { id: 'stu-tabbar-extra', class: 'stu-tabbar-extra' });
  const tabbar = h('div', { class: 'stu-tabbar' },
    h('div', { class: 'stu-tabs', role: 'tablist', 'aria-label': 'Studio tabs' },
      tabBtn('ms', 'Manuscript'), tabBtn('details', 'Details'), moreBtn, tabBtn('hist', 'Sermon History'),
      tabBtn('io', 'Import & Export')),
    libBtn, tabExtra);

  // ---- bound boxes ------------------------------------------------------------------

  const bound = [];
  function field([label, bind, kind, ph]) {
    const id = uidFor(bind);
    let input;
    if (kind === 'area') {
      input = h('textarea', { id, class: 'stu-area', rows: bind === '@refl' ? 10 : 3, placeholder: ph || '' });
    } else if (kind === 'date') {
      input = h('input', { id, type: 'date', class: 'stu-input stu-date' });
    } else if (kind === 'minutes') {
      input = h('input', { id, type: 'number', class: 'stu-input stu-minutes', min: 1, max: 600, step: 1, inputMode: 'numeric' });
    } else {
      input = h('input', { id, type: 'text', class: 'stu-input', placeholder: ph || '', autocomplete: 'off' });
      if (kind === 'type') input.setAttribute('list', 'stu-types');
    }
    input.dataset.bind = bind;
    bound.push(input);
    return h('div', { class: `stu-field stu-field-${kind}` }, h('label', { for: id, text: label }), input);
  }
  const boxes = (key) => FIELDS[key].map(field);

  function onBound(e) {
    const t = e.target;
    const bind = t.dataset && t.dataset.bind;
    if (!bind || !S.id) return;
    const v = t.value;
    for (const o of bound) if (o !== t && o.dataset.bind === bind) o.value = v;
    if (bind === '@title') {
      engine.setTitle(v);
      if (document.activeElement !== pick) pick.value = v;
    }
    else if (bind === '@scr') engine.setScr(v);
    else if (bind === '@refl') engine.setRefl(v);
    else {
      setPath(S.rec, bind, v);
      engine.edit();
      if (bind === 'd.duration') ed.refreshWords();
    }
  }

  function fillBound() {
    for (const o of bound) {
      const b = o.dataset.bind;
      const v = b === '@title' ? S.title : b === '@scr' ? S.scr : b === '@refl' ? S.refl : S.rec ? getPath(S.rec, b) : '';
      if (o.value !== v) o.value = v;
    }
  }

  // ---- panes ------------------------------------------------------------------------

  // Other Studio modules (pages, prompter) follow the Manuscript tab through these.
  const listeners = {};
  const emitV = (ev, arg) => {
    for (const f of listeners[ev] || []) {
      try { f(arg); } catch (e) { console.error(e); }
    }
  };
  const ed = createEditor({
    onEdit: () => engine.msEdit(),
    onWords: () => emitV('words'),
    say: (m) => shell.say(m),
    passage: () => S.scr,
    visible: () => tab === 'ms' && !section.hidden,
    duration: () => (S.rec ? S.rec.d.duration : ''),
  });
  engine.setEditorReader(() => ed.cleanHtml());

  const siteBtn = h('button', { type: 'button', id: 'stu-site', class: 'stu-btn', text: '📖 Open this passage on a Bible website' });
  const pointsTop = h('button', { type: 'button', class: 'stu-btn stu-add-point', text: '+ Add main point' });
  const pointsBottom = h('button', { type: 'button', class: 'stu-btn stu-add-point', text: '+ Add main point' });
  const pointsList = h('div', { id: 'stu-points', class: 'stu-points' });
  const outlineFields = [['Introduction', 'o.intro', 'area'], ['Conclusion', 'o.conclusion', 'area']].map(field);
  const ilSelect = h('select', { id: 'stu-il-filter', class: 'stu-select', 'aria-label': 'Show illustrations of kind' });
  const ilList = h('div', { id: 'stu-il-list', class: 'stu-il-list' });
  const ilAdd = h('button', { type: 'button', id: 'stu-il-add', class: 'stu-btn', text: '+ Add item' });
  const histHead = h('p', { id: 'stu-hist-count', class: 'stu-hist-count' });
  const histList = h('div', { id: 'stu-hist', class: 'stu-hist' });
  const newTitle = field(['Sermon title', '@title', 'text']);
  newTitle.classList.add('stu-new-title');
  newTitle.hidden = true;
  const msTools = h('div', { id: 'stu-ms-tools', class: 'stu-ms-tools' });
  const fsDown = h('button', { type: 'button', class: 'stu-btn stu-phone-only', id: 'stu-fs-down', text: 'A−', 'aria-label': 'Smaller text' });
  const fsUp = h('button', { type: 'button', class: 'stu-btn stu-phone-only', id: 'stu-fs-up', text: 'A+', 'aria-label': 'Larger text' });

  const panes = {
    details: [boxes('details'), h('datalist', { id: 'stu-types' }, TYPES.map((t) => h('option', { value: t })))],
    bible: [boxes('bible'), h('div', { class: 'stu-row' }, siteBtn)],
    outline: [outlineFields[0], h('h3', { class: 'stu-sub', text: 'Main points' }), pointsTop, pointsList, pointsBottom, outlineFields[1]],
    ms: [newTitle, h('div', { class: 'stu-ms-head' }, ed.bar, h('span', { class: 'stu-fs' }, fsDown, fsUp)), msTools,
      h('div', { id: 'stu-ms-wrap', class: 'stu-ms-wrap' }, ed.surface), ed.words],
    notes: boxes('notes'),
    ill: [h('div', { class: 'stu-row' }, ilSelect, ilAdd), ilList],
    app: boxes('app'),
    io: [h('div', { id: 'stu-io-word', class: 'stu-io' }), h('div', { id: 'stu-io-rec', class: 'stu-io' })],
    hist: [histHead, histList],
    post: boxes('post'),
  };
  const paneEls = {};
  for (const [key, label] of TABS) {
    paneEls[key] = h('div', {
      id: `stu-pane-${key}`, class: `stu-pane stu-pane-${key}`, role: 'tabpanel', 'aria-label': label, hidden: true,
    }, panes[key]);
  }
  const openWrap = h('div', { id: 'stu-open', class: 'stu-open', hidden: true }, tabbar, Object.values(paneEls));
  const retBtn = h('button', {
    type: 'button', id: 'stu-return', class: 'stu-return', hidden: true,
    title: 'Back to the sermon page you came from, then on to the Similar sermons report',
  }, h('span', { 'aria-hidden': 'true', text: '↩ ' }), 'Sermon page');

  const top = h('div', { class: 'stu-top' },
    h('h2', { class: 'stu-h', text: '✍️ Sermon Writing Studio' }),
    h('div', { class: 'stu-pick' }, pick, pickList),
    newBtn, saveBtn);
  const root = h('div', { class: 'stu' + (phone ? ' stu-phone' : '') }, top, statusEl, empty, openWrap, moreMenu, retBtn);
  section.replaceChildren(root);
  // The bar with Save, the status line and the toolbar stay in view while a long
  // manuscript scrolls; each sticks under the ones above it, whose heights change
  // with the window and the text size.
  if (typeof ResizeObserver === 'function') {
    const head = document.getElementById('top');
    const ro = new ResizeObserver(() => {
      // the page's own header stays at the top of narrow windows
      root.style.setProperty('--app-head-h', (head && getComputedStyle(head).position === 'sticky' && head.offsetHeight < innerHeight / 2 ? head.offsetHeight : 0) + 'px');
      root.style.setProperty('--stu-top-h', (getComputedStyle(top).position === 'sticky' ? top.offsetHeight : 0) + 'px');
      root.style.setProperty('--stu-status-h', statusEl.offsetHeight + 'px');
    });
    ro.observe(top);
    ro.observe(statusEl);
    if (head) ro.observe(head);
  }
  section.addEventListener('input', onBound);

  // ---- tabs -------------------------------------------------------------------------

  function showTab(key) {
    if (phone && !PHONE_TABS.has(key)) key = 'ms';
    engine.copyEditor();
    tab = key;
    for (const [k] of TABS) paneEls[k].hidden = k !== key;
    for (const b of tabbar.querySelectorAll('[data-tab]')) {
      const on = b.dataset.tab === key;
      b.classList.toggle('on', on);
      b.setAttribute('aria-selected', on ? 'true' : 'false');
    }
    moreBtn.classList.toggle('on', MORE.includes(key));
    moreBtn.setAttribute('aria-selected', MORE.includes(key) ? 'true' : 'false');
    closeMore();
    updateLibBtn();
    if (key === 'ms') ed.refreshWords();
    if (key === 'hist') drawHistory();
    if (key === 'ill') drawIll();
    if (key === 'outline') drawPoints();
    emitV('tab', key);
  }
  function updateLibBtn() {
    libBtn.hidden = !S.id || !S.persisted || tab === 'ms';
  }

  function placeMore() {
    const r = moreBtn.getBoundingClientRect();
    const w = moreMenu.offsetWidth;
    const hgt = moreMenu.offsetHeight;
    const left = Math.max(8, Math.min(r.left, innerWidth - w - 8));
    const top = Math.max(8, Math.min(r.bottom + 4, innerHeight - hgt - 8));
    moreMenu.style.left = `${left}px`;
    moreMenu.style.top = `${top}px`;
  }
  function openMore() {
    moreMenu.hidden = false;
    moreBtn.setAttribute('aria-expanded', 'true');
    placeMore();
    const first = moreMenu.querySelector('button');
    if (first) first.focus({ preventScroll: true });
  }
  function closeMore() {
    if (moreMenu.hidden) return;
    moreMenu.hidden = true;
    moreBtn.setAttribute('aria-expanded', 'false');
  }
  moreBtn.addEventListener('click', () => (moreMenu.hidden ? openMore() : closeMore()));
  moreMenu.addEventListener('click', (e) => {
    const b = e.target.closest('[data-tab]');
    if (b) showTab(b.dataset.tab);
  });
  moreMenu.addEventListener('keydown', (e) => {
    const items = [...moreMenu.querySelectorAll('button')];
    const i = items.indexOf(document.activeElement);
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      items[(i + (e.key === 'ArrowDown' ? 1 : items.length - 1)) % items.length].focus();
    }
  });
  document.addEventListener('pointerdown', (e) => {
    if (!moreMenu.hidden && !moreMenu.contains(e.target) && !moreBtn.contains(e.target)) closeMore();
  }, true);
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !moreMenu.hidden) {
      closeMore();
      moreBtn.focus();
    }
  });
  win.addEventListener('resize', closeMore);
  tabbar.addEventListener('scroll', closeMore);
  tabbar.addEventListener('click', (e) => {
    const b = e.target.closest('[data-tab]');
    if (b) showTab(b.dataset.tab);
  });

  // ---- outline editor -------------------------------------------------------------

  const iconBtn = (label, title, act, disabled, data = {}) => h('button', {
    type: 'button', class: 'stu-ico', text: label, title, 'aria-label': title, disabled, 'data-act': act, ...data,
  });

  function pointCard(p, i, n) {
    const num = i + 1;
    const tBox = h('input', { type: 'text', class: 'stu-input stu-pt-t', value: p.t, placeholder: `Main point ${num}`, 'aria-label': `Main point ${num}` });
    tBox.dataset.pt = 't';
    const sub = (s, j, m) => h('div', { class: 'stu-sub-row', 'data-sid': s.id },
      h('input', { type: 'text', class: 'stu-input stu-sub-t', value: s.t, placeholder: 'Subpoint', 'aria-label': 'Subpoint', 'data-st': '1' }),
      iconBtn('▲', 'Move up', 'sup', j === 0), iconBtn('▼', 'Move down', 'sdown', j === m - 1), iconBtn('✕', 'Delete', 'sdel', false));
    const area = (label, key, ph) => {
      const id = uidFor(`pt${key}`);
      const box = key === 'refs'
        ? h('input', { type: 'text', id, class: 'stu-input', value: p[key], placeholder: ph || '' })
        : h('textarea', { id, class: 'stu-area', rows: 2, value: p[key] });
      box.dataset.pt = key;
      return h('div', { class: 'stu-field' }, h('label', { for: id, text: label }), box);
    };
    return h('div', { class: 'stu-card stu-point', 'data-pid': p.id },
      h('div', { class: 'stu-card-head' }, h('span', { class: 'stu-num', text: String(num) }), tBox,
        iconBtn('▲', 'Move up', 'up', i === 0), iconBtn('▼', 'Move down', 'down', i === n - 1), iconBtn('✕', 'Delete', 'del', false)),
      area('Bible references', 'refs', 'e.g. Romans 8:28; John 3:16'),
      h('div', { class: 'stu-field' }, h('span', { class: 'stu-lbl', text: 'Supporting subpoints' }),
        h('div', { class: 'stu-subs' }, p.subs.map((s, j) => sub(s, j, p.subs.length))),
        h('button', { type: 'button', class: 'stu-btn stu-add-sub', text: '+ Add subpoint', 'data-act': 'sadd' })),
      area('Illustrations and examples', 'ill'),
      area('Practical application', 'app'));
  }

  function drawPoints(focus) {
    if (!S.rec) return;
    const pts = S.rec.o.points;
    if (!pts.length) pointsList.replaceChildren(h('p', { class: 'stu-muted', text: 'No main points yet. Tap “+ Add main point”.' }));
    else pointsList.replaceChildren(...pts.map((p, i) => pointCard(p, i, pts.length)));
    if (focus) focus();
  }

  function addPoint() {
    if (!S.rec) return;
    const p = { id: freshId(S.rec), t: '', refs: '', ill: '', app: '', subs: [] };
    S.rec.o.points.push(p);
    engine.edit();
    drawPoints(() => pointsList.querySelector(`[data-pid="${p.id}"] .stu-pt-t`).focus());
  }
  pointsTop.addEventListener('click', addPoint);
  pointsBottom.addEventListener('click', addPoint);

  // After a move the focus stays on the same button, or the opposite one when disabled.
  function refocus(sel, act, opposite) {
    const card = pointsList.querySelector(sel) || ilList.querySelector(sel);
    if (!card) return;
    const own = card.querySelector(`:scope > .stu-card-head [data-act="${act}"], :scope > [data-act="${act}"]`);
    const other = card.querySelector(`:scope > .stu-card-head [data-act="${opposite}"], :scope > [data-act="${opposite}"]`);
    const b = own && !own.disabled ? own : other;
    if (b) b.focus();
  }

  pointsList.addEventListener('input', (e) => {
    const t = e.target;
    const card = t.closest('[data-pid]');
    if (!card || !S.rec) return;
    const p = S.rec.o.points.find((x) => x.id === card.dataset.pid);
    if (!p) return;
    e.stopPropagation();
    if (t.dataset.st) {
      const s = p.subs.find((x) => x.id === t.closest('[data-sid]').dataset.sid);
      if (s) s.t = t.value;
    } else if (t.dataset.pt) p[t.dataset.pt] = t.value;
    engine.edit();
  });

  pointsList.addEventListener('click', async (e) => {
    const b = e.target.closest('[data-act]');
    const card = b && b.closest('[data-pid]');
    if (!card || !S.rec) return;
    const pts = S.rec.o.points;
    const i = pts.findIndex((x) => x.id === card.dataset.pid);
    if (i < 0) return;
    const p = pts[i];
    const act = b.dataset.act;
    const swap = (arr, a, c) => { [arr[a], arr[c]] = [arr[c], arr[a]]; };
    if (act === 'up' || act === 'down') {
      const j = act === 'up' ? i - 1 : i + 1;
      if (j < 0 || j >= pts.length) return;
      swap(pts, i, j);
      engine.edit();
      drawPoints(() => refocus(`[data-pid="${p.id}"]`, act, act === 'up' ? 'down' : 'up'));
    } else if (act === 'del') {
      const filled = /\S/.test(p.t) || p.subs.some((s) => /\S/.test(s.t));
      if (filled && !(await shell.ask('Delete this main point and everything under it?', 'Delete'))) return;
      const k = pts.indexOf(p);
      if (k >= 0) pts.splice(k, 1);
      engine.edit();
      drawPoints();
    } else if (act === 'sadd') {
      const s = { id: freshId(S.rec), t: '' };
      p.subs.push(s);
      engine.edit();
      drawPoints(() => pointsList.querySelector(`[data-sid="${s.id}"] input`).focus());
    } else {
      const row = b.closest('[data-sid]');
      const j = row ? p.subs.findIndex((x) => x.id === row.dataset.sid) : -1;
      if (j < 0) return;
      const s = p.subs[j];
      if (act === 'sdel') {
        p.subs.splice(j, 1);
        engine.edit();
        drawPoints();
        return;
      }
      const k = act === 'sup' ? j - 1 : j + 1;
      if (k < 0 || k >= p.subs.length) return;
      swap(p.subs, j, k);
      engine.edit();
      drawPoints(() => refocus(`[data-sid="${s.id}"]`, act, act === 'sup' ? 'sdown' : 'sup'));
    }
  });

  // ---- illustration editor ----------------------------------------------------------

  function drawIll(focusId, focusAct) {
    if (!S.rec) return;
    const il = S.rec.il;
    const opts = [h('option', { value: '', text: `All kinds (${il.length})` })];
    for (const [k, label] of ILL_KINDS) opts.push(h('option', { value: k, text: `${label} (${il.filter((x) => x.type === k).length})` }));
    ilSelect.replaceChildren(...opts);
    ilSelect.value = ilFilter;
    const shown = il.filter((x) => !ilFilter || x.type === ilFilter);
    if (!shown.length) {
      ilList.replaceChildren(h('p', { class: 'stu-muted', text: 'Nothing here yet. Tap “+ Add item”.' }));
      return;
    }
    ilList.replaceChildren(...shown.map((it, i) => {
      const kind = h('select', { class: 'stu-select', 'aria-label': 'Kind', 'data-il': 'type' },
        ILL_KINDS.map(([k, label]) => h('option', { value: k, text: label })));
      kind.value = it.type;
      const tid = uidFor('iltext');
      const sid = uidFor('ilsrc');
      const text = h('textarea', { id: tid, class: 'stu-area', rows: 3, value: it.text, 'data-il': 'text' });
      const src = h('input', { id: sid, type: 'text', class: 'stu-input', value: it.source, 'data-il': 'source' });
      return h('div', { class: 'stu-card stu-il', 'data-iid': it.id },
        h('div', { class: 'stu-card-head' }, kind,
          h('input', { type: 'text', class: 'stu-input stu-il-title', value: it.title, placeholder: 'Short title', 'aria-label': 'Short title', 'data-il': 'title' }),
          iconBtn('▲', 'Move up', 'up', i === 0), iconBtn('▼', 'Move down', 'down', i === shown.length - 1), iconBtn('✕', 'Delete', 'del', false)),
        h('div', { class: 'stu-field' }, h('label', { for: tid, text: 'Text' }), text),
        h('div', { class: 'stu-field' }, h('label', { for: sid, text: 'Source (author, book, page, date…)' }), src));
    }));
    if (focusId) {
      const card = ilList.querySelector(`[data-iid="${focusId}"]`);
      if (card && focusAct === 'title') card.querySelector('.stu-il-title').focus();
      else if (card) refocus(`[data-iid="${focusId}"]`, focusAct, focusAct === 'up' ? 'down' : 'up');
    }
  }
  ilSelect.addEventListener('change', (e) => {
    e.stopPropagation();
    ilFilter = ilSelect.value;
    drawIll();
  });
  ilAdd.addEventListener('click', () => {
    if (!S.rec) return;
    const it = { id: freshId(S.rec), type: ilFilter || 'illustration', title: '', text: '', source: '' };
    S.rec.il.push(it);
    engine.edit();
    drawIll(it.id, 'title');
  });
  ilList.addEventListener('input', (e) => {
    const t = e.target;
    const card = t.closest('[data-iid]');
    if (!card || !S.rec || !t.dataset.il || t.dataset.il === 'type') return;
    e.stopPropagation();
    const it = S.rec.il.find((x) => x.id === card.dataset.iid);
    if (it) it[t.dataset.il] = t.value;
    engine.edit();
  });
  ilList.addEventListener('change', (e) => {
    const t = e.target;
    if (t.dataset.il !== 'type') return;
    e.stopPropagation();
    const it = S.rec && S.rec.il.find((x) => x.id === t.closest('[data-iid]').dataset.iid);
    if (!it) return;
    it.type = t.value;
    engine.edit();
    drawIll();
  });
  ilList.addEventListener('click', async (e) => {
    const b = e.target.closest('[data-act]');
    const card = b && b.closest('[data-iid]');
    if (!card || !S.rec) return;
    const il = S.rec.il;
    const it = il.find((x) => x.id === card.dataset.iid);
    if (!it) return;
    const act = b.dataset.act;
    if (act === 'del') {
      if ([it.title, it.text, it.source].some((v) => /\S/.test(v)) && !(await shell.ask('Delete this item?', 'Delete'))) return;
      const k = il.indexOf(it);
      if (k >= 0) il.splice(k, 1);
      engine.edit();
      drawIll();
      return;
    }
    // Swap with the neighbour among the items shown; every other item keeps its place.
    const shown = il.filter((x) => !ilFilter || x.type === ilFilter);
    const i = shown.indexOf(it);
    const nb = shown[act === 'up' ? i - 1 : i + 1];
    if (!nb) return;
    const a = il.indexOf(it);
    const c = il.indexOf(nb);
    [il[a], il[c]] = [il[c], il[a]];
    engine.edit();
    drawIll(it.id, act);
  });

  // ---- Sermon History ---------------------------------------------------------------

  function drawHistory() {
    const s = S.id ? lib.find(S.id) : null;
    const rows = sortHistory(s && s.preached);
    histHead.textContent = rows.length ? plural(rows.length, 'occasion', 'occasions') : '';
    if (!rows.length) {
      histList.replaceChildren(h('p', {
        class: 'stu-muted',
        text: S.persisted ? 'Not preached yet.' : 'Save this sermon first. Its history appears here once it has been preached.',
      }));
      return;
    }
    histList.replaceChildren(...rows.map((r) => {
      const kids = [h('span', { class: 'stu-hist-date', text: r.date ? dateText(r.date) : 'No date' }), h('span', { class: 'stu-hist-church', text: `⛪ ${r.church || ''}` })];
      if (r.eventId) {
        return h('button', {
          type: 'button', class: 'stu-hist-row stu-hist-ev', title: 'Open this event',
          on: { click: () => { if (fnOf('openEvent')) fnOf('openEvent')(r.eventId, r.date || '', false); } },
        }, kids);
      }
      return h('div', { class: 'stu-hist-row' }, kids);
    }));
  }

  // ---- picker ---------------------------------------------------------------------

  function drawPick() {
    const rows = pickSermons(lib.list() || [], pick.value, S.title);
    pickList.hidden = false;
    if (!rows.length) {
      pickList.replaceChildren(h('p', { class: 'stu-muted stu-pick-none', text: 'No sermons found. Tap “+ New sermon” to start one.' }));
      return;
    }
    pickList.replaceChildren(...rows.map((s) => h('button', {
      type: 'button', role: 'option', class: 'stu-pick-row', 'data-sid': s.id,
    }, h('span', { class: 'stu-pick-title', text: String(s.title ?? '') }),
    h('span', { class: 'stu-pick-scr', text: String(s.scripture ?? '').slice(0, 40) }))));
  }
  pick.addEventListener('focus', () => {
    pick.select();
    drawPick();
  });
  pick.addEventListener('input', drawPick);
  pick.addEventListener('blur', () => later('pick', 200, () => {
    pickList.hidden = true;
    pick.value = S.title;
  }));
  pickList.addEventListener('mousedown', (e) => e.preventDefault());
  pickList.addEventListener('click', async (e) => {
    const b = e.target.closest('[data-sid]');
    if (!b) return;
    pickList.hidden = true;
    pick.blur();
    await engine.open(b.dataset.sid);
    pick.value = S.title;
  });
  pick.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') pick.blur();
    if (e.key === 'Enter') {
      const first = pickList.querySelector('[data-sid]');
      if (first) first.click();
    }
  });

  newBtn.addEventListener('click', () => engine.newSermon());
  saveBtn.addEventListener('click', () => engine.save(true));

  // ---- Bible website ------------------------------------------------------------

  siteBtn.addEventListener('click', () => {
    const url = passageUrl(win.tvPassageSite || PASSAGE_SITE, S.scr, S.rec ? S.rec.b.trans : '');
    // Only an http or https address ever opens, and the new window gets no way back to the app.
    if (isWebLink(url)) openLink(url, win);
    else shell.say('The Bible website is not a web address, so it was not opened.');
  });

  // ---- Library details and the return button ----------------------------------------

  libBtn.addEventListener('click', async () => {
    await engine.flush();
    const s = lib.find(S.id);
    if (!s) {
      shell.say('Save the sermon first.');
      return;
    }
    if (fnOf('open_')) fnOf('open_')(s);
  });

  retBtn.addEventListener('click', async () => {
    const t = retTarget;
    if (!t || !(await engine.leave())) return;
    retTarget = null;
    retBtn.hidden = true;
    if (fnOf('showView') && t.view) fnOf('showView')(t.view);
    if (typeof t.reopen === 'function') {
      try { t.reopen(); } catch (e) { console.error(e); }
    }
    const s = lib.find(t.sermonId);
    if (s && fnOf('open_')) fnOf('open_')(s);
  });

  // ---- phone text size ------------------------------------------------------------

  let edfs = 18;
  try {
    const v = Number(localStorage.getItem('ph_edfs'));
    if (Number.isFinite(v) && v >= 12 && v <= 44) edfs = v;
  } catch { /* storage blocked: the default */ }
  function applyFs() {
    if (phone) ed.surface.style.fontSize = `${edfs}px`;
    fsDown.disabled = edfs <= 12;
    fsUp.disabled = edfs >= 44;
  }
  const stepFs = (d) => {
    edfs = Math.max(12, Math.min(44, edfs + d));
    try { localStorage.setItem('ph_edfs', String(edfs)); } catch { /* kept for this page */ }
    applyFs();
  };
  fsDown.addEventListener('click', () => stepFs(-2));
  fsUp.addEventListener('click', () => stepFs(2));
  applyFs();

  // ---- engine events --------------------------------------------------------------

  let lastStatus = '';
  engine.on('status', (st) => {
    if (st.text !== lastStatus) {
      statusEl.textContent = st.text;
      lastStatus = st.text;
    }
    statusEl.classList.toggle('warn', st.warn);
  });

  function showOpen() {
    const open = !!S.id;
    empty.hidden = open;
    openWrap.hidden = !open;
    saveBtn.hidden = !open;
  }

  engine.on('open', ({ isNew }) => {
    ilFilter = '';
    fillBound();
    ed.setHtml(S.rec.ms);
    showOpen();
    showTab('ms');
    drawPoints();
    drawIll();
    pick.value = S.title;
    // A new sermon starts on the Manuscript tab with its own title box there.
    newTitle.hidden = !isNew;
    if (isNew) newTitle.querySelector('input').focus();
  });
  engine.on('refresh', () => {
    fillBound();
    if (tab === 'hist') drawHistory();
    if (document.activeElement !== pick) pick.value = S.title;
  });
  engine.on('saved', () => updateLibBtn());
  engine.on('close', () => {
    fillBound();
    ed.setHtml('');
    showOpen();
    pick.value = '';
    updateLibBtn();
  });

  // The sermon window, an event page or the event window closed over the Studio.
  document.addEventListener('close', (e) => {
    if (!(e.target instanceof HTMLDialogElement) || section.hidden) return;
    if (shell.view() !== 'studio' && shell.view() !== undefined) return;
    later('refresh', 500, () => engine.refresh());
    if (tab === 'hist') later('hist', 600, drawHistory);
  }, true);

  showOpen();

  return {
    showTab,
    tab: () => tab,
    on(ev, f) {
      (listeners[ev] || (listeners[ev] = [])).push(f);
    },
    msTools,
    isPhone: () => phone,
    shown: () => !section.hidden,
    editor: ed,
    enter() {
      showTab('ms');
      engine.refresh();
      engine.showStatus();
      retBtn.hidden = !retTarget;
    },
    leave() {
      retTarget = null;
      retBtn.hidden = true;
      closeMore();
    },
    setReturn(t) {
      retTarget = t || null;
      retBtn.hidden = !retTarget;
    },
    insert(html) {
      ed.insert(html);
    },
    drawHistory,
  };
}
