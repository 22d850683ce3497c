// The pulpit prompter in the real page: keys, taps, page turns, the bar's hiding,
// the sermon timer on a fake clock, and recording with Chromium's fake microphone
// fed a spoken WAV, saved through a stubbed save picker to an origin-private file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { startLauncher, chromiumArgs, appContext, appUrl } from './harness.mjs';
import { seed, openStudio } from './studio-seed.mjs';

const words = (n, w) => Array.from({ length: n }, (_, i) => `${w}${i}`).join(' ');

let launcher;
let browser;
let context;
let page;
let dir;
const pageErrors = [];
before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'vq-pp-'));
  const wav = join(dir, 'voice.wav');
  execFileSync('espeak-ng', ['-w', wav, 'The Lord is my shepherd, I shall not want. He makes me lie down in green pastures.']);
  launcher = await startLauncher();
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [...chromiumArgs, '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', `--use-file-for-fake-audio-capture=${wav}`],
  });
  context = await appContext(browser);
  await context.grantPermissions(['microphone'], { origin: appUrl });
  page = await context.newPage();
  page.on('pageerror', (e) => pageErrors.push(e));
  await page.goto(appUrl);
  await seed(page);
  await openStudio(page);
});
after(async () => {
  if (browser) await browser.close().catch(() => {});
  if (launcher) await launcher.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

const state = () => page.evaluate(() => window.Studio.prompter.state());
async function setMs(html) {
  await page.evaluate((h) => {
    window.Studio.view.editor.setHtml(h);
    window.Studio.engine.msEdit();
  }, html);
}
async function openPp() {
  await page.click('#pp-open');
  await page.waitForSelector('#pp[open]');
}
async function exitPp() {
  await page.keyboard.press('Escape');
  await page.waitForSelector('#pp', { state: 'hidden' });
}

test('an empty manuscript shows the no-text message and Play does nothing', async () => {
  await setMs('<p> </p><div class="pgbrk"></div>');
  await openPp();
  assert.match(await page.textContent('#pp-text'), /^There is no manuscript text yet\./);
  await page.keyboard.press('Space');
  assert.equal((await state()).playing, false);
  assert.match(await page.textContent('#pp-status'), /\[PAUSED\]$/);
  await exitPp();
  assert.equal(await page.evaluate(() => document.activeElement.id), 'pp-open');
});

test('keys: held "+" speeds up per repeat, held Space toggles once, Ctrl keys stay the browser\'s', async () => {
  await setMs(`<h2>One</h2><p>${words(700, 'word')}</p><h2>Two</h2><p>${words(500, 'more')}</p>`);
  await page.evaluate(() => localStorage.setItem('tv_pulpit', JSON.stringify({ wpm: 130 })));
  await openPp();
  const w0 = (await state()).cfg.wpm;
  for (let i = 0; i < 5; i++) await page.keyboard.down('+');
  await page.keyboard.up('+');
  assert.equal((await state()).cfg.wpm, w0 + 25);
  assert.equal(await page.textContent('#pp-status'), `Auto-Scroll: ${w0 + 25} WPM [PAUSED]`);
  assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('tv_pulpit'))).wpm, w0 + 25);
  for (let i = 0; i < 4; i++) await page.keyboard.down('ArrowDown');
  await page.keyboard.up('ArrowDown');
  assert.equal((await state()).cfg.wpm, w0 + 5);
  for (let i = 0; i < 3; i++) await page.keyboard.down(' ');
  await page.keyboard.up(' ');
  assert.equal((await state()).playing, true);
  const p0 = (await state()).pos;
  await page.waitForFunction((p) => window.Studio.prompter.state().pos > p + 5, p0);
  await page.keyboard.press('Space');
  assert.equal((await state()).playing, false);
  const ctrl = await page.evaluate(() => {
    let heard = false;
    const f = () => { heard = true; };
    window.addEventListener('keydown', f);
    const e = new KeyboardEvent('keydown', { key: 'c', ctrlKey: true, bubbles: true, cancelable: true });
    document.getElementById('pp-reader').dispatchEvent(e);
    window.removeEventListener('keydown', f);
    return { prevented: e.defaultPrevented, heard };
  });
  assert.deepEqual(ctrl, { prevented: false, heard: true });
  // The target box takes keys; Enter gives the focus back to the reader.
  await page.mouse.move(400, 300);
  await page.fill('#pp-target', '50');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'pp-reader');
  assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('tv_pulpit'))).target, 50);
  await exitPp();
});

