// The Word writer (parts, paragraph walk, file names) and our reader, on small
// documents; the ZIP side of reading on hand-built archives.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { docxParts, walkDocument, wordFileName, xmlText } from '../../app/studio/word/docx-write.js';
import { wordmlToHtml, wordToManuscript, wordParts, WordReadError } from '../../app/studio/word/docx-read.js';
import { fillSummary, msBlank, linkProblem } from '../../app/studio/word/word-text.js';
import { sanitizeManuscript } from '../../app/studio/core/sanitize.js';
import { zipStore, crc32 } from '../../app/library/core/files.js';
import { deflateRawSync } from 'node:zlib';

const { window } = new JSDOM('');
const P = window.DOMParser;
const body = (html) => new P().parseFromString(html, 'text/html').body;
const A4 = { w: 8.268, h: 11.693, margin: 1, fs: 12, fontName: 'Georgia' };
const WHEN = Date.UTC(2026, 2, 2, 9, 30, 15, 640);

// One paragraph as "Style|lvl/id|text" for compact tables.
const show = (p) => (p.page ? 'PAGE' : `${p.style || ''}|${p.num ? `${p.num.lvl}/${p.num.id}` : ''}|${p.runs.map((r) => (r.br ? '⏎' : r.t)).join('')}`);

test('the parts come in order, each with its declaration and exact relationships and types', () => {
  const parts = docxParts({ body: body('<h1>Grace</h1><p>Hi</p>'), title: 'Grace & <Peace>', when: WHEN, page: A4 });
  assert.deepEqual(parts.map((p) => p.name), ['[Content_Types].xml', '_rels/.rels', 'docProps/core.xml', 'word/document.xml',
    'word/_rels/document.xml.rels', 'word/styles.xml', 'word/numbering.xml']);
  for (const p of parts) assert.ok(p.text.startsWith('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'), p.name);
  const [ct, rels, core, doc, drels] = parts.map((p) => p.text);
  assert.match(ct, /<Default Extension="rels" ContentType="application\/vnd.openxmlformats-package.relationships\+xml"\/>/);
  assert.match(ct, /<Override PartName="\/word\/numbering.xml" ContentType="application\/vnd.openxmlformats-officedocument.wordprocessingml.numbering\+xml"\/>/);
  assert.match(rels, /Id="rId1" Type="http:\/\/schemas.openxmlformats.org\/officeDocument\/2006\/relationships\/officeDocument" Target="word\/document.xml"/);
  assert.match(rels, /Id="rId2" Type="http:\/\/schemas.openxmlformats.org\/package\/2006\/relationships\/metadata\/core-properties" Target="docProps\/core.xml"/);
  assert.match(drels, /Id="rId1" Type="[^"]+\/styles" Target="styles.xml".*Id="rId2" Type="[^"]+\/numbering" Target="numbering.xml"/);
  assert.match(core, /<dc:title>Grace &amp; &lt;Peace&gt;<\/dc:title>/);
  assert.match(core, /<dcterms:created xsi:type="dcterms:W3CDTF">2026-03-02T09:30:15Z<\/dcterms:created><dcterms:modified xsi:type="dcterms:W3CDTF">2026-03-02T09:30:15Z</);
  assert.match(doc, /^[^]*<w:document xmlns:w="http:\/\/schemas.openxmlformats.org\/wordprocessingml\/2006\/main"><w:body>/);
  assert.ok(!/xmlns:(?!w=)/.test(doc), 'only the w namespace is declared');
});

test('section properties follow the page setup', () => {
  const cases = [
    [A4, 'w:w="11906" w:h="16838"', 'w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"'],
    [{ ...A4, w: 8.5, h: 11, margin: 0.5 }, 'w:w="12240" w:h="15840"', 'w:top="720" w:right="720" w:bottom="720" w:left="720"'],
  ];
  for (const [page, size, margins] of cases) {
    const doc = docxParts({ body: body('<p>x</p>'), title: 't', when: WHEN, page })[3].text;
    assert.ok(doc.endsWith(`<w:sectPr><w:pgSz ${size}/><w:pgMar ${margins} w:header="720" w:footer="720" w:gutter="0"/></w:sectPr></w:body></w:document>`));
  }
});

