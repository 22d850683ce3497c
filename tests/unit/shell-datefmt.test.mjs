import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dateCallArgs, installDateWrapper, dateText, timeText } from '../../app/shell/datefmt.js';

// 13 April 2026, 15:05 UTC (the test runner sets TZ=UTC).
const D = new Date(Date.UTC(2026, 3, 13, 15, 5, 0));
const LONG = { day: 'numeric', month: 'long', year: 'numeric' };

const state = { fmt: 'auto', deviceLang: 'en-US', hour12: true, langLocale: '' };
installDateWrapper(() => state);

function run(s, fn) {
  Object.assign(state, { fmt: 'auto', deviceLang: 'en-US', hour12: true, langLocale: '' }, s);
  return fn();
}

test('date texts drawn without a locale follow the date format', () => {
  const unwrapped = new Intl.DateTimeFormat(undefined, LONG).format(D);
  const cases = [
    // [format, device language, hour12, call, expected]
    ['us', 'en-GB', true, () => D.toLocaleDateString(undefined, LONG), 'April 13, 2026'],
    ['uk', 'en-US', true, () => D.toLocaleDateString(undefined, LONG), '13 April 2026'],
    ['uk', 'en-US', true, () => D.toLocaleDateString([], LONG), '13 April 2026'],
    ['auto', 'de-DE', true, () => D.toLocaleDateString(undefined, LONG), '13 April 2026'],
    ['auto', 'fr', false, () => D.toLocaleDateString(), '13/04/2026'],
    ['auto', 'en-US', true, () => D.toLocaleDateString(undefined, LONG), unwrapped],
    ['auto', 'EN-au', true, () => D.toLocaleDateString(undefined, LONG), unwrapped],
    ['us', 'en-GB', true, () => D.toLocaleDateString(), '4/13/2026'],
    // a call that names its locale is left alone
    ['us', 'en-GB', true, () => D.toLocaleDateString('de-DE', LONG), '13. April 2026'],
    ['uk', 'en-US', true, () => D.toLocaleString('en-US', { hour: 'numeric', minute: '2-digit' }), '3:05 PM'],
  ];
  for (const [fmt, deviceLang, hour12, call, want] of cases) {
    assert.equal(run({ fmt, deviceLang, hour12 }, call), want, `${fmt} / ${deviceLang}`);
  }
});

test('only the order of day and month changes: the hour keeps the device clock', () => {
  const cases = [
    ['uk', true, () => D.toLocaleString(), '13/04/2026, 3:05:00 pm'],
    ['uk', false, () => D.toLocaleString(), '13/04/2026, 15:05:00'],
    ['us', false, () => D.toLocaleString(), '4/13/2026, 15:05:00'],
    ['us', true, () => D.toLocaleString(undefined, { day: 'numeric', month: 'short', hour: 'numeric', minute: '2-digit' }), 'Apr 13, 3:05 PM'],
    ['uk', true, () => D.toLocaleDateString(undefined, { day: 'numeric', month: 'short', hour: 'numeric', minute: '2-digit' }), '13 Apr, 3:05 pm'],
    // the call says which clock: kept
    ['uk', true, () => D.toLocaleString(undefined, { hour: 'numeric', minute: '2-digit', hour12: false }), '15:05'],
    ['us', false, () => D.toLocaleString(undefined, { hour: 'numeric', minute: '2-digit', hourCycle: 'h12' }), '3:05 PM'],
    // no hour asked: nothing added
    ['uk', true, () => D.toLocaleString(undefined, { month: 'long', year: 'numeric' }), 'April 2026'],
  ];
  for (const [fmt, hour12, call, want] of cases) {
    assert.equal(run({ fmt, deviceLang: 'en-US', hour12 }, call).replace(/\u202f/g, ' '), want, `${fmt} h12=${hour12}`);
  }
});

