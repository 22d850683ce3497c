// The Members window in the real page: adding, editing, finding and grouping members,
// Trash, visits, the calendar link, the unsaved-changes guard and the backup file.
// Every request, socket and console line during these flows is watched: member data
// must never leave the computer.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { openApp, isBibleListRequest } from './harness.mjs';

let app, page, watching = true;
const requests = [], sockets = [], consoleLines = [];
const SECRETS = ['Anna', 'Berg', 'Dunn', '912 345', 'Grief after surgery', 'St Mary', 'Prayed for healing'];

before(async () => {
  app = await openApp();
  page = app.page;
  page.setDefaultTimeout(10000);
  await page.waitForLoadState('networkidle');
  await page.waitForFunction(() => window.MembersUI && window.MembersDB);
  // Churches seeded before the library has loaded would be replaced by the stored list.
  await page.waitForFunction(() => window.loadedS === true && window.loadedC === true);
  app.context.on('request', (r) => { if (watching) requests.push(`${r.resourceType()} ${r.url()}`); });
  page.on('websocket', (ws) => sockets.push(ws.url()));
  page.on('console', (m) => consoleLines.push(m.text()));
});
after(async () => { await app?.close(); });

const win = () => page.locator('#members-win');
const pane = () => page.locator('#members-win .mem-pane');
const list = () => page.locator('#members-win .mem-list');
const modal = (text) => page.locator('dialog[open]:not(#members-win)', { hasText: text });

async function toastHas(text) {
  try {
    await page.waitForFunction((t) => (document.getElementById('toast')?.textContent || '').includes(t), text, { timeout: 5000 });
  } catch {
    assert.fail(`no message "${text}"; the toast reads "${await page.locator('#toast').textContent()}"`);
  }
}
async function answer(question, button) {
  await modal(question).getByRole('button', { name: button, exact: true }).click();
}
async function addMember({ first, last, phone, church, birthday }) {
  await win().getByRole('button', { name: '+ New member' }).click();
  await pane().getByLabel('First name').fill(first);
  await pane().getByLabel('Last name').fill(last);
  if (phone) await pane().getByLabel('Phone number').fill(phone);
  if (church) {
    await pane().getByLabel('Church', { exact: true }).fill(church);
    await pane().locator('.mem-opt').first().click();
    await toastHas('It is saved when you add the member.');
  }
  if (birthday) {
    await pane().getByLabel('Birthday day').selectOption(birthday.day);
    await pane().getByLabel('Birthday month').selectOption(birthday.month);
  }
  await pane().getByRole('button', { name: 'Add member' }).click();
  await toastHas('Saved.');
}
// Shows a tab of the member form and waits until its panel is drawn.
async function tab(name) {
  await pane().getByRole('tab', { name }).click();
  await pane().getByRole('tab', { name, selected: true }).waitFor();
}
const cardTexts = () => list().locator('.mem-card-name').allTextContents();
// Picks a member in the list and waits until the form shows them.
async function pick(name) {
  await list().locator('.mem-card', { hasText: name }).click();
  await pane().locator('.mem-name', { hasText: name }).waitFor();
}
// Opens a church group of the list unless it is open already.
async function openGroup(name) {
  const header = list().getByRole('button', { name: new RegExp(name) });
  if ((await header.getAttribute('aria-expanded')) !== 'true') await header.click();
}