test('styles carry the font, sizes from the base size, and elements in schema order', () => {
  const styles = docxParts({ body: body(''), title: 't', when: WHEN, page: { ...A4, fs: 9, fontName: 'Arial' } })[5].text;
  assert.match(styles, /<w:rFonts w:ascii="Arial" w:hAnsi="Arial" w:eastAsia="Arial" w:cs="Arial"\/><w:sz w:val="18"\/><w:szCs w:val="18"\/><w:lang w:val="en-US" w:eastAsia="en-US" w:bidi="ar-SA"\/>/);
  assert.match(styles, /<w:spacing w:after="160" w:line="276" w:lineRule="auto"\/>/);
  const ids = [...styles.matchAll(/w:styleId="([^"]+)"/g)].map((m) => m[1]);
  assert.deepEqual(ids, ['Normal', 'Title', 'Heading1', 'Heading2', 'Heading3', 'Quote', 'Passage', 'Meta', 'ListParagraph']);
  const style = (id) => styles.match(new RegExp(`<w:style [^>]*w:styleId="${id}">(.*?)</w:style>`))[1];
  assert.equal(style('Title'), '<w:name w:val="Title"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/><w:pPr><w:spacing w:after="120"/></w:pPr><w:rPr><w:b/><w:sz w:val="42"/><w:szCs w:val="42"/></w:rPr>');
  assert.match(style('Heading3'), /<w:keepNext\/><w:spacing w:before="160" w:after="60"\/><w:outlineLvl w:val="2"\/>.*<w:b\/><w:i\/><w:sz w:val="20"\/>/);
  // max(8, 9 - 2) = 8 points
  assert.match(style('Meta'), /<w:name w:val="Sermon Meta"\/>.*<w:color w:val="666666"\/><w:sz w:val="16"\/>/);
  assert.match(style('ListParagraph'), /<w:spacing w:after="60"\/><w:ind w:left="720"\/><w:contextualSpacing\/>/);
});

test('the paragraph walk styles blocks by where they stand', () => {
  const cases = [
    ['title and section heading outside the manuscript', '<h1>T</h1><h2 class="doc-sec">Outline</h2><h3>1. Lost</h3><h4>Field</h4>',
      ['Title||T', 'Heading1||Outline', 'Heading2||1. Lost', 'Heading3||Field']],
    ['headings inside the manuscript', '<div class="doc-ms"><h2>Intro</h2><h3>Sub</h3></div>', ['Heading2||Intro', 'Heading3||Sub']],
    ['passage, refs, meta and source lines', '<p class="doc-passage">Luke 15</p><p class="doc-refs">v4</p><p class="doc-meta">M</p><p class="doc-src">S</p>',
      ['Passage||Luke 15', 'Passage||v4', 'Meta||M', 'Meta||S']],
    ['quotation paragraphs and loose text in it', '<blockquote><p>a</p>b <em>c</em></blockquote>', ['Quote||a', 'Quote||b c']],
    ['loose inline text gathered into one paragraph', 'x <b>y</b><p>z</p>', ['||x y', '||z']],
    ['blank paragraphs dropped, a lone break kept', '<p> </p><p></p><p><br></p>', ['||⏎']],
    ['page break between paragraphs', '<p>a</p><div class="pgbrk"></div><p>b</p>', ['||a', 'PAGE', '||b']],
    ['line breaks in text become spaces', '<p>one\ntwo</p>', ['||one two']],
    ['table cells walked as blocks', '<table><tr><td><p>c1</p></td><td>c2</td></tr></table>', ['||c1', '||c2']],
  ];
  for (const [name, html, want] of cases) assert.deepEqual(walkDocument(body(html)).paras.map(show), want, name);
});

