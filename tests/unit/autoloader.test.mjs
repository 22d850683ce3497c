// The Auto Loader's rules: paths, Word files and titles, the folder-path vote,
// classification of files against the library, and the plans that apply it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  cleanPath, isFullPath, buildPath, isWordFile, fileTitle, isGenericTitle, coreTitle, votePath, classify, tally,
  previewLines, planApply, applyMessage, planAddAll, addAllMessage, planLinkPaths, linkPathsMessage, readConfig,
  sortFiles, sermonFromFile, cutTitle,
} from '../../app/library/autoloader/autoloader-core.js';

const file = (rel) => {
  const name = rel.split('/').pop();
  return { rel, name, title: fileTitle(name), folder: 'Sermons' };
};
const sermon = (id, title, local = '', auto) => ({ id, title, local, ...(auto ? { auto } : {}) });

test('paths are cleaned, checked and built', () => {
  const full = [['C:\\Sermons', true], ['C:/Sermons', true], ['\\\\server\\share', true], ['/home/p/Sermons', true],
    ['file:///C:/Sermons', true], ['Sermons\\2025', false], ['//server/share', false], ['C:', false], ['', false], ['\\\\', false]];
  for (const [p, want] of full) assert.equal(isFullPath(p), want, p);
  assert.equal(cleanPath('  "C:\\My Sermons"  '), 'C:\\My Sermons');
  assert.equal(cleanPath("'D:/x'"), 'D:/x');
  const built = [
    ['D:/Preaching/', '2025/Easter.docx', 'D:/Preaching/2025/Easter.docx'],
    ['C:\\Sermons', '2025/Easter.docx', 'C:\\Sermons\\2025\\Easter.docx'],
    ['C:\\Sermons\\\\', 'a.docx', 'C:\\Sermons\\a.docx'],
    ['\\\\srv\\share', 'x/y.doc', '\\\\srv\\share\\x\\y.doc'],
    ['/home/p', 'y.docx', '/home/p/y.docx'],
    ['Sermons', 'y.docx', ''],
  ];
  for (const [folder, rel, want] of built) assert.equal(buildPath(folder, rel), want, folder);
});

test('Word files, titles and generic stored titles', () => {
  const files = [['~$Easter.docx', false], ['Easter.DOCX', true], ['old.doc', true], ['notes.txt', false], ['x.docx.bak', false]];
  for (const [n, want] of files) assert.equal(isWordFile(n), want, n);
  assert.equal(fileTitle('  The   Prodigal\tSon .docx'), 'The Prodigal Son');
  const generic = [['Microsoft Word - draft', true], ['untitled 3', true], ['Document', true], ['document12', true],
    ['Doc1', true], ['doc', false], ['Docs of grace', false], ['Grace', false], ['', true]];
  for (const [t, want] of generic) assert.equal(isGenericTitle(t), want, t);
  const core = (inner) => `<?xml version="1.0"?><cp:coreProperties><dc:title${inner}</cp:coreProperties>`;
  const titles = [
    [core('>Grace &amp; Peace &#8212; &#x41;\n  now</dc:title>'), 'Grace & Peace — A now'],
    [core('>Microsoft Word - draft</dc:title>'), ''],
    [core('/>'), ''],
    [core(' xml:lang="en">Lost &lt;sheep&gt;</dc:title>'), 'Lost <sheep>'],
    ['<nothing/>', ''],
  ];
  for (const [xml, want] of titles) assert.equal(coreTitle(xml), want);
  assert.equal(cutTitle('x'.repeat(400)).length, 300);
});

test('files sort by path with numbers as numbers and case ignored', () => {
  const got = sortFiles(['b/10.docx', 'b/9.docx', 'A.docx', 'a2.docx'].map(file)).map((f) => f.rel);
  assert.deepEqual(got, ['A.docx', 'a2.docx', 'b/9.docx', 'b/10.docx']);
});

