import { test } from 'node:test';
import assert from 'node:assert/strict';
import { birthdayTable, entriesOn, markTip, weekAhead, weekTitle, dayRowOf } from '../../app/admin/members/members-birthdays-logic.js';
import { localChurchLine, liveLocalChurch, readLocalChurch, wipeText } from '../../app/admin/members/members-settings-logic.js';

const m = (first, last, more = {}) => ({ firstName: first, lastName: last, lastNameLower: (last || first).toLowerCase(), status: 'active', deletedAt: null, ...more });

test('birthday entries: 29 February, ages, deceased and Trash left out', () => {
  const table = birthdayTable([
    m('Leap', 'Day', { birthday: '2000-02-29' }),
    m('Ann', 'Berg', { birthday: '1990-03-01' }),
    m('Noyear', 'Person', { birthday: '--03-01' }),
    m('Baby', 'New', { birthday: '2027-03-01' }),
    m('Gone', 'Away', { birthday: '1950-03-01', status: 'deceased' }),
    m('Trash', 'Can', { birthday: '1960-03-01', deletedAt: '2026-01-01T00:00:00Z' }),
    m('', '', { birthday: '1980-03-01' }),
  ]);
  const names = (iso) => entriesOn(table, iso).map((e) => [e.name, e.age]);
  assert.deepEqual(names('2027-02-28'), [['Leap Day', 27]]);
  assert.deepEqual(names('2028-02-28'), []);
  assert.deepEqual(names('2028-02-29'), [['Leap Day', 28]]);
  assert.deepEqual(names('2027-03-01'), [['(no name)', 47], ['Ann Berg', 37], ['Baby New', null], ['Noyear Person', null]]);
});

test('anniversaries are grouped by date and last name', () => {
  const table = birthdayTable([
    m('John', 'Smith', { anniversary: '2010-12-04', birthday: '1980-12-04' }),
    m('Mary', 'Smith', { anniversary: '2010-12-04' }),
    m('Pat', 'Jones', { anniversary: '2010-12-04' }),
    m('Solo', 'Wed', { anniversary: '2025-12-04' }),
  ]);
  const es = entriesOn(table, '2026-12-04');
  assert.deepEqual(es.map((e) => [e.kind, e.name, e.age]), [
    ['birthday', 'John Smith', 46], ['anniversary', 'John & Mary Smith', 16], ['anniversary', 'Pat Jones', 16], ['anniversary', 'Solo Wed', 1],
  ]);
  assert.equal(markTip(es, false), '🎂 John Smith (turns 46)\n💍 John & Mary Smith (16 years)\n💍 Pat Jones (16 years)\n💍 Solo Wed (1 year)');
  assert.equal(markTip(es, true), 'Birthday and anniversary (open Members to see who)');
  assert.equal(markTip(es.slice(1), true), 'Anniversary (open Members to see who)');
  assert.equal(markTip(es.slice(0, 1), true), 'Birthday (open Members to see who)');
  assert.deepEqual(dayRowOf(es[0]), { icon: '🎂', title: 'John Smith', mark: 'Birthday', note: 'Turns 46' });
});

test('the week ahead lists today and the next 7 days that have entries, with its title', () => {
  const table = birthdayTable([m('A', 'B', { birthday: '1990-01-01' }), m('C', 'D', { anniversary: '2000-01-08' }), m('E', 'F', { birthday: '1990-01-09' })]);
  const days = weekAhead(table, '2026-01-01');
  assert.deepEqual(days.map((d) => [d.date, d.i]), [['2026-01-01', 0], ['2026-01-08', 7]]);
  assert.equal(weekTitle(days), '🎂 Birthdays & anniversaries this week');
  assert.equal(weekTitle(days.slice(1)), '💍 Anniversaries this week');
  assert.equal(weekTitle(days.slice(0, 1)), '🎂 Birthdays this week');
  assert.deepEqual(weekAhead(table, '2026-01-10'), []);
});

test('the Local church holds only while its church lives', () => {
  const churches = [{ id: 'c1', name: ' Grace ' }];
  assert.deepEqual(readLocalChurch('{"id":"c1","name":" Grace "}'), { id: 'c1', name: 'Grace' });
  for (const bad of ['x', '{}', '{"name":"Grace"}', '{"id":""}', null]) assert.equal(readLocalChurch(bad), null, String(bad));
  assert.deepEqual(liveLocalChurch({ id: 'c1', name: 'Old' }, churches), { id: 'c1', name: 'Grace' });
  assert.equal(liveLocalChurch({ id: 'gone', name: 'Old' }, churches), null);
  const cases = [
    [{ id: 'c1', name: 'Grace' }, churches, 'New members are linked to Grace.'],
    [{ id: 'gone', name: 'Old' }, churches, 'The church you chose before is no longer in Churches. Pick another, or add it below.'],
    [null, churches, 'No local church is set yet.'],
    [null, [], 'No churches yet. Add yours below.'],
  ];
  for (const [stored, list, want] of cases) assert.equal(localChurchLine(stored, list), want);
});

test('the Delete all members text counts members, Trash and visit notes', () => {
  const cases = [
    [{ members: 1, deleted: 0, interactions: 0 }, 'This permanently erases the details of 1 member from this computer.'],
    [{ members: 3, deleted: 2, interactions: 1 }, 'This permanently erases the details of 3 members (and 2 in Trash), with 1 visit note from this computer.'],
    [{ members: 0, deleted: 4, interactions: 5 }, 'This permanently erases the details of 0 members (and 4 in Trash), with 5 visit notes from this computer.'],
  ];
  for (const [c, want] of cases) assert.equal(wipeText(c), want);
});
