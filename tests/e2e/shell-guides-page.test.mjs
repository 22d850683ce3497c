// Every page guide, started from another page on a seeded library and done as a user
// would, finds each target and reaches its end (the guides' content stays true).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useGuideApp } from './guide-run.mjs';

const { everyGuide } = useGuideApp({ bible: true });

test('every page guide, started from another page, finds each target and reaches its end', async () => {
  assert.deepEqual(await everyGuide((g) => !g.id.startsWith('x-')), []);
});
