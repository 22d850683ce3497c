import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseTypedDate, typedOrder, nearest, addMonths } from '../../app/library/events/typed-date.js';

// Today is Wednesday 15 April 2026 unless a row says otherwise; the week runs
// Monday 13 to Sunday 19. [text, day-first answer, month-first answer (when it differs)]
const WED = '2026-04-15';
const TABLE = [
  // words
  ['today', '2026-04-15'], ['Now', '2026-04-15'], ['Tomorrow', '2026-04-16'], ['tmrw', '2026-04-16'], ['tmr', '2026-04-16'],
  ['yesterday', '2026-04-14'], ['day after tomorrow', '2026-04-17'], ['the day before yesterday', '2026-04-13'],
  // year-month-day
  ['2026-5-3', '2026-05-03'], ['2027-12-31', '2027-12-31'], ['2026-02-30', ''],
  // two or three numbers
  ['3/4', '2026-04-03', '2026-03-04'], ['13/4', '2026-04-13'], ['4/13', '2026-04-13'], ['3.4.27', '2027-04-03', '2027-03-04'],
  ['25-12-2026', '2026-12-25'], ['12/25/2026', '2026-12-25'], ['31/2/2026', ''], ['13/14', ''], ['1/1', '2026-01-01'],
  ['11/12', '2025-12-11', '2025-11-12'],
  // amounts
  ['in 2 weeks', '2026-04-29'], ['in a fortnight', '2026-04-29'], ['3 days ago', '2026-04-12'], ['in one month', '2026-05-15'],
  ['two years from now', '2028-04-15'], ['in 10 days', '2026-04-25'], ['a week from today', '2026-04-22'],
  ['in 3 weeks time', '2026-05-06'], ['an hour ago', ''], ['2 weeks', ''], ['in thirteen days', ''],
  // next/last week, month, year
  ['next week', '2026-04-22'], ['last month', '2026-03-15'], ['this year', '2026-04-15'], ['upcoming week', '2026-04-15'], ['next year', '2027-04-15'],
  // weekdays
  ['sunday', '2026-04-19'], ['this wednesday', '2026-04-15'], ['wed', '2026-04-15'], ['next sunday', '2026-04-26'],
  ['last sunday', '2026-04-12'], ['last wednesday', '2026-04-08'], ['sat', '2026-04-18'], ['next saturday', '2026-04-25'],
  ['monday', '2026-04-20'], ['coming tues', '2026-04-21'], ['friday next week', '2026-04-24'], ['monday this week', '2026-04-13'],
  ['tues last week', '2026-04-07'], ['following thurs', '2026-04-23'], ['past fri', '2026-04-10'], ['previous weds', '2026-04-08'],
  ['next sunday this week', ''],
  // nth weekday of a month
  ['first sunday of may', '2026-05-03'], ['last friday of the month', '2026-04-24'], ['second tuesday in next month', '2026-05-12'],
  ['2nd sun of last month', '2026-03-08'], ['fifth monday of this month', ''], ['first monday of january', '2026-01-05'],
  ['first monday of march 2027', '2027-03-01'], ['last sat in feb', '2026-02-28'], ['third thursday of dec', '2026-12-17'],
  // day and month names
  ['dec 25', '2025-12-25'], ['May 3rd', '2026-05-03'], ['3rd of may', '2026-05-03'], ['25 december 2026', '2026-12-25'],
  ['Jan 1', '2026-01-01'], ['sept 30', '2026-09-30'], ['feb 30', ''], ['october 14th 2025', '2025-10-14'],
  // a day number alone
  ['20th', '2026-04-20'], ['15th', '2026-04-15'], ['10th', '2026-05-10'], ['31st', '2026-05-31'],
  // times, "at", "on" and "the" are dropped
  ['next saturday at 7pm', '2026-04-25'], ['sunday 10:30 am', '2026-04-19'], ['on friday', '2026-04-17'], ['Dec 25, 2026', '2026-12-25'],
  ['the 20th', '2026-04-20'], ['on the 20th @ noon', '2026-04-20'], ['3/4 18:30', '2026-04-03', '2026-03-04'],
  // nothing readable
  ['', ''], ['   ', ''], ['hello', ''], ['7pm', ''], ['someday', ''], ['the', ''], ['32nd', ''],
];

test('typed dates on a fixed Wednesday, in both date orders', () => {
  for (const [text, dmy, mdy = dmy] of TABLE) {
    assert.equal(parseTypedDate(text, WED, 'dmy'), dmy, `"${text}" day first`);
    assert.equal(parseTypedDate(text, WED, 'mdy'), mdy, `"${text}" month first`);
  }
});

test('typed dates around the turn of a week, a month and a year', () => {
  const cases = [
    // on a Sunday "sunday" is today and "last sunday" a week ago
    ['2026-04-19', 'sunday', '2026-04-19'], ['2026-04-19', 'last sunday', '2026-04-12'], ['2026-04-19', 'next sunday', '2026-04-26'],
    ['2026-04-19', 'monday this week', '2026-04-13'],
    // the nearest 25 December from 2 January is the past one
    ['2026-01-02', 'dec 25', '2025-12-25'], ['2026-12-30', 'jan 2', '2027-01-02'], ['2026-12-30', '2/1', '2027-01-02'],
    // a month keeps the day number, cut to the last day of a shorter month
    ['2026-01-31', 'in 1 month', '2026-02-28'], ['2024-02-29', 'a year ago', '2023-02-28'], ['2026-03-31', 'last month', '2026-02-28'],
    // a month name without a year: next year's when this year's is past and next year's is nearer
    ['2026-12-20', 'first sunday of january', '2027-01-03'],
    ['2026-04-30', '31st', '2026-05-31'], ['2026-05-31', '30th', '2026-06-30'],
    ['2026-02-28', '29/2', ''],
  ];
  for (const [today, text, want] of cases) assert.equal(parseTypedDate(text, today, 'dmy'), want, `"${text}" on ${today}`);
});

test('the nearest day and month skips dates that do not exist and prefers the earlier on a tie', () => {
  assert.equal(nearest(2, 29, '2027-06-01'), '2028-02-29');
  // 2 July 2024 lies 183 days from both New Year's Days
  assert.equal(nearest(1, 1, '2024-07-02'), '2024-01-01');
  assert.equal(nearest(1, 1, '2024-07-03'), '2025-01-01');
  assert.equal(addMonths('2026-11-30', 3), '2027-02-28');
  assert.equal(addMonths('2026-01-15', -13), '2024-12-15');
});

test('the day/month order follows the date format, and automatic follows an English browser', () => {
  const cases = [
    ['us', 'de-DE', false, 'mdy'], ['uk', 'en-US', true, 'dmy'],
    ['auto', 'en-US', true, 'mdy'], ['auto', 'en-GB', false, 'dmy'], ['auto', 'fr-FR', true, 'dmy'], ['auto', '', true, 'dmy'],
  ];
  for (const [fmt, lang, monthFirst, want] of cases) assert.equal(typedOrder(fmt, lang, monthFirst), want, `${fmt} ${lang}`);
});