test('each list gets its own instance and level; lettered lists use abstract 2', () => {
  const { paras, lists } = walkDocument(body('<ol><li>a<ol type="a"><li>x</li><li>y<ul><li>z</li></ul></li></ol></li><li>b</li></ol><ul><li>u</li></ul><ol><li>n</li></ol>'));
  assert.deepEqual(paras.map(show), ['ListParagraph|0/1|a', 'ListParagraph|1/2|x', 'ListParagraph|1/2|y', 'ListParagraph|2/3|z',
    'ListParagraph|0/1|b', 'ListParagraph|0/4|u', 'ListParagraph|0/5|n']);
  assert.deepEqual(lists.map((l) => [l.id, l.abs, l.lvl]), [[1, 1, 0], [2, 2, 1], [3, 0, 2], [4, 0, 0], [5, 1, 0]]);
  const num = docxParts({ body: body('<ol><li>a<ol type="a"><li>x</li></ol></li></ol><ul><li>u</li></ul>'), title: 't', when: WHEN, page: A4 })[6].text;
  assert.equal((num.match(/<w:abstractNum /g) || []).length, 3);
  assert.match(num, /<w:num w:numId="1"><w:abstractNumId w:val="1"\/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="1"\/><\/w:lvlOverride><\/w:num>/);
  assert.match(num, /<w:num w:numId="2"><w:abstractNumId w:val="2"\/><w:lvlOverride w:ilvl="1"><w:startOverride w:val="1"\/>/);
  assert.match(num, /<w:num w:numId="3"><w:abstractNumId w:val="0"\/><\/w:num>/);
  assert.match(num, /<w:abstractNum w:abstractNumId="2">.*?<w:lvl w:ilvl="0"><w:start w:val="1"\/><w:numFmt w:val="lowerLetter"\/><w:lvlText w:val="%1."\/>/);
  assert.match(num, /<w:abstractNum w:abstractNumId="1">.*?<w:lvl w:ilvl="4"><w:start w:val="1"\/><w:numFmt w:val="lowerLetter"\/><w:lvlText w:val="%5."\/><w:lvlJc w:val="left"\/><w:pPr><w:ind w:left="3600" w:hanging="360"\/>/);
  assert.match(num, /<w:lvl w:ilvl="8"><w:start w:val="1"\/><w:numFmt w:val="bullet"\/><w:lvlText w:val="•"\/><w:lvlJc w:val="left"\/><w:pPr><w:ind w:left="6480" w:hanging="360"\/><\/w:pPr><w:rPr><w:rFonts w:ascii="Arial" w:hAnsi="Arial" w:cs="Arial" w:hint="default"\/>/);
});

test('runs: formatting in order, breaks, control characters removed, XML escaped', () => {
  const doc = docxParts({ body: body('<p>a<u><em><strong>b</strong></em></u><br>"c"\u0001\u000b&lt;d&gt; &amp;\u0009</p>'), title: 't', when: WHEN, page: A4 })[3].text;
  assert.match(doc, /<w:p><w:r><w:t xml:space="preserve">a<\/w:t><\/w:r><w:r><w:rPr><w:b\/><w:i\/><w:u w:val="single"\/><\/w:rPr><w:t xml:space="preserve">b<\/w:t><\/w:r><w:r><w:br\/><\/w:r><w:r><w:t xml:space="preserve">&quot;c&quot;&lt;d&gt; &amp;\t<\/w:t><\/w:r><\/w:p>/);
  assert.equal(xmlText('\u0000\u0008\u000c\u000e\u001fx\n'), 'x\n');
  // Exports end with a manuscript heading, a numbered list and a quotation.
  const ms = docxParts({ body: body('<div class="doc-ms"><h2>H</h2><ol><li>one</li></ol><blockquote><p>q</p></blockquote></div>'), title: 't', when: WHEN, page: A4 })[3].text;
  assert.match(ms, /<w:pStyle w:val="Heading2"\/>.*<w:pStyle w:val="ListParagraph"\/><w:numPr><w:ilvl w:val="0"\/><w:numId w:val="1"\/><\/w:numPr>.*<w:pStyle w:val="Quote"\/>/);
});

test('file names', () => {
  const cases = [
    ['Grace: Part 1, Luke 15', '2 March 2026', 'Grace Part 1 Luke 15 - 2 March 2026.docx'],
    ['   ', '2 March 2026', 'Untitled sermon - 2 March 2026.docx'],
    ['a/b\\c*d?e"f<g>h|i\u0007j', '1 May 2026', 'abcdefghij - 1 May 2026.docx'],
    ['Runs  of   spaces', 'x', 'Runs of spaces - x.docx'],
    ['x'.repeat(130), 'd', `${'x'.repeat(120)} - d.docx`],
  ];
  for (const [title, date, want] of cases) assert.equal(wordFileName(title, date), want, title);
});

// ---- the reader ---------------------------------------------------------------------------

