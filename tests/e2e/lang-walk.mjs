// A walk through the App page for the translation checks: visitAll(page, visit) opens
// the main views, windows and dialogs one after another and awaits visit(label) at
// each stop; collectTexts(page) lists what a translator has to cover there: visible
// text nodes (attr null) and the translatable attributes, leaving out scripts,
// styles, text boxes, no-script blocks and everything marked "data-nolang".
//
// The walk seeds a small library of its own (WALK_RECORDS) and one member; their texts
// are user data: a text that contains one of USER_TEXTS shows a record's own words.
// They are chosen to match no interface text.

export const ATTRS = ['placeholder', 'title', 'aria-label', 'alt', 'data-label'];

const CHURCH = { id: 'lw-c1', name: 'Walkers Chapel', place: 'Riverton', contact: 'Ruth Amos', phone: '555 0100' };
const SERMON = {
  id: 'lw-s1', title: 'Walking in the Light', desc: 'Light for the road', scripture: 'John 8:12', cats: ['Lampstands'],
  series: [], hymns: ['Lamp Unto My Feet'], notes: 'Bring a lamp', preached: [], updated: 1_780_000_000_000,
};
const STORY = { id: 'lw-k1', title: 'The Little Lamp', notes: '', link: '', cats: [] };
const MEMBER = { firstName: 'Walker', lastName: 'Amosson' };

// Every text the walk's own records put on the page.
export const USER_TEXTS = [CHURCH.name, CHURCH.place, CHURCH.contact, CHURCH.phone, SERMON.title, SERMON.desc, SERMON.scripture,
  SERMON.cats[0], SERMON.hymns[0], SERMON.notes, STORY.title, 'Walkers Lamp', 'Youth Night', 'Riverton Annex', MEMBER.firstName, MEMBER.lastName,
  'Lampstand Drive', 'Polish lamps', 'Trim wicks'];

const isoDay = (d) => d.toISOString().slice(0, 10);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

export const WALK_RECORDS = (today = new Date()) => {
  const at = (n) => isoDay(new Date(today.getTime() + n * 86_400_000));
  return {
    churches: [CHURCH],
    sermons: [SERMON],
    stories: [STORY],
    events: [
      { id: 'lw-e1', date: at(2), church_id: CHURCH.id, sermon_id: SERMON.id, story_id: STORY.id, communion: true },
      { id: 'lw-e2', date: at(3), church_id: CHURCH.id, prayer_week: true, days: 3 },
    ],
    churchEvents: [{ id: 'lw-ce1', date: at(4), title: 'Youth Night', location: 'Riverton Annex', time: '18:30' }],
  };
};

async function seedWalk(page) {
  await page.waitForFunction(() => window.loadedS === true && window.loadedC === true && window.loadedE === true);
  const data = WALK_RECORDS();
  await page.evaluate(async (d) => {
    if (!window.sermons.some((s) => s.id === d.sermons[0].id)) {
      window.churchList = [...window.churchList, ...d.churches];
      window.sermons = [...window.sermons, ...d.sermons];
      window.eventList = [...window.eventList, ...d.events];
      window.storyList = [...window.storyList, ...d.stories];
      window.lsCSave(); window.lsSave(); window.lsESave(); window.lsStSave();
      await window.LocalDB.flush();
      try {
        const key = 'tv_church_events_v1';
        const had = JSON.parse(localStorage.getItem(key) || 'null');
        if (!had) localStorage.setItem(key, JSON.stringify({ v: 1, events: d.churchEvents }));
      } catch { /* storage blocked: church events stay empty */ }
      window.render();
    }
  }, data);
  await page.evaluate(async (m) => {
    const db = window.MembersDB;
    if (!db) return;
    const had = await db.listMembers({ deleted: 'all' });
    if (!(had.items || []).some((x) => x.lastName === m.lastName)) await db.saveMember(m);
  }, MEMBER);
}

