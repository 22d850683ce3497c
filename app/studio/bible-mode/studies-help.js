// The Library page and the Bible studies windows in the Help lists: the page, its two
// guides, and the list and editor windows that make "library" the context.
const lists = window.helpLists;
if (lists) {
  lists.addHelpPage('library', { name: 'Library', route: ['Library'], btn: 'navg-library' });
  lists.addPageGuides('library', [
    {
      id: 'lib-teach', i: '📖', t: 'Teach a Bible study in Bible Mode',
      d: 'Open a chain-reference study and go through it verse by verse on a large screen.',
      k: 'bible study chain lesson teach present bible mode steps covered',
      steps: [
        { sel: '#lp-tile-studies', go: 'library', t: 'Tap **Bible Studies**.' },
        { sel: '#bsDlg .bs-open', t: 'Tap **▶ Open** on the study you want to teach.', n: 'The studies appear after tapping Bible Studies.' },
        { sel: '#bm-next', t: 'Tap **Next ▶** (or press the right arrow key) for each step.', n: 'Bible Mode opens after tapping ▶ Open.' },
        { sel: '#bm-covered', t: 'Tap **✓ Covered** when you have taught a step.' },
        { sel: '#bm-present', t: 'Tap **⛶ Present** to fill the screen.' },
      ],
    },
    {
      id: 'lib-own', i: '✏️', t: 'Make your own Bible study',
      d: 'Write your own chain of verses, one reference per step, to teach in Bible Mode.',
      k: 'bible study new own chain lesson verses references clone',
      steps: [
        { sel: '#lp-tile-studies', go: 'library', t: 'Tap **Bible Studies**.' },
        { sel: '#bsNew', t: 'Tap **+ New study**.', n: 'The button appears after tapping Bible Studies.' },
        { sel: '#bsEdTitle', t: 'Type a title.', n: 'The box appears after tapping + New study.' },
        { sel: '#bsEdRows .bs-ref', t: 'Type one reference per step, e.g. John 3:16.' },
        { sel: '#bsEdAdd', t: 'Tap **+ Add step** for the next verse.' },
        { sel: '#bsEdSave', t: 'Tap **Save**.' },
      ],
    },
  ]);
  lists.addHelpWindow('study-list', { id: 'bsDlg', page: 'library', close: 'bsClose' });
  lists.addHelpWindow('study-editor', { id: 'bsEd', page: 'library', close: 'bsEdCancel' });
}
