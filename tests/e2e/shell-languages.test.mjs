// Interface languages against our own service: choosing Spanish, keeping it offline,
// updating, removing, a pack from a file (right-to-left Arabic), the crash guard, an
// added language, and the daily check on a fake clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openApp, root } from './harness.mjs';
import { startService, svcPath } from './account-devices.mjs';

const builtEs = join(root, 'build/lang/lang-es.json');
const arFile = join(root, 'tests/e2e/fixtures/lang-ar.json');
const skip = (!existsSync(svcPath) || !existsSync(builtEs)) && 'service or language packs not built';

const langDir = mkdtempSync(join(tmpdir(), 'vq-lang-'));
const es = JSON.parse(readFileSync(builtEs, 'utf8'));
function serveEs(version, extra = {}) {
  const p = { meta: { ...es.meta, version }, strings: { ...es.strings, ...extra } };
  writeFileSync(join(langDir, 'lang-es.json'), JSON.stringify(p));
}
// A language the built-in list lacks.
writeFileSync(join(langDir, 'lang-ko.json'), JSON.stringify({ meta: { code: 'ko', name: '한국어 (Korean)', version: 1 }, strings: { Save: '저장' } }));

let app;
let page;
let svc = null;
const service = async (on) => {
  if (on && !svc) svc = await startService(['--lang-dir', langDir]);
  if (!on && svc) { await svc.stop(); svc = null; }
};

before(async () => {
  if (skip) return;
  serveEs(1);
  await service(true);
  app = await openApp();
  page = app.page;
  await page.waitForSelector('#nav.grouped');
});
after(async () => {
  if (app) {
    const errors = app.pageErrors.map(String);
    await app.close();
    assert.deepEqual(errors, []);
  }
  await service(false);
  rmSync(langDir, { recursive: true, force: true });
});

const ready = () => page.waitForSelector('#nav.grouped');
async function openAppLanguage() {
  if (!(await page.$eval('#settingsDlg', (d) => d.open))) await page.click('#nav-settings');
  await page.click('#setList [data-sec="set-language"]');
  if (!(await page.$eval('#set-lang-app', (d) => d.open))) await page.click('#set-lang-app > summary');
}
// A language operation (download, switch, rebuild of the lists) holds the lists until it ends.
const settled = () => page.waitForFunction(() => !window.tvLanguages.state().busy);
const closeSettings = () => page.evaluate(() => document.getElementById('settingsDlg').close());
const statusIs = (text) => page.waitForFunction((t) => document.getElementById('langStatus').textContent === t, text);
const options = () => page.$$eval('#langSel option', (o) => o.map((x) => [x.value, x.textContent]));
const lang = () => page.evaluate(() => ({ lang: document.documentElement.lang, dir: document.documentElement.dir || 'ltr', chosen: localStorage.getItem('selectedLanguage') }));
const savedCodes = () => page.evaluate(() => new Promise((resolve) => {
  const r = indexedDB.open('tv_lang_packs', 1);
  r.onsuccess = () => { const q = r.result.transaction('packs').objectStore('packs').getAllKeys(); q.onsuccess = () => { r.result.close(); resolve(q.result); }; };
}));

test('Spanish from our service, kept offline after a reload', { skip }, async () => {
  await openAppLanguage();
  await statusIs('Pick a language to download it. Downloaded languages work offline.');
  const before = await options();
  assert.deepEqual(before.find((o) => o[0] === 'es'), ['es', 'Español (Spanish)  ⬇ download']);
  // English, then the listed languages by folded name (Korean by its English name).
  assert.deepEqual(before.map((o) => o[0]), ['en', 'es', 'ko']);
  // The service lists Korean, which the built-in list lacks: added and remembered.
  assert.ok(before.some((o) => o[0] === 'ko'));
  assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('tv_lang_extra'))), ['ko']);

  await page.selectOption('#langSel', 'es');
  await statusIs('Idioma listo. Está guardado en este dispositivo y funciona sin conexión.');
  assert.deepEqual(await lang(), { lang: 'es', dir: 'ltr', chosen: 'es' });
  assert.equal(await page.textContent('#langUpdate'), 'Actualizar idiomas descargados');
  assert.equal(await page.getAttribute('#langSearch', 'placeholder'), 'Buscar idiomas…');
  assert.deepEqual((await options()).find((o) => o[0] === 'es'), ['es', 'Español (Spanish)  ✓ descargado']);
  assert.equal(await page.$eval('#langSaved', (b) => !b.hidden && b.querySelector('.lang-tag').textContent), 'en uso');
  assert.equal(await page.getAttribute('#langSaved .lang-remove', 'aria-label'), 'Quitar Español (Spanish)');
  assert.deepEqual(await savedCodes(), ['es']);
  // Dates follow the language.
  assert.equal(await page.evaluate(() => window.appDateLocale), 'es');
  // The delete-all warning line, with DELETE in bold.
  const line = await page.evaluate(() => {
    const box = document.getElementById('delTyped');
    box.value = '';
    box.dispatchEvent(new Event('input'));
    return document.getElementById('delText').innerHTML;
  });
  const want = es.strings['Type DELETE in capital letters to permanently erase every record.'];
  if (want) assert.equal(line, want.replace('DELETE', '<b>DELETE</b>'));
  await closeSettings();

  await service(false);
  // The daily check stays off until its own test, so it never holds the lists here.
  await page.evaluate(() => localStorage.setItem('tv_lang_autochk', '0'));
  await page.reload();
  await ready();
  await page.waitForFunction(() => document.documentElement.lang === 'es');
  assert.equal(await page.textContent('#langUpdate'), 'Actualizar idiomas descargados');
  // Applied: the crash guard is cleared.
  await page.waitForFunction(() => localStorage.getItem('tv_lang_boot') === null);
  await openAppLanguage();
  await statusIs('No se pudo conectar con el servidor de idiomas. Los idiomas guardados siguen funcionando sin conexión.');
  assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('tv_lang_extra'))), ['ko']);
});

