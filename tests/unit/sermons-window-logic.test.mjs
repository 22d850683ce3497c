import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  normSnap, snapText, isDirty, DRAFT_KEY, readDrafts, writeDraft, dropDraft, draftFor, anyDraft,
  checkLinks, LINK_MSG, splitSeries, hymnLines, topicNames, addTopic, toggleTopic, selFromEvt, evtFromSel,
  ownTypes, addEventType, previews, occasionRows, occasionsHead, statusLine, buildRecord, newSermonId,
} from '../../app/library/sermons/sermon-window-logic.js';
import { rawOf } from '../../app/library/core/model.js';

const collator = new Intl.Collator('en');

function memStorage({ full = false } = {}) {
  const m = new Map();
  return {
    m,
    getItem: (k) => (m.has(k) ? m.get(k) : null),
    setItem: (k, v) => { if (full) throw Object.assign(new Error('quota'), { name: 'QuotaExceededError' }); m.set(k, String(v)); },
    removeItem: (k) => { m.delete(k); },
  };
}

test('snapshot text: fixed field order and types, so equal forms compare equal', () => {
  const a = normSnap({ sel: ['seminar', 'c:Retreat', 'seminar'], st: 'bogus', title: 'T', cats: ['A', 3], extra: null, cm: undefined });
  assert.deepEqual(Object.keys(a), ['title', 'ds', 'scr', 'gd', 'lp', 'pp', 'sr', 'hy', 'nt', 'rf', 'cats', 'st', 'sel', 'extra', 'cm']);
  assert.deepEqual(a.sel, ['c:Retreat', 'seminar'], 'chosen keys sorted, once each');
  assert.equal(a.st, 'progress', 'an unknown status reads as In Progress');
  assert.deepEqual(a.cats, ['A']);
  const base = snapText({ title: 'T', sel: ['b', 'a'] });
  assert.equal(isDirty({ sel: ['a', 'b'], title: 'T' }, base), false, 'key order and choice order do not matter');
  assert.equal(isDirty({ sel: ['a', 'b'], title: 'T ' }, base), true, 'one typed space makes the form dirty');
  assert.equal(isDirty({ title: 'T', sel: ['a', 'b'], cats: ['X'] }, base), true);
});

test('drafts: one object per key, removed when empty, junk and full storage tolerated', () => {
  const st = memStorage();
  assert.equal(writeDraft(st, 'new', { title: 'A' }, 100), true);
  writeDraft(st, 's1', { title: 'B', cats: ['Hope'] }, 200);
  assert.deepEqual(Object.keys(JSON.parse(st.getItem(DRAFT_KEY))), ['new', 's1']);
  assert.equal(draftFor(st, 's1').at, 200);
  assert.deepEqual(draftFor(st, 's1').f.cats, ['Hope']);
  assert.equal(anyDraft(st), true);
  dropDraft(st, 'new');
  dropDraft(st, 's1');
  assert.equal(st.getItem(DRAFT_KEY), null, 'the key goes when the last draft goes');
  assert.equal(anyDraft(st), false);

  for (const junk of ['{not json', '[1,2]', '"text"', '{"a":5,"b":{"at":1}}']) {
    st.m.set(DRAFT_KEY, junk);
    assert.deepEqual(readDrafts(st), {}, junk);
  }
  st.m.set(DRAFT_KEY, JSON.stringify({ x: { at: 'soon', f: { title: 7, cats: 'nope' } } }));
  assert.deepEqual(draftFor(st, 'x'), { at: 0, f: normSnap({ title: '7' }) }, 'a stored draft is read back field by field');

  const full = memStorage({ full: true });
  assert.equal(writeDraft(full, 'new', { title: 'A' }, 1), false, 'a full storage is reported, not thrown');
});

