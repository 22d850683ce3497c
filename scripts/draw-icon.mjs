// Renders app/assets/icon/velquora.svg to the PNG sizes the page and the program use.
// Run by hand after changing the drawing; the PNGs are committed.
import { chromium } from 'playwright-core';
import { readFileSync, writeFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const dir = join(dirname(fileURLToPath(import.meta.url)), '../app/assets/icon');
const svg = readFileSync(join(dir, 'velquora.svg'), 'utf8');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
const page = await browser.newPage();
for (const n of [16, 24, 32, 48, 64, 128, 180, 256]) {
  await page.setViewportSize({ width: n, height: n });
  await page.setContent(`<html><body style="margin:0;background:transparent">${svg.replace('<svg ', `<svg width="${n}" height="${n}" `)}</body></html>`);
  writeFileSync(join(dir, `icon-${n}.png`), await page.screenshot({ omitBackground: true }));
}
await browser.close();
