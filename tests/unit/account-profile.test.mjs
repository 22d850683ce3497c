import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cleanProfile, createProfile, PROFILE_KEY, KEPT_KEY, MSG } from '../../app/account/profile-core.js';
import { memoryStorage } from './account-fakes.mjs';

const NOW = Date.UTC(2026, 0, 10);

test('each profile field is cleaned to its type and limits', () => {
  const long = 'x'.repeat(300);
  const cases = [
    [{ email: '  Pastor@Example.ORG ' }, 'email', 'pastor@example.org'],
    [{ email: 'pa stor@example.org' }, 'email', ''],
    [{ email: 'pastor@example.o' }, 'email', ''],
    [{ email: 'pastor@localhost' }, 'email', ''],
    [{ email: 'a@b.org', emailVerified: true }, 'emailVerified', true],
    [{ email: '', emailVerified: true }, 'emailVerified', false],
    [{ displayName: ' Ann\u0007\n\n  Lee ' }, 'displayName', 'Ann Lee'],
    [{ displayName: long }, 'displayName', 'x'.repeat(80)],
    [{ organization: long }, 'organization', 'x'.repeat(120)],
    [{ roleOrTitle: 42 }, 'roleOrTitle', ''],
    [{ avatarDataUrl: 'data:image/png;base64,iVBORw0KGgo=' }, 'avatarDataUrl', 'data:image/png;base64,iVBORw0KGgo='],
    [{ avatarDataUrl: 'data:image/svg+xml;base64,PHN2Zz4=' }, 'avatarDataUrl', ''],
    [{ avatarDataUrl: 'data:image/png;base64,' + 'A'.repeat(60000) }, 'avatarDataUrl', ''],
    [{ profileId: 'prf_abc123' }, 'profileId', 'prf_abc123'],
  ];
  for (const [raw, field, want] of cases) assert.deepEqual(cleanProfile(raw, NOW)[field], want, JSON.stringify(raw).slice(0, 60));
  for (const bad of ['prf_ABC123', 'prf_ab', 'x_abcdef', 7]) assert.match(cleanProfile({ profileId: bad }, NOW).profileId, /^prf_[a-z0-9]{6,40}$/);
  assert.deepEqual(cleanProfile({ aws: { linked: true, syncStatus: 'weird', userSub: 'u'.repeat(90) } }, NOW).aws,
    { linked: true, provider: 'cognito', userSub: 'u'.repeat(80), lastSyncedAt: null, syncStatus: 'linked' });
  assert.equal(cleanProfile({ aws: { syncStatus: 'weird' } }, NOW).aws.syncStatus, 'local-only');
});

function setup() {
  const ls = memoryStorage();
  const events = [];
  let session = null;
  const signIns = [];
  let signInAs = null; // the address the panel signs in with; null cancels
  const auth = {
    session: () => session,
    signOut: async () => { session = null; return { ok: true }; },
  };
  const profile = createProfile({
    storage: () => ls, now: () => NOW, emit: (r) => events.push(r), auth: () => auth,
    openSignIn: async (email) => {
      signIns.push(email);
      if (!signInAs) throw new Error('cancelled');
      session = { email: signInAs, userId: 'u-' + signInAs, expiresAt: null };
      return session;
    },
  });
  return { ls, events, profile, signIns, setSession: (s) => { session = s; }, signInWith: (e) => { signInAs = e; } };
}

test('saving keeps the id, clears verification when the address changes, and refuses what cannot be used', () => {
  const { profile, events, ls } = setup();
  const id = profile.get().profileId;
  assert.equal(profile.save({ email: 'a@b.org', displayName: 'Ann' }).ok, true);
  assert.equal(profile.get().profileId, id);
  const stored = JSON.parse(ls.getItem(PROFILE_KEY));
  ls.setItem(PROFILE_KEY, JSON.stringify({ ...stored, emailVerified: true }));
  assert.equal(profile.save({ displayName: 'Ann B' }).profile.emailVerified, true);
  assert.equal(profile.save({ email: 'c@d.org' }).profile.emailVerified, false);
  assert.deepEqual(profile.save({ email: 'not an address' }), { ok: false, error: 'bad_email', message: MSG.email });
  assert.deepEqual(profile.save({ avatarDataUrl: 'javascript:1' }).message, MSG.picture);
  assert.equal(profile.get().email, 'c@d.org');
  assert.deepEqual(events, ['save', 'save', 'save']);
  ls.setItem = () => { throw new Error('QuotaExceededError'); };
  assert.deepEqual(profile.save({ displayName: 'x' }).message, MSG.storage);
});

