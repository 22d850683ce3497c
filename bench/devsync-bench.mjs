// Device sync against the real service: a complete first download and merge of a
// 20,000-record library with 2,000 manuscripts, and an open-time download of 20
// changes, each beside the service's raw pull of the same rows (the floor: pages
// fetched and parsed, nothing else). The local database is LocalDB over the
// in-memory IndexedDB stand-in the unit tests use. Prints, never fails.
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { IDBFactory } from 'fake-indexeddb';
import { createLocalDB } from '../app/shell/localdb.js';
import { createAuth } from '../app/account/auth-core.js';
import { createTransport } from '../app/account/transport-core.js';
import { absorb, cleanState } from '../app/account/devsync-core.js';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const svcPath = process.env.VQ_SERVICE || join(root, 'build/service/velquora-service');
const N = { sermons: 5000, events: 12000, churches: 300, categories: 500, stories: 200, projects: 1000, series: 1000, manuscripts: 2000, changes: 20 };
const WAIT_MS = 8000;

function storage() {
  const m = new Map();
  return { getItem: (k) => (m.has(k) ? m.get(k) : null), setItem: (k, v) => m.set(k, String(v)), removeItem: (k) => m.delete(k) };
}

async function startService() {
  const data = mkdtempSync(join(tmpdir(), 'vq-bench-svc-'));
  const proc = spawn(svcPath, ['--data', data, '--port', '0', '--quiet'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  const base = await new Promise((resolve, reject) => {
    const t = setTimeout(() => reject(new Error('service did not start')), 10000);
    const on = (d) => { out += d; const m = /serving on (\S+)/.exec(out); if (m) { clearTimeout(t); resolve(m[1]); } };
    proc.stdout.on('data', on);
    proc.stderr.on('data', on);
    proc.on('exit', (c) => { clearTimeout(t); reject(new Error('service exited ' + c)); });
  });
  return { data, base, stop: () => { proc.kill('SIGTERM'); rmSync(data, { recursive: true, force: true }); } };
}

// One device: its own storage, session, transport, local database and Studio entries.
function device(base, kind) {
  const ls = storage();
  const auth = createAuth({ storage: () => ls, fetch, base: () => base });
  const transport = createTransport({ auth: () => auth, fetch, base: () => base, storage: () => ls, online: () => true, console: { warn() {} }, localRecords: (c, ids) => db.get(c, ids) });
  const db = createLocalDB({ indexedDB: new IDBFactory(), localStorage: () => ls, console: { warn() {} } });
  const entries = new Map();
  let state = cleanState({}, { kind, now: Date.now(), random: Math.random });
  const deps = {
    localdb: db,
    studio: { all: async () => [...entries.values()], put: async (e) => { entries.set(String(e.id), e); }, del: async (id) => { entries.delete(String(id)); } },
    state: { get: () => state, set: (p) => { state = { ...state, ...p }; } },
    now: () => Date.now(),
  };
  return { ls, auth, transport, db, deps, entries };
}

async function signIn(dev, svc, email) {
  await dev.auth.sendCode(email);
  const dir = join(svc.data, 'outbox');
  const text = readdirSync(dir).map((f) => readFileSync(join(dir, f), 'utf8')).find((t) => t.includes(email));
  const r = await dev.auth.verifyCode(email, /\b(\d{6})\b/.exec(text)[1]);
  if (!r.ok) throw new Error('sign-in failed: ' + r.message);
}

function library() {
  const t = Date.now() - 86400000;
  const cols = {};
  const rec = (id, i, fields) => ({ id, ...fields, sync_status: 'pending', updated_at: t + i });
  cols.sermons = Array.from({ length: N.sermons }, (_, i) => rec('s' + i, i, { title: 'Sermon ' + i, desc: 'About ' + i, cats: ['Topic ' + (i % 500)], scripture: 'John ' + (1 + (i % 21)) + ':1', notes: 'Notes for sermon ' + i, hymns: ['Hymn ' + (i % 400)], preached: [] }));
  cols.events = Array.from({ length: N.events }, (_, i) => rec('e' + i, i, { date: new Date(Date.UTC(2020, 0, 1) + i * 21600000).toISOString().slice(0, 10), church_id: 'c' + (i % 300), sermon_id: 's' + (i % N.sermons) }));
  cols.churches = Array.from({ length: N.churches }, (_, i) => rec('c' + i, i, { name: 'Church ' + i, place: 'Town ' + i }));
  cols.categories = Array.from({ length: N.categories }, (_, i) => rec('t' + i, i, { name: 'Topic ' + i }));
  cols.stories = Array.from({ length: N.stories }, (_, i) => rec('k' + i, i, { title: 'Story ' + i, notes: '', link: '', cats: [] }));
  cols.projects = Array.from({ length: N.projects }, (_, i) => rec('p' + i, i, { name: 'List ' + i, color: '#3b6ea5', tasks: [] }));
  cols.series = Array.from({ length: N.series }, (_, i) => rec('sr' + i, i, { title: 'Series ' + i, items: [] }));
  const studio = Array.from({ length: N.manuscripts }, (_, i) => ({ id: 's' + i, studio: { v: 1, ms: '<p>' + 'word '.repeat(600) + i + '</p>' }, u: t + i }));
  return { v: 1, app: 'qvx-devsync', deviceId: 'dv_benchpc', deviceKind: 'pc', savedAt: Date.now(), cols, studio };
}

// The floor: every page of both pulls fetched and parsed, nothing done with them.
async function rawPull(base, token, since) {
  let n = 0;
  for (const [path, key, limit] of [['sync/pull', 'items', 500], ['sync/pull-studio', 'docs', 20]]) {
    let after = null;
    for (;;) {
      const body = { limit, ...(since ? { since } : {}), ...(after ? { after } : {}) };
      const res = await fetch(base + '/' + path, { method: 'POST', headers: { 'content-type': 'application/json', authorization: 'Bearer ' + token }, body: JSON.stringify(body) });
      if (res.status !== 200) throw new Error(path + ' answered ' + res.status);
      const j = await res.json();
      n += j[key].length;
      after = j.last;
      if (!j.more || !j[key].length) break;
    }
  }
  return n;
}

const ms = (t) => performance.now() - t;
const fmt = (v) => v.toFixed(0).padStart(6) + ' ms';

let svc;
try {
  svc = await startService();
  const pc = device(svc.base, 'pc');
  await signIn(pc, svc, 'bench@example.org');
  const lib = library();
  const total = Object.values(lib.cols).reduce((a, l) => a + l.length, 0);
  let t = performance.now();
  const up = await pc.transport.upload(lib);
  if (!up.ok) throw new Error('seeding upload failed: ' + up.message);
  console.log(`device sync: ${total} records, ${N.manuscripts} manuscripts (goal: the complete first download inside the ${WAIT_MS} ms wait)`);
  console.log(`upload of everything          ${fmt(ms(t))}  (${up.sent} items)`);

  const phone = device(svc.base, 'phone');
  // The same account on a second device (one code per address every 30 s: share the session).
  phone.ls.setItem('qvx_session_v1', pc.ls.getItem('qvx_session_v1'));
  const token = await phone.auth.getAccessToken();
  t = performance.now();
  const floorN = await rawPull(svc.base, token);
  const floor = ms(t);
  await phone.db.ready();
  await phone.db.loadAll();
  t = performance.now();
  const snap = await phone.transport.download();
  const got = Object.values(snap.cols).reduce((a, l) => a + l.length, 0) + snap.studio.length;
  const merged = await absorb(phone.deps, snap);
  phone.transport.commit();
  const full = ms(t);
  if (floorN !== total + N.manuscripts || got !== floorN) console.log(`peer failed: the raw pull gave ${floorN} rows, the download ${got}, expected ${total + N.manuscripts}`);
  else console.log(`complete download and merge   ${fmt(full)}  raw pull ${fmt(floor)}  ${(full / floor).toFixed(2)}x  (${merged.changed} changes merged)`);

  // 20 changes on the computer; the phone's next opening downloads only those.
  const later = Date.now();
  for (let i = 0; i < N.changes; i++) lib.cols.sermons[i] = { ...lib.cols.sermons[i], title: 'Changed ' + i, updated_at: later + i };
  const change = { ...lib, savedAt: later + 100, cols: { sermons: lib.cols.sermons.slice(0, N.changes) }, studio: [] };
  const up2 = await pc.transport.upload(change);
  if (!up2.ok) throw new Error('upload of changes failed: ' + up2.message);
  const st = JSON.parse(phone.ls.getItem('qvx_supasync_v1'));
  const since = new Date(st.cursor - 5 * 60 * 1000).toISOString();
  t = performance.now();
  const floor2N = await rawPull(svc.base, token, since);
  const floor2 = ms(t);
  t = performance.now();
  const snap2 = await phone.transport.download();
  const merged2 = await absorb(phone.deps, snap2);
  phone.transport.commit();
  const open = ms(t);
  if (merged2.changed !== N.changes) console.log(`peer failed: ${merged2.changed} changes merged, expected ${N.changes} (raw pull gave ${floor2N} rows)`);
  else console.log(`open-time download of ${N.changes}      ${fmt(open)}  raw pull ${fmt(floor2)}  ${(open / floor2).toFixed(2)}x  (${floor2N} rows: the download looks 5 minutes back, and the seeding was that recent)`);
} catch (e) {
  console.log('(device sync benchmark did not finish: ' + e.message + ')');
} finally {
  if (svc) svc.stop();
}