const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"';
const docXml = (inner) => `<?xml version="1.0"?><w:document ${W}><w:body>${inner}</w:body></w:document>`;
const p = (inner, ppr = '') => `<w:p>${ppr ? `<w:pPr>${ppr}</w:pPr>` : ''}${inner}</w:p>`;
const r = (text, rpr = '') => `<w:r>${rpr ? `<w:rPr>${rpr}</w:rPr>` : ''}<w:t xml:space="preserve">${text}</w:t></w:r>`;
const st = (id) => `<w:pStyle w:val="${id}"/>`;
const num = (id) => `<w:numPr><w:ilvl w:val="0"/><w:numId w:val="${id}"/></w:numPr>`;
const NUMBERING = `<w:numbering ${W}><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>`
  + '<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>'
  + '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num><w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num></w:numbering>';

test('the reader turns WordprocessingML into manuscript HTML', () => {
  const cases = [
    ['Heading1 with bold loses the bold', p(r('Big', '<w:b/>'), st('Heading1')), '<h2>Big</h2>'],
    ['Title and "heading 1" are headings', p(r('T'), st('Title')) + p(r('U'), st('heading 1')), '<h2>T</h2><h2>U</h2>'],
    ['Heading4 and Subtitle are subheadings', p(r('S', '<w:b/>'), st('Heading4')) + p(r('V'), st('Subtitle')), '<h3>S</h3><h3>V</h3>'],
    ['Quote and IntenseQuote are quotations', p(r('q'), st('Quote')) + p(r('i'), st('IntenseQuote')), '<blockquote><p>q</p></blockquote><blockquote><p>i</p></blockquote>'],
    ['bullets then numbers are two lists', [1, 1, 2, 2].map((n, k) => p(r(`i${k}`), num(n))).join(''), '<ul><li>i0</li><li>i1</li></ul><ol><li>i2</li><li>i3</li></ol>'],
    ['an unknown instance is a bulleted item', p(r('x'), num(9)), '<ul><li>x</li></ul>'],
    ['numId 0 is no list', p(r('x'), num(0)), '<p>x</p>'],
    ['a page break inside a paragraph splits it', p(`${r('a')}<w:r><w:br w:type="page"/></w:r>${r('b')}`), '<p>a</p><div class="pgbrk"></div><p>b</p>'],
    ['page break before', p(r('a')) + p(r('b'), '<w:pageBreakBefore/>'), '<p>a</p><div class="pgbrk"></div><p>b</p>'],
    ['a tab-only paragraph is nothing', p('<w:r><w:tab/></w:r>'), ''],
    ['tab, no-break hyphen and line break', p(`${r('a')}<w:r><w:tab/><w:t>b</w:t><w:noBreakHyphen/><w:br/><w:t>c</w:t></w:r>`), '<p>a &nbsp; b-<br>c</p>'],
    ['table cells in reading order', `<w:tbl><w:tr><w:tc>${p(r('c1'))}</w:tc><w:tc>${p(r('c2'))}</w:tc></w:tr></w:tbl>`, '<p>c1</p><p>c2</p>'],
    ['toggles: val 0, false and off are off', p(r('a', '<w:b w:val="0"/>') + r('b', '<w:i w:val="false"/>') + r('c', '<w:b w:val="1"/><w:i/>')), '<p>ab<strong><em>c</em></strong></p>'],
    ['runs through links, fields, insertions and content controls; deletions skipped',
      p(`<w:hyperlink>${r('h')}</w:hyperlink><w:ins>${r('i')}</w:ins><w:del><w:r><w:delText>d</w:delText></w:r></w:del><w:fldSimple>${r('f')}</w:fldSimple><w:sdt><w:sdtContent>${r('s')}</w:sdtContent></w:sdt>`),
      '<p>hifs</p>'],
    ['body-level content controls read through', `<w:sdt><w:sdtContent>${p(r('in'))}</w:sdtContent></w:sdt>`, '<p>in</p>'],
    ['text is escaped', p(r('&lt;script&gt;x&amp;')), '<p>&lt;script&gt;x&amp;</p>'],
  ];
  for (const [name, inner, want] of cases) assert.equal(wordmlToHtml(docXml(inner), NUMBERING, P), want, name);
});

test('the reader refuses what is not a document, and its output goes through the sanitiser', () => {
  for (const bad of ['<w:document', `<w:document ${W}></w:document>`, '<x/>']) {
    assert.throws(() => wordmlToHtml(bad, '', P), WordReadError);
  }
  // Damaged numbering counts as none.
  assert.equal(wordmlToHtml(docXml(p(r('x'), num(2))), '<broken', P), '<ul><li>x</li></ul>');
  const html = wordToManuscript(docXml(p(r('<b onclick=x>y</b>'.replace(/</g, '&lt;').replace(/>/g, '&gt;')))), '', { Parser: P, clean: (h) => sanitizeManuscript(h, P) });
  assert.equal(html, '<p>&lt;b onclick=x&gt;y&lt;/b&gt;</p>');
});

