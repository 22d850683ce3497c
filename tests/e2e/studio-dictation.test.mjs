// Dictation in the real page with Chromium's fake microphone and a scripted
// recogniser put in by the test: it has the real interface's shape and fires the
// same events (start, audiostart, result, error, end), and the test says what it hears.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { startLauncher, launchBrowser, appContext, chromiumArgs, appUrl } from './harness.mjs';
import { seed, openStudio, editorHtml, clean } from './studio-seed.mjs';
import { axeViolations } from './axe.mjs';

// Runs in the page before its scripts.
function fakeRecognizer() {
  const R = { all: [], starts: [], stops: 0, endAtOnce: false, failStarts: 0, gum: 0 };
  window.__rec = R;
  const item = (t, isFinal) => Object.assign([{ transcript: t, confidence: 0.9 }], { isFinal });
  class FakeRecognition extends EventTarget {
    constructor() {
      super();
      this.lang = '';
      this.continuous = false;
      this.interimResults = false;
      this.maxAlternatives = 1;
      this.finals = [];
      this.running = false;
      R.all.push(this);
    }
    emit(type, props = {}) {
      const e = new Event(type);
      Object.assign(e, props);
      this.dispatchEvent(e);
      if (typeof this['on' + type] === 'function') this['on' + type](e);
    }
    start() {
      if (this.running) throw new DOMException('already started', 'InvalidStateError');
      if (R.failStarts > 0) {
        R.failStarts--;
        throw new DOMException('busy', 'InvalidStateError');
      }
      this.running = true;
      this.started = false;
      R.cur = this;
      R.starts.push({ lang: this.lang, continuous: this.continuous, interim: this.interimResults });
      setTimeout(() => {
        this.started = true;
        this.emit('start');
        this.emit('audiostart');
        if (R.endAtOnce) this.end();
      }, 0);
    }
    end() {
      if (!this.running) return;
      this.running = false;
      this.emit('end');
    }
    stop() {
      R.stops++;
      setTimeout(() => this.end(), 0);
    }
    abort() {
      setTimeout(() => {
        this.emit('error', { error: 'aborted' });
        this.end();
      }, 0);
    }
    // What the test makes it hear: a final text, an interim one, or both.
    hear(fin, int) {
      const at = this.finals.length;
      if (fin) this.finals.push(fin);
      const list = this.finals.map((t) => item(t, true));
      if (int) list.push(item(int, false));
      this.emit('result', { results: list, resultIndex: at });
    }
    fail(error) {
      this.emit('error', { error });
      this.end();
    }
  }
  window.SpeechRecognition = FakeRecognition;
  window.webkitSpeechRecognition = FakeRecognition;
  // Count microphone requests; the fake device answers them.
  const gum = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
  navigator.mediaDevices.getUserMedia = (c) => { R.gum++; return gum(c); };
}

let launcher;
let browser;
let context;
let page;
before(async () => {
  launcher = await startLauncher();
  browser = await launchBrowser({ args: [...chromiumArgs, '--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream'] });
  context = await appContext(browser);
  await context.grantPermissions(['microphone']);
  await context.addInitScript(fakeRecognizer);
  page = await context.newPage();
  page.on('pageerror', (e) => { throw e; });
  await page.goto(appUrl);
  await seed(page);
  await openStudio(page);
});
after(async () => {
  await browser?.close().catch(() => {});
  await launcher?.stop();
});

const note = () => page.textContent('#stu-dict-note');
const pressed = () => page.getAttribute('#stu-dictate', 'aria-pressed');
const startCount = () => page.evaluate(() => window.__rec.starts.length);
const waitStarts = (n) => page.waitForFunction((k) => window.__rec.starts.length >= k && window.__rec.cur.running && window.__rec.cur.started, n);
const hear = (fin, int) => page.evaluate(([f, i]) => window.__rec.cur.hear(f, i), [fin, int]);
const fail = (err) => page.evaluate((e) => window.__rec.cur.fail(e), err);
const waitNote = (text) => page.waitForFunction((t) => document.getElementById('stu-dict-note').textContent === t, text);

async function stopIfListening() {
  if ((await pressed()) === 'true') await page.click('#stu-dictate');
  await page.waitForFunction(() => document.getElementById('stu-dictate').getAttribute('aria-pressed') === 'false');
}

beforeEach(async () => {
  await stopIfListening();
  await page.evaluate(() => {
    for (const k of ['tv_dictate_lang', 'tv_dictate_keep', 'selectedLanguage']) localStorage.removeItem(k);
    Object.assign(window.__rec, { endAtOnce: false, failStarts: 0 });
  });
  // An empty manuscript with the caret in it.
  await page.click('#stu-ms');
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Delete');
});

async function startDictation() {
  const n = await startCount();
  await page.click('#stu-dictate');
  await waitStarts(n + 1);
}

