// The profile on this device ("qvx_user_profile_v1"), the names kept for people who
// signed out ("qvx_signout_v1"), and the profile's link to the account. Pure: storage,
// clock, randomness, the session and the sign-in panel come in through `env`.
//
// The profile never leaves the device: it is not part of backups, exports or sync.

import { isObj } from '../shell/util.js';
export const PROFILE_KEY = 'qvx_user_profile_v1';
export const KEPT_KEY = 'qvx_signout_v1';
export const KEPT_MAX = 20;
const STATUSES = ['local-only', 'linking', 'linked', 'synced', 'syncing', 'pending', 'error'];
export const MSG = {
  storage: 'Could not save: this browser’s storage is full or blocked.',
  email: 'That email address does not look right.',
  picture: 'That picture could not be used.',
  noEmail: 'Add your email first.',
  linkFailed: 'Could not link the account.',
};


// Control characters become spaces, runs of white space one space, trimmed, cut.
export function cleanLine(v, max) {
  if (typeof v !== 'string') return '';
  // eslint-disable-next-line no-control-regex
  return v.replace(/[\u0000-\u001f\u007f-\u009f]/g, ' ').replace(/\s+/g, ' ').trim().slice(0, max).trim();
}

export function looksLikeEmail(e) {
  if (!e || /\s/.test(e)) return false;
  const at = e.lastIndexOf('@');
  if (at < 1) return false;
  const domain = e.slice(at + 1);
  const dot = domain.lastIndexOf('.');
  return dot > 0 && domain.length - dot - 1 >= 2;
}

// An address as stored: cleaned and lower case, or empty when it does not look like one.
export function cleanEmail(v) {
  const e = cleanLine(v, 254).toLowerCase();
  return looksLikeEmail(e) ? e : '';
}

const AVATAR = /^data:image\/(jpeg|png|webp);base64,[A-Za-z0-9+/]+={0,2}$/;
export const validAvatar = (v) => typeof v === 'string' && v.length <= 60000 && AVATAR.test(v);

export function newProfileId(now, random = Math.random) {
  let r = '';
  for (let i = 0; i < 6; i++) r += Math.floor(random() * 36).toString(36);
  return 'prf_' + now.toString(36) + r;
}

function cleanAws(a) {
  const o = isObj(a) ? a : {};
  const linked = o.linked === true;
  const sub = typeof o.userSub === 'string' && o.userSub ? o.userSub.slice(0, 80) : null;
  const last = typeof o.lastSyncedAt === 'string' && !Number.isNaN(Date.parse(o.lastSyncedAt)) ? o.lastSyncedAt : null;
  const status = STATUSES.includes(o.syncStatus) ? o.syncStatus : linked ? 'linked' : 'local-only';
  return { linked, provider: 'cognito', userSub: sub, lastSyncedAt: last, syncStatus: status };
}

// Every field to its type and limits; a missing or malformed id gets a new one.
export function cleanProfile(raw, now = Date.now(), random = Math.random) {
  const p = isObj(raw) ? raw : {};
  const email = cleanEmail(p.email);
  return {
    v: 1,
    profileId: typeof p.profileId === 'string' && /^prf_[a-z0-9]{6,40}$/.test(p.profileId) ? p.profileId : newProfileId(now, random),
    email,
    emailVerified: p.emailVerified === true && !!email,
    displayName: cleanLine(p.displayName, 80),
    roleOrTitle: cleanLine(p.roleOrTitle, 80),
    organization: cleanLine(p.organization, 120),
    avatarDataUrl: validAvatar(p.avatarDataUrl) ? p.avatarDataUrl : '',
    updatedAt: typeof p.updatedAt === 'string' && !Number.isNaN(Date.parse(p.updatedAt)) ? p.updatedAt : new Date(now).toISOString(),
    aws: cleanAws(p.aws),
  };
}

// Applies a patch of the fields a person may edit. Refuses, naming the reason, an
// address or picture that cannot be used, so a typing slip is never stored as empty.
export function patchProfile(profile, patch) {
  const p = { ...profile };
  const src = isObj(patch) ? patch : {};
  if ('email' in src) {
    const typed = cleanLine(src.email, 254);
    const e = cleanEmail(typed);
    if (typed && !e) return { ok: false, error: 'bad_email', message: MSG.email };
    if (e !== p.email) p.emailVerified = false;
    p.email = e;
  }
  if ('avatarDataUrl' in src) {
    const a = src.avatarDataUrl;
    if (a && !validAvatar(a)) return { ok: false, error: 'bad_picture', message: MSG.picture };
    p.avatarDataUrl = a || '';
  }
  if ('displayName' in src) p.displayName = cleanLine(src.displayName, 80);
  if ('roleOrTitle' in src) p.roleOrTitle = cleanLine(src.roleOrTitle, 80);
  if ('organization' in src) p.organization = cleanLine(src.organization, 120);
  return { ok: true, profile: p };
}

// ---- kept names ----------------------------------------------------------------

export function cleanKept(raw) {
  const o = isObj(raw) ? raw : {};
  const names = {};
  if (isObj(o.names)) {
    for (const [k, v] of Object.entries(o.names)) {
      const e = cleanEmail(k);
      const n = cleanLine(v, 80);
      if (e && n) names[e] = n;
    }
  }
  return { email: typeof o.email === 'string' ? o.email.slice(0, 254) : '', at: typeof o.at === 'string' ? o.at : '', names };
}