test('link fields are cleaned and checked in the order local path, Drive link, slides', () => {
  const cases = [
    // [input, cleaned values or the bad field]
    [{ gd: 'example.org/file' }, { gd: 'https://example.org/file' }],
    [{ gd: '  "www.docs.example.com"  ' }, { gd: 'https://www.docs.example.com' }],
    [{ gd: 'https://drive.google.com/d/1' }, { gd: 'https://drive.google.com/d/1' }],
    [{ gd: 'ftp://example.org/x' }, 'gd'],
    [{ gd: 'just words' }, 'gd'],
    [{ gd: 'https://' }, 'gd'],
    [{ lp: '"C:\\Sermons\\a.docx"' }, { lp: 'C:\\Sermons\\a.docx' }],
    [{ lp: 'D:/talks/b.docx' }, { lp: 'D:/talks/b.docx' }],
    [{ lp: '\\\\server\\share\\c.docx' }, { lp: '\\\\server\\share\\c.docx' }],
    [{ lp: '/home/pastor/d.odt' }, { lp: '/home/pastor/d.odt' }],
    [{ lp: 'file:///C:/e.docx' }, { lp: 'file:///C:/e.docx' }],
    [{ lp: 'Sermons\\a.docx' }, 'lp'],
    [{ lp: '//double' }, 'lp'],
    [{ lp: '\\\\\\x' }, 'lp'],
    [{ pp: 'slides.pptx' }, 'pp'],
    [{ pp: 'SLIDES.PPTX' }, 'pp'],
    [{ pp: 'docs.google.com/presentation/d/1' }, { pp: 'https://docs.google.com/presentation/d/1' }],
    [{ pp: "'C:\\Sermons\\slides.pptx'" }, { pp: 'C:\\Sermons\\slides.pptx' }],
    [{ pp: 'https://example.org/deck' }, { pp: 'https://example.org/deck' }],
    [{ lp: 'bad', gd: 'bad too', pp: 'x.pptx' }, 'lp'],
    [{ gd: 'bad too', pp: 'x.pptx' }, 'gd'],
    [{}, { lp: '', gd: '', pp: '' }],
  ];
  for (const [input, want] of cases) {
    const r = checkLinks({ lp: '', gd: '', pp: '', ...input });
    const label = JSON.stringify(input);
    if (typeof want === 'string') {
      assert.equal(r.ok, false, label);
      assert.equal(r.bad, want, label);
      assert.equal(r.msg, LINK_MSG[want], label);
    } else {
      assert.equal(r.ok, true, label);
      for (const [k, v] of Object.entries(want)) assert.equal(r.values[k], v, label + ' ' + k);
    }
  }
});

test('series text and hymns', () => {
  assert.deepEqual(splitSeries(' Advent, Lent;Advent ,, ; advent '), ['Advent', 'Lent', 'advent'], 'only exact repeats go');
  assert.deepEqual(hymnLines('  Amazing Grace \r\n\n\tHow Great Thou Art\rBe Thou My Vision\n'), ['Amazing Grace', 'How Great Thou Art', 'Be Thou My Vision']);
});

test('topics: known names once ignoring case, typed names take the existing spelling', () => {
  const names = topicNames({
    cats: [{ name: 'Grace' }, { name: ' hope ' }],
    sermons: [{ cats: ['grace', 'Faith'] }, { cats: 'broken' }],
    stories: [{ cats: ['Zeal', 'faith'] }],
    chosen: ['Ärger', 'Love'],
  }, collator);
  assert.deepEqual(names, ['Ärger', 'Faith', 'Grace', 'hope', 'Love', 'Zeal']);
  const cases = [
    [[], 'GRACE', ['Grace']],
    [[], '  new  topic ', ['New topic']],
    [['Grace'], 'grace', ['Grace']],
    [['Grace'], '   ', ['Grace']],
    [['Grace'], 'élan', ['Grace', 'Élan']],
  ];
  for (const [chosen, text, want] of cases) assert.deepEqual(addTopic(chosen, names, text), want, text);
  assert.deepEqual(toggleTopic(['grace', 'Hope'], 'Grace'), ['Hope'], 'a chip toggles its topic whatever the case');
  assert.deepEqual(toggleTopic(['Hope'], 'Grace'), ['Hope', 'Grace'], 'chosen topics keep the order chosen');
});

