// Prints the results of the library's date logic as JSON; the model test runs it
// under far-off time zones and expects the same answers everywhere.
import { isoD, addDays, dayDiff, fmtDate } from '../../app/library/core/dates.js';
import { installDateWrapper, dateText } from '../../app/shell/datefmt.js';
import { evDays, evDayIso, evLastIso, evCovers, evPos } from '../../app/library/core/model.js';

installDateWrapper(() => ({ fmt: 'uk', deviceLang: 'en-GB', hour12: false, langLocale: '' }));

const seminar = { id: 's', date: '2026-03-06', seminar: true, endDate: '2026-03-10' };
const week = { id: 'w', date: '2026-10-30', prayer_week: true, days: '5' };
const out = {
  isoD: [isoD(new Date(2026, 2, 8, 0, 30)), isoD(new Date(2026, 10, 1, 23, 59)), isoD(new Date(2024, 1, 29, 12))],
  addDays: [addDays('2026-03-07', 1), addDays('2026-03-08', 1), addDays('2026-10-31', 2), addDays('2024-02-28', 1), addDays('2026-12-31', 1)],
  dayDiff: [dayDiff('2026-03-07', '2026-03-09'), dayDiff('2026-10-31', '2026-11-02'), dayDiff('2026-01-01', '2027-01-01')],
  seminar: [evDays(seminar), evDayIso(seminar, 2), evLastIso(seminar), evCovers(seminar, '2026-03-10'), evCovers(seminar, '2026-03-11'), evPos(seminar, '2026-03-08')],
  week: [evDays(week), evLastIso(week), evPos(week, '2026-11-01')],
  dates: [fmtDate('2026-03-28'), fmtDate(''), dateText('--02-29'), dateText('2026-03-08T00:30'), dateText('0099-03-08')],
};
process.stdout.write(JSON.stringify(out));
