// Word files against real readers: what we write passes unzip, Python's zipfile and
// XML parser and LibreOffice (as text, line by line); LibreOffice's own .docx files,
// made here from a flat text document, and its re-save of ours, read back with our reader.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { JSDOM } from 'jsdom';
import { docxBytes, walkDocument } from '../../app/studio/word/docx-write.js';
import { wordParts, wordToManuscript } from '../../app/studio/word/docx-read.js';
import { sanitizeManuscript } from '../../app/studio/core/sanitize.js';
import { buildDocument, defaultPrintOpts } from '../../app/studio/pages/document.js';
import { normStudio } from '../../app/studio/core/record.js';

const { window } = new JSDOM('');
const P = window.DOMParser;
const clean = (h) => sanitizeManuscript(h, P);
const read = async (bytes) => {
  const parts = await wordParts(bytes);
  return wordToManuscript(parts.doc, parts.num, { Parser: P, clean });
};

const MS = '<h2>Lost and found</h2><p>The <strong>shepherd</strong> leaves the <em>ninety-nine</em> &amp; goes.</p>'
  + '<ul><li>one sheep</li><li>one coin</li></ul><ol><li>first son</li><li>second son</li></ol>'
  + '<blockquote><p>Rejoice with me</p></blockquote><div class="pgbrk"></div><p>After the break</p>';
const REC = normStudio({
  d: { type: 'Expository', created: '2026-03-02', central: 'Grace finds us' },
  o: { intro: 'Begin', points: [{ t: 'Lost', refs: 'Luke 15:4', subs: [{ t: 'sheep' }, { t: 'coin' }] }], conclusion: 'Come home' },
  ms: MS,
});

// Our export of a small sermon, on Letter paper with narrow margins, in 14 points.
function exported() {
  const html = buildDocument({ title: 'Grace: Part 1, Luke 15', scr: 'Luke 15:1-10', rec: REC, opts: defaultPrintOpts(), ms: clean(MS) });
  const body = new P().parseFromString(html, 'text/html').body;
  const page = { w: 8.5, h: 11, margin: 0.5, fs: 14, fontName: 'Georgia' };
  return { body, bytes: docxBytes({ body, title: 'Grace: Part 1, Luke 15', when: Date.UTC(2026, 2, 2, 12), page }) };
}

// Headings, Quote and Intense Quote, bullets then numbers, a table, a tab-only
// paragraph and a page break, as LibreOffice's flat text document.
const FODT = `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
<style:style style:name="Quote" style:display-name="Quote" style:family="paragraph"/>
<style:style style:name="Intense_20_Quote" style:display-name="Intense Quote" style:family="paragraph"/>
</office:styles>
<office:automatic-styles>
<style:style style:name="PB" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style>
<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="I" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>
<text:list-style style:name="LB"><text:list-level-style-bullet text:level="1" text:bullet-char="•"/></text:list-style>
<text:list-style style:name="LN"><text:list-level-style-number text:level="1" style:num-format="1"/></text:list-style>
</office:automatic-styles>
<office:body><office:text>
<text:h text:outline-level="1">Main heading</text:h>
<text:h text:outline-level="2">Second heading</text:h>
<text:p>Plain <text:span text:style-name="B">bold</text:span> and <text:span text:style-name="I">italic</text:span>.</text:p>
<text:p text:style-name="Quote">A quotation.</text:p>
<text:p text:style-name="Intense_20_Quote">An intense one.</text:p>
<text:list text:style-name="LB"><text:list-item><text:p>bullet one</text:p></text:list-item><text:list-item><text:p>bullet two</text:p></text:list-item></text:list>
<text:list text:style-name="LN"><text:list-item><text:p>number one</text:p></text:list-item><text:list-item><text:p>number two</text:p></text:list-item></text:list>
<table:table table:name="T"><table:table-column table:number-columns-repeated="2"/><table:table-row><table:table-cell><text:p>cell a</text:p></table:table-cell><table:table-cell><text:p>cell b</text:p></table:table-cell></table:table-row></table:table>
<text:p><text:tab/></text:p>
<text:p text:style-name="PB">After the break.</text:p>
</office:text></office:body></office:document>
`;

