// The Setup wizard's rules: the stored record read field by field, Skip, the Settings
// line, when it opens by itself, the Bible choices, the samples and the summary.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  KEY, HANDLE_REF, readRecord, blankRecord, skipRecord, settingsLine, autoOpenWanted, libraryInUse, bibleChoices, keepLabel,
  SAMPLES, missingSamples, samplesIn, sampleRecord, samplesAddedMsg, samplesStatus, samplesButton, autoCount, importLine,
  folderRecord, summaryRows, stepHeader, readChurch, ROLES,
} from '../../app/shell/wizard/wizard-core.js';

test('the record is read field by field; wrong types and unreadable text give blanks', () => {
  assert.equal(KEY, 'tv_onboarding_v1');
  const full = {
    v: 1, onboardingCompleted: true, onboardingSkipped: false, userRolePreset: 'lay', defaultBibleTranslation: 'kjv',
    helpTipsVisible: false, sermonFolder: { mode: 'folder', name: 'Sermons', path: 'C:\\Sermons', handleRef: HANDLE_REF },
    homeChurchId: 'c1', sampleDataLoaded: true, completedAt: 5, skippedAt: 0, updated: 5,
  };
  assert.deepEqual(readRecord(JSON.stringify(full)), full);
  const cases = [
    ['not json {', {}],
    ['[1,2]', {}],
    ['null', {}],
    [JSON.stringify({ userRolePreset: 'boss' }), {}],
    [JSON.stringify({ onboardingCompleted: 'yes', onboardingSkipped: 1 }), {}],
    [JSON.stringify({ helpTipsVisible: 'no' }), {}],
    [JSON.stringify({ helpTipsVisible: true }), { helpTipsVisible: true }],
    [JSON.stringify({ sermonFolder: { mode: 'cloud', name: 3, path: 'D:/x', handleRef: 'indexedDB:other' } }),
      { sermonFolder: { mode: '', name: '', path: 'D:/x', handleRef: '' } }],
    [JSON.stringify({ sermonFolder: 'C:\\Sermons' }), {}],
    [JSON.stringify({ completedAt: -4, skippedAt: 'today', updated: Infinity }), {}],
    [JSON.stringify({ homeChurchId: 7, defaultBibleTranslation: ['kjv'] }), {}],
  ];
  for (const [text, diff] of cases) assert.deepEqual(readRecord(text), { ...blankRecord(), ...diff }, text);
});

test('Skip marks a never-finished setup skipped; after Finish it changes nothing', () => {
  const first = skipRecord(blankRecord(), 1000);
  assert.equal(first.changed, true);
  assert.equal(first.rec.onboardingSkipped, true);
  assert.equal(first.rec.skippedAt, 1000);
  assert.match(first.msg, /^Setup skipped\. Run it any time from Settings → Appearance → Setup wizard\.$/);
  const again = skipRecord(first.rec, 2000);
  assert.equal(again.rec.skippedAt, 2000, 'skipping again keeps it skipped, with the latest time');
  const done = { ...blankRecord(), onboardingCompleted: true, completedAt: 9 };
  const after = skipRecord(done, 3000);
  assert.equal(after.changed, false);
  assert.equal(after.rec, done);
  assert.equal(after.msg, 'Setup closed. Nothing was changed.');
});

test('the Settings line names the state, date and role', () => {
  const day = (ms) => `day${ms}`;
  const b = blankRecord();
  const cases = [
    [b, 'Setup has not been run yet.'],
    [{ ...b, onboardingCompleted: true, completedAt: 7, userRolePreset: 'regular' }, 'Setup finished on day7. Starting focus: Regular / Full-Time Minister.'],
    [{ ...b, onboardingCompleted: true }, 'Setup finished.'],
    [{ ...b, onboardingSkipped: true, skippedAt: 3 }, 'Setup was skipped on day3. You can run it whenever you like.'],
    [{ ...b, onboardingSkipped: true }, 'Setup was skipped. You can run it whenever you like.'],
    [{ ...b, onboardingCompleted: true, onboardingSkipped: true, completedAt: 8, userRolePreset: 'all' }, 'Setup finished on day8. Starting focus: All Tools.'],
  ];
  for (const [rec, want] of cases) assert.equal(settingsLine(rec, day), want);
});

test('it opens by itself once, never on a phone, never over a library in use', () => {
  const b = blankRecord();
  assert.equal(autoOpenWanted({ rec: b, phone: false }), true);
  assert.equal(autoOpenWanted({ rec: b, phone: true }), false);
  assert.equal(autoOpenWanted({ rec: { ...b, onboardingSkipped: true }, phone: false }), false);
  assert.equal(autoOpenWanted({ rec: { ...b, onboardingCompleted: true }, phone: false }), false);
  assert.equal(libraryInUse([], []), false);
  assert.equal(libraryInUse([{ id: 's1' }], []), true);
  assert.equal(libraryInUse([], [{ id: 'c1', name: 'Grace' }]), true);
  assert.equal(libraryInUse([null], [{ id: 'c1', deleted_at: 5 }]), false, 'tombstones and junk are no library');
});

test('Bible choices leave out versions still to download', () => {
  const opts = [{ id: 'bsb', label: 'Berean Standard Bible (BSB)' }, { id: 'dl:gh:x', label: '⬇ X (download)' },
    { id: 'local:af', label: 'Afrikaans' }, { id: '', label: 'blank' }, null, { id: 'dl:ao:y', label: 'Y' }];
  const got = bibleChoices(opts);
  assert.deepEqual(got.map((o) => o.id), ['bsb', 'local:af']);
  assert.equal(keepLabel('bsb', got), 'Keep current: Berean Standard Bible (BSB)');
  assert.equal(keepLabel('dl:gh:x', got), 'Keep current');
  assert.deepEqual(bibleChoices(undefined), []);
});

