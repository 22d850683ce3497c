import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import {
  sanitizeManuscript, manuscriptText, quickText, plainToHtml, pasteHtml, manuscriptEmpty,
} from '../../app/studio/core/sanitize.js';

const { window } = new JSDOM('');
const P = window.DOMParser;
const clean = (html) => sanitizeManuscript(html, P);

test('the sanitiser turns any HTML into the manuscript subset', () => {
  const cases = [
    ['empty', '', ''],
    ['all blank', '  \n\t ', ''],
    ['plain paragraph', '<p>Grace</p>', '<p>Grace</p>'],
    ['loose text becomes a paragraph', 'Grace <b>alone</b>', '<p>Grace <strong>alone</strong></p>'],
    ['script and its content dropped', '<p>a<script>alert(1)</script>b</p><script>x()</script>', '<p>ab</p>'],
    ['style, iframe, img, svg, form dropped', '<style>p{}</style><p>x<img src=x onerror=alert(1)><iframe src="//e"></iframe></p><svg><text>in svg</text></svg><form><p>f</p></form>', '<p>x</p>'],
    ['event and other attributes never copied', '<p onclick="steal()" style="color:red" class="x" id="y">hi <a href="javascript:x()" onmouseover="y()">link</a></p>', '<p>hi link</p>'],
    ['headings mapped', '<h1>One</h1><h2>Two</h2><h4>Four</h4><h6>Six</h6>', '<h2>One</h2><h2>Two</h2><h3>Four</h3><h3>Six</h3>'],
    ['div becomes a paragraph', '<div>a</div><div>b</div>', '<p>a</p><p>b</p>'],
    ['li outside a list becomes a paragraph', '<li>lonely</li>', '<p>lonely</p>'],
    ['lists keep only their items, flattened', '<ul><li><p>a</p><p>b</p></li><p>stray</p><li>c</li></ul><ol><li>1</li></ol>', '<ul><li>a<br>b</li><li>c</li></ul><ol><li>1</li></ol>'],
    ['bold by tag and by style', '<b>B</b> <strong>S</strong> <span style="font-weight:700">W7</span> <span style="font-weight: bold">WB</span>', '<p><strong>B</strong> <strong>S</strong> <strong>W7</strong> <strong>WB</strong></p>'],
    ['b with a normal or light weight is not bold', '<b style="font-weight:normal">n</b><b style="font-weight:400">f</b><span style="font-weight:500">m</span>', '<p>nfm</p>'],
    ['italic by tag, cite and style', '<i>i</i><em>e</em><cite>c</cite><span style="font-style:italic">s</span>', '<p><em>i</em><em>e</em><em>c</em><em>s</em></p>'],
    ['no bold inside bold, no italic inside italic', '<b>a <strong>b <span style="font-weight:800">c</span></strong></b><i>x <em>y</em></i>', '<p><strong>a b c</strong><em>x y</em></p>'],
    ['underline kept when nested', '<u>a <u>b</u></u>', '<p><u>a <u>b</u></u></p>'],
    ['bible reference kept, no italic inside it', '<p>See <cite class="bref">John <i>3:16</i></cite> now</p>', '<p>See <cite class="bref">John 3:16</cite> now</p>'],
    ['page break kept and ends the paragraph', 'a<div class="pgbrk" style="x">junk</div>b', '<p>a</p><div class="pgbrk" contenteditable="false"></div><p>b</p>'],
    ['blockquote holds blocks; a nested one joins it', '<blockquote>q1<h1>h</h1><blockquote><p>inner</p></blockquote><ul><li>i</li></ul></blockquote>', '<blockquote><p>q1</p><h2>h</h2><p>inner</p><ul><li>i</li></ul></blockquote>'],
    ['p holding blocks is unwrapped at this level', '<p>lead<div>d1</div><ul><li>x</li></ul>tail</p>', '<p>lead</p><p>d1</p><ul><li>x</li></ul><p>tail</p>'],
    ['inline wrapper holding a block is unwrapped', '<b style="font-weight:normal" id="docs"><p>one</p><p>two</p></b>', '<p>one</p><p>two</p>'],
    ['a block inside a heading is flattened with a br', '<h2>Top<p>more</p></h2>', '<h2>Top<br>more</h2>'],
    ['line breaks and zero-width spaces in text', '<p>a\n   b\u200B\r\nc</p>', '<p>a b c</p>'],
    ['empty blocks and emptied lists removed, br kept', '<p> </p><p><br></p><h2><b></b></h2><ul><li> </li></ul><blockquote> </blockquote>', '<p><br></p>'],
    ['text is escaped on the way out', '<p>&lt;script&gt;alert(1)&lt;/script&gt; &amp; co</p>', '<p>&lt;script&gt;alert(1)&lt;/script&gt; &amp; co</p>'],
  ];
  for (const [name, input, want] of cases) assert.equal(clean(input), want, name);
});

