import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as C from '../../app/account/community-core.js';
import { createScanner } from '../../app/account/scan-core.js';
import { memoryStorage } from './account-fakes.mjs';

const scanner = createScanner({ storage: () => memoryStorage({}) });
const entry = (f) => C.normEntry({ id: 'e1', title: 'T', ...f });

test('normalisation: ids, titles, numbers, lists and caps', () => {
  for (const [raw, want] of [
    [{ id: 'has space', title: 'T' }, null],
    [{ id: 'a/b', title: 'T' }, null],
    [{ id: 'x'.repeat(91), title: 'T' }, null],
    [{ id: 'ok', title: '   ' }, null],
    [{ id: 'ok' }, null],
    [['not', 'an', 'object'], null],
  ]) assert.equal(C.normEntry(raw), want, JSON.stringify(raw).slice(0, 40));

  const e = C.normEntry({
    id: 42, title: '  Grace  ', passage: 316, topics: 'Grace; grace, Hope', series: ['  Lent   2026 ', 'lent 2026', '', 7],
    type: { x: 1 }, summary: 's'.repeat(700), author: 'a'.repeat(100), church: null, at: '1000', upd: undefined,
    owner: 'o'.repeat(70), demo: 1, hasOutline: 'yes', mod: { s: 'weird', fl: Array.from({ length: 25 }, () => ({ f: 'f'.repeat(30), w: 'w', l: 'x' })) },
    studio: { ms: '<p>x</p>' },
  });
  assert.equal(e.id, '42');
  assert.equal(e.title, 'Grace');
  assert.equal(e.passage, '316');
  assert.deepEqual(e.topics, ['Grace', 'Hope']);
  assert.deepEqual(e.series, ['Lent 2026', '7']);
  assert.equal(e.type, '');
  assert.equal(e.summary.length, 600);
  assert.equal(e.author.length, 80);
  assert.equal(e.church, '');
  assert.equal(e.at, 1000);
  assert.equal(e.upd, 1000);
  assert.equal(e.owner.length, 64);
  assert.equal(e.demo, true);
  assert.equal(e.mod.s, 'pending');
  assert.equal(e.mod.fl.length, 20);
  assert.deepEqual(e.mod.fl[0], { f: 'f'.repeat(20), w: 'w', l: 'note' });
  assert.equal(e.studio, undefined, 'a light entry never keeps a body');
  assert.equal(C.normEntry({ id: 'a', title: 'T', topics: Array.from({ length: 20 }, (_, i) => 't' + i) }).topics.length, 12);
  assert.equal(C.normEntry({ id: 'a', title: 'T', series: 'a,b,c,d,e,f,g,h' }).series.length, 6);
});

test('a full entry: body limits, flags from its content, manuscript through the sanitiser or as plain paragraphs', () => {
  const studio = {
    d: { central: 'c'.repeat(2000) },
    o: { intro: '', points: Array.from({ length: 45 }, () => ({ t: '', subs: Array.from({ length: 25 }, () => ({ t: '' })) })), conclusion: ' ' },
    ms: '<p>Hello <b>there</b></p>\n<script>x</script>',
  };
  const plain = C.normEntry({ id: 'a', title: 'T', hasOutline: true, studio }, { body: true });
  assert.equal(plain.studio.d.central.length, 1000);
  assert.equal(plain.studio.o.points.length, 40);
  assert.equal(plain.studio.o.points[0].subs.length, 20);
  assert.equal(plain.hasOutline, false, 'only blank points: no outline');
  assert.equal(plain.studio.ms, '<p>Hello</p><p>there</p><p>x</p>');
  assert.equal(plain.hasManuscript, true);
  const withSan = C.normEntry({ id: 'a', title: 'T', studio: { o: { points: [{ subs: [{ t: 'sub' }] }] }, ms: '<p>x</p>' } }, { body: true, sanitize: () => '<p>clean</p>' });
  assert.equal(withSan.studio.ms, '<p>clean</p>');
  assert.equal(withSan.hasOutline, true);
  assert.equal(C.normEntry({ id: 'a', title: 'T', studio: { ms: '<p> </p>' } }, { body: true }).hasManuscript, false);
});

test('review and owner filter', () => {
  for (const [mod, owner, keep] of [
    [undefined, 'other', true],
    [{ s: 'approved' }, 'other', true],
    [{ s: 'pending' }, 'other', false],
    [{ s: 'pending' }, 'me', true],
    [{ s: 'rejected' }, 'me', true],
    [{ s: 'rejected' }, 'other', false],
    [{ s: 'pending' }, '', false],
  ]) assert.equal(C.reviewOk(entry({ mod, owner }), 'me'), keep, JSON.stringify([mod, owner]));
});

