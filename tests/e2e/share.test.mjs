// Sharing in the real page against the real service: the Period Image and its link
// (opened in a fresh profile from the service's own copy of the page), and a sermon or
// event sent as a PDF or app file and imported in a second profile. Every request is
// recorded: nothing leaves but the community submission and its sign-in.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { startLauncher, launchBrowser, appContext, appUrl, isBibleListRequest } from './harness.mjs';
import { startService, svcPath, SVC_BASE } from './account-devices.mjs';
import { waitLoaded, recordSay } from './library-seed.mjs';
import { unpackCode, codeOfHash } from '../../app/admin/period-image/period-core.js';

const skip = !existsSync(svcPath) && 'service not built';
const APP_AT_SERVICE = 'http://127.0.0.1:8787/app/';
const SECRETS = ['Jo Secret', 'Elder Zed', 'Hidden Hal', 'Private meet'];
let svc, launcher, browser;
const opened = [];
const requests = [];

async function profile({ watch = true, viewport } = {}) {
  const ctx = await appContext(browser, viewport ? { viewport } : {});
  if (watch) ctx.on('request', (r) => requests.push({ url: r.url(), body: r.postData() || '' }));
  const page = await ctx.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  opened.push({ ctx, errors });
  return { ctx, page, errors };
}

async function appPage(url = appUrl, opts) {
  const p = await profile(opts);
  await p.page.goto(url);
  await waitLoaded(p.page);
  await p.page.waitForFunction(() => window.periodImage && window.mailShare && window.churchEvents);
  await recordSay(p.page);
  // A mail link is a navigation: keep it here and remember it.
  await p.page.evaluate(() => {
    window.__mail = [];
    document.addEventListener('click', (e) => {
      const a = e.target && e.target.closest && e.target.closest('a[href^="mailto:"]');
      if (a) { e.preventDefault(); window.__mail.push(a.href); }
    }, true);
  });
  return p;
}