test('samples: only the missing ones, matched by trimmed title ignoring case', () => {
  const have = [{ id: 'a', title: '  [sample] the lord is my shepherd ' }, { id: 'b', title: 'Grace' }];
  assert.deepEqual(missingSamples(have).map((s) => s.title), ['[Sample] Faith That Moves', '[Sample] Loving Your Neighbour']);
  assert.equal(samplesIn(have), 1);
  assert.deepEqual(missingSamples(SAMPLES.map((s, i) => ({ id: 'x' + i, title: s.title }))), []);
  assert.equal(missingSamples([{ id: 'd', title: SAMPLES[0].title, deleted_at: 4 }]).length, 3, 'a deleted sermon does not count');
  const rec = sampleRecord(SAMPLES[2], { id: 'n1', now: 42, evt: { prayer_week: false } });
  assert.equal(rec.sample, true);
  assert.equal(rec.notes, 'Sample sermon added by the Setup Wizard.');
  assert.equal(rec.scripture, 'Luke 10:25-37');
  assert.equal(rec.sstat, 'revise');
  for (const k of ['cats', 'series', 'hymns', 'preached']) assert.deepEqual(rec[k], [], k);
  for (const k of ['drive', 'local', 'desc', 'storyId']) assert.equal(rec[k], '', k);
  assert.deepEqual(SAMPLES.map((s) => [s.scripture, s.sstat]), [['Psalm 23', 'ready'], ['Hebrews 11:1-6', 'progress'], ['Luke 10:25-37', 'revise']]);
});

test('sample texts follow the count', () => {
  assert.equal(samplesAddedMsg(0), 'The sample sermons are already in your library.');
  assert.equal(samplesAddedMsg(1), 'Added 1 sample sermon.');
  assert.equal(samplesAddedMsg(3), 'Added 3 sample sermons.');
  assert.equal(samplesStatus(0), '');
  assert.equal(samplesStatus(1), '✓ 1 sample sermon in your library. Find them in Sermons (titles start with “[Sample]”).');
  assert.equal(samplesStatus(2), '✓ 2 sample sermons in your library. Find them in Sermons (titles start with “[Sample]”).');
  assert.equal(samplesButton([]), '➕ Add sample sermons');
  assert.equal(samplesButton([{ title: SAMPLES[1].title }]), '➕ Add any missing samples');
});

test('the folder import: the Auto Loader result and what this setup added', () => {
  assert.equal(autoCount([{ auto: { folder: 'S', rel: 'a.docx' } }, { auto: 'x' }, { title: 'plain' }, { auto: {}, deleted_at: 1 }]), 1);
  assert.equal(importLine({ message: 'Added 2 new sermons.' }, 2), '✓ Added 2 new sermons. (2 new in this setup.)');
  assert.equal(importLine({ message: 'Nothing needed changing.' }, 0), '✓ Nothing needed changing.');
  assert.equal(importLine(null, 3), '');
  assert.deepEqual(folderRecord('folder', { name: 'Sermons', path: 'C:\\S' }, true), { mode: 'folder', name: 'Sermons', path: 'C:\\S', handleRef: HANDLE_REF });
  assert.equal(folderRecord('folder', { name: 'Sermons', path: '' }, false).handleRef, '', 'a folder the browser cannot remember has no handle');
  assert.equal(folderRecord('folder', { name: '', path: '' }, true).handleRef, '');
  assert.deepEqual(folderRecord('samples', { name: 'Sermons' }, true), { mode: 'app', name: '', path: '', handleRef: '' });
});

test('the summary: rows, their steps, and the user’s own words kept apart', () => {
  const rows = summaryRows({ role: 'lay', bibleLabel: 'KJV', tips: true, store: 'folder', folderName: 'My <b>Sermons</b>', imported: 'Added 1 new sermon.', churchName: 'Grace' });
  assert.deepEqual(rows.map(([l, , s]) => [l, s]), [['Starting focus', 1], ['Default Bible', 1], ['Help & Tips', 1], ['Sermon folder & import', 2], ['Home church', 3]]);
  assert.deepEqual(rows[3][1], [{ t: 'Folder: ' }, { t: 'My <b>Sermons</b>', user: true }, { t: ' · ' }, { t: 'Added 1 new sermon.' }]);
  assert.deepEqual(rows[4][1], [{ t: 'Grace', user: true }]);
  assert.equal(rows[0][1][0].t, 'Lay / Guest Preacher');
  const plain = summaryRows({ role: 'nobody', store: 'samples', samples: 1, phone: true });
  assert.equal(plain[0][1][0].t, 'All Tools');
  assert.equal(plain[1][1][0].t, 'Keep current');
  assert.equal(plain[2][1][0].t, 'Not available on this device');
  assert.equal(plain[3][1][0].t, 'Built-in storage with 1 sample sermon');
  assert.equal(plain[4][1][0].t, 'None');
});

test('roles, steps and the stored church', () => {
  assert.deepEqual(ROLES.map((r) => [r.key, r.start]), [['lay', 'studio'], ['regular', 'sermons'], ['all', '']]);
  for (const r of ROLES) assert.ok(r.quick.length >= 2 && r.quick.length <= 3, r.key);
  assert.equal(stepHeader(2), 'Step 2 of 4 · Sermon folder and import');
  assert.deepEqual(readChurch('{"id":"c1","name":" Grace "}'), { id: 'c1', name: 'Grace' });
  for (const bad of ['{"id":""}', '{"id":4}', 'nope', 'null', '[]']) assert.equal(readChurch(bad), null, bad);
});
