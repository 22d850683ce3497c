// The Help rules without the page: task search, the guide's step list, what counts as
// visible, topic search, release-note groups, the problem-report mail and a translated
// topic's way through the cleaner and the tokens.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import {
  queryWords, searchGuides, buildSteps, isShown, targetKind, matchTopics, groupNotes, reportMail, systemLine,
  cleanAddress, fillTokens,
} from '../../app/shell/help/help-core.js';
import { cleanHelpHtml } from '../../app/shell/lang/help-clean.js';

const g = (id, page, t, extra = {}) => ({ id, page, t, d: '', k: '', steps: [], ...extra });

test('query words are lower-cased, split, stripped of filler and stemmed once', () => {
  const cases = [
    ['How do I add a visit?', ['add', 'visit']],
    ['Adding visits', ['add', 'visit']],
    ['Searches for churches', ['search', 'church']],
    ['backed-up sermons', ['back', 'up', 'sermon']],
    ['want the new to of', []],
    ['Romans8 x', ['romans8']],
  ];
  for (const [q, want] of cases) assert.deepEqual(queryWords(q), want, q);
});

test('"add a visit" on the Calendar finds the visit guide first', () => {
  const guides = [
    g('s-new', 'sermons', 'Add a new sermon', { d: 'Start a sermon record.' }),
    g('h-event', 'home', 'Add a preaching event', { d: 'Put a sermon at a church.' }),
    g('h-visit', 'home', 'Add a Pastoral/Elder Visit', { d: 'Record a visit.', k: 'visit visitation' }),
    g('x-visit-print', 'admin', 'Print or download the Visitation Report', { k: 'visitation report' }),
  ];
  const page = new Set(['s-new', 'h-event', 'h-visit']);
  const names = { home: 'Calendar', sermons: 'Sermons', admin: 'Church Admin' };
  const hits = searchGuides(guides, 'add a visit', { context: 'home', pageName: (k) => names[k], pageGuide: (x) => page.has(x.id) });
  assert.equal(hits[0].guide.id, 'h-visit');
  // title 6+6, keywords 4, description 3, all words +6, context +4, page guide +1
  assert.equal(hits[0].score, 6 + 6 + 4 + 3 + 6 + 4 + 1);
  // ties keep list order; guides with no word found are dropped
  assert.deepEqual(searchGuides([g('a', 'x', 'Visit'), g('b', 'x', 'Visit'), g('c', 'x', 'Other')], 'visit').map((r) => r.guide.id), ['a', 'b']);
  assert.equal(searchGuides(guides.concat(guides, guides), 'add').length, 5);
});

test('the step list adds route steps where a step needs another page', () => {
  const wins = new Set(['settings', 'churches']);
  const backup = { page: 'settings', steps: [{ sel: '#bkJson', t: 'Back up' }] };
  const kinds = (list) => list.map((s) => s.kind + ':' + s.page);
  const cases = [
    // from the Churches window over the Calendar: close it, then open Settings
    [backup, { page: 'churches', behind: 'home', windowOpen: true }, ['close:settings', 'menu:settings', 'step:settings']],
    // already there
    [backup, { page: 'settings', behind: 'home', windowOpen: true }, ['step:settings']],
    // a window over the right page: closing it is enough
    [{ page: 'home', steps: [{ sel: '#calAdd' }] }, { page: 'settings', behind: 'home', windowOpen: true }, ['close:home', 'step:home']],
    // a later step names its page; the steps after it stay there
    [{ page: 'admin', steps: [{ sel: 'a' }, { sel: 'b', go: 'home' }, { sel: 'c' }] }, { page: 'sermons', behind: 'sermons', windowOpen: false },
      ['menu:admin', 'step:admin', 'menu:home', 'step:home', 'step:home']],
    // after opening a window page, a view page needs that window closed first
    [{ page: 'settings', steps: [{ sel: 'a' }, { sel: 'b', go: 'studio' }] }, { page: 'home', behind: 'home', windowOpen: false },
      ['menu:settings', 'step:settings', 'close:studio', 'menu:studio', 'step:studio']],
  ];
  for (const [guide, at, want] of cases) assert.deepEqual(kinds(buildSteps(guide, at, wins)), want, JSON.stringify(at));
});