test('page turns glide to page starts and pause; a tap plays or pauses, a drag does not', async () => {
  await openPp();
  const s0 = await state();
  assert.ok(s0.pages.length > 2);
  assert.match(await page.textContent('#pp-progress'), new RegExp(`^Page 1 of ${s0.pages.length} · Section 1 of 2$`));
  await page.keyboard.press('PageDown');
  await page.waitForFunction((want) => Math.abs(window.Studio.prompter.state().pos - want) < 1, s0.pages[1].pos);
  assert.match(await page.textContent('#pp-progress'), /^Page 2 of /);
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction((want) => Math.abs(window.Studio.prompter.state().pos - want) < 1, s0.pages[2].pos);
  await page.keyboard.press('PageUp');
  await page.waitForFunction((want) => Math.abs(window.Studio.prompter.state().pos - want) < 1, s0.pages[1].pos);
  // a tap on the text
  await page.mouse.click(600, 500);
  assert.equal((await state()).playing, true);
  await page.mouse.click(600, 500);
  assert.equal((await state()).playing, false);
  await page.mouse.move(600, 500);
  await page.mouse.down();
  await page.mouse.move(600, 540, { steps: 4 });
  await page.mouse.up();
  assert.equal((await state()).playing, false);
  await exitPp();
});

test('a larger text size and a window resize keep the reading place', async () => {
  await openPp();
  await page.keyboard.press('PageDown');
  await page.keyboard.press('PageDown');
  await page.waitForFunction(() => window.Studio.prompter.state().pos > 0);
  await page.waitForTimeout(500);
  const place = (s) => (s.pos + 0.08 * s.H - s.y0) / (s.end - s.y0);
  const a = await state();
  await page.click('#pp-larger');
  await page.click('#pp-larger');
  const b = await state();
  assert.equal(b.cfg.pt, a.cfg.pt + 4);
  assert.ok(b.end > a.end, 'the text grew');
  assert.ok(Math.abs(place(b) - place(a)) < 0.002, `${place(a)} -> ${place(b)}`);
  await page.setViewportSize({ width: 1000, height: 700 });
  await page.waitForFunction((h) => window.Studio.prompter.state().H !== h, b.H);
  await page.waitForTimeout(400);
  const c = await state();
  assert.ok(Math.abs(place(c) - place(a)) < 0.002, `${place(a)} -> ${place(c)}`);
  await page.setViewportSize({ width: 1400, height: 900 });
  await page.click('#pp-smaller');
  await page.click('#pp-smaller');
  await exitPp();
});

test('the bar hides after 3 s unless pointed at; after ▲ Hide only a press brings it back', async () => {
  await openPp();
  const off = () => page.evaluate(() => document.getElementById('pp').classList.contains('pp-bar-off'));
  assert.equal(await off(), false);
  await page.waitForFunction(() => document.getElementById('pp').classList.contains('pp-bar-off'), null, { timeout: 6000 });
  await page.mouse.move(500, 400);
  await page.mouse.move(510, 420);
  assert.equal(await off(), false);
  await page.click('#pp-hide');
  assert.equal(await off(), true);
  await page.mouse.move(520, 430);
  await page.mouse.move(530, 440);
  assert.equal(await off(), true);
  await page.mouse.down();
  await page.mouse.up();
  assert.equal(await off(), false);
  await exitPp();
});

