import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  progress, countText, newTask, moveTo, dropIndex, taskDots, taskSummary, listSummary, PALETTE,
} from '../../app/library/todo/todo-core.js';
import { importProjectRaw } from '../../app/library/backup/backup-apply.js';

const task = (id, extra = {}) => ({ id, title: 'Task ' + id, done: false, due: '', priority: '', assignee: '', desc: '', ...extra });

test('progress and the count line', () => {
  const cases = [
    [[], { done: 0, n: 0, pct: 0 }, '0 of 0 tasks done'],
    [[task('a', { done: true })], { done: 1, n: 1, pct: 100 }, '1 of 1 task done'],
    [[task('a', { done: true }), task('b'), task('c')], { done: 1, n: 3, pct: 33 }, '1 of 3 tasks done'],
    [[task('a', { done: true }), task('b', { done: true }), task('c')], { done: 2, n: 3, pct: 67 }, '2 of 3 tasks done'],
  ];
  for (const [tasks, want, text] of cases) {
    assert.deepEqual(progress({ tasks }), want);
    assert.equal(countText({ tasks }), text);
  }
});

test('a new task from the add box', () => {
  assert.equal(newTask('   ', 'x'), null);
  assert.deepEqual(newTask('  Book the hall ', 'x'), task('x', { title: 'Book the hall' }));
  assert.equal(newTask('y'.repeat(300), 'x').title.length, 200);
});

test('moving a task and where a dragged row lands', () => {
  const L = ['a', 'b', 'c', 'd'];
  const moves = [
    [3, 0, ['d', 'a', 'b', 'c']],
    [0, 1, ['b', 'a', 'c', 'd']],
    [1, -1, ['b', 'a', 'c', 'd']],
    [2, 99, ['a', 'b', 'd', 'c']],
  ];
  for (const [from, to, want] of moves) assert.deepEqual(moveTo(L, from, to), want, `${from}->${to}`);
  assert.equal(moveTo(L, 0, 0), L, 'nothing moves: the same list');
  assert.equal(moveTo(L, 0, -1), L, 'the first cannot go up');
  assert.equal(moveTo(L, 7, 0), L, 'no such task');
  // rows of the other tasks with middles at 10, 30, 50
  for (const [y, want] of [[0, 0], [9, 0], [11, 1], [31, 2], [49, 2], [51, 3]]) assert.equal(dropIndex([10, 30, 50], y), want, 'y ' + y);
  assert.equal(dropIndex([], 5), 0);
});

test('task dots of a day', () => {
  const day = '2027-03-07';
  const projects = [
    { id: 'p1', name: 'Easter', color: '#2f6b5a', tasks: [task('1', { due: day, title: 'Print notes' }), task('2', { due: day, done: true, title: 'Book hall' })] },
    { id: 'p2', name: 'Youth', color: 'red', tasks: [task('3', { due: day, done: true, title: 'Call Ann' }), task('4', { due: '2027-03-08' })] },
    { id: 'p3', name: 'Other', color: '#3b6ea5', tasks: [task('5', { due: '2027-03-08' })] },
  ];
  const { dots, tip } = taskDots(projects, day);
  assert.deepEqual(dots, [{ color: '#2f6b5a', hollow: false }, { color: PALETTE[0], hollow: true }]);
  assert.equal(tip, 'Easter: Print notes\n✓ Easter: Book hall\n✓ Youth: Call Ann');
  assert.deepEqual(taskDots(projects, '2027-01-01'), { dots: [], tip: '' });
  const many = Array.from({ length: 7 }, (_, i) => ({ id: 'q' + i, name: 'P' + i, color: PALETTE[i], tasks: [task('t' + i, { due: day })] }));
  const m = taskDots(many, day);
  assert.equal(m.dots.length, 5, 'at most five dots');
  assert.equal(m.tip.split('\n').length, 7, 'the tooltip still names every task');
});

