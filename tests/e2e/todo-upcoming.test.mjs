// The To-Do List (a project made, tasks added, ticked and dragged, the order kept over
// a reload, refused writes put back) and the full Upcoming list (tabs, a row opening
// its event, a PDF plan downloaded and read by real readers).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { openApp, appUrl, startLauncher, chromiumArgs, appContext, launchBrowser, TERMS_AGREED, WIZARD_SKIPPED } from './harness.mjs';
import { waitLoaded, seed, recordSay, said } from './library-seed.mjs';
import { axeViolations } from './axe.mjs';

const isoIn = (n) => { const d = new Date(Date.now() + n * 86400000); return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`; };
const titles = (page) => page.$$eval('#tdList .td-task .td-title', (els) => els.map((e) => e.textContent));
const storedTasks = (page) => page.evaluate(async () => {
  await window.LocalDB.flush();
  const all = await window.LocalDB.exportAll();
  return (all.projects || []).flatMap((p) => p.tasks.map((t) => [t.title, t.done]));
});

// Drags a task's handle with the mouse and drops it over another row's top part.
async function dragTask(page, from, onto) {
  const h = await page.locator('#tdList .td-task').nth(from).locator('.td-handle').boundingBox();
  const t = await page.locator('#tdList .td-task').nth(onto).boundingBox();
  await page.mouse.move(h.x + h.width / 2, h.y + h.height / 2);
  await page.mouse.down();
  for (let i = 1; i <= 6; i++) await page.mouse.move(h.x + h.width / 2, h.y + h.height / 2 + ((t.y + 3) - (h.y + h.height / 2)) * i / 6);
  await page.mouse.up();
}

async function newProject(page, name) {
  await page.click('#tdNew');
  await page.fill('#tdProjName', name);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#tdProjDlg', { state: 'hidden' });
}

async function addTasks(page, list) {
  for (const t of list) {
    await page.fill('#tdList .td-addin', t);
    await page.keyboard.press('Enter');
    await page.waitForFunction((n) => document.querySelectorAll('#tdList .td-task').length === n, list.indexOf(t) + 1);
  }
}

test('a project: add, tick, drag a task to the top, reload and find the order', async () => {
  const app = await openApp();
  const { page } = app;
  try {
    await waitLoaded(page);
    await recordSay(page);
    assert.equal(await page.textContent('#tdList'), 'No projects yet. Tap “+ New” to start one.');
    await page.click('#tdNew');
    await page.click('#tdProjSave');
    assert.equal(await page.textContent('#tdProjErr'), 'Give the project a name.');
    await page.fill('#tdProjName', 'Easter');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#tdProjDlg', { state: 'hidden' });
    await addTasks(page, ['Print notes', 'Book hall', 'Order flowers']);
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('td-addin')), true, 'the add box keeps the focus');
    // half-typed text survives a redraw
    await page.fill('#tdList .td-addin', 'Half typed');
    await page.evaluate(() => { window.drawProjects(true); window.render(); });
    assert.equal(await page.inputValue('#tdList .td-addin'), 'Half typed');

    await page.click('#tdList .td-task:nth-child(1) .td-tick');
    await page.waitForFunction(() => document.querySelector('#tdList .td-count').textContent === '1 of 3 tasks done');
    assert.equal(await page.textContent('#tdList .td-pct'), '33%');

    await dragTask(page, 2, 0);
    await page.waitForFunction(() => document.querySelector('#tdList .td-task .td-title').textContent === 'Order flowers');
    assert.deepEqual(await storedTasks(page), [['Order flowers', false], ['Print notes', true], ['Book hall', false]]);
    // the ▲ button and the arrow keys on a handle move by one
    await page.click('#tdList .td-task:nth-child(3) .td-up');
    await page.waitForFunction(() => document.querySelectorAll('#tdList .td-task .td-title')[1].textContent === 'Book hall');
    await page.focus('#tdList .td-task:nth-child(1) .td-handle');
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => document.querySelectorAll('#tdList .td-task .td-title')[1].textContent === 'Order flowers');
    assert.equal(await page.evaluate(() => document.activeElement.closest('.td-task').querySelector('.td-title').textContent), 'Order flowers', 'the focus follows the task');
    assert.deepEqual(await titles(page), ['Book hall', 'Order flowers', 'Print notes']);
    assert.deepEqual(await axeViolations(page, { include: '#todo' }), []);

    // a due task shows as a dot on its day, hollow once done
    await page.evaluate((due) => { window.projectList[0].tasks[0].due = due; window.lsPSave(); window.render(); }, isoIn(1));
    const dot = page.locator(`.cal-cell[data-date="${isoIn(1)}"] .td-dot`);
    assert.equal(await dot.getAttribute('title'), 'Easter: Book hall');
    assert.equal(await dot.evaluate((e) => e.classList.contains('hollow')), false);

    // the summary of the whole list
    await page.click('#tdMailAll');
    const text = await page.inputValue('#tdSumText');
    assert.match(text, /^Subject: To-Do List\n\nEaster \(1 of 3 done, 33%\)\n {2}\[ \] Book hall - due .+\n {2}\[ \] Order flowers\n {2}\[x\] Print notes$/);
    await page.click('#tdSumClose');

    await page.reload();
    await waitLoaded(page);
    await page.waitForSelector('#tdList .td-task');
    assert.deepEqual(await titles(page), ['Book hall', 'Order flowers', 'Print notes']);
    assert.deepEqual(app.pageErrors, []);
  } finally {
    await app.close();
  }
});

test('a task window edits and deletes; a project is deleted after asking', async () => {
  const app = await openApp();
  const { page } = app;
  try {
    await waitLoaded(page);
    await recordSay(page);
    await newProject(page, 'Youth');
    await addTasks(page, ['Call Ann']);
    await page.click('#tdList .td-task .td-title');
    await page.waitForSelector('#tdTaskDlg[open]');
    assert.equal(await page.textContent('#tdTaskProject'), 'Youth');
    await page.fill('#tdTaskTitle', '');
    await page.click('#tdTaskSave');
    assert.equal(await page.textContent('#tdTaskErr'), 'The task needs a name.');
    await page.fill('#tdTaskTitle', 'Call Ann again');
    await page.fill('#tdTaskDue', '2020-01-02');
    await page.selectOption('#tdTaskPri', 'high');
    await page.fill('#tdTaskWho', 'Tim');
    await page.click('#tdTaskSave');
    await page.waitForSelector('#tdTaskDlg', { state: 'hidden' });
    assert.equal(await page.textContent('#tdList .td-task .td-title'), 'Call Ann again');
    assert.equal(await page.locator('#tdList .td-due.late').count(), 1, 'overdue');
    assert.match(await page.textContent('#tdList .td-line'), /High.*Tim/);
    await page.click('#tdList .td-task .td-mail');
    assert.match(await page.inputValue('#tdSumText'), /^Subject: Task - Call Ann again \(Youth\)\n\nTask: Call Ann again\nProject: Youth\nStatus: Open\nDue date: .*2020\nPriority: High\nAssigned to: Tim\n\nDetails:\nNo further details\.$/);
    await page.click('#tdSumClose');
    await page.click('#tdList .td-edit');
    page.once('dialog', (d) => d.accept());
    await page.click('#tdProjDel');
    await page.waitForSelector('#askDlg[open], #tdProjDlg:not([open])');
    if (await page.locator('#askDlg[open]').count()) {
      assert.match(await page.textContent('#askDlg'), /Delete “Youth” and its 1 task\? This can’t be undone\./);
      await page.click('#askDlg #askYes');
    }
    await page.waitForFunction(() => window.projectList.length === 0);
    assert.ok((await said(page)).includes('Project deleted.'));
    assert.deepEqual(app.pageErrors, []);
  } finally {
    await app.close();
  }
});

test('tick and drag with the storage quota lowered go back to what is stored', async () => {
  const launcher = await startLauncher();
  const dir = mkdtempSync(join(tmpdir(), 'vq-profile-'));
  const ctx = await chromium.launchPersistentContext(dir, { executablePath: '/usr/bin/chromium', args: chromiumArgs, headless: true, viewport: { width: 1400, height: 900 } });
  try {
    await ctx.addInitScript(([rec, wiz]) => {
      localStorage.setItem('tv_trc', rec);
      for (const [k, v] of [['tv_al_skip', '1'], ['tv_fs_start', '0'], ['tv_lang_lastchk', String(Date.now())], ['tv_backup', String(Date.now())], ['tv_onboarding_v1', wiz]]) localStorage.setItem(k, v);
    }, [JSON.stringify(TERMS_AGREED), JSON.stringify(WIZARD_SKIPPED)]);
    const page = await ctx.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e));
    const cdp = await ctx.newCDPSession(page);
    const origin = new URL(appUrl).origin;
    await cdp.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: 400000 });
    await page.goto(appUrl);
    await waitLoaded(page);
    await page.evaluate(async () => {
      window.projectList = [{ id: 'p1', name: 'Easter', color: '#2f6b5a', tasks: ['A', 'B', 'C'].map((t) => ({ id: 't' + t, title: t, done: false, due: '', priority: '', assignee: '', desc: 'x'.repeat(20000) })) }];
      window.lsPSave();
      await window.LocalDB.flush();
      window.render();
    });
    await page.waitForSelector('#tdList .td-task');
    await recordSay(page);
    // something else takes the space that is left, a piece at a time until none is left
    await page.evaluate(() => new Promise((resolve) => {
      const req = indexedDB.open('filler');
      req.onupgradeneeded = () => req.result.createObjectStore('s');
      req.onsuccess = () => {
        const db = req.result;
        const put = (i, size) => {
          const tx = db.transaction('s', 'readwrite');
          tx.objectStore('s').put(crypto.getRandomValues(new Uint8Array(size)), i);
          tx.oncomplete = () => put(i + 1, size);
          tx.onabort = () => { if (size > 2000) put(i, size >> 2); else { db.close(); resolve(); } };
        };
        put(0, 60000);
      };
    }));
    const refused = 'Couldn’t save that. This browser is out of storage space.';
    await page.click('#tdList .td-task:nth-child(2) .td-tick');
    await page.waitForFunction((m) => window.__said.includes(m), refused);
    assert.equal(await page.isChecked('#tdList .td-task:nth-child(2) .td-tick'), false, 'the tick goes back');
    assert.equal(await page.evaluate(() => window.projectList[0].tasks[1].done), false);

    await page.evaluate(() => { window.__said.length = 0; });
    await dragTask(page, 2, 0);
    await page.waitForFunction((m) => window.__said.includes(m), refused);
    assert.deepEqual(await titles(page), ['A', 'B', 'C'], 'the order goes back');
    await page.evaluate(() => new Promise((r) => { const q = indexedDB.deleteDatabase('filler'); q.onsuccess = q.onerror = () => r(); }));
    await cdp.send('Storage.overrideQuotaForOrigin', { origin });
    await page.reload();
    await waitLoaded(page);
    await page.waitForSelector('#tdList .td-task');
    assert.deepEqual(await titles(page), ['A', 'B', 'C']);
    assert.equal(await page.isChecked('#tdList .td-task:nth-child(2) .td-tick'), false);
    assert.deepEqual(errors, []);
  } finally {
    await ctx.close();
    await launcher.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the Upcoming list: tabs, a row opens its event, a printed plan', async () => {
  const launcher = await startLauncher();
  const browser = await launchBrowser();
  const dir = mkdtempSync(join(tmpdir(), 'vq-plan-'));
  try {
    const context = await appContext(browser);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e));
    await page.goto(appUrl);
    await recordSay(page);
    const events = [];
    for (let i = 0; i < 40; i++) events.push({ id: 'e' + i, date: isoIn(i + 1), church_id: 'c1', sermon_id: 's1', title: i === 3 ? 'God’s “Grace” – Λόγος' : '' });
    events.push({ id: 'v1', date: isoIn(2), visit: true, visit_info: { who: 'Ann Lee', reason: 'Hospital' } });
    events.push({ id: 'old', date: isoIn(-3), church_id: 'c1', sermon_id: 's1' });
    await seed(page, {
      churches: [{ id: 'c1', name: 'Grace Chapel', place: '' }],
      sermons: [{ id: 's1', title: 'Living Water', preached: [] }],
      events,
    });
    await page.evaluate((d) => {
      localStorage.setItem('tv_church_events_v1', JSON.stringify({ v: 1, events: [{ id: 'ce_youth1', date: d, time: '18:00', title: 'Youth Night', location: 'Hall' }] }));
      localStorage.setItem('tv_cal_full_v1', '1');
      localStorage.setItem('tv_cal_mode_v1', 'b');
      window.churchEvents.load();
      window.calRedraw();
    }, isoIn(1));
    await page.click('#calShowAs');
    await page.click('#calShowUp');
    await page.waitForSelector('#upDlg[open]');
    assert.equal(await page.getAttribute('#upTab-a', 'aria-selected'), 'true', 'Both opens on All');
    assert.equal(await page.textContent('#upCount'), '41 upcoming events, from today onward (tap one to open it)');
    const width = await page.evaluate(() => document.getElementById('upDlg').offsetWidth);
    await page.click('#upTab-v');
    assert.equal(await page.textContent('#upCount'), '1 upcoming visit, from today onward (tap one to open it)');
    assert.equal(await page.evaluate(() => document.getElementById('upDlg').offsetWidth), width, 'the window keeps its size');
    await page.click('#upTab-c');
    assert.equal(await page.textContent('#upCount'), '1 upcoming church event, from today onward (tap one to open it)');
    await page.click('#upTab-p');
    assert.equal(await page.locator('#upTable tbody tr').count(), 40);
    assert.equal(await page.textContent('#upTable tbody tr:nth-child(1) td:nth-child(3)'), 'Living Water');
    assert.deepEqual(await axeViolations(page, { include: '#upDlg' }), []);

    const [dl] = await Promise.all([page.waitForEvent('download'), page.click('#upPrint')]);
    assert.equal(dl.suggestedFilename(), `sermon-plan-${isoIn(0)}.pdf`);
    const file = join(dir, 'plan.pdf');
    await dl.saveAs(file);
    execFileSync('qpdf', ['--check', file]);
    const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
    assert.match(text, /Sermon Plan/);
    assert.match(text, /Upcoming events · printed .* · 40 events/);
    assert.match(text, /God's "Grace" - \?\?\?\?\?/);
    assert.match(text, /Page 1 of 2/);

    // a row opens its event page; a change of the library redraws the list
    await page.click('#upTable tbody tr:nth-child(1)');
    await page.waitForSelector('.evp-dlg[open]');
    await page.evaluate(() => { document.querySelector('.evp-dlg').close(); window.eventList = window.eventList.filter((e) => e.id !== 'e0'); window.lsESave(); window.render(); });
    assert.equal(await page.locator('#upTable tbody tr').count(), 39);

    // without church events the All and Church tabs are gone; an empty tab has nothing to print
    await page.evaluate(() => { localStorage.setItem('tv_cal_full_v1', '0'); window.calRedraw(); window.render(); });
    assert.equal(await page.isHidden('#upTab-a'), true);
    assert.equal(await page.isHidden('#upTab-c'), true);
    await page.evaluate(() => { window.eventList = window.eventList.filter((e) => e.visit !== true); window.lsESave(); window.render(); });
    await page.click('#upTab-v');
    assert.equal(await page.textContent('#upPanel'), 'There are no upcoming Pastoral/Elder Visits yet.');
    await page.click('#upPrint');
    assert.ok((await said(page)).includes('There are no upcoming visits to print.'));
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await launcher.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