test('the folder path is worked out by vote from existing links', () => {
  const files = ['2025/Easter.docx', 'Grace.docx', 'Hope.docx'].map(file);
  const cases = [
    ['most links agree', [sermon('1', 'a', 'D:\\Old\\Grace.docx'), sermon('2', 'b', 'C:\\Sermons\\Hope.docx'), sermon('3', 'c', 'c:\\sermons\\2025\\easter.docx')], 'C:\\Sermons'],
    ['a tie goes to the first to reach it', [sermon('1', 'a', 'D:/Old/Grace.docx'), sermon('2', 'b', 'E:/New/Hope.docx')], 'D:/Old'],
    ['a root that is no full path does not count', [sermon('1', 'a', 'Sermons/Grace.docx')], ''],
    ['a link that is only the file name does not count', [sermon('1', 'a', 'Grace.docx')], ''],
    ['no links', [sermon('1', 'a')], ''],
  ];
  for (const [name, sermons, want] of cases) assert.equal(votePath(sermons, files), want, name);
});

test('classification of files against the library', () => {
  const base = { folderName: 'Sermons', folderPath: 'C:\\Sermons' };
  const cases = [
    ['two Grace files and no sermon: one new, one ambiguous', ['a/Grace.docx', 'b/Grace.docx'], [], ['new', 'ambiguous']],
    ['one Grace sermon without a path, path known: link', ['Grace.docx'], [sermon('1', 'Grace')], ['link']],
    ['same, path unknown: needs the path', ['Grace.docx'], [sermon('1', 'Grace')], ['needPath'], { folderPath: '' }],
    ['same title but two files: ambiguous', ['a/Grace.docx', 'b/Grace.docx'], [sermon('1', 'grace ')], ['ambiguous', 'ambiguous']],
    ['two sermons without a path of that title: ambiguous', ['Grace.docx'], [sermon('1', 'Grace'), sermon('2', 'Grace')], ['ambiguous']],
    ['already linked by path (case and slashes ignored)', ['2025/Easter.docx'], [sermon('1', 'Other', 'c:/sermons/2025/EASTER.docx')], ['done']],
    ['a sermon of that title with a path: done', ['Grace.docx'], [sermon('1', 'Grace', 'D:\\x.docx')], ['done']],
    ['source mark without a path: link', ['Hope.docx'], [sermon('1', 'Renamed', '', { folder: 'Sermons', rel: 'Hope.docx' })], ['link']],
    ['source mark of another folder: new', ['Hope.docx'], [sermon('1', 'Renamed', '', { folder: 'Other', rel: 'Hope.docx' })], ['new']],
  ];
  for (const [name, rels, sermons, want, over] of cases) {
    const items = classify({ ...base, ...over, files: rels.map(file), sermons });
    assert.deepEqual(items.map((i) => i.state), want, name);
  }
  const items = classify({ ...base, files: [file('Grace.docx')], sermons: [sermon('1', 'Grace')] });
  assert.deepEqual(previewLines(tally(items)), ['1 match a sermon that has no file path yet — can be linked now']);
  assert.equal(items[0].path, 'C:\\Sermons\\Grace.docx');
  assert.deepEqual(previewLines({ done: 2, link: 1, needPath: 2, ambiguous: 1, new: 3 }), [
    '2 already in your library, with their file path (nothing to do)',
    '3 match a sermon that has no file path yet — can be linked now — 2 of them need the folder path below',
    '3 are new — not in your library yet',
    '1 could match more than one sermon or file — skipped',
  ]);
  assert.deepEqual(previewLines({ done: 0, link: 0, needPath: 1, ambiguous: 0, new: 0 }), ['1 match a sermon that has no file path yet — need the folder path below']);
});

