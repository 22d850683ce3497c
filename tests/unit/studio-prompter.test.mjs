// The prompter's rules: settings record, text filter, page starts, turns, speed,
// timer and the recording's file name.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import {
  readPulpit, stepWpm, stepPt, targetFrom, readTarget, clockText, elapsedText, timerLevel, frameStep, glideMs,
  pageStarts, turnTarget, currentPage, prompterText, pickAudioType, recFileName, scrollRate,
} from '../../app/studio/prompter/prompter-core.js';

const { document: doc } = new JSDOM('').window;

test('settings record: each field in its range, rounded, else its default', () => {
  const d = { wpm: 130, pt: 32, theme: 'dark', eye: 1, target: 0 };
  const cases = [
    ['not json', d],
    ['[]', d],
    ['{"wpm":152,"pt":41,"theme":"light","eye":0,"target":44.6}', { wpm: 150, pt: 42, theme: 'light', eye: 0, target: 45 }],
    ['{"wpm":59,"pt":17,"theme":"blue","eye":"0","target":301}', { ...d, wpm: 130, pt: 32 }],
    ['{"wpm":"150","pt":72,"eye":false,"target":0}', { ...d, pt: 72 }],
    ['{"wpm":302,"pt":73}', d],
    ['{"wpm":298,"pt":19}', { ...d, wpm: 300, pt: 20 }],
  ];
  for (const [text, want] of cases) assert.deepEqual(readPulpit(text), want, text);
});

test('speed, size, target and timer rules', () => {
  assert.deepEqual([stepWpm(130, 5), stepWpm(300, 5), stepWpm(60, -5), stepWpm(62, 5)], [135, 300, 60, 65]);
  assert.deepEqual([stepPt(32, 2), stepPt(72, 2), stepPt(18, -2)], [34, 72, 18]);
  assert.deepEqual([targetFrom('45', 20), targetFrom(' 45 ', 0), targetFrom('301', 20), targetFrom('4.5', 0), targetFrom('', 0)], [45, 45, 20, 30, 30]);
  assert.deepEqual(['12', ' 300 ', '0', '301', '1.5', 'x', ''].map(readTarget), [12, 300, null, null, null, null, null]);
  const at = (h, m) => new Date(2026, 0, 1, h, m);
  assert.deepEqual([clockText(at(0, 5)), clockText(at(12, 0)), clockText(at(23, 59)), clockText(at(9, 7))],
    ['12:05 AM', '12:00 PM', '11:59 PM', '09:07 AM']);
  assert.deepEqual([elapsedText(0), elapsedText(61999), elapsedText(3599000), elapsedText(3600000), elapsedText(3725000)],
    ['0:00', '1:01', '59:59', '1:00:00', '1:02:05']);
  const min = 60000;
  assert.deepEqual([timerLevel(35.9 * min, 45), timerLevel(36 * min, 45), timerLevel(44.99 * min, 45), timerLevel(45 * min, 45), timerLevel(99 * min, 0)],
    ['ok', 'warn', 'warn', 'over', 'ok']);
  assert.equal(scrollRate(120, 10), 20);
  assert.deepEqual([frameStep(20, 50), frameStep(20, 5000), frameStep(20, -10)], [1, 2, 0]);
  assert.deepEqual([glideMs(0), glideMs(400), glideMs(5000), glideMs(-400)], [150, 260, 450, 260]);
});

