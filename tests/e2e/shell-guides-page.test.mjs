// Every guide of the main pages, started from another page on a seeded library and
// done as a user would, finds each target and reaches its end (the guides' content
// stays true). The other pages' guides run in shell-guides-page-more, to keep each
// file short.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useGuideApp, MAIN_PAGES } from './guide-run.mjs';

const { everyGuide } = useGuideApp({ bible: true });

test('every guide of the main pages, started from another page, finds each target and reaches its end', async () => {
  assert.deepEqual(await everyGuide((g) => !g.id.startsWith('x-') && MAIN_PAGES.includes(g.page)), []);
});