test('a text the app changes follows the language, and English brings back the new text', { skip }, async () => {
  await page.evaluate(() => {
    const b = document.createElement('button');
    b.id = 'e2eBtn';
    b.textContent = 'Remove';
    b.title = 'Remove';
    document.body.append(b);
  });
  await page.waitForFunction(() => document.getElementById('e2eBtn').textContent === 'Quitar');
  await page.evaluate(() => { const b = document.getElementById('e2eBtn'); b.textContent = 'Downloaded languages'; b.title = 'in use'; });
  await page.waitForFunction(() => document.getElementById('e2eBtn').textContent === 'Idiomas descargados' && document.getElementById('e2eBtn').title === 'en uso');
  await page.selectOption('#langSel', 'en');
  assert.deepEqual(await lang(), { lang: 'en', dir: 'ltr', chosen: 'en' });
  assert.deepEqual(await page.$eval('#e2eBtn', (b) => [b.textContent, b.title]), ['Downloaded languages', 'in use']);
  assert.equal(await page.textContent('#langUpdate'), 'Update downloaded languages');
  assert.equal(await page.evaluate(() => window.appDateLocale), '');
  await page.evaluate(() => document.getElementById('e2eBtn').remove());
});

test('offline, a saved language switches at once and an unsaved one fails with the file button', { skip }, async () => {
  await page.selectOption('#langSel', 'es');
  await page.waitForFunction(() => document.documentElement.lang === 'es');
  await settled();
  // Korean, added from the service's list and remembered, is known after the reload.
  assert.equal(await page.evaluate(() => window.tvLanguages.choose('ko')), false);
  await statusIs('No se pudo descargar ese idioma, así que la aplicación mantendrá su idioma actual. Inténtelo de nuevo cuando tenga conexión o elija el archivo del idioma desde su computadora.');
  assert.equal(await page.$eval('#langSel', (s) => s.value), 'es');
  assert.equal(await page.$eval('#langFileBtn', (b) => !b.hidden), true);
  assert.equal(await page.$eval('#langBusy', (b) => b.matches(':popover-open')), true);
  assert.deepEqual(await lang(), { lang: 'es', dir: 'ltr', chosen: 'es' });
});

test('a pack from a file: a bad one is refused, Arabic turns the page right-to-left', { skip }, async () => {
  await page.setInputFiles('#langFile', { name: 'bad.json', mimeType: 'application/json', buffer: Buffer.from('{"meta":{"code":"ar"},"strings":{"Save":5}}') });
  await statusIs('Ese archivo no es un paquete de idioma válido.');
  assert.equal((await lang()).lang, 'es');

  await page.setInputFiles('#langFile', arFile);
  await page.waitForFunction(() => document.documentElement.lang === 'ar');
  assert.deepEqual(await lang(), { lang: 'ar', dir: 'rtl', chosen: 'ar' });
  assert.equal(await page.textContent('#langUpdate'), 'تحديث اللغات المنزّلة');
  // The pack's help is cleaned before the Help window can see it.
  assert.equal(await page.evaluate(() => window.helpPack.topics.start.html), '<p>مرحبا خارج <a href="#sermons" data-go="sermons">العظات</a></p>');
  assert.deepEqual((await savedCodes()).sort(), ['ar', 'es']);

  await page.selectOption('#langSel', 'en');
  assert.deepEqual(await lang(), { lang: 'en', dir: 'ltr', chosen: 'en' });
  assert.equal(await page.evaluate(() => window.helpPack), null);
});