const PY_CHECK = `
import sys, zipfile, xml.dom.minidom as m
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
print('|'.join(z.namelist()))
for n in z.namelist():
    data = z.read(n)
    assert data.startswith(b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\\n'), n
    m.parseString(data)
d = m.parseString(z.read('word/document.xml'))
sz = d.getElementsByTagName('w:pgSz')[0]
mar = d.getElementsByTagName('w:pgMar')[0]
print(sz.getAttribute('w:w'), sz.getAttribute('w:h'), mar.getAttribute('w:top'), mar.getAttribute('w:left'), mar.getAttribute('w:header'))
`;

test('LibreOffice and Python read what we write; LibreOffice files read back', { timeout: 240000 }, async () => {
  const dir = mkdtempSync(join(tmpdir(), 'vq-word-'));
  try {
    const { body, bytes } = exported();
    mkdirSync(join(dir, 'in'));
    const ours = join(dir, 'in', 'ours.docx');
    writeFileSync(ours, bytes);
    writeFileSync(join(dir, 'in', 'fixture.fodt'), FODT);

    execFileSync('unzip', ['-tq', ours]);
    const [names, sect] = execFileSync('python3', ['-c', PY_CHECK, ours], { encoding: 'utf8' }).trim().split('\n');
    assert.equal(names, '[Content_Types].xml|_rels/.rels|docProps/core.xml|word/document.xml|word/_rels/document.xml.rels|word/styles.xml|word/numbering.xml');
    assert.equal(sect, '12240 15840 720 720 720');

    const lo = (args) => execFileSync('soffice', ['--headless', `-env:UserInstallation=file://${dir}/profile`, ...args], { cwd: dir, stdio: 'pipe' });
    // One call makes the fixture and re-saves ours; the second gives our file as text.
    lo(['--convert-to', 'docx:MS Word 2007 XML', '--outdir', join(dir, 'lo'), join(dir, 'in', 'fixture.fodt'), ours]);
    lo(['--convert-to', 'txt:Text (encoded):UTF8', '--outdir', join(dir, 'txt'), ours]);

    // Line by line: LibreOffice's text is ours, with list markers in front of list items.
    const lines = readFileSync(join(dir, 'txt', 'ours.txt'), 'utf8').replace(/^\uFEFF/, '').split(/\r?\n/).map((l) => l.trim()).filter(Boolean);
    const want = walkDocument(body).paras.filter((p) => !p.page).map((p) => p.runs.map((r) => r.t || '').join('').trim());
    assert.equal(lines.length, want.length, lines.join('\n'));
    lines.forEach((l, i) => assert.ok(l.endsWith(want[i]) && /^(|[•·\-–]\s*|\w{1,4}[.)]\s*)$/.test(l.slice(0, l.length - want[i].length)), `${l} / ${want[i]}`));

    // LibreOffice's re-save of our file reads back as our file does.
    assert.equal(await read(readFileSync(join(dir, 'lo', 'ours.docx'))), await read(bytes));

    assert.equal(await read(readFileSync(join(dir, 'lo', 'fixture.docx'))),
      '<h2>Main heading</h2><h3>Second heading</h3><p>Plain <strong>bold</strong> and <em>italic</em>.</p>'
      + '<blockquote><p>A quotation.</p></blockquote><blockquote><p>An intense one.</p></blockquote>'
      + '<ul><li>bullet one</li><li>bullet two</li></ul><ol><li>number one</li><li>number two</li></ol>'
      + '<p>cell a</p><p>cell b</p><div class="pgbrk" contenteditable="false"></div><p>After the break.</p>');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
