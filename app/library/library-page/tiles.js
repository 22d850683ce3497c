// The Library page's tiles: Bible Studies opens the studies window; the others stand
// for menu base buttons. Pure, so Node tests import it.

export const TILES = [
  { id: 'lp-tile-studies', emoji: '📖', name: 'Bible Studies', tip: 'Chain-reference studies to teach verse by verse on a large screen. Open one in Bible Mode.' },
  { id: 'lp-tile-series', base: 'nav-series', notPhone: true, emoji: '🗂', name: 'Series', tip: 'Group sermons into series and seasons.' },
  { id: 'lp-tile-topics', base: 'nav-topics', notPhone: true, emoji: '🏷', name: 'Topics', tip: 'Labels you put on sermons so you can find them again.' },
  { id: 'lp-tile-stories', base: 'nav-stories', emoji: '🧒', name: 'Stories', tip: 'The children’s stories you tell, linked to events.' },
];

// Tiles this device offers: a phone leaves out Series and Topics, and a tile whose
// menu button is missing is left out too.
export function offeredTiles(isPhone, hasBase) {
  return TILES.filter((t) => !(t.notPhone && isPhone) && (!t.base || hasBase(t.base)));
}

