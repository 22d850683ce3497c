import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  topicRows, topicCounts, topicName, quickTopics, topicDeleteQuestion, storyDeleteQuestion, storyRows, storyTopics, storyMeta,
  storyLinkOpens, checkStory, titleTaken, storyPreviews, LINK_MSG,
} from '../../app/library/topics-stories/ts-core.js';

test('topic rows: records and topics only sermons use, with their counts, sorted by name', () => {
  const cats = [{ id: 'k1', name: 'Hope' }, { id: 'k2', name: 'faith' }];
  const sermons = [{ cats: ['hope', 'Joy'] }, { cats: ['Hope'] }, { cats: ['HOPE'] }, { cats: [] }];
  const stories = [{ cats: ['Hope'] }, { cats: ['Faith'] }];
  const rows = topicRows({ cats, sermons, stories });
  assert.deepEqual(rows.map((r) => [r.id, r.name, r.sermons, r.stories]), [['k2', 'faith', 0, 1], ['k1', 'Hope', 3, 1], ['v:Joy', 'Joy', 1, 0]]);
  assert.equal(topicCounts(rows[1]), '3 sermons · 1 story');
  assert.equal(topicCounts(rows[2]), '1 sermon · 0 stories');
  assert.equal(topicDeleteQuestion('Hope', 3), 'Delete “Hope”? It will also be removed from 3 sermons (the sermons themselves are kept).');
  assert.equal(topicDeleteQuestion('Hope', 1), 'Delete “Hope”? It will also be removed from 1 sermon (the sermons themselves are kept).');
  assert.equal(topicDeleteQuestion('Hope', 0), 'Delete “Hope” from your topics?');
  assert.equal(storyDeleteQuestion('Ark', 2), 'Delete “Ark”? It will be unlinked from 2 sermons (the sermons are kept).');
  assert.equal(storyDeleteQuestion('Ark', 0), 'Delete “Ark”?');
});

test('a typed topic gets its first letter in upper case; quick add offers only missing topics', () => {
  assert.equal(topicName('  hope   and  love '), 'Hope and love');
  assert.equal(topicName('   '), '');
  const quick = quickTopics([{ name: 'hope' }, { name: 'EASTER' }]);
  assert.equal(quick.includes('Hope'), false);
  assert.equal(quick.includes('Easter'), false);
  assert.deepEqual(quick.slice(0, 3), ['Love', 'Faith', 'Grace']);
});

test('stories: a topic narrows the list ignoring case, rows count sermons by story id', () => {
  const stories = [
    { id: 'a', title: 'Zacchaeus', notes: 'A tree\nand a ladder', cats: ['Grace'] },
    { id: 'b', title: 'Ark', notes: '', cats: ['faith', 'Obedience'] },
    { id: 'c', title: 'Lost sheep', notes: 'x'.repeat(100), cats: ['grace'] },
  ];
  const sermons = [{ storyId: 'a' }, { storyId: 'a' }, { storyId: 'c' }, { storyId: '' }];
  assert.deepEqual(storyRows({ stories, sermons }).map((r) => r.title), ['Ark', 'Lost sheep', 'Zacchaeus']);
  const grace = storyRows({ stories, sermons, topic: 'GRACE' });
  assert.deepEqual(grace.map((r) => [r.title, r.sermons]), [['Lost sheep', 1], ['Zacchaeus', 2]]);
  assert.equal(storyMeta(grace[1]), '2 sermons · A tree and a ladder');
  assert.equal(storyMeta(grace[0]), '1 sermon · ' + 'x'.repeat(80));
  assert.deepEqual(storyTopics(stories), ['faith', 'Grace', 'Obedience']);
  assert.equal(titleTaken(stories, ' ark ', null), true);
  assert.equal(titleTaken(stories, 'ARK', 'b'), false, 'editing keeps its own title');
});

test('only web links open or copy; any other stored text is shown as text', () => {
  const cases = [
    ['https://drive.example.org/d/1', true],
    ['http://example.org', true],
    ['javascript:alert(1)', false],
    [' JavaScript:alert(1)', false],
    ['data:text/html,<b>x</b>', false],
    ['file:///C:/story.docx', false],
    ['C:\\Stories\\ark.docx', false],
    ['', false],
  ];
  for (const [link, opens] of cases) assert.equal(storyLinkOpens(link), opens, link);
});

test('the story form: a title is needed, the link is cleaned like a Drive link and must be a web link', () => {
  assert.deepEqual(checkStory({ title: '  ', link: '' }), { ok: false, focus: 'title', msg: '' });
  for (const bad of ['javascript:alert(1)', 'C:\\ark.docx', 'not a link']) {
    assert.deepEqual(checkStory({ title: 'Ark', link: bad }), { ok: false, focus: 'link', msg: LINK_MSG }, bad);
  }
  const ok = checkStory({ title: ' Ark ', notes: ' boat ', link: ' "drive.example.org/d/1" ', cats: ['Faith', ' faith ', '', 'Obedience'] });
  assert.deepEqual(ok, { ok: true, values: { title: 'Ark', notes: 'boat', link: 'https://drive.example.org/d/1', cats: ['Faith', 'Obedience'] } });
  assert.deepEqual(storyPreviews({ title: 'Ark', notes: '\nBring a toy boat\nand water', cats: ['Faith', 'Obedience'], link: 'x' }),
    { title: 'Ark', notes: 'Bring a toy boat', cats: 'Faith, Obedience', link: '✓ added' });
});
