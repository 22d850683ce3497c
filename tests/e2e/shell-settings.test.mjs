import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useShellApp } from './shell-app.mjs';

const page = useShellApp();

const ready = () => page.waitForSelector('#nav.grouped');
async function reload() {
  await page.reload();
  await ready();
}
async function openSection(sec, sub) {
  if (!(await page.$eval('#settingsDlg', (d) => d.open))) await page.click('#nav-settings');
  await page.click(`#setList [data-sec="${sec}"]`);
  if (sub && !(await page.$eval('#' + sub, (d) => d.open))) await page.click(`#${sub} > summary`);
}
const closeSettings = () => page.evaluate(() => document.getElementById('settingsDlg').close());
const looks = () => page.evaluate(() => {
  const root = document.documentElement;
  return {
    theme: root.getAttribute('data-theme'),
    fs: root.style.getPropertyValue('--fs'),
    font: root.style.getPropertyValue('--font'),
    fmt: window.appDateFormat,
    fullcal: document.body.classList.contains('fullcal'),
    stored: JSON.parse(localStorage.getItem('tv_settings')),
  };
});

test('the Settings window opens on its list, one section at a time', async () => {
  await page.evaluate(() => localStorage.setItem('tv_backup', String(Date.UTC(2026, 3, 13, 9, 5))));
  await page.click('#nav-settings');
  const items = await page.$$eval('#setList .set-item .set-name', (n) => n.map((x) => x.textContent));
  assert.deepEqual(items, ['Appearance', 'Language', 'Notifications & reminders', 'Auto Loader / Folder Management',
    'Sermon Writing Studio', 'Backup & data', 'Members', 'Terms, Rules, and Conditions', 'Support', 'Advanced']);
  assert.equal(await page.$eval('#setHint', (h) => !h.hidden && h.textContent), 'Choose a section to see its settings.');
  assert.equal(await page.$$eval('#setPane details[open]', (d) => d.length), 0);
  const expected = await page.evaluate(() => 'Last backup: ' + new Date(Date.UTC(2026, 3, 13, 9, 5)).toLocaleString(undefined, { day: 'numeric', month: 'short', year: 'numeric', hour: 'numeric', minute: '2-digit' }));
  assert.equal(await page.$eval('#setLastBackup', (p) => p.textContent), expected);
  assert.match(expected, /13 Apr 2026|Apr 13, 2026/);

  await openSection('set-language');
  assert.equal(await page.$eval('#setHint', (h) => h.hidden), true);
  assert.deepEqual(await page.$$eval('#setPane > .set-sec[open]', (s) => s.map((x) => x.id)), ['set-language']);
  assert.equal(await page.$eval('#setList [data-sec="set-language"]', (b) => b.getAttribute('aria-current')), 'true');
  // The section's own heading does not close it.
  await page.click('#set-language > summary');
  assert.equal(await page.$eval('#set-language', (s) => s.open), true);

  await openSection('set-appearance', 'set-app-text');
  await page.click('#set-app-dates > summary');
  assert.deepEqual(await page.$$eval('#set-appearance .set-sub[open]', (s) => s.map((x) => x.id)), ['set-app-dates']);
  assert.deepEqual(await page.$$eval('#setPane > .set-sec[open]', (s) => s.map((x) => x.id)), ['set-appearance']);

  // Reopened: the list again, everything collapsed.
  await page.click('#setClose');
  await page.click('#nav-settings');
  assert.equal(await page.$eval('#setHint', (h) => !h.hidden), true);
  assert.equal(await page.$$eval('#setPane details[open]', (d) => d.length), 0);
  await page.click('#setDone');
  assert.equal(await page.$eval('#settingsDlg', (d) => d.open), false);
  await page.evaluate(() => localStorage.removeItem('tv_backup'));
});