// Closes whatever the last stop left open: the prompter, pop-up bars and every dialog.
async function closeAll(page) {
  await page.keyboard.press('Escape').catch(() => {});
  await page.evaluate(() => {
    for (const d of [...document.querySelectorAll('dialog[open]')].reverse()) d.close();
    for (const p of document.querySelectorAll(':popover-open')) p.hidePopover?.();
  });
  await pause(60);
}

const click = (page, selector) => page.evaluate((s) => {
  const el = document.querySelector(s);
  if (!el) throw new Error('walk: nothing at ' + s);
  el.click();
}, selector);

const clickIf = (page, selector) => page.evaluate((s) => {
  const el = document.querySelector(s);
  if (el) el.click();
  return !!el;
}, selector);

const settle = (page, ms = 250) => page.waitForTimeout(ms);

// Clicks `button`, waits for `shown` and visits the result under `label`.
async function openStop(page, visit, button, shown, label) {
  await click(page, button);
  await page.waitForSelector(shown);
  await settle(page);
  await visit(label);
}

async function settingsStops(page, visit) {
  await openStop(page, visit, '#nav-settings', '#settingsDlg[open]', 'settings');
  const sections = await page.$$eval('#setList [data-sec]', (els) => els.map((e) => e.dataset.sec));
  for (const sec of sections) {
    await click(page, `#setList [data-sec="${sec}"]`);
    await settle(page, 150);
    const subs = await page.$$eval(`#${sec} details.set-sub`, (els) => els.map((e) => e.id).filter(Boolean));
    // Subsections share a name, so only one stays open: visit each in turn.
    for (const sub of subs) {
      await page.evaluate((id) => { document.getElementById(id).open = true; }, sub);
      await settle(page, 200);
      await visit('settings: ' + sec + ' › ' + sub);
    }
    if (!subs.length) await visit('settings: ' + sec);
  }
  await closeAll(page);
}

async function studioStops(page, visit) {
  await click(page, '#nav-studio');
  await settle(page);
  await visit('studio: picker');
  await page.evaluate((id) => window.stuOpenSermon(id), SERMON.id);
  await page.waitForSelector('#stu-ms', { state: 'visible' });
  await settle(page);
  await visit('studio: manuscript');
  const tabs = await page.$$eval('.stu-tabbar [data-tab], #stu-more-menu [data-tab]', (els) => els.map((e) => e.dataset.tab));
  for (const tab of [...new Set(tabs)]) {
    await page.evaluate((t) => {
      const b = document.querySelector(`.stu-tabbar [data-tab="${t}"]`) || document.querySelector(`#stu-more-menu [data-tab="${t}"]`);
      b.click();
    }, tab);
    await settle(page, 200);
    await page.evaluate(() => { for (const d of document.querySelectorAll('#view-studio details')) d.open = true; });
    await visit('studio: ' + tab);
  }
  await click(page, '#stu-more');
  await settle(page, 150);
  await visit('studio: more menu');
  await closeAll(page);
  await page.evaluate(() => document.querySelector('.stu-tabbar [data-tab="ms"]')?.click());
  await settle(page, 150);
  await click(page, '#pg-setup-btn');
  await settle(page, 300);
  await visit('studio: page setup');
  await click(page, '#pg-pages');
  await settle(page, 500);
  await visit('studio: pages');
  await click(page, '#pg-pages');
  await settle(page, 200);
  await click(page, '#pp-open');
  await settle(page, 400);
  await visit('studio: pulpit prompter');
  await closeAll(page);
  if (await page.evaluate(() => !!window.BiblePanel)) {
    await page.evaluate(() => window.BiblePanel.open?.());
    await settle(page, 300);
    await visit('studio: Bible panel');
    // Bible study: compare on, the notes list, the original-words pane.
    if (await clickIf(page, '#bs-cmp-btn')) {
      await settle(page, 200);
      await visit('studio: Bible compare');
      await clickIf(page, '#bs-cmp-btn');
      await clickIf(page, '#bs-list-btn');
      await settle(page, 200);
      await visit('studio: Bible notes list');
      await clickIf(page, '#bs-list-btn');
      await page.evaluate(() => window.WordStudy?.open());
      await settle(page, 200);
      await visit('studio: original words');
      await page.evaluate(() => window.WordStudy?.close());
    }
  }
}