test('what we write reads back as the same manuscript', () => {
  const ms = '<h2>Lost and found</h2><p>The <strong>shepherd</strong> <em>goes</em>.</p><ul><li>one</li><li>two</li></ul><ol><li>first</li></ol><blockquote><p>Rejoice</p></blockquote><div class="pgbrk"></div><p>After</p>';
  const parts = docxParts({ body: body(`<div class="doc-ms">${ms}</div>`), title: 't', when: WHEN, page: A4 });
  const back = wordToManuscript(parts[3].text, parts[6].text, { Parser: P, clean: (h) => sanitizeManuscript(h, P) });
  assert.equal(back, sanitizeManuscript(ms.replace('<h2>Lost and found</h2>', '<h3>Lost and found</h3>'), P));
});

// ---- reading the ZIP -------------------------------------------------------------------

function deflated(name, text, patch = {}) {
  const data = new TextEncoder().encode(text);
  const comp = deflateRawSync(data);
  const zip = zipStore([{ name, data: comp }]);
  const dv = new DataView(zip.buffer);
  const cen = zip.length - 22 - 46 - name.length;
  for (const at of [8, cen + 10]) dv.setUint16(at, patch.method ?? 8, true);
  for (const at of [14, cen + 16]) dv.setUint32(at, patch.crc ?? crc32(data), true);
  for (const at of [22, cen + 24]) dv.setUint32(at, patch.usize ?? data.length, true);
  if (patch.flags) for (const at of [6, cen + 8]) dv.setUint16(at, dv.getUint16(at, true) | patch.flags, true);
  return zip;
}

test('Word files that are damaged, locked or strange are refused before any text is read', async () => {
  const doc = docXml(p(r('hello')));
  assert.deepEqual(await wordParts(zipStore([{ name: 'word/document.xml', text: doc }])), { doc, num: '' });
  assert.equal((await wordParts(deflated('word/document.xml', doc))).doc, doc);
  assert.equal(await wordParts(zipStore([{ name: 'other.xml', text: doc }])), null, 'no document part');
  const bomb = deflated('word/document.xml', ' '.repeat(70 * 1024 * 1024), { usize: 70 * 1024 * 1024 });
  const cases = [
    ['deflate bomb over 64 MB', bomb, /too large/],
    ['wrong CRC', deflated('word/document.xml', doc, { crc: 1 }), /checksum/],
    ['password flag', deflated('word/document.xml', doc, { flags: 1 }), /password/],
    ['method 12', deflated('word/document.xml', doc, { method: 12 }), /compression method \(12\)/],
    ['a liar about its size', deflated('word/document.xml', doc, { usize: 3 }), /larger than it says/],
    ['not a ZIP', new TextEncoder().encode('plain text'), /not a .zip/],
  ];
  for (const [name, bytes, want] of cases) await assert.rejects(wordParts(bytes), want, name);
});

test('bulk fill summary and the small checks', () => {
  const cases = [
    [{ done: 0 }, '0 manuscripts filled from Word files.'],
    [{ done: 1, had: 2, missing: 1, unclear: 1, noText: 1, bad: 3, none: 4 },
      '1 manuscript filled from Word files; 2 already had text (left as they are); 1 file not found in your sermon folder; 1 file name is in more than one folder (choose it yourself); 1 Word file had no text; 3 could not be read (not .docx or damaged); 4 with no Local file path.'],
    [{ done: 2, missing: 2, noText: 2, unclear: 2 },
      '2 manuscripts filled from Word files; 2 files not found in your sermon folder; 2 file names are in more than one folder (choose them yourself); 2 Word files had no text.'],
  ];
  for (const [c, want] of cases) assert.equal(fillSummary(c), want);
  assert.ok(msBlank('<p>&nbsp; \u00a0</p><p><br></p>'));
  assert.ok(!msBlank('<p>x</p>'));
  assert.deepEqual(['', ' C:\\a.doc ', 'C:\\a.pdf', 'C:\\a.DOCX'].map(linkProblem).map((m) => m.slice(0, 12)),
    ['This sermon ', 'That is an o', 'The linked f', '']);
});
