// The Series window on a seeded library: linked and planned sermons, creating a
// planned one in the library, reordering, removing, a refused write, and deleting a
// series that an event plans with, with Undo.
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

const rows = (page) => page.$$eval('#srTable tbody tr', (trs) => trs.map((tr) => {
  const st = tr.querySelector('.sr-pill, select');
  return [tr.querySelector('.sr-open').textContent, tr.querySelector('.sr-scr').textContent, st.tagName === 'SELECT' ? st.value : st.textContent];
}));
const saidHas = (page, m) => page.waitForFunction((x) => window.__said.includes(x), m);
const stored = (page) => page.evaluate(async () => {
  const all = await window.LocalDB.exportAll();
  return all.series.filter((s) => s.sync_status !== 'deleted');
});

async function seedSeries(page, series) {
  await page.evaluate(async (list) => {
    window.seriesList = list;
    window.lsSrSave();
    await window.LocalDB.flush();
    window.render();
  }, series);
}

test('a series with a linked and a planned sermon: status rule, create in library, reorder, remove with Undo', async () => {
  const { page } = app;
  await seed(page, {
    churches: [{ id: 'c1', name: 'Grace Chapel', place: '' }],
    sermons: [
      { id: 's1', title: 'Amazing Grace', scripture: 'Eph 2:8', sstat: 'revise', preached: [] },
      { id: 's2', title: 'Living Hope', scripture: '1 Pet 1:3', sstat: 'ready', preached: [] },
    ],
    events: [{ id: 'e1', date: '2020-03-01', church_id: 'c1', sermon_id: 's1' }],
  });
  await seedSeries(page, []);
  await recordSay(page);
  await page.evaluate(() => window.srOpen());
  assert.match(await page.textContent('#srList'), /No series yet — tap “\+ New series” to add one\./);
  assert.match(await page.textContent('#srPane'), /Pick a series on the left/);

  await page.click('#srNew');
  assert.equal(await page.textContent('#srMain'), 'Save Series');
  assert.equal(await page.isHidden('#srDelete'), true);
  await page.click('#srMain');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'srTitle', 'a title is needed');
  await page.fill('#srTitle', '  Ephesians  ');
  await page.fill('#srPassage', 'Eph 1-6');
  await page.click('#srMain');
  await saidHas(page, 'Saved “Ephesians”.');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'srAdd');
  assert.equal(await page.textContent('#srMain'), 'Save Changes');
  assert.match(await page.textContent('#srItems'), /No sermons yet\. Tap the \+ button to add the first one\./);

  // a library title links the item and locks its scripture
  await page.click('#srAdd');
  await page.fill('#srItTitle', 'amazing grace');
  assert.equal(await page.textContent('#srItHint'), 'Linked to the sermon in your library. Its title, scripture and status follow that sermon.');
  assert.equal(await page.inputValue('#srItScr'), 'Eph 2:8');
  assert.equal(await page.getAttribute('#srItScr', 'readonly'), '');
  assert.equal(await page.isHidden('#srItStatus'), true);
  await page.press('#srItTitle', 'Enter');
  await page.waitForSelector('#srTable');
  // the same sermon again is refused
  await page.click('#srAdd');
  await page.fill('#srItTitle', 'Amazing Grace');
  assert.equal(await page.textContent('#srItHint'), 'That sermon is already in this series.');
  assert.equal(await page.isDisabled('#srItSave'), true);
  await page.fill('#srItTitle', 'Walking in Love');
  assert.match(await page.textContent('#srItHint'), /^Not in your library yet/);
  await page.fill('#srItScr', 'Eph 5:1-2');
  await page.selectOption('#srItStatus', 'ready');
  await page.click('#srItSave');
  await page.waitForFunction(() => document.querySelectorAll('#srTable tbody tr').length === 2);
  assert.deepEqual(await rows(page), [['Amazing Grace', 'Eph 2:8', 'Preached'], ['Walking in Love', 'Eph 5:1-2', 'ready']],
    'preached in the past though the sermon needs revision');
  assert.equal(await page.textContent('#srProgress'), 'Progress: 50% · 1 of 2 sermons preached · 1 ready');
  assert.match(await page.textContent('#srList'), /Eph 1-6.*1 of 2 sermons preached · 50%/);
  assert.deepEqual(await axeViolations(page, { include: '#seriesDlg' }), []);

  // move the first down: the focus stays on an arrow of the moved row
  await page.click('#srTable tbody tr:first-child .sr-down');
  await page.waitForFunction(() => document.querySelector('#srTable tbody tr .sr-open').textContent === 'Walking in Love');
  assert.match(await page.evaluate(() => document.activeElement.id), /^sr-up-/);
  const order = (await stored(page))[0].items.map((i) => i.title);
  assert.deepEqual(order, ['Walking in Love', 'Amazing Grace']);

  // the planned one made in the library and linked
  await page.click('#srTable .sr-open >> text=Walking in Love');
  assert.match(await page.textContent('#srItHint'), /^Planned sermons are not in your library yet/);
  assert.equal(await page.textContent('#srItSave'), 'Save changes');
  await page.click('#srItCreate');
  await saidHas(page, 'Created “Walking in Love” in your library.');
  const made = await page.evaluate(() => window.sermons.find((s) => s.title === 'Walking in Love'));
  assert.deepEqual([made.scripture, made.series, made.sstat, made.cats, made.hymns], ['Eph 5:1-2', ['Ephesians'], 'progress', [], []]);
  const linked = (await stored(page))[0].items[0];
  assert.deepEqual([linked.sermonId, linked.title, linked.status], [made.id, 'Walking in Love', 'planned']);
  assert.deepEqual((await rows(page))[0], ['Walking in Love', 'Eph 5:1-2', 'In progress']);

  // remove with Undo puts it back where it was
  await page.click('#srTable tbody tr:first-child .sr-rm');
  assert.equal(await page.textContent('#askQ'), 'Remove “Walking in Love” from this series? The sermon stays in your library.');
  await page.click('#askYes');
  await saidHas(page, 'Removed “Walking in Love”.');
  assert.deepEqual((await stored(page))[0].items.map((i) => i.title), ['Amazing Grace']);
  await page.click('#toast .toast-undo');
  await page.waitForFunction(() => document.querySelectorAll('#srTable tbody tr').length === 2);
  await page.waitForFunction(async () => (await window.LocalDB.exportAll()).series[0].items.length === 2);
  assert.deepEqual((await stored(page))[0].items.map((i) => i.title), ['Walking in Love', 'Amazing Grace']);
  await page.click('#srClose');
});