// The To-Do List with one project and a task, its three windows, and the full
// Upcoming list on each of its tabs.
async function todoUpcomingStops(page, visit) {
  await click(page, '#nav-home');
  await page.evaluate(() => {
    if (window.projectList.some((p) => p.id === 'lw-p1')) return;
    const due = new Date(Date.now() + 86_400_000).toISOString().slice(0, 10);
    window.projectList = [...window.projectList, { id: 'lw-p1', name: 'Lampstand Drive', color: '#2f6b5a', tasks: [
      { id: 'lw-t1', title: 'Polish lamps', done: false, due, priority: 'high', assignee: 'Ruth Amos', desc: '' },
      { id: 'lw-t2', title: 'Trim wicks', done: true, due: '2020-01-01', priority: 'low', assignee: '', desc: '' },
    ] }];
    window.lsPSave();
    window.render();
  });
  await settle(page);
  await visit('to-do list');
  await openStop(page, visit, '#tdList .td-task .td-title', '#tdTaskDlg[open]', 'to-do: task window');
  await closeAll(page);
  await openStop(page, visit, '#tdList .td-edit', '#tdProjDlg[open]', 'to-do: project window');
  await closeAll(page);
  await openStop(page, visit, '#tdMailAll', '#tdMailDlg[open]', 'to-do: email summary');
  await closeAll(page);
  await page.evaluate(() => window.upOpen('a'));
  await page.waitForSelector('#upDlg[open]');
  for (const tab of await page.$$eval('#upTabs [data-tab]:not([hidden])', (els) => els.map((e) => e.dataset.tab))) {
    await click(page, '#upTab-' + tab);
    await settle(page, 150);
    await visit('upcoming list: ' + tab);
  }
  await closeAll(page);
}

async function libraryStops(page, visit) {
  await click(page, '#nav-sermons');
  await settle(page);
  await visit('sermons');
  if (await clickIf(page, '#fAdvBtn')) {
    await settle(page);
    await visit('sermons: more filters');
    await clickIf(page, '#fAdvBtn');
  }
  await openStop(page, visit, `.s-card[data-id="${SERMON.id}"] .s-title`, '#sermonDlg[open]', 'sermon window');
  const secs = await page.$$eval('#sermonDlg details[data-sec]', (els) => els.map((e) => e.dataset.sec));
  await page.evaluate(() => { for (const d of document.querySelectorAll('#sermonDlg details[data-sec]')) d.open = true; });
  if (secs.length) { await settle(page); await visit('sermon window: every section'); }
  await closeAll(page);
  for (const id of ['nav-churches', 'nav-series', 'nav-stories', 'nav-topics', 'nav-reports']) {
    await click(page, '#' + id);
    await settle(page, 350);
    await visit(id.slice(4));
    if (id === 'nav-churches' && await clickIf(page, '#chToggle') && await clickIf(page, `.ch-row[data-name="${CHURCH.name}"]`)) {
      await settle(page);
      await visit('churches: a church page');
    }
    await closeAll(page);
  }
  // Series, Stories and Topics past their first screen: a series with a planned
  // sermon and the item panel, a story in its form, the whole topic list.
  if (await page.evaluate(() => typeof window.srOpen === 'function')) {
    const had = await page.evaluate(() => (window.seriesList.find((x) => x.title === 'Walkers Lamp Series') || {}).id || '');
    await page.evaluate((id) => window.srOpen(id), had);
    if (!had) {
      await click(page, '#srNew');
      await page.fill('#srTitle', 'Walkers Lamp Series');
      await click(page, '#srMain');
      await page.waitForSelector('#srAdd');
      await click(page, '#srAdd');
      await page.fill('#srItTitle', 'Walkers Lamp Oil');
      await click(page, '#srItSave');
    }
    await page.waitForSelector('#srTable');
    await settle(page);
    await visit('series: a series with a planned sermon');
    await click(page, '#srAdd');
    await settle(page);
    await visit('series: the item panel');
    await closeAll(page);
  }
  if (await page.evaluate((id) => typeof window.openStoryWin === 'function' && window.openStoryWin(id), STORY.id)) {
    await page.evaluate(() => { for (const d of document.querySelectorAll('#stForm details')) d.open = true; });
    await settle(page);
    await visit('stories: a story in the form');
    await closeAll(page);
  }
  if (await page.evaluate(() => typeof window.openTopics === 'function')) {
    await page.evaluate(() => window.openTopics());
    await clickIf(page, '#tpToggle');
    await settle(page);
    await visit('topics: every topic');
    await closeAll(page);
  }
}

