import { test } from 'node:test';
import assert from 'node:assert/strict';
import { IDBFactory } from 'fake-indexeddb';
import FDBObjectStore from 'fake-indexeddb/lib/FDBObjectStore';
import { createMembersDB } from '../../app/admin/members/members-db.js';

function fresh(t, extra = {}) {
  const db = createMembersDB({ indexedDB: new IDBFactory(), BroadcastChannel: null, storage: null, ...extra });
  t.after(() => db.close());
  return db;
}
const names = (r) => r.items.map((m) => m.firstName);
const strip = (list) => list.map(({ updatedAt, ...rest }) => rest);

test('saving a member cleans it, returns warnings and counts the change', async (t) => {
  const db = fresh(t);
  const r = await db.saveMember({
    firstName: 'Văn', lastName: 'Nguyễn', phones: [{ number: '0912 345 678' }, { number: 'abc' }],
    emails: [{ address: 'bad' }], birthday: '2023-02-29', tags: ['Choir', 'choir', ' ', 'Elder'],
  });
  assert.equal(r.record.phones.filter((p) => p.primary).length, 1);
  assert.deepEqual(r.record.phoneDigits, ['912345678']);
  assert.deepEqual(r.record.tags, ['Choir', 'Elder']);
  assert.equal(r.record.fullNameLower, 'van nguyen');
  assert.ok(r.warnings.length >= 3);
  assert.deepEqual(await db.getMember(r.id), r.record);
  assert.equal(await db.getMeta('changesSinceBackup'), 1);
  await assert.rejects(db.saveMember({ firstName: ' ', lastName: '' }), { userMessage: 'Please enter a first or last name.' });
  assert.equal((await db.count()).members, 1);
  assert.equal(await db.getMeta('changesSinceBackup'), 1, 'a refused save counts nothing');
  // An edit names only what changes; the rest stays.
  const e = await db.saveMember({ id: r.id, preferredName: 'Anh' });
  assert.equal(e.record.lastName, 'Nguyễn');
  assert.equal(e.record.createdAt, r.record.createdAt);
  assert.equal(await db.getMember('nope'), null);
});

test('visits keep the member’s last contact and next follow-up in step', async (t) => {
  const db = fresh(t);
  const { id } = await db.saveMember({ firstName: 'Mara', lastName: 'Lind' });
  const a = await db.addInteraction({ memberId: id, type: 'home visit', dateTime: '2026-01-10T10:00', followUp: { date: '2026-02-01', text: 'Bring book' } });
  const b = await db.addInteraction({ memberId: id, type: 'counseling', dateTime: '2026-03-05T09:30', followUp: { date: '2026-01-20' } });
  assert.equal(b.sensitive, true);
  let m = await db.getMember(id);
  assert.deepEqual([m.lastContactAt, m.nextFollowUp], ['2026-03-05T09:30', '2026-01-20']);

  const done = await db.updateInteraction(b.id, { followUp: { ...b.followUp, done: true } });
  assert.equal(done.notes, b.notes);
  assert.equal(done.type, 'counseling');
  m = await db.getMember(id);
  assert.deepEqual([m.lastContactAt, m.nextFollowUp], ['2026-03-05T09:30', '2026-02-01']);

  assert.deepEqual((await db.listInteractions(id)).map((v) => v.id), [b.id, a.id]);
  assert.deepEqual((await db.listInteractions(id, { newestFirst: false })).map((v) => v.id), [a.id, b.id]);

  const removed = await db.deleteInteraction(b.id);
  assert.equal(removed.id, b.id);
  assert.equal(removed.followUp.done, true);
  m = await db.getMember(id);
  assert.deepEqual([m.lastContactAt, m.nextFollowUp], ['2026-01-10T10:00', '2026-02-01']);
  assert.equal(await db.deleteInteraction(b.id), undefined);

  // Undo writes the removed visit back as it was.
  const back = await db.addInteraction(removed);
  assert.deepEqual({ ...back, updatedAt: 0 }, { ...removed, updatedAt: 0 });
  assert.equal((await db.getMember(id)).lastContactAt, '2026-03-05T09:30');

  await assert.rejects(db.addInteraction({ memberId: 'ghost', dateTime: '2026-01-01' }), { userMessage: 'That member could not be found.' });
  await assert.rejects(db.addInteraction({ dateTime: '2026-01-01' }), { userMessage: 'This visit is not linked to a member.' });
  await assert.rejects(db.updateInteraction(a.id, { dateTime: 'soon' }), { userMessage: 'Please enter a valid date for this visit.' });
  assert.equal((await db.listInteractions(id)).find((v) => v.id === a.id).dateTime, '2026-01-10T10:00');
});