test('appearance changes apply at once and survive a reload', async () => {
  await openSection('set-appearance', 'set-app-text');
  await page.click('#fsUp');
  await page.click('#fsUp');
  assert.equal(await page.$eval('#fsPct', (o) => o.textContent), '130%');
  await page.click('[data-theme-choice="light"]');
  await page.selectOption('#ffSel', 'serif');
  await page.click('#set-app-dates > summary');
  await page.evaluate(() => { window.renders = 0; window.render = () => { window.renders++; }; });
  await page.click('[data-datefmt="us"]');
  assert.equal(await page.evaluate(() => window.renders), 1, 'dates redrawn');
  assert.equal(await page.evaluate(() => new Date(2026, 3, 13).toLocaleDateString()), '4/13/2026');
  await page.click('#set-app-tips > summary');
  await page.click('#set-app-tips .switch');
  await page.click('#set-app-callayout > summary');
  await page.click('#fullCalBtn');
  await closeSettings();

  const want = {
    theme: 'light', fs: '1.3', font: "Georgia, 'Times New Roman', serif", fmt: 'us', fullcal: true,
    stored: { fs: 1.3, theme: 'light', ff: 'serif', datefmt: 'us', tips: false, fullcal: true },
  };
  assert.deepEqual(await looks(), want);
  assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).fontSize), '20.8px');
  await reload();
  assert.deepEqual(await looks(), want);

  // The controls show the stored state.
  await openSection('set-appearance', 'set-app-text');
  const controls = await page.evaluate(() => ({
    pct: document.getElementById('fsPct').textContent,
    theme: document.querySelector('#themeChoices .on').dataset.themeChoice,
    font: document.getElementById('ffSel').value,
    date: document.querySelector('#dateChoices .on').dataset.datefmt,
    tips: document.getElementById('tipsSw').checked,
    fullcal: document.getElementById('fullCalBtn').getAttribute('aria-pressed'),
  }));
  assert.deepEqual(controls, { pct: '130%', theme: 'light', font: 'serif', date: 'us', tips: false, fullcal: 'true' });

  // Size steps stop at the ends.
  await page.click('#fsUp');
  assert.equal(await page.$eval('#fsUp', (b) => b.disabled), true);
  assert.equal(await page.$eval('#fsPct', (o) => o.textContent), '150%');
  for (let i = 0; i < 4; i++) await page.click('#fsDown');
  assert.equal(await page.$eval('#fsDown', (b) => b.disabled), true);
  assert.equal(await page.$eval('#fsPct', (o) => o.textContent), '85%');
  await closeSettings();
});

test('Reset settings goes back to exactly the defaults', async () => {
  await openSection('set-advanced', 'set-adv-reset');
  await page.click('#cfgReset');
  await page.waitForSelector('#askDlg[open]');
  await page.click('#askYes');
  const l = await looks();
  assert.deepEqual(l.stored, { fs: 1, theme: 'dark', ff: 'sans' });
  assert.equal(l.theme, 'dark');
  assert.equal(l.fmt, 'auto');
  assert.equal(l.fullcal, false);
  assert.equal(await page.$eval('#tipsSw', (c) => c.checked), true);
  assert.match(await page.$eval('#toast', (t) => t.textContent), /reset/i);
  await closeSettings();
});

test('a stored record the page did not write falls back field by field', async () => {
  const cases = [
    ['{"fs":"huge","theme":"neon","ff":"pg:Garamond","fullcal":true,"datefmt":7}',
      { theme: 'dark', fs: '1', fmt: 'auto', fullcal: true, stored: { fs: 1, theme: 'dark', ff: 'pg:Garamond', fullcal: true } }],
    ['{"fs":1e308,"theme":"hcd","tips":"off"}', { theme: 'hcd', fs: '1', fmt: 'auto', fullcal: false, stored: { fs: 1, theme: 'hcd', ff: 'sans' } }],
    ['not json {', { theme: 'dark', fs: '1', fmt: 'auto', fullcal: false, stored: { fs: 1, theme: 'dark', ff: 'sans' } }],
    ['{"theme":"auto","datefmt":"uk"}', { theme: null, fs: '1', fmt: 'uk', fullcal: false, stored: { fs: 1, theme: 'auto', ff: 'sans', datefmt: 'uk' } }],
  ];
  for (const [text, want] of cases) {
    await page.evaluate((t) => localStorage.setItem('tv_settings', t), text);
    await reload();
    const got = await looks();
    delete got.font;
    assert.deepEqual(got, want, text);
  }
  await page.evaluate(() => localStorage.removeItem('tv_settings'));
  await reload();
});

test('a settings write the browser refuses is reported, and the change still applies', async () => {
  await page.evaluate(() => {
    const real = Storage.prototype.setItem;
    Storage.prototype.setItem = function (k, v) {
      if (k === 'tv_settings' || k === 'tv_settings_full') throw new DOMException('full', 'QuotaExceededError');
      return real.call(this, k, v);
    };
  });
  await openSection('set-appearance', 'set-app-text');
  await page.click('#fsUp');
  assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--fs')), '1.15');
  assert.match(await page.$eval('#toast', (t) => t.textContent), /did not let the app save your settings/);
  await page.click('#setEnlarge');
  assert.equal(await page.$eval('#settingsDlg', (d) => d.classList.contains('big')), true);
  assert.match(await page.$eval('#toast', (t) => t.textContent), /did not let the app save your settings/);
  await reload();
});

