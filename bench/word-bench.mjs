// Word files: export and import of a 20,000-word manuscript beside the floor of
// packing the same parts and parsing the same document part; titles of 2,000 .docx
// files read from a folder beside the floor of listing it. Prints figures; never fails.
import { mkdtempSync, mkdirSync, writeFileSync, readdirSync, openAsBlob, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { JSDOM } from 'jsdom';
import { docxParts, docxBytes } from '../app/studio/word/docx-write.js';
import { wordParts, wordToManuscript } from '../app/studio/word/docx-read.js';
import { sanitizeManuscript } from '../app/studio/core/sanitize.js';
import { zipStore, openZip } from '../app/library/core/files.js';
import { coreTitle, isWordFile } from '../app/library/autoloader/autoloader-core.js';
import { manuscript } from './studio-text.mjs';

const { window } = new JSDOM('');
const P = window.DOMParser;
const clean = (h) => sanitizeManuscript(h, P);
const PAGE = { w: 8.268, h: 11.693, margin: 1, fs: 12, fontName: 'Georgia' };
const FILES = 2000;

async function time(fn, runs = 5) {
  const t = [];
  let out;
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    out = await fn();
    t.push(performance.now() - t0);
  }
  t.sort((a, b) => a - b);
  return { ms: t[Math.floor(runs / 2)], out };
}
const show = (name, ours, floor) => console.log(`${name}: ${ours.ms.toFixed(1)} ms (floor ${floor.ms.toFixed(1)} ms, ${(ours.ms / floor.ms).toFixed(1)}x)`);

const body = new P().parseFromString(`<h1>Bench</h1><div class="doc-ms">${manuscript()}</div>`, 'text/html').body;
const args = { body, title: 'Bench', when: Date.UTC(2026, 2, 2), page: PAGE };

// Export: walk and write the parts, then pack; the floor packs parts already written.
const parts = docxParts(args);
const bytes = docxBytes(args);
const floorPack = await time(() => zipStore(parts, new Date(args.when)));
if (floorPack.out.length !== bytes.length) console.log('peer failed: packing the same parts gave other bytes');
else show('export 20,000 words', await time(() => docxBytes(args)), floorPack);

// Import: the whole reader with the sanitiser; the floor only parses the document part.
const text = (await wordParts(bytes)).doc;
const floorParse = await time(() => new P().parseFromString(text, 'application/xml').getElementsByTagName('w:p').length);
const ours = await time(async () => {
  const got = await wordParts(bytes);
  return wordToManuscript(got.doc, got.num, { Parser: P, clean });
});
const paras = (ours.out.match(/<(p|h2|h3|li)>/g) || []).length;
if (paras !== floorParse.out) console.log(`peer failed: the floor found ${floorParse.out} paragraphs, we ${paras}`);
else show('import 20,000 words', ours, floorParse);

// Titles of a folder of .docx files.
const dir = mkdtempSync(join(tmpdir(), 'vq-word-bench-'));
try {
  const folder = join(dir, 'Sermons');
  mkdirSync(folder);
  const core = (i) => `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<cp:coreProperties><dc:title>Sermon ${i}</dc:title></cp:coreProperties>`;
  // Sermon-sized files: a page or two of text each.
  const small = docxParts({ ...args, body: new P().parseFromString(`<p>${'grace and mercy '.repeat(400)}</p>`, 'text/html').body });
  for (let i = 0; i < FILES; i++) {
    writeFileSync(join(folder, `s${i}.docx`), zipStore([...small.filter((p) => p.name !== 'docProps/core.xml'), { name: 'docProps/core.xml', text: core(i) }]));
  }
  const floor = await time(() => readdirSync(folder).filter(isWordFile).length, 3);
  const titles = await time(async () => {
    const out = [];
    for (const name of readdirSync(folder)) {
      if (!isWordFile(name)) continue;
      const zip = await openZip(await openAsBlob(join(folder, name)), { entryLimit: 1024 * 1024 });
      out.push(coreTitle(await zip.text('docProps/core.xml')));
    }
    return out.length === FILES && out.every((t) => /^Sermon \d+$/.test(t)) ? out.length : -1;
  }, 3);
  if (titles.out !== floor.out) console.log(`peer failed: listing found ${floor.out} files, titles read ${titles.out}`);
  else show(`titles of ${FILES} .docx files`, titles, floor);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
