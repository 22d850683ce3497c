// The Setup wizard's rules: its stored record, the roles, the sample sermons, the
// Bible choices and the texts of each step. No page access, so Node tests import it.
import { isObj } from '../util.js';

export const KEY = 'tv_onboarding_v1';
export const CHURCH_KEY = 'tv_mem_church';
export const BIBLE_KEY = 'tv_bible_ver';
// Where the Auto Loader keeps the folder it remembers.
export const HANDLE_REF = 'indexedDB:tv_autoloader/handles/dir';
export const SAY_MS = 6000;

export const ROLES = Object.freeze([
  Object.freeze({
    key: 'lay', label: 'Lay / Guest Preacher', start: 'studio',
    blurb: 'Write or open a sermon quickly. Points you to the Writing Studio first.',
    quick: Object.freeze([
      'Open the Writing Studio to start a new sermon or open one you have.',
      'Read the Bible beside your manuscript with the Bible button on the Manuscript tab.',
      'Press 💡 Help at the bottom right whenever you are unsure what to do next.',
    ]),
  }),
  Object.freeze({
    key: 'regular', label: 'Regular / Full-Time Minister', start: 'sermons',
    blurb: 'Plan your preaching year. Points you to Sermons, with the Calendar, Series and Churches close by.',
    quick: Object.freeze([
      'Keep every sermon once in Sermons, then plan where you preach it on the Calendar.',
      'Group sermons into Series and keep your Churches with their contacts.',
      'Back up your library now and then under Settings → Backup & data.',
    ]),
  }),
  Object.freeze({
    key: 'all', label: 'All Tools', start: '',
    blurb: 'No preset focus. Everything is equally available.',
    quick: Object.freeze([
      'Every page is in the main menu.',
      'Press 💡 Help at the bottom right to see the three most important things on each page.',
    ]),
  }),
]);

export const roleOf = (key) => ROLES.find((r) => r.key === key) || null;

export const STEPS = Object.freeze(['Role, Bible and help', 'Sermon folder and import', 'Home church (optional)', 'Summary and launch']);

export const stepHeader = (n) => `Step ${n} of ${STEPS.length} · ${STEPS[n - 1]}`;

// ---- the record -----------------------------------------------------------------------

export function blankRecord() {
  return {
    v: 1,
    onboardingCompleted: false,
    onboardingSkipped: false,
    userRolePreset: '',
    defaultBibleTranslation: '',
    helpTipsVisible: null,
    sermonFolder: { mode: '', name: '', path: '', handleRef: '' },
    homeChurchId: '',
    sampleDataLoaded: false,
    completedAt: 0,
    skippedAt: 0,
    updated: 0,
  };
}

const text = (v, max = 1000) => (typeof v === 'string' ? v.slice(0, max) : '');
const time = (v) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);

// The stored text, field by field: a field of the wrong type keeps its blank value.
export function readRecord(stored) {
  const out = blankRecord();
  let got = null;
  try { got = JSON.parse(stored); } catch { got = null; }
  if (!isObj(got)) return out;
  if (typeof got.onboardingCompleted === 'boolean') out.onboardingCompleted = got.onboardingCompleted;
  if (typeof got.onboardingSkipped === 'boolean') out.onboardingSkipped = got.onboardingSkipped;
  if (roleOf(got.userRolePreset)) out.userRolePreset = got.userRolePreset;
  out.defaultBibleTranslation = text(got.defaultBibleTranslation, 200);
  if (typeof got.helpTipsVisible === 'boolean') out.helpTipsVisible = got.helpTipsVisible;
  if (isObj(got.sermonFolder)) {
    const f = got.sermonFolder;
    out.sermonFolder = {
      mode: ['folder', 'app'].includes(f.mode) ? f.mode : '',
      name: text(f.name, 300),
      path: text(f.path, 1000),
      handleRef: f.handleRef === HANDLE_REF ? HANDLE_REF : '',
    };
  }
  out.homeChurchId = text(got.homeChurchId, 200);
  if (typeof got.sampleDataLoaded === 'boolean') out.sampleDataLoaded = got.sampleDataLoaded;
  out.completedAt = time(got.completedAt);
  out.skippedAt = time(got.skippedAt);
  out.updated = time(got.updated);
  return out;
}

export const isSettled = (rec) => !!rec && (rec.onboardingCompleted || rec.onboardingSkipped);

// The stored Local church {id, name}, or null.
export function readChurch(stored) {
  let v = null;
  try { v = JSON.parse(stored); } catch { return null; }
  if (!isObj(v) || typeof v.id !== 'string' || !v.id) return null;
  return { id: v.id, name: typeof v.name === 'string' ? v.name.trim() : '' };
}

// Skip: the first time it marks the record skipped; after a Finish nothing changes.
export function skipRecord(rec, now) {
  if (rec.onboardingCompleted) return { rec, changed: false, msg: 'Setup closed. Nothing was changed.' };
  return {
    rec: { ...rec, onboardingSkipped: true, skippedAt: now, updated: now },
    changed: true,
    msg: 'Setup skipped. Run it any time from Settings → Appearance → Setup wizard.',
  };
}

// The Settings line; `day` writes a time as a date.
export function settingsLine(rec, day) {
  if (rec.onboardingCompleted) {
    const role = roleOf(rec.userRolePreset);
    return 'Setup finished' + (rec.completedAt ? ' on ' + day(rec.completedAt) : '') + '.'
      + (role ? ' Starting focus: ' + role.label + '.' : '');
  }
  if (rec.onboardingSkipped) return 'Setup was skipped' + (rec.skippedAt ? ' on ' + day(rec.skippedAt) : '') + '. You can run it whenever you like.';
  return 'Setup has not been run yet.';
}