// ---- recording ----------------------------------------------------------------------

// The save picker hands out an origin-private file; `mode` makes it cancel or fail.
async function stubPicker(mode = 'ok') {
  await page.evaluate((m) => {
    window.__picked = null;
    window.showSaveFilePicker = async (o) => {
      if (m === 'cancel') throw new DOMException('The user aborted a request.', 'AbortError');
      if (m === 'fail') throw new Error('disk full');
      const root = await navigator.storage.getDirectory();
      window.__picked = o;
      return root.getFileHandle(o.suggestedName, { create: true });
    };
  }, mode);
}

async function record(ms) {
  await page.click('#pp-rec');
  await page.waitForFunction(() => document.getElementById('pp-rec').textContent === '⏹ Stop recording');
  await page.waitForTimeout(ms);
}

test('recording: exit while recording opens the save window; cancelled and failing pickers keep it; saved audio is real', async () => {
  await openPp();
  await record(3500);
  await page.keyboard.press('Escape');
  await page.waitForSelector('#rec-save-win[open]');
  assert.equal(await page.evaluate(() => window.Studio.prompter.isOpen()), false);
  assert.match(await page.textContent('#rec-save-text'), /^0:0[34] recorded \(\d+\.\d MB\)\. Choose a folder and file name for the audio file\.$/);
  // Escape does not close it, and leaving the page asks.
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#rec-save-win'), true);
  assert.equal(await page.evaluate(() => {
    const e = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(e);
    return e.defaultPrevented;
  }), true);
  await stubPicker('cancel');
  await page.click('#rec-save');
  await page.waitForFunction(() => document.getElementById('rec-save-note').textContent === 'Nothing was saved yet. Choose a place to save, or Discard.');
  await stubPicker('fail');
  await page.click('#rec-save');
  await page.waitForFunction(() => document.getElementById('rec-save-note').textContent === 'The file could not be saved: disk full. Try again.');
  assert.equal(await page.isVisible('#rec-save-win'), true);
  await stubPicker('ok');
  await page.click('#rec-save');
  await page.waitForSelector('#rec-save-win', { state: 'hidden' });
  const picked = await page.evaluate(() => window.__picked);
  assert.match(picked.suggestedName, /^Sermon recording - The Lost Son - \d{4}-\d{2}-\d{2} \d{2}-\d{2}\.webm$/);
  assert.deepEqual(picked.types, [{ description: 'Sermon recording', accept: { 'audio/webm': ['.webm'] } }]);
  // The file decodes and is not silent.
  const audio = await page.evaluate(async (name) => {
    const root = await navigator.storage.getDirectory();
    const f = await (await root.getFileHandle(name)).getFile();
    const ctx = new OfflineAudioContext(1, 48000, 48000);
    const buf = await ctx.decodeAudioData(await f.arrayBuffer());
    const d = buf.getChannelData(0);
    let sum = 0;
    for (const v of d) sum += v * v;
    return { size: f.size, sec: buf.duration, rms: Math.sqrt(sum / d.length) };
  }, picked.suggestedName);
  assert.ok(audio.sec > 2, JSON.stringify(audio));
  assert.ok(audio.rms > 0.005, JSON.stringify(audio));
  const rows = await page.evaluate(() => window.tvRec.all());
  assert.equal(rows.length, 1);
  assert.equal(rows[0].sid, 'stu-e2e-1');
  assert.equal(rows[0].mime, 'audio/webm');
  assert.equal(rows[0].size, audio.size);
  assert.match(rows[0].id, /^rec-[0-9a-z]+$/);
});

