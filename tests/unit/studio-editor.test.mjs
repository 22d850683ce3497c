// The editor's copy into the record cleans only blocks that changed since the
// last copy; the result must always equal cleaning the whole content.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';

let createEditor;
let sanitizeManuscript;
let editorText;
before(async () => {
  const dom = new JSDOM('<!DOCTYPE html><body></body>');
  for (const k of ['window', 'document', 'DOMParser', 'MutationObserver', 'Node', 'navigator']) {
    Object.defineProperty(globalThis, k, { value: k === 'window' ? dom.window : dom.window[k], configurable: true, writable: true });
  }
  ({ createEditor, editorText } = await import('../../app/studio/core/editor.js'));
  ({ sanitizeManuscript } = await import('../../app/studio/core/sanitize.js'));
});

const make = () => {
  const ed = createEditor({ onEdit() {}, say() {}, passage: () => '', duration: () => '' });
  document.body.append(ed.surface);
  return ed;
};

test('copying after edits inside, between and around blocks equals cleaning everything', () => {
  const ed = make();
  ed.setHtml('<h1 onclick="x()">Title</h1><p>One <b>two</b></p><ul><li>a</li></ul><p>Three</p>');
  const s = ed.surface;
  const same = (why) => assert.equal(ed.cleanHtml(), sanitizeManuscript(s.innerHTML), why);
  assert.equal(ed.cleanHtml(), '<h2>Title</h2><p>One <strong>two</strong></p><ul><li>a</li></ul><p>Three</p>');

  s.children[1].firstChild.data = 'Changed ';
  same('text typed inside a block');
  assert.match(ed.cleanHtml(), /<p>Changed <strong>two<\/strong><\/p>/);

  s.children[2].firstChild.append(s.ownerDocument.createElement('br'), 'b');
  same('a list item gains a line');

  s.children[3].setAttribute('style', 'font-weight:700');
  same('a block attribute changes');

  s.insertBefore(s.ownerDocument.createTextNode('loose '), s.children[3]);
  const span = s.ownerDocument.createElement('span');
  span.innerHTML = '<i>inline</i><script>x()</script>';
  s.insertBefore(span, s.children[3]);
  same('loose text and inline elements between blocks');
  assert.match(ed.cleanHtml(), /<p>loose <em>inline<\/em><\/p><p>Three<\/p>$/);

  s.children[0].remove();
  s.append(s.children[0]);
  same('blocks removed and moved');
});

test('editor text keeps words apart at blocks and line breaks', () => {
  const ed = make();
  ed.setHtml('<h2>Head</h2><p>one<br>two</p><ul><li>a</li><li>b</li></ul>');
  assert.equal(editorText(ed.surface).trim().split(/\s+/).length, 5);
});
