// The Topics and Stories windows on a seeded library: counts, quick add, a topic
// deleted everywhere and undone, the story list's topic filter, a stored script
// link shown only as text, and the story form.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openApp } from './harness.mjs';
import { seed, recordSay, waitLoaded } from './library-seed.mjs';
import { axeViolations } from './axe.mjs';

let app;
before(async () => { app = await openApp(); });
after(async () => {
  assert.deepEqual(app.pageErrors.map(String), []);
  await app?.close();
});

const saidHas = (page, m) => page.waitForFunction((x) => window.__said.includes(x), m);
const sermon = (id, cats, extra = {}) => ({ id, title: 'Sermon ' + id, scripture: '', cats, preached: [], ...extra });

test('a topic used by 3 sermons and 1 story is deleted everywhere, and Undo puts it back on all four', async () => {
  const { page } = app;
  await seed(page, {
    sermons: [sermon('a', ['Hope', 'Joy']), sermon('b', ['hope']), sermon('c', ['HOPE']), sermon('d', ['Joy'])],
    stories: [{ id: 'k1', title: 'Ark', notes: '', link: '', cats: ['Hope'] }],
  });
  await page.evaluate(async () => { window.catList = [{ id: 't1', name: 'Hope' }]; window.lsKSave(); await window.LocalDB.flush(); });
  await recordSay(page);
  await page.evaluate(() => window.openTopics());
  assert.match(await page.textContent('#tpList'), /Search above, or tap “Show all”\./);
  await page.click('#tpToggle');
  const list = await page.$$eval('#tpList .mg-row', (els) => els.map((e) => [e.dataset.name, e.querySelector('.mg-meta').textContent]));
  assert.deepEqual(list, [['Hope', '3 sermons · 1 story'], ['Joy', '2 sermons · 0 stories']]);
  const quick = await page.$$eval('#tpQuick button', (els) => els.map((e) => e.textContent));
  assert.equal(quick.includes('+ Hope'), false);
  assert.equal(quick.includes('+ Love'), true);
  assert.deepEqual(await axeViolations(page, { include: '#topicsDlg' }), []);

  // "love" typed becomes Love, and quick add stops offering it; "hope" adds nothing
  await page.fill('#tpName', 'love');
  await page.click('#tpAdd');
  await page.waitForFunction(() => window.catList.some((c) => c.name === 'Love'));
  assert.equal(await page.$$eval('#tpQuick button', (els) => els.some((e) => e.textContent === '+ Love')), false);
  await page.fill('#tpName', 'hope');
  await page.click('#tpAdd');
  assert.equal(await page.evaluate(() => window.catList.filter((c) => c.name.toLowerCase() === 'hope').length), 1);

  await page.click('#tpToggle');
  if (!(await page.$('#tpList .mg-row'))) await page.click('#tpToggle');
  await page.click('#tpList .mg-row[data-name="Hope"] .mg-del');
  assert.equal(await page.textContent('#askQ'), 'Delete “Hope”? It will also be removed from 3 sermons (the sermons themselves are kept).');
  await page.click('#askYes');
  await saidHas(page, 'Deleted “Hope”.');
  const gone = await page.evaluate(async () => {
    const all = await window.LocalDB.exportAll();
    return {
      cats: all.categories.filter((c) => c.sync_status !== 'deleted').map((c) => c.name),
      sermons: all.sermons.map((s) => s.cats), story: all.stories[0].cats,
    };
  });
  assert.deepEqual(gone, { cats: ['Love'], sermons: [['Joy'], [], [], ['Joy']], story: [] });
  await page.click('#toast .toast-undo');
  await saidHas(page, 'Restored.');
  await page.reload();
  await waitLoaded(page);
  const back = await page.evaluate(() => ({
    cats: window.catList.map((c) => c.name).sort(), sermons: window.sermons.map((s) => s.cats), story: window.storyList[0].cats,
  }));
  assert.deepEqual(back, { cats: ['Hope', 'Love'], sermons: [['Hope', 'Joy'], ['hope'], ['HOPE'], ['Joy']], story: ['Hope'] });
});

