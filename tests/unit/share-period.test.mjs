import { test } from 'node:test';
import assert from 'node:assert/strict';
import zlib from 'node:zlib';
import * as P from '../../app/admin/period-image/period-core.js';

// Every character 10 px wide at any font: wrapping is then easy to reason about.
const measure = (t) => Array.from(t).length * 10;
const DATES = { weekday: () => 'Sun', day: (iso) => String(+iso.slice(8)), month: () => 'Mar', meta: (iso) => iso };

test('periods from a fixed today', () => {
  const today = '2026-03-11'; // a Wednesday
  const cases = [
    ['week', {}, '2026-03-08', '2026-03-14'],
    ['next7', {}, '2026-03-11', '2026-03-17'],
    ['next14', {}, '2026-03-11', '2026-03-24'],
    ['month', { month: '2026-02' }, '2026-02-01', '2026-02-28'],
    ['month', { month: '2026-12' }, '2026-12-01', '2026-12-31'],
    ['custom', { from: '2026-03-01', to: '2026-03-01' }, '2026-03-01', '2026-03-01'],
  ];
  for (const [choice, opts, a, b] of cases) {
    const p = P.periodOf(choice, today, opts, 'en-US');
    assert.deepEqual([p.start, p.end], [a, b], choice);
    assert.ok(p.label, choice);
  }
  const errors = [
    ['month', { month: '' }, P.MSG.noMonth],
    ['custom', { from: '2026-03-01' }, P.MSG.noDates],
    ['custom', { from: '2026-03-02', to: '2026-03-01' }, P.MSG.endBefore],
    ['custom', { from: '2026-01-01', to: '2027-01-03' }, P.MSG.tooLong],
  ];
  for (const [choice, opts, msg] of errors) assert.equal(P.periodOf(choice, today, opts).error, msg);
});

test('entries: overlap, private records dropped, filter and order', () => {
  const events = [
    { date: '2026-03-10', endDate: '2026-03-12', title: 'Camp', inCharge: 'Ann; Bob' },
    { date: '2026-03-12', time: '18:00', title: 'Zeta' },
    { date: '2026-03-12', time: '09:30', title: 'Beta' },
    { date: '2026-03-12', title: 'Alpha' },
    { date: '2026-03-12', time: '08:00', title: 'Secret', private: true, inCharge: 'Hidden Person' },
    { date: '2026-03-12', time: '08:00', title: 'Visit', visit: true },
    { date: '2026-03-09', title: 'Before' },
    { date: '2026-02-30', title: 'Not a day' },
  ];
  const got = P.collectEntries(events, { start: '2026-03-11', end: '2026-03-17' });
  assert.deepEqual(got.map((e) => [e.title, e.eff]), [
    ['Camp', '2026-03-11'], ['Beta', '2026-03-12'], ['Zeta', '2026-03-12'], ['Alpha', '2026-03-12'],
  ]);
  assert.equal(got[0].start, '2026-03-10');
  assert.equal(got[0].end, '2026-03-12');
  const only = (filter) => P.collectEntries(events, { start: '2026-03-11', end: '2026-03-17', filter }).map((e) => e.title);
  assert.deepEqual(only('bob'), ['Camp']);
  assert.deepEqual(only('-'), ['Beta', 'Zeta', 'Alpha']);
  assert.deepEqual(only('Hidden Person'), []);
  assert.deepEqual(P.filterNames(events), ['Ann', 'Bob']);
});

test('wrapping breaks long words and ends a cut text with an ellipsis', () => {
  const cases = [
    ['short', 100, 2, ['short']],
    ['aaa bbb ccc', 70, 2, ['aaa bbb', 'ccc']],
    ['abcdefghijkl', 50, 3, ['abcde', 'fghij', 'kl']],
    ['one two three four five', 90, 2, ['one two', 'three…']],
    ['aa, bb; cc dd ee ff', 60, 1, ['aa…']],
  ];
  for (const [text, width, max, want] of cases) assert.deepEqual(P.wrapText(measure, text, width, max), want, text);
});

test('forty long events stop before the height limit with the overflow line', () => {
  const entries = Array.from({ length: 40 }, (_, i) => ({
    start: '2026-03-01', end: '2026-03-01', eff: '2026-03-01', time: '10:00', title: 'Event ' + i, loc: 'Hall', inCharge: 'Ann',
    key: 'x '.repeat(400), church: '',
  }));
  const data = P.pictureData(entries, { label: 'March 2026', start: '2026-03-01', end: '2026-03-31' });
  const laid = P.layout(data, measure, DATES, { created: '1 Mar 2026' });
  assert.ok(laid.height <= P.MAX_H);
  assert.ok(laid.shown > 0 && laid.shown < 40);
  assert.ok(laid.ops.some((o) => o.t === 'text' && o.s === `+ ${40 - laid.shown} more events not shown – choose a shorter period or filter by In Charge`));
  const empty = P.layout(P.pictureData([], { label: 'x', start: '2026-03-01', end: '2026-03-01' }), measure, DATES);
  assert.ok(empty.ops.some((o) => o.s === 'No events in this period'));
});

