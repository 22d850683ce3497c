// The account session: its storage, refresh and the auth calls. Pure: storage, fetch,
// the base address and the clock come in through `env`, so Node tests drive it.
//
// The stored value is the truth: every read goes to storage, and the copy in memory
// is used only when storage cannot be read. That keeps several windows, and callers
// that overlap with a sign-out, from acting on a session that is gone.
import { callBackend } from './backend-core.js';

export const SESSION_KEY = 'qvx_session_v1';
export const NO_CONNECTION = 'No connection to the server. Check the internet and try again.';
export const TOO_MANY = 'Too many attempts. Please wait a while and try again.';
export const CALL_TIMEOUT_MS = 15000;
const FRESH_MS = 60000; // a token due sooner than this is renewed before use

const isText = (v) => typeof v === 'string' && v !== '';

// A stored or received session, or null when it lacks either token.
export function parseSession(v) {
  let s = v;
  if (typeof v === 'string') {
    try { s = JSON.parse(v); } catch { return null; }
  }
  if (!s || typeof s !== 'object' || !isText(s.accessToken) || !isText(s.refreshToken)) return null;
  const u = s.user && typeof s.user === 'object' ? s.user : {};
  return {
    accessToken: s.accessToken,
    refreshToken: s.refreshToken,
    expiresAt: typeof s.expiresAt === 'string' && s.expiresAt ? s.expiresAt : null,
    user: { id: typeof u.id === 'string' ? u.id : '', email: typeof u.email === 'string' ? u.email.toLowerCase() : '' },
  };
}

// What the rest of the page may see: never the tokens.
export function publicView(s) {
  return s ? { email: s.user.email, userId: s.user.id, expiresAt: s.expiresAt } : null;
}

export const cleanEmailInput = (e) => String(e ?? '').trim().toLowerCase();
export const cleanCode = (c) => String(c ?? '').replace(/\s+/g, '');

// The text shown for a failed call.
export function failMessage(res, fallback) {
  if (!res || res.status === 0) return NO_CONNECTION;
  const m = res.data && typeof res.data.message === 'string' ? res.data.message.trim() : '';
  if (m) return m;
  if (res.status === 429) return TOO_MANY;
  return fallback;
}

export function createAuth(env) {
  const storage = () => { try { return env.storage ? env.storage() : null; } catch { return null; } };
  const now = env.now || (() => Date.now());
  const onEnded = env.onEnded || (() => {}); // a 401 on refresh: the session ended for good
  const listeners = [];
  let mem = null;
  let refreshing = null;

  function read() {
    const ls = storage();
    if (ls) {
      try {
        mem = parseSession(ls.getItem(SESSION_KEY));
        return mem;
      } catch { /* unreadable storage: the memory copy below */ }
    }
    return mem;
  }

  function notify() {
    const view = publicView(read());
    for (const f of listeners.slice()) {
      try { f(view); } catch (e) { (env.console || console).error(e); }
    }
  }

  function store(s) {
    mem = s;
    const ls = storage();
    if (ls) {
      try {
        if (s) ls.setItem(SESSION_KEY, JSON.stringify(s));
        else ls.removeItem(SESSION_KEY);
      } catch { /* the memory copy stands in */ }
    }
    notify();
  }

  const post = (path, body, token) => callBackend(env.fetch, env.base(), path, { body, token, timeout: CALL_TIMEOUT_MS });

  function sessionFrom(json, email) {
    const s = parseSession(json);
    if (!s) return null;
    if (!s.user.email) s.user.email = email || '';
    return s;
  }

  const api = {
    base: () => env.base(),
    session: () => publicView(read()),
    signedIn: () => !!read(),
    onChange(cb) {
      if (typeof cb === 'function') listeners.push(cb);
    },
    // Another window changed or cleared the stored session.
    storageChanged() {
      mem = null;
      notify();
    },

    async sendCode(email) {
      const r = await post('auth/send-code', { email: cleanEmailInput(email) });
      if (r.ok) return { ok: true };
      return { ok: false, status: r.status, message: failMessage(r, 'Could not send the code. Please try again.') };
    },

    async verifyCode(email, code) {
      const e = cleanEmailInput(email);
      const r = await post('auth/verify-code', { email: e, code: cleanCode(code) });
      const s = r.ok ? sessionFrom(r.data, e) : null;
      if (!s) return { ok: false, status: r.status, message: failMessage(r, 'That code did not work. Ask for a new one.') };
      store(s);
      return { ok: true, session: publicView(s) };
    },

    refresh() {
      if (refreshing) return refreshing;
      const s = read();
      if (!s) return Promise.resolve(false);
      refreshing = (async () => {
        const r = await post('auth/refresh', { refreshToken: s.refreshToken });
        const cur = read();
        // Signed out or signed in anew meanwhile: this answer is stale.
        if (!cur || cur.refreshToken !== s.refreshToken) return !!cur;
        const next = r.ok ? sessionFrom(r.data, cur.user.email) : null;
        if (next) {
          store(next);
          return true;
        }
        if (r.status === 401) {
          store(null);
          try { onEnded(); } catch (e) { (env.console || console).error(e); }
        }
        return false;
      })().finally(() => { refreshing = null; });
      return refreshing;
    },

    async getAccessToken() {
      const s = read();
      if (!s) return '';
      const due = s.expiresAt ? Date.parse(s.expiresAt) : NaN;
      if (Number.isFinite(due) && due - now() > FRESH_MS) return s.accessToken;
      if (!(await api.refresh())) return '';
      const cur = read();
      return cur ? cur.accessToken : '';
    },

    async signOut() {
      const s = read();
      store(null);
      if (s) await post('auth/sign-out', {}, s.accessToken);
      return { ok: true };
    },
  };
  return api;
}