test("the Terms window's list offers the same languages and switches too", { skip }, async () => {
  await closeSettings();
  await page.evaluate(() => window.openTerms());
  await page.waitForFunction(() => document.querySelectorAll('#trcLang option').length === 3);
  assert.deepEqual(await page.$$eval('#trcLang option', (o) => o.map((x) => x.value)), ['ar', 'en', 'es']);
  await page.selectOption('#trcLang', 'ar');
  await page.waitForFunction(() => document.documentElement.lang === 'ar');
  await settled();
  assert.equal(await page.textContent('#trcLangNote'), 'اللغة جاهزة. إنها محفوظة على هذا الجهاز وتعمل دون اتصال.');
  await page.selectOption('#trcLang', 'en');
  assert.deepEqual(await lang(), { lang: 'en', dir: 'ltr', chosen: 'en' });
  await page.click('#trcClose');
});

test('the crash guard starts in English after a start that did not finish', { skip }, async () => {
  await page.evaluate(() => { localStorage.setItem('selectedLanguage', 'ar'); localStorage.setItem('tv_lang_boot', '1'); });
  await closeSettings();
  await page.reload();
  await ready();
  const msg = 'The app did not finish applying your saved language last time, so it started in English. You can choose the language again in Settings.';
  await page.waitForFunction((m) => document.querySelector('#toast .toast-msg')?.textContent === m, msg, { timeout: 5000 });
  assert.deepEqual(await lang(), { lang: 'en', dir: 'ltr', chosen: 'en' });
  assert.equal(await page.evaluate(() => localStorage.getItem('tv_lang_boot')), null);
  assert.deepEqual((await savedCodes()).sort(), ['ar', 'es']);
});

test('update after the served version rises, then Remove', { skip }, async () => {
  serveEs(2, { 'in use': 'activo' });
  await service(true);
  await openAppLanguage();
  await page.selectOption('#langSel', 'es');
  await page.waitForFunction(() => document.documentElement.lang === 'es');
  await page.click('#langUpdate');
  await statusIs('Idiomas actualizados.');
  assert.equal(await page.textContent('#langSaved .lang-tag'), 'activo');
  assert.ok(Number(await page.evaluate(() => localStorage.getItem('tv_lang_lastchk'))) > 0);
  await page.click('#langUpdate');
  await statusIs('Sus idiomas ya están al día.');

  await page.click('#langSaved li:has(.lang-tag) .lang-remove');
  assert.equal(await page.textContent('#askQ'), '¿Quitar Español (Spanish) de este dispositivo? La aplicación dejará de actualizarlo. Puede descargarlo de nuevo más tarde.');
  await page.click('#askYes');
  await statusIs('Español (Spanish) was removed. The app will no longer update it. The app is back in English.');
  assert.deepEqual(await lang(), { lang: 'en', dir: 'ltr', chosen: 'en' });
  assert.deepEqual(await savedCodes(), ['ar']);
  await closeSettings();
});

// The daily check on a fake clock, in a page of its own: a success stores the time;
// an unreachable list or a pack that fails leaves it unstored.
test('the daily check', { skip }, async () => {
  const ctx = page.context();
  const cases = [
    ['success', null, true, 3],
    ['list unreachable', (r) => (r.request().url().endsWith('/lang/list') ? r.abort() : r.fallback()), false, 1],
    ['a pack failing', (r) => (r.request().url().includes('/lang/pack/') ? r.fulfill({ status: 500, body: '{}' }) : r.fallback()), false, 1],
  ];
  for (const [name, route, stored, version] of cases) {
    const p = await ctx.newPage();
    await p.clock.install({ time: Date.UTC(2026, 11, 20, 9) });
    if (route) await p.route('**/functions/v1/lang/**', route);
    await p.goto(page.url());
    await p.waitForSelector('#nav.grouped');
    // Spanish saved at version 1, last checked two days ago; the service has version 3.
    await p.evaluate((pack) => new Promise((resolve) => {
      localStorage.setItem('tv_lang_lastchk', String(Date.now() - 2 * 86400000));
      localStorage.setItem('tv_lang_autochk', '1');
      const r = indexedDB.open('tv_lang_packs', 1);
      r.onsuccess = () => { const t = r.result.transaction('packs', 'readwrite'); t.objectStore('packs').put(pack, 'es'); t.oncomplete = () => { r.result.close(); resolve(); }; };
    }), { meta: { ...es.meta, version: 1 }, strings: es.strings });
    serveEs(3);
    const lastBefore = await p.evaluate(() => localStorage.getItem('tv_lang_lastchk'));
    await p.clock.runFor(6500);
    await p.waitForFunction(() => window.tvLanguages.state().checks > 0 && !window.tvLanguages.state().busy);
    const got = await p.evaluate(() => new Promise((resolve) => {
      const r = indexedDB.open('tv_lang_packs', 1);
      r.onsuccess = () => { const q = r.result.transaction('packs').objectStore('packs').get('es'); q.onsuccess = () => { r.result.close(); resolve(q.result.meta.version); }; };
    }));
    const last = await p.evaluate(() => localStorage.getItem('tv_lang_lastchk'));
    assert.equal(got, version, name);
    assert.equal(last !== lastBefore, stored, name);
    await p.close();
  }
});
