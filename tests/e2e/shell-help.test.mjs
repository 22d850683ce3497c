// The Help window, the Help & Tips panel and the guides in the real page: route steps,
// Settings sections, covered targets, typing, tips off, a hostile help pack and the
// problem-report mail.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { said } from './library-seed.mjs';
import { useGuideApp } from './guide-run.mjs';

const { page, state, reset, waitTarget } = useGuideApp();

test('"Back up your library" from the Churches window: close step, Settings step, both done by Next', async () => {
  await reset();
  await page.evaluate(() => document.getElementById('nav-churches').click());
  await page.waitForSelector('#churchesDlg[open]');
  await page.evaluate(() => window.gdStart('x-backup'));
  let s = await state();
  assert.deepEqual([s.kind, s.n], ['close', 3]);
  assert.match(await page.textContent('#gdText'), /First, close this window: tap Close\./);
  await page.click('#gdNext');
  await page.waitForFunction(() => window.gdState().kind === 'menu');
  assert.equal(await page.evaluate(() => document.getElementById('churchesDlg').open), false);
  assert.match(await page.textContent('#gdText'), /In the main menu tap Settings\./);
  await page.click('#gdNext');
  await page.waitForFunction(() => window.gdState().kind === 'step');
  // the target's section and sub-section open, and the ring comes round it
  await page.waitForFunction(() => window.gdState().ring);
  s = await state();
  assert.equal(s.sel, '#bkJson');
  assert.ok(await page.evaluate(() => document.getElementById('set-backup').open && document.getElementById('set-bk-main').open));
  const [ring, target] = await page.evaluate(() => [document.getElementById('gdRing'), document.getElementById('bkJson')].map((e) => e.getBoundingClientRect().toJSON()));
  assert.ok(Math.abs(ring.left - (target.left - 5)) <= 1 && Math.abs(ring.width - (target.width + 10)) <= 1, JSON.stringify([ring, target]));
  assert.ok(await page.evaluate(() => document.getElementById('settingsDlg').contains(document.getElementById('gdBar'))), 'the bar is inside the window, so it can be clicked');
  await page.click('#gdStopBtn');
  assert.equal(await state(), null);
  await reset();
});

test('a target in a closed sub-section of another Settings section opens it', async () => {
  await reset();
  await page.click('#nav-settings');
  await page.click('#setList [data-sec="set-backup"]');
  await page.evaluate(() => window.gdStart('x-datefmt'));
  await page.waitForFunction(() => window.gdState() && window.gdState().found);
  assert.ok(await page.evaluate(() => document.getElementById('set-appearance').open && document.getElementById('set-app-dates').open));
  await page.click('#dateChoices [data-datefmt="uk"]');
  // a choice that stays on screen leaves the last step for Done
  await page.waitForTimeout(500);
  assert.ok(await state());
  await page.click('#gdNext');
  await page.waitForFunction(() => !window.gdState());
  await page.evaluate(() => { window.cfg.datefmt = 'auto'; window.applyCfg(); });
  await reset();
});

test('a covered target: the ring points at the covering window’s close button', async () => {
  await reset();
  await page.evaluate(() => window.gdStart('h-upcoming'));
  await page.waitForFunction(() => window.gdState().found);
  // a window that is not part of the guide opens over the page
  await page.evaluate(() => { window.ask('Something else?', 'OK'); });
  await page.waitForFunction(() => window.gdState().covered === 'close', null, { timeout: 3000 });
  assert.equal(await page.evaluate(() => window.gdTarget().id), 'askNo');
  assert.match(await page.textContent('#gdText'), /^Close this window first – it is covering the next step\. Then: Tap › to look at the next month\.$/);
  await page.click('#askNo');
  await page.waitForFunction(() => window.gdState().covered === '' && window.gdTarget().id === 'calNext');
  await reset();
});