test('a new member takes its last contact and next follow-up from its visits, not from its input', async (t) => {
  const db = fresh(t);
  const claimed = { lastContactAt: '2020-01-01T10:00', nextFollowUp: '2020-02-01' };
  const saved = await db.saveMember({ firstName: 'Ana', lastName: 'Sol', ...claimed });
  assert.deepEqual([saved.record.lastContactAt, saved.record.nextFollowUp], [null, null]);
  assert.equal((await db.getMember(saved.id)).lastContactAt, null);

  // A bulk write over a stored member takes the fields from the member's visits too.
  await db.addInteraction({ memberId: saved.id, dateTime: '2026-03-05T09:30', followUp: { date: '2026-04-01' } });
  const keep = await db.getMember(saved.id);
  await db.bulkPut('members', [{ firstName: 'Bo', lastName: 'Ek', id: 'imp-1', ...claimed },
    { ...keep, lastContactAt: '1999-01-01T00:00', nextFollowUp: null }]);
  const [bo, ana] = [await db.getMember('imp-1'), await db.getMember(saved.id)];
  assert.deepEqual([bo.lastContactAt, bo.nextFollowUp], [null, null]);
  assert.deepEqual([ana.lastContactAt, ana.nextFollowUp], ['2026-03-05T09:30', '2026-04-01']);
});

test('members join and leave households through their saves', async (t) => {
  const db = fresh(t);
  const a = await db.saveMember({ firstName: 'Ann', lastName: 'Berg', householdId: 'h1' });
  const b = await db.saveMember({ firstName: 'Bo', lastName: 'Berg', householdId: 'h1' });
  let h = await db.getHousehold('h1');
  assert.equal(h.name, 'Berg household');
  assert.deepEqual(h.memberIds, [a.id, b.id]);
  await db.saveMember({ id: a.id, householdId: null });
  h = await db.getHousehold('h1');
  assert.deepEqual(h.memberIds, [b.id]);
  await db.saveMember({ firstName: 'Cy', householdId: 'h2' });
  assert.equal((await db.getHousehold('h2')).name, 'Household');
  await db.saveHousehold({ id: 'h3', name: '  ' });
  assert.equal(await db.cleanEmptyHouseholds(), 1);
  assert.deepEqual((await db.listHouseholds()).map((x) => x.id).sort(), ['h1', 'h2']);
});

test('Trash hides members, restore brings them back, permanent removal leaves nothing behind', async (t) => {
  const db = fresh(t);
  const a = await db.saveMember({ firstName: 'Ann', lastName: 'Ash', householdId: 'h1' });
  const b = await db.saveMember({ firstName: 'Ben', lastName: 'Bay', relationships: [{ memberId: a.id, type: 'spouse' }, { memberId: 'x' }] });
  await db.addInteraction({ memberId: a.id, dateTime: '2026-01-01' });
  await db.addInteraction({ memberId: a.id, dateTime: '2026-01-02' });
  const kept = await db.addInteraction({ memberId: b.id, dateTime: '2026-01-03' });

  assert.equal(await db.softDeleteMember(a.id), true);
  assert.deepEqual(names(await db.listMembers()), ['Ben']);
  assert.deepEqual(names(await db.listMembers({ deleted: true })), ['Ann']);
  assert.equal((await db.listMembers({ deleted: 'all' })).total, 2);
  assert.deepEqual(await db.count(), { members: 1, deleted: 1, households: 1, interactions: 3 });
  await db.restoreMember(a.id);
  assert.equal((await db.getMember(a.id)).deletedAt, null);
  assert.deepEqual(names(await db.listMembers()), ['Ann', 'Ben']);

  const before = await db.getMeta('changesSinceBackup');
  assert.deepEqual(await db.purgeMany([a.id, 'ghost']), { membersRemoved: 1, visitsRemoved: 2 });
  assert.equal(await db.getMeta('changesSinceBackup'), before + 1);
  assert.equal(await db.getMember(a.id), null);
  assert.deepEqual((await db.getMember(b.id)).relationships, [{ memberId: 'x', type: 'other' }]);
  assert.deepEqual((await db.getHousehold('h1')).memberIds, []);
  assert.deepEqual((await db.listInteractions(b.id)).map((v) => v.id), [kept.id]);
  assert.equal((await db.count()).interactions, 1);
  await assert.rejects(db.purgeMember(a.id), { userMessage: 'That member could not be found.' });
  await assert.rejects(db.softDeleteMember('ghost'), { userMessage: 'That member could not be found.' });
});

