// Cloud backup against the real launcher and service: switched on, a library edited and
// closed is in the account; "Back up now" sends every time; recovery only adds; the
// refusals say why; and nothing private leaves the computer.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startService, svcPath, device, startLauncher } from './account-devices.mjs';
import { seedCollections, STUDIO } from '../fixtures/backup-library.mjs';
import { axeViolations } from './axe.mjs';

const EMAIL = 'cloud@example.org';
const BACKUP_MAX = 150000;
const skip = !existsSync(svcPath) && 'service not built';
let svc;
let launcher;
let pc;

before(async () => {
  if (skip) return;
  svc = await startService(['--backup-max', String(BACKUP_MAX)]);
  launcher = await startLauncher();
  pc = device('pc');
});

after(async () => {
  if (pc) await pc.dispose();
  if (launcher) await launcher.stop();
  if (svc) await svc.stop();
});

const toastSeen = (page, text) => page.waitForFunction((t) => {
  const el = document.getElementById('toast');
  return !!el && el.textContent.includes(t);
}, text, { timeout: 20000 });
const toastText = (page) => page.evaluate(() => document.getElementById('toast').textContent);

async function signIn(page) {
  const sent = await page.evaluate((e) => window.QVXAuth.sendCode(e), EMAIL);
  assert.equal(sent.ok, true, sent.message);
  const r = await page.evaluate(([e, c]) => window.QVXAuth.verifyCode(e, c), [EMAIL, svc.code(EMAIL)]);
  assert.equal(r.ok, true, r.message);
}

async function seed(page) {
  await page.evaluate(async ({ data, studio }) => {
    window.churchList = data.churches; window.catList = data.categories; window.storyList = data.stories;
    window.sermons = data.sermons.map((s) => ({ ...s, _raw: s.preached }));
    // A visit without the flag still carries private details.
    window.eventList = [...data.events, { id: 'e9', date: '2026-04-06', church_id: '', visit_info: { who: ' Paul Vane ', address: '9 Oak Rd', contact: 'paul@home.test', reason: 'Grief', memberId: 'm1' }, notes: 'Sensitive note' }];
    window.seriesList = data.series; window.projectList = data.projects;
    window.lsCSave(); window.lsKSave(); window.lsStSave(); window.lsSave(); window.lsESave(); window.lsSrSave(); window.lsPSave();
    await window.stuNew('s1', studio);
    await window.LocalDB.flush();
    // What must never leave: members, church events, the PIN, settings, the profile.
    await window.MembersDB.saveMember({ firstName: 'Hidden', lastName: 'Memberson' });
    localStorage.setItem('tv_church_events_v1', JSON.stringify({ events: [{ id: 'ce1', date: '2026-04-01', title: 'Choir Secret Night' }] }));
    localStorage.setItem('tv_mem_pin', 'pin-4711-hash');
    window.render();
  }, { data: seedCollections(), studio: STUDIO });
}

const list = (page) => page.evaluate(() => window.QVXAccountBackup.call({ op: 'list' }).then((r) => r.snapshots));

// The newest backup's payload text, read back as a person's computer would.
async function fetchBackup(page, id) {
  return page.evaluate(async (bid) => {
    const r = await window.QVXAccountBackup.call({ op: 'get', id: bid });
    return { fileName: r.fileName, encoding: r.encoding, payload: r.payload };
  }, id);
}

const PRIVATE = ['1 Main St', '555-0101', 'Hospital', '9 Oak Rd', 'paul@home.test', 'Grief', 'Sensitive note', '"m1"',
  'Memberson', 'Choir Secret Night', 'pin-4711-hash', EMAIL];

