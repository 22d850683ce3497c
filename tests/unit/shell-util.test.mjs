import { test } from 'node:test';
import assert from 'node:assert/strict';
import { esc, detectPhone, versionFromComment, placeBar } from '../../app/shell/util.js';

test('esc escapes the five HTML characters and treats null as empty', () => {
  const cases = [
    [`<img src=x onerror="a('b')">&`, '&lt;img src=x onerror=&quot;a(&#39;b&#39;)&quot;&gt;&amp;'],
    [null, ''], [undefined, ''], [0, '0'], [false, 'false'], ['plain', 'plain'], ['&amp;', '&amp;amp;'],
  ];
  for (const [v, want] of cases) assert.equal(esc(v), want, String(v));
});

test('the phone test', () => {
  const desktop = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0 Safari/537.36';
  const cases = [
    [{ ua: desktop }, false],
    [{ ua: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)' }, true],
    [{ ua: 'Mozilla/5.0 (Linux; Android 14; Pixel 8)' }, true],
    [{ ua: 'Mozilla/5.0 (Linux; U; en-us; KFTHWI Build) Silk/3.68' }, true],
    [{ ua: 'mozilla/5.0 (x11; linux) kindle/3.0' }, true],
    [{ ua: desktop, platform: 'MacIntel', touchPoints: 5 }, true],
    [{ ua: desktop, platform: 'MacIntel', touchPoints: 1 }, false],
    [{ ua: desktop, platform: 'Win32', touchPoints: 10 }, false],
    [{ ua: desktop, coarse: true }, true],
    [{ ua: desktop, search: '?viewonly=1' }, true],
    [{ ua: desktop, search: '?a=2&viewonly=1' }, true],
    [{ ua: desktop, search: '?viewonly=0' }, false],
    [{ ua: desktop, search: '?viewonly=true' }, false],
    [{}, false],
  ];
  for (const [env, want] of cases) assert.equal(detectPhone(env), want, JSON.stringify(env));
});

test('the version comes from a "QVX-VERSION:" comment', () => {
  const cases = [
    ['QVX-VERSION: 0.95', '0.95'],
    [' QVX-VERSION:1.2.3-beta ', '1.2.3-beta'],
    ['QVX-VERSION: 2.0 built today', '2.0'],
    ['QVX-VERSION: v1', null],
    ['QVX-VERSION:', null],
    ['just a comment', null],
    [null, null],
  ];
  for (const [text, want] of cases) assert.equal(versionFromComment(text), want, String(text));
});

test('placing a pop-up bar', () => {
  const bar = { width: 200, height: 130 };
  const wide = { width: 1400, height: 900 };
  const phone = { width: 390, height: 844 };
  const cases = [
    // [name, button, bar, window, rtl, expected]
    ['wide: right of the button, centred on it', { left: 8, top: 300, width: 88, height: 60 }, bar, wide, false,
      { left: 106, top: 265, side: 'right', pointer: null }],
    ['wide, right-to-left: to its left', { left: 1304, top: 300, width: 88, height: 60 }, bar, wide, true,
      { left: 1094, top: 265, side: 'left', pointer: null }],
    ['wide: kept 8 px above the bottom', { left: 8, top: 860, width: 88, height: 40 }, bar, wide, false,
      { left: 106, top: 762, side: 'right', pointer: null }],
    ['wide: kept 8 px below the top', { left: 8, top: 0, width: 88, height: 20 }, bar, wide, false,
      { left: 106, top: 8, side: 'right', pointer: null }],
    ['900 px counts as wide', { left: 8, top: 300, width: 88, height: 60 }, bar, { width: 900, height: 700 }, false,
      { left: 106, top: 265, side: 'right', pointer: null }],
    ['narrow: centred above with a 12 px gap', { left: 150, top: 780, width: 74, height: 60 }, bar, phone, false,
      { left: 87, top: 638, side: 'above', pointer: 100 }],
    ['899 px counts as narrow', { left: 400, top: 600, width: 100, height: 60 }, bar, { width: 899, height: 700 }, false,
      { left: 350, top: 458, side: 'above', pointer: 100 }],
    ['narrow: held 8 px from the left edge, pointer over the button', { left: 0, top: 780, width: 74, height: 60 }, bar, phone, false,
      { left: 8, top: 638, side: 'above', pointer: 29 }],
    ['narrow: pointer kept 16 px from the start', { left: 0, top: 780, width: 20, height: 60 }, bar, phone, false,
      { left: 8, top: 638, side: 'above', pointer: 16 }],
    ['narrow: pointer kept 16 px from the end', { left: 370, top: 780, width: 20, height: 60 }, bar, phone, false,
      { left: 182, top: 638, side: 'above', pointer: 184 }],
    ['narrow: below when above would come closer than 8 px to the top', { left: 150, top: 50, width: 74, height: 40 }, bar, phone, false,
      { left: 87, top: 102, side: 'below', pointer: 100 }],
    ['a bar wider than the window starts 8 px in', { left: 150, top: 780, width: 74, height: 60 }, { width: 500, height: 100 }, phone, false,
      { left: 8, top: 668, side: 'above', pointer: 179 }],
  ];
  for (const [name, btn, b, win, rtl, want] of cases) assert.deepEqual(placeBar(btn, b, win, rtl), want, name);
});

test('a message is placed off the controls of the open window', async () => {
  const { placeToast } = await import('../../app/shell/toast-place.js');
  const view = { width: 1000, height: 800 };
  const box = { left: 400, top: 740, width: 200, height: 40 }; // bottom centre
  const btn = (left, top) => ({ left, top, width: 100, height: 40 });
  const cases = [
    ['nothing in the way: it stays', [btn(0, 0)], null],
    ['buttons at the bottom centre: to the top', [btn(450, 745)], { left: 400, top: 16 }],
    ['top taken too: the bottom right corner', [btn(450, 745), btn(450, 10)], { left: 784, top: 744 }],
    ['everywhere taken: where fewest are covered', [btn(450, 745), btn(330, 745), btn(450, 10), btn(850, 750), btn(20, 750), btn(850, 10), btn(20, 10)], { left: 400, top: 16 }],
    ['nowhere better: it stays', [btn(450, 745), btn(450, 10), btn(850, 750), btn(20, 750), btn(850, 10), btn(20, 10)], null],
  ];
  for (const [why, keep, want] of cases) assert.deepEqual(placeToast(box, view, keep), want, why);
});