test('listing filters in memory and sorts by the chosen key', async (t) => {
  let clock = 0;
  const db = fresh(t, { now: () => new Date(Date.UTC(2026, 0, 1, 0, 0, clock++)).toISOString() });
  const ids = {};
  let n = 0;
  // Fixed ids: ties keep the store's (key) order.
  for (const [first, last, status, tags, hh] of [
    ['Zed', 'Adams', 'active', ['Choir'], 'h1'],
    ['Amy', 'Adams', 'visitor', [], 'h1'],
    ['Émile', 'Brun', 'shut-in', ['Choir', 'Elder'], ''],
    ['Cal', '', 'active', ['choir'], ''],
  ]) {
    ids[first] = (await db.saveMember({ id: 'k' + ++n, firstName: first, lastName: last, status, tags, householdId: hh })).id;
  }
  await db.addInteraction({ memberId: ids.Zed, dateTime: '2026-02-01T10:00', followUp: { date: '2026-04-01' } });
  await db.addInteraction({ memberId: ids.Cal, dateTime: '2026-01-01T10:00', followUp: { date: '2026-03-01' } });
  const cases = [
    [{}, ['Amy', 'Zed', 'Émile', 'Cal']],
    [{ desc: true }, ['Cal', 'Émile', 'Zed', 'Amy']],
    [{ sort: 'lastContact' }, ['Amy', 'Émile', 'Cal', 'Zed']],
    [{ sort: 'nextFollowUp' }, ['Cal', 'Zed', 'Amy', 'Émile']],
    [{ sort: 'status' }, ['Zed', 'Cal', 'Émile', 'Amy']],
    [{ sort: 'recent', desc: true }, ['Cal', 'Émile', 'Amy', 'Zed']],
    [{ status: 'active' }, ['Zed', 'Cal']],
    [{ status: ['visitor', 'shut-in'] }, ['Amy', 'Émile']],
    [{ tag: 'Choir' }, ['Zed', 'Émile']],
    [{ householdId: 'h1' }, ['Amy', 'Zed']],
    [{ offset: 1, limit: 2 }, ['Zed', 'Émile']],
  ];
  for (const [q, want] of cases) assert.deepEqual(names(await db.listMembers(q)), want, JSON.stringify(q));
  assert.equal((await db.listMembers({ limit: 1 })).total, 4);
});