test('the enlarged Settings window is remembered', async () => {
  await page.click('#nav-settings');
  assert.equal(await page.$eval('#setEnlarge', (b) => b.title), 'Enlarge Settings');
  await page.click('#setEnlarge');
  assert.equal(await page.evaluate(() => localStorage.getItem('tv_settings_full')), '1');
  await page.click('#setClose');
  await page.click('#nav-settings');
  const s = await page.$eval('#settingsDlg', (d) => ({ big: d.classList.contains('big'), title: document.getElementById('setEnlarge').title, w: d.getBoundingClientRect().width }));
  assert.equal(s.big, true);
  assert.equal(s.title, 'Shrink Settings');
  assert.ok(s.w > 1200, 'fills the page beside the menu');
  await page.click('#setEnlarge');
  assert.equal(await page.evaluate(() => localStorage.getItem('tv_settings_full')), '0');
  await closeSettings();
});

test('sections added by other modules appear in the list and on the right', async () => {
  await page.evaluate(() => {
    window.addSettingsSection({ id: 'set-test', icon: '🧪', title: 'Test tools', subtitle: 'For checking', render: (el) => { el.append('Hello'); } });
    const body = window.addSettingsSub('set-language', { id: 'set-lang-bible', title: 'Bible', before: 'set-lang-updates' });
    body.textContent = 'Versions in your language';
  });
  await page.click('#nav-settings');
  const names = await page.$$eval('#setList .set-name', (n) => n.map((x) => x.textContent));
  assert.equal(names[names.indexOf('Terms, Rules, and Conditions') - 1], 'Test tools');
  await page.click('#setList [data-sec="set-test"]');
  assert.equal(await page.$eval('#set-test', (s) => s.open && s.textContent.includes('Hello')), true);
  assert.deepEqual(await page.$$eval('#set-language > .set-body > .set-sub', (s) => s.map((x) => x.id)),
    ['set-lang-app', 'set-lang-dictation', 'set-lang-spell', 'set-lang-bible', 'set-lang-updates']);
  assert.equal(await page.evaluate(() => window.settingsBody('set-lang-bible').textContent), 'Versions in your language');
  await closeSettings();
});

test('the Terms section shows the agreement and opens the terms for reading', async () => {
  await openSection('set-terms');
  const at = await page.evaluate(() => JSON.parse(localStorage.getItem('tv_trc')).at);
  const date = await page.evaluate((ms) => new Date(ms).toLocaleDateString(undefined, { day: 'numeric', month: 'long', year: 'numeric' }), at);
  assert.equal(await page.$eval('#trcStatus', (p) => p.textContent), `You agreed to these terms on ${date}.`);
  await page.click('#trcRead');
  const form = await page.evaluate(() => {
    const shown = (id) => !document.getElementById(id).hidden;
    return { close: shown('trcClose'), agree: shown('trcAgree'), decline: shown('trcDecline'), box: shown('trcBoxRow'), intro: document.getElementById('trcIntro').textContent };
  });
  assert.deepEqual(form, { close: true, agree: false, decline: false, box: false, intro: `You agreed to these terms on ${date}.` });
  await page.keyboard.press('Escape');
  assert.equal(await page.$eval('#termsDlg', (d) => d.open), false);
  // Another window can point at a part of the terms.
  await page.evaluate(() => window.openTerms('safety'));
  const seen = await page.evaluate(() => {
    const box = document.getElementById('trcText').getBoundingClientRect();
    const h = document.getElementById('trc-safety').getBoundingClientRect();
    return h.top >= box.top - 1 && h.top < box.top + 40;
  });
  assert.equal(seen, true);
  await page.click('#trcClose');
  await closeSettings();
});

test('full screen from Settings shows the close button, which asks before closing', async () => {
  await openSection('set-appearance', 'set-app-fullscreen');
  await page.click('#fsBtn');
  await page.waitForFunction(() => !!document.fullscreenElement);
  assert.equal(await page.$eval('#fsBtn', (b) => b.textContent), 'Exit full screen');
  assert.equal(await page.evaluate(() => document.body.classList.contains('fs-on')), true);
  await closeSettings();
  assert.equal(await page.$eval('#fsClose', (b) => getComputedStyle(b).display !== 'none'), true);
  await page.click('#fsClose');
  assert.deepEqual(await page.$eval('#fsClose', (b) => [b.textContent, b.title, b.classList.contains('armed')]), ['Close app?', 'Tap again to close the app', true]);
  await page.evaluate(() => document.exitFullscreen());
  await page.waitForFunction(() => !document.body.classList.contains('fs-on'));
  assert.equal(await page.$eval('#fsClose', (b) => getComputedStyle(b).display), 'none');

  // "Open in full screen" is stored as "0" or "1" (the test setup starts with "0").
  await openSection('set-appearance', 'set-app-fullscreen');
  assert.equal(await page.$eval('#fsStart', (c) => c.checked), false);
  await page.click('#set-app-fullscreen .switch');
  assert.equal(await page.evaluate(() => localStorage.getItem('tv_fs_start')), '1');
  await page.click('#set-app-fullscreen .switch');
  assert.equal(await page.evaluate(() => localStorage.getItem('tv_fs_start')), '0');
  await closeSettings();
});
