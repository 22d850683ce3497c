// The library at church scale, shared by the benchmarks that load it in Chromium:
// 5,000 sermons, 20,000 events, 300 churches and 500 topics. storeLibrary runs in
// the page (pass it to page.evaluate with the sizes) and stores the library through
// LocalDB; events spread over every month from 2010 to this one, so the calendar's
// month has its share.
export const SIZES = { sermons: 5000, events: 20000, churches: 300, topics: 500 };

export async function storeLibrary(n) {
  let seed = 11;
  const rnd = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff);
  const pick = (a) => a[Math.floor(rnd() * a.length)];
  const words = 'grace faith hope love mercy peace joy kingdom shepherd light salt covenant promise prayer spirit harvest river bread'.split(' ');
  const text = (k) => Array.from({ length: k }, () => pick(words)).join(' ');
  const now = new Date();
  const months = (now.getFullYear() - 2010) * 12 + now.getMonth() + 1;
  const date = (i) => {
    const m = i % months;
    return `${2010 + Math.floor(m / 12)}-${String(1 + (m % 12)).padStart(2, '0')}-${String(1 + Math.floor(rnd() * 28)).padStart(2, '0')}`;
  };
  const churches = Array.from({ length: n.churches }, (_, i) => ({ id: 'c' + i, name: 'Church ' + i + ' ' + pick(words), place: 'Town ' + (i % 40) }));
  const topics = Array.from({ length: n.topics }, (_, i) => ({ id: 't' + i, name: 'Topic ' + i }));
  const sermons = Array.from({ length: n.sermons }, (_, i) => ({
    id: 's' + i, title: text(4), desc: text(10), cats: [pick(topics).name, pick(topics).name], series: [],
    scripture: 'John ' + (1 + (i % 21)) + ':' + (1 + (i % 30)), storyId: '', kidsTitle: '', kidsNotes: '',
    hymns: [text(3)], notes: text(40), reflections: '', sstat: pick(['progress', 'ready', 'revise', 'archived']),
    preached: i % 10 === 0 ? [{ church: pick(churches).name, date: '' }] : [], drive: '', local: '',
    evt: { prayer_week: false }, updated: 1_700_000_000_000 + i,
  }));
  const events = Array.from({ length: n.events }, (_, i) => ({
    id: 'e' + i, date: date(i), church_id: pick(churches).id, sermon_id: 's' + Math.floor(rnd() * n.sermons),
    children_story_id: '', prayer_week: false,
  }));
  Object.assign(window, { churchList: churches, catList: topics, sermons, eventList: events });
  const ok = [window.lsCSave(), window.lsKSave(), window.lsSave(), window.lsESave()].every(Boolean);
  await window.LocalDB.flush();
  return ok && !window.storageFailed;
}

// A page of the app with the library stored and read back from disk, on the sermon list.
export async function openStoredLibrary(browser, appUrl) {
  const page = await (await browser.newContext({ viewport: { width: 1400, height: 900 } })).newPage();
  await page.goto(appUrl);
  await page.waitForFunction(() => window.loadedS === true);
  if (!(await page.evaluate(storeLibrary, SIZES))) throw new Error('the generated library could not be stored');
  await page.reload();
  await page.waitForFunction(() => window.loadedS === true && window.sermons.length > 0);
  await page.evaluate(() => window.showView && window.showView('sermons'));
  return page;
}
