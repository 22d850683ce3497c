// The Spanish pack covers the page: the app is switched to Spanish from our service,
// the walker visits the views and main windows, and every visible text and
// translatable attribute must be a Spanish text of the pack (or a text the pack
// translates, or one without letters). User data and "data-nolang" are left out by
// the walker. Later features add their texts to the pack and their stops to the walk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openApp, root } from './harness.mjs';
import { startService, svcPath } from './account-devices.mjs';
import { compilePack, findTranslation } from '../../app/shell/lang/lang-core.js';

const packFile = join(root, 'build/lang/lang-es.json');
const walker = join(root, 'tests/e2e/lang-walk.mjs');
const skip = (!existsSync(svcPath) && 'service not built') || (!existsSync(packFile) && 'Spanish pack not built')
  || (!existsSync(walker) && 'the walk is not here yet');

const LEAD = /^[^\p{L}\p{N}“‘(\[{]+/u;

// Month and weekday names the date locale writes: a date is not a text to translate.
function dateWords(locale) {
  const words = new Set();
  const fmt = (o) => new Intl.DateTimeFormat(locale, o);
  for (let m = 0; m < 12; m++) {
    for (const month of ['short', 'long']) {
      for (const p of fmt({ month }).formatToParts(new Date(2026, m, 15))) if (p.type === 'month') words.add(p.value.toLowerCase().replace(/\.$/, ''));
    }
  }
  for (let d = 0; d < 7; d++) {
    for (const weekday of ['short', 'long']) words.add(fmt({ weekday }).format(new Date(2026, 0, 4 + d)).toLowerCase().replace(/\.$/, ''));
  }
  return words;
}

// A text is covered when the pack translates it, or when it is itself a translation:
// the pack turned around (Spanish → English) finds it, patterns and pieces included.
function coverage(pack) {
  const es = compilePack(pack);
  const back = {};
  for (const [k, v] of Object.entries(pack.strings)) {
    if (k === ',') continue;
    const scope = k[0] === '@' || k[0] === '#' ? k[0] : '';
    // The translator looks texts up by their core, so "¿Qué…?" is found as "Qué…?".
    back[scope + v.replace(LEAD, '')] = k.slice(scope.length);
  }
  back[','] = ',';
  const es2en = compilePack({ meta: { code: 'en' }, strings: back });
  const dates = dateWords('es');
  return ({ text, attr }) => {
    const rest = text.replace(/\p{L}+\.?/gu, (w) => (dates.has(w.toLowerCase().replace(/\.$/, '')) ? '' : w));
    if (!/\p{L}/u.test(rest)) return true;
    const scope = attr ? 'attr' : 'text';
    return findTranslation(es, text, scope) !== null || findTranslation(es2en, text, scope) !== null;
  };
}

test('every text of the views and main windows has its Spanish', { skip }, async () => {
  const { visitAll, collectTexts, USER_TEXTS = [] } = await import(walker);
  const pack = JSON.parse(readFileSync(packFile, 'utf8'));
  const covered = coverage(pack);
  const svc = await startService();
  const app = await openApp();
  try {
    const { page } = app;
    await page.waitForSelector('#nav.grouped');
    assert.equal(await page.evaluate(() => window.tvLanguages.choose('es')), true);
    const missing = new Map();
    await visitAll(page, async (label) => {
      for (const t of await collectTexts(page)) {
        if (covered(t) || USER_TEXTS.some((u) => t.text.includes(u))) continue;
        const key = (t.attr ? '@' + t.attr + ': ' : '') + t.text;
        if (!missing.has(key)) missing.set(key, label);
      }
    });
    const list = [...missing].map(([k, at]) => `${at}: ${k}`);
    assert.deepEqual(list, [], `${list.length} texts without Spanish`);
    // The manuscript box is a text box the walk skips; its own labels follow the language.
    assert.deepEqual(await page.$eval('#stu-ms', (e) => [e.dataset.placeholder, e.getAttribute('aria-label')]), ['Escriba su sermón aquí…', 'Manuscrito']);
    assert.deepEqual(app.pageErrors.map(String), []);
  } finally {
    await app.close();
    await svc.stop();
  }
});
