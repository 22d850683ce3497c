// Cloud backup of a 5,000-sermon library in Node: the payload (with its fingerprint)
// and its ZIP beside JSON.stringify of the same object (the floor), and the time from
// closing to the upload's request with a ZIP built in advance. Prints, never fails.
import JSZip from 'jszip';
import { buildBackup } from '../app/library/backup/backup-export.js';
import { preparePayload, packFile, createBackupTransport, createSchedule } from '../app/account/cloud-core.js';

let seed = 7;
const rnd = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff);
const words = 'grace faith hope love mercy peace joy kingdom shepherd light salt covenant promise'.split(' ');
const say = (k) => Array.from({ length: k }, () => words[Math.floor(rnd() * words.length)]).join(' ');
const N = { sermons: 5000, events: 20000, churches: 300, written: 1500 };
const lib = {
  churches: Array.from({ length: N.churches }, (_, i) => ({ id: 'c' + i, name: 'Church ' + i })),
  categories: [], stories: [], series: [], projects: [],
  sermons: Array.from({ length: N.sermons }, (_, i) => ({
    id: 's' + i, title: say(4), scripture: 'John ' + (1 + (i % 21)), notes: say(40), cats: [], updated: 1700000000000 + i,
    ...(i < N.written ? { studio: { v: 1, ms: '<p>' + say(800) + '</p>' } } : {}),
  })),
  events: Array.from({ length: N.events }, (_, i) => (i % 50 === 0
    ? { id: 'e' + i, date: '2025-01-01', visit: true, visit_info: { who: 'Person ' + i, address: 'Street ' + i }, notes: 'n' }
    : { id: 'e' + i, date: '2025-01-01', church_id: 'c' + (i % N.churches), sermon_id: 's' + (i % N.sermons) })),
};
const data = buildBackup(lib, lib.sermons, new Date());
const ms = (t) => (performance.now() - t).toFixed(0).padStart(6) + ' ms';

let t = performance.now();
const floor = JSON.stringify(data);
const floorMs = performance.now() - t;
t = performance.now();
const prep = preparePayload(data, { userId: 'u1' });
const ourMs = performance.now() - t;
const floorCount = JSON.parse(floor).sermons.length;
const ourCount = JSON.parse(prep.text).sermons.length;
console.log(`library: ${N.sermons} sermons (${N.written} written), ${N.events} events`);
if (floorCount !== ourCount) console.log(`peer failed: JSON.stringify holds ${floorCount} sermons, the payload ${ourCount}`);
else console.log(`payload + fingerprint  ${ourMs.toFixed(0).padStart(6)} ms  (${(prep.text.length / 1048576).toFixed(1)} MB; JSON.stringify floor ${floorMs.toFixed(0)} ms, ratio ${(ourMs / floorMs).toFixed(2)})`);
t = performance.now();
const file = await packFile(prep, JSZip);
console.log(`ZIP (deflate 6)        ${ms(t)}  (${(file.body.byteLength / 1048576).toFixed(2)} MB)`);

// Closing with a ZIP built in advance: from the close-time flush to the request.
let sentAt = 0;
const transport = createBackupTransport({
  auth: () => ({ signedIn: () => true, session: () => ({ userId: 'u1', email: 'a@b' }), getAccessToken: async () => 'tok', refresh: async () => false }),
  fetch: async () => { sentAt = performance.now(); return new Response('{"status":"success"}'); },
  base: () => 'https://svc.test/f',
});
const s = createSchedule({
  now: () => Date.now(), setTimeout, clearTimeout, on: () => true, phone: () => false, hidden: () => false,
  pending: () => false, setPending: () => {}, dirtyStored: () => false, setDirty: () => {}, everSynced: () => true,
  canBuildAhead: () => false, buildAhead: async () => {},
  run: async () => { await transport.call({ op: 'save', name: file.name, body: file.body, type: file.type }); return { status: 'sent' }; },
});
s.change();
t = performance.now();
s.flush('close');
await new Promise((r) => setTimeout(r, 50));
s.switchedOff();
console.log(`close to upload start  ${sentAt ? (sentAt - t).toFixed(2).padStart(6) + ' ms' : 'never'}  (ZIP built in advance)`);