test('a signed-in computer backs up on its own, on demand, and recovers by adding only', { skip }, async () => {
  const page = await pc.open();
  await signIn(page);

  // Empty library: nothing to send.
  await page.evaluate(() => window.saveLibraryToCloud());
  await toastSeen(page, 'There is nothing in the library to back up yet.');

  await seed(page);
  await page.evaluate(() => window.QVXProfile.open('sync'));
  await page.click('#cbAuto');
  await toastSeen(page, '✅ Cloud backup complete');
  assert.equal((await list(page)).length, 1);
  assert.match(await page.textContent('#cbStatus'), /Backs up to\s*Your account \(cloud@example\.org\)\s*Auto backup\s*On\s*Last synced/);
  assert.equal(await page.getAttribute('#syncLight', 'class'), 'sync ok');
  assert.deepEqual(await axeViolations(page, { include: '#profileDlg' }), []);
  await page.evaluate(() => window.QVXProfile.close());

  // An edit, then closing: the backup goes out as the app closes.
  await page.evaluate(async () => {
    window.sermons.push({ id: 'snew', title: 'Written just before closing', cats: [], series: [], hymns: [], preached: [], _raw: [] });
    window.lsSave();
    await window.LocalDB.flush();
  });
  await page.waitForTimeout(5000); // the ZIP is built in advance after 4 s of quiet
  await pc.close();
  const page2 = await pc.open();
  // A close-time upload whose answer came too late leaves its marks, and the start-up
  // run 8 s later sends it again: the change arrives either way.
  await page2.waitForFunction(() => localStorage.getItem('tv_cloud_pending') === null && localStorage.getItem('tv_cloud_dirty') === null, null, { timeout: 30000 });
  let backups = await list(page2);
  const afterClose = backups.length;
  assert.ok(afterClose === 2 || afterClose === 3, String(afterClose));
  const latest = await fetchBackup(page2, backups[0].id);
  assert.match(latest.fileName, /^tarnvesh-sync_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.zip$/);
  assert.equal(latest.encoding, 'base64');

  // Readers other than ours open it: one deflated .json entry.
  const dir = mkdtempSync(join(tmpdir(), 'vq-cloud-'));
  try {
    const file = join(dir, latest.fileName);
    writeFileSync(file, Buffer.from(latest.payload, 'base64'));
    assert.match(execFileSync('unzip', ['-t', file], { encoding: 'utf8' }), /No errors detected/);
    const py = execFileSync('python3', ['-c', [
      'import sys, zipfile, json',
      'z = zipfile.ZipFile(sys.argv[1])',
      'i = z.infolist()',
      'assert len(i) == 1 and i[0].filename.endswith(".json") and i[0].compress_type == zipfile.ZIP_DEFLATED',
      'd = json.loads(z.read(i[0]))',
      'print(d["format"], d["counts"]["sermons"], d["counts"]["writtenSermons"], d["writingStudio"]["counts"]["sermons"])',
    ].join('\n'), file], { encoding: 'utf8' });
    assert.equal(py.trim(), 'tarnvesh-backup 4 1 1', 'the sermon written before closing is in it');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }

  // Privacy: nothing private in any backup the account holds.
  for (const b of backups) {
    const got = await fetchBackup(page2, b.id);
    const text = await page2.evaluate((p) => window.unzip(Uint8Array.from(atob(p), (c) => c.charCodeAt(0))).then((e) => e[0].text), got.payload);
    const data = JSON.parse(text);
    assert.deepEqual(data.events.filter((e) => e.visit_info).map((e) => e.visit_info), [{ who: 'Mary Smith' }, { who: 'Paul Vane' }]);
    for (const secret of PRIVATE) assert.equal(text.includes(secret), false, secret);
  }

  // Nor in any other request this computer made (the sign-in alone carries the e-mail).
  const sent = [...pc.requests.map((r) => r.body), ...(await pc.fetches()).map((f) => f.body)].join('\n');
  for (const secret of PRIVATE.filter((x) => x !== EMAIL)) assert.equal(sent.includes(secret), false, 'request carries ' + secret);

  // "Back up now" twice sends two, even with nothing changed.
  await page2.evaluate(() => window.QVXProfile.open('sync'));
  for (let i = 0; i < 2; i++) {
    await page2.click('#cbNow');
    await toastSeen(page2, '✅ Cloud backup complete: Backup saved.');
    await page2.evaluate(() => window.killToast());
  }
  backups = await list(page2);
  assert.equal(backups.length, afterClose + 2);
  // Two automatic runs with nothing changed send nothing.
  assert.equal((await page2.evaluate(() => window.QVXCloudBackup.runSync())).status, 'unchanged');
  assert.equal((await list(page2)).length, afterClose + 2);
  await page2.evaluate(() => window.QVXProfile.close());

  // The copies on this computer: one per backup sent while the app stayed open (the
  // close-time one may go with the page), each named as the account's file.
  const copies = await page2.evaluate(() => new Promise((resolve) => {
    const r = indexedDB.open('tv_cloudsync', 1);
    r.onsuccess = () => { const q = r.result.transaction('files').objectStore('files').getAll(); q.onsuccess = () => { resolve(q.result.map((f) => f.name)); r.result.close(); }; };
  }));
  assert.ok(copies.length >= 3, copies.join());
  const names = new Set(backups.map((b) => b.fileName));
  for (const n of copies) assert.ok(names.has(n), n);

  // "View Synced Files" lists those copies, newest first, and saves one.
  await page2.evaluate(() => window.QVXCloudBackup.openSyncedFiles());
  await page2.waitForSelector('#cbFilesDlg[open] .cb-version');
  assert.match(await page2.textContent('#cbFilesDlg .note'), /^Backups the cloud service accepted from this computer\. A copy of the latest 5/);
  assert.equal(await page2.locator('#cbFilesDlg .cb-version').count(), copies.length);
  assert.equal(await page2.locator('#cbFilesDlg .cb-latest').count(), 1);
  const [dl] = await Promise.all([page2.waitForEvent('download'), page2.locator('#cbFilesDlg .cb-version').first().locator('button').click()]);
  assert.equal(dl.suggestedFilename(), backups[0].fileName);
  await toastSeen(page2, '✅ Saved ' + backups[0].fileName);
  await page2.click('#cbFilesDlg button:has-text("Close")');

  // Recover into an emptied library (projects stay), then again: nothing more is added.
  const counts = () => page2.evaluate(() => [window.sermons.length, window.churchList.length, window.eventList.length, window.seriesList.length, window.projectList.length]);
  const full = await counts();
  await page2.evaluate(async () => {
    window.sermons = []; window.churchList = []; window.catList = []; window.storyList = []; window.eventList = []; window.seriesList = [];
    window.lsSave(); window.lsCSave(); window.lsKSave(); window.lsStSave(); window.lsESave(); window.lsSrSave();
    await window.stuWipe();
    await window.LocalDB.flush();
    window.render();
  });
  assert.deepEqual(await counts(), [0, 0, 0, 0, full[4]]);
  let first = null;
  for (let round = 0; round < 2; round++) {
    const done = page2.evaluate(() => window.recoverLibraryFromCloud());
    await page2.waitForSelector('#cbRecoverDlg[open]');
    assert.equal(await page2.locator('#cbRecoverDlg .cb-latest').count(), 1);
    if (round === 0) assert.deepEqual(await axeViolations(page2, { include: '#cbRecoverDlg' }), []);
    await page2.locator('#cbRecoverDlg button:has-text("Restore this")').first().click();
    // The second round finds duplicates of every event: skip them.
    const dup = await page2.waitForSelector('#bkDupDlg[open]', { timeout: 4000 }).catch(() => null);
    if (dup) await page2.click('#bkDupDlg button[value="skip"]');
    assert.equal(await done, true);
    const now = await counts();
    if (!first) {
      first = now;
      // Every sermon, series and project, and every event but the flagless visit (the
      // import takes only flagged visits); churches named in preached lists join too.
      assert.deepEqual([now[0], now[2], now[3], now[4]], [full[0], full[2] - 1, full[3], full[4]]);
      assert.ok(now[1] >= full[1]);
    } else {
      assert.deepEqual(now, first, 'the second recovery adds nothing');
    }
  }
  assert.deepEqual(await page2.evaluate(async () => (await window.stuAttach(window.sermons.map(window.rawOf))).filter((s) => s.studio).length), 1);

  // Too large for this service: its own message, and the failure shows on the card.
  await page2.evaluate(async () => {
    const noise = Array.from({ length: 4 }, () => Array.from(crypto.getRandomValues(new Uint8Array(50000)), (b) => b.toString(36)).join('')).join('');
    window.sermons[0].notes = noise;
    window.lsSave();
    await window.LocalDB.flush();
  });
  await page2.evaluate(() => window.saveLibraryToCloud());
  await toastSeen(page2, '❌ This backup is too large for the cloud service');
  await page2.evaluate(() => window.QVXProfile.open('sync'));
  assert.match(await page2.textContent('#cbStatus'), /Problem\s*This backup is too large/);
  assert.equal(await page2.getAttribute('#syncLight', 'class'), 'sync bad');
  await page2.evaluate(() => window.QVXProfile.close());

  // Signed out: says so, and sends nothing.
  await page2.evaluate(() => window.QVXAuth.signOut());
  await page2.evaluate(() => window.saveLibraryToCloud());
  assert.equal(await toastText(page2), '❌ Please sign in to your account first (Profile › Account).');
  await page2.evaluate(() => window.recoverLibraryFromCloud());
  assert.equal(await toastText(page2), '❌ Please sign in to your account first (Profile › Account).');
  assert.deepEqual(pc.errors, []);
});
