// The Bible Heatmap report ("bible"): statistics, the books or genres view, the legend
// and one shared tooltip. `bhmDraw(sermons, el)` draws it for any list of sermons.
import { h } from '../../shell/dom.js';
import { dateText } from '../../shell/datefmt.js';
import { todayIso } from '../core/dates.js';
import { rptRegister } from './reports.js';
import { HM_BOOKS, GENRES, TESTAMENTS, countBooks, heatStats, genreLine, levelOf, tileName, readPrefs } from './heatmap-core.js';

const PREFS_KEY = 'bhm_prefs_v1';

function loadPrefs() {
  try { return readPrefs(localStorage.getItem(PREFS_KEY)); } catch { return readPrefs(null); }
}
function savePrefs(p) {
  try { localStorage.setItem(PREFS_KEY, JSON.stringify({ view: p.view, hide: p.hide })); } catch { /* kept for this visit only */ }
}

const lastText = (e) => (e.count ? (e.last ? dateText(e.last) : 'no date recorded') : 'never');

export function bhmDraw(sermons, el) {
  const counts = countBooks(sermons, todayIso());
  const prefs = loadPrefs();
  const tip = h('div', { class: 'bhm-tip', role: 'tooltip', id: 'bhmTip', hidden: true });
  const main = h('div', { class: 'bhm-main' });
  const stats = heatStats(counts);
  const stat = (big, small) => h('div', { class: 'bhm-stat' }, h('strong', { text: big }), h('span', { text: small }));

  const viewSel = h('div', { class: 'bhm-switch', role: 'radiogroup', 'aria-label': 'View' });
  const hide = h('input', { type: 'checkbox', id: 'bhmHide', checked: prefs.hide });
  const hideLbl = h('label', { class: 'bhm-hide', for: 'bhmHide' }, hide, ' ', h('span', { text: 'Hide unpreached books' }));
  for (const [key, label] of [['books', '66 books'], ['genres', 'By genre']]) {
    viewSel.append(h('button', {
      type: 'button', class: 'bhm-view', role: 'radio', dataset: { view: key }, text: label,
      onclick: () => { prefs.view = key; savePrefs(prefs); draw(); },
    }));
  }
  hide.addEventListener('change', () => { prefs.hide = hide.checked; savePrefs(prefs); draw(); });

  const showTip = (target, b) => {
    const e = counts.get(b.name);
    tip.replaceChildren(h('strong', { text: b.name }),
      h('span', { text: 'Times preached: ' + e.count }),
      h('span', { text: 'Last preached: ' + lastText(e) }));
    tip.hidden = false;
    const box = el.getBoundingClientRect();
    const r = target.getBoundingClientRect();
    const tw = tip.offsetWidth, th = tip.offsetHeight;
    let top = r.top - box.top - th - 6;
    if (r.top - th - 6 < 0) top = r.bottom - box.top + 6;
    const left = Math.max(0, Math.min(r.left - box.left + r.width / 2 - tw / 2, box.width - tw));
    tip.style.left = left + 'px';
    tip.style.top = top + 'px';
  };
  const hideTip = () => { tip.hidden = true; };
  const cell = (b, cls, label) => {
    const e = counts.get(b.name);
    const date = e.last ? dateText(e.last) : '';
    // A picture with a name, not a control: it only shows its tooltip.
    return h('span', {
      role: 'img', tabindex: 0, class: cls + ' lv' + levelOf(e.count), 'aria-label': tileName(b.name, e.count, date),
      'aria-describedby': 'bhmTip',
      onpointerenter: (ev) => showTip(ev.currentTarget, b), onpointerleave: hideTip,
      onfocus: (ev) => showTip(ev.currentTarget, b), onblur: hideTip,
    }, ...label(e));
  };

  function booksView() {
    const out = [];
    let any = false;
    for (const t of ['OT', 'NT']) {
      const books = HM_BOOKS.filter((b) => b.testament === t && (!prefs.hide || counts.get(b.name).count));
      if (!books.length) continue;
      any = true;
      out.push(h('section', { class: 'bhm-sec' }, h('h3', { text: TESTAMENTS[t] }),
        h('div', { class: 'bhm-tiles' }, books.map((b) => cell(b, 'bhm-tile', (e) => [
          h('span', { class: 'bhm-code', text: b.code }), h('span', { class: 'bhm-n', text: e.count + '×' })])))));
    }
    if (!any) out.push(h('p', { class: 'bhm-empty', text: 'No books preached yet. Preach a sermon with a Scripture reference and it appears here.' }));
    return out;
  }

  function genresView() {
    return GENRES.map((g) => {
      const l = genreLine(g, counts);
      return h('section', { class: 'bhm-genre' },
        h('h3', {}, h('span', { text: g.name }), h('span', { class: 'bhm-testament', text: ' · ' + TESTAMENTS[g.testament] })),
        h('p', { class: 'bhm-gline', text: `${l.seen} of ${l.books} books · ${l.pct}% · ${l.times}× preached` }),
        h('div', { class: 'bhm-bar', 'aria-hidden': 'true' }, h('span', { style: { width: l.pct + '%' } })),
        h('div', { class: 'bhm-chips' }, g.books.map((b) => cell(b, 'bhm-chip', (e) => [
          h('span', { text: b.code + (e.count ? ' ' + e.count + '×' : '') })]))));
    });
  }

  function draw() {
    hideTip();
    for (const b of viewSel.children) b.setAttribute('aria-checked', String(b.dataset.view === prefs.view));
    hide.disabled = prefs.view === 'genres';
    main.replaceChildren(...(prefs.view === 'genres' ? genresView() : booksView()));
  }

  el.classList.add('bhm');
  el.replaceChildren(
    h('div', { class: 'bhm-stats' },
      stat(`${stats.seen} of 66`, `books preached (${stats.pct}%)`),
      stat(`${stats.ot} of 39`, 'Old Testament'),
      stat(`${stats.nt} of 27`, 'New Testament'),
      stat(String(stats.unseen), 'not yet preached')),
    h('div', { class: 'bhm-controls' }, viewSel, hideLbl),
    h('div', { class: 'bhm-legend' }, h('span', { text: 'Times preached:' }),
      ...['Level 0: 0×', 'Level 1: 1–2×', 'Level 2: 3–5×', 'Level 3: 6+×'].map((t, i) => h('span', { class: 'bhm-key lv' + i, text: t }))),
    main, tip);
  draw();
}

rptRegister({
  id: 'bible', icon: '📖', title: 'Bible Heatmap',
  description: 'Which of the 66 books you have preached from, how often and when last, by book or by genre.',
  open: (el) => bhmDraw(Array.isArray(window.sermons) ? window.sermons : [], el),
  close: () => {},
});

window.bhmDraw = bhmDraw;
