// The Missing-Link Report: sermons without a Google Drive link or a local file link,
// opened from Settings › Auto Loader ("📋 Check missing links") or its Reports tile.
import { h } from '../../shell/dom.js';
import { dateText } from '../../shell/datefmt.js';
import { todayIso } from '../core/dates.js';
import { rptRegister, rptOpen, rptPrint } from './reports.js';
import { MISSING_KINDS, missingRows, missingPrint, sermonTopics, scriptureShort, titleOf } from './missing-core.js';
import { settingsButton, sermonRow, watchLibrary } from './report-ui.js';

const sermons = () => (Array.isArray(window.sermons) ? window.sermons : []);

function open(el) {
  const f = { kind: 'either', topic: '', search: '' };
  const search = h('input', { type: 'search', class: 'rpt-search', id: 'mlSearch', placeholder: 'Search title or scripture', 'aria-label': 'Search title or scripture', autocomplete: 'off' });
  const kind = h('select', { id: 'mlKind', class: 'rpt-sel', 'aria-label': 'Which links' },
    MISSING_KINDS.map((k) => h('option', { value: k.key, text: k.label })));
  const topic = h('select', { id: 'mlTopic', class: 'rpt-sel', 'aria-label': 'Topic' },
    h('option', { value: '', text: 'All topics' }), sermonTopics(sermons()).map((t) => h('option', { value: t, text: t, 'data-nolang': '' })));
  const line = h('p', { class: 'rpt-line', id: 'mlLine', 'aria-live': 'polite' });
  const list = h('div', { class: 'rpt-rows', id: 'mlRows', role: 'list' });
  const print = h('button', { type: 'button', class: 'btn', id: 'mlPrint', text: '🖨 Print / Save as PDF' });
  let rows = [];

  function draw() {
    const all = sermons();
    rows = missingRows(all, f);
    line.textContent = `${rows.length} of ${all.length} sermons shown. Click a sermon to open it.`;
    if (!rows.length) {
      list.replaceChildren(h('p', { class: 'rpt-empty', text: 'No sermons match. Every sermon here has the links you selected.' }));
      return;
    }
    list.replaceChildren(...rows.map((s) => sermonRow(s, [
      h('span', { class: 'rpt-scr', text: scriptureShort(s), 'data-nolang': '' }),
      h('span', { class: 'rpt-tags' },
        !(typeof s.drive === 'string' && s.drive.trim()) && h('span', { class: 'rpt-tag warn', text: 'No Google link' }),
        !(typeof s.local === 'string' && s.local.trim()) && h('span', { class: 'rpt-tag warn', text: 'No local link' })),
    ], titleOf(s))));
  }

  let timer = 0;
  search.addEventListener('input', () => { clearTimeout(timer); timer = setTimeout(() => { f.search = search.value; draw(); }, 180); });
  kind.addEventListener('change', () => { f.kind = kind.value; draw(); });
  topic.addEventListener('change', () => { f.topic = topic.value; draw(); });
  print.addEventListener('click', () => rptPrint(missingPrint(rows, f, dateText(todayIso()))));
  el.append(h('div', { class: 'rpt-filters' }, search, kind, topic, print), line, list);
  draw();
  stop = watchLibrary(draw);
}

let stop = null;

rptRegister({
  id: 'missing', icon: '📋', title: 'Sermons missing a link', hideTile: true,
  description: 'Sermons that have no Google Drive link or no local file link. Filter, open or print.',
  open, close: () => { if (stop) stop(); stop = null; },
});

settingsButton('set-al-missing', 'alMissingBtn', '📋 Check missing links',
  'Lists sermons without a Google Drive link or a local file link.', () => rptOpen('missing'));
