// Storing one sermon from the sermon window: topic records first, then the sermon
// into the list and through the local database, each step limited in time. A write
// refused at once or failed later puts the list back; a write that outlasts its time
// is checked against what the database holds before anything is reported, and while
// it may still land the list keeps the new record, so list and database agree however
// it ends. Pure: the page passes its operations in `deps`.

export const STEP_MS = 15000;
export const CHECK_MS = 5000;
export const REASON_TIMEOUT = 'The database did not respond (check your connection).';
export const REASON_REFUSED = 'This browser could not store the data (storage may be full or blocked).';

export class StepTimeout extends Error {
  constructor() {
    super('timed out');
    this.name = 'StepTimeout';
  }
}

// Resolves or rejects like `p`, or rejects with StepTimeout after `ms`.
export function withLimit(p, ms) {
  let t = 0;
  const limit = new Promise((_, reject) => { t = setTimeout(() => reject(new StepTimeout()), ms); });
  return Promise.race([Promise.resolve(p), limit]).finally(() => clearTimeout(t));
}

// Runs calls of `fn` one after another: a call made while another runs waits for it,
// then runs and resolves with its own outcome (a failure does not stop the next).
export function serial(fn) {
  let queue = Promise.resolve();
  return (...args) => {
    const run = queue.then(() => fn(...args));
    queue = run.catch(() => {});
    return run;
  };
}

const SYNC_FIELDS = new Set(['sync_status', 'updated_at', 'deleted_at']);

function canon(x) {
  if (Array.isArray(x)) return '[' + x.map(canon).join(',') + ']';
  if (x && typeof x === 'object') {
    return '{' + Object.keys(x).filter((k) => x[k] !== undefined).sort().map((k) => JSON.stringify(k) + ':' + canon(x[k])).join(',') + '}';
  }
  return JSON.stringify(x === undefined ? null : x);
}

// Whether the database's record is the one this save wrote (its sync fields aside).
export function sameStored(stored, written) {
  if (!stored || typeof stored !== 'object' || stored.sync_status === 'deleted') return false;
  const a = {};
  for (const k of Object.keys(stored)) if (!SYNC_FIELDS.has(k)) a[k] = stored[k];
  return canon(a) === canon(written);
}

/*
 * deps:
 *   list()            the in-memory sermons list (changed in place)
 *   ensureCat(name)   makes a topic record for a name that has none
 *   commit(run)       runs `run` (which asks for the writes and returns false when one
 *                     was refused at once) and resolves true when every write landed
 *   save()            asks the database to store the sermons list; false when refused
 *   toStored(rec)     the record as the database keeps it
 *   readStored(id)    resolves the database's record with this id (or null)
 *   reason()          the explanation of the last failed write
 *   render()          redraws the library
 *   onLate(outcome)   told when a write that outlasted its time finally ends:
 *                     {ok: true} or {ok: false, reason}
 *   stepMs, checkMs   time limits (default 15 s and 5 s)
 *
 * Resolves {ok: true} or {ok: false, reason, pending}; pending is true when the write
 * is still under way (onLate will be told).
 */
export async function storeSermon(rec, deps) {
  const stepMs = deps.stepMs ?? STEP_MS;
  const checkMs = deps.checkMs ?? CHECK_MS;
  const render = () => { try { deps.render(); } catch { /* the redraw's own fault */ } };

  try {
    for (const name of rec.cats || []) {
      await withLimit(Promise.resolve().then(() => deps.ensureCat(name)), stepMs);
    }
  } catch (e) {
    return { ok: false, reason: e instanceof StepTimeout ? REASON_TIMEOUT : deps.reason(e) };
  }

  const list = deps.list();
  const at = list.findIndex((s) => s && s.id === rec.id);
  const before = at >= 0 ? list[at] : undefined;
  if (at >= 0) list[at] = rec; else list.push(rec);

  // Only this save's change is undone; others made meanwhile stay.
  const rollBack = () => {
    const l = deps.list();
    const i = l.indexOf(rec);
    if (i < 0) return;
    if (before) l[i] = before; else l.splice(i, 1);
  };
  const landed = async () => {
    try {
      return sameStored(await withLimit(deps.readStored(rec.id), checkMs), deps.toStored(rec));
    } catch {
      return false;
    }
  };

  let refused = false;
  let done;
  try {
    done = Promise.resolve(deps.commit(() => {
      const ok = deps.save() !== false;
      refused = !ok;
      return ok;
    }));
  } catch (e) {
    done = Promise.reject(e);
  }
  done = done.catch(() => false);
  if (refused) {
    rollBack();
    render();
    return { ok: false, reason: REASON_REFUSED };
  }

  let ok;
  try {
    ok = await withLimit(done, stepMs);
  } catch {
    ok = undefined; // out of time: still under way
  }
  if (ok === true) {
    render();
    return { ok: true };
  }
  const failReason = ok === false ? deps.reason() : REASON_TIMEOUT;
  // Another write failing, or one still hanging, does not mean this record is lost.
  if (await landed()) {
    render();
    return { ok: true };
  }
  if (ok === false) {
    rollBack();
    render();
    return { ok: false, reason: failReason };
  }
  done.then(async (lateOk) => {
    if (lateOk || (await landed())) {
      deps.onLate?.({ ok: true });
      return;
    }
    const reason = deps.reason();
    rollBack();
    render();
    deps.onLate?.({ ok: false, reason });
  });
  render();
  return { ok: false, reason: REASON_TIMEOUT, pending: true };
}
