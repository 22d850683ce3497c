// Page-wide scanSermonContent: the content scanner with its rules in local storage.
import { createScanner } from './scan-core.js';

window.scanSermonContent = createScanner({
  storage: () => window.localStorage,
  fetchFn: (url, init) => window.fetch(url, init),
});