test('typing into a guided box moves on 1.7 seconds after the last key', async () => {
  await reset('sermons');
  await page.evaluate(() => window.gdStart('s-search'));
  await page.waitForFunction(() => window.gdState().found);
  await page.type('#sSearch', 'Joh', { delay: 50 });
  await page.waitForTimeout(1000);
  assert.equal((await state()).i, 0, 'still typing');
  await page.type('#sSearch', 'n');
  await page.waitForTimeout(1000);
  assert.equal((await state()).i, 0, 'a new key starts the wait again');
  await page.waitForFunction(() => window.gdState().i === 1, null, { timeout: 2000 });
  await reset();
});

test('turning tips off hides the button and the panel and stops a guide', async () => {
  await reset();
  assert.equal(await page.isVisible('#tipBtn'), true);
  await page.click('#tipBtn');
  assert.equal(await page.isVisible('#tipDock'), true);
  assert.equal(await page.isVisible('#tipBtn'), false, 'the button hides while the panel is open');
  await page.evaluate(() => window.gdStart('h-upcoming'));
  await page.evaluate(() => window.hpSetOpen(true));
  await page.click('#tipOff');
  assert.equal(await state(), null);
  assert.equal(await page.isVisible('#tipBtn'), false);
  assert.equal(await page.isVisible('#tipDock'), false);
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('gd-on')), false);
  assert.ok((await said(page)).includes('Help & Tips are off. Turn them back on in Settings › Appearance › Page tips.'));
  await reset();
});

test('the panel: context, three cards, search with route line and Take me to', async () => {
  await reset();
  await page.click('#tipBtn');
  assert.equal(await page.textContent('#tipHere'), 'Calendar');
  assert.deepEqual(await page.$$eval('#tipBody .tip-card .tip-tt', (n) => n.map((x) => x.textContent)),
    ['Add a preaching event', 'Add a Pastoral/Elder Visit', 'See what is coming up']);
  await page.fill('#tipQ', 'add a visit');
  await page.click('#tipGo');
  assert.equal(await page.textContent('#tipBody h3'), 'Results for “add a visit”');
  assert.equal(await page.textContent('#tipBody .tip-card .tip-tt'), 'Add a Pastoral/Elder Visit');
  // a hostile query is shown as text
  await page.fill('#tipQ', '<img src=x onerror="window.__x=1">church');
  await page.click('#tipGo');
  assert.equal(await page.$$eval('#tipDock img', (n) => n.length), 0);
  assert.match(await page.textContent('#tipBody h3'), /<img src=x/);
  await page.fill('#tipQ', 'back up library');
  await page.click('#tipGo');
  const card = page.locator('#tipBody .tip-card[data-guide="x-backup"]');
  assert.match(await card.locator('.tip-route').textContent(), /📍 In the main menu tap Settings\./);
  await card.locator('.tip-take').click();
  await page.waitForSelector('#settingsDlg[open]');
  await page.waitForFunction(() => document.getElementById('tipHere').textContent === 'Settings');
  assert.ok(await page.evaluate(() => document.getElementById('settingsDlg').contains(document.getElementById('tipDock'))), 'the panel moved into the window');
  // Escape clears the search first, then closes the panel
  await page.focus('#tipQ');
  await page.keyboard.press('Escape');
  assert.equal(await page.inputValue('#tipQ'), '');
  assert.equal(await page.isVisible('#tipDock'), true);
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#tipDock'), false);
  assert.equal(await page.evaluate(() => localStorage.getItem('tv_helpdock_open')), '0');
  await reset();
});