test('an item change the storage refuses goes back to what is stored and says why', async () => {
  const { page } = app;
  await seed(page, { sermons: [] });
  await seedSeries(page, [{ id: 'sr', title: 'Advent', desc: '', theme: '', passage: '', notes: '', items: [
    { id: 'a', sermonId: '', title: 'Waiting', scripture: '', status: 'planned' },
    { id: 'b', sermonId: '', title: 'Light', scripture: '', status: 'planned' },
  ] }]);
  await recordSay(page);
  await page.evaluate(() => window.srOpen('sr'));
  await page.evaluate(() => {
    const real = window.LocalDB.save.bind(window.LocalDB);
    window.__realSave = real;
    window.LocalDB.save = (col, list, conv) => (col === 'series' ? false : real(col, list, conv));
  });
  await page.selectOption('#srSt-a', 'ready');
  await page.waitForFunction(() => window.__said.some((m) => m.startsWith('Couldn’t save that. ')));
  assert.equal(await page.inputValue('#srSt-a'), 'planned');
  await page.click('#sr-down-a');
  await page.waitForFunction(() => window.__said.filter((m) => m.startsWith('Couldn’t save that. ')).length === 2);
  assert.deepEqual(await page.evaluate(() => window.seriesList[0].items.map((i) => i.id)), ['a', 'b']);
  assert.deepEqual(await rows(page), [['Waiting', '', 'planned'], ['Light', '', 'planned']]);
  await page.evaluate(() => { window.LocalDB.save = window.__realSave; });
  await page.click('#srClose');
});

