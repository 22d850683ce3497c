import { test } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import {
  cyrb53, fingerprint, payloadOf, preparePayload, packFile, sizeText, overLimit, compareValue, backupText, backupOf,
  syncedFiles, versionsOf, pruneIds, createSchedule, createBackupTransport, retryDelay, lightState, MSG, LIMIT_BYTES,
} from '../../app/account/cloud-core.js';
import { buildBackup } from '../../app/library/backup/backup-export.js';
import { unzip } from '../../app/library/core/files.js';

// ---- payload ------------------------------------------------------------------------------

const visitInfo = { who: '  Ruth Meyer ', address: '12 Elm Lane', contact: '555-0101', reason: 'hospital', memberId: 'm7' };
function library() {
  return {
    sermons: [
      { id: 1, title: 'Grace', scripture: 'Eph 2:8', updated: 1700000000000, studio: { manuscript: '<p>x</p>' } },
      { id: 2, title: 'Hope', scripture: 'Rom 5', updated: undefined, studio: { outline: 'o' } },
      { id: 3, title: 'Faith' },
    ],
    churches: [{ id: 'c1', name: 'Hill Church' }],
    categories: [{ name: 'Gospel' }],
    stories: [],
    events: [
      { id: 'e1', date: '2026-01-04', church_id: 'c1', sermon_id: 1, notes: 'bring hymn sheets' },
      { id: 'e2', date: '2026-01-05', visit: true, visit_info: { ...visitInfo }, notes: 'private talk' },
      { id: 'e3', date: '2026-01-06', visit_info: { ...visitInfo, who: 'Sam' }, notes: 'flagless' },
    ],
    projects: [{ id: 'p1', name: 'Roof' }],
    series: [{ id: 's1', title: 'Romans' }],
  };
}
const backupData = (lib) => buildBackup(lib, lib.sermons, new Date(0));

test('payload: counts, the written-sermon index, visits reduced with or without the flag', () => {
  const lib = library();
  const p = payloadOf(backupData(lib));
  assert.equal(p.format, 'tarnvesh-backup');
  assert.equal(p.exported, '');
  assert.deepEqual(p.counts, { sermons: 3, events: 3, stories: 0, churches: 1, topics: 1, projects: 1, series: 1, writtenSermons: 2 });
  assert.deepEqual(p.writingStudio, {
    format: 'tarnvesh-backup', kind: 'writing-studio', version: 2, counts: { sermons: 2 },
    sermons: [{ id: 1, title: 'Grace', scripture: 'Eph 2:8', updated: 1700000000000 }, { id: 2, title: 'Hope', scripture: 'Rom 5', updated: 0 }],
  });
  // Manuscripts travel once, inside the sermons.
  assert.deepEqual(p.sermons[0].studio, { manuscript: '<p>x</p>' });
  const [plain, flagged, flagless] = p.events;
  assert.equal(plain.notes, 'bring hymn sheets');
  for (const [ev, who] of [[flagged, 'Ruth Meyer'], [flagless, 'Sam']]) {
    assert.deepEqual(ev.visit_info, { who });
    assert.equal('notes' in ev, false);
  }
  // The library's own records are untouched.
  assert.equal(lib.events[1].visit_info.address, '12 Elm Lane');
  assert.equal(lib.events[2].notes, 'flagless');
  const text = preparePayload(backupData(lib)).text;
  for (const secret of ['12 Elm Lane', '555-0101', 'hospital', 'm7', 'private talk', 'flagless']) assert.equal(text.includes(secret), false, secret);
});

test('payload: an empty library gives none; series or topics alone do not make one', () => {
  const empty = { sermons: [], churches: [], categories: [{ name: 'x' }], stories: [], events: [], projects: [], series: [{ id: 1 }] };
  assert.equal(payloadOf(backupData(empty)), null);
  assert.equal(preparePayload(backupData(empty)), null);
  assert.notEqual(payloadOf(backupData({ ...empty, projects: [{ id: 'p' }] })), null);
});

test('payload text has no indentation and the fingerprint ignores the export time', () => {
  const a = preparePayload(backupData(library()), { userId: 'u1', now: new Date(Date.UTC(2026, 0, 1)) });
  const b = preparePayload(backupData(library()), { userId: 'u1', now: new Date(Date.UTC(2027, 5, 1)) });
  assert.equal(a.fingerprint, b.fingerprint);
  assert.notEqual(a.text, b.text);
  assert.equal(a.text.includes('\n'), false);
  const parsed = JSON.parse(a.text);
  assert.equal(parsed.exported, '2026-01-01T00:00:00.000Z');
  assert.deepEqual(Object.keys(parsed).slice(0, 3), ['format', 'version', 'exported']);
  assert.equal(fingerprint(JSON.stringify({ ...parsed, exported: '' })), a.fingerprint);
  const lib = library();
  lib.sermons[2].title = 'Faith!';
  assert.notEqual(preparePayload(backupData(lib)).fingerprint, a.fingerprint);
});

