import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import {
  compilePack, tr, splitText, validPack, trSummary, cleanListed, mergeListed, listRows, matchesSearch, sortName,
  nameFromBrowser, newerListed, BUILTIN, fold,
} from '../../app/shell/lang/lang-core.js';
import { cleanHelp, cleanHelpHtml } from '../../app/shell/lang/help-clean.js';

const pack = (strings, meta = {}) => ({ meta: { code: 'de', name: 'Deutsch', version: 1, ...meta }, strings });

const DE = compilePack(pack({
  Save: 'Speichern',
  Cancel: 'Abbrechen',
  sermons: 'Predigten',
  '{n} sermons': '{n} Predigten',
  '{n} of {total} done': '{n} von {total} erledigt',
  'Last checked: {d}': 'Zuletzt geprüft: {d}',
  'Remove {lang} from this device?': '{lang} von diesem Gerät entfernen?',
  'Preached at {place}': 'Gepredigt in {place}',
  'Home church': 'Heimatgemeinde',
  '{m} left': 'noch {m}',
  '@Search {what}': '{what} suchen',
  '#Status: {s}': 'Zustand: {s}',
  Search: 'Suchen',
  'Pick a language': 'Sprache wählen',
  'Downloaded languages work offline': 'Geladene Sprachen gehen offline',
  'No backup made yet.': 'Noch keine Sicherung.',
  'Open the file': 'Datei öffnen',
  'Price ($5) for {n} (x+y)*': 'Preis ($5) für {n} (x+y)*',
  '[a-z]+ {x}': 'Regex {x}',
  'Save and close': 'Speichern und schließen',
  ',': '،',
}));

test('tr: the table of cases', () => {
  const cases = [
    // [text, scope, expected, why]
    ['Save', 'text', 'Speichern', 'exact key'],
    ['  Save.', 'text', '  Speichern.', 'spaces kept, the full stop matches the key without it'],
    ['💾 Save ›', 'text', '💾 Speichern ›', 'prefix of symbols and the suffix kept'],
    ['Save  and\n  close', 'text', 'Speichern und schließen', 'runs of white space collapsed'],
    ['“Save', 'text', '“Save', 'an opening quote is part of the core, so no key matches'],
    ['(Save)', 'text', '(Save)', 'a bracket too'],
    ['3 sermons', 'text', '3 Predigten', '{n}: digits kept'],
    ['three sermons', 'text', 'three sermons', '{n} needs digits'],
    ['12 of 40 done', 'text', '12 von 40 erledigt', 'two placeholders'],
    ['Last checked: 4 Dec 2026', 'text', 'Zuletzt geprüft: 4 Dec 2026', '{d}: any text with a digit, copied'],
    ['Last checked: never', 'text', 'Last checked: never', '{d} needs a digit'],
    ['3 days left', 'text', 'noch 3 days', '{m}: begins with a digit'],
    ['a few left', 'text', 'a few left', '{m} must begin with a digit'],
    ['Preached at Home church', 'text', 'Gepredigt in Heimatgemeinde', 'other placeholders are translated'],
    ['Preached at Bethel', 'text', 'Gepredigt in Bethel', '… or copied when there is no translation'],
    ['Search sermons', 'attr', 'Predigten suchen', 'an attribute pattern in its scope'],
    ['Search sermons', 'text', 'Search sermons', 'not outside it'],
    ['Search', 'attr', 'Suchen', 'a plain key in every scope'],
    ['Status: done', 'sum', 'Zustand: done', 'the summary scope'],
    ['Pick a language. Downloaded languages work offline.', 'text', 'Sprache wählen. Geladene Sprachen gehen offline.', 'piece by piece'],
    ['Save, Cancel', 'text', 'Speichern، Abbrechen', "the language's comma"],
    ['Save · Unknown thing', 'text', 'Speichern · Unknown thing', 'one piece translated is enough'],
    ['Unknown, stranger', 'text', 'Unknown, stranger', 'no piece translated: unchanged'],
    ['Price ($5) for 7 (x+y)*', 'text', 'Preis ($5) für 7 (x+y)*', 'regex characters in a key are plain text'],
    ['Price (55) for 7 (xxy)*', 'text', 'Price (55) for 7 (xxy)*', '… so they do not act as a pattern'],
    ['[a-z]+ Save', 'text', 'Regex Speichern', 'brackets in a key'],
    ['abc Save', 'text', 'abc Save', 'a character class in a key matches only itself'],
    ['', 'text', '', 'empty'],
    ['—', 'text', '—', 'no core'],
    ['2026', 'text', '2026', 'digits alone, no key'],
  ];
  for (const [text, scope, want, why] of cases) assert.equal(tr(DE, text, scope), want, why + ': ' + JSON.stringify(text));
  assert.equal(tr(null, 'Save'), 'Save', 'English: no pack');
});

