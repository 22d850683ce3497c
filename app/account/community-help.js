// The Community Library as the Help & Tips panel knows it, with its extra guide.
import { addHelpPage, addExtraGuides } from '../shell/help-lists.js';

addHelpPage('community', { name: 'Community Library', route: ['Community Library'], btn: 'nav-community' });
addExtraGuides([
  {
    id: 'x-submit', i: '📨', page: 'community', t: 'Submit a sermon to the Community Library', d: 'Offer one of your sermons to other pastors, after review.', k: 'submit share community publish offer',
    steps: [{ sel: '#view-community .cm-submit', t: 'Tap **📨 Submit a sermon** and choose the sermon to send.' }],
  },
]);