test('members are added, grouped by church and family, found and edited', async () => {
  await page.evaluate(() => { window.ensureChurch('Grace Chapel', 'Hill Town'); window.ensureChurch('Bethel', ''); });
  await page.evaluate(() => document.getElementById('nav-members').click());
  await win().waitFor();
  await pane().getByText('Member information is kept only on this computer.', { exact: false }).waitFor();
  assert.match(await list().textContent(), /No members yet/);

  await addMember({ first: 'Anna', last: 'Berg', phone: '0912 345 678', church: 'grace' });
  assert.equal(await pane().getByLabel('Church', { exact: true }).inputValue(), 'Grace Chapel');
  await addMember({ first: 'Bo', last: 'Berg', phone: '+84 912 345 678', church: 'Grace' });
  await toastHas('The same phone number is already saved for Anna Berg.');
  await addMember({ first: 'Cy', last: 'Dunn', birthday: { day: '31', month: '2' } });
  await toastHas('birthday "--02-31" is not a valid date.');

  await page.waitForFunction(() => document.querySelector('#members-win .mem-headline').textContent.startsWith('3 members on this computer only · Not backed up yet (3 changes since)'));
  const headers = await list().locator('.mem-church-name').allTextContents();
  assert.deepEqual(headers, ['⛪ Grace Chapel', '⛪ No church assigned']);
  assert.deepEqual(await list().locator('.mem-family').allTextContents(), ['Berg family · 2', 'Dunn']);
  assert.deepEqual(await cardTexts(), ['Anna Berg', 'Bo Berg', 'Cy Dunn']);
  await list().getByRole('button', { name: /No church assigned/ }).click(); // closes the group
  assert.deepEqual(await cardTexts(), ['Anna Berg', 'Bo Berg']);

  const search = win().getByLabel('Search members');
  for (const [q, want] of [['345 678', ['Anna Berg', 'Bo Berg']], ['0912345678', ['Anna Berg', 'Bo Berg']], ['DUNN', ['Cy Dunn']], ['hill', []], ['grace', ['Anna Berg', 'Bo Berg']]]) {
    await search.fill(q);
    await page.waitForFunction((n) => document.querySelectorAll('#members-win .mem-card').length === n || (n === 0 && document.querySelector('#members-win .mem-empty')), want.length);
    assert.deepEqual(await cardTexts(), want, q);
  }
  await search.fill('zzz');
  await list().getByText('No one matches.').waitFor();
  await search.fill('');

  await win().getByLabel('Sort').selectOption('recent');
  await page.waitForFunction(() => document.querySelectorAll('#members-win .mem-card').length === 3);
  assert.deepEqual(await cardTexts(), ['Cy Dunn', 'Bo Berg', 'Anna Berg']);
  assert.match(await list().locator('.mem-card').first().textContent(), /last contact never/);
  await win().getByLabel('Sort').selectOption('name');

  await pick('Anna Berg');
  await pane().getByLabel('Preferred name').fill('Annie');
  await pane().getByRole('button', { name: 'Save changes' }).click();
  await toastHas('Saved.');
  await list().getByText('Anna Berg (Annie)').waitFor();

  // Everything is kept across a reload of the page (the page's own load is not watched).
  watching = false;
  await page.reload();
  await page.waitForLoadState('networkidle');
  watching = true;
  await page.waitForFunction(() => window.MembersUI);
  await page.evaluate(() => MembersUI.open());
  await openGroup('Grace Chapel');
  assert.deepEqual(await cardTexts(), ['Anna Berg (Annie)', 'Bo Berg']);
});

test('a member goes to Trash, comes back with Undo or Restore, and can be deleted for good', async () => {
  await openGroup('No church assigned');
  await pick('Cy Dunn');
  await pane().getByRole('button', { name: 'Move to Trash' }).click();
  await answer('Move Cy Dunn to Trash? You can restore them later from the Trash list.', 'Move to Trash');
  await toastHas('Cy Dunn moved to Trash.');
  await page.locator('#toast').getByRole('button', { name: 'Undo' }).click();
  await toastHas('Restored.');
  await list().getByText('Cy Dunn').waitFor();

  await pick('Cy Dunn');
  await pane().getByRole('button', { name: 'Move to Trash' }).click();
  await answer('Move Cy Dunn to Trash?', 'Move to Trash');
  await toastHas('moved to Trash.');
  await win().getByRole('button', { name: 'Trash (1)' }).click();
  await page.waitForFunction(() => document.querySelector('#members-win .mem-headline').textContent.startsWith('Trash: 1 · 2 members on this computer only'));
  await openGroup('No church assigned');
  await pick('Cy Dunn');
  await pane().getByText('in Trash').waitFor();
  await pane().getByRole('button', { name: 'Restore' }).click();
  await toastHas('Restored.');
  await win().getByRole('button', { name: '← Members' }).click();
  await openGroup('No church assigned');
  await list().getByText('Cy Dunn').waitFor();

  await pick('Cy Dunn');
  await pane().getByRole('button', { name: 'Move to Trash' }).click();
  await answer('Move Cy Dunn to Trash?', 'Move to Trash');
  await win().getByRole('button', { name: 'Trash (1)' }).click();
  await openGroup('No church assigned');
  await pick('Cy Dunn');
  await pane().getByRole('button', { name: 'Delete permanently' }).click();
  await answer('Permanently delete Cy Dunn and all of their visit notes? This cannot be undone.', 'Delete');
  await toastHas('Deleted permanently.');
  await list().getByText('Trash is empty.').waitFor();
  assert.equal(await win().getByRole('button', { name: '← Members' }).count(), 1);
  await win().getByRole('button', { name: '← Members' }).click();
  assert.deepEqual(await page.evaluate(() => MembersDB.count()), { members: 2, deleted: 0, households: 0, interactions: 0 });
});

