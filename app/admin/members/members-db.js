// MembersDB: the only code that reads or writes church member information. Everything
// stays in the browser database "tv_members" on this computer; the only message that
// leaves a window is a bare change notice on a same-browser channel.
import {
  TYPES, STATUSES, MSG, MembersError, newId, norm, parsePhone, parseDateOnly, nextOccurrence,
  daysBetween, todayStr, localStamp, friendly, cleanMember, cleanVisit, cleanHousehold,
  visitDerived, hasUserContent, SORT_KEYS,
} from './members-rules.js';

export const DEFAULT_SETTINGS = Object.freeze({
  defaultCountryCode: '', trunkZero: true, familyNameFirst: false, backupReminderDays: 14, lockTimeoutMin: 10,
});
const DATA_STORES = ['members', 'households', 'interactions'];
const VERSION = 1;

// Version steps: opening at version N runs the step of every version above the stored one.
const STEPS = {
  1(db) {
    const m = db.createObjectStore('members', { keyPath: 'id' });
    for (const ix of ['lastNameLower', 'status', 'householdId', 'nextFollowUp', 'lastContactAt', 'updatedAt', 'deletedAt']) {
      m.createIndex(ix, ix);
    }
    for (const ix of ['phoneDigits', 'emailLower', 'tags']) m.createIndex(ix, ix, { multiEntry: true });
    db.createObjectStore('households', { keyPath: 'id' });
    const v = db.createObjectStore('interactions', { keyPath: 'id' });
    for (const ix of ['memberId', 'date', 'type', 'followUpDate']) v.createIndex(ix, ix);
    db.createObjectStore('meta');
  },
};

const rq = (r) => new Promise((resolve, reject) => {
  r.onsuccess = () => resolve(r.result);
  r.onerror = () => reject(r.error);
});

const str = (v) => (typeof v === 'string' ? v.trim() : '');

function withMessage(e) {
  const err = e instanceof Error ? e : new Error(String(e));
  if (!err.userMessage) {
    try { err.userMessage = friendly(err); } catch { return Object.assign(new Error(err.message), { name: err.name, userMessage: friendly(err) }); }
  }
  return err;
}

// Gives control back to the page between chunks of a large write.
const breathe = () => new Promise((r) => setTimeout(r, 0));

