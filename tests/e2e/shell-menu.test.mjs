import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useShellApp } from './shell-app.mjs';

const page = useShellApp();

const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
const rect = (sel) => page.$eval(sel, (el) => el.getBoundingClientRect().toJSON());
// A bar's place as laid out (its opening animation scales it for a moment).
const barRect = (key) => page.$eval('#navbar-' + key, (el) => {
  const left = parseFloat(el.style.left);
  const top = parseFloat(el.style.top);
  return { left, top, width: el.offsetWidth, height: el.offsetHeight, right: left + el.offsetWidth, bottom: top + el.offsetHeight };
});
const isOn = (sel) => page.$eval(sel, (el) => el.classList.contains('on'));
const barOpen = (key) => page.$eval('#navbar-' + key, (el) => !el.hidden);
const focusedId = () => page.evaluate(() => document.activeElement && document.activeElement.id);

test('views switch with their hooks in order, even when a hook fails', async () => {
  await page.evaluate(() => {
    window.calls = [];
    for (const h of ['stuEnter', 'stuLeave', 'rptEnter', 'rptLeave', 'admEnter', 'libEnter', 'cmEnter', 'tipSync', 'fitCal']) {
      window[h] = () => window.calls.push(`${h}@${window.view}${document.getElementById('view-home').hidden ? '' : '+home'}`);
    }
    document.body.style.minHeight = '4000px';
  });
  const steps = [
    ['studio', ['stuEnter@studio', 'tipSync@studio', 'fitCal@studio']],
    // the Studio's leave hook runs while the Studio still shows, before the Calendar does
    ['home', ['stuLeave@studio', 'tipSync@home+home', 'fitCal@home+home']],
    ['reports', ['rptEnter@reports', 'tipSync@reports', 'fitCal@reports']],
    ['reports', ['rptEnter@reports', 'tipSync@reports', 'fitCal@reports']],
    ['studio', ['rptLeave@reports', 'stuEnter@studio', 'tipSync@studio', 'fitCal@studio']],
    ['admin', ['stuLeave@studio', 'admEnter@admin', 'tipSync@admin', 'fitCal@admin']],
    ['library', ['libEnter@library', 'tipSync@library', 'fitCal@library']],
    ['community', ['cmEnter@community', 'tipSync@community', 'fitCal@community']],
    ['sermons', ['tipSync@sermons', 'fitCal@sermons']],
  ];
  for (const [name, want] of steps) {
    const got = await page.evaluate((n) => {
      window.scrollTo(0, 900);
      window.calls = [];
      window.showView(n);
      const shown = [...document.querySelectorAll('#main > .view')].filter((s) => !s.hidden).map((s) => s.id);
      return { calls: window.calls, shown, scrollY: window.scrollY, appbar: !document.getElementById('appbar').hidden, view: window.view };
    }, name);
    assert.deepEqual(got.calls, want, name);
    assert.deepEqual(got.shown, ['view-' + name]);
    assert.equal(got.scrollY, 0, 'scrolled to the top for ' + name);
    assert.equal(got.appbar, name === 'home', 'app bar only on the Calendar');
    assert.equal(got.view, name);
  }
  // A failing enter hook does not stop the switch or the hooks after it.
  const got = await page.evaluate(() => {
    window.calls = [];
    window.stuEnter = () => { throw new Error('studio broke'); };
    window.showView('studio');
    const r = { calls: [...window.calls], studio: !document.getElementById('view-studio').hidden };
    window.showView('home');
    delete window.stuEnter;
    return r;
  });
  assert.deepEqual(got, { calls: ['tipSync@studio', 'fitCal@studio'], studio: true });
  await page.evaluate(() => {
    for (const h of ['stuEnter', 'stuLeave', 'rptEnter', 'rptLeave', 'admEnter', 'libEnter', 'cmEnter', 'tipSync', 'fitCal']) delete window[h];
    document.body.style.minHeight = '';
  });
});