test('the comparison value names the account, so another account sends', () => {
  const fp = fingerprint('{}');
  assert.notEqual(compareValue(fp, 'u1'), compareValue(fp, 'u2'));
  assert.ok(compareValue(fp, 'u1').startsWith(fp + '|'));
});

// The hash as its description reads, written with BigInt.
function cyrb53Ref(text) {
  const M = (1n << 32n) - 1n;
  const mul = (a, b) => (a * b) & M;
  let h1 = 0xdeadbeefn;
  let h2 = 0x41c6ce57n;
  for (let i = 0; i < text.length; i++) {
    const c = BigInt(text.charCodeAt(i));
    h1 = mul(h1 ^ c, 2654435761n);
    h2 = mul(h2 ^ c, 1597334677n);
  }
  h1 = mul(h1 ^ (h1 >> 16n), 2246822507n) ^ mul(h2 ^ (h2 >> 13n), 3266489909n);
  h2 = mul(h2 ^ (h2 >> 16n), 2246822507n) ^ mul(h1 ^ (h1 >> 13n), 3266489909n);
  return Number(4294967296n * (h2 & 2097151n) + h1);
}

test('cyrb53 matches published values and a literal reading of the algorithm', () => {
  for (const [text, want] of [['a', 7929297801672961], ['b', 8684336938537663], ['revenge', 4051478007546757], ['revenue', 8309097637345594]]) {
    assert.equal(cyrb53(text), want, text);
  }
  for (const text of ['', 'Hello, world', 'Ünïcødé ✝ 😀', 'x'.repeat(1000), '{"exported":""}']) {
    assert.equal(cyrb53(text), cyrb53Ref(text), JSON.stringify(text.slice(0, 20)));
  }
  assert.equal(fingerprint('😀'), cyrb53('😀').toString(36) + '-2');
});

test('sizes and the cloud limit', () => {
  const cases = [[0, '0 bytes'], [1023, '1023 bytes'], [1024, '1.0 KB'], [10239, '10.0 KB'], [10240, '10 KB'],
    [1048575, '1024 KB'], [1048576, '1.0 MB'], [20000000, '19.1 MB']];
  for (const [n, want] of cases) assert.equal(sizeText(n), want, String(n));
  assert.equal(overLimit({ size: LIMIT_BYTES }), '');
  assert.equal(overLimit({ size: LIMIT_BYTES + 1 }), MSG.overLimit('19.1 MB'));
});

test('the file: one deflated .json entry named like the ZIP, or the JSON itself without the library', async () => {
  const when = new Date(2026, 2, 4, 5, 6, 7);
  const prep = preparePayload(backupData(library()), { now: when });
  const zipped = await packFile(prep, JSZip, when);
  assert.equal(zipped.name, 'tarnvesh-sync_2026-03-04_05-06-07.zip');
  assert.equal(zipped.type, 'application/zip');
  assert.equal(zipped.size, zipped.body.byteLength + 300);
  const entries = await unzip(zipped.body);
  assert.deepEqual(entries.map((e) => e.name), ['tarnvesh-sync_2026-03-04_05-06-07.json']);
  assert.equal(entries[0].text, prep.text);
  // method 8 (DEFLATE) in the local header
  assert.equal(zipped.body[8] | (zipped.body[9] << 8), 8);
  const plain = await packFile({ text: '{"a":"é\\n"}', time: when.getTime() }, null, when);
  assert.equal(plain.name, 'tarnvesh-sync_2026-03-04_05-06-07.json');
  assert.equal(plain.size, Buffer.byteLength(JSON.stringify('{"a":"é\\n"}')) + 300);
  await assert.rejects(packFile(prep, class { file() {} generateAsync() { throw new Error('out of memory'); } }, when),
    { message: 'The backup could not be compressed (out of memory). Nothing was sent.' });
});

// ---- recovery ---------------------------------------------------------------------------

