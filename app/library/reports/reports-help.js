// The reports page as the Help & Tips panel knows it, with its three guides.
import { addHelpPage, addPageGuides } from '../../shell/help-lists.js';

addHelpPage('reports', { name: 'Sermon Reports', route: ['Sermons', 'Sermon Reports'], btn: 'nav-reports' });
addPageGuides('reports', [
  {
    id: 'r-bible', i: '📖', t: 'See which Bible books you have preached', d: 'The Bible Heatmap colours each book by how often you preached from it.', k: 'bible books heatmap preached scripture coverage',
    steps: [{ sel: '#rptTile-bible', t: 'Tap **Bible Heatmap**.' }],
  },
  {
    id: 'r-missing', i: '📋', t: 'Find sermons with no file link', d: 'List the sermons that have no link to their file.', k: 'missing link file drive report',
    steps: [{ sel: '#rptTile-alMissingBtn', t: 'Tap **Missing-Link Report**.' }],
  },
  {
    id: 'r-similar', i: '🔍', t: 'Find look-alike sermons', d: 'Sermons with similar titles or manuscripts, with a match percentage.', k: 'similar duplicate look alike same',
    steps: [{ sel: '#rptTile-alSimilarBtn', t: 'Tap **Similar Sermons**.' }],
  },
]);
