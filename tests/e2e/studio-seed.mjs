// Seeding and reading helpers for the Studio's browser tests.
//
// Sermons are seeded through the library's page-wide names (`sermons`, `lsSave`,
// `loadedS`, `lsLoad`) when the library is in the page; without it the helper puts
// a stand-in list and save on window, which is all the Studio reads.

export const SERMONS = [
  { id: 'stu-e2e-1', title: 'The Lost Son', scripture: 'Luke 15:11-32', updated: Date.UTC(2026, 0, 5) },
  { id: 'stu-e2e-2', title: 'The Good Shepherd', scripture: 'John 10:1-18', updated: Date.UTC(2026, 0, 4) },
];

export async function seed(page, list = SERMONS) {
  await page.waitForFunction(() => typeof window.stuOpenSermon === 'function');
  await page.evaluate(async (items) => {
    if (typeof window.lsLoad === 'function') {
      const t0 = Date.now();
      while (window.loadedS !== true && Date.now() - t0 < 15000) await new Promise((r) => setTimeout(r, 50));
    } else if (typeof window.lsSave !== 'function') {
      window.sermons = [];
      window.lsSave = () => true;
    }
    for (const s of items) {
      if (window.sermons.some((x) => x.id === s.id)) continue;
      window.sermons.push({
        desc: '', cats: [], series: [], storyId: '', kidsTitle: '', kidsNotes: '', hymns: [], notes: '',
        reflections: '', sstat: 'progress', preached: [], _raw: [], drive: '', local: '', evt: { prayer_week: false }, ...s,
      });
    }
    await window.lsSave();
  }, list);
}

export async function openStudio(page, id = SERMONS[0].id) {
  await page.evaluate((sid) => window.stuOpenSermon(sid), id);
  await page.waitForSelector('#stu-ms', { state: 'visible' });
}

// The stored entry of a sermon in "tv_studio", or null.
export const entry = (page, id = SERMONS[0].id) => page.evaluate((sid) => new Promise((resolve, reject) => {
  const req = indexedDB.open('tv_studio', 1);
  req.onerror = () => reject(req.error);
  req.onsuccess = () => {
    const db = req.result;
    const g = db.transaction('studio').objectStore('studio').get(sid);
    g.onsuccess = () => { db.close(); resolve(g.result || null); };
    g.onerror = () => { db.close(); reject(g.error); };
  };
}), id);

export const editorHtml = (page) => page.$eval('#stu-ms', (e) => e.innerHTML);
// The clean manuscript, with the no-break spaces the editor keeps at typed word ends as spaces.
export const clean = (page, html) => page.evaluate((h) => window.stuShareClean(h).replace(/&nbsp;/g, ' '), html);

