import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  readNotif, firstUse, backupReminder, mondayOf, weekEvents, weekGroups, weekSubtitle, eventDays, eventTitle, telOf,
  confirmKind, hasRecords, deleteQuestion, lastCheckText, DAY_MS,
} from '../../app/library/reminders/reminders-logic.js';
import { clearStorage } from '../../app/shell/reset.js';

const NOW = Date.UTC(2026, 4, 20, 10);
const ago = (days) => String(NOW - days * DAY_MS);

test('notification preferences: defaults and unknown values', () => {
  const cases = [[null, { wk: false, bk: 'monthly' }], ['{bad', { wk: false, bk: 'monthly' }], ['{"wk":true,"bk":"off"}', { wk: true, bk: 'off' }],
    ['{"wk":"yes","bk":"weekly"}', { wk: false, bk: 'monthly' }], ['[1]', { wk: false, bk: 'monthly' }]];
  for (const [text, want] of cases) assert.deepEqual(readNotif(text), want, String(text));
});

test('backup reminder: 30 days since the backup or first use, 7 days of snooze, unreadable values as never set', () => {
  const cases = [
    ['fresh backup', { backup: ago(29) }, null],
    ['overdue backup', { backup: ago(31) }, 'It’s been 31 days since your last backup.'],
    ['no backup, first use 40 days ago', { first: ago(40) }, 'You haven’t made a backup yet.'],
    ['no backup, new user', { first: ago(3) }, null],
    ['snoozed 6 days ago', { backup: ago(60), snooze: ago(6) }, null],
    ['snoozed 8 days ago', { backup: ago(60), snooze: ago(8) }, 'It’s been 60 days since your last backup.'],
    ['garbage backup counts as none', { backup: 'soon', first: ago(45) }, 'You haven’t made a backup yet.'],
    ['garbage snooze counts as never', { backup: ago(45), snooze: 'x' }, 'It’s been 45 days since your last backup.'],
  ];
  for (const [name, stored, text] of cases) {
    const r = backupReminder({ now: NOW, ...stored });
    assert.equal(r ? r.text : null, text, name);
  }
  assert.equal(backupReminder({ now: NOW, backup: ago(31) }).title, 'Time for your 30-day backup');
  assert.equal(backupReminder({ now: NOW, backup: ago(300), setting: 'off' }), null);
});

test('first use is the earliest saved sermon, or now', () => {
  assert.equal(firstUse([{ updated: NOW - 40 * DAY_MS }, { updated: NOW - 2 * DAY_MS }, { updated: 'x' }, {}], NOW), NOW - 40 * DAY_MS);
  assert.equal(firstUse([], NOW), NOW);
  // All sermons saved 40 days ago, no backup ever: due at the first start.
  const first = firstUse([{ updated: NOW - 40 * DAY_MS }], NOW);
  assert.equal(backupReminder({ now: NOW, first: String(first) }).text, 'You haven’t made a backup yet.');
});

test('weeks start on Monday', () => {
  const cases = [['2026-05-18', '2026-05-18'], ['2026-05-20', '2026-05-18'], ['2026-05-24', '2026-05-18'], ['2026-05-25', '2026-05-25'], ['2026-03-01', '2026-02-23']];
  for (const [d, want] of cases) assert.equal(mondayOf(d), want, d);
});

test('the next 7 days: today to the sixth day, events of several days that reach today', () => {
  const events = [
    { id: 'past', date: '2026-05-19' },
    { id: 'span', date: '2026-05-18', endDate: '2026-05-20' },
    { id: 'today', date: '2026-05-20' },
    { id: 'sixth', date: '2026-05-26' },
    { id: 'seventh', date: '2026-05-27' },
    { id: 'undated', date: '' },
    { id: 'mid', date: '2026-05-22' },
  ];
  assert.deepEqual(weekEvents(events, '2026-05-20').map((e) => e.id), ['span', 'today', 'mid', 'sixth']);
});

