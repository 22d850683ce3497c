// Series: the Series window (menu "Series"), the series import of backups and the
// Studio's question before it opens over unsaved series details.
import { onRender } from '../core/render.js';
import { addHelpPage, addPageGuides, addHelpWindow } from '../../shell/help-lists.js';
import { drawSeries, openSeries, importSeries, srCloseForStudio, seriesOpen } from './series.js';

onRender('windows', () => { if (seriesOpen()) drawSeries(); });
Object.assign(window, { drawSeries, srOpen: openSeries, importSeries, srCloseForStudio });

const nav = document.getElementById('nav-series');
if (nav) nav.addEventListener('click', () => openSeries());

addHelpPage('series', { name: 'Series', route: ['Library', 'Series'], btn: 'nav-series' });
addPageGuides('series', [
  {
    id: 'sr-new', i: '📚', t: 'Start a new series', d: 'Plan a run of sermons with a title, theme and passage.', k: 'series new plan add',
    steps: [
      { sel: '#srNew', t: 'Tap **+ New series**.', go: 'series' },
      { sel: '#srTitle', t: 'Give the series a title, a theme and a passage.' },
      { sel: '#srMain', t: 'Tap **Save Series**.' },
    ],
  },
  {
    id: 'sr-add', i: '➕', t: 'Add sermons to a series', d: 'Link sermons from your library or plan new ones.', k: 'series sermons add plan link',
    steps: [
      { sel: '#srList', t: 'Pick the series on the left.', n: 'Search for the series or tap **+ New series** first.', go: 'series' },
      { sel: '#srAdd', t: 'Tap **+** to add a sermon.' },
      { sel: '#srItTitle', t: 'Type a title: a sermon from your library is linked, a new title is planned.' },
      { sel: '#srItSave', t: 'Tap **Add to series**.' },
    ],
  },
  {
    id: 'sr-find', i: '🔎', t: 'Find a series', d: 'Search your series by title, theme or passage.', k: 'series search find',
    steps: [
      { sel: '#srSearch', t: 'Type part of the title, theme or passage.', go: 'series' },
      { sel: '#srList', t: 'Tap a series to open it.' },
    ],
  },
]);
addHelpWindow('series', { id: 'seriesDlg', page: 'series', close: 'srClose' });