test('visible: connected, big enough, not hidden, not inside a closed part but its heading', () => {
  const { window } = new JSDOM(`<body>
    <details id="d"><summary id="sum"><span id="inSum">s</span></summary><p id="inD">x</p></details>
    <details open><summary>o</summary><p id="inOpen">y</p></details>
    <div hidden><button id="inHidden">b</button></div>
    <div class="gone"><button id="styled">c</button></div>
    <button id="plain">p</button></body>`);
  const doc = window.document;
  const big = { width: 40, height: 20 };
  const byStyle = (n) => n.classList.contains('gone');
  const cases = [
    ['plain', big, true],
    ['plain', { width: 1, height: 20 }, false],
    ['sum', big, true],
    ['inSum', big, true],
    ['inD', big, false],
    ['inOpen', big, true],
    ['inHidden', big, false],
    ['styled', big, false],
  ];
  for (const [id, box, want] of cases) assert.equal(isShown(doc.getElementById(id), box, byStyle), want, id);
  const loose = doc.createElement('button');
  assert.equal(isShown(loose, big), false);
});

test('the kind of target decides how the guide moves on', () => {
  const { window } = new JSDOM(`<select id="a"></select><input id="b" type="checkbox"><input id="c"><input id="c2" type="search">
    <textarea id="d"></textarea><button id="e"></button><a id="f"></a><summary id="g"></summary><div id="h" role="tab"></div>
    <div id="i" class="tip-card"></div><div id="j"></div><button id="k" role="radio"></button>`);
  const want = { a: 'change', b: 'change', c: 'type', c2: 'type', d: 'type', e: 'click', f: 'click', g: 'click', h: 'click', i: 'click', j: 'inside', k: 'click' };
  for (const [id, kind] of Object.entries(want)) assert.equal(targetKind(window.document.getElementById(id)), kind, id);
});

test('topic search needs every word in title, subtitle or text', () => {
  const topics = [
    { id: 'a', title: 'Backup and Restore', sub: 'Keeping a copy', text: 'Import only adds.' },
    { id: 'b', title: 'Calendar', sub: '', text: 'Add Event opens the event window.' },
  ];
  const ids = (q) => matchTopics(topics, q).map((t) => t.id);
  assert.deepEqual(ids(''), ['a', 'b']);
  assert.deepEqual(ids('IMPORT copy'), ['a']);
  assert.deepEqual(ids('event import'), []);
  assert.deepEqual(ids('add'), ['a', 'b']);
});

test('release notes group by version, type and category in their fixed orders', () => {
  const notes = [
    ['Fixed', 'f1', '1.1', 'Search'],
    ['Added', 'a1', '', 'Calendar'],
    ['Added', 'a2', undefined, 'Nonsense'],
    ['Changed', 'c1', '1.0'],
    ['Added', 'a0', '1.0', 'Sermons'],
    ['Bogus', 'x', '1.0'],
  ];
  assert.deepEqual(groupNotes(notes), [
    { version: '1.1', types: [
      { type: 'Added', cats: [{ cat: 'Calendar', items: ['a1'] }, { cat: 'General', items: ['a2'] }] },
      { type: 'Fixed', cats: [{ cat: 'Search', items: ['f1'] }] },
    ] },
    { version: '1.0', types: [
      { type: 'Added', cats: [{ cat: 'Sermons', items: ['a0'] }] },
      { type: 'Changed', cats: [{ cat: 'General', items: ['c1'] }] },
    ] },
  ]);
  assert.deepEqual(groupNotes([]), []);
});

