// The rules of the Help window, the Help & Tips panel and the guides, without the
// page: task search, the guide's step list, topic search, release-note groups, the
// problem-report mail and the tokens of a translated topic. Node tests import it.
import { esc } from '../util.js';

// ---- task search --------------------------------------------------------------------

const STOP = new Set(['the', 'how', 'do', 'to', 'an', 'and', 'my', 'can', 'of', 'on', 'in', 'for', 'new', 'want']);
const MAX_QUERY = 200;

// One ending comes off, the first that matches.
export function stem(w) {
  for (const end of ['ing', 'es', 's', 'ed']) if (w.endsWith(end)) return w.slice(0, -end.length);
  return w;
}

// The query's searched words: lower case, split at anything not a letter or digit,
// one-letter and filler words dropped, each stemmed.
export function queryWords(q) {
  const out = [];
  for (const w of String(q ?? '').slice(0, MAX_QUERY).toLowerCase().split(/[^\p{L}\p{N}]+/u)) {
    if (w.length < 2 || STOP.has(w)) continue;
    const s = stem(w);
    if (s && !out.includes(s)) out.push(s);
  }
  return out;
}

export const plainText = (t) => String(t ?? '').replace(/\*\*/g, '');
const low = (t) => plainText(t).toLowerCase();

// The five best guides for a query: {guide, score}, best first, earlier guides first
// on ties. pageName(key) gives a page's shown name; pageGuide(g) tells a page guide.
// tr gives a text in the page's language, so words of either language are found.
export function searchGuides(guides, query, { context = '', pageName = () => '', pageGuide = () => false, limit = 5, tr = null } = {}) {
  const words = queryWords(query);
  if (!words.length) return [];
  const both = (t) => (tr && t ? low(t) + '\n' + low(tr(plainText(t))) : low(t));
  const hits = [];
  guides.forEach((g, order) => {
    const fields = [
      [6, both(g.t)],
      [4, low(g.k)],
      [3, both(g.d)],
      [2, (Array.isArray(g.steps) ? g.steps : []).map((s) => both(s.t)).join('\n')],
      [1, both(pageName(g.page))],
    ];
    let score = 0;
    let found = 0;
    for (const w of words) {
      let any = false;
      for (const [pts, text] of fields) {
        if (text.includes(w)) {
          score += pts;
          any = true;
        }
      }
      if (any) found++;
    }
    if (!found) return;
    if (found === words.length) score += 6;
    if (context && g.page === context) score += 4;
    if (pageGuide(g)) score += 1;
    hits.push({ guide: g, score, order });
  });
  hits.sort((a, b) => b.score - a.score || a.order - b.order);
  return hits.slice(0, limit).map(({ guide, score }) => ({ guide, score }));
}

// ---- the guide's step list ------------------------------------------------------------

// Steps from where the user is. at: {page (the context), behind (the view behind
// any window), windowOpen}; windowPages: the page keys that are windows. Route steps
// come first wherever a step needs another page: {kind: 'close'} while a window is in
// front, then {kind: 'menu', page} unless the page behind is the one needed.
export function buildSteps(guide, at, windowPages = new Set()) {
  let cur = at.page;
  let behind = at.behind;
  let win = !!at.windowOpen;
  let last = null;
  const out = [];
  for (const s of Array.isArray(guide.steps) ? guide.steps : []) {
    const need = s.go || last || guide.page;
    if (s.go) last = s.go;
    if (need !== cur) {
      if (win) {
        out.push({ kind: 'close', page: need });
        win = false;
        cur = behind;
      }
      if (cur !== need) {
        out.push({ kind: 'menu', page: need });
        cur = need;
        if (windowPages.has(need)) win = true;
        else behind = need;
      }
    }
    out.push({ kind: 'step', page: need, sel: s.sel, t: s.t, n: s.n, sec: s.sec });
  }
  return out;
}

// ---- what counts as visible ----------------------------------------------------------

