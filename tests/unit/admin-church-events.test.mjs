import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  cleanEvent, cleanList, readStored, inChargeNames, fromForm, mergeImport, exportObject, fileEvents, importMessage, publicSource, MSG,
} from '../../app/admin/church-events/church-events-logic.js';
import { churchDays } from '../../app/library/calendar/calendar-logic.js';

const base = { id: 'ce_abcd1', date: '2026-03-10' };

test('church event records are cleaned field by field', () => {
  const cases = [
    // name, raw, want (null: invalid), or a function checking the record
    ['valid minimum', base, (r) => assert.deepEqual(r, { ...base, endDate: '', time: '', title: 'Event', location: '', inCharge: '', desc: '', private: false, created: 0, updated: 0 })],
    ['id without prefix', { ...base, id: 'abcd1' }, null],
    ['id with capitals', { ...base, id: 'ce_ABCD1' }, null],
    ['id too short', { ...base, id: 'ce_abc' }, null],
    ['id too long', { ...base, id: 'ce_' + 'a'.repeat(25) }, null],
    ['id not text', { ...base, id: 12345 }, null],
    ['no date', { id: 'ce_abcd1' }, null],
    ['30 February', { ...base, date: '2026-02-30' }, null],
    ['29 February of a leap year', { ...base, date: '2028-02-29' }, (r) => assert.equal(r.date, '2028-02-29')],
    ['end before start', { ...base, endDate: '2026-03-09' }, (r) => assert.equal(r.endDate, '')],
    ['end equal to start', { ...base, endDate: '2026-03-10' }, (r) => assert.equal(r.endDate, '')],
    ['end not a real date', { ...base, endDate: '2026-04-31' }, (r) => assert.equal(r.endDate, '')],
    ['end after start', { ...base, endDate: '2026-03-12' }, (r) => assert.equal(r.endDate, '2026-03-12')],
    ['time 24:00', { ...base, time: '24:00' }, (r) => assert.equal(r.time, '')],
    ['time 9:30', { ...base, time: '9:30' }, (r) => assert.equal(r.time, '')],
    ['time 23:59', { ...base, time: '23:59' }, (r) => assert.equal(r.time, '23:59')],
    ['title spaces and length', { ...base, title: '  Youth \n\t night ' + 'x'.repeat(200) }, (r) => { assert.ok(r.title.startsWith('Youth night x')); assert.equal(r.title.length, 120); }],
    ['blank title', { ...base, title: '   ' }, (r) => assert.equal(r.title, 'Event')],
    ['location and in charge limits', { ...base, location: 'a'.repeat(130), inCharge: ' Ann ,  Bob ' }, (r) => { assert.equal(r.location.length, 120); assert.equal(r.inCharge, 'Ann , Bob'); }],
    ['key info controls', { ...base, desc: ' line1\r\nline2\rline3\ttab\u0007bell ' }, (r) => assert.equal(r.desc, 'line1\nline2\nline3tabbell')],
    ['key info limit', { ...base, desc: 'k'.repeat(1500) }, (r) => assert.equal(r.desc.length, 1000)],
    ['private "true"', { ...base, private: 'true' }, (r) => assert.equal(r.private, false)],
    ['private 1', { ...base, private: 1 }, (r) => assert.equal(r.private, false)],
    ['private true', { ...base, private: true }, (r) => assert.equal(r.private, true)],
    ['stamps', { ...base, created: -5, updated: '7' }, (r) => { assert.equal(r.created, 0); assert.equal(r.updated, 0); }],
    ['extra fields dropped', { ...base, html: '<b>x</b>', church_id: 'c1' }, (r) => { assert.equal('html' in r, false); assert.equal('church_id' in r, false); }],
  ];
  for (const [name, raw, want] of cases) {
    const r = cleanEvent(raw);
    if (want === null) assert.equal(r, null, name);
    else { assert.ok(r, name); want(r); }
  }
});

test('reading keeps the first of an id, valid records only, at most 1,000', () => {
  const list = cleanList([{ ...base, title: 'First' }, { ...base, title: 'Second' }, { id: 'bad' }, { ...base, id: 'ce_other' }]);
  assert.deepEqual(list.map((r) => r.title), ['First', 'Event']);
  const many = Array.from({ length: 1005 }, (_, i) => ({ id: 'ce_n' + String(i).padStart(4, '0'), date: '2026-01-01' }));
  assert.equal(cleanList(many).length, 1000);
  for (const text of [null, '', 'not json', '[1,2]', '{"v":1}', '{"v":1,"events":"x"}']) assert.deepEqual(readStored(text), [], String(text));
  assert.equal(readStored(JSON.stringify({ v: 1, events: [base] })).length, 1);
});

test('an event from 30 January to 5 March covers only its first 31 days', () => {
  const r = cleanEvent({ ...base, date: '2026-01-30', endDate: '2026-03-05' });
  assert.equal(r.endDate, '2026-03-05');
  const days = churchDays(r);
  assert.equal(days.length, 31);
  assert.equal(days[0], '2026-01-30');
  assert.equal(days.at(-1), '2026-03-01');
});

