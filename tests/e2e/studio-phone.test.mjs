// The Writing Studio on a phone (tried on a computer with viewonly=1): only the
// Manuscript, Details and Sermon History tabs, and an editor text size kept per device.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, appUrl } from './harness.mjs';
import { seed, openStudio } from './studio-seed.mjs';

test('phones get the reduced Studio with a text size kept per device', async () => {
  const phone = await openApp({ url: `${appUrl}?viewonly=1`, viewport: { width: 390, height: 844 } });
  try {
    const p = phone.page;
    await seed(p);
    await openStudio(p);
    for (const sel of ['#stu-more', '#stu-tab-io', '#stu-site', '#bb-btn', '#bb-panel']) assert.equal(await p.isVisible(sel), false, sel);
    assert.equal(await p.evaluate(() => window.BiblePanel.open() || document.getElementById('bb-panel').hidden), true, 'no Bible panel on phones');
    for (const sel of ['#stu-tab-ms', '#stu-tab-details', '#stu-tab-hist', '#stu-fs-up']) assert.equal(await p.isVisible(sel), true, sel);
    // the tabs show whole, the toolbar is one row (it scrolls sideways)
    assert.deepEqual(await p.evaluate(() => {
      const bar = document.querySelector('.stu-tabbar').getBoundingClientRect();
      const hist = document.getElementById('stu-tab-hist').getBoundingClientRect();
      const tops = new Set([...document.querySelectorAll('.stu-tb > button')].map((b) => b.offsetTop));
      return { histWhole: hist.right <= bar.right + 1, toolbarRows: tops.size };
    }), { histWhole: true, toolbarRows: 1 });
    const size = () => p.$eval('#stu-ms', (e) => getComputedStyle(e).fontSize);
    assert.equal(await size(), '18px');
    await p.click('#stu-fs-up');
    await p.click('#stu-fs-up');
    assert.equal(await size(), '22px');
    assert.equal(await p.evaluate(() => localStorage.getItem('ph_edfs')), '22');
    await p.evaluate(() => window.Studio.view.showTab('outline'));
    assert.equal(await p.isVisible('#stu-pane-ms'), true, 'tabs missing on phones turn back to the manuscript');
    // No page tools on phones; the prompter turns a quarter on an upright phone.
    for (const sel of ['#pg-pages', '#pg-print-btn', '#pg-setup-btn']) assert.equal(await p.isVisible(sel), false, sel);
    await p.evaluate(() => window.Studio.view.editor.setHtml('<h2>One</h2><p>Hello there, church family.</p>'));
    await p.click('#pp-open');
    await p.waitForSelector('#pp[open]');
    assert.deepEqual(await p.evaluate(() => {
      const r = document.getElementById('pp-reader');
      return {
        turned: document.getElementById('pp').classList.contains('pp-turned'),
        wide: r.clientWidth > r.clientHeight,
        hide: document.getElementById('pp-hide').textContent,
        play: document.getElementById('pp-play').textContent,
      };
    }), { turned: true, wide: true, hide: '▲', play: '▶' });
    await p.keyboard.press('Escape');
    await p.waitForSelector('#pp', { state: 'hidden' });
    await p.reload();
    await seed(p);
    await openStudio(p);
    assert.equal(await size(), '22px');
    assert.deepEqual(phone.pageErrors, []);
  } finally {
    await phone.close();
  }
});
