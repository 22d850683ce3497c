import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, appUrl } from './harness.mjs';
import { waitLoaded, seed, recordSay, said } from './library-seed.mjs';

let app;
let page;

const isOpen = () => page.evaluate(() => !!document.getElementById('sermonDlg')?.open);
const line = () => page.textContent('#svLine');
const stored = (id) => page.evaluate(async (i) => {
  const all = await window.LocalDB.exportAll();
  const r = all.sermons.find((s) => s.id === i && s.sync_status !== 'deleted');
  return r ? JSON.parse(JSON.stringify(r)) : null;
}, id);
const drafts = () => page.evaluate(() => JSON.parse(localStorage.getItem('sermon_draft_v1') || '{}'));

async function answer(yes) {
  await page.waitForSelector('#askDlg[open]');
  const q = await page.textContent('#askQ');
  await page.click(yes ? '#askYes' : '#askNo');
  return q;
}

async function openCard(id) {
  await page.evaluate(() => window.showView('sermons'));
  await page.click(`.s-card[data-id="${id}"] .s-title`);
  await page.waitForSelector('#sermonDlg[open]');
}

async function section(key) {
  if (!(await page.evaluate((k) => document.querySelector(`#sermonDlg [data-sec="${k}"]`).open, key))) {
    await page.click(`#sermonDlg [data-sec="${key}"] > summary`);
  }
}

async function freshPage() {
  await page.close({ runBeforeUnload: false });
  page = await app.context.newPage();
  page.on('pageerror', (e) => app.pageErrors.push(e));
  await page.goto(appUrl);
  await waitLoaded(page);
  await recordSay(page);
}

before(async () => {
  app = await openApp();
  page = app.page;
  await waitLoaded(page);
  await recordSay(page);
});

after(async () => {
  await app?.close();
});

test('a new sermon is added with every kind of field, found in the list, and kept after a reload', async () => {
  await seed(page, { sermons: [{ id: 'old', title: 'Older sermon', series: ['Sermon on the Mount'], preached: [], updated: 1 }] });
  await page.evaluate(() => window.showView('sermons'));
  await page.click('#newSermon');
  await page.waitForSelector('#sermonDlg[open]');
  assert.equal(await line(), 'New sermon — not saved yet.');
  assert.equal(await page.isVisible('#svDelete'), false, 'no Delete for a new sermon');

  await page.fill('#svTitle', 'The Vine and the Branches');
  await page.fill('#svDesc', 'Abiding in Christ');
  await section('scr');
  await page.fill('#svScr', 'John 15:1-17');

  // series: the drop-down picks as if typed, Enter inserts a comma, Esc closes only the list
  await section('sr');
  await page.click('#svSeries');
  await page.keyboard.type('mou');
  await page.waitForSelector('.sug-list:popover-open');
  assert.deepEqual(await page.$$eval('.sug-list:popover-open .sug-opt', (els) => els.map((e) => e.textContent)), ['Sermon on the Mount']);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  assert.equal(await page.inputValue('#svSeries'), 'Sermon on the Mount, ');
  await page.keyboard.type('ea');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  assert.equal(await page.inputValue('#svSeries'), 'Sermon on the Mount, Easter, ');
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('.sug-list'), false);
  assert.equal(await isOpen(), true, 'Esc in the list leaves the window open');

  await section('cats');
  await page.fill('#svTopicIn', 'abiding, fruit');
  assert.deepEqual(await page.$$eval('#svChips .sv-chip.on', (els) => els.map((e) => e.dataset.topic)), ['Abiding']);
  await section('evt');
  await page.fill('#svTypeIn', 'seminar');
  await page.keyboard.press('Enter');
  assert.equal(await page.isChecked('#svTypes input[data-key="seminar"]'), true, 'the own type "seminar" ticks the built-in Seminar');
  await section('hy');
  await page.fill('#svHymns', 'Abide with Me\n\n  In Christ Alone  ');
  await section('gd');
  await page.fill('#svDrive', 'docs.example.org/vine');
  await page.click('#svStBtn');
  await page.click('#svStMenu [data-st="ready"]');
  assert.equal(await page.textContent('#svStBtn'), 'Ready to Preach');
  assert.match(await line(), /^● Changes are saved when you close this window/);

  await page.click('#svClose');
  await page.waitForFunction(() => !document.getElementById('sermonDlg').open);
  assert.match(await page.textContent('#toast .toast-msg'), /^Saved at .+\.$/, 'the message outlives the window');
  const rec = await page.evaluate(() => window.rawOf(window.sermons.find((s) => s.title === 'The Vine and the Branches')));
  assert.equal(rec.desc, 'Abiding in Christ');
  assert.deepEqual(rec.cats, ['Abiding', 'Fruit'], 'text left in the topic box is added on save');
  assert.deepEqual(rec.series, ['Sermon on the Mount', 'Easter']);
  assert.deepEqual(rec.hymns, ['Abide with Me', 'In Christ Alone']);
  assert.equal(rec.drive, 'https://docs.example.org/vine');
  assert.equal(rec.sstat, 'ready');
  assert.equal(rec.evt.seminar, true);
  assert.ok(await page.evaluate(() => window.catList.some((c) => c.name === 'Fruit')), 'a topic record is made');
  assert.ok(await page.isVisible(`.s-card[data-id="${rec.id}"]`), 'the card is in the list');
  assert.deepEqual(await drafts(), {}, 'no draft is left behind');

  await page.reload();
  await waitLoaded(page);
  await recordSay(page);
  await openCard(rec.id);
  assert.equal(await page.inputValue('#svTitle'), 'The Vine and the Branches');
  assert.equal(await page.inputValue('#svSeries'), 'Sermon on the Mount, Easter');
  assert.equal(await page.inputValue('#svHymns'), 'Abide with Me\nIn Christ Alone');
  assert.match(await line(), /^Last saved: /);
  await page.click('#svClose');
  await page.waitForFunction(() => !document.getElementById('sermonDlg').open);
});