test('in-charge names split at commas and semicolons, once ignoring case, sorted', () => {
  const names = inChargeNames([
    { inCharge: 'Youth team; Worship team' }, { inCharge: 'worship TEAM, Élise' }, { inCharge: 'anna' }, { inCharge: '' }, {},
  ]);
  assert.deepEqual(names, ['anna', 'Élise', 'Worship team', 'Youth team']);
});

test('the form refuses a missing date and an end before the start', () => {
  const now = 1_700_000_000_000;
  assert.deepEqual(fromForm({ date: '' }, null, now), { error: MSG.noDate, field: 'date' });
  assert.deepEqual(fromForm({ date: '2026-02-30' }, null, now), { error: MSG.noDate, field: 'date' });
  assert.deepEqual(fromForm({ date: '2026-03-10', endDate: '2026-03-09' }, null, now), { error: MSG.endBefore, field: 'endDate' });
  const made = fromForm({ date: '2026-03-10', endDate: '2026-03-10', title: 'Picnic', private: true }, null, now, () => 0.5).record;
  assert.match(made.id, /^ce_[a-z0-9]{4,24}$/);
  assert.equal(made.endDate, '');
  assert.equal(made.private, true);
  assert.equal(made.created, now);
  const edited = fromForm({ date: '2026-03-11', title: 'Picnic 2' }, { ...made, created: 5 }, now + 1).record;
  assert.equal(edited.id, made.id);
  assert.equal(edited.created, 5);
  assert.equal(edited.updated, now + 1);
});

test('import replaces a record only with a copy at least as new, and keeps the limit', () => {
  const here = [
    { ...cleanEvent({ ...base, id: 'ce_keep1', title: 'Here' }), updated: 100 },
    { ...cleanEvent({ ...base, id: 'ce_keep2', title: 'Here' }), updated: 100 },
    { ...cleanEvent({ ...base, id: 'ce_keep3', title: 'Here' }), updated: 100 },
    { ...cleanEvent({ ...base, id: 'ce_zero1', title: 'Here' }), updated: 0 },
  ];
  const file = [
    { ...base, id: 'ce_keep1', title: 'Newer', updated: 200 },
    { ...base, id: 'ce_keep2', title: 'Older', updated: 50 },
    { ...base, id: 'ce_keep3', title: 'Equal', updated: 100 },
    { ...base, id: 'ce_zero1', title: 'No stamp' },
    { ...base, id: 'ce_new01', title: 'New' },
    { id: 'broken' },
  ];
  const res = mergeImport(here, file);
  assert.deepEqual(res.list.map((r) => r.title), ['Newer', 'Here', 'Equal', 'No stamp', 'New']);
  assert.deepEqual({ added: res.added, updated: res.updated, older: res.older, overLimit: res.overLimit, invalid: res.invalid },
    { added: 1, updated: 3, older: 1, overLimit: 0, invalid: 1 });
  assert.equal(here[0].title, 'Here', 'the list in memory is not touched');

  const full = mergeImport(here, [{ ...base, id: 'ce_new01' }, { ...base, id: 'ce_new02' }, { ...base, id: 'ce_keep1', updated: 300 }], 5);
  assert.deepEqual([full.added, full.updated, full.overLimit, full.list.length], [1, 1, 1, 5]);
  const long = mergeImport([], Array.from({ length: 1003 }, (_, i) => ({ id: 'ce_n' + String(i).padStart(4, '0'), date: '2026-01-01' })));
  assert.deepEqual([long.added, long.overLimit], [1000, 3]);
  assert.match(importMessage(res), /^✔ Imported 1 new, 3 updated\. 1 older copy was skipped/);
  assert.match(importMessage(long), /3 events were skipped: the limit is 1000/);
});

test('importing its own export again updates every event and adds none', () => {
  const list = cleanList([{ ...base, updated: 9 }, { ...base, id: 'ce_two22', private: true, inCharge: 'Sam' }]);
  const text = JSON.stringify(exportObject(list, '2026-03-01'));
  const obj = JSON.parse(text);
  assert.deepEqual([obj.app, obj.v, obj.exported, obj.events.length], ['qvx-church-events', 2, '2026-03-01', 2]);
  const res = mergeImport(list, fileEvents(text));
  assert.deepEqual([res.added, res.updated], [0, 2]);
  for (const bad of ['nope', '{"app":"other","events":[]}', '{"app":"qvx-church-events"}', 'null']) assert.equal(fileEvents(bad), null, bad);
});

test('the Period Image source leaves private events and their people out', () => {
  const list = cleanList([
    { ...base, inCharge: 'Youth team; Ann', desc: 'Bring chairs' },
    { ...base, id: 'ce_priv1', private: true, inCharge: 'Secret Sam' },
  ]);
  const s = publicSource(list);
  assert.deepEqual(s.events.map((e) => [e.id, e.keyInfo, e.type]), [['ce_abcd1', 'Bring chairs', 'Other']]);
  assert.deepEqual(s.names, ['Ann', 'Youth team']);
});