export function createMembersDB(env = {}) {
  const idb = env.indexedDB;
  const dbName = env.name || 'tv_members';
  const isPhone = env.isPhone || (() => false);
  const nowIso = env.now || (() => new Date().toISOString());
  let db = null, opening = null, channel = null;
  let st = { state: 'opening', message: '', persisted: null, mode: 'opening', dbName, version: VERSION };
  const statusCbs = [], changeCbs = [];

  const status = () => ({ ...st });
  function setStatus(patch) {
    st = { ...st, ...patch };
    for (const cb of statusCbs) { try { cb(status()); } catch { /* a screen's callback must not stop the others */ } }
  }

  function notify() {
    try { channel?.postMessage({ t: Date.now() }); } catch { /* no notice is better than a failed write */ }
  }

  function listen() {
    const BC = env.BroadcastChannel === undefined ? globalThis.BroadcastChannel : env.BroadcastChannel;
    if (typeof BC !== 'function' || channel) return;
    try {
      channel = new BC(dbName + '_changes');
      channel.onmessage = (e) => {
        if (!e.data || typeof e.data.t !== 'number') return;
        for (const cb of changeCbs) { try { cb(e.data); } catch { /* keep notifying the rest */ } }
      };
    } catch { channel = null; }
  }

  function closedByOther() {
    try { db?.close(); } catch { /* already closed */ }
    db = null;
    setStatus({ mode: 'closed', state: 'error', message: 'Member storage was closed by another window. Reload the page.' });
  }

  async function initMeta() {
    const t = db.transaction(['meta'], 'readwrite');
    const meta = t.objectStore('meta');
    const done = new Promise((res, rej) => { t.oncomplete = res; t.onabort = () => rej(t.error); });
    if ((await rq(meta.get('schemaVersion'))) === undefined) {
      await writeInitialMeta(meta);
    }
    await done;
  }

  async function writeInitialMeta(meta) {
    await rq(meta.put(VERSION, 'schemaVersion'));
    await rq(meta.put({ ...DEFAULT_SETTINGS }, 'settings'));
    await rq(meta.put(nowIso(), 'createdAt'));
    await rq(meta.put(0, 'changesSinceBackup'));
  }

  async function askPersistence() {
    const s = env.storage === undefined ? globalThis.navigator?.storage : env.storage;
    if (!s || typeof s.persisted !== 'function') return;
    try {
      let granted = await s.persisted();
      if (!granted && typeof s.persist === 'function') granted = await s.persist();
      setStatus({ persisted: !!granted });
    } catch { /* the answer stays unknown */ }
  }

  function open() {
    if (opening) return opening;
    opening = (async () => {
      if (isPhone()) {
        setStatus({ mode: 'phone', state: 'unavailable', message: 'Members is only available on a computer.' });
        return;
      }
      if (!idb || typeof idb.open !== 'function') {
        setStatus({ mode: 'error', state: 'error', message: 'This browser cannot store member information (storage is switched off or unavailable). The rest of the app still works.' });
        return;
      }
      try {
        db = await new Promise((resolve, reject) => {
          const r = idb.open(dbName, VERSION);
          r.onupgradeneeded = (e) => {
            for (let v = (e.oldVersion || 0) + 1; v <= VERSION; v++) STEPS[v](r.result, r.transaction);
          };
          r.onblocked = () => setStatus({ state: 'opening', message: 'Another window is using an older version of the app. Close it to continue.' });
          r.onsuccess = () => resolve(r.result);
          r.onerror = () => reject(r.error);
        });
        db.onversionchange = closedByOther;
        db.onclose = closedByOther;
        await initMeta();
        listen();
        setStatus({ mode: 'ok', state: 'ready', message: '' });
      } catch (e) {
        try { db?.close(); } catch { /* nothing to close */ }
        db = null;
        setStatus({ mode: 'error', state: 'error', message: friendly(e) });
        return;
      }
      askPersistence();
    })();
    return opening;
  }

  async function usable() {
    await open();
    if (!db || st.state !== 'ready') throw new MembersError(st.message || MSG.unavailable);
    return db;
  }

  // One transaction: the body's requests all commit together or not at all.
  async function tx(stores, mode, body) {
    const d = await usable();
    let t;
    try { t = d.transaction(stores, mode); } catch (e) { throw withMessage(e); }
    const done = new Promise((resolve, reject) => {
      t.oncomplete = () => resolve();
      t.onabort = () => reject(t.error || new DOMException('The write was cancelled.', 'AbortError'));
    });
    done.catch(() => {});
    let out;
    try {
      out = await body(t);
    } catch (e) {
      try { t.abort(); } catch { /* already finished */ }
      throw withMessage(e);
    }
    try { await done; } catch (e) { throw withMessage(e); }
    return out;
  }

  async function bump(t, n) {
    const meta = t.objectStore('meta');
    const cur = Number(await rq(meta.get('changesSinceBackup'))) || 0;
    await rq(meta.put(cur + n, 'changesSinceBackup'));
  }

  // Recomputes the derived visit fields of the given members inside a transaction.
  // Many members at once are done in one read of each store.
  async function recomputeFor(t, ids) {
    const want = [...new Set(ids)].filter(Boolean);
    const ms = t.objectStore('members'), vs = t.objectStore('interactions');
    let changed = 0;
    if (want.length > 20) {
      const wanted = new Set(want), byMember = new Map();
      for (const v of await rq(vs.getAll())) {
        if (!wanted.has(v.memberId)) continue;
        if (!byMember.has(v.memberId)) byMember.set(v.memberId, []);
        byMember.get(v.memberId).push(v);
      }
      for (const m of await rq(ms.getAll())) {
        if (!wanted.has(m.id)) continue;
        const d = visitDerived(byMember.get(m.id) || []);
        if (d.lastContactAt !== (m.lastContactAt ?? null) || d.nextFollowUp !== (m.nextFollowUp ?? null)) {
          await rq(ms.put({ ...m, ...d }));
          changed++;
        }
      }
      return changed;
    }
    const ix = vs.index('memberId');
    for (const id of want) {
      const m = await rq(ms.get(id));
      if (!m) continue;
      const d = visitDerived(await rq(ix.getAll(id)));
      if (d.lastContactAt !== (m.lastContactAt ?? null) || d.nextFollowUp !== (m.nextFollowUp ?? null)) {
        await rq(ms.put({ ...m, ...d }));
        changed++;
      }
    }
    return changed;
  }

  // A member written without a stored copy takes its derived fields from its own visits
  // (usually none), never from what the input claimed.
  async function withVisitFields(t, rec) {
    const visits = await rq(t.objectStore('interactions').index('memberId').getAll(rec.id));
    return { ...rec, ...visitDerived(visits) };
  }

  async function setTrash(id, deleted) {
    await tx(['members', 'meta'], 'readwrite', async (t) => {
      const ms = t.objectStore('members');
      const m = await rq(ms.get(str(id)));
      if (!m) throw new MembersError(MSG.memberGone);
      const now = nowIso();
      await rq(ms.put({ ...m, deletedAt: deleted ? now : null, updatedAt: now }));
      await bump(t, 1);
    });
    notify();
    return true;
  }

  async function purgeMany(ids) {
    const want = new Set((Array.isArray(ids) ? ids : []).map(str).filter(Boolean));
    const res = await tx(['members', 'households', 'interactions', 'meta'], 'readwrite', async (t) => {
      const ms = t.objectStore('members');
      const found = new Set(), homes = new Set();
      for (const id of want) {
        const m = await rq(ms.get(id));
        if (!m) continue;
        found.add(id);
        if (m.householdId) homes.add(m.householdId);
        await rq(ms.delete(id));
      }
      const hs = t.objectStore('households');
      for (const hid of homes) {
        const h = await rq(hs.get(hid));
        if (h) await rq(hs.put({ ...h, memberIds: (h.memberIds || []).filter((x) => !found.has(x)) }));
      }
      let visitsRemoved = 0;
      if (found.size) {
        const vs = t.objectStore('interactions');
        for (const v of await rq(vs.getAll())) {
          if (found.has(v.memberId)) { await rq(vs.delete(v.id)); visitsRemoved++; }
        }
        for (const m of await rq(ms.getAll())) {
          const rel = m.relationships || [];
          const kept = rel.filter((r) => !found.has(r.memberId));
          if (kept.length !== rel.length) await rq(ms.put({ ...m, relationships: kept }));
        }
      }
      await bump(t, Math.max(1, found.size));
      return { membersRemoved: found.size, visitsRemoved };
    });
    notify();
    return res;
  }

  async function getAll(store) {
    return tx([store], 'readonly', (t) => rq(t.objectStore(store).getAll()));
  }

  async function rollback(store, chunks, counter) {
    for (const prev of chunks.reverse()) {
      await tx([store, 'meta'], 'readwrite', async (t) => {
        const s = t.objectStore(store);
        for (const [id, rec] of prev.slice().reverse()) {
          await rq(rec === undefined ? s.delete(id) : s.put(rec));
        }
        await rq(t.objectStore('meta').put(counter, 'changesSinceBackup'));
      });
    }
  }

  // Cleans records from outside; those that cannot be cleaned are left out and counted.
  function cleanList(store, records, opts) {
    const out = [];
    let warnings = 0, skipped = 0;
    for (const r of Array.isArray(records) ? records : []) {
      try {
        if (!r || typeof r !== 'object') throw new Error('not a record');
        if (store === 'members') {
          const c = cleanMember(r, null, opts);
          warnings += c.warnings.length;
          out.push(c.record);
        } else if (store === 'interactions') out.push(cleanVisit(r, null, opts));
        else out.push(cleanHousehold(r, null));
      } catch {
        warnings++;
        skipped++;
      }
    }
    return { out, warnings, skipped };
  }

  function checkBackup(obj) {
    if (!obj || typeof obj !== 'object' || obj.format !== 'tv-members-backup' || !Array.isArray(obj.members)) {
      throw new MembersError(MSG.notBackup);
    }
    if (Number(obj.version) > VERSION) throw new MembersError(MSG.newerBackup);
  }

  const api = {
    ready: () => open(),
    status,
    onStatus(cb) { if (typeof cb === 'function') statusCbs.push(cb); },
    onExternalChange(cb) { if (typeof cb === 'function') changeCbs.push(cb); },

    async saveMember(input) {
      const res = await tx(['members', 'households', 'interactions', 'meta'], 'readwrite', async (t) => {
        const ms = t.objectStore('members');
        const id = str(input?.id);
        const stored = id ? await rq(ms.get(id)) : undefined;
        const cleaned = cleanMember(input, stored, { now: nowIso(), today: todayStr() });
        const { warnings } = cleaned;
        const record = stored ? cleaned.record : await withVisitFields(t, cleaned.record);
        const oldH = stored?.householdId || null, newH = record.householdId;
        if (oldH !== newH) {
          const hs = t.objectStore('households');
          if (oldH) {
            const h = await rq(hs.get(oldH));
            if (h) await rq(hs.put({ ...h, memberIds: (h.memberIds || []).filter((x) => x !== record.id) }));
          }
          if (newH) {
            const h = (await rq(hs.get(newH)))
              || { id: newH, name: record.lastName ? `${record.lastName} household` : 'Household', addressId: null, memberIds: [] };
            const memberIds = (h.memberIds || []).includes(record.id) ? h.memberIds : [...(h.memberIds || []), record.id];
            await rq(hs.put({ ...h, memberIds }));
          }
        }
        await rq(ms.put(record));
        await bump(t, 1);
        return { id: record.id, record, warnings };
      });
      notify();
      return res;
    },

    async getMember(id) {
      return (await tx(['members'], 'readonly', (t) => rq(t.objectStore('members').get(str(id))))) || null;
    },

    softDeleteMember: (id) => setTrash(id, true),
    restoreMember: (id) => setTrash(id, false),
    purgeMany,

    async purgeMember(id) {
      const r = await purgeMany([id]);
      if (!r.membersRemoved) throw new MembersError(MSG.memberGone);
      return { visitsRemoved: r.visitsRemoved };
    },

    async listMembers(q = {}) {
      const all = await getAll('members');
      const statuses = q.status == null || q.status === '' ? null : [].concat(q.status);
      let items = all.filter((m) => {
        if (q.deleted !== 'all' && !!m.deletedAt !== (q.deleted === true)) return false;
        if (statuses && !statuses.includes(m.status)) return false;
        if (q.tag != null && q.tag !== '' && !(m.tags || []).includes(q.tag)) return false;
        if (q.householdId != null && q.householdId !== '' && m.householdId !== q.householdId) return false;
        return true;
      });
      const key = SORT_KEYS[q.sort] || SORT_KEYS.name;
      items = items.map((m, i) => [key(m), i, m])
        .sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : a[1] - b[1]))
        .map((x) => x[2]);
      if (q.desc) items.reverse();
      const total = items.length;
      const offset = Math.max(0, Math.floor(Number(q.offset)) || 0);
      const limit = Number(q.limit) > 0 ? Math.floor(Number(q.limit)) : Infinity;
      return { total, items: items.slice(offset, offset + limit) };
    },

    async saveHousehold(input) {
      const rec = await tx(['households'], 'readwrite', async (t) => {
        const hs = t.objectStore('households');
        const id = str(input?.id);
        const stored = id ? await rq(hs.get(id)) : undefined;
        const h = cleanHousehold(input, stored);
        await rq(hs.put(h));
        return h;
      });
      notify();
      return rec;
    },

    async getHousehold(id) {
      return (await tx(['households'], 'readonly', (t) => rq(t.objectStore('households').get(str(id))))) || null;
    },

    listHouseholds: () => getAll('households'),

    async cleanEmptyHouseholds() {
      const n = await tx(['members', 'households'], 'readwrite', async (t) => {
        const used = new Set((await rq(t.objectStore('members').getAll())).map((m) => m.householdId).filter(Boolean));
        const hs = t.objectStore('households');
        let removed = 0;
        for (const h of await rq(hs.getAll())) {
          if (!used.has(h.id)) { await rq(hs.delete(h.id)); removed++; }
        }
        return removed;
      });
      if (n) notify();
      return n;
    },

    async addInteraction(input) {
      const rec = await tx(['members', 'interactions', 'meta'], 'readwrite', async (t) => {
        const v = cleanVisit(input, null, { now: nowIso(), stamp: localStamp() });
        if (!(await rq(t.objectStore('members').get(v.memberId)))) throw new MembersError(MSG.memberGone);
        await rq(t.objectStore('interactions').put(v));
        await recomputeFor(t, [v.memberId]);
        await bump(t, 1);
        return v;
      });
      notify();
      return rec;
    },

    async updateInteraction(id, changes) {
      const rec = await tx(['members', 'interactions', 'meta'], 'readwrite', async (t) => {
        const vs = t.objectStore('interactions');
        const stored = await rq(vs.get(str(id)));
        if (!stored) throw new MembersError(MSG.visitGone);
        const v = cleanVisit({ ...(changes || {}), id: stored.id }, stored, { now: nowIso(), stamp: localStamp() });
        if (v.memberId !== stored.memberId && !(await rq(t.objectStore('members').get(v.memberId)))) {
          throw new MembersError(MSG.memberGone);
        }
        await rq(vs.put(v));
        await recomputeFor(t, [stored.memberId, v.memberId]);
        await bump(t, 1);
        return v;
      });
      notify();
      return rec;
    },

    async deleteInteraction(id) {
      const rec = await tx(['members', 'interactions', 'meta'], 'readwrite', async (t) => {
        const vs = t.objectStore('interactions');
        const stored = await rq(vs.get(str(id)));
        if (!stored) return undefined;
        await rq(vs.delete(stored.id));
        await recomputeFor(t, [stored.memberId]);
        await bump(t, 1);
        return stored;
      });
      if (rec) notify();
      return rec;
    },

    // Copies calendar visits into member histories. Idempotent: the same rows twice
    // change nothing the second time. What a person typed on a copy is never dropped:
    // when its event goes away (or moves to someone else) the copy stays as a manual visit.
    async mirrorVisits(rows) {
      const res = await tx(['members', 'interactions', 'meta'], 'readwrite', async (t) => {
        const ms = t.objectStore('members'), vs = t.objectStore('interactions');
        const memberIds = new Set(await rq(ms.getAllKeys()));
        const byId = new Map((await rq(vs.getAll())).map((v) => [v.id, v]));
        const produced = new Set(), touched = new Set(), missing = [];
        let created = 0, updated = 0, removed = 0, kept = 0;
        const now = nowIso();
        const keepAsManual = async (v, id) => {
          const manual = { ...v, id, updatedAt: now };
          delete manual.source;
          delete manual.eventId;
          await rq(vs.put(manual));
          kept++;
          touched.add(v.memberId);
        };
        for (const row of Array.isArray(rows) ? rows : []) {
          const eventId = str(row?.eventId);
          if (!eventId) continue;
          const memberId = str(row.memberId);
          if (!memberId || !memberIds.has(memberId)) { missing.push(eventId); continue; }
          const id = 'ev-' + eventId;
          const dateTime = str(row.dateTime) || (str(row.date) ? str(row.date) + 'T00:00' : '');
          const location = str(row.location);
          const type = TYPES.includes(row.type) ? row.type : 'other';
          const cur = byId.get(id);
          const same = cur && cur.memberId === memberId;
          let rec;
          try {
            rec = same
              ? cleanVisit({ dateTime, location, type }, { ...cur, source: 'calendar', eventId }, { now })
              : cleanVisit({ id, memberId, type, dateTime, location, pastorName: '', source: 'calendar', eventId }, null, { now });
          } catch (e) {
            if (e instanceof MembersError) continue; // a row without a usable date
            throw e;
          }
          produced.add(id);
          if (same) {
            if (cur.source === 'calendar' && cur.eventId === eventId && cur.dateTime === rec.dateTime
              && cur.location === location && cur.type === type) continue;
            updated++;
          } else {
            if (cur) {
              if (cur.source !== 'calendar' || hasUserContent(cur)) await keepAsManual(cur, newId());
              touched.add(cur.memberId);
            }
            created++;
          }
          await rq(vs.put(rec));
          byId.set(id, rec);
          touched.add(memberId);
        }
        for (const v of [...byId.values()]) {
          if (v.source !== 'calendar' || produced.has(v.id)) continue;
          if (hasUserContent(v)) await keepAsManual(v, v.id);
          else { await rq(vs.delete(v.id)); removed++; touched.add(v.memberId); }
        }
        if (created || updated || removed || kept) {
          await bump(t, 1);
          await recomputeFor(t, touched);
        }
        return { created, updated, removed, kept, missing };
      });
      if (res.created || res.updated || res.removed || res.kept) notify();
      return res;
    },

    async listInteractions(memberId, { newestFirst = true } = {}) {
      const list = await tx(['interactions'], 'readonly', (t) => rq(t.objectStore('interactions').index('memberId').getAll(str(memberId))));
      const sorted = list.map((v, i) => [v, i])
        .sort((a, b) => (a[0].dateTime < b[0].dateTime ? -1 : a[0].dateTime > b[0].dateTime ? 1 : a[1] - b[1]))
        .map((x) => x[0]);
      return newestFirst ? sorted.reverse() : sorted;
    },

    async recomputeAll() {
      return tx(['members', 'interactions'], 'readwrite', async (t) => {
        const ids = await rq(t.objectStore('members').getAllKeys());
        return recomputeFor(t, ids);
      });
    },

    // Large writes in chunks, each in its own transaction. A cancel or a failure part-way
    // puts every record already written back exactly as it was.
    async bulkPut(store, records, opts = {}) {
      if (!DATA_STORES.includes(store)) throw new MembersError(MSG.unavailable);
      const size = Math.max(1, Math.floor(Number(opts.chunk)) || 500);
      let list, warnings = 0;
      if (opts.raw) list = (Array.isArray(records) ? records : []).filter((r) => r && typeof r === 'object' && str(r.id));
      else ({ out: list, warnings } = cleanList(store, records, { now: nowIso() }));
      const counter = Number(await api.getMeta('changesSinceBackup')) || 0;
      const done = [];
      let written = 0;
      try {
        for (let i = 0; i < list.length; i += size) {
          if (opts.shouldCancel && (await opts.shouldCancel())) {
            await rollback(store, done, counter);
            if (done.length) notify();
            return { written: 0, cancelled: true, warnings };
          }
          const part = list.slice(i, i + size);
          const derive = store === 'members' && !opts.raw;
          const prev = await tx(derive ? [store, 'interactions', 'meta'] : [store, 'meta'], 'readwrite', async (t) => {
            const s = t.objectStore(store);
            const before = [];
            for (const r of part) before.push([r.id, await rq(s.get(r.id))]);
            for (const r of part) await rq(s.put(derive ? await withVisitFields(t, r) : r));
            await bump(t, part.length);
            return before;
          });
          done.push(prev);
          written += part.length;
          notify();
          if (opts.onProgress) opts.onProgress(written, list.length);
          await breathe();
        }
      } catch (e) {
        try { await rollback(store, done, counter); } catch { /* report the first failure */ }
        throw withMessage(e);
      }
      return { written, cancelled: false, warnings };
    },

    async exportAll() {
      return tx([...DATA_STORES, 'meta'], 'readonly', async (t) => {
        const members = await rq(t.objectStore('members').getAll());
        const households = await rq(t.objectStore('households').getAll());
        const interactions = await rq(t.objectStore('interactions').getAll());
        const keys = await rq(t.objectStore('meta').getAllKeys());
        const values = await rq(t.objectStore('meta').getAll());
        const meta = {};
        keys.forEach((k, i) => { meta[k] = values[i]; });
        return { format: 'tv-members-backup', version: VERSION, exportedAt: nowIso(), members, households, interactions, meta };
      });
    },

    // Reads a members backup. Every record is cleaned as outside data; the whole restore is
    // one transaction, so a failure leaves the members as they were. `written` counts what
    // was actually stored.
    async importAll(obj, { mode = 'merge' } = {}) {
      checkBackup(obj);
      const opts = { now: nowIso(), keepTimes: true };
      const m = cleanList('members', obj.members, opts);
      const h = cleanList('households', obj.households, opts);
      const v = cleanList('interactions', obj.interactions, opts);
      const written = { members: 0, households: 0, interactions: 0 };
      await tx([...DATA_STORES, 'meta'], 'readwrite', async (t) => {
        const lists = { members: m.out, households: h.out, interactions: v.out };
        for (const store of DATA_STORES) {
          const s = t.objectStore(store);
          if (mode === 'replace') await rq(s.clear());
          for (const r of lists[store]) {
            if (mode !== 'replace') {
              const cur = await rq(s.get(r.id));
              if (cur && !((r.updatedAt || '') > (cur.updatedAt || ''))) continue;
            }
            await rq(s.put(r));
            written[store]++;
          }
        }
        const total = written.members + written.households + written.interactions;
        if (total) await bump(t, total);
        await recomputeFor(t, await rq(t.objectStore('members').getAllKeys()));
      });
      notify();
      return {
        members: obj.members.length,
        households: Array.isArray(obj.households) ? obj.households.length : 0,
        interactions: Array.isArray(obj.interactions) ? obj.interactions.length : 0,
        written,
        skipped: m.skipped + h.skipped + v.skipped,
      };
    },

    async wipeAll({ keepMeta = false } = {}) {
      await tx([...DATA_STORES, 'meta'], 'readwrite', async (t) => {
        for (const s of DATA_STORES) await rq(t.objectStore(s).clear());
        if (!keepMeta) {
          await rq(t.objectStore('meta').clear());
          await writeInitialMeta(t.objectStore('meta'));
        }
      });
      notify();
      return true;
    },

    async count() {
      return tx([...DATA_STORES], 'readonly', async (t) => {
        const all = await rq(t.objectStore('members').getAll());
        const deleted = all.filter((x) => x.deletedAt).length;
        return {
          members: all.length - deleted, deleted,
          households: await rq(t.objectStore('households').count()),
          interactions: await rq(t.objectStore('interactions').count()),
        };
      });
    },

    async getSettings() {
      const stored = await api.getMeta('settings');
      return { ...DEFAULT_SETTINGS, ...(stored && typeof stored === 'object' ? stored : {}) };
    },

    async setSettings(changes) {
      return tx(['meta'], 'readwrite', async (t) => {
        const meta = t.objectStore('meta');
        const stored = await rq(meta.get('settings'));
        const rec = { ...DEFAULT_SETTINGS, ...(stored && typeof stored === 'object' ? stored : {}), ...(changes || {}) };
        await rq(meta.put(rec, 'settings'));
        return rec;
      });
    },

    async getMeta(key) {
      await open();
      if (!db || st.state !== 'ready') return null;
      try {
        const v = await tx(['meta'], 'readonly', (t) => rq(t.objectStore('meta').get(String(key))));
        return v === undefined ? null : v;
      } catch {
        return null;
      }
    },

    async setMeta(key, value) {
      await tx(['meta'], 'readwrite', (t) => rq(t.objectStore('meta').put(value, String(key))));
      return true;
    },

    async markBackedUp() {
      await tx(['meta'], 'readwrite', async (t) => {
        await rq(t.objectStore('meta').put(nowIso(), 'lastBackupAt'));
        await rq(t.objectStore('meta').put(0, 'changesSinceBackup'));
      });
      return true;
    },

    // Closes the connection and the change channel (page unload, tests).
    close() {
      try { channel?.close(); } catch { /* already closed */ }
      channel = null;
      if (db) { db.onclose = null; db.close(); db = null; setStatus({ mode: 'closed', state: 'error', message: MSG.unavailable }); }
    },

    util: { norm, parsePhone, parseDateOnly, nextOccurrence, daysBetween, todayStr, localStamp, friendly, TYPES, STATUSES },
  };
  return api;
}