test('an interface language other than English draws dates in its own locale', () => {
  assert.equal(run({ fmt: 'us', langLocale: 'fr-FR' }, () => D.toLocaleDateString(undefined, LONG)), '13 avril 2026');
  assert.equal(run({ fmt: 'uk', langLocale: 'de-DE' }, () => D.toLocaleDateString('en-US', LONG)), 'April 13, 2026');
});

test('the rule itself: which calls change and how', () => {
  const s = { fmt: 'uk', deviceLang: 'en-US', hour12: false, langLocale: '' };
  assert.equal(dateCallArgs(s, 'en-US', undefined, 'date'), null);
  assert.deepEqual(dateCallArgs(s, undefined, undefined, 'date'), ['en-GB', undefined]);
  assert.deepEqual(dateCallArgs(s, undefined, undefined, 'datetime'), ['en-GB', { hour12: false }]);
  assert.deepEqual(dateCallArgs(s, undefined, { timeStyle: 'short' }, 'date'), ['en-GB', { timeStyle: 'short', hour12: false }]);
  assert.deepEqual(dateCallArgs(s, undefined, { dateStyle: 'long' }, 'datetime'), ['en-GB', { dateStyle: 'long' }]);
  assert.equal(dateCallArgs({ ...s, fmt: 'auto' }, undefined, undefined, 'date'), null);
  // without a known device clock nothing is added
  assert.deepEqual(dateCallArgs({ ...s, hour12: undefined }, undefined, undefined, 'datetime'), ['en-GB', undefined]);
});

test('the one formatter: dates, stamps and times in each date format', () => {
  const nb = (s) => s.replace(/\u202f/g, ' ');
  const cases = [
    // [call, uk, us, automatic on an en-US device with a 12-hour clock]
    [() => dateText('2026-12-20'), '20 Dec 2026', 'Dec 20, 2026', 'Dec 20, 2026'],
    [() => dateText('--03-05'), '5 Mar', 'Mar 5', 'Mar 5'],
    [() => dateText('--02-29'), '29 Feb', 'Feb 29', 'Feb 29'],
    [() => dateText('2026-03-05T14:30'), '5 Mar 2026, 2:30 pm', 'Mar 5, 2026, 2:30 PM', 'Mar 5, 2026, 2:30 PM'],
    [() => dateText('2026-04-13', { fullMonth: true }), '13 April 2026', 'April 13, 2026', 'April 13, 2026'],
    [() => dateText('2026-04-13', { long: true }), 'Monday, 13 April 2026', 'Monday, April 13, 2026', 'Monday, April 13, 2026'],
    [() => dateText(D.getTime(), { time: true }), '13 Apr 2026, 3:05 pm', 'Apr 13, 2026, 3:05 PM', 'Apr 13, 2026, 3:05 PM'],
    [() => timeText('14:30'), '2:30 pm', '2:30 PM', '2:30 PM'],
    [() => timeText('05:41'), '5:41 am', '5:41 AM', '5:41 AM'],
    [() => timeText(D.getTime()), '3:05 pm', '3:05 PM', '3:05 PM'],
    // not a date: shown as stored
    [() => dateText('2026-02-31'), '2026-02-31', '2026-02-31', '2026-02-31'],
    [() => dateText('--02-31'), '--02-31', '--02-31', '--02-31'],
    [() => dateText('soon'), 'soon', 'soon', 'soon'],
    [() => dateText(''), '', '', ''],
    [() => timeText('25:00'), '25:00', '25:00', '25:00'],
  ];
  for (const [call, uk, us, auto] of cases) {
    for (const [fmt, want] of [['uk', uk], ['us', us], ['auto', auto]]) {
      assert.equal(nb(run({ fmt, deviceLang: 'en-US', hour12: true }, call)), want, `${fmt}: ${call}`);
    }
  }
  // the device's 24-hour clock stays in both formats
  assert.equal(run({ fmt: 'us', deviceLang: 'en-GB', hour12: false }, () => timeText('14:30')), '14:30');
});
