// The Library page (view "library"): tiles for Bible Studies, Series, Topics and
// Stories. Series, Topics and Stories run their menu base buttons, as the menu does,
// so the page needs to know nothing of how those windows open; Series and Topics are
// not offered on phones and tablets. LibraryPage starts here; the Bible studies
// module adds the studies, Bible Mode and the file to it.
import '../../assets/library-page.css';
import { h } from '../../shell/dom.js';
import { TILES, offeredTiles } from './tiles.js';

const phone = () => typeof window.isPhoneDevice === 'function' && !!window.isPhoneDevice();

function tile(t) {
  return h('li', { class: 'lp-cell' },
    h('button', {
      type: 'button', id: t.id, class: 'lp-tile', title: t.tip, dataset: t.base ? { base: t.base } : undefined,
      onclick: () => (t.base ? document.getElementById(t.base)?.click() : window.LibraryPage.openStudies()),
    },
    h('span', { class: 'lp-ico', 'aria-hidden': 'true', text: t.emoji }),
    h('span', { class: 'lp-name', text: t.name }),
    h('span', { class: 'lp-tip', text: t.tip })));
}

function draw() {
  const view = document.getElementById('view-library');
  if (!view) return;
  view.replaceChildren(
    h('header', { class: 'lp-head' },
      h('h1', { class: 'lp-title', text: '📚 Library' }),
      h('p', { class: 'lp-sub', text: 'Series, topics, children’s stories and chain-reference Bible studies for teaching' })),
    h('ul', { class: 'lp-grid', role: 'list' }, offeredTiles(phone(), (id) => !!document.getElementById(id)).map(tile)));
}

window.libEnter = draw;

window.LibraryPage = {
  open() {
    if (typeof window.showView === 'function') window.showView('library');
  },
  draw,
  // The Library page's tile standing for a menu base button (for the help guides), or null.
  tileFor(baseId) {
    const t = TILES.find((x) => x.base === baseId);
    const el = t && document.getElementById(t.id);
    return el && el.isConnected ? el : null;
  },
};
