// Shared set-up for browser tests: the real launcher in serve-only mode with a
// temporary data folder, and Debian's Chromium driven by playwright-core.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const root = join(dirname(fileURLToPath(import.meta.url)), '../..');
export const launcherPath = process.env.VQ_LAUNCHER || join(root, 'build/launcher/velquora');
export const appUrl = 'http://localhost:8080/';

export const chromiumArgs = [
  '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--no-first-run', '--disable-quic', '--disable-dev-shm-usage',
];

// Starts `velquora --serve-only` and resolves once it prints its address.
// Extra arguments (such as "--html" FILE) are passed through.
export async function startLauncher(args = [], env = {}) {
  const home = mkdtempSync(join(tmpdir(), 'vq-e2e-'));
  // VQ_HTML serves a freshly built page without rebuilding the launcher (development).
  if (process.env.VQ_HTML) args = ['--html', process.env.VQ_HTML, ...args];
  const proc = spawn(launcherPath, ['--serve-only', ...args], {
    env: { ...process.env, HOME: home, LOCALAPPDATA: join(home, 'local'), ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '', err = '';
  proc.stderr.on('data', (d) => { err += d; });
  await new Promise((resolve, reject) => {
    const t = setTimeout(() => reject(new Error(`launcher did not start: ${err}`)), 10000);
    proc.stdout.on('data', (d) => {
      out += d;
      if (out.includes('serving on')) { clearTimeout(t); resolve(); }
    });
    proc.on('exit', (code) => { clearTimeout(t); reject(new Error(`launcher exited ${code}: ${err}`)); });
  });
  return {
    proc, home, output: () => out, errors: () => err,
    async stop() {
      if (proc.exitCode === null) {
        const done = new Promise((r) => proc.once('exit', r));
        proc.kill('SIGTERM');
        await done;
      }
      rmSync(home, { recursive: true, force: true });
    },
  };
}

export async function launchBrowser(options = {}) {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumArgs, ...options });
}

// The Bible panel's public lists, asked on a timer after start; they carry nothing of
// the user's, so privacy watches let them pass.
export const isBibleListRequest = (url) => /^http:\/\/127\.0\.0\.1:8787\/functions\/v1\/(bible\/api\/available_(translations|commentaries)\.json|bible-repo\/api\/repos\/[^/]+\/[^/]+\/contents\/json\?ref=master)$/.test(url);

// The terms agreement the page asks for at first start; tests that are not about
// the Terms window start agreed, so the window does not cover what they test.
export const TERMS_AGREED = { v: '2026-12-04', at: Date.UTC(2026, 11, 4) };

// A browser context for the app: the Terms agreed and full screen not asked for at
// the first click, unless told otherwise.
// The Auto Loader's welcome window of an empty library is switched off unless `welcome`;
// the setup wizard counts as skipped unless `wizard` (or `welcome`, which it would own).
export const WIZARD_SKIPPED = { v: 1, onboardingSkipped: true, skippedAt: Date.UTC(2026, 11, 4) };
export async function appContext(browser, {
  viewport = { width: 1400, height: 900 }, agreeTerms = true, fullScreenAtStart = false, welcome = false, wizard = false,
} = {}) {
  const context = await browser.newContext({ viewport });
  await context.addInitScript(([rec, agree, fsStart, hello, wiz]) => {
    try {
      if (agree && !localStorage.getItem('tv_trc')) localStorage.setItem('tv_trc', rec);
      if (!hello && localStorage.getItem('tv_al_skip') === null) localStorage.setItem('tv_al_skip', '1');
      if (wiz && localStorage.getItem('tv_onboarding_v1') === null) localStorage.setItem('tv_onboarding_v1', wiz);
      if (!fsStart && localStorage.getItem('tv_fs_start') === null) localStorage.setItem('tv_fs_start', '0');
      // Languages checked at the first start, so the daily check asks the service for
      // nothing unless a test wants it (privacy watches list every request).
      if (localStorage.getItem('tv_lang_lastchk') === null) localStorage.setItem('tv_lang_lastchk', String(Date.now()));
      // A backup made at the first start, so the 30-day reminder waits unless a test asks for it.
      if (localStorage.getItem('tv_backup') === null && !sessionStorage.getItem('e2e_backup_set')) {
        localStorage.setItem('tv_backup', String(Date.now()));
        sessionStorage.setItem('e2e_backup_set', '1');
      }
    } catch { /* storage blocked: the page uses its defaults */ }
  }, [JSON.stringify(TERMS_AGREED), agreeTerms, fullScreenAtStart, welcome, wizard || welcome ? '' : JSON.stringify(WIZARD_SKIPPED)]);
  return context;
}

// One launcher, one browser and a fresh page on the app, for a test file.
// Fails the test on any uncaught page error. agreeTerms: false starts without
// an agreement (the Terms window then opens at start). fullScreenAtStart: true
// keeps the app's default of asking for full screen at the first click.
export async function openApp({
  viewport = { width: 1400, height: 900 }, launcherArgs = [], url = appUrl, agreeTerms = true, fullScreenAtStart = false, wizard = false,
} = {}) {
  const launcher = await startLauncher(launcherArgs);
  const browser = await launchBrowser();
  const context = await appContext(browser, { viewport, agreeTerms, fullScreenAtStart, wizard });
  const page = await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(e));
  await page.goto(url);
  return {
    launcher, browser, context, page, pageErrors,
    async close() {
      await browser.close().catch(() => {});
      await launcher.stop();
    },
  };
}