test('a visit is logged with a private note and a follow-up', async () => {
  await openGroup('Grace Chapel');
  await pick('Anna Berg');
  await tab('Visit History (0)');
  await pane().getByRole('button', { name: '+ Log a visit' }).click();
  const form = page.locator('#mem-visit-dlg');
  await form.getByLabel('Type').selectOption('counseling');
  assert.equal(await form.getByLabel('Private note (hidden until clicked)').isChecked(), true);
  await form.getByLabel('Visited by').fill('Pastor Jo');
  await form.getByLabel('Notes').fill('Grief after surgery');
  await form.getByLabel('Follow up on').fill('2020-01-02');
  await form.getByLabel('Follow-up reminder').fill('Call again');
  await form.getByRole('button', { name: 'Save visit' }).click();
  await toastHas('Visit saved.');
  await pane().getByRole('tab', { name: 'Visit History (1)' }).waitFor();
  const visit = pane().locator('.mv').first();
  assert.equal(await visit.getByText('Grief after surgery').isVisible(), false);
  await visit.getByRole('button', { name: 'Show private note' }).click();
  assert.equal(await visit.getByText('Grief after surgery').isVisible(), true);
  assert.match(await visit.locator('.mv-fu').textContent(), /^Follow-up: Jan 2, 2020 — Call again \d+ days overdue$/);
  assert.match(await pane().locator('.mem-care-sum').textContent(), /^Last: Counseling, today · 1 follow-up open$/);
  assert.match(await pane().locator('.mem-info').textContent(), /Last contact: today · Next follow-up: Jan 2, 2020/);
  assert.match(await list().locator('.mem-card', { hasText: 'Anna Berg' }).textContent(), /follow-up \d+ days overdue/);

  await visit.getByRole('button', { name: 'Mark done' }).click();
  await pane().locator('.mv-fu', { hasText: '(done)' }).waitFor();
  assert.doesNotMatch(await pane().locator('.mem-info').textContent(), /Next follow-up/);

  // Logging on a member that is not saved yet saves the member first.
  await win().getByRole('button', { name: '+ New member' }).click();
  await pane().getByLabel('First name').fill('Dee');
  await tab('Visit History (0)');
  await pane().getByRole('button', { name: '+ Log a visit' }).click();
  await form.getByText('Member saved.').waitFor();
  assert.equal(await form.getByLabel('Visited by').inputValue(), '');
  await form.getByRole('button', { name: 'Save visit' }).click();
  await toastHas('Visit saved.');
  await pane().getByRole('tab', { name: 'Visit History (1)' }).waitFor();
  assert.match(await pane().locator('.mem-name').textContent(), /^Dee/);
});

test('a calendar visit linked to a member shows in the history and keeps typed notes when the event goes', async () => {
  const today = await page.evaluate(() => MembersDB.util.todayStr());
  await page.evaluate(async (t) => {
    const day = (n) => { const [y, m, d] = t.split('-').map(Number); const x = new Date(y, m - 1, d + n); return MembersDB.util.todayStr(x.getTime()); };
    window.saveEvent({ id: 'cal-past', date: day(-2), visit: true, visit_info: { who: 'bo  BERG', address: 'St Mary Hospital', reason: 'after surgery' } });
    window.saveEvent({ id: 'cal-next', date: day(1), visit: true, visit_info: { who: 'Bo Berg', address: '3 Elm St', reason: 'Bring communion' } });
    await MembersUI.syncCalendarVisits({ force: true });
  }, today);
  await pick('Bo Berg');
  await tab('Future Visits (1)');
  const planned = pane().locator('.mv').first();
  assert.match(await planned.textContent(), /Planned visit/);
  assert.match(await planned.textContent(), /tomorrow/);
  assert.match(await planned.textContent(), /Bring communion/);

  await tab('Visit History (1)');
  const copy = pane().locator('.mv').first();
  assert.match(await copy.textContent(), /Hospital visit/);
  assert.match(await copy.textContent(), /📅 From calendar/);
  assert.match(await copy.textContent(), /St Mary Hospital/);
  assert.equal(await copy.getByRole('button', { name: 'Open in calendar' }).count(), 1);
  assert.match(await pane().locator('.mem-info').textContent(), /Last contact: 2 days ago/);

  await copy.getByRole('button', { name: 'Edit' }).click();
  const form = page.locator('#mem-visit-dlg');
  assert.equal(await form.getByLabel('Date & time').isDisabled(), true);
  assert.equal(await form.getByLabel('Type').isDisabled(), true);
  assert.equal(await form.getByLabel('Place').isDisabled(), true);
  await form.getByText('Date, type and place come from the calendar').waitFor();
  await form.getByLabel('Notes').fill('Prayed for healing');
  await form.getByRole('button', { name: 'Save visit' }).click();
  await toastHas('Visit saved.');

  // The event is deleted on the calendar: the visit stays, with its notes, as a manual one.
  await page.evaluate(async () => {
    window.dropEvents(window.eventList.filter((e) => e.id === 'cal-past'));
    await MembersUI.syncCalendarVisits({ force: true });
  });
  await pane().locator('.mv', { hasText: 'Prayed for healing' }).getByRole('button', { name: 'Delete' }).waitFor();
  assert.equal(await pane().getByText('📅 From calendar').count(), 0);
  const stored = await page.evaluate(async () => {
    const bo = (await MembersDB.listMembers()).items.find((m) => m.firstName === 'Bo');
    return MembersDB.listInteractions(bo.id);
  });
  assert.deepEqual(stored.map((v) => [v.notes, v.source]), [['Prayed for healing', undefined]]);
});