test('tr: long texts are not split into pieces, and nesting stops at two levels', () => {
  const long = 'Save, ' + 'x'.repeat(600);
  assert.equal(tr(DE, long), long);
  // Each level translates its capture again; the third level copies it.
  const c = compilePack(pack({ 'A {x}': 'a({x})' }));
  assert.equal(tr(c, 'A A A A end'), 'a(a(a(A end)))');
});

// Six free placeholders over 1,500 candidate places: a backtracking match would not end.
test('tr: a hostile pattern key on a long text still gives an answer', () => {
  const c = compilePack(pack({ '{a} x {b} x {c} x {q} x {e} x {n} y': 'no' }));
  const text = 'a x '.repeat(700) + 'q y';
  assert.equal(tr(c, text), text);
  assert.equal(tr(c, 'a x '.repeat(700) + '7 y'), 'no');
});

test('splitText keeps the prefix and the suffix apart', () => {
  assert.deepEqual(splitText('• ✓ Done  »'), { prefix: '• ✓ ', core: 'Done', suffix: '  »' });
  assert.deepEqual(splitText('“Quoted”'), { prefix: '', core: '“Quoted”', suffix: '' });
  assert.deepEqual(splitText('⚙️ 3 items'), { prefix: '⚙️ ', core: '3 items', suffix: '' });
});

test('pack checks', () => {
  const ok = pack({ Save: 'Speichern' });
  const cases = [
    [ok, undefined, true],
    [ok, 'de', true],
    [ok, 'fr', false],
    [{ ...ok, meta: { ...ok.meta, code: 'en' } }, undefined, false],
    [{ ...ok, meta: { ...ok.meta, code: 'DE' } }, undefined, false],
    [{ ...ok, meta: { ...ok.meta, code: 'deut' } }, undefined, false],
    [{ ...ok, meta: { ...ok.meta, name: 5 } }, undefined, false],
    [{ ...ok, meta: { ...ok.meta, version: '2' } }, undefined, false],
    [{ meta: ok.meta }, undefined, false],
    [{ ...ok, strings: ['Save'] }, undefined, false],
    [{ ...ok, strings: { Save: 5 } }, undefined, false],
    [{ ...ok, strings: { Save: null } }, undefined, false],
    [{ ...ok, help: 'text' }, undefined, false],
    [{ ...ok, help: ['x'] }, undefined, false],
    [{ ...ok, help: { topics: { start: { title: 1 } } } }, undefined, false],
    [{ ...ok, help: { topics: { start: { title: 'T', html: '<p>x</p>' } }, menu: [['🏠', 'Home', 'Start']] } }, undefined, true],
    [null, undefined, false],
    ['{}', undefined, false],
  ];
  cases.forEach(([p, code, want], i) => assert.equal(validPack(p, code), want, 'case ' + i));
});