test('calendar visits are mirrored once, keep what people typed, and skip removed members', async (t) => {
  const db = fresh(t);
  const ann = (await db.saveMember({ firstName: 'Ann', lastName: 'Ash' })).id;
  const ben = (await db.saveMember({ firstName: 'Ben', lastName: 'Bay' })).id;
  const row = { eventId: 'e1', memberId: ann, date: '2026-03-01', location: 'Ward 4', type: 'hospital visit' };

  assert.deepEqual(await db.mirrorVisits([row, { memberId: ann, date: '2026-03-01' }]), { created: 1, updated: 0, removed: 0, kept: 0, missing: [] });
  const counter = await db.getMeta('changesSinceBackup');
  assert.deepEqual(await db.mirrorVisits([row]), { created: 0, updated: 0, removed: 0, kept: 0, missing: [] });
  assert.equal(await db.getMeta('changesSinceBackup'), counter, 'a second identical mirror is no change');
  let [copy] = await db.listInteractions(ann);
  assert.deepEqual([copy.id, copy.source, copy.eventId, copy.dateTime, copy.pastorName], ['ev-e1', 'calendar', 'e1', '2026-03-01T00:00', '']);
  assert.equal((await db.getMember(ann)).lastContactAt, '2026-03-01T00:00');

  // Notes typed on the copy survive a change of place; the copy stays linked.
  await db.updateInteraction('ev-e1', { notes: 'Prayed with family', pastorName: 'Elder Jo' });
  assert.equal((await db.mirrorVisits([{ ...row, location: 'Ward 7', dateTime: '2026-03-01T15:00' }])).updated, 1);
  [copy] = await db.listInteractions(ann);
  assert.deepEqual([copy.location, copy.dateTime, copy.notes, copy.pastorName, copy.source], ['Ward 7', '2026-03-01T15:00', 'Prayed with family', 'Elder Jo', 'calendar']);

  // The event goes away: a copy with notes stays as a manual visit; a bare copy goes.
  await db.mirrorVisits([{ ...row, location: 'Ward 7', dateTime: '2026-03-01T15:00' }, { eventId: 'e2', memberId: ben, date: '2026-03-02' }]);
  assert.deepEqual(await db.mirrorVisits([]), { created: 0, updated: 0, removed: 1, kept: 1, missing: [] });
  [copy] = await db.listInteractions(ann);
  assert.deepEqual([copy.id, copy.notes, 'source' in copy, 'eventId' in copy], ['ev-e1', 'Prayed with family', false, false]);
  assert.deepEqual(await db.listInteractions(ben), []);
  assert.equal((await db.getMember(ben)).lastContactAt, null);
  // The event comes back (Undo): the same visit is linked again, notes and all.
  assert.equal((await db.mirrorVisits([row])).updated, 1);
  assert.deepEqual((await db.listInteractions(ann)).map((v) => [v.id, v.source, v.notes]), [['ev-e1', 'calendar', 'Prayed with family']]);

  // Re-linked to another person: Ben gets a fresh copy, Ann keeps her notes.
  assert.equal((await db.mirrorVisits([{ ...row, memberId: ben }])).created, 1);
  const annVisits = await db.listInteractions(ann);
  assert.equal(annVisits.length, 1);
  assert.notEqual(annVisits[0].id, 'ev-e1');
  assert.equal(annVisits[0].notes, 'Prayed with family');
  const [benCopy] = await db.listInteractions(ben);
  assert.deepEqual([benCopy.id, benCopy.notes, benCopy.memberId], ['ev-e1', '', ben]);

  // After Ben is removed permanently the row is not copied again.
  await db.purgeMember(ben);
  assert.deepEqual(await db.mirrorVisits([{ ...row, memberId: ben }]), { created: 0, updated: 0, removed: 0, kept: 0, missing: ['e1'] });
  assert.equal((await db.count()).interactions, 1);
});

test('a large write goes in chunks and a cancel or failure puts everything back', async (t) => {
  const db = fresh(t);
  const old = await db.saveMember({ id: 'p5', firstName: 'Original', lastName: 'Five' });
  const people = Array.from({ length: 1300 }, (_, i) => ({ id: 'p' + i, firstName: 'P' + i, lastName: 'Bulk' }));
  const snapshot = async () => (await db.listMembers({ deleted: 'all' })).items;
  const before = await snapshot();
  const counter = await db.getMeta('changesSinceBackup');

  let asked = 0;
  const cancelled = await db.bulkPut('members', people, { shouldCancel: () => ++asked > 2 });
  assert.deepEqual(cancelled, { written: 0, cancelled: true, warnings: 0 });
  assert.deepEqual(await snapshot(), before);
  assert.deepEqual(await db.getMember('p5'), old.record);
  assert.equal(await db.getMeta('changesSinceBackup'), counter);

  const broken = people.map((p, i) => (i === 1100 ? { ...p, bad: () => 1 } : p));
  await assert.rejects(db.bulkPut('members', broken, { raw: true }), (e) => typeof e.userMessage === 'string');
  assert.deepEqual(await snapshot(), before);

  const progress = [];
  const res = await db.bulkPut('members', [...people, { firstName: '' }, { firstName: 'Q', phones: [{ number: '12' }] }],
    { onProgress: (w, n) => progress.push([w, n]) });
  assert.deepEqual(progress, [[500, 1301], [1000, 1301], [1301, 1301]]);
  assert.deepEqual(res, { written: 1301, cancelled: false, warnings: 2 });
  assert.equal((await db.count()).members, 1301);
  assert.equal(await db.getMeta('changesSinceBackup'), counter + 1301);
});