test('leaving with unsaved edits asks first', async () => {
  await pick('Anna Berg');
  await pane().getByText('Tags, notes & care').click();
  await pane().getByLabel('Notes').fill('Loves hymns');
  await win().getByRole('button', { name: 'Close Members' }).click();
  await answer('You have unsaved changes. Leave without saving?', 'Cancel');
  assert.equal(await win().isVisible(), true);
  assert.equal(await pane().getByLabel('Notes').inputValue(), 'Loves hymns');

  await list().locator('.mem-card', { hasText: 'Bo Berg' }).click();
  await answer('You have unsaved changes. Leave without saving?', 'Cancel');
  assert.match(await pane().locator('.mem-name').textContent(), /^Anna Berg/);

  await page.keyboard.press('Escape');
  await answer('You have unsaved changes. Leave without saving?', 'Leave');
  await win().waitFor({ state: 'hidden' });
  await page.evaluate(() => MembersUI.open());
  await pick('Anna Berg');
  await pane().getByText('Tags, notes & care').click();
  assert.equal(await pane().getByLabel('Notes').inputValue(), '');

  // A click on the main menu over the window asks too; "Save and leave" keeps the edit.
  await pane().getByLabel('Notes').fill('Sings alto');
  const box = await page.locator('#nav-home').boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await modal('Save them before leaving?').getByRole('button', { name: 'Save and leave' }).click();
  await win().waitFor({ state: 'hidden' });
  const notes = await page.evaluate(async () => (await MembersDB.listMembers()).items.find((m) => m.firstName === 'Anna').notes);
  assert.equal(notes, 'Sings alto');
});

test('the members backup is saved as a file and restored by adding what is new', async () => {
  await page.evaluate(() => MembersUI.open());
  const [download] = await Promise.all([page.waitForEvent('download'), win().getByRole('button', { name: 'Backup' }).click()]);
  const today = await page.evaluate(() => MembersDB.util.todayStr());
  assert.equal(download.suggestedFilename(), `members-backup-${today}.json`);
  const dir = mkdtempSync(join(tmpdir(), 'vq-mem-'));
  const file = join(dir, 'backup.json');
  await download.saveAs(file);
  await toastHas('Backup saved to your Downloads. It contains private information: keep it safe.');
  const backup = JSON.parse(readFileSync(file, 'utf8'));
  assert.equal(backup.format, 'tv-members-backup');
  assert.deepEqual(backup.members.map((m) => m.firstName).sort(), ['Anna', 'Bo', 'Dee']);
  await page.waitForFunction(() => /Last backup: \w{3} \d+, \d{4}$/.test(document.querySelector('#members-win .mem-headline').textContent));

  const input = win().locator('input[type=file]');
  await input.setInputFiles(file);
  await answer('Add the 3 members in this backup to the ones here? Where both have the same person, the newer copy is kept. Nothing is removed.', 'Add');
  await toastHas('Restored: 0 members, 0 visits.');

  backup.members.push({ ...backup.members[0], id: 'from-file', firstName: 'Eve', lastName: 'Stone', phones: [] });
  backup.interactions.push({ id: 'v-file', memberId: 'from-file', dateTime: '2026-01-05T10:00', type: 'prayer' });
  writeFileSync(file, JSON.stringify(backup));
  await input.setInputFiles(file);
  await answer('Add the 4 members in this backup', 'Add');
  await toastHas('Restored: 1 members, 1 visits.');
  await openGroup('Grace Chapel');
  await list().getByText('Eve Stone').waitFor();

  writeFileSync(file, 'not json');
  await input.setInputFiles(file);
  await toastHas('This file is not a Members backup.');
  await page.evaluate(() => MembersUI.reload());
});

