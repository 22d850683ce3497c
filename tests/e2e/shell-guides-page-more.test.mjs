// Every guide of the other pages (Library tools, Church Admin, Profile, Reports…),
// started from another page on a seeded library and done as a user would, finds each
// target and reaches its end.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useGuideApp, MAIN_PAGES } from './guide-run.mjs';

const { everyGuide } = useGuideApp({ bible: true });

test('every guide of the other pages, started from another page, finds each target and reaches its end', async () => {
  assert.deepEqual(await everyGuide((g) => !g.id.startsWith('x-') && !MAIN_PAGES.includes(g.page)), []);
});