// ---- opening by itself -------------------------------------------------------------------

// Once per installation, never on a phone.
export const autoOpenWanted = ({ rec, phone }) => !phone && !isSettled(rec);

// A library with any sermon or church is someone's library already.
export const libraryInUse = (sermons, churches) => (Array.isArray(sermons) && sermons.some(isObj))
  || (Array.isArray(churches) && churches.some((c) => isObj(c) && !c.deleted_at && !c._deleted));

// ---- the Bible -------------------------------------------------------------------------

// The Bible panel's versions that are ready to read (not the ones still to download).
export function bibleChoices(opts) {
  return (Array.isArray(opts) ? opts : [])
    .filter((o) => isObj(o) && typeof o.id === 'string' && o.id && !o.id.startsWith('dl:'))
    .map((o) => ({ id: o.id, label: typeof o.label === 'string' && o.label ? o.label : o.id }));
}

export function keepLabel(current, choices) {
  const c = choices.find((o) => o.id === current);
  return c ? `Keep current: ${c.label}` : 'Keep current';
}

// ---- sample sermons ------------------------------------------------------------------------

export const SAMPLE_NOTE = 'Sample sermon added by the Setup Wizard.';
export const SAMPLES = Object.freeze([
  Object.freeze({ title: '[Sample] The Lord Is My Shepherd', scripture: 'Psalm 23', sstat: 'ready' }),
  Object.freeze({ title: '[Sample] Faith That Moves', scripture: 'Hebrews 11:1-6', sstat: 'progress' }),
  Object.freeze({ title: '[Sample] Loving Your Neighbour', scripture: 'Luke 10:25-37', sstat: 'revise' }),
]);

const titleKey = (t) => String(t ?? '').trim().toLowerCase();

const sampleTitles = new Set(SAMPLES.map((s) => titleKey(s.title)));
const liveSermons = (list) => (Array.isArray(list) ? list : []).filter((s) => isObj(s) && !s.deleted_at && !s._deleted);

export function missingSamples(sermons) {
  const have = new Set(liveSermons(sermons).map((s) => titleKey(s.title)));
  return SAMPLES.filter((s) => !have.has(titleKey(s.title)));
}

export const samplesIn = (sermons) => liveSermons(sermons).filter((s) => sampleTitles.has(titleKey(s.title))).length;

// A library sermon with empty lists and links; `evt` the library's default event flags.
export function sampleRecord(sample, { id, now, evt = {} }) {
  return {
    id, title: sample.title, desc: '', cats: [], series: [], scripture: sample.scripture,
    storyId: '', kidsTitle: '', kidsNotes: '', hymns: [], notes: SAMPLE_NOTE, reflections: '',
    sstat: sample.sstat, preached: [], _raw: [], drive: '', local: '', evt: { ...evt },
    sample: true, updated: now,
  };
}

export const samplesButton = (sermons) => (samplesIn(sermons) ? '➕ Add any missing samples' : '➕ Add sample sermons');

export const samplesAddedMsg = (n) => (n ? `Added ${n} sample ${n === 1 ? 'sermon' : 'sermons'}.` : 'The sample sermons are already in your library.');

export const SAMPLES_FAILED = 'The sample sermons could not be saved on this device.';

export const samplesStatus = (n) => (n
  ? `✓ ${n} sample sermon${n === 1 ? '' : 's'} in your library. Find them in Sermons (titles start with “[Sample]”).`
  : '');

// ---- the folder --------------------------------------------------------------------------

// Sermons the Auto Loader made: their growth while the wizard is open is what it added.
export const autoCount = (sermons) => liveSermons(sermons).filter((s) => isObj(s.auto)).length;

export function importLine(result, added) {
  const msg = String(result && result.message ? result.message : '').trim();
  if (!msg) return '';
  return added ? `✓ ${msg} (${added} new in this setup.)` : `✓ ${msg}`;
}

// The folder record for the setup record.
export function folderRecord(choice, cfg, remembers) {
  if (choice !== 'folder') return { mode: 'app', name: '', path: '', handleRef: '' };
  const name = cfg && typeof cfg.name === 'string' ? cfg.name : '';
  return {
    mode: 'folder', name, path: cfg && typeof cfg.path === 'string' ? cfg.path : '',
    handleRef: name && remembers ? HANDLE_REF : '',
  };
}

// ---- the summary -------------------------------------------------------------------------

// Rows [label, parts, step]: parts are {t} for our texts and {t, user: true} for the
// user's own words (a folder or church name), which are never translated.
export function summaryRows(s) {
  const role = roleOf(s.role) || roleOf('all');
  const one = (t) => [{ t }];
  let store = one('Built-in storage');
  if (s.store === 'folder') {
    store = s.folderName ? [{ t: 'Folder: ' }, { t: s.folderName, user: true }] : one('No folder chosen yet.');
    if (s.imported) store.push({ t: ' · ' }, { t: s.imported });
  } else if (s.store === 'samples') {
    store = one(s.samples ? `Built-in storage with ${s.samples} sample ${s.samples === 1 ? 'sermon' : 'sermons'}` : 'Built-in storage, no samples added');
  }
  return [
    ['Starting focus', one(role.label), 1],
    ['Default Bible', s.bibleLabel ? [{ t: s.bibleLabel, user: true }] : one('Keep current'), 1],
    ['Help & Tips', one(s.phone ? 'Not available on this device' : (s.tips ? 'Shown' : 'Hidden')), 1],
    ['Sermon folder & import', store, 2],
    ['Home church', s.churchName ? [{ t: s.churchName, user: true }] : one('None'), 3],
  ];
}