test('the command example: interim text is replaced, commands become marks and a paragraph', async () => {
  const mics = await page.evaluate(() => window.__rec.gum);
  await startDictation();
  assert.equal(await pressed(), 'true');
  assert.match(await page.textContent('#stu-dictate'), /Listening…/);
  await waitNote('Listening… speak now. If your browser asks to use the microphone, choose Allow.');
  const s = await page.evaluate(() => window.__rec.starts.at(-1));
  assert.deepEqual(s, { lang: 'en-US', continuous: true, interim: true });

  await hear('', 'hello');
  await hear('', 'hello comma wor');
  assert.equal(await page.evaluate(() => document.getElementById('stu-ms').textContent), 'hello, wor');
  await hear('hello comma world period new paragraph amen', '');
  assert.equal(await note(), 'Heard: “hello comma world period new paragraph amen”');
  assert.equal(await clean(page, await editorHtml(page)), '<p>hello, world.</p><p>amen</p>');

  // The next phrase joins with a space, and the session that renews keeps what was
  // typed, even interim text it never made final.
  await hear('', ' let us');
  await page.evaluate(() => window.__rec.cur.end());
  await waitStarts(await startCount());
  await hear('', ' let us');
  await hear(' let us pray question mark', '');
  assert.equal(await clean(page, await editorHtml(page)), '<p>hello, world.</p><p>amen let us let us pray?</p>');
  // One microphone request for the whole dictation, renewed sessions included.
  assert.equal(await page.evaluate(() => window.__rec.gum), mics + 1);
  // Typing went through the editing commands: undo takes it back.
  await page.click('.stu-tb-undo');
  assert.equal((await editorHtml(page)).includes('pray?'), false);
});

test('moving the caret drops the pending mark: the interim text stays and the next words go to the caret', async () => {
  await page.keyboard.type('Start');
  await page.keyboard.press('Enter');
  await page.keyboard.type('End');
  await startDictation();
  await hear('', 'grace');
  assert.equal(await clean(page, await editorHtml(page)), '<p>Start</p><p>End grace</p>');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('End');
  // The caret move reaches the page as a selectionchange task; let it run first.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 0)))));
  await hear('Amazing', '');
  assert.equal(await clean(page, await editorHtml(page)), '<p>Start Amazing</p><p>End grace</p>');
});

test('German dictation keeps command words as words', async () => {
  await page.evaluate(() => {
    localStorage.setItem('tv_dictate_lang', 'de-DE');
    localStorage.setItem('tv_dictate_keep', 'en|de-DE');
  });
  await startDictation();
  assert.equal(await page.evaluate(() => window.__rec.starts.at(-1).lang), 'de-DE');
  await hear('Hallo Komma Welt period new paragraph', '');
  assert.equal(await clean(page, await editorHtml(page)), '<p>Hallo Komma Welt period new paragraph</p>');
});

test('network errors reconnect five times, the sixth stops with the message', async () => {
  await startDictation();
  for (let k = 1; k <= 5; k++) {
    await fail('network');
    assert.equal(await note(), 'The connection dropped. Reconnecting…');
    assert.equal(await pressed(), 'true');
    await waitStarts((await startCount()) + 1);
  }
  await fail('network');
  await waitNote('Dictation can’t reach your browser’s online speech service. Check your internet, VPN or firewall. In Microsoft Edge it also depends on Windows’ “Online speech recognition” setting (Windows Settings → Privacy & security → Speech). Chrome is usually the most reliable browser for dictation.');
  assert.equal(await pressed(), 'false');
});

test('a result resets the network count', async () => {
  await startDictation();
  for (let k = 1; k <= 4; k++) {
    await fail('network');
    await waitStarts((await startCount()) + 1);
  }
  await hear('still here', '');
  for (let k = 1; k <= 2; k++) {
    await fail('network');
    assert.equal(await note(), 'The connection dropped. Reconnecting…');
    await waitStarts((await startCount()) + 1);
  }
  assert.equal(await pressed(), 'true');
});

test('not-allowed stops; no-speech before anything was heard warns and goes on', async () => {
  await startDictation();
  await fail('not-allowed');
  await waitNote('Microphone access is blocked. Allow the microphone for this page in your browser, then tap Dictate again.');
  assert.equal(await pressed(), 'false');

  await startDictation();
  const n = await startCount();
  await fail('no-speech');
  assert.equal(await note(), 'Listening, but no sound is coming through. Check the microphone is not muted and the right one is selected in your computer’s sound settings.');
  await waitStarts(n + 1);
  assert.equal(await pressed(), 'true');
  // Once something was heard, no-speech says nothing.
  await hear('amen', '');
  await fail('no-speech');
  assert.equal(await note(), 'Heard: “amen”');
});

test('sessions that keep ending stop dictation; a start that fails is retried', async () => {
  await page.evaluate(() => { window.__rec.failStarts = 2; });
  await startDictation();
  assert.equal(await page.evaluate(() => window.__rec.failStarts), 0);
  const n = await startCount();
  await page.evaluate(() => { window.__rec.endAtOnce = true; window.__rec.cur.end(); });
  await waitNote('Dictation keeps stopping. Check the microphone and try again.');
  assert.equal(await pressed(), 'false');
  assert.equal((await startCount()) - n, 5, 'five restarts, the sixth refused');

  await page.evaluate(() => { window.__rec.endAtOnce = false; window.__rec.failStarts = 4; });
  await page.click('#stu-dictate');
  await waitNote('Dictation couldn’t start. Try again.');
  assert.equal(await pressed(), 'false');
});

