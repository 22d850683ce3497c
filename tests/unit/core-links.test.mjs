import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cleanLink, keptLink, LINK_MAX } from '../../app/library/core/links.js';

// The one cleaner of the sermon window and the import: [kind, as typed or read, cleaned text, valid].
test('link cleaning, shared by the sermon window and the import', () => {
  const cases = [
    ['drive', '', '', true],
    ['drive', '   ', '', true],
    ['drive', null, '', true],
    ['drive', 'https://drive.example.org/file/d/1', 'https://drive.example.org/file/d/1', true],
    ['drive', 'drive.example.org/file/d/1', 'https://drive.example.org/file/d/1', true],
    ['drive', 'www.example.org', 'https://www.example.org', true],
    ['drive', ' "drive.example.org/x" ', 'https://drive.example.org/x', true],
    ['drive', '« ‘https://example.org/a’ »', 'https://example.org/a', true],
    ['drive', 'HTTP://Example.org/A%20B/', 'HTTP://Example.org/A%20B/', true],
    ['drive', 'https://', 'https://', false],
    ['drive', 'https://exa mple.org/x', 'https://exa mple.org/x', false],
    ['drive', 'javascript:alert(1)', 'javascript:alert(1)', false],
    ['drive', 'ftp://example.org/x', 'ftp://example.org/x', false],
    ['drive', 'C:\\Sermons\\a.docx', 'C:\\Sermons\\a.docx', false],
    ['drive', 'just words', 'just words', false],
    ['local', '"C:\\Sermons\\a.docx"', 'C:\\Sermons\\a.docx', true],
    ['local', 'C:/Sermons/a.docx', 'C:/Sermons/a.docx', true],
    ['local', '\\\\server\\share\\c.docx', '\\\\server\\share\\c.docx', true],
    ['local', '/home/pastor/a.odt', '/home/pastor/a.odt', true],
    ['local', 'file:///C:/Sermons/a.docx', 'file:///C:/Sermons/a.docx', true],
    ['local', 'a.docx', 'a.docx', false],
    ['local', '//server/share', '//server/share', false],
    ['local', 'https://example.org/a', 'https://example.org/a', false],
    ['ppt', 'slides.pptx', 'slides.pptx', false],
    ['ppt', 'docs.example.org/presentation/d/1', 'https://docs.example.org/presentation/d/1', true],
    ['ppt', 'www.slides.example.org/p', 'https://www.slides.example.org/p', true],
    ['ppt', "'C:\\Sermons\\slides.pptx'", 'C:\\Sermons\\slides.pptx', true],
    ['ppt', 'https://example.org/deck', 'https://example.org/deck', true],
    ['ppt', 'data:text/html,<script>', 'data:text/html,<script>', false],
    ['ppt', 'mailto:x@example.org', 'mailto:x@example.org', false],
    ['drive', 'https://example.org/' + 'a'.repeat(LINK_MAX), 'https://example.org/' + 'a'.repeat(LINK_MAX), false],
    ['drive', 'x' + ' '.repeat(100000) + 'y', 'x' + ' '.repeat(100000) + 'y', false],
  ];
  for (const [kind, input, text, ok] of cases) {
    const label = `${kind} ${JSON.stringify(String(input).slice(0, 60))}`;
    assert.deepEqual(cleanLink(kind, input), { text, ok }, label);
    assert.equal(keptLink(kind, input), ok ? text : '', label);
  }
});