test('editing keeps the fields the window does not show; Discard and Esc leave the record as it was', async () => {
  const extra = {
    auto: { folder: 'Sermons', rel: '2026/vine.docx' }, cmFrom: { id: 'cm-demo-1' }, comm: { on: true, id: 'cm-x' },
    sample: true, futureField: { a: [1, 2] },
  }; // (inline Studio content is moved out by the Studio itself; unit tests cover keeping it)
  await seed(page, { sermons: [{ id: 'e1', title: 'Salt and Light', desc: 'first', preached: [{ church: 'Hill Chapel', date: '' }], updated: 1, ...extra }] });
  await openCard('e1');
  assert.equal(await line(), 'Last saved: ' + await page.evaluate(() => new Date(1).toLocaleString(undefined, { day: 'numeric', month: 'short', year: 'numeric', hour: 'numeric', minute: '2-digit' })));
  assert.equal(await page.textContent('#svOccN'), '1 occasion');
  await page.fill('#svTitle', 'Salt and Light (revised)');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.getElementById('sermonDlg').open);
  const rec = await stored('e1');
  assert.equal(rec.title, 'Salt and Light (revised)');
  for (const [k, v] of Object.entries(extra)) assert.deepEqual(rec[k], v, k + ' is kept');
  assert.deepEqual(rec.preached, [{ church: 'Hill Chapel', date: '' }]);

  // Discard changes
  await openCard('e1');
  assert.equal(await page.isVisible('#svDiscard'), false, 'nothing to discard yet');
  await page.fill('#svDesc', 'not wanted');
  await page.click('#svDiscard');
  assert.equal(await answer(true), 'Discard the changes you made to this sermon?');
  await page.waitForFunction(() => !document.getElementById('sermonDlg').open);
  assert.equal((await stored('e1')).desc, 'first');
  assert.equal(await page.evaluate(() => window.sermons.find((s) => s.id === 'e1').desc), 'first');

  // Closing without a change writes nothing
  const before = (await stored('e1')).updated;
  await openCard('e1');
  await page.click('#svClose');
  await page.waitForFunction(() => !document.getElementById('sermonDlg').open);
  assert.equal((await stored('e1')).updated, before);

  // A bad link keeps the window open until it is fixed
  await openCard('e1');
  await section('pp');
  await page.fill('#svPpt', 'slides.pptx');
  await page.click('#svClose');
  assert.equal(await line(), '⚠ For the PowerPoint slides use a web link (https://…) or the full path, like C:\\Sermons\\slides.pptx Fix it to close this window, or use Discard changes.');
  assert.equal(await isOpen(), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'svPpt');
  await page.fill('#svPpt', 'C:\\Sermons\\slides.pptx');
  assert.doesNotMatch(await line(), /⚠/, 'typing clears an error from closing');
  await page.click('#svClose');
  await page.waitForFunction(() => !document.getElementById('sermonDlg').open);
  assert.equal((await stored('e1')).ppt, 'C:\\Sermons\\slides.pptx');

  // A new sermon without a title: Esc asks, Discard drops it and its draft
  await page.click('#newSermon');
  await page.waitForSelector('#sermonDlg[open]');
  await page.fill('#svDesc', 'an idea');
  await page.waitForFunction(() => 'new' in JSON.parse(localStorage.getItem('sermon_draft_v1') || '{}'));
  await page.keyboard.press('Escape');
  assert.equal(await answer(false), 'This new sermon has no title. Add a title to keep it, or discard it?');
  assert.equal(await isOpen(), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'svTitle');
  await page.keyboard.press('Escape');
  await answer(true);
  await page.waitForFunction(() => !document.getElementById('sermonDlg').open);
  assert.deepEqual(await drafts(), {});
  assert.equal(await page.evaluate(() => window.sermons.length), 1);
});