async function calendarStops(page, visit) {
  await click(page, '#nav-home');
  await settle(page);
  await visit('calendar');
  await click(page, '#calAdd');
  await settle(page);
  await visit('calendar: new event choice');
  if (await page.evaluate(() => !!document.querySelector('#evChooseDlg[open]'))) await click(page, '#evChoosePre');
  await page.waitForSelector('#eventDlg[open]');
  await settle(page);
  await visit('event window');
  await page.evaluate(() => { for (const d of document.querySelectorAll('#eventDlg details')) d.open = true; });
  await settle(page);
  await visit('event window: every part');
  // A several-day type shows its days; a visit shows its own pane.
  for (const key of ['prayer_week', 'visit']) {
    if (await clickIf(page, `#evTypes input[data-key="${key}"]`)) {
      await settle(page);
      await visit('event window: ' + key);
    }
  }
  await closeAll(page);
  await click(page, '.chip[data-ev="lw-e1"]');
  await settle(page, 350);
  await visit('event page');
  await closeAll(page);
  await page.evaluate(() => window.openDay?.(document.querySelector('.chip[data-ev="lw-e1"]')?.closest('[data-date]')?.dataset.date));
  await settle(page);
  await visit('calendar: day');
  await closeAll(page);
  await page.fill('#gsearch', 'Walk');
  await settle(page, 500);
  await visit('global search');
  await page.fill('#gsearch', '');
  await closeAll(page);
}

async function adminStops(page, visit) {
  await page.evaluate(() => window.MembersUI?.open?.());
  await settle(page, 400);
  await visit('members');
  await click(page, '#memNew');
  await settle(page);
  await visit('members: new member');
  await closeAll(page);
  await page.evaluate(() => window.MembersUI?.open?.());
  await settle(page, 400);
  await clickIf(page, '.mem-church[aria-expanded="false"]');
  await settle(page, 200);
  await visit('members: a church opened');
  if (await clickIf(page, '.mem-card')) {
    await settle(page);
    const tabs = await page.$$eval('.mem-tab', (els) => els.length);
    for (let i = 0; i < tabs; i++) {
      await page.evaluate((n) => document.querySelectorAll('.mem-tab')[n].click(), i);
      await settle(page, 200);
      await visit('members: member tab ' + (i + 1));
    }
  }
  await closeAll(page);
  for (const id of ['nav-visitreport', 'nav-churchevents', 'nav-schedulevisit']) {
    await click(page, '#' + id);
    await settle(page, 350);
    await visit(id.slice(4));
    await closeAll(page);
  }
  if (await page.evaluate(() => typeof window.churchEvents?.openForm === 'function')) {
    await page.evaluate(() => window.churchEvents.openForm(null, new Date().toISOString().slice(0, 10)));
    await page.waitForSelector('#ceDlg[open]');
    await settle(page);
    await visit('church event window');
    await closeAll(page);
  }
}