test('deleting a series clears its plan on the event that used it, and Undo brings both back', async () => {
  const { page } = app;
  const plan = [['i1'], ['i2']];
  await seed(page, {
    churches: [{ id: 'c1', name: 'Hilltop', place: '' }],
    sermons: [],
    events: [{ id: 'w1', date: '2099-04-01', church_id: 'c1', seminar: true, days: 2, series_id: 'sr', day_plan: plan }],
  });
  await seedSeries(page, [{ id: 'sr', title: 'Prophets', desc: '', theme: '', passage: '', notes: '', items: [
    { id: 'i1', sermonId: '', title: 'Amos', scripture: '', status: 'planned' },
    { id: 'i2', sermonId: '', title: 'Hosea', scripture: '', status: 'planned' },
  ] }]);
  await recordSay(page);
  await page.evaluate(() => window.srOpen());
  await page.fill('#srSearch', 'proph');
  await page.click('#srList .sr-row');
  await page.click('#srDelete');
  assert.equal(await page.textContent('#askQ'), 'Delete the series “Prophets”? Its sermons stay in your library.');
  await page.click('#askYes');
  await saidHas(page, 'Deleted “Prophets”.');
  const ev = await page.evaluate(async () => (await window.LocalDB.exportAll()).events.find((e) => e.id === 'w1'));
  assert.equal('series_id' in ev || 'day_plan' in ev, false);
  assert.deepEqual(await stored(page), []);
  await page.click('#toast .toast-undo');
  await saidHas(page, 'Restored.');
  await page.reload();
  await waitLoaded(page);
  const back = await page.evaluate(() => ({ series: window.seriesList.map((s) => s.title), ev: window.eventList[0] }));
  assert.deepEqual([back.series, back.ev.series_id, back.ev.day_plan], [['Prophets'], 'sr', plan]);
});

test('before the Studio opens: unsaved details are saved, or kept when the user stays', async () => {
  const { page } = app;
  await seed(page, { sermons: [] });
  await seedSeries(page, [{ id: 'sr', title: 'Psalms', desc: '', theme: '', passage: '', notes: '', items: [] }]);
  await recordSay(page);
  assert.equal(await page.evaluate(() => window.srCloseForStudio()), true, 'nothing open: nothing to ask');
  await page.evaluate(() => window.srOpen('sr'));
  await page.click('#seriesDlg [data-sec="details"] summary');
  await page.fill('#srTheme', 'Songs of trust');
  const first = page.evaluate(() => window.srCloseForStudio());
  await page.waitForSelector('#askQ:text("You have unsaved changes to this series. Save them before opening the Studio?")');
  await page.click('#askNo');
  await page.waitForSelector('#askQ:text("Discard your changes to this series?")');
  await page.click('#askNo');
  assert.equal(await first, false, 'staying keeps the window');
  assert.equal(await page.isVisible('#seriesDlg'), true);
  assert.equal(await page.inputValue('#srTheme'), 'Songs of trust');

  const second = page.evaluate(() => window.srCloseForStudio());
  await page.waitForSelector('#askQ:text("You have unsaved changes to this series. Save them before opening the Studio?")');
  await page.click('#askYes');
  assert.equal(await second, true);
  assert.equal(await page.isVisible('#seriesDlg'), false);
  const kept = await page.evaluate(async () => (await window.LocalDB.exportAll()).series.find((s) => s.id === 'sr').theme);
  assert.equal(kept, 'Songs of trust');
});
