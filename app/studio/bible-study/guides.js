// The Help & Tips guides for the Bible study tools.
const OPEN_SERMON = { sel: '#stu-pick', t: 'Open a **sermon**: type its title and pick it (press Next when one is open).' };
const OPEN_BIBLE = { sel: '#bb-btn', t: 'Tap **📖 Bible** to open the Bible beside your manuscript.', n: 'The Bible button shows on the Manuscript tab of an open sermon.' };
const SEARCH = { sel: '#bb-q', t: 'Type a passage, for example John 3:16, and press **Search**.' };

if (window.helpLists) {
  window.helpLists.addExtraGuides([
    {
      id: 'x-bible-compare', i: '⇆', page: 'studio', t: 'Compare two Bible translations',
      d: 'Read a second version beside or under the chapter, verse by verse.',
      k: 'compare translation version parallel side bible kjv web',
      steps: [OPEN_SERMON, OPEN_BIBLE, SEARCH,
        { sel: '#bs-cmp-btn', t: 'Tap **⇆ Compare**.' },
        { sel: '#bs-cmp-sel', t: 'Choose the second version. A wide panel shows two columns; a narrow one shows grey lines.', n: 'The choice appears once Compare is on.' }],
    },
    {
      id: 'x-bible-note', i: '🖍', page: 'studio', t: 'Highlight a verse and add a note',
      d: 'Colour a verse, bookmark it or write a note that shows in every translation.',
      k: 'highlight colour color note bookmark mark verse bible',
      steps: [OPEN_SERMON, OPEN_BIBLE, SEARCH,
        { sel: '#bb-text .bb-v', t: 'Tap a verse to pick it.', n: 'Search a passage first.' },
        { sel: '#bs-tools .bs-sw', t: 'Tap a colour to highlight the verse.', n: 'The verse tools appear once one verse is picked.' },
        { sel: '#bs-note-btn', t: 'Tap **📝 Note**, write your note and tap **Save note**.' }],
    },
  ]);
}
