// Members storage at church size: 5,000 members with 20,000 visits (fake-indexeddb in
// Node, so the figures compare designs rather than predict a browser). Prints figures
// beside a peer (permanent removal one member at a time); never fails.
import { IDBFactory } from 'fake-indexeddb';
import { createMembersDB } from '../app/admin/members/members-db.js';
import { visibility, groupRows, calendarRows } from '../app/admin/members/members-view.js';

const N = Number(process.argv[2]) || 5000;
const ms = (t) => `${(performance.now() - t).toFixed(0)} ms`;
const open = () => createMembersDB({ indexedDB: new IDBFactory(), BroadcastChannel: null, storage: null });
const LAST = ['Nguyen', 'Tran', 'Smith', 'Okafor', 'Berg', 'Silva', 'Kim', 'Moss', 'Dunn', 'Lind'];
const people = Array.from({ length: N }, (_, i) => ({
  id: 'm' + i, firstName: 'Person' + i, lastName: LAST[i % LAST.length], churchName: 'Church ' + (i % 12),
  phones: [{ number: `09${String(10000000 + i * 7).slice(-8)}` }], tags: i % 5 ? [] : ['Choir'],
}));
const visits = Array.from({ length: N * 4 }, (_, i) => ({
  id: 'v' + i, memberId: 'm' + (i % N), dateTime: `2025-${String(1 + (i % 12)).padStart(2, '0')}-10T10:00`, type: 'home visit',
}));

const db = open();
let t = performance.now();
await db.bulkPut('members', people);
console.log(`bulk write ${N} members (chunks of 500): ${ms(t)}`);
t = performance.now();
await db.bulkPut('interactions', visits);
await db.recomputeAll();
console.log(`bulk write ${visits.length} visits + recompute: ${ms(t)}`);

t = performance.now();
const { items } = await db.listMembers();
console.log(`read whole list: ${ms(t)}`);
t = performance.now();
const shows = visibility({ search: '345' }, '2026-01-01');
const shown = items.filter((m) => shows(m, m.churchName));
groupRows(shown, (m) => m.churchName, { searching: true });
console.log(`one search keystroke (filter + group): ${ms(t)} (${shown.length} shown)`);

const events = items.slice(0, 2000).map((m, i) => ({ id: 'e' + i, date: '2025-06-01', visit: true, visit_info: { who: `${m.firstName} ${m.lastName}` } }));
t = performance.now();
const { rows } = calendarRows(events, items, '2026-01-01');
await db.mirrorVisits(rows);
console.log(`calendar copy of ${rows.length} visits: ${ms(t)}; again (no change): `, (t = performance.now(), await db.mirrorVisits(rows), ms(t)));

// The peer must remove what one pass removes: one member each way, compared first.
const [a, b] = items.slice(550, 552).map((m) => m.id);
const one = await db.purgeMany([a]);
const peerOne = await db.purgeMember(b).then((r) => ({ membersRemoved: 1, ...r }), (e) => ({ error: e.message }));
let peerFailed = '';
if (peerOne.error) peerFailed = peerOne.error;
else if (peerOne.visitsRemoved !== one.visitsRemoved) peerFailed = `removed ${peerOne.visitsRemoved} visits with the member, one pass ${one.visitsRemoved}`;

const gone = items.slice(0, 500).map((m) => m.id);
const before = await db.count();
t = performance.now();
const many = await db.purgeMany(gone);
console.log(`permanent removal of 500 members, one pass: ${ms(t)} (${many.membersRemoved} members, ${many.visitsRemoved} visits)`);
if (peerFailed) {
  console.log(`peer failed: ${peerFailed}`);
} else {
  t = performance.now();
  let visits = 0;
  for (const id of items.slice(500, 550).map((m) => m.id)) visits += (await db.purgeMember(id)).visitsRemoved;
  const each = (performance.now() - t) / 50;
  const left = await db.count();
  const want = { members: before.members - many.membersRemoved - 50, interactions: before.interactions - many.visitsRemoved - visits };
  if (many.membersRemoved !== 500) console.log(`peer failed: the one pass removed ${many.membersRemoved} of 500 members`);
  else if (left.members !== want.members || left.interactions !== want.interactions) {
    console.log(`peer failed: ${left.members} members and ${left.interactions} visits left, expected ${want.members} and ${want.interactions}`);
  } else {
    console.log(`peer: one member at a time: ${each.toFixed(1)} ms each, ~${(each * 500).toFixed(0)} ms for 500`);
  }
}
db.close();
