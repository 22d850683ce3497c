// Church events, birthdays on the calendar, the Members PIN, the Local church and Delete
// all members, in the real page. Requests, sockets and console lines are watched: no
// member detail may leave the computer or reach the console.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { openApp, isBibleListRequest } from './harness.mjs';
import { waitLoaded, recordSay, said } from './library-seed.mjs';
import { axeViolations } from './axe.mjs';

let app, page;
const requests = [], sockets = [], consoleLines = [];
const SECRETS = ['Hannah', 'Quill', 'Secret Sam'];

async function ready() {
  await page.waitForLoadState('networkidle');
  await waitLoaded(page);
  await page.waitForFunction(() => window.MembersUI && window.MembersDB && window.churchEvents && window.membersGate);
  await recordSay(page);
}

before(async () => {
  app = await openApp();
  page = app.page;
  page.setDefaultTimeout(10000);
  await ready();
  app.context.on('request', (r) => { if (!r.url().startsWith('http://localhost:8080/')) requests.push(r.url()); });
  page.on('websocket', (ws) => sockets.push(ws.url()));
  page.on('console', (m) => consoleLines.push(m.text()));
});
after(async () => {
  assert.deepEqual(app.pageErrors.map(String), []);
  await app?.close();
});

const lastSaid = async () => (await said(page)).at(-1);
const waitSaid = (text) => page.waitForFunction((t) => window.__said.includes(t), text);
const ce = () => page.locator('#ceDlg');
const pin = () => page.locator('#pinDlg');
const today = () => page.evaluate(() => { const d = new Date(); return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`; });

async function answerPin(values, button) {
  await pin().waitFor({ state: 'visible' });
  for (let i = 0; i < values.length; i++) {
    await page.locator('#pinBox' + i).click();
    await page.keyboard.type(values[i]);
  }
  await pin().getByRole('button', { name: button, exact: true }).click();
}

test('church events are added, edited and deleted; a refused write puts the list back', async () => {
  await page.evaluate(() => { localStorage.setItem('tv_cal_full_v1', '1'); localStorage.setItem('tv_cal_mode_v1', 'c'); window.calRedraw(); });
  await page.evaluate(() => window.churchEvents.openForm(null, '2030-05-14'));
  await ce().waitFor({ state: 'visible' });
  assert.equal(await page.textContent('#ceHead'), 'New church event');
  assert.equal(await page.inputValue('#ceDate'), '2030-05-14');
  assert.equal(await ce().getByRole('button', { name: 'Delete' }).isVisible(), false);
  assert.deepEqual(await axeViolations(page, { include: '#ceDlg' }), []);
  // an end before the start is refused and nothing is stored
  await page.fill('#ceEnd', '2030-05-13');
  await ce().getByRole('button', { name: 'Save' }).click();
  assert.equal(await page.textContent('#ceDlg .ce-msg'), 'The end date can’t be before the start date.');
  await page.fill('#ceEnd', '2030-05-15');
  await page.fill('#ceTitle', 'Youth   night');
  await page.fill('#ceWho', 'Youth team; Secret Sam');
  await page.fill('#ceTime', '18:30');
  await page.fill('#cePlace', 'Hall');
  await page.fill('#ceDesc', 'Bring\tchairs');
  await page.check('#cePriv');
  await ce().getByRole('button', { name: 'Save' }).click();
  await waitSaid('✔ Church event saved.');
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('tv_church_events_v1')));
  assert.equal(stored.v, 1);
  assert.equal(stored.events.length, 1);
  const rec = stored.events[0];
  assert.match(rec.id, /^ce_[a-z0-9]{4,24}$/);
  assert.deepEqual([rec.date, rec.endDate, rec.time, rec.title, rec.inCharge, rec.desc, rec.private], ['2030-05-14', '2030-05-15', '18:30', 'Youth night', 'Youth team; Secret Sam', 'Bringchairs', true]);
  // shown on the calendar with the lock on both days, but kept out of the Period Image source
  await page.waitForSelector('.cal-cell[data-date="2030-05-15"] .chip-ce');
  assert.equal(await page.textContent('.cal-cell[data-date="2030-05-14"] .chip-ce .chip-l2'), '🔒 Youth night');
  assert.deepEqual(await page.evaluate(() => [window.churchEvents.source.events(), window.churchEvents.source.names()]), [[], []]);

  // edit: the form opens from the chip with the known names as suggestions
  await page.click('.cal-cell[data-date="2030-05-14"] .chip-ce');
  await ce().waitFor({ state: 'visible' });
  assert.equal(await page.textContent('#ceHead'), 'Edit church event');
  assert.deepEqual(await page.$$eval('#ceWhoList option', (o) => o.map((x) => x.value)), ['Secret Sam', 'Youth team']);
  await page.uncheck('#cePriv');
  await page.fill('#ceTitle', 'Picnic');
  await ce().getByRole('button', { name: 'Save' }).click();
  await page.waitForFunction(() => window.__said.filter((m) => m === '✔ Church event saved.').length === 2);
  assert.deepEqual(await page.evaluate(() => window.churchEvents.source.events().map((e) => [e.title, e.keyInfo, e.type])), [['Picnic', 'Bringchairs', 'Other']]);

  // a refused write: the list and the storage stay as they were
  const before = await page.evaluate(() => localStorage.getItem('tv_church_events_v1'));
  await page.evaluate(() => {
    const orig = Storage.prototype.setItem;
    window.__restoreSet = () => { Storage.prototype.setItem = orig; };
    Storage.prototype.setItem = function (k, v) { if (k === 'tv_church_events_v1') throw new Error('QuotaExceededError'); return orig.call(this, k, v); };
  });
  await page.evaluate(() => window.churchEvents.openForm(null, '2030-05-20'));
  await ce().getByRole('button', { name: 'Save' }).click();
  await waitSaid('Could not save: this browser’s storage is full.');
  assert.equal(await ce().isVisible(), true);
  assert.equal(await page.evaluate(() => window.churchEvents.list().length), 1);
  await ce().getByRole('button', { name: 'Cancel' }).click();
  await page.click('.cal-cell[data-date="2030-05-14"] .chip-ce');
  await ce().getByRole('button', { name: 'Delete' }).click();
  await page.waitForSelector('#askDlg[open]');
  assert.equal(await page.textContent('#askQ'), 'Delete “Picnic” from the church events? This cannot be undone.');
  await page.click('#askYes');
  await waitSaid('Could not delete: storage error.');
  assert.equal(await page.evaluate(() => window.churchEvents.list().length), 1);
  assert.equal(await page.evaluate(() => localStorage.getItem('tv_church_events_v1')), before);
  await page.evaluate(() => window.__restoreSet());
  await ce().getByRole('button', { name: 'Delete' }).click();
  await page.click('#askYes');
  await waitSaid('Church event deleted.');
  assert.equal(await page.evaluate(() => window.churchEvents.list().length), 0);
  await page.waitForFunction(() => !document.querySelector('.chip-ce'));
});

test('church events are exported and imported again through Settings', async () => {
  await page.evaluate(() => {
    localStorage.setItem('tv_church_events_v1', JSON.stringify({ v: 1, events: [
      { id: 'ce_aaaa1', date: '2030-06-01', title: 'One', updated: 10 },
      { id: 'ce_bbbb2', date: '2030-06-02', title: 'Two', updated: 10 },
    ] }));
    window.churchEvents.load();
  });
  await page.evaluate(() => window.openSettings('set-backup'));
  await page.click('#set-bk-churchevents > summary');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#ceExport')]);
  const day = await today();
  assert.equal(download.suggestedFilename(), `church-events-${day}.json`);
  const dir = mkdtempSync(join(tmpdir(), 'vq-ce-'));
  const file = join(dir, 'out.json');
  await download.saveAs(file);
  const obj = JSON.parse(readFileSync(file, 'utf8'));
  assert.deepEqual([obj.app, obj.v, obj.exported, obj.events.length], ['qvx-church-events', 2, day, 2]);
  await waitSaid('✔ Church events exported (2).');

  // its own export again: all updated; an older copy and a new record in a second file
  await page.setInputFiles('#ceImportFile', file);
  await waitSaid('✔ Imported 0 new, 2 updated.');
  const second = join(dir, 'second.json');
  writeFileSync(second, JSON.stringify({ app: 'qvx-church-events', v: 2, events: [
    { id: 'ce_aaaa1', date: '2030-06-01', title: 'Old copy', updated: 5 },
    { id: 'ce_cccc3', date: '2030-06-03', title: 'Three', html: '<img src=x onerror=alert(1)>' },
  ] }));
  await page.setInputFiles('#ceImportFile', second);
  await page.waitForFunction(() => window.__said.some((m) => m.startsWith('✔ Imported 1 new, 0 updated. 1 older copy was skipped')));
  assert.deepEqual(await page.evaluate(() => window.churchEvents.list().map((e) => [e.id, e.title, 'html' in e])),
    [['ce_aaaa1', 'One', false], ['ce_bbbb2', 'Two', false], ['ce_cccc3', 'Three', false]]);
  const notOurs = join(dir, 'other.json');
  writeFileSync(notOurs, JSON.stringify({ format: 'tv-members-backup', members: [] }));
  await page.setInputFiles('#ceImportFile', notOurs);
  await waitSaid('That file is not a church events export. Nothing was changed.');
  await page.evaluate(() => { document.getElementById('settingsDlg').close(); localStorage.removeItem('tv_church_events_v1'); window.churchEvents.load(); });
});

test('without a PIN the birthdays of the week pop up once a day', async () => {
  const day = await today();
  await page.evaluate(async (d) => {
    await window.MembersDB.saveMember({ firstName: 'Hannah', lastName: 'Quill', birthday: '1980' + d.slice(4) });
    localStorage.removeItem('tv_bday_seen');
  }, day);
  await page.reload();
  await ready();
  const dlg = page.locator('#bdayDlg');
  await dlg.waitFor({ state: 'visible' });
  assert.equal(await page.textContent('#bdayHead'), '🎂 Birthdays this week');
  assert.match(await dlg.locator('.bday-day').first().innerText(), /^Today\s+🎂 Hannah Quill turns \d+$/);
  assert.equal(await dlg.locator('b').first().textContent(), 'Hannah Quill');
  assert.equal(await page.evaluate(() => localStorage.getItem('tv_bday_seen')), day);
  assert.deepEqual(await axeViolations(page, { include: '#bdayDlg' }), []);
  await dlg.getByRole('button', { name: 'Close' }).click();
  // shown today already: a reload brings no pop-up
  await page.reload();
  await ready();
  await page.evaluate(() => new Promise((r) => setTimeout(r, 2500)));
  assert.equal(await page.locator('#bdayDlg').count(), 0);
});

test('the PIN is set, changed and removed; with it no member name shows outside Members', async () => {
  const day = await today();
  await page.evaluate(async (d) => {
    localStorage.setItem('tv_cal_mode_v1', 'b');
    await window.MembersBirthdays.refresh();
    window.calGoTo(d);
  }, day);
  const mark = page.locator(`.cal-cell[data-date="${day}"] .bday-marks`);
  await mark.waitFor();
  assert.match(await mark.getAttribute('title'), /^🎂 Hannah Quill \(turns \d+\)$/);

  await page.evaluate(() => window.openSettings('set-members'));
  await page.click('#set-mem-pin > summary');
  assert.equal(await page.textContent('#pinLine'), 'No PIN is set. Anyone using this computer can open Members.');
  await page.click('#pinSet');
  assert.equal(await page.textContent('#pinHead'), 'Set a Members PIN');
  assert.deepEqual(await axeViolations(page, { include: '#pinDlg' }), []);
  // letters do nothing; pasting keeps only the digits
  await page.locator('#pinBox0').click();
  await page.keyboard.type('12ab');
  assert.equal(await page.inputValue('#pinBox0'), '**');
  await page.evaluate(() => {
    const box = document.getElementById('pinBox0');
    const dt = new DataTransfer();
    dt.setData('text', 'x3y4');
    box.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  });
  assert.equal(await page.inputValue('#pinBox0'), '****');
  await page.locator('#pinBox1').click();
  await page.keyboard.type('1235');
  await pin().getByRole('button', { name: 'Save PIN' }).click();
  assert.equal(await page.textContent('#pinDlg .pin-msg'), 'The two PINs do not match. Please try again.');
  await answerPin(['1234', '1234'], 'Save PIN');
  await waitSaid('PIN saved. Members will ask for it from now on.');
  const rec = await page.evaluate(() => JSON.parse(localStorage.getItem('tv_mem_pin')));
  assert.deepEqual(Object.keys(rec), ['v', 's', 'h']);
  assert.match(rec.s, /^[0-9a-f]{32}$/);
  assert.equal(await page.textContent('#pinLine'), 'A PIN is set. Members asks for it every time it opens.');

  await page.click('#pinChange');
  await answerPin(['9999'], 'Continue');
  assert.equal(await page.textContent('#pinDlg .pin-msg'), 'That PIN is not right. Please try again.');
  await answerPin(['1234'], 'Continue');
  await page.waitForFunction(() => document.getElementById('pinHead').textContent === 'Choose a new PIN');
  await answerPin(['24680', '24680'], 'Save PIN');
  await waitSaid('PIN changed.');
  await page.evaluate(() => document.getElementById('settingsDlg').close());

  // a new page: the day's mark and window name nobody, and no pop-up comes
  await page.reload();
  await ready();
  await page.evaluate((d) => { localStorage.removeItem('tv_bday_seen'); window.calGoTo(d); }, day);
  await mark.waitFor();
  assert.equal(await mark.getAttribute('title'), 'Birthday (open Members to see who)');
  await page.click(`.cal-cell[data-date="${day}"]`);
  await page.waitForSelector('#dayDlg[open]');
  assert.equal(await page.textContent('#dayRows .day-bday'), '🎂 Birthday or anniversaryOpen Members to see who.');
  await page.evaluate(() => document.getElementById('dayDlg').close());
  await page.waitForTimeout(2200);
  assert.equal(await page.locator('#bdayDlg').count(), 0);
  assert.equal(await page.evaluate(() => localStorage.getItem('tv_bday_seen')), null);

  // the visit form's Who box offers no member while Members is locked
  await page.evaluate(() => window.openEventForm(null, '2030-01-01', { visit: true }));
  await page.locator('#evWho').click();
  await page.keyboard.type('Hann');
  const who = page.locator('.mem-who');
  assert.doesNotMatch(await who.innerText(), /Hannah|In Members/);
  assert.equal(await page.locator('.mem-who-pop .mem-opt').count(), 0);
  await who.getByRole('button', { name: 'Unlock Members' }).click();
  await answerPin(['24680'], 'Unlock');
  await page.locator('#evWho').fill('Hannah Quill');
  await page.locator('.mem-who-ok').waitFor();
  await page.evaluate(() => { for (const d of document.querySelectorAll('dialog[open]')) d.close(); });

  // remove it again
  await page.evaluate(() => window.openSettings('set-members'));
  await page.click('#set-mem-pin > summary');
  await page.click('#pinRemove');
  await answerPin(['24680'], 'Remove PIN');
  await waitSaid('PIN removed. Members opens without a PIN.');
  assert.equal(await page.evaluate(() => localStorage.getItem('tv_mem_pin')), null);
  await page.evaluate(() => document.getElementById('settingsDlg').close());
});

test('no PIN is kept without the cryptographic random source, or when it does not read back', async () => {
  await page.evaluate(() => window.openSettings('set-members'));
  await page.click('#set-mem-pin > summary');
  const cases = [
    ['no random source', () => {
      const orig = Crypto.prototype.getRandomValues;
      Crypto.prototype.getRandomValues = undefined;
      window.__undo = () => { Crypto.prototype.getRandomValues = orig; };
    }],
    ['a different read-back', () => {
      const orig = Storage.prototype.getItem;
      Storage.prototype.getItem = function (k) { return k === 'tv_mem_pin' ? '{"v":1,"s":"x","h":"y"}' : orig.call(this, k); };
      window.__undo = () => { Storage.prototype.getItem = orig; };
    }],
  ];
  for (const [name, breakIt] of cases) {
    await page.evaluate(() => { window.__said.length = 0; });
    await page.evaluate(breakIt);
    await page.click('#pinSet');
    await answerPin(['1357', '1357'], 'Save PIN');
    await waitSaid('The PIN could not be saved on this computer.');
    await page.evaluate(() => window.__undo());
    assert.equal(await page.evaluate(() => localStorage.getItem('tv_mem_pin')), null, name);
  }
  await page.evaluate(() => document.getElementById('settingsDlg').close());
});

test('wrong PINs back off, and a reload does not reset the wait', async () => {
  await page.evaluate(() => window.openSettings('set-members'));
  await page.click('#set-mem-pin > summary');
  await page.click('#pinSet');
  await answerPin(['4321', '4321'], 'Save PIN');
  await waitSaid('PIN saved. Members will ask for it from now on.');
  await page.evaluate(() => document.getElementById('settingsDlg').close());
  await page.reload();
  await ready();
  await page.evaluate(() => { window.MembersUI.open(); });
  for (let i = 1; i <= 4; i++) {
    await answerPin(['0000'], 'Unlock');
    assert.equal(await page.textContent('#pinDlg .pin-msg'), 'That PIN is not right. Please try again.');
  }
  await answerPin(['0000'], 'Unlock');
  assert.equal(await page.textContent('#pinDlg .pin-msg'), 'Too many wrong PINs. Try again in 30 seconds.');
  await page.reload();
  await ready();
  await page.evaluate(() => { window.MembersUI.open(); });
  await answerPin(['4321'], 'Unlock');
  assert.match(await page.textContent('#pinDlg .pin-msg'), /^Too many wrong PINs\. Try again in (2\d|30) seconds\.$/);
  assert.equal(await page.locator('#members-win').isVisible(), false);
  // the wait over (its stored end moved back), the right PIN opens Members and clears the count
  await page.evaluate(() => localStorage.setItem('tv_mem_pin_tries', JSON.stringify({ n: 5, until: Date.now() - 1 })));
  await answerPin(['4321'], 'Unlock');
  await page.locator('#members-win').waitFor({ state: 'visible' });
  assert.equal(await page.evaluate(() => localStorage.getItem('tv_mem_pin_tries')), null);
  await page.evaluate(() => window.MembersUI.reload());
  await page.locator('#members-win .icon-btn[aria-label="Close Members"]').click();
});

test('the Local church fills a new member and lapses when its church goes', async () => {
  await page.evaluate(() => window.ensureChurch('Hill Chapel', ''));
  await page.evaluate(() => window.openSettings('set-members'));
  await page.click('#set-mem-church > summary');
  assert.equal(await page.textContent('#memChurchLine'), 'No local church is set yet.');
  await page.fill('#memChurchNew', '  Bay   Church ');
  await page.press('#memChurchNew', 'Enter');
  await page.waitForFunction(() => document.getElementById('memChurchLine').textContent === 'New members are linked to Bay Church.');
  const chosen = await page.evaluate(() => JSON.parse(localStorage.getItem('tv_mem_church')));
  assert.equal(chosen.name, 'Bay Church');
  assert.deepEqual(await page.evaluate(() => window.membersDefaultChurch()), chosen);
  await page.selectOption('#memChurchSel', { label: 'Hill Chapel' });
  assert.equal(await page.textContent('#memChurchLine'), 'New members are linked to Hill Chapel.');
  await page.evaluate(() => document.getElementById('settingsDlg').close());

  // a new member starts with it (the PIN gate first)
  await page.evaluate(() => { window.MembersUI.openNew(); });
  await answerPin(['4321'], 'Unlock');
  await page.locator('#members-win .mem-pane').getByLabel('Church', { exact: true }).waitFor();
  assert.equal(await page.locator('#members-win .mem-pane').getByLabel('Church', { exact: true }).inputValue(), 'Hill Chapel');
  await page.locator('#members-win .icon-btn[aria-label="Close Members"]').click();

  // the church goes: no default any more, and the line asks for another
  await page.evaluate(async () => {
    const id = JSON.parse(localStorage.getItem('tv_mem_church')).id;
    window.churchList = window.churchList.filter((c) => c.id !== id);
    window.lsCSave();
    await window.LocalDB.flush();
  });
  assert.equal(await page.evaluate(() => window.membersDefaultChurch()), null);
  await page.evaluate(() => window.openSettings('set-members'));
  await page.click('#set-mem-church > summary');
  assert.equal(await page.textContent('#memChurchLine'), 'The church you chose before is no longer in Churches. Pick another, or add it below.');
  await page.selectOption('#memChurchSel', { label: 'Bay Church' });
  await page.evaluate(() => document.getElementById('settingsDlg').close());
});

test('Delete all members keeps the PIN and the Local church, and the PIN guards the empty window', async () => {
  await page.evaluate(() => { localStorage.setItem('rptV_draft', '{"who":"Hannah"}'); localStorage.setItem('rptV_cfg', '{}'); });
  await page.evaluate(() => window.openSettings('set-advanced'));
  await page.click('#set-adv-members > summary');
  await page.click('#memWipe');
  await answerPin(['4321'], 'Unlock');
  const dlg = page.locator('#memWipeDlg');
  await dlg.waitFor({ state: 'visible' });
  assert.equal(await page.textContent('#memWipeDlg .wipe-text'), 'This permanently erases the details of 1 member from this computer.');
  const go = dlg.getByRole('button', { name: 'Delete all members' });
  assert.equal(await go.isDisabled(), true);
  await page.fill('#memWipeBox', 'delete');
  assert.equal(await go.isDisabled(), true);
  await page.fill('#memWipeBox', 'DELETE');
  await go.click();
  await waitSaid('All member details were deleted from this computer.');
  const left = await page.evaluate(async () => ({
    count: await window.MembersDB.count(), pin: !!localStorage.getItem('tv_mem_pin'), church: !!localStorage.getItem('tv_mem_church'),
    draft: localStorage.getItem('rptV_draft'), cfg: localStorage.getItem('rptV_cfg'),
  }));
  assert.deepEqual(left, { count: { members: 0, deleted: 0, households: 0, interactions: 0 }, pin: true, church: true, draft: null, cfg: null });
  await page.click('#memWipe');
  await answerPin(['4321'], 'Unlock');
  await waitSaid('There are no member details to delete.');
  await page.evaluate(() => document.getElementById('settingsDlg').close());

  // the empty window still asks for the PIN
  await page.evaluate(() => { window.MembersUI.open(); });
  await pin().waitFor({ state: 'visible' });
  assert.equal(await page.textContent('#pinHead'), 'Members is locked');
  await pin().getByRole('button', { name: 'Cancel' }).click();
  assert.equal(await page.locator('#members-win').isVisible(), false);
});

test('a forgotten PIN goes only together with the members, and no backup is offered', async () => {
  await page.evaluate(async () => { await window.MembersDB.saveMember({ firstName: 'Hannah', lastName: 'Quill' }); });
  await page.evaluate(() => window.openSettings('set-members'));
  await page.click('#set-mem-pin > summary');
  await page.click('#pinForgot');
  const dlg = page.locator('#memWipeDlg');
  await dlg.waitFor({ state: 'visible' });
  assert.equal(await page.textContent('#memWipeHead'), 'Forgot the Members PIN?');
  assert.equal(await dlg.getByRole('button', { name: 'Save a backup first' }).isVisible(), false);
  // cancelled: the PIN and the member stay
  await dlg.getByRole('button', { name: 'Cancel' }).click();
  assert.equal(await page.evaluate(() => !!localStorage.getItem('tv_mem_pin')), true);
  await page.click('#pinForgot');
  await page.fill('#memWipeBox', 'DELETE');
  await dlg.getByRole('button', { name: 'Delete all members' }).click();
  await waitSaid('All member details and the PIN were deleted from this computer.');
  assert.deepEqual(await page.evaluate(async () => [localStorage.getItem('tv_mem_pin'), (await window.MembersDB.count()).members]), [null, 0]);
  assert.equal(await page.textContent('#pinLine'), 'No PIN is set. Anyone using this computer can open Members.');
  await page.evaluate(() => document.getElementById('settingsDlg').close());
  await page.evaluate(() => { window.MembersUI.open(); });
  await page.locator('#members-win').waitFor({ state: 'visible' });
  await page.locator('#members-win .icon-btn[aria-label="Close Members"]').click();
});

test('no member detail left the computer or reached the console', () => {
  assert.deepEqual(requests.filter((r) => !isBibleListRequest(r)), []);
  assert.deepEqual(sockets, []);
  for (const s of SECRETS) assert.equal(consoleLines.some((l) => l.includes(s)), false, s);
});