test('Take me to closes a window through its own path and stops when the user stays', async () => {
  await reset();
  // A listed window whose close button asks about unsaved changes, as the editing windows do.
  await page.evaluate(() => {
    const d = document.createElement('dialog');
    d.id = 'e2eWin';
    const x = document.createElement('button');
    x.textContent = '✕';
    x.addEventListener('click', async () => { if ((await window.askUnsaved()) !== 'stay') d.close(); });
    const done = document.createElement('button');
    done.textContent = 'Done';
    done.addEventListener('click', () => { window.__committed = true; d.close(); });
    d.append(x, done);
    document.body.append(d);
    window.helpLists.addHelpWindow('topics', { id: 'e2eWin', page: 'topics' });
    d.showModal();
  });
  await page.click('#e2eWin #tipBtn');
  await page.fill('#tipQ', 'back up library');
  await page.click('#tipGo');
  const take = page.locator('#tipBody .tip-card[data-guide="x-backup"] .tip-take');
  assert.match(await page.textContent('#tipBody .tip-card[data-guide="x-backup"] .tip-route'), /Close this window, then in the main menu tap Settings\./);
  await take.click();
  await page.waitForSelector('#unsavedDlg[open]');
  await page.click('#unsavedStay');
  await page.waitForTimeout(400);
  assert.equal(await page.evaluate(() => document.getElementById('e2eWin').open), true, 'the user stayed');
  assert.equal(await page.evaluate(() => document.getElementById('settingsDlg').open), false, 'and the route stopped');
  // A guide's close step never presses Done: Next uses the close button alone.
  await page.evaluate(() => window.gdStart('x-backup'));
  assert.equal((await state()).kind, 'close');
  await page.click('#gdNext');
  await page.waitForSelector('#unsavedDlg[open]');
  await page.click('#unsavedLeave');
  await page.waitForFunction(() => !document.getElementById('e2eWin').open);
  assert.equal(await page.evaluate(() => window.__committed), undefined);
  await page.evaluate(() => { window.gdStop(); document.getElementById('e2eWin').remove(); });
  await reset();
});