test('switching the language while listening ends the session once and restarts in the latest choice', async () => {
  await startDictation();
  const stops = await page.evaluate(() => window.__rec.stops);
  const n = await startCount();
  await page.evaluate(() => {
    const sel = document.getElementById('dict-lang');
    for (const v of ['fr-FR', 'es-ES']) {
      sel.value = v;
      sel.dispatchEvent(new Event('change', { bubbles: true }));
    }
  });
  assert.equal(await note(), 'Switching dictation to French – Français…');
  await waitStarts(n + 1);
  assert.equal(await page.evaluate(() => window.__rec.stops), stops + 1);
  assert.equal(await page.evaluate(() => window.__rec.starts.at(-1).lang), 'es-ES');
  assert.equal(await page.evaluate(() => localStorage.getItem('tv_dictate_lang')), 'es-ES');
});

test('the language question: Escape cancels, Keep current is remembered, Change it switches', async () => {
  await page.evaluate(() => localStorage.setItem('selectedLanguage', 'af'));
  const n = await startCount();
  await page.click('#stu-dictate');
  await page.waitForSelector('#dict-lang-ask[open]');
  assert.deepEqual(await page.$$eval('#dict-lang-ask p', (ps) => ps.map((p) => p.textContent)), [
    'The language you selected is Afrikaans, but dictation is set to English.',
    'Do you want to change dictation to Afrikaans?',
  ]);
  assert.deepEqual(await axeViolations(page, { include: '#dict-lang-ask' }), []);
  await page.keyboard.press('Escape');
  await page.waitForSelector('#dict-lang-ask', { state: 'hidden' });
  assert.equal(await startCount(), n);

  await page.click('#stu-dictate');
  await page.click('#dict-keep');
  await waitStarts(n + 1);
  assert.equal(await page.evaluate(() => localStorage.getItem('tv_dictate_keep')), 'af|en-US');
  assert.equal(await page.evaluate(() => window.__rec.starts.at(-1).lang), 'en-US');
  await stopIfListening();
  await page.click('#stu-dictate');
  await waitStarts(n + 2);
  assert.equal(await page.isVisible('#dict-lang-ask'), false, 'the kept pair is not asked again');
  await stopIfListening();

  await page.evaluate(() => localStorage.setItem('selectedLanguage', 'de'));
  await page.click('#stu-dictate');
  await page.click('#dict-change');
  await waitStarts(n + 3);
  assert.equal(await page.evaluate(() => window.__rec.starts.at(-1).lang), 'de-DE');
  assert.equal(await page.inputValue('#dict-lang'), 'de-DE');
});

test('the Pages view and switching dictation off in another window stop it', async () => {
  await startDictation();
  await page.click('#pg-pages');
  await page.waitForFunction(() => document.getElementById('stu-dictate').getAttribute('aria-pressed') === 'false');
  await page.click('#stu-dictate');
  assert.equal(await note(), 'Switch to Write view to dictate.');
  await page.click('#pg-write');

  await startDictation();
  const other = await context.newPage();
  await other.goto(appUrl);
  await other.evaluate(() => localStorage.setItem('tv_dictate', '0'));
  await page.waitForFunction(() => document.getElementById('stu-dictate').hidden);
  assert.equal(await pressed(), 'false');
  await other.evaluate(() => localStorage.setItem('tv_dictate', '1'));
  await page.waitForFunction(() => !document.getElementById('stu-dictate').hidden);
  await other.close();
});

test('the how-to panel toggles, stays open while dictating and closes on Escape', async () => {
  await page.click('#stu-dict-how');
  assert.equal(await page.isVisible('#stu-dict-help'), true);
  assert.match(await page.textContent('#stu-dict-help'), /Example: “The Lord is good period new paragraph Let us pray comma”\./);
  assert.deepEqual(await axeViolations(page, { include: '#stu-pane-ms' }), []);
  await startDictation();
  assert.equal(await page.isVisible('#stu-dict-help'), true);
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#stu-dict-help'), false);
  await page.click('#stu-dict-how');
  await page.click('#stu-dict-how');
  assert.equal(await page.isVisible('#stu-dict-help'), false);
});

test('without speech recognition the button is disabled and says why', async () => {
  const ctx = await appContext(browser);
  await ctx.addInitScript(() => {
    delete window.SpeechRecognition;
    delete window.webkitSpeechRecognition;
  });
  const p = await ctx.newPage();
  await p.goto(appUrl);
  await seed(p);
  await openStudio(p);
  assert.equal(await p.isDisabled('#stu-dictate'), true);
  assert.equal(await p.getAttribute('#stu-dictate', 'title'), 'Dictation is not supported in this browser');
  assert.equal(await p.textContent('#stu-dict-note'), 'Dictation isn’t supported in this browser. Try Chrome, Edge or Safari.');
  await ctx.close();
});
