// The app with a seeded library, for the search browser tests.
import { openApp } from './harness.mjs';
import { seed, waitLoaded } from './library-seed.mjs';

export { waitLoaded };

export async function openSeeded(lib) {
  const app = await openApp();
  await waitLoaded(app.page);
  await seed(app.page, lib);
  return app;
}