test('the grouped menu: entries in order, base buttons kept hidden', async () => {
  const entries = await page.$$eval('#nav > .nb', (bs) => bs.filter((b) => b.offsetParent).map((b) => b.textContent.trim()));
  assert.deepEqual(entries, ['Calendar', 'Writing Studio', 'Sermons', 'Library', 'Church Admin', 'Community Library', 'Settings', 'Help', 'Profile']);
  for (const id of ['nav-sermons', 'nav-series', 'nav-stories', 'nav-churches', 'nav-topics', 'nav-reports', 'nav-members', 'nav-profile']) {
    assert.equal(await page.$eval('#' + id, (b) => b.isConnected && b.offsetParent === null), true, id + ' kept, hidden');
  }
  assert.equal(await page.$eval('#navg-sermons', (b) => b.title), 'Sermon library, preaching history by church, and sermon reports.');
  assert.equal(await page.evaluate(() => window.navGroupFor('nav-churches').id), 'navg-sermons');
  assert.equal(await page.evaluate(() => window.navGroupFor('nav-members').id), 'navg-admin');
  assert.equal(await page.evaluate(() => window.navGroupFor('nav-home')), null);
});

test('groups by mouse: bar beside the button, choices run their base buttons, active state follows', async () => {
  await page.evaluate(() => window.showView('home'));
  await page.click('#navg-sermons');
  assert.equal(await barOpen('sermons'), true);
  const btn = await rect('#navg-sermons');
  const bar = await barRect('sermons');
  assert.equal(Math.round(bar.left), Math.round(btn.right + 10));
  assert.ok(Math.abs((bar.top + bar.height / 2) - (btn.top + btn.height / 2)) <= 1, 'centred on the button');
  assert.deepEqual(await page.$$eval('#navbar-sermons .navc', (cs) => cs.map((c) => c.textContent)), ['Sermon Library', 'Churches', 'Sermon Reports']);

  await page.click('#navc-nav-sermons');
  await frame();
  assert.equal(await barOpen('sermons'), false);
  assert.equal(await page.evaluate(() => window.view), 'sermons');
  assert.equal(await isOn('#navg-sermons'), true);
  assert.equal(await isOn('#navc-nav-sermons'), true);
  assert.equal(await isOn('#nav-home'), false);

  // A window choice: active while its window is open, ahead of the view's choice.
  // (A stand-in for the real window: a fresh copy of the base button drops the
  // library's own handler.)
  await page.evaluate(() => {
    const d = document.createElement('dialog');
    d.id = 'testChurches';
    d.dataset.nav = 'nav-churches';
    d.textContent = 'Churches window';
    document.body.append(d);
    const base = document.getElementById('nav-churches');
    const copy = base.cloneNode(true);
    base.replaceWith(copy);
    copy.addEventListener('click', () => d.showModal());
  });
  await page.click('#navg-sermons');
  await page.click('#navc-nav-churches');
  await frame();
  assert.equal(await page.$eval('#testChurches', (d) => d.open), true);
  assert.equal(await isOn('#navc-nav-churches'), true);
  assert.equal(await isOn('#navc-nav-sermons'), false);
  assert.equal(await isOn('#navg-sermons'), true);
  await page.keyboard.press('Escape');
  await frame();
  assert.equal(await isOn('#navc-nav-churches'), false);
  assert.equal(await isOn('#navc-nav-sermons'), true);

  // A translated base label reaches its choice.
  await page.$eval('#nav-churches .nl', (l) => { l.textContent = 'Iglesias'; });
  await frame();
  assert.equal(await page.$eval('#navc-nav-churches', (c) => c.textContent), 'Iglesias');
  await page.$eval('#nav-churches .nl', (l) => { l.textContent = 'Churches'; });

  // Direct groups open their views; a one-choice group runs its choice.
  await page.click('#navg-library');
  assert.equal(await page.evaluate(() => window.view), 'library');
  assert.equal(await barOpen('library'), false);
  await page.click('#navg-admin');
  assert.equal(await page.evaluate(() => window.view), 'admin');
  await frame();
  assert.equal(await isOn('#navg-admin'), true);
  assert.equal(await isOn('#navg-library'), false);
  await page.evaluate(() => document.getElementById('nav-profile').addEventListener('click', () => { window.profileClicks = (window.profileClicks || 0) + 1; }));
  await page.click('#navg-profile');
  assert.equal(await page.evaluate(() => window.profileClicks), 1);
  assert.equal(await barOpen('profile'), false);
  // The choice opened the Profile window; close it for the tests that follow.
  await page.evaluate(() => window.QVXProfile && window.QVXProfile.close());
});