test('the sanitiser output is stable: cleaning it again changes nothing', () => {
  const messy = '<h1 style="x">T</h1><div><p>a <b>b</b><span style="font-style:italic">c</span></p><ol><li>1<div>2</div></li></ol>'
    + '<blockquote><div class="pgbrk"></div>q</blockquote><cite class="bref">Rom 8</cite></div>';
  const once = clean(messy);
  assert.equal(clean(once), once);
});

test('plain text of a manuscript keeps words apart at blocks and breaks', () => {
  // The search index reads text without a parser; both must agree on stored HTML.
  const cases = [
    ['<h2>Title</h2><p>one<br>two</p><ul><li>a</li><li>b</li></ul><blockquote><p>q</p></blockquote>', 'Title one two a b q'],
    ['<p>  &amp;  spaced&nbsp;out </p>', '& spaced out'],
    ['<p>caf&eacute;? &#233; &#xE9; &lt;b&gt;</p>', null],
    ['<p><b>bold</b>ly <i>it</i>alic</p>', 'boldly italic'],
    ['', ''],
  ];
  for (const [html, want] of cases) {
    const full = manuscriptText(html, P);
    if (want !== null) assert.equal(full, want);
    if (!/&eacute;/.test(html)) assert.equal(quickText(html), full, html);
  }
  assert.equal(quickText('<p>&#233; &#xE9; &lt;b&gt;</p>'), 'é é <b>');
});

test('plain text without a parser handles unclosed tags and stays linear on hostile input', () => {
  const cases = [
    ['x<SCRIPT type=a>bad()</script >y', 'x y'],
    ['<style>p{}</style><script>y()</script>z', 'z'],
    ['<script>unclosed <p>t</p>', 'unclosed t'],
    ['<p>1 < 2', '1 < 2'],
    ['a < b and c > d', 'a d'],
    ['a<scripts>b</scripts>c', 'abc'],
    ['</p class="x">z<br/>w', 'z w'],
  ];
  for (const [html, want] of cases) assert.equal(quickText(html), want, html);
  // Each of these took minutes when every "<" searched the rest of the text.
  const n = 1_000_000;
  assert.equal(quickText('<'.repeat(n)).length, n);
  assert.equal(quickText('<script>'.repeat(n / 8)), '');
  assert.equal(quickText(`${'<style'.repeat(n / 6)}>x`), 'x');
});

test('pasted plain text becomes paragraphs, line breaks and escaped text', () => {
  assert.equal(plainToHtml('\r\n  one\r\ntwo\r\n\r\n \n<three> & \n'), '<p>one<br>two</p><p>&lt;three&gt; &amp;</p>');
  assert.equal(plainToHtml('   '), '');
});

test('paste: sanitised HTML first, plain text when it yields nothing, one paragraph joins the caret', () => {
  const cases = [
    ['web fragment: bold spans kept, link unwrapped, image dropped',
      '<span style="font-weight:700">Strong</span> <a href="http://x">link</a><img src="y">', 'ignored', '<strong>Strong</strong> link'],
    ['pasted H1 becomes a heading', '<h1>Big</h1><p>after</p>', '', '<h2>Big</h2><p>after</p>'],
    ['two lines of plain text: one paragraph part with a br', '', 'line one\nline two', 'line one<br>line two'],
    ['HTML with nothing left falls back to the text', '<img src="x"><script>y</script>', 'fallback <b>', 'fallback &lt;b&gt;'],
    ['two plain paragraphs stay paragraphs', '', 'a\n\nb', '<p>a</p><p>b</p>'],
  ];
  for (const [name, html, text, want] of cases) assert.equal(pasteHtml(html, text, P), want, name);
});

test('a manuscript of empty paragraphs counts as empty; a page break does not', () => {
  assert.equal(manuscriptEmpty('<p><br></p><p> </p>', P), true);
  assert.equal(manuscriptEmpty('<div class="pgbrk" contenteditable="false"></div>', P), false);
  assert.equal(manuscriptEmpty('<p>x</p>', P), false);
});