test('export, wipe and replace-import give back the same records', async (t) => {
  const db = fresh(t);
  const a = await db.saveMember({ firstName: 'Ann', lastName: 'Ash', householdId: 'h1', birthday: '--02-29', phones: [{ number: '0912 345 678' }] });
  const b = await db.saveMember({ firstName: 'Ben', lastName: 'Bay', householdId: 'h1' });
  await db.softDeleteMember(b.id);
  await db.addInteraction({ memberId: a.id, dateTime: '2026-01-10T10:00', notes: 'n', followUp: { date: '2026-02-01' } });
  await db.mirrorVisits([{ eventId: 'e9', memberId: a.id, date: '2026-01-11' }]);
  const backup = JSON.parse(JSON.stringify(await db.exportAll()));
  assert.equal(backup.format, 'tv-members-backup');
  assert.equal(backup.version, 1);
  assert.equal(backup.meta.schemaVersion, 1);
  assert.ok('settings' in backup.meta && 'createdAt' in backup.meta);

  await db.wipeAll();
  assert.deepEqual(await db.count(), { members: 0, deleted: 0, households: 0, interactions: 0 });
  assert.equal(await db.getMeta('changesSinceBackup'), 0);
  const res = await db.importAll(backup, { mode: 'replace' });
  assert.deepEqual(res.written, { members: 2, households: 1, interactions: 2 });
  const again = await db.exportAll();
  assert.deepEqual(again.members, backup.members);
  assert.deepEqual(again.households, backup.households);
  assert.deepEqual(again.interactions, backup.interactions);
});

test('a restore cleans outside records and counts what it wrote', async (t) => {
  const db = fresh(t);
  const mine = await db.saveMember({ firstName: 'Keep', lastName: 'Me' });
  for (const bad of [null, {}, { format: 'other', members: [] }, { format: 'tv-members-backup' }]) {
    await assert.rejects(db.importAll(bad), { userMessage: 'This file is not a Members backup.' });
  }
  await assert.rejects(db.importAll({ format: 'tv-members-backup', version: 2, members: [] }),
    { userMessage: 'This backup was made by a newer version of the app. Please update the app first.' });

  const file = {
    format: 'tv-members-backup', version: 1,
    members: [
      { id: 'x1', firstName: '  Lee ', status: 'boss', phones: '0912', evil: { deep: true }, updatedAt: '2026-01-01T00:00:00.000Z' },
      { id: 'x2', firstName: '', lastName: '' },
      'junk',
      { ...mine.record, firstName: 'Older', updatedAt: '2000-01-01T00:00:00.000Z' },
    ],
    interactions: [{ id: 'v1', memberId: 'x1', dateTime: '2026-01-05T08:00' }, { id: 'v2', memberId: 'x1', dateTime: 'nope' }],
  };
  const res = await db.importAll(file, { mode: 'merge' });
  assert.deepEqual([res.members, res.interactions], [4, 2]);
  assert.deepEqual(res.written, { members: 1, households: 0, interactions: 1 });
  const lee = await db.getMember('x1');
  assert.equal(lee.firstName, 'Lee');
  assert.equal(lee.status, 'active');
  assert.deepEqual(lee.phones, []);
  assert.equal('evil' in lee, false);
  assert.equal(lee.lastContactAt, '2026-01-05T08:00', 'derived fields are worked out after a restore');
  assert.equal((await db.getMember(mine.id)).firstName, 'Keep', 'an older copy does not overwrite');
  assert.equal((await db.count()).members, 2);

  const newer = { ...file, members: [{ ...mine.record, firstName: 'Newer', updatedAt: '2999-01-01T00:00:00.000Z' }], interactions: [] };
  assert.equal((await db.importAll(newer)).written.members, 1);
  assert.equal((await db.getMember(mine.id)).firstName, 'Newer');
});