test('the recordings list: name as text, ▶ Play opens a player, Remove leaves the file', async () => {
  // a stored name that looks like markup stays text
  await page.evaluate(async () => {
    const [r] = await window.tvRec.all();
    await window.tvRec.add({ ...r, id: 'rec-other', name: '<b>x</b>.webm', created: '2020-01-01T00:00:00Z', handle: null });
  });
  await page.click('#stu-tab-io');
  await page.waitForSelector('.rec-item >> nth=1');
  const names = await page.$$eval('.rec-name', (els) => els.map((e) => e.textContent));
  assert.match(names[0], /^Sermon recording - The Lost Son/);
  assert.equal(names[1], '<b>x</b>.webm');
  assert.match(await page.textContent('.rec-item >> nth=1'), / · saved to Downloads/);
  assert.equal(await page.locator('.rec-item >> nth=1').locator('.rec-play').count(), 0);
  await page.click('.rec-item >> nth=0 >> .rec-play');
  await page.waitForSelector('#rec-player[open] audio');
  await page.click('#rec-player button');
  await page.waitForSelector('#rec-player', { state: 'detached' });
  await page.click('.rec-item >> nth=1 >> .rec-remove');
  await page.click('.rec-item >> nth=0 >> .rec-remove');
  await page.waitForSelector('text=No recordings for this sermon yet.');
  await page.click('#stu-tab-ms');
});

test('without a save picker the recording is downloaded', async () => {
  await page.evaluate(() => { delete window.showSaveFilePicker; window.showSaveFilePicker = undefined; });
  await openPp();
  await record(1500);
  await page.click('#pp-rec');
  await page.waitForSelector('#rec-save-win[open]');
  assert.equal(await page.textContent('#rec-save'), '⬇ Download the recording');
  const dl = page.waitForEvent('download');
  await page.click('#rec-save');
  assert.match((await dl).suggestedFilename(), /^Sermon recording - The Lost Son - .*\.webm$/);
  await page.waitForSelector('#rec-save-win', { state: 'hidden' });
  const rows = await page.evaluate(() => window.tvRec.all());
  assert.equal(rows.length, 1);
  assert.equal(rows[0].handle, null);
  await page.waitForFunction(() => document.getElementById('toast').textContent.includes('Recording saved to your Downloads folder.'));

  // A file saved but refused by the list says so, and never points to a link.
  await stubPicker('ok');
  await page.evaluate(() => {
    window.__add = window.tvRec.add;
    window.tvRec.add = () => Promise.reject(new Error('quota'));
  });
  await record(1500);
  await page.click('#pp-rec');
  await page.waitForSelector('#rec-save-win[open]');
  await page.click('#rec-save');
  await page.waitForSelector('#rec-save-win', { state: 'hidden' });
  const said = await page.textContent('#toast');
  assert.match(said, /^🎙 Recording saved as “Sermon recording - The Lost Son - .*\.webm”, but it could not be added to the list of recordings/);
  assert.doesNotMatch(said, /Find the link/);
  await page.evaluate(() => { window.tvRec.add = window.__add; });
  await exitPp();
});

test('the sermon timer: target from Details, warning at 36 and over-time at 45 minutes', async () => {
  await page.clock.install();
  await page.evaluate(() => { window.Studio.engine.S.rec.d.duration = '45'; });
  await openPp();
  assert.equal(await page.inputValue('#pp-target'), '45');
  await page.click('#pp-tplay');
  const level = () => page.getAttribute('#pp-elapsed', 'data-level');
  await page.clock.runFor(35 * 60000 + 59000);
  assert.equal(await level(), 'ok');
  await page.clock.runFor(1250);
  assert.match(await page.textContent('#pp-elapsed'), /^36:0\d$/);
  assert.equal(await level(), 'warn');
  await page.clock.runFor(9 * 60000);
  assert.equal(await level(), 'over');
  // Exiting leaves the timer running.
  await exitPp();
  await page.clock.runFor(60000);
  await openPp();
  await page.clock.runFor(500);
  assert.match(await page.textContent('#pp-elapsed'), /^46:\d\d$/);
  await exitPp();
  assert.deepEqual(pageErrors.map(String), []);
});
