// Topics and kids' stories: their windows (menu "Topics" and "Stories") and
// openStoryWin(id) for the event page and the global search.
import { onRender } from '../core/render.js';
import { addHelpPage, addPageGuides, addHelpWindow } from '../../shell/help-lists.js';
import { drawTopics, openTopics } from './topics.js';
import { drawStories, openStories, openStoryWin } from './stories.js';

onRender('windows', () => { drawTopics(); drawStories(); });
Object.assign(window, { openStoryWin, openTopics, openStories });

const navT = document.getElementById('nav-topics');
if (navT) navT.addEventListener('click', () => openTopics());
const navS = document.getElementById('nav-stories');
if (navS) navS.addEventListener('click', () => openStories());

addHelpPage('stories', { name: 'Children’s stories', route: ['Library', 'Stories'], btn: 'nav-stories' });
addPageGuides('stories', [
  {
    id: 'st-new', i: '🌈', t: 'Add a children’s story', d: 'Keep a kids’ story with its notes, props, topics and link.', k: 'story kids children add new',
    steps: [
      { sel: '#stNew', t: 'Tap **+ New story**.', go: 'stories' },
      { sel: '#stTitle', t: 'Give the story a title, then add notes and topics.' },
      { sel: '#stMain', t: 'Tap **Save Story**.' },
    ],
  },
  {
    id: 'st-find', i: '🔎', t: 'Find a story', d: 'Search your stories or pick a topic.', k: 'story search find topic',
    steps: [
      { sel: '#stSearch', t: 'Type part of the title, notes or a topic.', go: 'stories' },
      { sel: '#stTopic', t: 'Or choose a topic to see its stories.' },
    ],
  },
  {
    id: 'st-event', i: '📅', t: 'Use a story on an event', d: 'Choose a kids’ story for a preaching event.', k: 'story event calendar kids',
    steps: [
      { sel: '#calAdd', t: 'On the Calendar, add or open an event.', go: 'home' },
      { sel: '#evStory', t: 'Choose the kids’ story for that day.', n: 'The box is in the event window (on the full church calendar, choose Preaching event first).' },
    ],
  },
]);
addHelpPage('topics', { name: 'Topics', route: ['Library', 'Topics'], btn: 'nav-topics' });
addPageGuides('topics', [
  {
    id: 'tp-add', i: '🏷️', t: 'Add a topic', d: 'Make a topic to tag sermons and stories with.', k: 'topic add new tag',
    steps: [
      { sel: '#tpName', t: 'Type the topic’s name.', go: 'topics' },
      { sel: '#tpAdd', t: 'Tap **Add a topic**.' },
    ],
  },
  {
    id: 'tp-quick', i: '⚡', t: 'Use a quick suggestion', d: 'Add a common topic with one tap.', k: 'topic quick suggestion',
    steps: [{ sel: '#tpQuick', t: 'Tap a suggested topic to add it.', n: 'Only topics you do not have yet are offered.', go: 'topics' }],
  },
  {
    id: 'tp-find', i: '🔎', t: 'Find or manage topics', d: 'See how many sermons and stories use a topic, or delete one.', k: 'topic find delete manage',
    steps: [
      { sel: '#tpSearch', t: 'Type part of a topic, or tap **Show all**.', go: 'topics' },
      { sel: '#tpList', t: 'Tap ✕ beside a topic to delete it everywhere.' },
    ],
  },
]);
addHelpWindow('stories', { id: 'storiesDlg', page: 'stories', close: 'stClose' });
addHelpWindow('topics', { id: 'topicsDlg', page: 'topics', close: 'tpClose' });