test('help HTML keeps a few tags and only links to other topics', () => {
  const { window } = new JSDOM('');
  const P = window.DOMParser;
  const cases = [
    ['<p>Hi <b>there</b></p>', '<p>Hi <b>there</b></p>'],
    ['<p onclick="x()" style="color:red">a</p>', '<p>a</p>'],
    ['<script>alert(1)</script><p>b</p>', '<p>b</p>'],
    ['<img src=x onerror=alert(1)>c', 'c'],
    ['<a href="#sermons">Sermons</a>', '<a href="#sermons" data-go="sermons">Sermons</a>'],
    ['<a data-go="backup">Backup</a>', '<a href="#backup" data-go="backup">Backup</a>'],
    ['<a href="https://example.org/">out</a>', 'out'],
    ['<a href="javascript:alert(1)">js</a>', 'js'],
    ['<a href="#x y">bad</a>', 'bad'],
    ['<div><span>{{go:start|Start}}</span></div>', '{{go:start|Start}}'],
  ];
  for (const [html, want] of cases) assert.equal(cleanHelpHtml(html, P), want, html);
  const help = cleanHelp({ topics: { start: { title: 'T', sub: 'S', html: '<iframe></iframe><p>x</p>' }, 'Bad Id': { title: 'x' } }, noMatch: 'Nada', extra: 'dropped' }, P);
  assert.deepEqual(help, { topics: { start: { title: 'T', sub: 'S', html: '<p>x</p>' } }, noMatch: 'Nada' });
});

test('the to-do summary is translated line by line', () => {
  const c = compilePack(pack({
    '#Subject': 'Betreff', Task: 'Aufgabe', 'To-Do List': 'Aufgabenliste', Status: 'Status', 'In progress': 'In Arbeit',
    'Due date': 'Fällig am', Priority: 'Priorität', High: 'Hoch', 'Details:': 'Einzelheiten:', 'No tasks yet.': 'Noch keine Aufgaben.',
    due: 'fällig', 'High priority': 'Hohe Priorität', '#{n} of {t} done, {p}%': '{n} von {t} erledigt, {p} %', Project: 'Projekt',
  }));
  const text = ['Subject: To-Do List', 'Subject: Task: Call Ann', 'Project: Easter', 'Status: In progress', 'Priority: High',
    'Details:', '[ ] Print notes due 4 May, High priority', '[x] Book hall', 'No tasks yet.', 'Tasks (2 of 5 done, 40%)'].join('\n');
  assert.deepEqual(trSummary(c, text).split('\n'), ['Betreff: Aufgabenliste', 'Betreff: Aufgabe: Call Ann', 'Projekt: Easter',
    'Status: In Arbeit', 'Priorität: Hoch', 'Einzelheiten:', '[ ] Print notes fällig 4 May, Hohe Priorität', '[x] Book hall',
    'Noch keine Aufgaben.', 'Tasks (2 von 5 erledigt, 40 %)']);
  assert.equal(trSummary(null, text), text);
});

test('the language list: merge, rows and folded sorting', () => {
  const list = BUILTIN.map((l) => ({ ...l }));
  const listed = cleanListed({ packs: [
    { code: 'es', name: 'Español', version: 2 }, { code: 'en', name: 'English' }, { code: 'EL', name: 'Greek' },
    { code: 'ko', name: '한국어 (Korean)', version: 1 }, { code: 'nl' }, { code: 'es', name: 'twice' }, 'junk',
  ] });
  assert.deepEqual(listed, [{ code: 'es', name: 'Español', version: 2 }, { code: 'ko', name: '한국어 (Korean)', version: 1 }, { code: 'nl', name: 'nl', version: 0 }]);
  assert.equal(cleanListed({ langs: [] }), null);
  assert.deepEqual(mergeListed(list, listed), ['ko', 'nl']);
  const rows = listRows(list, ['de', 'ar'], listed);
  assert.deepEqual(rows.map((r) => [r.code, r.tag]), [
    ['ar', 'downloaded'], ['de', 'downloaded'], ['en', ''], ['es', 'download'], ['ko', 'download'], ['nl', 'download'],
  ]);
  assert.equal(sortName('Русский (Russian)'), 'russian');
  assert.equal(sortName('Íslenska'), 'islenska');
  assert.equal(fold('Français'), 'francais');
  const ceb = { code: 'ceb', name: 'Cebuano (Bisaya / Visayan)' };
  assert.ok(matchesSearch(ceb, 'visay'));
  assert.ok(matchesSearch({ code: 'tl', name: 'Tagalog' }, 'Filipino'));
  assert.ok(matchesSearch({ code: 'fr', name: 'Français (French)' }, 'franc'));
  assert.ok(matchesSearch({ code: 'fr', name: 'Français (French)' }, 'fr'));
  assert.ok(!matchesSearch({ code: 'fr', name: 'Français (French)' }, 'deutsch'));
  assert.deepEqual(newerListed(new Map([['es', 1], ['ko', 1], ['de', 4]]), listed), ['es']);
});

