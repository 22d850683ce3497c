import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useShellApp } from './shell-app.mjs';

// Two plain windows to open and close.
const page = useShellApp({}, (p) => p.evaluate(() => {
  for (const id of ['dlgA', 'dlgB']) {
    const d = document.createElement('dialog');
    d.id = id;
    d.innerHTML = `<p>${id}</p><button type="button">ok</button>`;
    document.body.append(d);
  }
}));

const toast = () => page.evaluate(() => {
  const t = document.getElementById('toast') || document.querySelector('.toast');
  return { open: t.matches(':popover-open'), text: t.textContent, host: t.parentElement.id || t.parentElement.tagName };
});
const tick = () => page.evaluate(() => new Promise((r) => setTimeout(r, 50)));

test('a toast shows above the open window and goes when another window opens', async () => {
  await page.evaluate(() => document.getElementById('dlgA').showModal());
  await page.evaluate(() => window.say('Saved in the window'));
  assert.deepEqual(await toast(), { open: true, text: 'Saved in the window', host: 'dlgA' });
  // It is on top: the point at its centre hits the toast, not the window.
  const onTop = await page.evaluate(() => {
    const t = document.getElementById('toast');
    const r = t.getBoundingClientRect();
    return t.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
  });
  assert.equal(onTop, true);

  await page.evaluate(() => document.getElementById('dlgB').showModal());
  assert.deepEqual(await toast(), { open: false, text: '', host: 'BODY' });
  await page.evaluate(() => window.say('Over B'));
  assert.equal((await toast()).host, 'dlgB');
  // Escape closes B: its message goes with it.
  await page.keyboard.press('Escape');
  await tick();
  assert.deepEqual(await toast(), { open: false, text: '', host: 'BODY' });
  await page.evaluate(() => document.getElementById('dlgA').close());
});

test('a message given right after a window closes stays', async () => {
  await page.evaluate(() => document.getElementById('dlgA').showModal());
  await page.evaluate(() => {
    document.getElementById('dlgA').close();
    window.say('Sermon saved.');
  });
  await tick();
  assert.deepEqual(await toast(), { open: true, text: 'Sermon saved.', host: 'BODY' });
  await page.evaluate(() => window.killToast());
  assert.deepEqual(await toast(), { open: false, text: '', host: 'BODY' });
});

test('a window closed and opened again at once is still the top window', async () => {
  await page.evaluate(() => {
    const a = document.getElementById('dlgA');
    a.showModal();
    a.close();
    a.showModal(); // before the close event of the first one arrives
  });
  await tick();
  await page.evaluate(() => window.say('Over A again'));
  assert.equal((await toast()).host, 'dlgA');
  await page.evaluate(() => { window.killToast(); document.getElementById('dlgA').close(); });
});

test('Undo hides the toast and runs the action; alert shows as a toast', async () => {
  await page.evaluate(() => { window.undone = 0; window.say('Deleted "Easter Sunday".', () => { window.undone++; }); });
  assert.equal((await toast()).text, 'Deleted "Easter Sunday".Undo');
  await page.click('#toast .toast-undo');
  assert.equal(await page.evaluate(() => window.undone), 1);
  assert.deepEqual(await toast(), { open: false, text: '', host: 'BODY' });

  await page.evaluate(() => window.alert('Backup finished.'));
  assert.deepEqual(await toast(), { open: true, text: 'Backup finished.', host: 'BODY' });
  // Outside text never becomes markup.
  await page.evaluate(() => window.say('<img src=x onerror="window.hacked=1">'));
  assert.equal(await page.$$eval('#toast img', (i) => i.length), 0);
  await page.evaluate(() => window.killToast());
});