async function accountStops(page, visit) {
  await click(page, '#nav-community');
  await settle(page, 600);
  await visit('community');
  if (await clickIf(page, '#view-community .cm-row')) {
    await settle(page);
    await visit('community: preview');
  }
  await closeAll(page);
  await openStop(page, visit, '#nav-profile', '#profileDlg[open]', 'profile');
  const cards = await page.$$eval('#profileDlg .pf-item[data-card]', (els) => els.map((e) => e.dataset.card));
  for (const card of cards) {
    await click(page, `#profileDlg .pf-item[data-card="${card}"]`);
    await settle(page);
    await visit('profile: ' + card);
  }
  await closeAll(page);
}

async function windowStops(page, visit) {
  await page.evaluate(() => window.openTerms?.());
  if (!(await page.evaluate(() => !!document.querySelector('#termsDlg[open]')))) {
    await click(page, '#nav-settings');
    await page.evaluate(() => { const s = document.getElementById('set-terms') || document.querySelector('[id^="set-"][id*="terms"]'); if (s) s.open = true; });
    await clickIf(page, '#trcRead');
  }
  await settle(page);
  await visit('terms');
  await closeAll(page);
  for (const [sub, button, label] of [['set-mem-pin', '#pinSet', 'Members PIN'], ['set-notify-weekly', '#ntWeekNow', 'weekly confirmation']]) {
    await click(page, '#nav-settings');
    await page.evaluate((id) => { const d = document.getElementById(id); d.closest('.set-sec').open = true; d.open = true; }, sub);
    await settle(page, 150);
    await click(page, button);
    await settle(page);
    await visit(label);
    await closeAll(page);
  }
  await click(page, '#nav-settings');
  await page.evaluate(() => { for (const d of document.querySelectorAll('#settingsDlg details')) d.open = true; });
  if (await clickIf(page, '#delAll')) {
    await settle(page);
    await visit('delete all records');
    // On to the last check, where the word DELETE must be typed: nothing is erased.
    if (await clickIf(page, '#askDlg[open] #askYes')) {
      await page.waitForSelector('#deleteAllDlg[open]');
      await settle(page);
      await visit('delete all records: last check');
    }
  }
  await closeAll(page);
}

// The setup wizard: each step, and step 2 with each of its choices open.
async function wizardStops(page, visit) {
  await page.evaluate(() => window.setupWizard.open({ step: 1 }));
  await page.waitForSelector('#wizDlg[open]');
  for (let step = 1; step <= 4; step++) {
    if (step > 1) await page.evaluate((n) => window.setupWizard.open({ step: n }), step);
    await settle(page);
    await visit('setup wizard: step ' + step);
    if (step !== 2) continue;
    for (const choice of ['folder', 'samples']) {
      await click(page, '#wizStore-' + choice);
      await settle(page);
      await visit('setup wizard: step 2, ' + choice);
    }
  }
  await closeAll(page);
}

// The Library page, the Bible studies window with a study's steps, the editor, and
// Bible Mode with both side panels and the teaching note open.
async function studiesStops(page, visit) {
  if (!(await page.evaluate(() => typeof window.LibraryPage?.openStudies === 'function'))) return;
  await page.evaluate(() => window.showView('library'));
  await settle(page);
  await visit('library page');
  await openStop(page, visit, '#lp-tile-studies', '#bsDlg[open]', 'bible studies');
  await click(page, '#bsDlg .bs-card[data-id="pre-04"] .bs-steps-btn');
  await settle(page);
  await visit('bible studies: steps');
  await page.fill('#bsQ', 'no-such-study-at-all');
  await settle(page, 400);
  await visit('bible studies: no match');
  await openStop(page, visit, '#bsNew', '#bsEd[open]', 'study editor');
  await closeAll(page);
  await page.evaluate(() => window.LibraryPage.openStudy('pre-04', 0));
  await page.waitForSelector('#bm:not([hidden])');
  for (const b of ['#bm-cmp-btn', '#bm-cm-btn']) {
    if ((await page.getAttribute(b, 'aria-pressed')) !== 'true') await click(page, b);
  }
  await click(page, '#bm-covered');
  await click(page, '#bm-note-btn');
  await settle(page, 600);
  await visit('bible mode');
  await page.evaluate(() => window.showView('home'));
  await settle(page);
}

