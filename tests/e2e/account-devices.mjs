// Two devices of one person against the real launcher and service: a computer (the
// launcher's page in a 1400x900 window) and a phone (the same page served from another
// origin, at phone width with touch and a phone's user agent), each with a browser
// profile of its own that survives closing, as an installed app's does. Every request
// a device makes is recorded, so tests can check what left it.
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { startLauncher, chromiumArgs, appUrl, root, TERMS_AGREED, WIZARD_SKIPPED } from './harness.mjs';

export const svcPath = process.env.VQ_SERVICE || join(root, 'build/service/velquora-service');
export const SVC_BASE = 'http://127.0.0.1:8787/functions/v1';
export const PHONE_ORIGIN = 'http://127.0.0.1:8091';
const PHONE_UA = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Mobile Safari/537.36';

export async function startService(extra = []) {
  const data = mkdtempSync(join(tmpdir(), 'vq-svc-'));
  // The language packs the build joined, unless the test gives a folder of its own.
  const lang = extra.includes('--lang-dir') ? [] : ['--lang-dir', join(root, 'build/lang')];
  const args = ['--data', data, '--port', '8787', '--quiet', '--origin', PHONE_ORIGIN, ...lang, ...extra];
  const proc = spawn(svcPath, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  await new Promise((resolve, reject) => {
    const t = setTimeout(() => reject(new Error('service did not start: ' + out)), 10000);
    const on = (d) => { out += d; if (out.includes('serving on')) { clearTimeout(t); resolve(); } };
    proc.stdout.on('data', on);
    proc.stderr.on('data', on);
    proc.on('exit', (c) => { clearTimeout(t); reject(new Error(`service exited ${c}: ${out}`)); });
  });
  return {
    data,
    // The newest sign-in code in the outbox for an address.
    code(email) {
      const dir = join(data, 'outbox');
      const files = readdirSync(dir).map((f) => join(dir, f)).filter((f) => readFileSync(f, 'utf8').includes(email))
        .sort((a, b) => statSync(a).mtimeMs - statSync(b).mtimeMs);
      const m = /\b(\d{6})\b/.exec(readFileSync(files[files.length - 1], 'utf8'));
      return m[1];
    },
    // Runs an admin command on the same storage.
    admin(...cmd) {
      return new Promise((resolve, reject) => {
        const p = spawn(svcPath, ['--data', data, ...cmd], { stdio: ['ignore', 'pipe', 'pipe'] });
        let o = '';
        p.stdout.on('data', (d) => { o += d; });
        p.stderr.on('data', (d) => { o += d; });
        p.on('exit', (c) => (c === 0 ? resolve(o) : reject(new Error(`${cmd.join(' ')}: ${c} ${o}`))));
      });
    },
    async stop() {
      const done = new Promise((r) => proc.once('exit', r));
      proc.kill('SIGTERM');
      await done;
      rmSync(data, { recursive: true, force: true });
    },
  };
}

// The page as a phone gets it: from a host that is not the computer's launcher.
export async function startPhoneHost() {
  const dir = process.env.VQ_HTML ? join(process.env.VQ_HTML, '..') : join(root, 'build/app');
  const server = createServer((req, res) => {
    const file = req.url.startsWith('/language-list.css') ? 'language-list.css' : 'TarnveshTest.html';
    res.writeHead(200, { 'content-type': file.endsWith('.css') ? 'text/css' : 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(readFileSync(join(dir, file)));
  });
  await new Promise((r) => server.listen(8091, '127.0.0.1', r));
  return { close: () => new Promise((r) => server.close(r)) };
}

// One device: a persistent browser profile that can be closed and opened again.
export function device(name, { phone = false } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'vq-dev-' + name + '-'));
  const url = phone ? PHONE_ORIGIN + '/' : appUrl;
  const dev = { name, dir, url, ctx: null, page: null, requests: [], errors: [], console: [] };
  const options = phone
    ? { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, userAgent: PHONE_UA }
    : { viewport: { width: 1400, height: 900 } };
  // setup(ctx) runs before the page opens (to route its requests, for example).
  dev.open = async (setup) => {
    dev.ctx = await chromium.launchPersistentContext(dir, { executablePath: '/usr/bin/chromium', args: chromiumArgs, ...options });
    await dev.ctx.addInitScript(([rec, wiz]) => {
      try {
        if (!localStorage.getItem('tv_trc')) localStorage.setItem('tv_trc', rec);
        if (localStorage.getItem('tv_fs_start') === null) localStorage.setItem('tv_fs_start', '0');
        if (localStorage.getItem('tv_onboarding_v1') === null) localStorage.setItem('tv_onboarding_v1', wiz);
      } catch { /* storage blocked */ }
    }, [JSON.stringify(TERMS_AGREED), JSON.stringify(WIZARD_SKIPPED)]);
    // The browser counts a network namespace whose only link is loopback (or a link it
    // does not trust) as offline, and the sync skips its opening download when offline:
    // a device here counts as online.
    await dev.ctx.addInitScript(() => {
      Object.defineProperty(Navigator.prototype, 'onLine', { configurable: true, get: () => true });
    });
    // Every fetch the page starts, kept in the profile: requests started while a page
    // closes never reach the browser's request events.
    await dev.ctx.addInitScript(() => {
      const real = window.fetch.bind(window);
      window.fetch = (input, init = {}) => {
        try {
          const log = JSON.parse(localStorage.getItem('e2e_net') || '[]');
          log.push({ url: String(input && input.url ? input.url : input), method: init.method || 'GET', body: typeof init.body === 'string' ? init.body : '' });
          localStorage.setItem('e2e_net', JSON.stringify(log));
        } catch { /* storage full: the check then sees less */ }
        return real(input, init);
      };
    });
    dev.ctx.on('request', (r) => {
      dev.requests.push({ url: r.url(), method: r.method(), body: r.postData() || '' });
    });
    if (setup) await setup(dev.ctx);
    dev.page = await load(dev.ctx.pages()[0] || (await dev.ctx.newPage()));
    return dev.page;
  };
  const load = async (page) => {
    page.on('pageerror', (e) => dev.errors.push(e));
    page.on('console', (m) => dev.console.push(m.text()));
    await page.goto(url);
    await page.waitForFunction(() => window.loadedS === true, null, { timeout: 20000 });
    return page;
  };
  // Opens the app again in a new window of the running browser, then closes the old one.
  dev.reopen = async () => {
    const old = dev.page;
    dev.page = await load(await dev.ctx.newPage());
    await old.close({ runBeforeUnload: true });
    return dev.page;
  };
  // Leaves the app as a person does: the window goes away, the page is hidden first.
  dev.close = async () => {
    await dev.page.close({ runBeforeUnload: true });
    // The browser outlives the window for a moment, as it does when a person closes the
    // app; quitting at once would cut the requests the page started on its way out.
    await new Promise((r) => setTimeout(r, 1500));
    await dev.ctx.close();
    dev.ctx = null;
    dev.page = null;
  };
  // Every fetch of every run of this device so far.
  dev.fetches = () => dev.page.evaluate(() => JSON.parse(localStorage.getItem('e2e_net') || '[]'));
  dev.dispose = async () => {
    if (dev.ctx) await dev.ctx.close().catch(() => {});
    rmSync(dir, { recursive: true, force: true });
  };
  return dev;
}

export { startLauncher };