test('payload: round trip through both codes, same choices give the same payload but for d', async () => {
  const entries = P.collectEntries([
    { date: '2026-03-12', endDate: '2026-03-13', time: '10:00', title: '  Choir   day ', location: 'Hall', inCharge: 'Ann', keyInfo: 'Bring\r\nmusic' },
    { date: '2026-03-14', title: 'Picnic' },
  ], { start: '2026-03-01', end: '2026-03-31' });
  const data = P.pictureData(entries, { title: 'March', note: 'Welcome all', label: 'March 2026', start: '2026-03-01', end: '2026-03-31', localChurch: 'Grace Church' });
  const p = P.buildPayload(data, '2026-03-01');
  assert.deepEqual(p.e, [['Choir day', '20260312', '20260313', '10:00', 'Hall', 'Ann', 'Bring\nmusic'], ['Picnic', '20260314']]);
  const { d: _d1, ...rest1 } = p;
  const { d: _d2, ...rest2 } = P.buildPayload(data, '2026-04-09');
  assert.deepEqual(rest1, rest2);
  assert.deepEqual(Object.keys(p).sort(), ['a', 'b', 'c', 'd', 'e', 'h', 'l', 'n', 'v']);

  const z = await P.packCode(p);
  assert.ok(z.startsWith('z.'));
  const j = await P.packCode(p, {});
  assert.ok(j.startsWith('j.'));
  for (const code of [z, j]) {
    const back = P.readPayload(await P.unpackCode(code));
    assert.equal(back.title, 'March');
    assert.equal(back.church, 'Grace Church');
    assert.deepEqual(back.entries.map((e) => [e.title, e.start, e.end]), [['Choir day', '2026-03-12', '2026-03-13'], ['Picnic', '2026-03-14', '2026-03-14']]);
  }
  // without a decompressor a "z." code is refused; "j." opens anywhere
  assert.equal(await P.unpackCode(z, {}), null);
  assert.ok(await P.unpackCode(j, {}));
  // cut short by a chat app
  assert.equal(P.readPayload(await P.unpackCode(z.slice(0, z.length - 9))), null);
});

test('codes past 400,000 bytes are refused, inflated or not', async () => {
  const big = JSON.stringify({ v: 1, pad: ' '.repeat(400100) });
  const zcode = 'z.' + P.b64url(new Uint8Array(zlib.deflateRawSync(Buffer.from(big))));
  assert.ok(zcode.length < P.LINK_MAX);
  assert.equal(await P.unpackCode(zcode), null);
  const small = JSON.stringify({ v: 1, pad: ' '.repeat(399000) });
  assert.ok(await P.unpackCode('z.' + P.b64url(new Uint8Array(zlib.deflateRawSync(Buffer.from(small))))));
  const bad = ['', 'x.abc', 'z.', 'j.a+b', 'j.' + 'A'.repeat(P.LINK_MAX)];
  for (const c of bad) assert.equal(await P.unpackCode(c), null, c.slice(0, 10));
});

test('a payload is read without trusting it', () => {
  const ok = { v: 1, a: '20260301', b: '20260331', e: [] };
  const cases = [
    [{ ...ok, v: 2 }, false], [{ ...ok, a: '20260230' }, false], [{ ...ok, b: '20260201' }, false],
    [{ ...ok, e: 'x' }, false], [{ ...ok, e: new Array(301).fill(['x', '20260302']) }, false], [ok, true],
  ];
  for (const [p, good] of cases) assert.equal(!!P.readPayload(p), good, JSON.stringify(p).slice(0, 60));
  const r = P.readPayload({ ...ok, h: '<img src=x onerror=alert(1)>', e: [['', '20260305', '20260301', 7, {}], ['x', 'bad'], 'row'] });
  assert.equal(r.title, '<img src=x onerror=alert(1)>'); // kept as text; the page never makes it markup
  assert.deepEqual(r.entries.map((e) => [e.title, e.start, e.end, e.time]), [['Event', '2026-03-05', '2026-03-05', '']]);
  assert.equal(r.title.length <= 80, true);
  assert.equal(P.readPayload({ ...ok }).title, 'Church Calendar');
});

test('the content check fails closed and names blocked fields', () => {
  const data = { title: 'Church Calendar', note: 'badword here', church: '', entries: [{ eff: '2026-03-02', title: 'Picnic', inCharge: 'badword', key: '', loc: '', church: '' }] };
  const fields = P.checkFields(data, (iso) => iso.slice(5));
  const scan = (t) => (t.includes('badword') ? { status: 'blocked', flags: [{ tier: 'block', term: 'badword' }] } : { status: 'clean', flags: [] });
  const r = P.runCheck(scan, fields);
  assert.deepEqual(r.fields, ['Pastor note', '03-02 – In charge']);
  assert.match(P.blockedNotice(r), /found in: Pastor note, 03-02 – In charge/);
  for (const broken of [null, () => { throw new Error('x'); }, () => ({ status: 'maybe' })]) {
    assert.equal(P.runCheck(broken, fields).unavailable, true);
  }
  const warn = P.runCheck(() => ({ status: 'warn', flags: [{ tier: 'warn', term: 'a' }, { tier: 'warn', term: 'a' }, { tier: 'warn', term: 'b' }] }), fields);
  assert.deepEqual(warn.terms, ['a', 'b']);
});

test('link address and local addresses', () => {
  assert.equal(P.cleanBase(''), '');
  for (const bad of ['ftp://x', 'https://a b', 'https://x/#y', 'javascript:alert(1)', 'example.org']) assert.equal(P.cleanBase(bad), null, bad);
  assert.equal(P.cleanBase('https://church.example/app/'), 'https://church.example/app/');
  const local = ['file:///C:/x.html', 'about:blank', 'http://localhost:8080/', 'http://127.0.0.5/', 'http://[::1]/', 'http://0.0.0.0/'];
  for (const u of local) assert.equal(P.isLocalAddress(u), true, u);
  assert.equal(P.isLocalAddress('https://church.example/app/'), false);
  assert.equal(P.linkOf('', 'http://x/app/#old', 'j.e30'), 'http://x/app/#calShare=j.e30');
  assert.equal(P.codeOfHash('#calShare=z.abc'), 'z.abc');
  assert.equal(P.codeOfHash('#other'), null);
});