const todayOf = (page) => page.evaluate(() => { const d = new Date(); return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`; });
const waitSaid = (page, text) => page.waitForFunction((t) => window.__said.includes(t), text);

before(async () => {
  if (skip) return;
  svc = await startService();
  launcher = await startLauncher();
  browser = await launchBrowser();
});

after(async () => {
  for (const o of opened) assert.deepEqual(o.errors, []);
  await browser?.close();
  await launcher?.stop();
  await svc?.stop();
  if (skip) return;
  // nothing but the sign-in and the submission went out, and no secret in any of it
  const out = requests.filter((r) => !r.url.startsWith('http://localhost:8080/') && !r.url.startsWith(APP_AT_SERVICE) && !isBibleListRequest(r.url));
  for (const r of out) assert.match(r.url, /^http:\/\/127\.0\.0\.1:8787\/functions\/v1\/(auth\/(send-code|verify-code)|community\/(submit|sermons|scan-rules))/, r.url);
  for (const r of requests) for (const s of SECRETS) assert.equal(r.url.includes(s) || r.body.includes(s), false, s + ' in ' + r.url);
});

async function seedCalendar(page, t) {
  await page.evaluate(async (t) => {
    window.churchList = [{ id: 'c1', name: 'Grace Church', place: '' }];
    window.eventList = [
      { id: 'ev_pub', date: t, title: 'Choir night', inCharge: 'Ann', location: 'Hall', time: '18:00', church_id: 'c1', sermon_id: '' },
      { id: 'ev_visit', date: t, title: 'Visit', visit: true, visit_info: { who: 'Jo Secret' }, inCharge: 'Elder Zed' },
    ];
    window.lsCSave();
    window.lsESave();
    await window.LocalDB.flush();
    localStorage.setItem('tv_church_events_v1', JSON.stringify({ v: 1, events: [
      { id: 'ce_priv1', date: t, endDate: '', time: '', title: 'Private meet', location: '', inCharge: 'Hidden Hal', desc: '', private: true, created: 1, updated: 1 },
      { id: 'ce_pub01', date: t, endDate: '', time: '09:00', title: 'Bake sale', location: 'Yard', inCharge: 'Bea', desc: '', private: false, created: 1, updated: 1 },
    ] }));
    window.churchEvents.load();
    localStorage.setItem('tv_cal_full_v1', '1');
    window.render();
  }, t);
}

async function openFromShowAs(page, view) {
  await page.evaluate((v) => { localStorage.setItem('tv_cal_mode_v1', v); window.showView('home'); window.calRedraw(); }, view);
  await page.click('#calShowAs');
  await page.click('#calShowPi');
  await page.waitForSelector('#piDlg[open]');
  await page.waitForFunction(() => /event/.test(document.querySelector('#piInfo').textContent));
}

test('Period Image from each calendar view: no visit or private event in the picture, names or link; the link opens from the service', { skip }, async () => {
  const { page, ctx } = await appPage();
  const t = await todayOf(page);
  await seedCalendar(page, t);
  const cases = [
    ['p', '1 event', ['All Events', 'No one assigned', 'Ann']],
    ['c', '1 event', ['All Events', 'No one assigned', 'Bea']],
    ['b', '2 events', ['All Events', 'No one assigned', 'Ann', 'Bea']],
  ];
  for (const [view, count, names] of cases) {
    await openFromShowAs(page, view);
    assert.match(await page.textContent('#piInfo'), new RegExp('^' + count + ' · image 2160 × \\d+ px$'), view);
    assert.deepEqual(await page.$$eval('#piWho option', (o) => o.map((x) => x.textContent)), names, view);
    if (view !== 'b') await page.click('#piDlg [aria-label="Close"]');
  }
  // the PNG: 2160 wide, within the height limit
  const [png] = await Promise.all([page.waitForEvent('download'), page.click('#piDownload')]);
  assert.match(png.suggestedFilename(), /^calendar-\d{4}-\d{2}-01_to_\d{4}-\d{2}-\d{2}\.png$/);
  const head = readFileSync(await png.path());
  assert.equal(head.toString('latin1', 1, 4), 'PNG');
  assert.equal(head.readUInt32BE(16), 2160);
  assert.ok(head.readUInt32BE(20) <= 7406);

  // the link points at the service's copy of the page
  await page.fill('#piBase', 'ftp://nope');
  await page.dispatchEvent('#piBase', 'change');
  assert.equal(await page.textContent('#piDlg .pi-field .note'), 'Enter a full address starting with https:// (or leave empty).');
  await page.fill('#piBase', APP_AT_SERVICE);
  await page.dispatchEvent('#piBase', 'change');
  assert.equal(await page.textContent('#piDlg .pi-field .note'), '✔ Saved on this device.');
  await page.fill('#piTitle', 'Our <b>month</b>');
  await page.waitForFunction(() => document.querySelector('#piLinkText') === null);
  await page.waitForTimeout(300);
  await page.click('#piMakeLink');
  await page.waitForSelector('#piLinkText');
  const link = await page.inputValue('#piLinkText');
  assert.ok(link.startsWith(APP_AT_SERVICE + '#calShare='));
  const payload = await unpackCode(codeOfHash('#' + link.split('#')[1]));
  assert.deepEqual(Object.keys(payload).sort(), ['a', 'b', 'c', 'd', 'e', 'h', 'l', 'v']);
  assert.deepEqual(payload.e.map((e) => e[0]), ['Bake sale', 'Choir night']);
  const text = JSON.stringify(payload);
  for (const s of [...SECRETS, 'ev_pub', 'ce_pub01', 'c1']) assert.equal(text.includes('"' + s) || text.includes(s + '"'), false, s);

  // Copy Link: granted, then refused
  await ctx.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: 'http://localhost:8080' });
  await page.click('#piCopy');
  await page.waitForFunction(() => document.querySelector('#piMsg').textContent.startsWith('✔ Link copied'));
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
  await page.evaluate(() => {
    navigator.clipboard.writeText = () => Promise.reject(new Error('denied'));
    document.execCommand = () => false;
  });
  await page.click('#piCopy');
  await page.waitForFunction(() => document.querySelector('#piCopy').textContent === 'Press Ctrl+C');
  assert.equal(await page.textContent('#piMsg'), 'Your browser did not allow copying. The link is selected: press Ctrl+C (or hold and Copy on a phone).');

  // a fresh profile at phone width, no launcher: the service's page shows the same events
  const fresh = await profile({ viewport: { width: 390, height: 844 } });
  await fresh.page.goto(APP_AT_SERVICE);
  const before = await fresh.page.evaluate(() => history.length);
  await fresh.page.goto(link);
  await fresh.page.waitForSelector('#piViewCanvas:not([hidden])', { timeout: 20000 });
  assert.equal(await fresh.page.textContent('#piViewHead'), 'Our <b>month</b>');
  assert.match(await fresh.page.textContent('#piViewLine'), /^2 events · /);
  assert.equal(await fresh.page.$$eval('#piView b', (b) => b.length), 0);
  const histBefore = await fresh.page.evaluate(() => history.length);
  await fresh.page.click('#piViewClose');
  assert.equal(await fresh.page.evaluate(() => location.hash), '');
  assert.equal(await fresh.page.evaluate(() => history.length), histBefore);
  assert.ok(histBefore >= before);

  // bad links: cut short, unknown prefix, wrong version
  const bad = ['z.' + link.split('calShare=z.')[1]?.slice(0, 20), 'q.abc', 'j.' + Buffer.from('{"v":2}').toString('base64url')];
  for (const code of bad) {
    await fresh.page.evaluate((c) => { location.hash = 'calShare=' + c; }, code);
    await fresh.page.waitForFunction(() => /not valid/.test(document.querySelector('#piViewMsg')?.textContent || ''));
    assert.equal(await fresh.page.isVisible('#piViewCanvas'), false);
    await fresh.page.click('#piViewClose');
  }
  await page.keyboard.press('Escape');
});

test('a sermon as PDF and as app file, imported in a second profile; mail link and phone share sheet', { skip }, async () => {
  const { page } = await appPage();
  await page.evaluate(async () => {
    window.sermons = [{ id: 's1', title: 'Grace – “Amazing”', scripture: 'Eph 2:8', desc: 'Saved by grace. Λόγος', cats: ['Grace'], series: ['Ephesians'],
      notes: 'Plain notes', reflections: 'Private thoughts', hymns: ['Secret hymn'], preached: [], local: 'C:\\x.docx', updated: 1 }];
    window.lsSave();
    await window.LocalDB.flush();
    window.render();
  });
  // PDF
  await page.evaluate(() => window.mailShare.shareSermon('s1'));
  await page.waitForSelector('#msDlg[open]');
  assert.equal(await page.textContent('#msGo'), '⬇ Save PDF and write e-mail');
  const [pdf] = await Promise.all([page.waitForEvent('download'), page.click('#msGo')]);
  assert.equal(pdf.suggestedFilename(), 'Grace – “Amazing”.pdf');
  const file = await pdf.path();
  execFileSync('qpdf', ['--check', file]);
  const txt = execFileSync('pdftotext', ['-enc', 'UTF-8', file, '-']).toString();
  assert.ok(txt.includes('Grace – “Amazing”') && txt.includes('?????') && !txt.includes('Private thoughts') && !txt.includes('Secret hymn'));
  await page.click('#msMail');
  const mail = new URL(await page.evaluate(() => window.__mail.at(-1)));
  assert.equal(mail.searchParams.get('subject'), 'Sermon: Grace – “Amazing”');
  assert.match(mail.searchParams.get('body'), /^Hi,\n\nHere is my sermon “Grace – “Amazing”” \(Eph 2:8\)\.\n\nThe PDF is attached: Grace – “Amazing”\.pdf/);
  // app file
  await page.evaluate(() => window.mailShare.shareSermon('s1'));
  await page.check('#msDlg input[value=file]');
  const [json] = await Promise.all([page.waitForEvent('download'), page.click('#msGo')]);
  assert.equal(json.suggestedFilename(), 'Grace – “Amazing”.sermon.json');
  const sent = readFileSync(await json.path(), 'utf8');
  for (const s of ['Private thoughts', 'Secret hymn', 'x.docx']) assert.equal(sent.includes(s), false, s);
  // a phone hands the file to the share sheet
  await page.evaluate(() => {
    window.isPhoneDevice = () => true;
    navigator.canShare = () => true;
    navigator.share = async (d) => { window.__shared = [d.files[0].name, d.title]; };
  });
  await page.evaluate(() => window.mailShare.shareSermon('s1'));
  await page.check('#msDlg input[value=file]');
  await page.click('#msGo');
  await waitSaid(page, '✔ Shared.');
  assert.deepEqual(await page.evaluate(() => window.__shared), ['Grace – “Amazing”.sermon.json', 'Sermon: Grace – “Amazing”']);

  // the second profile imports the file through the Sermons toolbar
  const other = await appPage();
  await other.page.evaluate(() => window.showView('sermons'));
  await other.page.click('#importSermon');
  await other.page.setInputFiles('#msImp input[type=file]', { name: 'x.sermon.json', mimeType: 'application/json', buffer: Buffer.from(sent) });
  await other.page.waitForFunction(() => !document.querySelector('#msImpGo').disabled);
  assert.equal(await other.page.textContent('#msImp .ms-status'), '✔ Checked. Press Import to add it.');
  await other.page.click('#msImpGo');
  await other.page.waitForFunction(() => window.sermons.length === 1);
  const got = await other.page.evaluate(() => window.sermons[0]);
  assert.deepEqual([got.title, got.scripture, got.cats, got.series, got.hymns, got.reflections], ['Grace – “Amazing”', 'Eph 2:8', ['Grace'], ['Ephesians'], [], '']);
  assert.match(got.notes, /^Plain notes\n\nImported from a shared file on /);
  // a newer file is refused
  await other.page.evaluate(() => window.mailShare.openImport('sermon'));
  await other.page.fill('#msImp textarea', sent.replace('"schemaVersion": 1', '"schemaVersion": 2'));
  await other.page.waitForFunction(() => document.querySelector('#msImp .ms-status').textContent.includes('newer version'));
});

test('events: visits and private church events refused; an event into both calendars; a refused write rolls back', { skip }, async () => {
  const { page } = await appPage();
  const t = await todayOf(page);
  await seedCalendar(page, t);
  await page.evaluate(() => window.mailShare.shareEvent('ev_visit'));
  await waitSaid(page, 'Pastoral and elder visits are private and cannot be shared.');
  await page.evaluate(() => window.churchEvents.openForm('ce_priv1'));
  await page.click('#ceShare');
  await waitSaid(page, 'Private church events are not shared. Untick “Private” to share it.');
  await page.click('#ceDlg .ce-btns >> text=Cancel');
  await page.evaluate(() => window.mailShare.shareEvent('ev_pub'));
  const [dl] = await Promise.all([page.waitForEvent('download'), page.click('#msGo')]);
  const sent = readFileSync(await dl.path(), 'utf8');
  assert.equal(JSON.parse(sent).data.church, 'Grace Church');

  const other = await appPage();
  const count = () => other.page.evaluate(() => window.eventList.length);
  // storage refuses the write: nothing stays on screen
  await other.page.evaluate(() => { window.__save = window.LocalDB.save; window.LocalDB.save = () => false; window.mailShare.openImport('event'); });
  await other.page.fill('#msImp textarea', sent);
  await other.page.waitForFunction(() => !document.querySelector('#msImpGo').disabled);
  assert.equal(await other.page.isChecked('#msImp input[value=p]'), true);
  await other.page.click('#msImpGo');
  await other.page.waitForFunction(() => document.querySelector('#msImp .ms-status').textContent.startsWith('Could not import'));
  assert.equal(await other.page.textContent('#msImp .ms-status'), 'Could not import it (this browser could not store the data). Nothing was changed.');
  assert.equal(await count(), 0);
  await other.page.evaluate(() => { window.LocalDB.save = window.__save; });
  await other.page.click('#msImpGo');
  await waitSaid(other.page, '✔ Event added to your preaching calendar.');
  assert.equal(await count(), 1);
  assert.equal(await other.page.evaluate(() => window.churchList.map((c) => c.name).join()), 'Grace Church');
  // the same file into the church calendar
  await other.page.evaluate(() => window.mailShare.openImport('event'));
  await other.page.fill('#msImp textarea', sent);
  await other.page.waitForFunction(() => !document.querySelector('#msImpGo').disabled);
  await other.page.check('#msImp input[value=c]');
  await other.page.click('#msImpGo');
  await waitSaid(other.page, '✔ Event added to the church calendar.');
  const ce = await other.page.evaluate(() => window.churchEvents.list());
  assert.deepEqual(ce.map((r) => [r.title, r.date, r.private]), [['Choir night', t, false]]);
  assert.match(ce[0].desc, /Church: Grace Church/);
});

test('a sermon sent to the Community Library waits for review', { skip }, async () => {
  const { page } = await appPage();
  const email = 'share@example.org';
  await page.evaluate(async () => {
    window.sermons = [{ id: 's9', title: 'Hope in exile', scripture: 'Jer 29:11', desc: 'Plans for good', cats: [], series: [], notes: '', preached: [], updated: 1 }];
    window.lsSave();
    await window.LocalDB.flush();
  });
  await page.evaluate(async (e) => { await window.QVXAuth.sendCode(e); }, email);
  await page.evaluate(async ([e, c]) => { await window.QVXAuth.verifyCode(e, c); }, [email, svc.code(email)]);
  await page.evaluate(() => window.mailShare.submitToCommunity());
  await page.fill('#msPick input[type=search]', 'jer 29');
  await page.click('#msPick .ms-pickrow');
  await page.waitForSelector('#msDlg[open]');
  assert.equal(await page.isChecked('#msDlg input[value=cm]'), true);
  await page.click('#msGo');
  assert.equal(await page.textContent('#msDlg .ms-status'), 'Tick the box to confirm you may share this sermon, then send it.');
  await page.check('#msOk');
  await page.click('#msGo');
  await waitSaid(page, '✔ “Hope in exile” was sent to the Community Library for review. It appears there once it has been checked and published.');
  const pending = await svc.admin('community', 'list', 'pending');
  assert.match(pending, /Hope in exile/);
  // the submitter's own pending entry comes back to this browser's owner id
  const owner = await page.evaluate(() => window.cmOwnerId());
  const token = await page.evaluate(() => window.QVXAuth.getAccessToken());
  const mine = await (await fetch(SVC_BASE + '/community/sermons', { headers: { authorization: 'Bearer ' + token } })).json();
  assert.equal(mine.items.find((e) => e.title === 'Hope in exile')?.owner, owner);
});
