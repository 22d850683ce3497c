// The five themes at a desktop and a phone size. Screenshots go to
// build/screenshots/ for a person to look at; the assertions check what a theme
// must get right (token colours, high-contrast borders without shadows, nothing
// spilling sideways at the largest text size).
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { root } from './harness.mjs';
import { useShellApp } from './shell-app.mjs';

const shots = join(root, 'build/screenshots');
const page = useShellApp();

before(async () => {
  mkdirSync(shots, { recursive: true });
});

const rgb = (hex) => {
  const h = hex.length === 4 ? hex.slice(1).split('').map((c) => c + c).join('') : hex.slice(1);
  return `rgb(${parseInt(h.slice(0, 2), 16)}, ${parseInt(h.slice(2, 4), 16)}, ${parseInt(h.slice(4, 6), 16)})`;
};

// [theme, device preference, page background, card, text, accent, high contrast]
const THEMES = [
  ['light', 'dark', '#f1f5f9', '#ffffff', '#0f172a', '#0f172a', false],
  ['dark', 'light', '#0b1120', '#0f172a', '#e2e8f0', '#f59e0b', false],
  ['hcl', 'dark', '#fff', '#fff', '#000', '#000', true],
  ['hcd', 'light', '#000', '#000', '#fff', '#fff', true],
  ['auto', 'light', '#f1f5f9', '#ffffff', '#0f172a', '#0f172a', false],
  ['auto', 'dark', '#0b1120', '#0f172a', '#e2e8f0', '#f59e0b', false],
];

async function setTheme(theme, scheme, fs = 1) {
  await page.emulateMedia({ colorScheme: scheme });
  await page.evaluate(([t, f]) => { window.cfg.theme = t; window.cfg.fs = f; window.applyCfg(); }, [theme, fs]);
}

// Screenshots wait for opening animations to finish.
const still = () => page.waitForFunction(() => document.getAnimations()
  .filter((a) => a.effect && Number.isFinite(a.effect.getComputedTiming().endTime))
  .every((a) => a.playState !== 'running'));

async function showSettings() {
  await page.evaluate(() => {
    window.openSettings('set-appearance');
    document.getElementById('set-app-text').open = true;
    window.say('Sermon saved.', () => {});
  });
}

test('each theme draws from its colour tokens', async () => {
  for (const [theme, scheme, bg, card, ink, accent, hc] of THEMES) {
    await setTheme(theme, scheme);
    await showSettings();
    const got = await page.evaluate(() => {
      const cs = (el) => getComputedStyle(el);
      const sub = document.getElementById('set-app-text');
      const active = document.querySelector('#nav-home .ni');
      return {
        bg: cs(document.body).backgroundColor,
        card: cs(document.getElementById('settingsDlg')).backgroundColor,
        ink: cs(document.body).color,
        accent: cs(document.getElementById('setDone')).backgroundColor,
        border: cs(sub).borderTopWidth,
        shadow: cs(document.getElementById('settingsDlg')).boxShadow,
        activeIcon: cs(active).color,
      };
    });
    const name = `${theme} (${scheme} device)`;
    assert.equal(got.bg, rgb(bg), name + ' page');
    assert.equal(got.card, rgb(card), name + ' window');
    assert.equal(got.ink, rgb(ink), name + ' text');
    assert.equal(got.accent, rgb(accent), name + ' accent');
    assert.equal(got.border, hc ? '2px' : '1px', name + ' borders');
    assert.equal(got.shadow === 'none', hc, name + ' shadows');
    // The active menu icon: brand amber in dark, the accent elsewhere.
    assert.equal(got.activeIcon, rgb(accent), name + ' active icon');
    await page.evaluate(() => document.getElementById('settingsDlg').close());
  }
  // "Match my device" follows a change of the device's preference while open.
  await setTheme('auto', 'dark');
  await page.emulateMedia({ colorScheme: 'light' });
  await page.waitForFunction((want) => getComputedStyle(document.body).backgroundColor === want, rgb('#f1f5f9'));
  await setTheme('dark', 'dark');
});

test('screenshots of every theme at 1400 × 900 and at a phone width', async () => {
  for (const [w, h] of [[1400, 900], [390, 844]]) {
    await page.setViewportSize({ width: w, height: h });
    for (const [theme, scheme] of THEMES.slice(0, 4)) {
      await setTheme(theme, scheme);
      await page.evaluate(() => window.showView('home'));
      await page.click('#navg-sermons');
      await still();
      await page.screenshot({ path: join(shots, `shell-${theme}-${w}-menu.png`) });
      await page.keyboard.press('Escape');
      await showSettings();
      await still();
      await page.screenshot({ path: join(shots, `shell-${theme}-${w}-settings.png`) });
      await page.evaluate(() => { document.getElementById('settingsDlg').close(); window.killToast(); });
    }
  }
  await page.setViewportSize({ width: 1400, height: 900 });
});

test('at the largest text size nothing spills sideways', async () => {
  for (const [w, h] of [[1400, 900], [390, 844]]) {
    await page.setViewportSize({ width: w, height: h });
    await setTheme('dark', 'dark', 1.5);
    await showSettings();
    const spill = await page.evaluate(() => {
      const pane = document.getElementById('setPane');
      const dlg = document.getElementById('settingsDlg');
      return {
        page: document.documentElement.scrollWidth - document.documentElement.clientWidth,
        pane: pane.scrollWidth - pane.clientWidth,
        dialog: dlg.getBoundingClientRect().right - window.innerWidth,
      };
    });
    assert.ok(spill.page <= 0 && spill.pane <= 0 && spill.dialog <= 0, `${w}px: ${JSON.stringify(spill)}`);
    await page.screenshot({ path: join(shots, `shell-large-text-${w}.png`) });
    await page.evaluate(() => { document.getElementById('settingsDlg').close(); window.killToast(); });
  }
  await setTheme('dark', 'dark', 1);
  await page.setViewportSize({ width: 1400, height: 900 });
});
