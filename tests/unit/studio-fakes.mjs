// Stand-ins for the Studio's tests: a clock with manual timers, a studio store in
// memory, the library's sermon list and save, and the shell's say and ask.
import { createEngine } from '../../app/studio/core/engine.js';

export const tick = () => new Promise((r) => setImmediate(r));
export async function settle(n = 5) {
  for (let i = 0; i < n; i++) await tick();
}

export function fakeClock(start = Date.UTC(2026, 2, 1, 12)) {
  let now = start;
  let seq = 0;
  const timers = new Map();
  return {
    now: () => now,
    setTimeout(f, ms) {
      const id = ++seq;
      timers.set(id, { at: now + ms, f });
      return id;
    },
    clearTimeout(id) { timers.delete(id); },
    pending: () => timers.size,
    // Runs every timer due within ms, in time order, letting promises settle between.
    async advance(ms) {
      const end = now + ms;
      for (;;) {
        await settle();
        let next = null;
        for (const [id, t] of timers) if (t.at <= end && (!next || t.at < next[1].at)) next = [id, t];
        if (!next) break;
        timers.delete(next[0]);
        now = next[1].at;
        next[1].f();
      }
      now = end;
      await settle();
    },
  };
}

export function fakeStore({ inUse = true } = {}) {
  const map = new Map();
  const s = {
    map,
    puts: [],
    failPut: null, // an Error to reject puts with, or 'hang'
    failRead: null,
    ready: async () => inUse,
    inUse: () => inUse,
    state: () => (inUse ? 'ok' : 'none'),
    async get(id) {
      if (s.failRead) throw s.failRead;
      const e = map.get(id);
      return e ? structuredClone(e) : null;
    },
    put(entry) {
      if (s.failPut === 'hang') return new Promise(() => {});
      if (s.failPut) return Promise.reject(s.failPut);
      s.puts.push(structuredClone(entry));
      map.set(entry.id, structuredClone(entry));
      return Promise.resolve();
    },
    async del(id) { map.delete(id); },
    async all() {
      if (s.failRead) throw s.failRead;
      return [...map.values()].map((e) => structuredClone(e));
    },
    async keys() {
      if (s.failRead) throw s.failRead;
      return [...map.keys()];
    },
    async clear() { map.clear(); },
  };
  return s;
}

export function fakeLib(sermons = []) {
  const lib = {
    sermons,
    saves: [], // the list as each save wrote it
    answer: true, // what save() resolves with; an Error makes it throw
    renders: 0,
    isLoaded: true,
    ids: 0,
    list: () => lib.sermons,
    find: (id) => lib.sermons.find((s) => s && s.id === id) || null,
    loaded: () => lib.isLoaded,
    async save() {
      if (lib.answer instanceof Error) throw lib.answer;
      if (lib.answer) lib.saves.push(structuredClone(lib.sermons));
      return lib.answer;
    },
    render() { lib.renders++; },
    uid: () => `new-${++lib.ids}`,
    evDefaults: () => ({ prayer_week: false }),
    failText: (e) => (e && e.message ? `Something went wrong (${e.message}).` : 'Something went wrong.'),
  };
  return lib;
}

export function fakeShell(answers = []) {
  const sh = {
    said: [],
    asked: [],
    say(m) { sh.said.push(m); },
    async ask(q, label) {
      sh.asked.push([q, label]);
      return answers.length ? answers.shift() : false;
    },
    view: () => 'studio',
    isPhone: () => false,
  };
  return sh;
}

// An engine over the fakes, with an editor that is a plain string.
export function rig({ sermons = [], inUse = true, answers = [] } = {}) {
  const clock = fakeClock();
  const store = fakeStore({ inUse });
  const lib = fakeLib(sermons);
  const shell = fakeShell(answers);
  let rev = 0;
  const editor = { html: '' };
  const engine = createEngine({
    store, lib, shell, clock,
    msEmpty: (ms) => !ms.replace(/<[^>]*>/g, '').trim(),
    readEditor: () => editor.html,
    bumpRev: () => { rev++; },
    fmt: { time: () => '10:05', dateTime: (ms) => `T${ms}` },
    today: () => '2026-03-01',
  });
  engine.on('open', () => { editor.html = engine.S.rec.ms; });
  const typeMs = (html) => {
    editor.html = html;
    engine.msEdit();
  };
  return { clock, store, lib, shell, engine, editor, typeMs, rev: () => rev };
}
