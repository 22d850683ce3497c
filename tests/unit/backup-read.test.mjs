import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readDocuments, sheetKind, ReadError, READ_FAILED } from '../../app/library/backup/backup-read.js';

const csv = (rows) => rows.map((r) => r.map((c) => '"' + String(c).replace(/"/g, '""') + '"').join(',')).join('\r\n');

test('sheet kinds come from the header, first matching rule first', () => {
  const cases = [
    [['To-Do List', 'Task', 'Title'], 'todo'],
    [['Event ID', 'Date', 'Event types'], 'events'],
    [['Date', 'Church', 'Sermon'], 'events'],
    [['Date', 'Church', 'Title'], 'sermons'],
    [['Title', 'Link', 'Topics'], 'stories'],
    [['Title', 'Link', 'Scripture'], 'sermons'],
    [[' TITLE ', 'Categories'], 'sermons'],
    [['Name', 'Contact person'], 'churches'],
    [['Name'], ''],
    [['Topic'], 'topics'],
    [['Whatever'], ''],
  ];
  for (const [header, kind] of cases) assert.equal(sheetKind(header), kind, header.join(','));
});

test('unreadable documents stop the import with the read message', () => {
  const bad = [
    [],
    [{ name: 'x.json', text: '{not json' }],
    [{ name: 'x.json', text: '{"hello": 1}' }],
    [{ name: 'x.json', text: '{"sermons": "nope"}' }],
    [{ name: 'x.csv', text: 'Foo,Bar\r\n1,2' }],
    [{ name: 'sermons.csv', text: csv([['Title'], ['ok']]) }, { name: 'other.csv', text: 'Unknown\r\nx' }],
  ];
  for (const docs of bad) {
    assert.throws(() => readDocuments(docs), (e) => e instanceof ReadError && e.message === READ_FAILED, JSON.stringify(docs));
  }
});

test('an older single sermon sheet: comma lists, preached entries split at semicolons, guarded cells', () => {
  const text = '\uFEFF' + csv([
    ['Title', 'Scripture', 'Categories', 'Preached at', 'Hymns', 'Kids’ story', 'Google Drive link', 'PowerPoint', 'Last updated', 'Default event types'],
    ["'=SUM(A1)", 'John 1', 'Faith, Hope; Love', 'Grace Chapel (2026-03-01); Hope Church', 'Holy, Holy, Holy; Abide', 'The Coin', 'example.org/x', 'slides.pptx', 'not a date', 'Communion, Youth'],
    ['', '', '', '', '', '', '', '', '', ''],
  ]);
  const pack = readDocuments([{ name: 'sermons.csv', text }]);
  assert.equal(pack.sermons.length, 1);
  const s = pack.sermons[0].rec;
  assert.equal(s.title, '=SUM(A1)');
  assert.deepEqual(s.cats, ['Faith', 'Hope', 'Love']);
  assert.deepEqual(s.preached, [{ church: 'Grace Chapel', date: '2026-03-01' }, { church: 'Hope Church', date: '' }]);
  assert.deepEqual(s.hymns, ['Holy, Holy, Holy', 'Abide'], 'hymns split at semicolons only');
  assert.equal(s.kidsTitle, 'The Coin');
  assert.equal(s.drive, 'example.org/x');
  assert.equal(s.ppt, 'slides.pptx');
  assert.equal(s.updated, 0);
  assert.deepEqual(s.evt, { prayer_week: false, communion: true, custom_types: ['Youth'] });
});

test('current sheets keep escaped list items whole, own types with commas included', () => {
  const text = csv([
    ['Sermon ID', 'Title', 'Topics', 'Default event types', 'Preached at'],
    ['s9', 'T', 'Faith\\; Hope; Grace', 'Seminar; Youth, Family', 'St\\; John (2026-01-04)'],
  ]);
  const s = readDocuments([{ name: 'sermons.csv', text }]).sermons[0];
  assert.equal(s.src, 's9');
  assert.deepEqual(s.rec.cats, ['Faith; Hope', 'Grace']);
  assert.deepEqual(s.rec.evt, { prayer_week: false, seminar: true, custom_types: ['Youth, Family'] });
  assert.deepEqual(s.rec.preached, [{ church: 'St; John', date: '2026-01-04' }]);
});

test('events sheet: types, days, series plan, visits and planning fields', () => {
  const text = csv([
    ['Event ID', 'Date', 'Church', 'Sermon title', 'Event types', 'Days', 'Series', 'Sermons per day', 'Visit who', 'Visit reason', 'Event name', 'End date', 'Key info', 'Event hymns'],
    ['a', '2026-05-10', 'Hope', '', 'Seminar', '20', 'Prophets', 'Day 1: x | Day 2: y', '', '', '  Spring   week ', 'bad', 'line\r\nnext', 'A; B'],
    ['b', '2026-05-11', '', '', 'Pastoral/Elder Visit; Preaching; visit', '', '', '', 'Ann', 'Sick', 'ignored', '', '', ''],
    ['c', 'soon', 'Hope', 'Grace', 'Communion', '3', 'Prophets', 'Day 1: x', '', '', '', '2026-05-12', '', ''],
  ]);
  const [a, b, c] = readDocuments([{ name: 'events.csv', text }]).events;
  assert.deepEqual(a.own, { days: 14, hymns: ['A', 'B'], title: 'Spring week', keyInfo: 'line\nnext' });
  assert.deepEqual(a.plan, { series: 'Prophets', text: 'Day 1: x | Day 2: y' });
  assert.equal(a.flags.seminar, true);
  assert.deepEqual(b.flags, { prayer_week: false, visit: true });
  assert.deepEqual(b.own, { visit_info: { who: 'Ann', address: '', contact: '', reason: 'Sick' } }, 'no planning fields on a visit');
  assert.equal(c.date, '', 'a date that is not a date is dropped');
  assert.deepEqual(c.own, { endDate: '2026-05-12' }, 'days and plans only on a Prayer Week or Seminar');
  assert.equal(c.plan, null);
});

test('to-do sheet: lists grouped ignoring case, first spelling and colour win', () => {
  const text = csv([
    ['To-Do List', 'Color', 'Task', 'Done', 'Due date', 'Priority'],
    ['Easter', '#112233', 'Lilies', 'YES', '2026-03-01', 'High'],
    ['EASTER', '#445566', 'Chairs', 'no', 'tomorrow', ''],
    ['Empty', '#778899', '', '', '', ''],
  ]);
  const { projects } = readDocuments([{ name: 'todo.csv', text }]);
  assert.deepEqual(projects.map((p) => [p.name, p.color, p.tasks.map((t) => [t.title, t.done, t.due, t.priority])]), [
    ['Easter', '#112233', [['Lilies', true, '2026-03-01', 'high'], ['Chairs', false, '', '']]],
    ['Empty', '#778899', []],
  ]);
});

test('a JSON backup links events to churches and stories of the same file, and a list is sermons only', () => {
  const data = {
    churches: [{ id: 'c', name: ' Grace ' }, { id: 'x', name: '' }],
    stories: [{ id: 'k', title: 'Coin', cats: ['A', ''] }],
    sermons: [{ id: 's', title: 'T', storyId: 'k' }],
    events: [
      { id: 'e', startDate: '2026-01-02', church_id: 'c', church_name: 'Other', children_story_id: 'k', sermon_id: 's' },
      { id: 'f', date: 'x', church_id: 'gone', church_name: 'Named', story_title: 'Told', visit: true, visit_info: { who: ' Ann ', memberId: 'm1' }, notes: '  ' },
    ],
  };
  const pack = readDocuments([{ name: 'b.json', text: JSON.stringify(data) }]);
  assert.deepEqual(pack.churches, [{ name: 'Grace', place: '', contact: '', phone: '' }]);
  assert.deepEqual(pack.sermons[0].story, { title: 'Coin', notes: '', link: '', topics: ['A'] });
  assert.deepEqual([pack.events[0].date, pack.events[0].church, pack.events[0].story, pack.events[0].sermonSrc], ['2026-01-02', 'Grace', 'Coin', 's']);
  assert.deepEqual([pack.events[1].date, pack.events[1].church, pack.events[1].story], ['', 'Named', 'Told']);
  assert.deepEqual(pack.events[1].own, { visit_info: { who: 'Ann', address: '', contact: '', reason: '' } }, 'member links never come in from a file');

  const list = readDocuments([{ name: 'old.json', text: JSON.stringify([{ id: 1, title: 'A' }, 'junk']) }]);
  assert.deepEqual(list.sermons.map((s) => [s.src, s.rec.title]), [['1', 'A']]);
});