test('e-mail summary of one task', () => {
  const long = (iso) => 'Sunday, ' + iso;
  const p = { name: 'Easter' };
  assert.equal(taskSummary(p, task('1', { title: 'Print notes', done: true, due: '2027-03-07', priority: 'high', assignee: 'Ann', desc: 'Two copies.' }), long), [
    'Subject: Task - Print notes (Easter)', '', 'Task: Print notes', 'Project: Easter', 'Status: Completed',
    'Due date: Sunday, 2027-03-07', 'Priority: High', 'Assigned to: Ann', '', 'Details:', 'Two copies.',
  ].join('\n'));
  assert.equal(taskSummary(p, task('2', { title: 'Call', desc: '  ' }), long), [
    'Subject: Task - Call (Easter)', '', 'Task: Call', 'Project: Easter', 'Status: Open',
    'Due date: Not set', 'Priority: Not set', 'Assigned to: Unassigned', '', 'Details:', 'No further details.',
  ].join('\n'));
});

test('e-mail summary of the whole list', () => {
  const date = (iso) => 'D' + iso;
  const projects = [
    { name: 'Empty', tasks: [] },
    { name: 'Easter', tasks: [task('1', { title: 'Print notes', done: true }), task('2', { title: 'Book hall', due: '2027-03-07', priority: 'medium', assignee: 'Ann' }), task('3', { title: 'Flowers', priority: 'low' })] },
    { name: 'Youth', tasks: [task('4', { title: 'Call' })] },
  ];
  assert.equal(listSummary(projects, date), [
    'Subject: To-Do List', '',
    'Easter (1 of 3 done, 33%)',
    '  [x] Print notes',
    '  [ ] Book hall - due D2027-03-07 - Medium priority - Ann',
    '  [ ] Flowers - Low priority',
    '',
    'Youth (0 of 1 done, 0%)',
    '  [ ] Call',
  ].join('\n'));
  assert.equal(listSummary([{ name: 'Empty', tasks: [] }], date), 'No tasks yet.');
  assert.equal(listSummary([], date), 'No tasks yet.');
});

test('project import', () => {
  let n = 0;
  const ops = { uid: () => 'new' + ++n, saveProjects: () => true };
  const base = () => ({ projectList: [{ id: 'p1', name: 'Easter Plans', color: '#2f6b5a', tasks: [task('t1', { title: 'Print notes' })] }] });
  const cases = [
    ['same id is skipped', { id: 'p1', name: 'Other', tasks: [{ title: 'x' }] }, false, (l) => assert.equal(l.projectList.length, 1)],
    ['same name in another case gains only new tasks', { id: 'zz', name: ' easter plans ', tasks: [{ title: 'PRINT NOTES' }, { title: 'Book hall', due: '2027-02-30x', priority: 'HIGH' }, { title: 'book hall' }] }, true,
      (l) => {
        assert.equal(l.projectList.length, 1);
        assert.deepEqual(l.projectList[0].tasks.map((t) => [t.title, t.due, t.priority]), [['Print notes', '', ''], ['Book hall', '', 'high']]);
      }],
    ['same name with nothing new adds nothing', { name: 'EASTER PLANS', tasks: [{ title: 'print notes' }] }, false, (l) => assert.equal(l.projectList[0].tasks.length, 1)],
    ['no name is skipped', { name: '   ', tasks: [{ title: 'a' }] }, false, (l) => assert.equal(l.projectList.length, 1)],
    ['a new project is cleaned', { name: 'Youth', color: 'blue', tasks: [{ title: '' }, { id: 'k', title: ' Call ', done: 'yes', due: '2027-05-01', priority: 'urgent', assignee: 'a'.repeat(90), desc: 'd'.repeat(5000) }] }, true,
      (l) => {
        const p = l.projectList[1];
        assert.equal(p.name, 'Youth');
        assert.equal(p.color, PALETTE[0]);
        assert.equal(p.tasks.length, 1);
        const t = p.tasks[0];
        assert.deepEqual([t.id, t.title, t.done, t.due, t.priority, t.assignee.length, t.desc.length], ['k', 'Call', false, '2027-05-01', '', 80, 4000]);
      }],
  ];
  for (const [name, raw, want, check] of cases) {
    const lib = base();
    assert.equal(importProjectRaw(raw, lib, ops), want, name);
    check(lib);
  }
});
