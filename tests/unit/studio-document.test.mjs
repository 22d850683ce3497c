// The sermon document, the page setup record and the small rules of the page layout.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  buildDocument, defaultPrintOpts, paras, kindPlural, readPageSetup, pageParams, countLine, wordCut, firstWords,
  usableHeight, lineHeight,
} from '../../app/studio/pages/document.js';
import { normStudio } from '../../app/studio/core/record.js';

const none = { details: false, bible: false, outline: false, ms: false, app: false, notes: false, ill: false };
const only = (...keys) => ({ ...none, ...Object.fromEntries(keys.map((k) => [k, true])) });

const rec = normStudio({
  d: { type: 'Expository', audience: 'Youth', duration: '30', created: '2026-03-08', central: 'Grace finds us', purpose: '' },
  b: { trans: 'ESV', verses: 'Psalm 23', xref: '', notes: 'Line one\nline two\n  \nNext part', themes: '' },
  o: {
    intro: 'Begin <here>',
    points: [
      { t: 'Lost', refs: 'Luke 15:4', subs: [{ t: 'sheep' }, { t: '  ' }, { t: 'coin' }], ill: '', app: 'Seek' },
      { t: '', refs: '', subs: [], ill: '', app: '' },
      { t: '', refs: 'John 10', subs: [], ill: '', app: '' },
    ],
    conclusion: 'Come home',
  },
  a: { practical: 'Pray', reflect: '', invite: '', prayer: 'Amen' },
  n: { research: 'R', theology: '', commentary: '', authors: '', resources: '', questions: '' },
  il: [
    { type: 'story', title: 'One', text: 'a', source: '' },
    { type: 'story', title: '', text: 'b', source: 'Book, p. 4' },
    { type: 'quote', title: '', text: 'Q "x"', source: '' },
    { type: 'analogy', title: ' ', text: ' ', source: ' ' },
  ],
});
const base = { title: 'The <Lost> Son', scr: 'Luke 15 & more', rec, dateOf: (d) => `D(${d})` };

test('the document for each set of sections', () => {
  const cases = [
    [none, '<h1 class="doc-title">The &lt;Lost&gt; Son</h1><p class="doc-passage">Luke 15 &amp; more</p>'],
    [only('details'), '<p class="doc-meta">Expository  ·  For: Youth  ·  30 min  ·  D(2026-03-08)</p>'
      + '<h4 class="doc-fh">Central message</h4><p>Grace finds us</p>'],
    [only('bible'), '<h2 class="doc-sec">Bible study</h2><p class="doc-meta">Translation: ESV</p>'
      + '<h4 class="doc-fh">Supporting Bible verses</h4><p>Psalm 23</p>'
      + '<h4 class="doc-fh">Bible study notes</h4><p>Line one<br>line two</p><p>Next part</p>'],
    // Conclusion closes the outline only without the application section; the blank
    // point is left out and the numbering skips it; subpoints lettered, blanks dropped.
    [only('outline'), '<h2 class="doc-sec">Outline</h2><h4 class="doc-fh">Introduction</h4><p>Begin &lt;here&gt;</p>'
      + '<h3 class="doc-pt">1. Lost</h3><p class="doc-refs">Luke 15:4</p><ol type="a"><li>sheep</li><li>coin</li></ol>'
      + '<h4 class="doc-fh">Practical application</h4><p>Seek</p>'
      + '<h3 class="doc-pt">2. Untitled point</h3><p class="doc-refs">John 10</p>'
      + '<h4 class="doc-fh">Conclusion</h4><p>Come home</p>'],
    [only('app'), '<h2 class="doc-sec">Application &amp; conclusion</h2><h4 class="doc-fh">Practical application</h4><p>Pray</p>'
      + '<h4 class="doc-fh">Conclusion</h4><p>Come home</p><h4 class="doc-fh">Closing prayer</h4><p>Amen</p>'],
    [only('notes'), '<h2 class="doc-sec">Study notes &amp; references</h2><h4 class="doc-fh">Research notes</h4><p>R</p>'],
    [only('ill'), '<h2 class="doc-sec">Illustrations &amp; stories</h2><h3 class="doc-kind">Stories</h3>'
      + '<h4 class="doc-fh">One</h4><p>a</p><p>b</p><p class="doc-src">Source: Book, p. 4</p>'
      + '<h3 class="doc-kind">Quotation</h3><blockquote><p>Q &quot;x&quot;</p></blockquote>'],
    [only('ms'), ''],
  ];
  const head = cases[0][1];
  for (const [opts, want] of cases) {
    assert.equal(buildDocument({ ...base, opts }), opts === none ? want : head + want, JSON.stringify(opts));
  }
});