test('default event types: built-in names tick the built-in, own names keep their first spelling', () => {
  const own = ownTypes({
    sel: ['c:Youth Rally'],
    extra: ['Retreat'],
    events: [{ custom_types: ['youth rally', 'Camp'] }],
    sermons: [{ evt: { custom_types: ['camp', 'Choir'] } }],
  }, collator);
  assert.deepEqual(own, ['Camp', 'Choir', 'Retreat', 'Youth Rally']);
  const cases = [
    ['seminar', { sel: ['seminar'], extra: [] }],
    ['  prayer   WEEK ', { sel: ['prayer_week'], extra: [] }],
    ['choir', { sel: ['c:Choir'], extra: [] }],
    ['Harvest  festival', { sel: ['c:Harvest festival'], extra: ['Harvest festival'] }],
    ['x'.repeat(50), { sel: ['c:' + 'x'.repeat(40)], extra: ['x'.repeat(40)] }],
    ['   ', { sel: [], extra: [] }],
  ];
  for (const [text, want] of cases) assert.deepEqual(addEventType({ sel: [], extra: [] }, text, own), want, text);
  assert.deepEqual(addEventType({ sel: ['c:Choir'], extra: [] }, 'CHOIR', own).sel, ['c:Choir'], 'ticking twice keeps one key');

  const evt = { prayer_week: false, seminar: true, visit: true, custom_types: [' Camp ', 'Camp', ''] };
  const sel = selFromEvt(evt);
  assert.deepEqual(sel, ['seminar', 'visit', 'c:Camp']);
  assert.deepEqual(evtFromSel(sel), { prayer_week: false, seminar: true, visit: true, custom_types: ['Camp'] }, 'a type without a box (visit) is not dropped');
  assert.deepEqual(evtFromSel([]), { prayer_week: false });
});

test('section previews', () => {
  const p = previews({
    scr: ' John  3:16;\n Romans 8 ', sr: 'Advent,  Lent', cats: ['Hope', 'Grace'], sel: ['c:Camp', 'communion', 'seminar'],
    hy: 'One\n\n  \nTwo\n', nt: 'line one\nline two', gd: 'x', lp: '', pp: 'y',
  }, ['Camp']);
  assert.deepEqual(p, {
    scr: 'John 3:16; Romans 8', sr: 'Advent, Lent', cats: 'Hope, Grace', evt: 'Seminar, Communion, Camp',
    hy: '2 hymns', nt: 'line one line two', gd: 'linked', lp: '', pp: 'linked',
  });
  assert.equal(previews({ hy: 'Only one' }).hy, '1 hymn');
  assert.equal(previews({ hy: ' \n ' }).hy, '');
});

test('occasions: dated newest first, then undated in their order', () => {
  const rows = occasionRows([
    { church: 'A', date: '' }, { church: 'B', date: '2025-01-02' }, null, { church: 'C', date: '2026-03-01' },
    { church: 'D', date: '' }, { church: 'E', date: '2025-01-02' },
  ]);
  assert.deepEqual(rows.map((r) => r.church), ['C', 'B', 'E', 'A', 'D']);
  assert.equal(occasionsHead(0), '');
  assert.equal(occasionsHead(1), '1 occasion');
  assert.equal(occasionsHead(4), '4 occasions');
});

test('status line', () => {
  const fmtWhen = (ms) => 'at ' + ms;
  const cases = [
    [{ saving: true, error: 'E', dirty: true }, 'saving', 'Saving…'],
    [{ error: '⚠ bad', dirty: true }, 'error', '⚠ bad'],
    [{ dirty: true, sermon: { updated: 5 } }, 'dirty', '● Changes are saved when you close this window. A backup copy is kept meanwhile.'],
    [{ sermon: { updated: 5 } }, 'saved', 'Last saved: at 5'],
    [{ sermon: null }, 'new', 'New sermon — not saved yet.'],
    [{ sermon: { title: 'old' } }, '', ''],
  ];
  for (const [st, kind, text] of cases) assert.deepEqual(statusLine({ fmtWhen, ...st }), { kind, text }, JSON.stringify(st));
});