test('applying the preview links and adds without doubling a sermon', () => {
  const lib = [sermon('1', 'Grace'), sermon('2', 'Hope')];
  const items = classify({ folderName: 'Sermons', folderPath: 'C:\\S', files: ['Grace.docx', 'Joy.docx', 'Peace.docx'].map(file), sermons: lib });
  lib.push(sermon('3', 'Peace')); // added meanwhile
  const plan = planApply(items, lib, true);
  assert.deepEqual(plan.links.map(([s, p]) => [s.id, p]), [['1', 'C:\\S\\Grace.docx']]);
  assert.deepEqual(plan.adds.map((a) => a.rel), ['Joy.docx']);
  assert.equal(plan.skipped, 1);
  assert.deepEqual(planApply(items, lib, false).adds, []);
  const made = sermonFromFile((title) => ({ title, desc: '' }), plan.adds[0], 5);
  assert.deepEqual(made, { title: 'Joy', desc: '', local: 'C:\\S\\Joy.docx', auto: { folder: 'Sermons', rel: 'Joy.docx' }, updated: 5 });
  const msgs = [
    [{ linked: 0, added: 0, skipped: 0 }, 'Nothing needed changing.'],
    [{ linked: 1, added: 1, skipped: 0 }, 'Linked 1 sermon to their files. Added 1 new sermon.'],
    [{ linked: 2, added: 0, skipped: 3 }, 'Linked 2 sermons to their files. No sermons were added. 3 skipped (already handled).'],
    [{ linked: 0, added: 2, skipped: 0, addedNoPath: true }, 'Added 2 new sermons. No folder path was entered, so the new sermons are not linked to their files yet. Enter the path in step 1 and scan again.'],
  ];
  for (const [c, want] of msgs) assert.equal(applyMessage(c), want);
});

test('adding at once and linking paths', () => {
  const lib = [sermon('1', 'Old', '', { folder: 'Sermons', rel: 'a/Old.docx' }), sermon('2', 'Grace', 'C:\\S\\Grace.docx'), sermon('3', 'Hope')];
  const files = ['a/Old.docx', 'Grace.docx', 'Hope.docx', 'New.docx'].map(file);
  const all = planAddAll({ files, sermons: lib, folderName: 'Sermons', folderPath: 'C:\\S' });
  assert.deepEqual(all.links.map(([s, p]) => [s.id, p]), [['1', 'C:\\S\\a\\Old.docx']]);
  assert.deepEqual(all.adds.map((a) => a.path), ['C:\\S\\New.docx']);
  assert.equal(all.skipped, 3);
  assert.equal(addAllMessage({ found: 4, added: 1, skipped: 3, linked: 1, noPath: false }),
    'Found 4 Word files. Added 1 new sermon, skipped 3 already in your library, linked 1 to their files.');
  assert.match(addAllMessage({ found: 1, added: 1, skipped: 0, linked: 0, noPath: true }), /^Found 1 Word file\. Added 1 new sermon, skipped 0 already in your library\. No folder path was entered/);

  const lp = planLinkPaths({
    files: ['a/Grace.docx', 'b/Grace.docx', 'Hope.docx', 'x/Mark.docx'].map(file), folderName: 'Sermons', folderPath: 'C:\\S',
    sermons: [sermon('1', 'Grace'), sermon('2', 'Hope'), sermon('3', 'Faith'), sermon('4', 'Done', 'C:\\S\\Hope.docx'), sermon('5', 'Whatever', '', { folder: 'Sermons', rel: 'x/Mark.docx' })],
  });
  assert.deepEqual(lp.links.map(([s, p]) => [s.id, p]), [['5', 'C:\\S\\x\\Mark.docx']]);
  assert.equal(linkPathsMessage(lp), 'Linked 1 sermon to their files. 1 already had a path, 1 had no matching file name, 2 matched more than one file (skipped). No sermons were added.');
});

test('the settings record is read field by field', () => {
  assert.deepEqual(readConfig('{"path":"C:\\\\S","name":"S","sub":false,"meta":true,"last":5}'), { path: 'C:\\S', name: 'S', sub: false, meta: true, last: 5 });
  for (const bad of [null, 'nope', '[]', '{"path":3,"sub":"no","meta":"yes","last":"x"}']) {
    assert.deepEqual(readConfig(bad), { path: '', name: '', sub: true, meta: false, last: 0 }, String(bad));
  }
});
