// One app for a browser test file of the shell: opened before the file's tests
// (once the menu is grouped), closed after them, failing on any page error.
// setup(page) runs once the app is open. Returns the page (usable once the tests run).
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openApp } from './harness.mjs';

export function useShellApp(options, setup) {
  const ctx = { app: null, page: null };
  before(async () => {
    ctx.app = await openApp(options);
    ctx.page = ctx.app.page;
    await ctx.page.waitForSelector('#nav.grouped');
    if (setup) await setup(ctx.page);
  });
  after(async () => {
    if (!ctx.app) return;
    const errors = ctx.app.pageErrors;
    await ctx.app.close();
    assert.deepEqual(errors.map(String), []);
  });
  return new Proxy({}, {
    get(_, key) {
      const v = ctx.page[key];
      return typeof v === 'function' ? v.bind(ctx.page) : v;
    },
  });
}
