// A small library that shows every kind of screen with real content: long church
// and sermon titles in this month's calendar, a preached history, a visit.
import { seed } from './library-seed.mjs';

const pad = (n) => String(n).padStart(2, '0');
export function monthDay(day, d = new Date()) {
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(day)}`;
}

export function tourLibrary() {
  return {
    churches: [
      { id: 'c1', name: 'Grace Chapel of the Hills', place: 'Hill Town' },
      { id: 'c2', name: 'Community Church of Hope', place: 'Riverside' },
    ],
    sermons: [
      { id: 's1', title: 'For God So Loved the World', scripture: 'John 3:16', desc: 'Love that gives', updated: 1_765_000_000_000, preached: [] },
      { id: 's2', title: 'The Good Shepherd Knows His Sheep', scripture: 'John 10:1-18', desc: '', updated: 1_765_000_100_000, preached: [] },
      { id: 's3', title: 'Hope in the Night', scripture: 'Psalm 130', desc: '', updated: 1_765_000_200_000, preached: [] },
    ],
    events: [
      { id: 'e1', date: monthDay(6), church_id: 'c1', sermon_id: 's1' },
      { id: 'e2', date: monthDay(13), church_id: 'c2', sermon_id: 's2' },
      { id: 'e3', date: monthDay(13), church_id: 'c1', sermon_id: 's3', communion: true },
      { id: 'e4', date: monthDay(20), church_id: 'c2', sermon_id: 's1', time: '14:30' },
      { id: 'e5', date: monthDay(22), visit: true, visit_info: { who: 'Ann Lee', address: '', contact: '', reason: 'Hospital' } },
    ],
  };
}

export const seedTour = (page) => seed(page, tourLibrary());

// Two members of one church, one with a visit (at 14:30) and a due follow-up.
export async function seedMembers(page) {
  await page.waitForFunction(() => window.MembersDB && window.loadedC === true);
  await page.evaluate(async ([visitDay, fuDay]) => {
    const db = window.MembersDB;
    const a = await db.saveMember({ firstName: 'Ann', lastName: 'Lee', churchId: 'c1', churchName: 'Grace Chapel of the Hills', birthday: '--03-05', phones: [{ type: 'mobile', number: '0912 345 678', primary: true }] });
    await db.saveMember({ firstName: 'Bo', lastName: 'Lee', churchId: 'c1', churchName: 'Grace Chapel of the Hills' });
    const id = (a.record || a).id;
    await db.addInteraction({ memberId: id, type: 'home visit', dateTime: visitDay + 'T14:30', followUp: { date: fuDay, text: 'Call back' } });
  }, [monthDay(2), monthDay(1)]);
}
