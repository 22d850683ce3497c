// One seeded app for the guide tests, and what a user does to follow a guide: the
// tests of the Help panel and the every-guide runs share it.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { root } from './harness.mjs';
import { useShellApp } from './shell-app.mjs';
import { seedTour, seedMembers } from './tour-seed.mjs';
import { recordSay, said } from './library-seed.mjs';
import { startService } from './account-devices.mjs';

// The pages whose guides run in one file; the rest run in another.
export const MAIN_PAGES = ['home', 'sermons', 'studio', 'churches', 'settings', 'library'];

// bible: the service answers Bible text from build/bible, for guides that pick a verse.
export function useGuideApp({ bible = false } = {}) {
  let svc = null;
  if (bible) {
    before(async () => { svc = await startService(['--bible-dir', join(root, 'build/bible')]); });
    after(async () => { if (svc) await svc.stop(); });
  }
  const page = useShellApp({}, async (p) => {
    await seedTour(p);
    await seedMembers(p);
    await recordSay(p);
    // Printing and full screen need a real screen; the guide only needs the click.
    await p.evaluate(() => {
      window.print = () => {};
      document.documentElement.requestFullscreen = () => Promise.resolve();
    });
  });

  const state = () => page.evaluate(() => window.gdState());

  async function reset(view = 'home') {
    await page.evaluate((v) => {
      window.gdStop();
      for (const d of document.querySelectorAll('dialog[open]')) d.close();
      if (typeof window.calGoTo === 'function') window.calGoTo(new Date().toISOString().slice(0, 10));
      if (window.cfg.tips === false) {
        window.cfg.tips = true;
        window.applyCfg();
      }
      window.hpSetOpen(false);
      if (document.fullscreenElement) document.exitFullscreen();
      window.showView(v);
    }, view);
    await page.waitForFunction(() => !document.querySelector('dialog[open]'));
  }

  // Waits until the guide points at something for its current step, or has ended.
  async function waitTarget(label) {
    const h = await page.waitForFunction(() => {
      const s = window.gdState();
      // a question the app asks on the way is answered as a user would, as is the
      // full calendar's "What is this event for?" (the guides' notes say which)
      if (s && !s.found) document.querySelector('#askDlg[open] #askYes, #evChooseDlg[open] #evChoosePre')?.click();
      return !s ? { ended: true } : s.found ? s : false;
    }, null, { timeout: 8000 }).catch(() => null);
    if (!h) assert.fail(`${label}: no target for ${JSON.stringify(await state())}`);
    const s = await h.jsonValue();
    return s.ended ? null : s;
  }

  // What a user does with each kind of control.
  const ACTIONS = {
    '#stu-pick': async (el) => {
      // an open sermon's title is in the box already: type over it
      await el.fill('');
      await page.keyboard.type('For God');
      await page.waitForSelector('#stu-pick-list .stu-pick-row');
      await page.$eval('#stu-pick-list .stu-pick-row', (b) => b.click());
    },
    '#evChurch': async (el) => {
      await el.fill('Grace');
      await page.click('#evChurchList [role="option"]');
    },
    '#evSermon': async (el) => {
      await el.fill('Hope');
      await page.click('#evSermonList [role="option"]');
    },
    '#sSearch': (el) => el.fill('John'),
    '#chSearch': (el) => el.fill('Grace'),
    '#bb-q': (el) => el.fill('John 3'),
    '#pfEmail': (el) => el.fill('pastor@example.org'),
    // choosing English again is the user's change: the guides after it stay in English
    '#langSel': (el) => el.evaluate((s) => {
      s.value = 'en';
      s.dispatchEvent(new Event('change', { bubbles: true }));
    }),
  };

  async function act(s) {
    // the guide may have moved on since it was read: act only on the step read
    const el = await page.evaluateHandle((i) => (window.gdState()?.i === i ? window.gdTarget() : null), s.i);
    if (!(await el.evaluate((t) => !!t))) return null;
    const kind = await el.evaluate((t) => {
      if (!t) return 'none';
      const tag = t.localName;
      const type = (t.getAttribute('type') || '').toLowerCase();
      if (tag === 'select') return 'select';
      if (tag === 'input' && (type === 'checkbox' || type === 'radio')) return 'check';
      if (tag === 'textarea' || t.isContentEditable || (tag === 'input' && !['button', 'submit'].includes(type))) return 'type';
      return 'click';
    });
    if (s.kind === 'step' && ACTIONS[s.sel]) return ACTIONS[s.sel](el);
    if (kind === 'type') return el.fill ? el.evaluate((t) => t.focus()).then(() => page.keyboard.type('Test ' + s.i)) : null;
    if (kind === 'select') {
      const v = await el.evaluate((t) => [...t.options].map((o) => o.value).find((x) => x !== t.value) ?? t.value);
      return el.selectOption(v);
    }
    if (kind === 'check') return el.click();
    return el.click();
  }

  async function runGuide(id) {
    let last = null;
    for (let round = 0; round < 40; round++) {
      const s = await waitTarget(id);
      if (!s) return last;
      last = s;
      await page.waitForFunction(() => !window.gdState() || window.gdState().ring, null, { timeout: 3000 }).catch(() => {});
      await page.evaluate(() => { window.__gdWas = window.gdTarget(); });
      await act(s);
      // Moves on by itself (or points further, as from a menu group to its choice); a
      // last step whose target stays on screen waits for Done.
      const moved = await page.waitForFunction(([i]) => {
        const now = window.gdState();
        return !now || now.i !== i || (now.found && window.gdTarget() !== window.__gdWas);
      }, [s.i], { timeout: 3000 }).catch(() => null);
      if (!moved) {
        const now = await state();
        assert.ok(now && now.i === now.n - 1, `${id}: step ${s.i + 1} (${s.sel || s.kind}) did not move on`);
        await page.click('#gdNext');
      }
    }
    assert.fail(id + ' did not end');
  }

  // Runs the chosen guides one after another; returns the ones that did not end well.
  async function everyGuide(pick) {
    // GUIDES=a,b runs only those, to look into one guide
    const only = process.env.GUIDES ? process.env.GUIDES.split(',') : null;
    const guides = (await page.evaluate(() => window.helpLists.allGuides().map((g) => ({ id: g.id, page: g.page }))))
      .filter(pick).filter((g) => !only || only.includes(g.id));
    assert.ok(only || guides.length > 5);
    const failed = [];
    // a guide that cannot find its target fails in seconds, not the default half minute
    page.setDefaultTimeout(8000);
    for (const g of guides) {
      try {
        await reset(g.page === 'home' ? 'sermons' : 'home');
        await page.evaluate(() => { window.__said.length = 0; });
        assert.equal(await page.evaluate((id) => window.gdStart(id), g.id), true, g.id);
        assert.ok(await page.evaluate(() => document.documentElement.classList.contains('gd-on')));
        await runGuide(g.id);
        assert.equal(await state(), null, g.id + ' ended');
        // turning tips off is the one step that ends a guide by stopping it
        if (g.id !== 'x-tips') assert.ok((await said(page)).includes('That was the last step – well done!'), g.id + ' said well done');
      } catch (e) {
        failed.push(g.id + ': ' + String(e.message).split('\n')[0]);
        if (process.env.GUIDE_SHOTS) await page.screenshot({ path: `${process.env.GUIDE_SHOTS}/guide-${g.id}.png` }).catch(() => {});
      }
    }
    page.setDefaultTimeout(30000);
    await reset();
    return failed;
  }

  return { page, state, reset, waitTarget, act, runGuide, everyGuide };
}