// el: the element; box: its size {width, height}; hiddenByStyle(el): display none,
// visibility hidden or zero opacity on it. Closed <details> hide all but their own
// summary; a hidden attribute anywhere above hides it.
export function isShown(el, box, hiddenByStyle = () => false) {
  if (!el || !el.isConnected) return false;
  if (!box || box.width < 2 || box.height < 2) return false;
  for (let n = el; n && n.nodeType === 1; n = n.parentElement) {
    if (n.hidden || hiddenByStyle(n)) return false;
    const p = n.parentElement;
    if (p && p.localName === 'details' && !p.open && !(n.localName === 'summary' && n === p.querySelector(':scope > summary'))) return false;
  }
  return true;
}

// How a target moves the guide on: 'change' (lists, check boxes, option buttons),
// 'type' (text boxes and editable areas), 'click' (buttons and the like), 'inside'.
export function targetKind(el) {
  const tag = el.localName;
  const type = (el.getAttribute('type') || '').toLowerCase();
  const role = (el.getAttribute('role') || '').toLowerCase();
  if (tag === 'select' || (tag === 'input' && (type === 'checkbox' || type === 'radio'))) return 'change';
  if (role === 'radio' || role === 'checkbox' || role === 'switch' || role === 'option') return 'click';
  if (tag === 'textarea' || el.isContentEditable || (tag === 'input' && !['button', 'submit', 'reset', 'file', 'color', 'range'].includes(type))) return 'type';
  if (['button', 'a', 'summary', 'label'].includes(tag) || tag === 'input' || ['button', 'tab', 'link', 'menuitem'].includes(role)
    || /\b(card|chip|tile|tab)\b/.test(el.className && typeof el.className === 'string' ? el.className : '')) return 'click';
  return 'inside';
}

export const MOVE_DELAY = { change: 150, typed: 1700, typedChange: 250, enter: 150, click: 180, inside: 260 };

// ---- topics ----------------------------------------------------------------------------

// Topics whose title, subtitle and plain text hold every word of the query.
export function matchTopics(topics, query) {
  const words = String(query ?? '').slice(0, MAX_QUERY).toLowerCase().split(/\s+/).filter(Boolean);
  return topics.filter((t) => {
    const text = (t.title + '\n' + (t.sub || '') + '\n' + (t.text || '')).toLowerCase();
    return words.every((w) => text.includes(w));
  });
}

// ---- release notes ------------------------------------------------------------------------

export const NOTE_TYPES = ['Added', 'Fixed', 'Changed'];
export const NOTE_CATS = ['Calendar', 'Sermons', 'Sermon Writing Studio', 'Series', 'Search', 'Churches', 'Menu & Navigation', 'Language', 'Settings', 'Account & Cloud Sync', 'Help & Tips', 'General'];

// Entries [type, text, version, category] grouped by version (in order of appearance),
// then type, then category, each in its fixed order.
export function groupNotes(entries) {
  const versions = [];
  let ver = '';
  for (const e of Array.isArray(entries) ? entries : []) {
    if (!Array.isArray(e)) continue;
    const [type, text, v, cat] = e;
    if (typeof v === 'string' && v) ver = v;
    if (!NOTE_TYPES.includes(type) || typeof text !== 'string') continue;
    let g = versions.find((x) => x.version === ver);
    if (!g) versions.push(g = { version: ver, items: [] });
    g.items.push({ type, text, cat: NOTE_CATS.includes(cat) ? cat : 'General' });
  }
  return versions.map(({ version, items }) => ({
    version,
    types: NOTE_TYPES.filter((t) => items.some((i) => i.type === t)).map((type) => ({
      type,
      cats: NOTE_CATS.filter((c) => items.some((i) => i.type === type && i.cat === c)).map((cat) => ({
        cat, items: items.filter((i) => i.type === type && i.cat === cat).map((i) => i.text),
      })),
    })),
  }));
}

// ---- problem report ---------------------------------------------------------------------

