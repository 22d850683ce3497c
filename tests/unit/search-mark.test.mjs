import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { highlight } from '../../app/library/search/search-mark.js';

function dom(html) {
  const { window } = new JSDOM(`<div id="root">${html}</div>`);
  return window.document.getElementById('root');
}

test('marks words in text only, never in markup, links, buttons or marks', () => {
  const root = dom(
    '<div class="card" title="grace"><b>Amazing Grace</b> of <i>gra</i>ce'
    + ' <a href="/grace">grace link</a> <button>Grace</button> <span role="button">grace</span>'
    + ' <mark>grace</mark> <input value="grace"><textarea>grace</textarea>'
    + ' <span data-grace="grace">saving GRACE &lt;grace&gt;</span></div>');
  const n = highlight(root, ['grace']);
  assert.equal(n, 3);
  assert.equal(root.innerHTML,
    '<div class="card" title="grace"><b>Amazing <mark class="srch-hit">Grace</mark></b> of <i>gra</i>ce'
    + ' <a href="/grace">grace link</a> <button>Grace</button> <span role="button">grace</span>'
    + ' <mark>grace</mark> <input value="grace"><textarea>grace</textarea>'
    + ' <span data-grace="grace">saving <mark class="srch-hit">GRACE</mark> &lt;<mark class="srch-hit">grace</mark>&gt;</span></div>');
});

test('a button marked as content is highlighted; other buttons are not', () => {
  const root = dom('<button data-hl class="s-title">Grace alone</button><button>Grace</button>');
  highlight(root, ['grace']);
  assert.equal(root.innerHTML, '<button data-hl="" class="s-title"><mark class="srch-hit">Grace</mark> alone</button><button>Grace</button>');
});

test('longest word first, special characters as plain text, no words no change', () => {
  const root = dom('<p>Gracious grace (a+b) [a] f(x)</p>');
  highlight(root, ['gra', 'gracious', '(a+b)', '[a']);
  assert.equal(root.innerHTML,
    '<p><mark class="srch-hit">Gracious</mark> <mark class="srch-hit">gra</mark>ce'
    + ' <mark class="srch-hit">(a+b)</mark> <mark class="srch-hit">[a</mark>] f(x)</p>');
  const before = root.innerHTML;
  assert.equal(highlight(root, []), 0);
  assert.equal(root.innerHTML, before);
  // a second pass leaves the first pass's marks alone
  highlight(root, ['gra']);
  assert.equal(root.querySelectorAll('mark mark').length, 0);
});