test('the problem report: subject, CRLF body with the prompts and the system lines', () => {
  const ua = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36 Edg/131.0.2903.86';
  const m = reportMail({ to: 'help@example.org', version: '0.95.2', signedIn: true, ua, lang: 'es' });
  assert.equal(m.subject, 'Velquora 0.95.2 problem report');
  const lines = m.body.split('\r\n');
  assert.ok(!m.body.replace(/\r\n/g, '').includes('\n'), 'every line ends with CR LF');
  assert.equal(lines[0], 'Please tell us what went wrong. Short answers are fine.');
  for (const p of ['What I was doing:', 'What happened:', 'What I expected:']) {
    const i = lines.indexOf(p);
    assert.ok(i > 0 && lines[i + 1] === '' && lines[i + 2] === '', p + ' has blank lines after it');
  }
  assert.deepEqual(lines.slice(-5), [
    '--- Please keep the lines below. They help us find the problem. ---',
    'Velquora version: 0.95.2', 'Signed in: yes', 'System: Windows 10/11 · Edge 131', 'App language: es',
  ]);
  const url = new URL(m.href);
  assert.equal(url.protocol, 'mailto:');
  assert.equal(url.pathname, 'help@example.org');
  assert.equal(url.searchParams.get('body'), m.body);
  assert.equal(systemLine('Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0 Safari/537.36'), 'Linux · Chrome 120');
});

test('the support address is a plain address or nothing', () => {
  const cases = [
    ['support@velquora.app', 'support@velquora.app'],
    ['  a.b+c@example.org ', 'a.b+c@example.org'],
    ['a@b.c?cc=x@evil.example', ''],
    ['a@example.org\r\nBcc: x@evil.example', ''],
    ['a@example.org,b@example.org', ''],
    ['no-at-sign', ''],
    [null, ''],
  ];
  for (const [a, want] of cases) assert.equal(cleanAddress(a), want, String(a));
  assert.ok(reportMail({ to: 'a@b.c?cc=x', version: '1' }).href.startsWith('mailto:?subject='));
});

test('a translated topic is cleaned, then its tokens filled with escaped pieces', () => {
  const { window } = new JSDOM('');
  const build = (html) => fillTokens(cleanHelpHtml(html, window.DOMParser), { menu: '<ul><li>M</li></ul>', pills: '', notes: '<p>N</p>', version: '1.0 <b>', updated: '4 de diciembre de 2026' });
  const cases = [
    ['<p>a<script>alert(1)</script></p>', '<p>a</p>'],
    ['<p onclick="x()" onmouseover="y()">b</p>', '<p>b</p>'],
    ['<p style="background:url(javascript:alert(1))">c</p>', '<p>c</p>'],
    ['<a href="javascript:alert(1)">d</a>', 'd'],
    ['<a href="#backup" onclick="x()">e</a>', '<a href="#backup" data-go="backup">e</a>'],
    ['<p>{{version}} · {{updated}}</p>', '<p>1.0 &lt;b&gt; · 4 de diciembre de 2026</p>'],
    ['{{menu}}{{notes}}', '<ul><li>M</li></ul><p>N</p>'],
    ['<p>{{path:Ajustes|Copia &amp; más}}</p>', '<p><span class="hp-path"><b>Ajustes</b> › <b>Copia &amp; más</b></span></p>'],
    ['<p>{{go:backup|Copia}}</p>', '<p><a href="#backup" data-go="backup">Copia</a></p>'],
    ['<p>{{go:x" onclick="alert(1)|t}}</p>', '<p>t</p>'],
    ['<p>{{path:<img src=x onerror=alert(1)>}}</p>', '<p><span class="hp-path"><b></b></span></p>'],
    ['<p>{{path:&lt;script&gt;}}</p>', '<p><span class="hp-path"><b>&lt;script&gt;</b></span></p>'],
    ['<p>{{unknown}} {{menu:x}}</p>', '<p>{{unknown}} {{menu:x}}</p>'],
  ];
  for (const [html, want] of cases) assert.equal(build(html), want, html);
});