test('names for added languages come from the browser', () => {
  assert.equal(nameFromBrowser('el'), 'Ελληνικά (Greek)');
  assert.equal(nameFromBrowser('en'), 'English');
  assert.equal(nameFromBrowser('qqq'), 'QQQ');
  assert.equal(nameFromBrowser('el', null), 'EL');
});

test('saved packs fall back to key-value storage, and say when neither store takes them', async () => {
  const { createLangStore } = await import('../../app/shell/lang/lang-store.js');
  const mem = new Map();
  const ls = {
    full: false,
    getItem: (k) => (mem.has(k) ? mem.get(k) : null),
    setItem(k, v) { if (this.full) throw new Error('quota'); mem.set(k, String(v)); },
    removeItem: (k) => mem.delete(k),
    key: (i) => [...mem.keys()][i] ?? null,
    get length() { return mem.size; },
  };
  mem.set('tv_lang_extra', '["ko"]');
  mem.set('tv_lang_boot', '1');
  const store = createLangStore(null, ls);
  const p = pack({ Save: 'Speichern' });
  assert.equal(await store.put('de', p), 'ls');
  assert.deepEqual(await store.get('de'), p);
  assert.deepEqual(await store.codes(), ['de']);
  ls.full = true;
  assert.equal(await store.put('fr', pack({}, { code: 'fr' })), '');
  await store.remove('de');
  assert.equal(await store.get('de'), null);
  assert.deepEqual(await store.codes(), []);
});

test('the pack joiner: fragments in name order, a later one wins, a bad fragment fails', async () => {
  const { joinPack } = await import('../../scripts/join-lang.mjs');
  const { mkdtempSync, writeFileSync, mkdirSync, rmSync } = await import('node:fs');
  const { tmpdir } = await import('node:os');
  const { join } = await import('node:path');
  const dir = join(mkdtempSync(join(tmpdir(), 'vq-join-')), 'es');
  mkdirSync(dir);
  try {
    writeFileSync(join(dir, 'meta.json'), '{"code":"es","name":"Español","dir":"ltr","version":2}');
    writeFileSync(join(dir, 'b.json'), '{"Save":"Salvar","Close":"Cerrar"}');
    writeFileSync(join(dir, 'a.json'), '{"Save":"Guardar","{n} sermons":"{n} sermones"}');
    const p = joinPack(dir);
    assert.deepEqual(p, { meta: { code: 'es', name: 'Español', dir: 'ltr', version: 2 }, strings: { '{n} sermons': '{n} sermones', Save: 'Salvar', Close: 'Cerrar' } });
    assert.equal(validPack(p, 'es'), true);
    for (const bad of ['{"Save":{"x":"y"}}', '["Save"]', '{"Save":3}', '{"Save":']) {
      writeFileSync(join(dir, 'c.json'), bad);
      assert.throws(() => joinPack(dir), /c\.json/, bad);
    }
  } finally {
    rmSync(join(dir, '..'), { recursive: true, force: true });
  }
});

test('the Spanish pack in the repository is a valid pack', async () => {
  const { joinPack } = await import('../../scripts/join-lang.mjs');
  const { fileURLToPath } = await import('node:url');
  const p = joinPack(fileURLToPath(new URL('../../service/lang/es', import.meta.url)));
  assert.equal(validPack(p, 'es'), true);
  const c = compilePack(p);
  assert.equal(tr(c, 'Remove Español from this device? The app will stop updating it. You can download it again later.'),
    '¿Quitar Español de este dispositivo? La aplicación dejará de actualizarlo. Puede descargarlo de nuevo más tarde.');
});