test('the Who box of a calendar visit picks, links and adds members', async () => {
  await page.evaluate(async () => {
    if (document.getElementById('members-win').open) document.getElementById('members-win').close();
    const box = document.createElement('div');
    box.id = 'fake-visit';
    box.innerHTML = '<input id="fv-who" aria-label="Who"><input id="fv-addr" aria-label="Address"><input id="fv-contact" aria-label="Contact">';
    document.body.prepend(box);
    const $ = (id) => document.getElementById(id);
    window.fakeWho = MembersUI.attachWhoBox($('fv-who'), { address: $('fv-addr'), contact: $('fv-contact') });
  });
  const who = page.locator('#fv-who');
  const status = page.locator('#fake-visit .mem-who-status');
  await status.getByText('Start typing to pick someone from Members.').waitFor();

  // A typed name that is exactly one member links the visit to that member.
  await who.fill('anna   BERG');
  await status.getByText('✓ In Members').waitFor();
  const anna = await page.evaluate(async () => (await MembersDB.listMembers()).items.find((m) => m.firstName === 'Anna').id);
  assert.equal(await page.evaluate(() => fakeWho.memberId()), anna);
  await who.fill('anna ber');
  assert.equal(await page.evaluate(() => fakeWho.memberId()), '');

  // Picking a suggestion by phone digits fills the name, address and contact.
  await page.evaluate(() => MembersDB.listMembers().then(async (r) => {
    const bo = r.items.find((m) => m.firstName === 'Bo');
    await MembersDB.saveMember({ id: bo.id, address: { line1: '3 Elm St', city: 'Hill Town' } });
  }));
  await who.fill('');
  await page.locator('#fv-addr').focus();
  await who.focus();
  await who.fill('912');
  await page.locator('#fake-visit .mem-opt', { hasText: 'Bo Berg' }).click();
  assert.equal(await who.inputValue(), 'Bo Berg');
  assert.equal(await page.locator('#fv-addr').inputValue(), '3 Elm St, Hill Town');
  assert.equal(await page.locator('#fv-contact').inputValue(), '+84 912 345 678');
  assert.notEqual(await page.evaluate(() => fakeWho.memberId()), '');

  // Someone new is added to Members from the box and linked once saved.
  await page.locator('#fv-addr').fill('');
  await page.locator('#fv-contact').fill('fay@example.org');
  await who.fill('Fay Moss');
  await status.getByRole('button', { name: '👥 Add “Fay Moss” to Members' }).click();
  await win().waitFor();
  assert.equal(await pane().getByLabel('First name').inputValue(), 'Fay');
  assert.equal(await pane().getByLabel('Last name').inputValue(), 'Moss');
  assert.equal(await pane().getByLabel('E-mail address').inputValue(), 'fay@example.org');
  await pane().getByText('Address', { exact: true }).click();
  await pane().getByLabel('Address line 1').fill('9 Oak Rd');
  await pane().getByRole('button', { name: 'Add member' }).click();
  await toastHas('Added to Members.');
  await win().waitFor({ state: 'hidden' });
  assert.equal(await who.inputValue(), 'Fay Moss');
  assert.equal(await page.locator('#fv-addr').inputValue(), '9 Oak Rd');
  assert.equal(await page.locator('#fv-contact').inputValue(), 'fay@example.org');
  const fay = await page.evaluate(async () => (await MembersDB.listMembers()).items.find((m) => m.firstName === 'Fay').id);
  assert.equal(await page.evaluate(() => fakeWho.memberId()), fay);
  await page.evaluate(() => document.getElementById('fake-visit').remove());
});

test('nothing about members left the computer or reached the console', () => {
  assert.deepEqual(requests.filter((r) => !isBibleListRequest(r.replace(/^fetch /, ''))), []);
  assert.deepEqual(sockets, []);
  const leaks = consoleLines.filter((line) => SECRETS.some((s) => line.includes(s)));
  assert.deepEqual(leaks, []);
  assert.deepEqual(app.pageErrors.map(String), []);
});
