import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';

let pageOf;
before(async () => {
  const { window } = new JSDOM('<!doctype html><body></body>');
  Object.assign(globalThis, { window, document: window.document, Node: window.Node });
  ({ pageOf } = await import('../../app/library/sermons/pager.js'));
});

const items = (n) => Array.from({ length: n }, (_, i) => i + 1);
const button = (el, label) => [...el.querySelectorAll('button')].find((b) => b.textContent === label);
// The pager as a user finds it: reaching for the drop-down lists every page.
const info = (el) => {
  el.querySelector('select')?.dispatchEvent(new window.FocusEvent('focus'));
  return [...el.querySelector('.pg-info').childNodes]
    .map((n) => (n.nodeName === 'SELECT' ? `[${n.value}/${n.options.length}]` : n.textContent)).join('');
};
// A list's page state whose `go` records each redraw it asks for.
const stateAt = (page) => { const st = { page, moves: [] }; st.go = (d) => st.moves.push([d, st.page]); return st; };

test('a redrawn pager keeps its controls and acts on the latest state', () => {
  const el = document.createElement('nav');
  const first = stateAt(0);
  assert.deepEqual(pageOf(items(25), first, el, false, 10), items(10));
  assert.equal(info(el), 'Page [0/3] of 3 · 1–10 of 25');
  assert.deepEqual(['« First', '‹ Back', 'Next ›', 'Last »'].map((l) => button(el, l).disabled), [true, true, false, false]);
  const sel = el.querySelector('select');

  // another list state, the last page of a longer list, on the same element
  const later = stateAt(99);
  assert.deepEqual(pageOf(items(250), later, el, false, 10), items(250).slice(240));
  assert.equal(later.page, 24);
  assert.equal(el.querySelector('select'), sel, 'the drop-down is reused');
  assert.equal(info(el), 'Page [24/25] of 25 · 241–250 of 250');
  assert.deepEqual(['« First', '‹ Back', 'Next ›', 'Last »'].map((l) => button(el, l).disabled), [false, false, true, true]);
  assert.deepEqual([...sel.options].slice(0, 3).map((o) => [o.value, o.textContent]), [['0', '1'], ['1', '2'], ['2', '3']]);

  button(el, '‹ Back').click();
  button(el, '« First').click();
  sel.value = '7';
  sel.dispatchEvent(new window.Event('change'));
  assert.deepEqual(later.moves, [[-1, 23], [-9999, 0], [0, 7]]);
  assert.deepEqual(first.moves, [], 'the earlier state is left alone');

  // the same number of pages keeps the options; a different one refills them
  const opt = sel.options[3];
  pageOf(items(245), stateAt(3), el, false, 10);
  assert.equal(sel.options[3], opt);
  assert.equal(info(el), 'Page [3/25] of 25 · 31–40 of 245');
  pageOf(items(31), stateAt(3), el, false, 10);
  assert.equal(info(el), 'Page [3/4] of 4 · 31–31 of 31');
});

test('a new number of pages shows the current page at once and lists all when idle', async () => {
  const el = document.createElement('nav');
  pageOf(items(5000), stateAt(123), el, false, 4);
  const sel = el.querySelector('select');
  assert.deepEqual([sel.value, sel.selectedOptions[0].textContent], ['123', '124']);
  pageOf(items(5000), stateAt(124), el, false, 4);
  assert.deepEqual([sel.value, sel.selectedOptions[0].textContent], ['124', '125']);
  await new Promise((r) => setTimeout(r, 120));
  assert.equal(sel.options.length, 1250);
  assert.deepEqual([sel.value, sel.selectedOptions[0].textContent], ['124', '125']);
});

test('the pager changes form with the list, and rebuilds what others cleared', () => {
  const el = document.createElement('nav');
  const cases = [
    // count, arrows -> what the pager shows
    [25, false, 'Page [0/3] of 3 · 1–10 of 25'],
    [1, false, '1 result'],
    [7, false, '7 results'],
    [0, false, ''],
    [25, false, 'Page [0/3] of 3 · 1–10 of 25'],
    [25, true, '«‹›»'],
    [25, false, 'Page [0/3] of 3 · 1–10 of 25'],
  ];
  for (const [n, arrows, want] of cases) {
    pageOf(items(n), stateAt(0), el, arrows, 10);
    const shown = el.querySelector('select') ? info(el) : el.textContent;
    assert.equal(shown, want, `${n} items${arrows ? ', compact' : ''}`);
    assert.equal(el.classList.contains('compact'), arrows);
  }
  pageOf(items(25), stateAt(0), el, true, 10);
  assert.deepEqual([...el.children].map((b) => b.title), ['First page', 'Previous page', 'Next page', 'Last page']);

  // a list that hides itself empties its pager element; the next drawing starts afresh
  el.replaceChildren();
  const st = stateAt(0);
  pageOf(items(25), st, el, false, 10);
  assert.equal(info(el), 'Page [0/3] of 3 · 1–10 of 25');
  button(el, 'Next ›').click();
  assert.deepEqual(st.moves, [[1, 1]]);
});