test('with both outline and application the conclusion is there once; the manuscript goes in as given', () => {
  const html = buildDocument({ ...base, opts: defaultPrintOpts(), ms: '<p>Hello <strong>all</strong></p>' });
  assert.equal(html.split('Come home').length - 1, 1);
  assert.ok(html.indexOf('Outline') < html.indexOf('doc-ms') && html.indexOf('doc-ms') < html.indexOf('Application'));
  assert.ok(html.includes('<h2 class="doc-sec">Manuscript</h2><div class="doc-ms"><p>Hello <strong>all</strong></p></div>'));
  assert.ok(buildDocument({ ...base, title: '  ', scr: ' ', opts: none }) === '<h1 class="doc-title">Untitled sermon</h1>');
});

test('every sermon text is escaped, so outside text never becomes markup', () => {
  const evil = '<img src=x onerror=alert(1)>';
  const r = normStudio({
    d: { type: evil, audience: evil, duration: evil, central: evil },
    b: { trans: evil, verses: evil },
    o: { intro: evil, points: [{ t: evil, refs: evil, subs: [evil], ill: evil, app: evil }], conclusion: evil },
    il: [{ type: 'quote', title: evil, text: evil, source: evil }],
    a: { prayer: evil },
  });
  const all = { details: true, bible: true, outline: true, ms: false, app: true, notes: true, ill: true };
  const html = buildDocument({ title: evil, scr: evil, rec: r, opts: all, dateOf: () => evil });
  assert.equal(html.includes('<img'), false);
  assert.ok(html.split('&lt;img').length > 12);
});

test('field paragraphs and kind plurals', () => {
  assert.equal(paras('  a\r\n\r\nb\nc  \n \t\n\n d '), '<p>a</p><p>b<br>c</p><p>d</p>');
  assert.equal(paras(' \n '), '');
  assert.deepEqual(['Story', 'Quotation', 'Analogy', 'Personal experience', 'Historical example'].map(kindPlural),
    ['Stories', 'Quotations', 'Analogies', 'Personal experiences', 'Historical examples']);
});

test('page setup: each field checked alone; Letter only for exactly en-US', () => {
  assert.equal(readPageSetup(null, 'en-US').size, 'letter');
  assert.equal(readPageSetup(null, 'EN-us').size, 'letter');
  for (const lang of ['en-GB', 'en', 'de-DE', '', 'en-US-x']) assert.equal(readPageSetup(null, lang).size, 'a4', lang);
  assert.deepEqual(readPageSetup('{bad json', 'en-GB'), { size: 'a4', margin: 'normal', font: 'Georgia', fs: 12, num: 'none', al: 'c', sec: 0 });
  assert.deepEqual(readPageSetup('[1]', 'en-GB').font, 'Georgia');
  const got = readPageSetup(JSON.stringify({ size: 'legal', margin: 'narrow', font: 'Comic Sans MS', fs: 15, num: 'top', al: 'x', sec: 1 }), 'en-US');
  assert.deepEqual(got, { size: 'letter', margin: 'narrow', font: 'Comic Sans MS', fs: 12, num: 'top', al: 'c', sec: 1 });
  assert.equal(readPageSetup('{"fs":"12","sec":true}', '').fs, 12);
  assert.equal(readPageSetup('{"fs":24,"sec":true}', '').sec, 0);
  assert.equal(readPageSetup('{"fs":24}', '').fs, 24);
});

test('page parameters, usable height, line and count line', () => {
  const p = pageParams(readPageSetup('{"size":"letter","margin":"narrow","fs":10,"font":"Arial","num":"bottom","al":"r"}'));
  assert.deepEqual([p.w, p.h, p.margin, p.fs, p.num, p.al, p.paper, p.sec], [8.5, 11, 0.5, 10, 'bottom', 'r', 'Letter', false]);
  assert.match(p.font, /^Arial, Helvetica/);
  assert.equal(usableHeight(p), 10 * 96 - 2);
  assert.ok(Math.abs(lineHeight(p) - 20) < 1e-9);
  const a4 = pageParams(readPageSetup('{}', 'en-GB'));
  assert.equal(countLine(1, a4), '1 page · A4 · normal margins');
  assert.equal(countLine(3, p), '3 pages · Letter · narrow margins');
  assert.match(countLine(3, p, true), /^3 pages · Letter · narrow margins · the layout stopped early/);
});

test('a cut inside a word moves back after the last space; a single long word is cut inside', () => {
  const cases = [
    ['hello world again', 8, 6], // "hello wo|rld" -> after "hello "
    ['hello world again', 6, 6], // already at a word start
    ['hello world again', 5, 5], // right after a word
    ['abcdefghij', 4, 4], // no space before: cut inside the word
    ['one\ntwo', 5, 4],
  ];
  for (const [t, k, want] of cases) assert.equal(wordCut(t, k), want, `${t}@${k}`);
  assert.equal(firstWords('alpha  beta gamma delta epsilon', 0), 'alpha beta gamma delta');
  assert.equal(firstWords('alpha beta gamma', 6), 'beta gamma');
});