test('stories: a topic forces the list, only web links open, a script link stays text; the form adds and saves', async () => {
  const { page } = app;
  await seed(page, {
    sermons: [sermon('a', [], { storyId: 'k1' }), sermon('b', [], { storyId: 'k1' })],
    stories: [
      { id: 'k1', title: 'Zacchaeus', notes: 'A small ladder', link: 'https://drive.example.org/d/1', cats: ['Grace'] },
      { id: 'k2', title: 'Bad link', notes: '', link: 'javascript:alert(1)', cats: ['Faith'] },
    ],
  });
  await recordSay(page);
  await page.evaluate(() => window.openStories());
  assert.match(await page.textContent('#stList'), /Search above, or tap “Show all”\./);
  assert.equal(await page.textContent('#stMain'), 'Add Story');
  await page.selectOption('#stTopic', 'Grace');
  const shown = await page.$$eval('#stList .st-row', (els) => els.map((e) => [e.querySelector('.mg-name').textContent, e.querySelector('.mg-meta').textContent]));
  assert.deepEqual(shown, [['Zacchaeus', '2 sermons · A small ladder']], 'the topic shows its stories while the list is hidden');
  assert.deepEqual(await page.$$eval('#stList .st-row button.lnk', (els) => els.map((e) => e.textContent)), ['Open link', 'Copy link']);

  // a chip sets the drop-down
  await page.selectOption('#stTopic', '');
  await page.click('#stToggle');
  await page.click('#stList .st-row[data-id="k2"] [data-chip="Faith"]');
  assert.equal(await page.inputValue('#stTopic'), 'Faith');
  const bad = await page.$('#stList .st-row[data-id="k2"]');
  assert.equal(await bad.$('.st-open'), null, 'no Open link for a script address');
  assert.equal(await bad.$('a'), null);
  assert.equal(await bad.$eval('.st-plain', (e) => e.textContent), 'javascript:alert(1)');
  // the shown text never runs: the page's open is never asked for it
  await page.evaluate(() => { window.__opened = []; window.open = (...a) => { window.__opened.push(a); return null; }; });
  await (await bad.$('.mg-name')).click();
  assert.deepEqual(await page.evaluate(() => window.__opened), []);
  assert.equal(await page.textContent('#stMain'), 'Save Changes');
  assert.deepEqual(await axeViolations(page, { include: '#storiesDlg' }), []);
  // saving it as it is asks for a web link
  await page.click('#stMain');
  await saidHas(page, 'Use a Google Drive link that starts with https://');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'stLink');

  // a new story with an existing title in other letter case is refused
  await page.click('#stNew');
  assert.equal(await page.textContent('#stMain'), 'Save Story');
  await page.fill('#stTitle', 'ZACCHAEUS');
  await page.click('#stMain');
  await saidHas(page, 'You already have a story with that title.');
  await page.fill('#stTitle', 'Noah');
  await page.fill('#stNotes', 'Toy boat\nWater');
  await page.click('#stForm [data-sec="cats"] summary');
  await page.fill('#stTopicIn', 'obedience');
  await page.press('#stTopicIn', 'Enter');
  await page.click('#stForm [data-sec="link"] summary');
  await page.fill('#stLink', 'drive.example.org/noah');
  await page.click('#stMain');
  await saidHas(page, 'Added “Noah”.');
  const noah = await page.evaluate(() => window.storyList.find((s) => s.title === 'Noah'));
  assert.deepEqual([noah.notes, noah.link, noah.cats], ['Toy boat\nWater', 'https://drive.example.org/noah', ['Obedience']]);
  assert.equal(await page.evaluate(() => window.catList.some((c) => c.name === 'Obedience')), true);
  assert.equal(await page.textContent('#stMain'), 'Save Changes', 'the form goes on editing the new story');
  await page.click('#stClose');

  // from an event page: the list shown and the story in the form
  await page.evaluate(() => window.openStoryWin('k1'));
  assert.equal(await page.inputValue('#stTitle'), 'Zacchaeus');
  assert.equal(await page.$eval('#stList .st-row.on', (e) => e.dataset.id), 'k1');
  await page.fill('#stTitle', 'Zacchaeus climbs');
  await page.click('#stMain');
  await saidHas(page, 'Saved “Zacchaeus climbs”.');
  await page.click('#stClose');
});