test('page starts: a heading low on the page starts the next; long text is cut on a whole line', () => {
  const H = 1000; // b = 50, a = 80; first limit 950
  const line = 50;
  const unit = (top, height, head = false) => ({ top, height, line, head });
  // A paragraph to 700, a heading at 760 (below s + 1, above the limit), text after it.
  const a = pageStarts([unit(300, 400), unit(760, 50, true), unit(820, 1000)], H);
  assert.equal(a[1].start, 760);
  assert.equal(a[1].pos, 680);
  // One tall paragraph: starts fall on line tops (300 + k·50), never inside a line.
  const b = pageStarts([unit(300, 3000)], H);
  assert.ok(b.length > 3);
  for (const p of b.slice(1)) assert.equal((p.start - 300) % line, 0, `start ${p.start}`);
  assert.equal(b[1].start, 950); // the last line top not below the limit 950
  // A paragraph break in the bottom 30 % is taken before line tops.
  const c = pageStarts([unit(300, 500), unit(830, 600)], H);
  assert.equal(c[1].start, 830);
  // Shorter than one screen: one page.
  assert.equal(pageStarts([unit(300, 200)], H).length, 1);
  assert.equal(pageStarts([], H).length, 1);
});

test('page turns and the current page', () => {
  const pos = [0, 600, 1200];
  const line = 40;
  assert.equal(turnTarget(pos, 0, line, 1500, true), 600);
  assert.equal(turnTarget(pos, 590, line, 1500, true), 1200); // within half a line: that page is shown already
  assert.equal(turnTarget(pos, 570, line, 1500, true), 600);
  assert.equal(turnTarget(pos, 1200, line, 1500, true), 1500); // no more pages: the end
  assert.equal(turnTarget(pos, 1499, line, 1500, true), null); // already at the end
  assert.equal(turnTarget(pos, 1200, line, 1500, false), 600);
  assert.equal(turnTarget(pos, 640, line, 1500, false), 0); // less than 1.5 lines above: the page before
  assert.equal(turnTarget(pos, 30, line, 1500, false), 0);
  assert.deepEqual([currentPage(pos, 0, line), currentPage(pos, 590, line), currentPage(pos, 1500, line)], [1, 2, 3]);
});

test('the text filter keeps the reading tags bare, drops page breaks and scripts, gathers loose text', () => {
  const src = doc.createElement('div');
  src.innerHTML = 'loose <b class="x">bold</b> text<p style="color:red" onclick="x()">Para <cite class="bref">John 3:16</cite></p>'
    + '<div class="pgbrk"></div><p> </p><p><br></p><script>alert(1)</script><h2 id="h">Head</h2><span>tail <a href="http://e">link</a></span>'
    + '<ul><li>one</li><li><font>two</font></li></ul><template><p>hidden</p></template><style>p{}</style>';
  const { blocks, words } = prompterText(src, doc);
  const html = blocks.map((b) => b.outerHTML).join('');
  assert.equal(html, '<p>loose <b>bold</b> text</p><p>Para <cite class="pp-ref">John 3:16</cite></p><h2>Head</h2><p>tail link</p>'
    + '<ul><li>one</li><li>two</li></ul>');
  assert.equal(words, 11);
  const empty = doc.createElement('div');
  empty.innerHTML = '<p> </p><div class="pgbrk"></div>';
  assert.deepEqual(prompterText(empty, doc), { blocks: [], words: 0 });
});

test('audio type choice and the file name rule', () => {
  assert.deepEqual(pickAudioType((t) => t === 'audio/mp4'), { type: 'audio/mp4', ext: 'm4a' });
  assert.deepEqual(pickAudioType(() => true), { type: 'audio/webm;codecs=opus', ext: 'webm' });
  assert.deepEqual(pickAudioType(() => false), { type: '', ext: 'webm' });
  const d = new Date(2026, 2, 8, 9, 5);
  const cases = [
    ['The Lost Son', 'Sermon recording - The Lost Son - 2026-03-08 09-05.webm'],
    ['  a/b\\c:d*e?f"g<h>i|j\u0001k\n  l ', 'Sermon recording - a b c d e f g h i j k l - 2026-03-08 09-05.webm'],
    ['<>:"', 'Sermon recording - Sermon - 2026-03-08 09-05.webm'],
    ['x'.repeat(70), `Sermon recording - ${'x'.repeat(60)} - 2026-03-08 09-05.webm`],
  ];
  for (const [t, want] of cases) assert.equal(recFileName(t, d, 'webm'), want);
});