test('a refused write keeps the typed sermon open with its draft, and a retry saves one copy', async () => {
  await seed(page, { sermons: [] });
  await page.evaluate(() => window.showView('sermons'));
  await page.click('#newSermon');
  await page.waitForSelector('#sermonDlg[open]');
  await page.fill('#svTitle', 'Written while storage failed');
  await page.evaluate(() => { window.__lsSave = window.lsSave; window.lsSave = () => false; });
  await page.click('#svClose');
  await page.waitForFunction(() => /NOT SAVED/.test(document.getElementById('svLine').textContent));
  assert.equal(await line(), '⚠ NOT SAVED. This browser could not store the data (storage may be full or blocked). Your edits are still here and a backup copy is kept; close the window again to retry.');
  assert.ok((await said(page)).includes('Couldn’t save. This browser could not store the data (storage may be full or blocked).\nYour changes have NOT been saved yet. They are still open here.'));
  assert.equal(await isOpen(), true);
  assert.equal(await page.inputValue('#svTitle'), 'Written while storage failed');
  assert.equal(await page.evaluate(() => window.sermons.length), 0, 'the list went back');
  assert.equal((await drafts()).new.f.title, 'Written while storage failed');

  // two saves asked for at once: the second waits, both report success, one sermon
  await page.evaluate(() => { window.lsSave = window.__lsSave; });
  const both = await page.evaluate(() => Promise.all([window.svSave(false), window.svSave(false)]));
  assert.deepEqual(both, [true, true]);
  await page.click('#svClose');
  await page.waitForFunction(() => !document.getElementById('sermonDlg').open);
  const all = await page.evaluate(() => window.sermons.map((s) => s.title));
  assert.deepEqual(all, ['Written while storage failed']);
  assert.deepEqual(await drafts(), {});
});

test('the community hooks can fill their section, stop a save, add their field and hear of saves and deletes', async () => {
  await seed(page, { sermons: [] });
  await page.evaluate(() => {
    window.__cm = [];
    window.cmOpen = (s, host) => { host.textContent = 'shared: ' + (s ? 'yes' : 'new'); };
    window.cmApply = (rec, id, prev) => {
      window.__cm.push(['apply', id, prev ? prev.title : null]);
      if (rec.title === 'Blocked') return 'This sermon cannot be shared.';
      rec.comm = { on: true };
      return undefined;
    };
    window.cmAfterSave = (id) => window.__cm.push(['saved', id]);
    window.cmOnDelete = (rec) => window.__cm.push(['deleted', rec.id]);
  });
  await page.evaluate(() => window.showView('sermons'));
  await page.click('#newSermon');
  await page.waitForSelector('#sermonDlg[open]');
  assert.equal(await page.textContent('#svCm'), 'shared: new');
  await page.fill('#svTitle', 'Blocked');
  await page.click('#svClose');
  await page.waitForFunction(() => (window.__said || []).includes('This sermon cannot be shared.'));
  assert.equal(await isOpen(), true);
  assert.equal(await page.evaluate(() => window.sermons.length), 0);
  await page.fill('#svTitle', 'Shared sermon');
  await page.click('#svClose');
  await page.waitForFunction(() => !document.getElementById('sermonDlg').open);
  const id = await page.evaluate(() => window.sermons[0].id);
  assert.deepEqual((await stored(id)).comm, { on: true });
  await openCard(id);
  await page.click('#svDelete');
  await answer(true);
  await page.waitForFunction(() => !document.getElementById('sermonDlg').open);
  const calls = await page.evaluate(() => window.__cm);
  await page.evaluate(() => { for (const k of ['cmOpen', 'cmApply', 'cmAfterSave', 'cmOnDelete']) delete window[k]; });
  assert.deepEqual(calls, [['apply', id, null], ['apply', id, null], ['saved', id], ['deleted', id]],
    'the refused attempt and the retry use the same new id');
});

