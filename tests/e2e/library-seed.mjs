// Helpers for the library's browser tests: wait for the library to load, seed it
// through its own page-wide names, and record what the page says.

export async function waitLoaded(page) {
  await page.waitForFunction(() => window.loadedS === true && window.loadedC === true && window.loadedE === true);
}

// Replaces the lists with the given records, stores them and redraws.
export async function seed(page, data) {
  await waitLoaded(page);
  const ok = await page.evaluate(async (d) => {
    if (d.churches) window.churchList = d.churches;
    if (d.sermons) window.sermons = d.sermons;
    if (d.events) window.eventList = d.events;
    if (d.stories) window.storyList = d.stories;
    const saved = [window.lsCSave(), window.lsSave(), window.lsESave(), window.lsStSave()].every(Boolean);
    await window.LocalDB.flush();
    window.render();
    return saved && !window.storageFailed;
  }, data);
  if (!ok) throw new Error('seeding the library failed');
}

// Keeps every message given to `say` in window.__said.
export async function recordSay(page) {
  await page.evaluate(() => {
    if (window.__said) return;
    window.__said = [];
    const orig = window.say;
    window.say = (m, undo, ms) => {
      window.__said.push(String(m));
      if (typeof orig === 'function') return orig(m, undo, ms);
      return undefined;
    };
  });
}

export const said = (page) => page.evaluate(() => window.__said.slice());

export function sermonsOf(n, extra = () => ({})) {
  const out = [];
  for (let i = 1; i <= n; i++) {
    out.push({ id: 's' + i, title: 'Sermon ' + String(i).padStart(2, '0'), desc: '', scripture: 'John 3:' + i, updated: 1_700_000_000_000 + i, preached: [], ...extra(i) });
  }
  return out;
}