test('a hostile help pack, stored from a file, shows as text and runs nothing', async () => {
  await reset();
  const bad = '<img src=x onerror="window.__pwned=1">';
  const pack = {
    meta: { code: 'de', name: 'Deutsch', dir: 'ltr', version: 1 },
    strings: { Help: 'Hilfe' },
    help: {
      menu: [[bad, '<b>Kalender</b>', '<script>window.__pwned=2</script>']],
      status: { ready: [bad, '<i>fertig</i>'] },
      noMatch: bad,
      topics: {
        start: {
          title: bad, sub: '<b>s</b>',
          html: '<p onclick="window.__pwned=3" style="background:url(javascript:x)">Hallo <script>window.__pwned=4</script>'
            + '<a href="javascript:window.__pwned=5">js</a> <a href="#backup" onmouseover="window.__pwned=6">Sicherung</a></p>'
            + '<iframe src="javascript:window.__pwned=7"></iframe>{{menu}}{{pills}}{{go:x\" onclick=\"window.__pwned=8|weiter}}',
        },
      },
    },
  };
  await page.click('#nav-settings');
  await page.click('#setList [data-sec="set-language"]');
  if (!(await page.$eval('#set-lang-app', (d) => d.open))) await page.click('#set-lang-app > summary');
  await page.setInputFiles('#langFile', { name: 'lang-de.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(pack)) });
  await page.waitForFunction(() => document.documentElement.lang === 'de');
  await page.evaluate(() => document.getElementById('settingsDlg').close());
  await page.evaluate(() => window.hpOpen());
  await page.waitForSelector('#helpDlg[open]');
  assert.equal(await page.textContent('#hpTopicTitle'), bad);
  assert.equal(await page.$$eval('#helpDlg img, #helpDlg script, #helpDlg iframe', (n) => n.length), 0);
  assert.equal(await page.$$eval('#hpBody [onclick], #hpBody [onmouseover], #hpBody [style]', (n) => n.length), 0);
  assert.deepEqual(await page.$$eval('#hpBody a', (n) => n.map((a) => a.getAttribute('href'))), ['#backup']);
  assert.ok((await page.textContent('#hpBody .hp-menu')).includes('<script>window.__pwned=2</script>'));
  await page.hover('#hpBody a');
  await page.click('#hpBody a');
  assert.equal(await page.textContent('#hpTopicTitle'), 'Backup and Restore');
  await page.fill('#hpSearch', 'zzzz');
  assert.equal(await page.textContent('#hpEmpty'), bad);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.evaluate(() => document.getElementById('helpDlg').close());
  await page.evaluate(() => window.tvLanguages.choose('en'));
  await page.waitForFunction(() => document.documentElement.lang === 'en');
  await reset();
});

test('the Help window: numbered topics, search, links, keys and the About topic', async () => {
  await reset();
  await page.click('#nav-help');
  await page.waitForSelector('#helpDlg[open]');
  const rows = await page.$$eval('#hpList .hp-row', (n) => n.map((r) => r.textContent));
  assert.equal(rows.length, 15);
  assert.equal(rows[0], '1. Getting Started');
  assert.equal(rows[14], '15. About');
  assert.equal(await page.textContent('#hpTopicTitle'), 'Getting Started');
  assert.ok(await page.$$eval('#hpBody .hp-menu li', (n) => n.length) >= 9);
  await page.click('#hpBody a[data-go="calendar"]');
  assert.equal(await page.textContent('#hpTopicTitle'), 'Calendar');
  await page.fill('#hpSearch', 'microphone');
  assert.deepEqual(await page.$$eval('#hpList .hp-row .hp-tt', (n) => n.map((r) => r.textContent)), ['Troubleshooting', 'Security']);
  assert.equal(await page.textContent('#hpTopicTitle'), 'Troubleshooting');
  await page.focus('#hpList .hp-row');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  assert.equal(await page.textContent('#hpTopicTitle'), 'Security');
  await page.fill('#hpSearch', 'zzzz');
  assert.equal(await page.textContent('#hpEmpty'), 'No help topics match your search.');
  await page.fill('#hpSearch', '');
  await page.click('#hpList .hp-row:last-child');
  const about = await page.textContent('#hpBody');
  const version = (await page.textContent('#verLabel')).slice(1);
  assert.ok(about.includes('version ' + version), about);
  assert.ok(about.includes('4 December 2026'), about);
  assert.ok(about.includes('Release notes start with version 1.0.'), about);
  await page.click('#hpClose');
  await reset();
});

test('Report a problem opens a mail to the support address setting with CRLF lines', async () => {
  await reset();
  await page.evaluate(() => {
    window.__mail = [];
    document.addEventListener('click', (e) => {
      const a = e.target.closest && e.target.closest('a[href^="mailto:"]');
      if (a) { e.preventDefault(); window.__mail.push(a.href); }
    }, true);
  });
  await page.click('#nav-settings');
  await page.click('#setList [data-sec="set-support"]');
  if (!(await page.$eval('#set-sup-contact', (d) => d.open))) await page.click('#set-sup-contact > summary');
  await page.fill('#supAddr', 'bad address?cc=x@evil.example');
  await page.press('#supAddr', 'Enter');
  await page.locator('#supAddr').blur();
  assert.equal(await page.inputValue('#supAddr'), 'support@velquora.app');
  await page.fill('#supAddr', 'help@church.example');
  await page.locator('#supAddr').blur();
  assert.equal(await page.evaluate(() => localStorage.getItem('tv_support_address')), 'help@church.example');
  await page.evaluate(() => document.getElementById('settingsDlg').close());
  await page.click('#tipBtn');
  await page.click('#tipReport');
  const [href] = await page.evaluate(() => window.__mail);
  const url = new URL(href);
  assert.equal(url.pathname, 'help@church.example');
  const version = (await page.textContent('#verLabel')).slice(1);
  assert.equal(url.searchParams.get('subject'), 'Velquora ' + version + ' problem report');
  const body = url.searchParams.get('body');
  assert.ok(body.includes('\r\nWhat happened:\r\n\r\n\r\n'));
  assert.ok(body.endsWith('\r\nSigned in: no\r\nSystem: ' + body.split('System: ')[1]));
  assert.match(body, /App language: en$/);
  await page.evaluate(() => localStorage.removeItem('tv_support_address'));
  await reset();
});
