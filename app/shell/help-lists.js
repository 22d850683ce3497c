// What the Help & Tips panel and the guides know of each page: its name, its route
// from the main menu, its page guides, the extra guides found only by search, and
// the windows that count as a page while they are open. Each feature adds its own
// from its module; the Help module only reads these lists.
//
// addHelpPage(key, { name, route, btn }): route is the menu entries in order
//   (e.g. ['Library', 'Series']), btn the id of the base menu button that opens it.
// addPageGuides(key, guides): the page's guides in order (three per page).
// addExtraGuides(guides): guides found only by search; each names its `page`.
// addHelpWindow(slot, { id, page, close }): a <dialog> id that makes `page` the
//   context while it is open; `close` is the id of its own close button. The slot
//   (one of WINDOW_SLOTS) fixes its place: the first open window in slot order wins.
//
// A guide: { id, i (icon), t (title), d (description), k (keywords), page, steps };
// a step: { sel (CSS selector), t (text), n (note), go (page key), sec (Settings
// section index) }. Titles and step texts may hold **bold** marks.

export const WINDOW_SLOTS = [
  'sermon-search', 'sermon-import', 'study-editor', 'study-list', 'event-kind', 'church-event-form',
  'church-event-day', 'church-event-upcoming', 'church-event-list', 'series', 'stories', 'churches',
  'topics', 'settings', 'profile',
];

const pages = new Map();
const pageGuides = new Map();
const extraGuides = [];
const windows = [];

export function addHelpPage(key, { name, route, btn }) {
  pages.set(key, { key, name, route: route.slice(), btn });
}

export function addPageGuides(key, guides) {
  const list = pageGuides.get(key) || [];
  for (const g of guides) list.push({ ...g, page: key });
  pageGuides.set(key, list);
}

export function addExtraGuides(guides) {
  for (const g of guides) extraGuides.push({ ...g });
}

export function addHelpWindow(slot, { id, page, close }) {
  const rank = WINDOW_SLOTS.indexOf(slot);
  if (rank < 0) throw new Error(`unknown help window slot ${slot}`);
  windows.push({ slot, rank, id, page, close });
  windows.sort((a, b) => a.rank - b.rank);
}

export const helpPage = (key) => pages.get(key) || null;
export const helpPages = () => [...pages.values()];
export const helpPageGuides = (key) => (pageGuides.get(key) || []).slice();
// Page guides in page order, then the extra guides: the order search ties keep.
export const allGuides = () => [...[...pageGuides.values()].flat(), ...extraGuides];
export const helpWindows = () => windows.slice();

window.helpLists = { addHelpPage, addPageGuides, addExtraGuides, addHelpWindow, helpPage, helpPages, helpPageGuides, allGuides, helpWindows };