// "Windows 10/11 · Chrome 131" from the browser's user-agent text.
export function systemLine(ua) {
  const u = String(ua ?? '').slice(0, 600);
  let os = 'Unknown system';
  const nt = /Windows NT (\d+\.\d+)/.exec(u);
  if (nt) os = { '10.0': 'Windows 10/11', '6.3': 'Windows 8.1', '6.2': 'Windows 8', '6.1': 'Windows 7' }[nt[1]] || 'Windows NT ' + nt[1];
  else if (/Android/.test(u)) os = 'Android';
  else if (/iPhone|iPad/.test(u)) os = 'iOS';
  else if (/Mac OS X/.test(u)) os = 'macOS';
  else if (/Linux/.test(u)) os = 'Linux';
  let browser = 'unknown browser';
  for (const [name, re] of [['Edge', /Edg\/(\d+)/], ['Opera', /OPR\/(\d+)/], ['Firefox', /Firefox\/(\d+)/], ['Chrome', /Chrome\/(\d+)/], ['Safari', /Version\/(\d+).*Safari/]]) {
    const m = re.exec(u);
    if (m) {
      browser = name + ' ' + m[1];
      break;
    }
  }
  return os + ' · ' + browser;
}

// A plain e-mail address, nothing that could add headers or a second recipient.
export function cleanAddress(a) {
  const t = String(a ?? '').trim();
  return t.length <= 254 && /^[A-Za-z0-9._%+-]{1,64}@[A-Za-z0-9.-]{1,190}\.[A-Za-z]{2,24}$/.test(t) ? t : '';
}

// The mailto: address of a problem report; lines end with CR LF.
export function reportMail({ to, version, signedIn, ua, lang }) {
  const v = String(version || '?');
  const body = [
    'Please tell us what went wrong. Short answers are fine.',
    '',
    'What I was doing:', '', '',
    'What happened:', '', '',
    'What I expected:', '', '',
    '--- Please keep the lines below. They help us find the problem. ---',
    'Velquora version: ' + v,
    'Signed in: ' + (signedIn ? 'yes' : 'no'),
    'System: ' + systemLine(ua),
    'App language: ' + String(lang || 'en'),
  ].join('\r\n');
  const subject = 'Velquora ' + v + ' problem report';
  return { subject, body, href: 'mailto:' + cleanAddress(to) + '?subject=' + encodeURIComponent(subject) + '&body=' + encodeURIComponent(body) };
}

// ---- tokens of a translated topic -------------------------------------------------------

const MAX_HTML = 200000;
const TOPIC_ID = /^[a-z][a-z0-9_-]{0,39}$/;

// Fills {{menu}}, {{pills}}, {{notes}}, {{version}}, {{updated}}, {{path:a|b}} and
// {{go:id|text}} in already cleaned topic HTML. pieces holds the built HTML of the
// first three and the plain texts of version and updated. A token never spans a tag.
export function fillTokens(html, pieces) {
  return String(html ?? '').slice(0, MAX_HTML).replace(/\{\{([a-z]+)(?::([^{}<>]{0,400}))?\}\}/g, (all, name, arg) => {
    if (name === 'menu' || name === 'pills' || name === 'notes') return arg === undefined ? pieces[name] || '' : all;
    if (name === 'version' || name === 'updated') return arg === undefined ? esc(pieces[name] || '') : all;
    // Arguments come from serialised HTML: their text is already escaped.
    if (name === 'path' && arg !== undefined) return pathHtml(arg.split('|'), true);
    if (name === 'go' && arg !== undefined) {
      const [id, ...rest] = arg.split('|');
      if (!TOPIC_ID.test(id)) return rest.join('|');
      return '<a href="#' + id + '" data-go="' + id + '">' + rest.join('|') + '</a>';
    }
    return all;
  });
}

// A path line: the steps in bold joined by ›.
export function pathHtml(steps, escaped = false) {
  return '<span class="hp-path">' + steps.map((s) => '<b>' + (escaped ? s.trim() : esc(s.trim())) + '</b>').join(' › ') + '</span>';
}

// "4 December 2026" from "2026-12-04".
export function longDate(iso, locale = 'en-GB') {
  const [y, m, d] = String(iso).split('-').map(Number);
  try {
    return new Date(y, m - 1, d).toLocaleDateString(locale || 'en-GB', { day: 'numeric', month: 'long', year: 'numeric' });
  } catch {
    return new Date(y, m - 1, d).toLocaleDateString('en-GB', { day: 'numeric', month: 'long', year: 'numeric' });
  }
}