test('a replace that fails part-way leaves the old members in place', async (t) => {
  const db = fresh(t);
  await db.saveMember({ firstName: 'Old', lastName: 'One' });
  const before = await db.exportAll();
  const put = FDBObjectStore.prototype.put;
  FDBObjectStore.prototype.put = function (value, key) {
    if (value && value.firstName === 'Boom') throw Object.assign(new Error('full'), { name: 'QuotaExceededError' });
    return put.call(this, value, key);
  };
  t.after(() => { FDBObjectStore.prototype.put = put; });
  const file = { format: 'tv-members-backup', version: 1, members: [{ id: 'n1', firstName: 'New' }, { id: 'n2', firstName: 'Boom' }] };
  await assert.rejects(db.importAll(file, { mode: 'replace' }), { userMessage: /out of storage space/ });
  FDBObjectStore.prototype.put = put;
  const after = await db.exportAll();
  assert.deepEqual(after.members, before.members);
  assert.deepEqual(after.meta, before.meta);
});

test('recomputeAll repairs derived fields and settings overlay their defaults', async (t) => {
  const db = fresh(t);
  const { id } = await db.saveMember({ firstName: 'Ann' });
  await db.addInteraction({ memberId: id, dateTime: '2026-01-10T10:00' });
  await db.bulkPut('members', [{ ...(await db.getMember(id)), lastContactAt: null }], { raw: true });
  assert.equal(await db.recomputeAll(), 1);
  assert.equal((await db.getMember(id)).lastContactAt, '2026-01-10T10:00');
  assert.equal(await db.recomputeAll(), 0);

  assert.deepEqual(await db.getSettings(), { defaultCountryCode: '', trunkZero: true, familyNameFirst: false, backupReminderDays: 14, lockTimeoutMin: 10 });
  await db.setMeta('settings', { familyNameFirst: true });
  assert.equal((await db.getSettings()).trunkZero, true);
  const s = await db.setSettings({ backupReminderDays: 30 });
  assert.deepEqual([s.familyNameFirst, s.backupReminderDays, s.lockTimeoutMin], [true, 30, 10]);

  await db.markBackedUp();
  assert.equal(await db.getMeta('changesSinceBackup'), 0);
  assert.match(await db.getMeta('lastBackupAt'), /^\d{4}-\d\d-\d\dT/);
});

test('a phone, a browser without storage and a closed connection each report themselves', async (t) => {
  const phone = createMembersDB({ indexedDB: new IDBFactory(), isPhone: () => true, BroadcastChannel: null });
  await phone.ready();
  assert.deepEqual([phone.status().mode, phone.status().state, phone.status().message], ['phone', 'unavailable', 'Members is only available on a computer.']);
  await assert.rejects(phone.listMembers(), { userMessage: 'Members is only available on a computer.' });
  assert.equal(await phone.getMeta('settings'), null);
  assert.equal((await phone.getSettings()).backupReminderDays, 14);

  const none = createMembersDB({ indexedDB: null, BroadcastChannel: null });
  await none.ready();
  assert.equal(none.status().state, 'error');
  await assert.rejects(none.saveMember({ firstName: 'A' }), { userMessage: /cannot store member information/ });

  const factory = new IDBFactory();
  const db = createMembersDB({ indexedDB: factory, BroadcastChannel: null, storage: null });
  t.after(() => db.close());
  const seen = [];
  db.onStatus((s) => seen.push(s.state));
  await db.ready();
  assert.equal(db.status().state, 'ready');
  assert.equal(db.status().dbName, 'tv_members');
  const newer = await new Promise((res, rej) => {
    const r = factory.open('tv_members', 2);
    r.onsuccess = () => res(r.result);
    r.onerror = () => rej(r.error);
  });
  newer.close();
  assert.deepEqual([db.status().mode, db.status().message], ['closed', 'Member storage was closed by another window. Reload the page.']);
  assert.deepEqual(seen, ['ready', 'error']);
  await assert.rejects(db.count(), { userMessage: 'Member storage was closed by another window. Reload the page.' });
});

test('another window hears of a save on the change channel', async (t) => {
  const factory = new IDBFactory();
  const a = createMembersDB({ indexedDB: factory, storage: null });
  const b = createMembersDB({ indexedDB: factory, storage: null });
  t.after(() => { a.close(); b.close(); });
  await b.ready();
  const heard = new Promise((resolve) => b.onExternalChange(resolve));
  await a.saveMember({ firstName: 'Ann' });
  const msg = await heard;
  assert.deepEqual(Object.keys(msg), ['t']);
  assert.equal(typeof msg.t, 'number');
});
