import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';

let h;
before(async () => {
  const { window } = new JSDOM('<!doctype html><body></body>');
  Object.assign(globalThis, { window, document: window.document, Node: window.Node });
  ({ h } = await import('../../app/shell/dom.js'));
});

test('the builder: what each kind of prop becomes', () => {
  // [tag, props, kids, the element's markup]
  const cases = [
    ['p', { text: '<b>hi</b>' }, [], '<p>&lt;b&gt;hi&lt;/b&gt;</p>'],
    ['p', null, ['<i>', 3, ['a', ['b', null, false, undefined]]], '<p>&lt;i&gt;3ab</p>'],
    ['div', { class: 'a b', role: 'list', 'aria-label': 'Rows', 'data-id': 7 }, [], '<div class="a b" role="list" aria-label="Rows" data-id="7"></div>'],
    ['button', { 'aria-expanded': 'false', 'aria-current': null, title: false, disabled: false }, [], '<button aria-expanded="false"></button>'],
    ['span', { 'aria-hidden': true, 'data-on': true }, [], '<span aria-hidden="true" data-on=""></span>'],
    ['label', { for: 'x' }, [], '<label for="x"></label>'],
    ['input', { list: 'names', form: 'f1', maxlength: 40, readonly: true }, [], '<input list="names" form="f1" maxlength="40" readonly="">'],
    ['input', { spellcheck: false }, [], '<input spellcheck="false">'],
    ['div', { spellcheck: 'true', draggable: true }, [], '<div spellcheck="true" draggable="true"></div>'],
    ['form', { novalidate: true }, [], '<form novalidate=""></form>'],
    ['div', { hidden: true, tabIndex: -1, id: 'd' }, [], '<div hidden="" tabindex="-1" id="d"></div>'],
    ['div', { dataset: { memberId: 'm1' }, style: 'color: red;' }, [], '<div data-member-id="m1" style="color: red;"></div>'],
    ['span', { style: { display: 'none' } }, [], '<span style="display: none;"></span>'],
    ['a', { href: 'https://example.org/a', rel: 'noopener' }, ['Go'], '<a href="https://example.org/a" rel="noopener">Go</a>'],
  ];
  for (const [tag, props, kids, want] of cases) assert.equal(h(tag, props, ...kids).outerHTML, want, JSON.stringify(props));
});

test('a value is set after the children, so a select shows its chosen option', () => {
  const sel = h('select', { value: 'b' }, ['a', 'b', 'c'].map((v) => h('option', { value: v }, v.toUpperCase())));
  assert.equal(sel.value, 'b');
  assert.equal(sel.selectedOptions[0].textContent, 'B');
  const box = h('textarea', { value: 'typed' }, 'default');
  assert.equal(box.value, 'typed');
  assert.equal(h('input', { value: 0 }).value, '0');
});

test('handlers go in as functions only; text never becomes markup or script', () => {
  const seen = [];
  const b = h('button', { onclick: () => seen.push('click'), on: { focus: () => seen.push('focus') } });
  b.click();
  b.dispatchEvent(new window.FocusEvent('focus'));
  assert.deepEqual(seen, ['click', 'focus']);
  assert.equal(b.getAttribute('onclick'), null);

  const refused = [
    ['div', { onclick: 'window.__x = 1' }],
    ['div', { onclick: '' }],
    ['div', { onmouseover: { handleEvent() {} } }],
    ['div', { on: { click: 'window.__x = 1' } }],
    ['div', { innerHTML: '<img src=x onerror=alert(1)>' }],
    ['div', { outerHTML: '<b>x</b>' }],
    ['iframe', { srcdoc: '<script>alert(1)</script>' }],
    ['a', { href: 'javascript:alert(1)' }],
    ['a', { href: ' \tJaVa\nScRiPt:alert(1)' }],
    ['form', { action: 'javascript:void 0' }],
  ];
  for (const [tag, props] of refused) assert.throws(() => h(tag, props), TypeError, JSON.stringify(props));
  assert.equal(window.__x, undefined);
});