test('recovery decoding: JSON, Base64 ZIP with a data prefix, damaged, no entry, wrong tag', async () => {
  const json = JSON.stringify({ format: 'tarnvesh-backup', version: 2, sermons: [] });
  const zip = new JSZip();
  zip.file('readme.txt', 'hi');
  zip.file('b.JSON', json);
  const b64 = Buffer.from(await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' })).toString('base64');
  const noJson = new JSZip();
  noJson.file('a.txt', 'x');
  const b64none = Buffer.from(await noJson.generateAsync({ type: 'uint8array' })).toString('base64');
  const ok = [
    ['json', '  \n' + json],
    ['base64', b64],
    ['data prefix and line breaks', 'data:application/zip;base64,' + b64.replace(/(.{60})/g, '$1\n')],
  ];
  for (const [name, payload] of ok) assert.equal(backupOf(await backupText(payload, unzip)).format, 'tarnvesh-backup', name);
  const bad = [
    ['missing', undefined, MSG.noData],
    ['not base64', '%%%not zip', MSG.damagedFile],
    ['base64 of garbage', Buffer.from('garbage bytes here').toString('base64'), MSG.damagedFile],
    ['no json entry', b64none, MSG.noEntry],
  ];
  for (const [name, payload, msg] of bad) await assert.rejects(backupText(payload, unzip), { message: msg }, name);
  await assert.rejects(backupText(b64, null), { message: MSG.noZipLib });
  assert.throws(() => backupOf('{"format":"tarnvesh-backup"'), { message: MSG.damagedJson });
  assert.throws(() => backupOf('{"format":"other"}'), { message: MSG.notOurs });
  assert.throws(() => backupOf('[1]'), { message: MSG.notOurs });
});

// ---- synced files and local copies ----------------------------------------------------------------

test('synced files: ours only when present, newest first, ties by name in reverse', () => {
  const list = [
    { id: 'a', fileName: 'tarnvesh-sync_2026-01-02_10-00-00.zip', timestamp: '2026-01-02T10:00:05Z' },
    { id: 'b', fileName: 'TARNVESH-SYNC_2026-01-03_09-00-00.JSON' },
    { id: 'c', fileName: 'notes.zip', timestamp: '2026-02-01T00:00:00Z' },
    { id: 'd', fileName: 'tarnvesh-sync_b.zip', timestamp: '2026-01-01T00:00:00Z' },
    { id: 'e', fileName: 'tarnvesh-sync_c.zip', timestamp: '2026-01-01T00:00:00Z' },
    { id: 'f', fileName: 'tarnvesh-sync_x.txt', timestamp: '2027-01-01T00:00:00Z' },
  ];
  assert.deepEqual(syncedFiles(list).map((b) => b.id), ['b', 'a', 'e', 'd']);
  const others = [{ id: 'x', fileName: 'a.zip', timestamp: '2026-01-01T00:00:00Z' }, { id: 'y', fileName: 'b.json', timestamp: '2026-03-01T00:00:00Z' }, { id: 'z', fileName: 'c.pdf' }];
  assert.deepEqual(syncedFiles(others).map((b) => b.id), ['y', 'x']);
  assert.deepEqual(syncedFiles([]), []);
});

test('six backups keep the newest five versions; files of one version stay together', () => {
  const files = [];
  for (let i = 1; i <= 6; i++) files.push({ id: 'f' + i, created: 1000 + i, versionId: String(5000 + i) });
  files.push({ id: 'g6', created: 1999, versionId: '5006' });
  files.push({ id: 'old', created: 10 }); // no version: its own, by time
  const gone = pruneIds(files, 5);
  assert.deepEqual(gone.sort(), ['f1', 'old']);
  assert.deepEqual(versionsOf(files)[0].files.map((f) => f.id), ['f6', 'g6']);
});

// ---- transport ----------------------------------------------------------------------------

function transportWith(answers, { signedIn = true } = {}) {
  const calls = [];
  let refreshed = 0;
  const auth = {
    signedIn: () => signedIn,
    session: () => (signedIn ? { email: 'p@x.org', userId: 'u1' } : null),
    getAccessToken: async () => (refreshed ? 'tok2' : 'tok1'),
    refresh: async () => { refreshed++; return true; },
  };
  const fetch = async (url, init) => {
    calls.push({ url, init });
    const a = answers.shift();
    if (!a) throw new TypeError('network');
    return new Response(JSON.stringify(a.body), { status: a.status });
  };
  const t = createBackupTransport({ auth: () => auth, fetch, base: () => 'https://svc.test/f' });
  return { t, calls, refreshes: () => refreshed };
}

test('transport: headers of a save, one refresh after 401, and the messages of refusals', async () => {
  const ok = { status: 200, body: { status: 'success', message: 'Backup saved.' } };
  const a = transportWith([{ status: 401, body: {} }, ok]);
  const r = await a.t.call({ op: 'save', name: 'tarnvesh-sync_1.zip', body: new Uint8Array([1, 2]), type: 'application/zip' });
  assert.equal(r.message, 'Backup saved.');
  assert.equal(a.refreshes(), 1);
  assert.equal(a.calls[1].url, 'https://svc.test/f/backup/save');
  assert.equal(a.calls[1].init.headers['x-qvx-file'], 'tarnvesh-sync_1.zip');
  assert.equal(a.calls[1].init.headers['content-type'], 'application/zip');
  assert.equal(a.calls[1].init.headers.authorization, 'Bearer tok2');
  const cases = [
    [{ status: 413, body: { message: 'Too big here.' } }, 'Too big here.'],
    [{ status: 413, body: {} }, MSG.tooLarge],
    [{ status: 500, body: {} }, MSG.refused(500)],
    [{ status: 200, body: { status: 'error' } }, MSG.refused(200)],
    [null, 'Could not reach the service. Please try again later.'],
  ];
  for (const [answer, msg] of cases) {
    const x = transportWith(answer ? [answer] : []);
    await assert.rejects(x.t.call({ op: 'list' }), { message: msg }, msg);
  }
  const out = transportWith([ok], { signedIn: false });
  await assert.rejects(out.t.call({ op: 'list' }), { message: MSG.signedOut });
  assert.equal(out.calls.length, 0);
});

test('the Sync light', () => {
  const fmt = () => 'then';
  const cases = [
    [{ signedIn: false, on: true, synced: 5 }, false, 'Cloud backup is not set up. Tap to sign in to your account.'],
    [{ signedIn: true, on: false, synced: 5 }, false, 'Cloud backup is off. Tap to turn it on.'],
    [{ signedIn: true, on: true, failure: 'offline', synced: 5 }, false, 'The last cloud backup did not work: offline'],
    [{ signedIn: true, on: true, synced: 0 }, false, 'Cloud backup is on. Waiting for the first backup.'],
    [{ signedIn: true, on: true, synced: 5 }, true, 'Cloud backup is working. Last synced then.'],
  ];
  for (const [input, ok, title] of cases) assert.deepEqual(lightState(input, fmt), { ok, title });
});

// ---- schedule -----------------------------------------------------------------------------

function fakeClock() {
  let now = 0;
  let next = 1;
  const timers = new Map();
  return {
    now: () => now,
    setTimeout: (f, ms) => { const id = next++; timers.set(id, { at: now + ms, f }); return id; },
    clearTimeout: (id) => { timers.delete(id); },
    // Runs every timer due up to `to`, in order, letting promises settle between.
    async advance(ms) {
      const to = now + ms;
      for (;;) {
        let id = null;
        let at = Infinity;
        for (const [k, t] of timers) if (t.at <= to && t.at < at) { id = k; at = t.at; }
        if (id === null) break;
        now = at;
        const t = timers.get(id);
        timers.delete(id);
        t.f();
        for (let i = 0; i < 10; i++) await Promise.resolve();
      }
      now = to;
      for (let i = 0; i < 10; i++) await Promise.resolve();
    },
  };
}

function scheduleWith({ on = true, outcome = () => ({ status: 'sent' }), dirtyStored = false, synced = true, slow = null, onResult } = {}) {
  const clock = fakeClock();
  const runs = [];
  const marks = { dirty: dirtyStored, pending: false };
  const s = createSchedule({
    now: clock.now, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout,
    on: () => on, phone: () => false, hidden: () => false,
    pending: () => marks.pending, setPending: (v) => { marks.pending = v; },
    dirtyStored: () => marks.dirty, setDirty: (v) => { marks.dirty = v; },
    everSynced: () => synced, canBuildAhead: () => false, buildAhead: async () => {}, onResult,
    run: async (a) => {
      runs.push({ at: clock.now(), ...a });
      if (slow) await slow.promise;
      const r = outcome(runs.length);
      if (r.status === 'sent') marks.pending = false;
      return r;
    },
  });
  return { s, clock, runs, marks };
}

test('five minutes of typing sends about every 2 minutes, then once after the quiet time', async () => {
  const { s, clock, runs, marks } = scheduleWith();
  for (let i = 0; i < 300; i++) {
    s.change();
    await clock.advance(1000);
  }
  assert.deepEqual(runs.map((r) => r.at), [120000, 240000]);
  await clock.advance(60000);
  assert.deepEqual(runs.map((r) => r.at), [120000, 240000, 299000 + 20000]);
  assert.equal(marks.dirty, false);
  // No change since: no further run.
  await clock.advance(600000);
  assert.equal(runs.length, 3);
});

test('failures back off 15 s, 30 s, 60 s … up to 10 minutes, and a success resets them', async () => {
  let fail = true;
  const heard = [];
  const { s, clock, runs } = scheduleWith({ outcome: () => (fail ? { status: 'failed', message: 'offline' } : { status: 'sent' }), onResult: (r, kind) => heard.push(kind + ':' + r.status) });
  s.change();
  await clock.advance(20000);
  await clock.advance(3600000);
  const gaps = runs.slice(1).map((r, i) => r.at - runs[i].at);
  assert.deepEqual(gaps.slice(0, 7), [15000, 30000, 60000, 120000, 240000, 480000, 600000]);
  assert.equal(retryDelay(20), 600000);
  assert.equal(s.lastFailure(), 'offline');
  fail = false;
  const n = runs.length;
  await clock.advance(600000);
  assert.equal(runs.length, n + 1);
  assert.equal(s.failures(), 0);
  assert.deepEqual(heard.slice(0, 2), ['auto:failed', 'auto:failed']);
  assert.equal(heard[heard.length - 1], 'auto:sent');
});

test('a busy skip: a lifecycle run waits for the current one, another retries after 3 s', async () => {
  let release;
  const slow = { promise: new Promise((r) => { release = r; }) };
  const { s, clock, runs } = scheduleWith({ slow });
  s.change();
  const first = s.run('button', { force: true });
  await clock.advance(0);
  assert.equal((await s.run('button')).status, 'busy');
  assert.equal(s.flush('close'), true);
  assert.equal(runs.length, 1);
  release();
  await first;
  await clock.advance(0);
  assert.deepEqual(runs.map((r) => r.kind), ['button', 'close']);
  // the 3 s retry finds nothing unhandled
  await clock.advance(3000);
  assert.equal(runs.length, 2);
});

test('a change during a run keeps the library dirty and is sent next', async () => {
  let release;
  const slow = { promise: new Promise((r) => { release = r; }) };
  const { s, clock, runs, marks } = scheduleWith({ slow });
  s.change();
  await clock.advance(20000);
  assert.equal(runs.length, 1);
  s.change();
  release();
  await clock.advance(0);
  assert.equal(marks.dirty, true);
  await clock.advance(20000);
  assert.equal(runs.length, 2);
  assert.equal(runs[1].seq, 2);
});

test('flushes: closing at once and never retried, losing focus at most every 30 s, repeats skipped', async () => {
  const { s, clock, runs, marks } = scheduleWith({ outcome: () => ({ status: 'failed', message: 'x' }) });
  s.change();
  assert.equal(s.flush('close'), true);
  assert.equal(marks.pending, true);
  await clock.advance(0);
  assert.equal(runs.length, 1);
  // no retry after a closing run; the marks stay for the next start
  await clock.advance(3600000);
  assert.equal(runs.length, 1);
  assert.equal(marks.dirty, true);
  // within 2 s with no change: skipped; a blur needs 30 s since the last flush
  const t = clock.now();
  assert.equal(s.flush('hide'), true);
  assert.equal(s.flush('hide'), false);
  await clock.advance(600);
  assert.equal(runs.length, 2);
  assert.equal(runs[1].at, t + 600);
  assert.equal(s.flush('blur'), false);
  await clock.advance(30000);
  assert.equal(s.flush('blur'), true);
});

test('start: a change left from last time is sent 8 s after opening; off sends nothing', async () => {
  const a = scheduleWith({ dirtyStored: true });
  a.s.start();
  await a.clock.advance(8000);
  assert.deepEqual(a.runs.map((r) => [r.at, r.kind]), [[8000, 'start']]);
  const b = scheduleWith({ dirtyStored: false, synced: false });
  b.s.start();
  await b.clock.advance(8000);
  assert.equal(b.runs.length, 1, 'never backed up: a first run');
  const c = scheduleWith({ dirtyStored: true, on: false });
  c.s.start();
  c.s.change();
  await c.clock.advance(600000);
  assert.equal(c.runs.length, 0);
  assert.equal(c.marks.dirty, true);
});

test('hidden then closed at once: the waiting run starts on closing instead of being lost', async () => {
  const { s, clock, runs } = scheduleWith();
  s.change();
  assert.equal(s.flush('hide'), true);
  assert.equal(runs.length, 0);
  assert.equal(s.flush('close'), true);
  await clock.advance(0);
  assert.deepEqual(runs.map((r) => r.kind), ['close']);
  await clock.advance(1000);
  assert.equal(runs.length, 1);
});