test('weekly groups: by church in order of first appearance, contact lines and call numbers', () => {
  const churches = {
    a: { id: 'a', name: 'Hill', contact: 'Ann', phone: '+1 (555) 010-22' },
    b: { id: 'b', name: 'Vale', contact: '', phone: '' },
    c: { id: 'c', name: 'Ford', contact: '', phone: '555 77' },
  };
  const events = [{ id: 1, church_id: 'b' }, { id: 2, church_id: 'a' }, { id: 3 }, { id: 4, church_id: 'b' }, { id: 5, church_id: 'c' }];
  const g = weekGroups(events, (id) => churches[id] || null);
  assert.deepEqual(g.map((x) => [x.name, x.events.map((e) => e.id)]), [['Vale', [1, 4]], ['Hill', [2]], ['No church', [3]], ['Ford', [5]]]);
  assert.deepEqual(g[1].contact, { person: 'Ann', phone: '+1 (555) 010-22', tel: '+155501022' });
  assert.equal(g[0].contact, null);
  assert.equal(g[0].missing, 'No contact saved yet. Add one under the church’s More Details.');
  assert.equal(g[2].missing, 'No church set for this event.');
  assert.deepEqual(g[3].contact, { person: 'Contact', phone: '555 77', tel: '55577' });
  assert.equal(telOf('tel:+44 20-7'), '+44207');
  assert.equal(weekSubtitle(1), '1 event in the next 7 days. Contact each church to confirm.');
  assert.equal(weekSubtitle(3), '3 events in the next 7 days. Contact each church to confirm.');
});

test('event lines: days of a long event, title fallbacks', () => {
  const fmt = (iso) => 'D' + iso.slice(8);
  assert.equal(eventDays({ date: '2026-05-20' }, fmt), 'D20');
  assert.equal(eventDays({ date: '2026-05-20', endDate: '2026-05-22' }, fmt), 'D20 – D22');
  assert.equal(eventTitle({}, 'Grace'), 'Grace');
  assert.equal(eventTitle({}, ''), 'Event');
  assert.equal(eventTitle({ prayer_week: true }, ''), 'Prayer Week');
});

test('the DELETE box: exact capitals or the reset code, spaces around allowed', () => {
  const cases = [['DELETE', 'delete'], ['  DELETE ', 'delete'], ['delete', null], ['Delete', null], ['DELETE!', null], ['DEL ETE', null],
    ['7390', 'reset'], [' 7390\n', 'reset'], ['73900', null], ['', null], [undefined, null]];
  for (const [text, want] of cases) assert.equal(confirmKind(text), want, JSON.stringify(text));
});

test('delete-all question names series and manuscripts; series alone are records; sync is mentioned', () => {
  const none = { sermons: 0, churches: 0, topics: 0, stories: 0, events: 0, series: 0, written: 0 };
  assert.equal(hasRecords(none), false);
  assert.equal(hasRecords({ ...none, series: 2 }), true);
  assert.equal(hasRecords({ ...none, written: 1 }), true);
  const c = { sermons: 3, churches: 1, topics: 2, stories: 0, events: 5, series: 1, written: 2 };
  const q = deleteQuestion(c);
  assert.match(q, /^This will permanently delete all 3 sermons, 1 church, 2 topics, 0 stories, 5 calendar events, 1 series and 2 written manuscripts\. It can’t be undone\./);
  assert.doesNotMatch(q, /other devices/);
  assert.match(deleteQuestion(c, { synced: true }), /also removed from your other devices at the next sync/);
});

test('the reset code makes the last check name everything that goes', () => {
  assert.equal(lastCheckText('delete'), 'Type DELETE in capital letters to permanently erase every record.');
  const t = lastCheckText('reset', { sermons: 4, events: 2, written: 1, members: 12, visits: 30, churchEvents: 5 });
  for (const part of ['12 members with 30 recorded visits', '5 church events', '1 written manuscript', 'every setting', 'your sign-in', 'new install']) {
    assert.ok(t.includes(part), part);
  }
  assert.match(lastCheckText('reset', {}), /all members/);
});

test('storage is cleared whole, or key by key when clear() throws', () => {
  const make = (broken) => {
    const m = new Map([['selectedLanguage', 'de'], ['qvx_session_v1', 's'], ['rptV_cfg', '{}'], ['sermon_draft_v1', 'x']]);
    return {
      m,
      get length() { return m.size; },
      key: (i) => [...m.keys()][i] ?? null,
      removeItem: (k) => { m.delete(k); },
      clear: () => { if (broken) throw new Error('quota'); m.clear(); },
    };
  };
  for (const broken of [false, true]) {
    const s = make(broken);
    assert.equal(clearStorage(s), true);
    assert.equal(s.m.size, 0, broken ? 'one by one' : 'whole');
  }
});