test('safety: code, links in any text, href or src in the manuscript, a missing scanner', () => {
  const full = (ms, f = {}) => C.normEntry({ id: 'a', title: 'T', ...f, studio: { ms } }, { body: true });
  for (const [e, want] of [
    [entry({ summary: 'A plain summary about grace.' }), ''],
    [entry({ summary: 'Read more at www.example.com today' }), 'link'],
    [entry({ church: 'grace dot org' }), 'link'],
    [entry({ topics: ['javascript:alert(1)'] }), 'code'],
    [full('<p>Fine words</p>'), ''],
    [full('<p><a href="#">x</a></p>'), 'link'],
    [full('<p><img src="x.png"></p>'), 'link'],
    [full('<p>go</p><p>javascript:alert(1)</p>'), 'code'],
    [full('<p>x</p><script>alert(1)</script>'), 'code'],
    [C.normEntry({ id: 'a', title: 'T', studio: { o: { points: [{ ill: 'see http://x.example' }] } } }, { body: true }), 'link'],
  ]) assert.equal(C.unsafeOf(e, scanner, null), want, JSON.stringify(e).slice(0, 120));
  assert.equal(C.unsafeOf(entry({}), null), 'code');
  assert.equal(C.unsafeOf(entry({}), () => { throw new Error('x'); }), 'code');
  const noFinder = (t) => scanner(t);
  assert.equal(C.unsafeOf(entry({}), noFinder), 'link');
  // the manuscript's blocks are separate lines, so words of two paragraphs never join into a link
  assert.equal(C.unsafeOf(full('<p>grace.</p><p>com</p>'), scanner, null), '');
});

test('search text, books and filters', () => {
  const list = [
    entry({ id: 'a', title: 'Grace—Alone!', passage: 'Eph 2:8; John 3:16', topics: ['Grace'], type: 'Expository' }),
    entry({ id: 'b', title: 'Hope', passage: 'Romans 5', topics: ['hope', 'GRACE'], series: ['Lent'], type: 'expository', owner: 'me' }),
    entry({ id: 'c', title: 'Other', passage: 'Hezekiah 3' }),
  ].map(C.decorate);
  assert.equal(list[0].stext, 'grace alone eph 2 8 john 3 16 grace expository');
  assert.deepEqual(list[0].books, ['Ephesians', 'John']);
  assert.deepEqual(list[2].books, []);
  assert.deepEqual(C.filterLists(list), { topics: ['Grace', 'hope'], series: ['Lent'], types: ['Expository'], books: ['John', 'Romans', 'Ephesians'] });
  const ids = (st) => C.filterEntries(list, { q: '', topic: '', series: '', book: '', type: '', mine: false, ...st }, 'me').map((e) => e.id);
  for (const [st, want] of [
    [{}, ['a', 'b', 'c']],
    [{ q: 'GRACE alone' }, ['a']],
    [{ q: 'john 3:16' }, ['a']],
    [{ topic: 'grace' }, ['a', 'b']],
    [{ type: 'EXPOSITORY' }, ['a', 'b']],
    [{ book: 'Romans' }, ['b']],
    [{ series: 'lent' }, ['b']],
    [{ mine: true }, ['b']],
  ]) assert.deepEqual(ids(st), want, JSON.stringify(st));
});

test('sorting: Bible key, no reference last, ties by title, descending keeps the tie-break', () => {
  const list = [
    entry({ id: '1', title: 'Beta', passage: 'John 3:16', topics: ['Faith'], author: 'Zed', upd: 5 }),
    entry({ id: '2', title: 'Alpha', passage: 'John 3:16', topics: ['faith'], church: 'Abbey', at: 9 }),
    entry({ id: '3', title: 'Gamma', passage: 'Genesis 1:1', series: ['Creation'], author: 'amy', at: 7 }),
    entry({ id: '4', title: 'Delta', passage: 'no such book 4' }),
  ].map(C.decorate);
  assert.equal(C.bibleKey('John 3:16'), 42 * 10000000 + 3016);
  assert.equal(C.bibleKey(''), C.NO_REF_KEY);
  const t = (sort, desc) => C.sortEntries(list, sort, desc).map((e) => e.title);
  for (const [sort, desc, want] of [
    ['bible', false, ['Gamma', 'Alpha', 'Beta', 'Delta']],
    ['bible', true, ['Delta', 'Alpha', 'Beta', 'Gamma']],
    ['az', false, ['Alpha', 'Beta', 'Delta', 'Gamma']],
    ['az', true, ['Gamma', 'Delta', 'Beta', 'Alpha']],
    ['topic', false, ['Gamma', 'Alpha', 'Beta', 'Delta']],
    ['topic', true, ['Alpha', 'Beta', 'Gamma', 'Delta']],
    ['who', false, ['Alpha', 'Gamma', 'Beta', 'Delta']],
    ['who', true, ['Beta', 'Gamma', 'Alpha', 'Delta']],
    ['new', false, ['Alpha', 'Gamma', 'Beta', 'Delta']],
    ['new', true, ['Alpha', 'Gamma', 'Beta', 'Delta']],
  ]) assert.deepEqual(t(sort, desc), want, sort + (desc ? ' desc' : ''));
});