test('bars close on an outside click, a resize, scrolling, and a second click', async () => {
  const closers = [
    ['outside click', () => page.mouse.click(700, 500)],
    ['second click', () => page.click('#navg-sermons')],
    ['resize', () => page.setViewportSize({ width: 1300, height: 900 })],
    ['scroll', () => page.evaluate(() => { document.body.style.minHeight = '3000px'; window.scrollTo(0, 200); })],
  ];
  for (const [name, close] of closers) {
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.click('#navg-sermons');
    assert.equal(await barOpen('sermons'), true, name);
    await close();
    await frame();
    assert.equal(await barOpen('sermons'), false, 'closed by ' + name);
  }
  await page.evaluate(() => { document.body.style.minHeight = ''; window.scrollTo(0, 0); });
  await page.setViewportSize({ width: 1400, height: 900 });
});

test('groups by keyboard: focus on open, arrows wrap, Escape returns to the group', async () => {
  await page.evaluate(() => window.showView('home'));
  await frame();
  await page.focus('#navg-sermons');
  await page.keyboard.press('Enter');
  assert.equal(await barOpen('sermons'), true);
  assert.equal(await focusedId(), 'navc-nav-sermons');
  const walk = [['ArrowDown', 'navc-nav-churches'], ['ArrowDown', 'navc-nav-reports'], ['ArrowDown', 'navc-nav-sermons'], ['ArrowUp', 'navc-nav-reports'], ['End', 'navc-nav-reports'], ['Home', 'navc-nav-sermons']];
  for (const [key, want] of walk) {
    await page.keyboard.press(key);
    assert.equal(await focusedId(), want, key);
  }
  await page.keyboard.press('Escape');
  assert.equal(await barOpen('sermons'), false);
  assert.equal(await focusedId(), 'navg-sermons');

  // The active choice gets the focus when the bar opens.
  await page.evaluate(() => window.showView('reports'));
  await frame();
  await page.focus('#navg-sermons');
  await page.keyboard.press('Space');
  assert.equal(await focusedId(), 'navc-nav-reports');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => window.view), 'sermons');
  assert.equal(await barOpen('sermons'), false);
});

test('narrow windows: the bar sits above its button with a pointer over it', async () => {
  await page.setViewportSize({ width: 600, height: 800 });
  await page.click('#navg-sermons');
  const btn = await rect('#navg-sermons');
  const bar = await barRect('sermons');
  const ptr = await page.$eval('#navbar-sermons .navpop-ptr', (p) => ({ left: p.offsetLeft + p.offsetParent.clientLeft, width: p.offsetWidth }));
  assert.equal(Math.round(bar.bottom), Math.round(btn.top - 12));
  assert.ok(bar.left >= 8 && bar.right <= 600 - 8);
  assert.ok(Math.abs((bar.left + ptr.left + ptr.width / 2) - (btn.left + btn.width / 2)) <= 1.5, 'pointer over the button centre');
  await page.keyboard.press('Escape');
  await page.setViewportSize({ width: 1400, height: 900 });
});