// ---- Help window, Help & Tips panel and guides ----
async function helpStops(page, visit) {
  await click(page, '#nav-help');
  await page.waitForSelector('#helpDlg[open]');
  await settle(page);
  await visit('help window');
  await click(page, '#hpList .hp-row:last-child');
  await settle(page);
  await visit('help window: about');
  await page.fill('#hpSearch', 'zzzz');
  await settle(page);
  await visit('help window: no match');
  await closeAll(page);
  await page.evaluate(() => window.hpSetOpen(true));
  await page.evaluate(() => document.querySelector('#tipBody .tip-card-head')?.click());
  await settle(page);
  await visit('help & tips');
  await page.fill('#tipQ', 'add a visit');
  await click(page, '#tipGo');
  await settle(page);
  await visit('help & tips: search');
  await page.fill('#tipQ', 'zzzz');
  await click(page, '#tipGo');
  await settle(page);
  await visit('help & tips: nothing matched');
  await click(page, '#tipClear');
  await page.evaluate(() => { window.hpSetOpen(false); window.gdStart('x-backup'); });
  await settle(page, 400);
  await visit('guide: route step');
  await page.evaluate(() => window.gdStop());
  await page.evaluate(() => window.gdStart('h-upcoming'));
  await page.waitForFunction(() => window.gdState()?.found);
  await settle(page, 400);
  await visit('guide: a step');
  await page.evaluate(() => window.gdStop());
  await closeAll(page);
}
// ---- end of Help stops ----

// Opens each stop in turn and awaits visit(label) there; the page is left on the calendar.
export async function visitAll(page, visit) {
  await page.waitForSelector('#nav.grouped');
  await seedWalk(page);
  await closeAll(page);
  await calendarStops(page, visit);
  await todoUpcomingStops(page, visit);
  await libraryStops(page, visit);
  await studioStops(page, visit);
  await studiesStops(page, visit);
  await adminStops(page, visit);
  await accountStops(page, visit);
  await settingsStops(page, visit);
  await helpStops(page, visit);
  await windowStops(page, visit);
  await wizardStops(page, visit);
  await click(page, '#nav-home');
  await settle(page);
}

// The texts a translator must cover on the page as it is now: [{ text, attr }], attr
// null for a text node, else the attribute's name. Only what is rendered counts,
// except menu labels (data-label), which show when their bar opens.
export function collectTexts(page) {
  return page.evaluate((attrs) => {
    const SKIP = new Set(['SCRIPT', 'STYLE', 'TEXTAREA', 'NOSCRIPT', 'TEMPLATE']);
    const out = [];
    const seen = new Set();
    const add = (text, attr) => {
      if (!/\p{L}/u.test(text)) return;
      const k = (attr || '') + '\u0000' + text;
      if (seen.has(k)) return;
      seen.add(k);
      out.push({ text, attr });
    };
    const shown = (el) => {
      const host = el.closest('option, optgroup') ? el.closest('select') || el : el;
      return typeof host.checkVisibility === 'function' ? host.checkVisibility() : host.getClientRects().length > 0;
    };
    const walk = (el) => {
      if (SKIP.has(el.tagName) || el.hasAttribute('data-nolang') || el.isContentEditable) return;
      const visible = shown(el);
      for (const a of attrs) {
        const v = el.getAttribute(a);
        if (v && (visible || a === 'data-label')) add(v, a);
      }
      for (const n of el.childNodes) {
        if (n.nodeType === 1) walk(n);
        else if (n.nodeType === 3 && visible && n.nodeValue.trim()) add(n.nodeValue, null);
      }
    };
    walk(document.body);
    return out;
  }, ATTRS);
}
