// Spell check in the real page: underlines of the built-in English checker, the
// suggestions menu, Add and Ignore, the button and language rules, and no request
// leaving the page while it works.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, isBibleListRequest } from './harness.mjs';
import { seed, openStudio } from './studio-seed.mjs';
import { axeViolations } from './axe.mjs';

let app;
let page;
const requests = [];
let watching = true; // off only while the page itself reloads
before(async () => {
  app = await openApp();
  page = app.page;
  await seed(page);
  await openStudio(page);
  page.on('request', (r) => { if (watching && !isBibleListRequest(r.url())) requests.push(r.url()); });
});
after(async () => {
  if (app) await app.close();
});

// The underlined words, once the checker has settled.
const marked = () => page.evaluate(() => {
  const hl = CSS.highlights.get('tv-spell');
  return hl ? [...hl].map((r) => r.toString()) : [];
});
async function waitMarked(want) {
  await page.waitForFunction((w) => {
    const hl = CSS.highlights.get('tv-spell');
    return JSON.stringify(hl ? [...hl].map((r) => r.toString()) : []) === JSON.stringify(w);
  }, want, { timeout: 10000 }).catch(() => {});
  return marked();
}
async function typeFresh(text) {
  await page.click('#stu-ms');
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Delete');
  await page.keyboard.type(text);
}
// Right-click in the middle of an underlined word.
async function rightClick(word) {
  await page.waitForFunction((w) => [...(CSS.highlights.get('tv-spell') || [])].some((x) => x.toString() === w), word);
  const at = await page.evaluate((w) => {
    const r = [...CSS.highlights.get('tv-spell')].find((x) => x.toString() === w);
    const b = r.getBoundingClientRect();
    return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
  }, word);
  await page.mouse.click(at.x, at.y, { button: 'right' });
  await page.waitForSelector('#spell-menu:not([hidden])');
}
const menuItems = () => page.$$eval('#spell-menu button', (bs) => bs.map((b) => (b.querySelector('b') ? `*${b.textContent}` : b.textContent)));

test('misspellings are underlined by the built-in checker; names, abbreviations and codes are not', async () => {
  assert.equal(await page.getAttribute('#stu-spell', 'aria-pressed'), 'true');
  await typeFresh('i recieve teh grace of God’s well-known Saviour. Jn 3:16, Selah, McDonald, NIV, x2y abc123 wel-knwon ');
  assert.deepEqual(await waitMarked(['i', 'recieve', 'teh', 'wel-knwon']), ['i', 'recieve', 'teh', 'wel-knwon']);
  assert.equal(await page.getAttribute('#stu-ms', 'spellcheck'), 'false', 'the browser’s own checker is off');
  assert.match(await page.getAttribute('#stu-spell', 'title'), /built-in English dictionary/);
  // The text itself is never changed.
  assert.equal(await page.$eval('#stu-ms', (e) => e.textContent.startsWith('i recieve teh grace')), true);
});

test('the menu: suggestions first in bold, then Add and Ignore; a choice can be undone', async () => {
  await typeFresh('We recieve it and i agree ');
  await waitMarked(['recieve', 'i']);
  await rightClick('recieve');
  const items = await menuItems();
  assert.equal(items[0], '*receive');
  assert.deepEqual(items.slice(-2), ['Add “recieve” to dictionary', 'Ignore']);
  assert.deepEqual(await axeViolations(page, { include: '#spell-menu' }), []);
  await page.click('#spell-menu button >> nth=0');
  assert.equal(await page.isHidden('#spell-menu'), true);
  assert.equal(await page.$eval('#stu-ms', (e) => e.textContent.trim()), 'We receive it and i agree');
  await waitMarked(['i']);
  await rightClick('i');
  assert.equal((await menuItems())[0], '*I');
  await page.keyboard.press('Escape');
  assert.equal(await page.isHidden('#spell-menu'), true);
  await page.keyboard.press('Control+Z');
  assert.match(await page.$eval('#stu-ms', (e) => e.textContent), /We recieve it/);
});

test('Add remembers the word on this device; Ignore lasts until the page loads again', async () => {
  await typeFresh('Velquorish zzyzx words ');
  await waitMarked(['Velquorish', 'zzyzx']);
  await rightClick('Velquorish');
  await page.click('#spell-menu >> text=Add “Velquorish” to dictionary');
  await waitMarked(['zzyzx']);
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('tv_spell_words'))), ['velquorish']);
  await rightClick('zzyzx');
  await page.click('#spell-menu >> text=Ignore');
  assert.deepEqual(await waitMarked([]), []);
  watching = false;
  await page.reload();
  await seed(page); // waits for the library to load
  await openStudio(page);
  watching = true;
  await typeFresh('Velquorish zzyzx words ');
  assert.deepEqual(await waitMarked(['zzyzx']), ['zzyzx']);
});

test('the button turns checking off and on; another language uses the browser’s checker', async () => {
  await typeFresh('teh end ');
  await waitMarked(['teh']);
  await page.click('#stu-spell');
  assert.deepEqual(await waitMarked([]), []);
  assert.equal(await page.getAttribute('#stu-spell', 'title'), 'Spell check is off. Tap to turn it on.');
  assert.equal(await page.getAttribute('#stu-ms', 'spellcheck'), 'false');
  assert.equal(await page.evaluate(() => localStorage.getItem('tv_spell')), '0');
  await page.click('#stu-spell');
  assert.deepEqual(await waitMarked(['teh']), ['teh']);

  await page.evaluate(() => {
    const s = document.getElementById('spell-lang');
    s.value = 'de';
    s.dispatchEvent(new Event('change', { bubbles: true }));
  });
  assert.deepEqual(await waitMarked([]), []);
  await page.waitForFunction(() => document.getElementById('stu-ms').getAttribute('spellcheck') === 'true');
  assert.match(await page.getAttribute('#stu-ms', 'lang'), /^de/);
  assert.match(await page.getAttribute('#stu-spell', 'title'), /^Spell check is on \(German – Deutsch, your browser’s dictionary\)/);
  await page.evaluate(() => {
    const s = document.getElementById('spell-lang');
    s.value = '';
    s.dispatchEvent(new Event('change', { bubbles: true }));
  });
  assert.deepEqual(await waitMarked(['teh']), ['teh']);
});

test('spell check sends nothing over the network', () => {
  assert.deepEqual(requests, []);
});