test('building the record keeps every field the window does not edit', () => {
  const prev = {
    id: 's1', title: 'Old', desc: 'old', cats: ['X'], series: ['S'], scripture: 'Ps 1', storyId: 'st9',
    kidsTitle: 'Inline story', kidsNotes: 'props', hymns: ['H'], notes: 'n', reflections: 'r', sstat: 'ready',
    preached: [{ church: 'Derived', date: '2026-01-01', eventId: 'e1' }],
    _raw: [{ church: 'Grace Chapel', date: '' }],
    drive: 'https://old', local: 'C:\\old.docx', ppt: 'https://old-slides', evt: { prayer_week: true },
    auto: { folder: 'Sermons', rel: 'a/b.docx' }, cmFrom: { id: 'cm-1' }, comm: { on: true, id: 'cm-x' },
    studio: { v: 2, ms: '<p>x</p>' }, sample: true, addedLater: { keep: [1, 2] }, updated: 1,
  };
  const form = {
    title: '  New title ', desc: ' d ', cats: ['Hope'], series: 'Advent, Lent', scripture: ' John 3 ', hymns: 'A\n\nB',
    notes: ' n2 ', reflections: ' r2 ', sstat: 'revise', drive: '', local: '', ppt: '', evt: { seminar: true },
  };
  const rec = buildRecord({ id: 's1', prev, form, now: 42 });
  assert.deepEqual(rawOf(rec), {
    id: 's1', title: 'New title', desc: 'd', cats: ['Hope'], series: ['Advent', 'Lent'], scripture: 'John 3',
    storyId: 'st9', kidsTitle: '', kidsNotes: '', hymns: ['A', 'B'], notes: 'n2', reflections: 'r2', sstat: 'revise',
    preached: [{ church: 'Grace Chapel', date: '' }], drive: '', local: '', evt: { prayer_week: false, seminar: true },
    auto: { folder: 'Sermons', rel: 'a/b.docx' }, cmFrom: { id: 'cm-1' }, comm: { on: true, id: 'cm-x' },
    studio: { v: 2, ms: '<p>x</p>' }, sample: true, addedLater: { keep: [1, 2] }, updated: 42,
  });
  assert.equal('ppt' in rec, false, 'cleared slides leave no ppt field');
  assert.notEqual(rec.preached, prev._raw, 'the stored list is copied, not shared');

  const odd = buildRecord({ id: 's2', prev: { id: 's2', studio: 'not an object', preached: [{ church: 'A', date: '' }] }, form: { title: 'T', ppt: 'C:\\s.pptx' }, now: 7 });
  assert.equal('studio' in odd, false, 'a studio value that is not an object is not copied');
  assert.deepEqual(odd._raw, [{ church: 'A', date: '' }], 'without _raw the stored list is the preached field');
  assert.equal(odd.ppt, 'C:\\s.pptx');
  assert.equal(odd.sstat, 'progress');

  const fresh = buildRecord({ id: 'n1', prev: null, form: { title: 'T' }, now: 9 });
  assert.deepEqual(rawOf(fresh), {
    id: 'n1', title: 'T', desc: '', cats: [], series: [], scripture: '', storyId: '', kidsTitle: '', kidsNotes: '',
    hymns: [], notes: '', reflections: '', sstat: 'progress', preached: [], drive: '', local: '', evt: { prayer_week: false }, updated: 9,
  });
});

test('new sermon ids: a random UUID, else the time in milliseconds', () => {
  assert.equal(newSermonId({ randomUUID: () => 'u-1' }, 5), 'u-1');
  assert.equal(newSermonId(undefined, 1700000000123), '1700000000123');
});