test('download record: the 200-character summary, notes, topics and origin', () => {
  const summary = ('word '.repeat(40)).trim().padEnd(200, 'x');
  assert.equal(summary.length, 200);
  const e = entry({ id: 'cm-1', title: 'Grace', passage: 'Eph 2:8', topics: ['Grace', 'Faith'], series: ['Lent'], summary, author: 'Ann', church: '' });
  const rec = C.buildSermon(e, { id: 'new1', now: 77, dateText: '15 Dec 2026' });
  assert.ok(rec.desc.length <= 158);
  assert.ok(rec.desc.endsWith('…'));
  assert.ok(!rec.desc.slice(0, -1).endsWith(' '));
  assert.equal(summary.startsWith(rec.desc.slice(0, -1)), true);
  assert.equal(rec.notes, 'Downloaded from the Community Library on 15 Dec 2026 (Ann).\n\nSummary: ' + summary);
  assert.deepEqual(rec.cmFrom, { id: 'cm-1', author: 'Ann', church: '', at: 77 });
  assert.deepEqual([rec.cats, rec.series, rec.scripture, rec.sstat, rec.updated], [['Grace', 'Faith'], ['Lent'], 'Eph 2:8', 'progress', 77]);
  const short = C.buildSermon(entry({ summary: 'Short.', author: 'Ann', church: 'St Luke' }), { id: 'x', now: 1, dateText: '1 Jan 2027' });
  assert.deepEqual([short.desc, short.notes], ['Short.', 'Downloaded from the Community Library on 1 Jan 2027 (Ann, St Luke).']);
  assert.equal(C.buildSermon(entry({}), { id: 'x', now: 1, dateText: 'd' }).notes, 'Downloaded from the Community Library on d.');
  assert.deepEqual(C.descOf('a'.repeat(160)), { desc: 'a'.repeat(160), cut: false });
});

test('messages: parts, a failed full read, failed Studio save, reasons', () => {
  for (const [args, want] of [
    [['T', ['outline', 'manuscript'], true, false], '“T” was added to your library with its outline and manuscript.'],
    [['T', ['manuscript'], true, false], '“T” was added to your library with its manuscript.'],
    [['T', [], true, false], '“T” was added to your library.'],
    [['T', ['outline'], false, false], '“T” was added to your library. The outline and manuscript could not be saved.'],
    [['T', [], true, true], '“T” was added to your library. The outline and manuscript could not be downloaded.'],
  ]) assert.equal(C.doneMessage(...args), want);
  for (const [err, want] of [
    [{ storage: true }, 'this browser has no storage space left'],
    [{ timedOut: true, status: 0 }, 'the request timed out'],
    [{ status: 503 }, 'the server answered 503'],
    [{ status: 0 }, 'no connection'],
    [new Error('x'), 'no connection'],
  ]) assert.equal(C.reasonOf(err), want);
});

test('the e-mail draft: exact subject and lines, CR LF', () => {
  const href = C.mailDraft('sermons@example.org');
  const u = new URL(href);
  assert.equal(u.protocol, 'mailto:');
  assert.equal(u.pathname, 'sermons@example.org');
  assert.equal(decodeURIComponent(href.match(/subject=([^&]*)/)[1]), 'Community Library sermon submission');
  const body = decodeURIComponent(href.match(/body=([^&]*)/)[1]);
  assert.equal(body.split('\r\n').length, 14);
  assert.ok(body.startsWith('Please fill in and attach your sermon (Word, PDF or text).\r\n\r\nSermon title:\r\n'));
  assert.ok(body.endsWith('Yes, I agree: \r\n\r\n'));
});

test('samples: six entries as the catalogue keeps them, four with an outline, two of those with a manuscript', () => {
  const now = Date.UTC(2026, 11, 15);
  const s = C.samples(now).map((e) => C.normEntry(e, { body: true }));
  assert.deepEqual(s.map((e) => e.id), ['cm-demo-1', 'cm-demo-2', 'cm-demo-3', 'cm-demo-4', 'cm-demo-5', 'cm-demo-6']);
  assert.deepEqual(s.map((e) => (now - e.at) / 86400000), [3, 9, 20, 35, 52, 210]);
  assert.ok(s.every((e) => e.demo && e.owner === 'demo' && e.title && e.passage && e.topics.length && e.type && e.summary && e.author && e.church));
  assert.equal(s.filter((e) => e.hasOutline).length, 4);
  assert.equal(s.filter((e) => e.hasOutline && e.hasManuscript).length, 2);
  assert.ok(s.every((e) => !C.unsafeOf(e, scanner, null)), 'the samples pass our own check');
});

test('shared records and owner ids', () => {
  for (const [s, want] of [
    [{ comm: { on: true } }, true],
    [{ comm: { on: true, owner: 'me' } }, true],
    [{ comm: { on: true, owner: 'other' } }, false],
    [{ comm: { on: false, owner: 'me' } }, false],
    [{}, false],
  ]) assert.equal(C.isSharedRec(s, 'me'), want);
  assert.equal(C.ownerFrom('1b4e28ba-2fa1-11d2-883f-0016d3cca427'), '1b4e28ba2fa111d2');
});