test('the menu works over windows that cover the page', async () => {
  await page.evaluate(() => {
    window.showView('sermons');
    for (const id of ['coverA', 'coverM', 'coverR']) {
      const d = document.createElement('dialog');
      d.id = id;
      d.setAttribute('data-over-menu', '');
      d.textContent = id;
      document.body.append(d);
    }
    const r = document.getElementById('coverR');
    r.dataset.closeHook = 'testReportClose';
    window.testReportClose = (d) => { window.reportClosed = true; d.close(); };
    window.discarded = 0;
    window.saveResult = false;
    window.membersUnsaved = {
      dialog: 'coverM',
      isDirty: () => true,
      save: async () => window.saveResult,
      discard: () => { window.discarded++; },
    };
  });
  const centre = async (sel) => {
    const r = await rect(sel);
    return [r.left + r.width / 2, r.top + r.height / 2];
  };
  const open = (id) => page.evaluate((i) => document.getElementById(i).showModal(), id);
  const isOpen = (id) => page.$eval('#' + id, (d) => d.open);
  const view = () => page.evaluate(() => window.view);

  await open('coverA');
  await page.mouse.click(...(await centre('#nav-home')));
  assert.equal(await isOpen('coverA'), false);
  assert.equal(await view(), 'home');

  await open('coverR');
  await page.mouse.click(...(await centre('#nav-studio')));
  assert.equal(await page.evaluate(() => window.reportClosed), true);
  assert.equal(await view(), 'studio');

  // Unsaved member edits: Stay keeps everything, a failed save stays, Leave discards.
  await open('coverM');
  await page.mouse.click(...(await centre('#nav-home')));
  await page.waitForSelector('#unsavedDlg[open]');
  assert.equal(await page.$eval('#unsavedH', (h) => h.textContent), 'Unsaved changes');
  await page.click('#unsavedStay');
  assert.equal(await isOpen('coverM'), true);
  assert.equal(await view(), 'studio');

  await page.mouse.click(...(await centre('#nav-home')));
  await page.click('#unsavedSave');
  assert.equal(await isOpen('coverM'), true, 'a failed save stays');
  assert.equal(await view(), 'studio');

  await page.evaluate(() => { window.saveResult = true; });
  await page.mouse.click(...(await centre('#nav-home')));
  await page.click('#unsavedSave');
  await page.waitForFunction(() => !document.getElementById('coverM').open);
  assert.equal(await view(), 'home');
  assert.equal(await page.evaluate(() => window.discarded), 0);

  await open('coverM');
  await page.mouse.click(...(await centre('#nav-studio')));
  await page.click('#unsavedLeave');
  await page.waitForFunction(() => !document.getElementById('coverM').open);
  assert.equal(await page.evaluate(() => window.discarded), 1);
  assert.equal(await view(), 'studio');

  // An enlarged Settings window: Settings does nothing, another entry closes it.
  await page.evaluate(() => { localStorage.setItem('tv_settings_full', '1'); window.showView('home'); });
  await page.click('#nav-settings');
  assert.equal(await page.$eval('#settingsDlg', (d) => d.hasAttribute('data-over-menu')), true);
  await page.mouse.click(...(await centre('#nav-settings')));
  assert.equal(await isOpen('settingsDlg'), true);
  await frame();
  assert.equal(await isOn('#nav-settings'), true);
  await page.mouse.click(...(await centre('#nav-community')));
  assert.equal(await isOpen('settingsDlg'), false);
  assert.equal(await view(), 'community');
  await page.evaluate(() => { localStorage.removeItem('tv_settings_full'); delete window.membersUnsaved; });
});

test('tile icons: the eight keys draw a line icon, anything else gives nothing', async () => {
  const got = await page.evaluate(() => {
    const keys = ['adm-members', 'adm-events', 'adm-visit', 'adm-schedule', 'rpt-bible', 'rpt-missing', 'rpt-similar', 'rpt-suggest'];
    const out = {};
    for (const k of keys) {
      const host = document.createElement('div');
      host.innerHTML = window.tileIcon(k);
      const svg = host.firstElementChild;
      out[k] = svg && svg.tagName === 'svg' && svg.getAttribute('viewBox') === '0 0 24 24' && svg.getAttribute('stroke') === 'currentColor';
    }
    out.other = window.tileIcon('rpt-heatmap') === '' && window.tileIcon('__proto__') === '' && window.tileIcon() === '';
    return out;
  });
  for (const [k, ok] of Object.entries(got)) assert.equal(ok, true, k);
});
