// Dictation's rules: spoken commands, how heard text joins the manuscript, typing
// steps, the language question, the restart limit and the errors.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  applyCommands, joinText, typingSteps, heardNote, langQuestion, restartGuard, errorAction, dictLang, dictLabel,
  SPELL_LANGS, MSG,
} from '../../app/studio/dictation/dictate-core.js';

const en = (t, final = true) => applyCommands(t, { final, english: true });

test('spoken commands in English', () => {
  const cases = [
    ['hello comma world period new paragraph amen', 'hello, world.\n\namen'],
    ['The Lord is good period new paragraph Let us pray comma', 'The Lord is good.\n\nLet us pray,'],
    ['one new line two line break three', 'one\ntwo\nthree'],
    ['a newparagraph b new-paragraph c', 'a\n\nb\n\nc'],
    ['a newline b line-break c', 'a\nb\nc'],
    ['first new paragraph. second', 'first\n\nsecond'],
    ['see this colon semicolon semi colon semi-colon', 'see this:;;;'],
    ['really question mark yes exclamation point wow exclamation mark', 'really? yes! wow!'],
    ['the end full stop', 'the end.'],
    ['Comma PERIOD', ',.'],
    // Whole words only.
    ['periodic commas colonel', 'periodic commas colonel'],
  ];
  for (const [said, want] of cases) assert.equal(en(said), want, said);
  // Line breaks wait for final text; marks apply to interim text too.
  assert.equal(en('hello comma new line', false), 'hello, new line');
  // Other languages keep every word.
  assert.equal(applyCommands('Hallo Komma Welt period new line', { final: true, english: false }), 'Hallo Komma Welt period new line');
});

test('joining heard text to the manuscript', () => {
  const cases = [
    // [final, interim, char before caret, text, interim chars]
    ['hello', '', '', 'hello', 0],
    ['hello', '', 'x', ' hello', 0],
    ['hello', '', ' ', 'hello', 0],
    ['hello', '', '\n', 'hello', 0],
    [', world', '', 'o', ', world', 0],
    ['', 'wor', 'o', ' wor', 4],
    [' hello', ' there', 'x', ' hello there', 6],
    ['amen\n', '  next', '', 'amen\nnext', 4],
    ['\n\nnew', '', 'a', '\n\nnew', 0],
    ['', '', 'a', '', 0],
    [') more', '', 'a', ') more', 0],
  ];
  for (const [f, i, before, text, n] of cases) {
    assert.deepEqual(joinText(f, i, before), { text, interim: n }, JSON.stringify([f, i, before]));
  }
});

test('typing steps: pairs of line breaks are paragraphs, a single one a line break', () => {
  assert.deepEqual(typingSteps('a\n\nb\nc\n\n\nd'), [
    { text: 'a' }, { paragraph: true }, { text: 'b' }, { lineBreak: true }, { text: 'c' }, { paragraph: true }, { lineBreak: true }, { text: 'd' },
  ]);
  assert.deepEqual(typingSteps('\n\n'), [{ paragraph: true }]);
});

test('the heard note keeps the last 70 characters', () => {
  assert.equal(heardNote(' hello  world '), 'Heard: “hello world”');
  const long = 'x'.repeat(60) + 'y'.repeat(20);
  assert.equal(heardNote(long), `Heard: “…${'x'.repeat(50)}${'y'.repeat(20)}”`);
});

test('the language question', () => {
  const cases = [
    [{ app: 'af', cur: 'en-US', keep: null, visible: true }, 'af-ZA'],
    [{ app: 'af', cur: 'en-US', keep: 'af|en-US', visible: true }, ''],
    [{ app: 'af', cur: 'de-DE', keep: 'af|en-US', visible: true }, 'af-ZA'],
    [{ app: 'af', cur: 'af-ZA', keep: null, visible: true }, ''],
    [{ app: 'af', cur: 'en-US', keep: null, visible: false }, ''],
    [{ app: 'en', cur: 'de-DE', keep: null, visible: true }, 'en-US'],
    [{ app: 'tl', cur: 'en-US', keep: null, visible: true }, ''],
    [{ app: 'es', cur: 'xx-YY', keep: null, visible: true }, 'es-ES'],
    [{ app: 'en', cur: 'bogus', keep: null, visible: true }, ''],
  ];
  for (const [args, want] of cases) assert.equal(langQuestion(args), want, JSON.stringify(args));
  assert.equal(dictLang('de-DE'), 'de-DE');
  assert.equal(dictLang('en-GB'), 'en-US');
  assert.equal(dictLabel('ceb-PH'), 'Cebuano – Bisaya / Visayan (ceb-PH)');
  assert.equal(SPELL_LANGS.length, 22);
});

test('more than 5 restarts within 6 seconds is too many', () => {
  const g = restartGuard();
  const at = [0, 1000, 2000, 3000, 4000];
  for (const t of at) assert.equal(g.tooMany(t), false, String(t));
  assert.equal(g.tooMany(5999), true);
  const slow = restartGuard();
  for (let t = 0; t < 60000; t += 1300) assert.equal(slow.tooMany(t), false, String(t));
});

test('errors: what each one does', () => {
  assert.deepEqual(errorAction('aborted'), { ignore: true });
  assert.deepEqual(errorAction('no-speech', { heard: false }), { note: MSG.noSpeech });
  assert.deepEqual(errorAction('no-speech', { heard: true }), { ignore: true });
  assert.deepEqual(errorAction('not-allowed'), { stop: true, note: MSG.blocked });
  assert.deepEqual(errorAction('service-not-allowed'), { stop: true, note: MSG.blocked });
  assert.deepEqual(errorAction('audio-capture'), { stop: true, note: MSG.noMic });
  const delays = [];
  let fails = 0;
  for (let k = 0; k < 5; k++) {
    const a = errorAction('network', { netFails: fails });
    assert.equal(a.note, MSG.reconnecting);
    delays.push(a.delay);
    fails = a.netFails;
  }
  assert.deepEqual(delays, [1000, 2000, 3000, 4000, 4000]);
  assert.deepEqual(errorAction('network', { netFails: 5 }), { stop: true, note: MSG.network, netFails: 6 });
  assert.equal(errorAction('language-not-supported', { lang: 'zu-ZA' }).note, 'This browser can’t dictate in isiZulu. Choose another language in the list.');
  assert.equal(errorAction('bad-grammar').note, 'Dictation stopped (bad-grammar).');
});