test('edits survive a crash: the notice at start, and the offer to restore with its time', async () => {
  await seed(page, { sermons: [{ id: 'c1', title: 'Crash test', notes: 'saved notes', preached: [], updated: 5 }, { id: 'c2', title: 'Untouched', preached: [], updated: 5 }] });
  await openCard('c1');
  await section('nt');
  await page.fill('#svNotes', 'typed just before the crash');
  await page.waitForFunction(() => JSON.parse(localStorage.getItem('sermon_draft_v1') || '{}').c1);
  // another module closing every window does not take unsaved edits with it
  await page.evaluate(() => document.getElementById('sermonDlg').close());
  await page.waitForFunction(() => document.getElementById('sermonDlg').open);
  assert.equal(await page.inputValue('#svNotes'), 'typed just before the crash');
  // c2 has a copy equal to what is stored: dropped without a question
  await page.evaluate(() => {
    const all = JSON.parse(localStorage.getItem('sermon_draft_v1'));
    all.c2 = { at: Date.now(), f: { ...all.c1.f, title: 'Untouched', nt: '' } };
    localStorage.setItem('sermon_draft_v1', JSON.stringify(all));
  });
  await freshPage();
  await page.waitForFunction(() => document.getElementById('toast').textContent
    === 'Unsaved sermon edits from your last session were kept. Open that sermon to restore them.');

  await openCard('c2');
  assert.equal(await page.isVisible('#askDlg[open]'), false, 'an equal copy asks nothing');
  assert.equal('c2' in (await drafts()), false);
  await page.click('#svClose');
  await page.waitForFunction(() => !document.getElementById('sermonDlg').open);

  await openCard('c1');
  assert.equal(await page.inputValue('#svNotes'), 'saved notes');
  const q = await answer(true);
  assert.match(q, /^Unsaved edits from .+ were found for this sermon\. Restore them\? \(Cancel discards them\.\)$/);
  assert.equal(await page.inputValue('#svNotes'), 'typed just before the crash');
  assert.match(await line(), /^● /);
  await page.click('#svClose');
  await page.waitForFunction(() => !document.getElementById('sermonDlg').open);
  assert.equal((await stored('c1')).notes, 'typed just before the crash');
  assert.deepEqual(await drafts(), {});
});

test('delete takes the sermon and its events, Undo brings all back', async () => {
  await seed(page, {
    churches: [{ id: 'ch1', name: 'Grace Chapel', place: '' }],
    sermons: [{ id: 'd1', title: 'To be deleted', preached: [], updated: 5 }, { id: 'd2', title: 'Stays', preached: [], updated: 5 }],
    events: [
      { id: 'ev1', date: '2026-01-04', church_id: 'ch1', sermon_id: 'd1', prayer_week: false },
      { id: 'ev2', date: '2026-02-01', church_id: 'ch1', sermon_id: 'd1', prayer_week: false },
      { id: 'ev3', date: '2026-03-01', church_id: 'ch1', sermon_id: 'd1', prayer_week: false },
      { id: 'ev4', date: '2026-03-08', church_id: 'ch1', sermon_id: 'd2', prayer_week: false },
    ],
  });
  await openCard('d1');
  assert.equal(await page.textContent('#svOccN'), '3 occasions');
  assert.deepEqual(await page.$$eval('#svOcc [data-ev]', (els) => els.map((e) => e.dataset.ev)), ['ev3', 'ev2', 'ev1']);
  await page.click('#svDelete');
  assert.equal(await answer(true), 'Delete this sermon?');
  await page.waitForFunction(() => !document.getElementById('sermonDlg').open);
  await page.waitForSelector('#toast .toast-undo');
  assert.equal(await page.textContent('#toast .toast-msg'), 'Sermon deleted.');
  const ids = () => page.evaluate(() => [window.sermons.map((s) => s.id), window.eventList.map((e) => e.id).sort()]);
  assert.deepEqual(await ids(), [['d2'], ['ev4']]);
  assert.equal(await stored('d1'), null);

  await page.click('#toast .toast-undo');
  await page.waitForFunction(() => window.sermons.length === 2 && window.eventList.length === 4);
  assert.deepEqual((await ids())[1], ['ev1', 'ev2', 'ev3', 'ev4']);
  await page.waitForFunction(async () => {
    const all = await window.LocalDB.exportAll();
    return all.sermons.some((s) => s.id === 'd1' && s.sync_status !== 'deleted');
  });
  assert.deepEqual(app.pageErrors.map(String), []);
});