test('ask: confirm, Cancel and Escape, and a second question right after the first', async () => {
  const start = (q, label) => page.evaluate(([qq, l]) => {
    window.answer = undefined;
    window.ask(qq, l).then((v) => { window.answer = v; });
  }, [q, label]);
  const answer = async () => {
    await page.waitForFunction(() => window.answer !== undefined);
    return page.evaluate(() => window.answer);
  };

  await start('Delete the sermon "Grace"?');
  assert.equal(await page.$eval('#askDlg', (d) => d.open), true);
  assert.equal(await page.$eval('#askQ', (q) => q.textContent), 'Delete the sermon "Grace"?');
  assert.equal(await page.$eval('#askYes', (b) => b.textContent), 'Delete');
  assert.equal(await page.$eval('#askNo', (b) => b.textContent), 'Cancel');
  await page.keyboard.press('Escape');
  assert.equal(await answer(), false);
  assert.equal(await page.$eval('#askDlg', (d) => d.open), false);

  await start('Remove Afrikaans from this device?', 'Remove');
  assert.equal(await page.$eval('#askYes', (b) => b.textContent), 'Remove');
  await page.click('#askYes');
  assert.equal(await answer(), true);

  await start('Delete it?');
  await page.click('#askNo');
  assert.equal(await answer(), false);

  // The second question must not be answered by the first window's closing.
  await page.evaluate(() => {
    window.answers = [];
    window.ask('First?').then((a) => { window.answers.push(a); return window.ask('Second?', 'Yes'); }).then((b) => window.answers.push(b));
  });
  await page.click('#askYes');
  await page.waitForFunction(() => document.getElementById('askQ').textContent === 'Second?');
  await tick();
  assert.equal(await page.$eval('#askDlg', (d) => d.open), true);
  assert.deepEqual(await page.evaluate(() => window.answers), [true]);
  await page.click('#askYes');
  await page.waitForFunction(() => window.answers.length === 2);
  assert.deepEqual(await page.evaluate(() => window.answers), [true, true]);
});

// Last: the page keeps the installed fake clock from here on.
test('a toast lasts 3 seconds, or the given time; a newer one replaces it and restarts the clock', async () => {
  await page.clock.install();
  // Stop the clock so only runFor moves it.
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  await page.evaluate(() => window.say('First'));
  await page.clock.runFor(2990);
  assert.equal((await toast()).open, true);
  await page.clock.runFor(20);
  assert.deepEqual(await toast(), { open: false, text: '', host: 'BODY' });

  await page.evaluate(() => window.say('Long one', null, 12000));
  await page.clock.runFor(11000);
  assert.deepEqual(await toast(), { open: true, text: 'Long one', host: 'BODY' });
  await page.evaluate(() => window.say('Second'));
  assert.equal((await toast()).text, 'Second');
  await page.clock.runFor(2990);
  assert.equal((await toast()).open, true, 'the long timer no longer applies');
  await page.clock.runFor(20);
  assert.equal((await toast()).open, false);

  // Status lines empty themselves 3 seconds after their last change.
  const line = () => page.$eval('#testStatus', (p) => p.textContent);
  await page.evaluate(() => {
    const p = document.createElement('p');
    p.id = 'testStatus';
    document.body.append(p);
    window.setStatusLine(p, 'Checking for available languages…');
  });
  await page.clock.runFor(2000);
  await page.evaluate(() => window.setStatusLine(document.getElementById('testStatus'), 'Language ready.'));
  await page.clock.runFor(2990);
  assert.equal(await line(), 'Language ready.');
  await page.clock.runFor(20);
  assert.equal(await line(), '');
  await page.clock.resume();
});

test('a message moves off the open window’s buttons and inline error', async () => {
  // A full-screen window whose buttons and error line sit where messages usually go.
  const boxes = await page.evaluate(() => {
    const d = document.createElement('dialog');
    d.id = 'dlgFull';
    d.style.cssText = 'inset:0;width:100vw;height:100vh;max-width:none;max-height:none;margin:0;padding:0';
    d.innerHTML = '<div style="position:absolute;left:0;right:0;bottom:0;display:flex;justify-content:center;gap:8px;padding:12px">'
      + '<p role="alert">Enter who is being visited.</p><button type="button">Cancel</button><button type="button">Move to Trash</button></div>';
    document.body.append(d);
    d.showModal();
    window.say('Something happened that needs a long line of text to tell', () => {});
    const r = (el) => { const b = el.getBoundingClientRect(); return { l: b.left, t: b.top, r: b.right, b: b.bottom }; };
    const t = document.getElementById('toast');
    return { toast: r(t), keep: [...d.querySelectorAll('button, [role=alert]')].filter((el) => !t.contains(el)).map(r) };
  });
  const meets = (a, b) => a.l < b.r && a.r > b.l && a.t < b.b && a.b > b.t;
  assert.equal(boxes.keep.length, 3);
  for (const k of boxes.keep) assert.equal(meets(boxes.toast, k), false, JSON.stringify(k));
  await page.evaluate(() => document.getElementById('dlgFull').close());
  // Without a window in the way it is back in its usual place.
  await page.evaluate(() => window.say('Back at the bottom'));
  assert.equal(await page.evaluate(() => document.getElementById('toast').style.top), '');
});