// Files the name in use under the address signing out; the newest entry goes last and
// the oldest go once there are more than KEPT_MAX.
export function keepName(kept, email, name, atIso) {
  const names = { ...kept.names };
  const e = cleanEmail(email);
  if (e) {
    delete names[e];
    const n = cleanLine(name, 80);
    if (n) names[e] = n;
  }
  const keys = Object.keys(names);
  for (const k of keys.slice(0, Math.max(0, keys.length - KEPT_MAX))) delete names[k];
  return { email: e || '?', at: atIso, names };
}

// A session for `email` appeared: its kept name comes out (and is handed back).
export function takeName(kept, email) {
  const e = cleanEmail(email);
  const names = { ...kept.names };
  const name = e && names[e] ? names[e] : '';
  if (e) delete names[e];
  return { kept: { ...kept, email: '', names }, name };
}

export const keptEmpty = (k) => !k.email && !Object.keys(k.names).length;

// ---- the profile store and the account link --------------------------------------

export function createProfile(env) {
  const now = env.now || (() => Date.now());
  const random = env.random || Math.random;
  const storage = () => { try { return env.storage ? env.storage() : null; } catch { return null; } };
  const emit = env.emit || (() => {});
  let mem = null;

  function readJson(key) {
    const ls = storage();
    if (!ls) return null;
    try { return JSON.parse(ls.getItem(key) || 'null'); } catch { return null; }
  }

  function get() {
    const raw = readJson(PROFILE_KEY);
    const p = cleanProfile(raw || mem, now(), random);
    mem = p;
    return { ...p, aws: { ...p.aws } };
  }

  function write(p, reason) {
    const rec = { ...p, updatedAt: new Date(now()).toISOString() };
    try {
      const ls = storage();
      if (!ls) throw new Error('no storage');
      ls.setItem(PROFILE_KEY, JSON.stringify(rec));
    } catch {
      return { ok: false, error: 'storage', message: MSG.storage };
    }
    mem = rec;
    emit(reason);
    return { ok: true, profile: { ...rec, aws: { ...rec.aws } } };
  }

  function save(patch, reason = 'save') {
    const r = patchProfile(get(), patch);
    return r.ok ? write(r.profile, reason) : r;
  }

  const setAws = (p, aws, reason) => write({ ...p, aws: cleanAws({ ...p.aws, ...aws }) }, reason);

  function keptGet() {
    return cleanKept(readJson(KEPT_KEY));
  }
  function keptPut(k) {
    const ls = storage();
    if (!ls) return;
    try {
      if (keptEmpty(k)) ls.removeItem(KEPT_KEY);
      else ls.setItem(KEPT_KEY, JSON.stringify(k));
    } catch { /* a lost kept name only costs retyping it */ }
  }

  // Just before a sign-out: file the name in use and start the next person clean.
  function beforeSignOut(email) {
    const p = get();
    keptPut(keepName(keptGet(), email || p.email, p.displayName, new Date(now()).toISOString()));
    if (p.displayName) write({ ...p, displayName: '' }, 'signout');
  }

  // A session appeared: give back that person's kept name unless one was typed since.
  function sessionAppeared(email) {
    const k = keptGet();
    const { kept, name } = takeName(k, email);
    keptPut(kept);
    const p = get();
    if (name && !p.displayName) write({ ...p, displayName: name }, 'signin');
  }

  function unlinkMarks() {
    const p = get();
    if (!p.aws.linked) return { ok: true, profile: p };
    return write({ ...p, emailVerified: false, aws: cleanAws({ linked: false, userSub: null, syncStatus: 'local-only', lastSyncedAt: null }) }, 'unlink');
  }

  // env.auth: QVXAuth; env.openSignIn(email) settles with the public view or fails.
  async function linkAwsAccount() {
    let p = get();
    if (!p.email) return { ok: false, error: 'no_email', message: MSG.noEmail };
    setAws(p, { syncStatus: 'linking' }, 'linking');
    const auth = env.auth();
    try {
      let view = auth ? auth.session() : null;
      if (!view || view.email !== p.email) {
        if (view) await auth.signOut();
        view = await env.openSignIn(p.email);
      }
      if (!view) throw new Error('no session');
      p = get();
      if (view.email && view.email !== p.email) p = { ...p, email: cleanEmail(view.email) || p.email };
      const r = write({ ...p, emailVerified: !!p.email, aws: cleanAws({ ...p.aws, linked: true, userSub: view.userId || null, syncStatus: 'linked' }) }, 'link');
      return r;
    } catch {
      setAws(get(), { syncStatus: 'error' }, 'link-error');
      return { ok: false, error: 'link_failed', message: MSG.linkFailed };
    }
  }

  async function unlinkAwsAccount() {
    const auth = env.auth();
    if (auth) await auth.signOut();
    return unlinkMarks();
  }

  return { get, save, linkAwsAccount, unlinkAwsAccount, unlinkMarks, beforeSignOut, sessionAppeared, keptGet };
}