test('kept names: A signs out, B gets a clean card, A gets the name back unless one was typed', () => {
  const { profile, ls } = setup();
  profile.save({ email: 'a@x.org', displayName: 'A' });
  profile.beforeSignOut('a@x.org');
  assert.equal(profile.get().displayName, '');
  assert.equal(profile.get().email, 'a@x.org', 'the stored address stays');
  assert.deepEqual(JSON.parse(ls.getItem(KEPT_KEY)).names, { 'a@x.org': 'A' });

  profile.sessionAppeared('b@x.org');
  assert.equal(profile.get().displayName, '');
  profile.save({ displayName: 'B' });
  profile.beforeSignOut('b@x.org');

  profile.sessionAppeared('a@x.org');
  assert.equal(profile.get().displayName, 'A');
  const kept = JSON.parse(ls.getItem(KEPT_KEY));
  assert.deepEqual([kept.email, kept.names], ['', { 'b@x.org': 'B' }]);

  profile.beforeSignOut('a@x.org');
  profile.save({ displayName: 'Typed meanwhile' });
  profile.sessionAppeared('a@x.org');
  assert.equal(profile.get().displayName, 'Typed meanwhile');
  profile.sessionAppeared('b@x.org');
  assert.equal(ls.getItem(KEPT_KEY), null, 'removed once it holds nothing');
});

test('at most 20 kept names; filing an address again moves it to the newest place', () => {
  const { profile } = setup();
  for (let i = 0; i < 22; i++) {
    profile.save({ displayName: 'N' + i });
    profile.beforeSignOut(`p${i}@x.org`);
    if (i === 5) { profile.save({ displayName: 'again' }); profile.beforeSignOut('p0@x.org'); }
  }
  const names = profile.keptGet().names;
  assert.equal(Object.keys(names).length, 20);
  assert.equal(names['p0@x.org'], 'again');
  assert.equal(names['p1@x.org'], undefined);
  assert.equal(names['p2@x.org'], undefined);
  assert.equal(names['p21@x.org'], 'N21');
});

test('linking: needs an address, signs in with the profile’s, takes the account’s when it differs', async () => {
  const { profile, signIns, signInWith, setSession } = setup();
  assert.equal((await profile.linkAwsAccount()).message, MSG.noEmail);
  profile.save({ email: 'a@x.org' });
  signInWith(null);
  const failed = await profile.linkAwsAccount();
  assert.deepEqual([failed.ok, failed.message, profile.get().aws.syncStatus], [false, MSG.linkFailed, 'error']);

  setSession({ email: 'other@x.org', userId: 'u-other', expiresAt: null });
  signInWith('b@x.org');
  const r = await profile.linkAwsAccount();
  assert.equal(r.ok, true);
  assert.deepEqual(signIns, ['a@x.org', 'a@x.org']);
  const p = profile.get();
  assert.deepEqual([p.email, p.emailVerified, p.aws.linked, p.aws.userSub, p.aws.syncStatus], ['b@x.org', true, true, 'u-b@x.org', 'linked']);

  // Already signed in with the same address: no panel.
  await profile.linkAwsAccount();
  assert.equal(signIns.length, 2);

  await profile.unlinkAwsAccount();
  const q = profile.get();
  assert.deepEqual([q.emailVerified, q.aws.linked, q.aws.userSub, q.aws.syncStatus], [false, false, null, 'local-only']);
});
