import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp } from './harness.mjs';

test('the real launcher serves the page and Chromium shows its title', async () => {
  const app = await openApp();
  try {
    assert.equal(await app.page.title(), 'Velquora');
    assert.deepEqual(app.pageErrors, []);
  } finally {
    await app.close();
  }
});
