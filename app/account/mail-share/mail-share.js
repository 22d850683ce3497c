// Page-wide mailShare: the Send / Share window (a sermon or event as a PDF or app file
// for the user's own e-mail, or a sermon to the Community Library for review), the
// Import window and the "Submit a sermon" picker. Files are made here and saved to the
// downloads; nothing is sent by the app but the community submission.
import '../../assets/share.css';
import { h } from '../../shell/dom.js';
import { exportFile } from '../../shell/download.js';
import * as C from './mail-core.js';
import { makePdf } from './pdf-core.js';
import { sermonBlocks } from './pdf-blocks.js';

const w = window;
const fn = (n) => typeof w[n] === 'function';
const say = (m, ms) => { if (fn('say')) w.say(m, null, ms); };
const ask = (q, label) => (fn('ask') ? w.ask(q, label) : Promise.resolve(false));
const KNOWN = () => (Array.isArray(w.EVENT_TYPES) ? w.EVENT_TYPES.map((t) => t.key) : []);
const scanner = () => (fn('scanSermonContent') ? w.scanSermonContent : null);
const clean = () => (fn('stuShareClean') ? w.stuShareClean : null);
const VISIT = 'Pastoral and elder visits are private and cannot be shared.';
const PRIVATE_CE = 'Private church events are not shared. Untick “Private” to share it.';
const dateLine = (iso) => (C.isDate(iso) ? new Date(iso + 'T12:00:00').toLocaleDateString(undefined, { weekday: 'short', day: 'numeric', month: 'short', year: 'numeric' }) : '');
const profileName = () => { try { return (w.QVXProfile && w.QVXProfile.get().displayName) || ''; } catch { return ''; } };
const localChurch = () => { try { const c = fn('membersDefaultChurch') ? w.membersDefaultChurch() : null; return c ? String(c.name || c) : ''; } catch { return ''; } };
const canShareFiles = (file) => { try { return !!(navigator.canShare && navigator.share && navigator.canShare({ files: [file] })); } catch { return false; } };
const phone = () => (fn('isPhoneDevice') ? !!w.isPhoneDevice() : false);

// ---- Send / Share --------------------------------------------------------------------

let S = null; // the window's elements
let item = null; // {type: 'sermon'|'event', sermon?, env?, title, kind}
let lastFile = null; // {name, bytes}

function buildShare() {
  const dlg = h('dialog', { id: 'msDlg', class: 'lib-dlg ms-dlg', 'aria-labelledby': 'msHead' });
  const radio = (value, label, note) => h('label', { class: 'ms-opt' }, h('input', { type: 'radio', name: 'msMode', value }),
    h('span', {}, h('b', { text: label }), h('span', { class: 'note', text: ' ' + note })));
  S = {
    dlg, head: h('h2', { id: 'msHead' }), what: h('div', { class: 'ms-what', 'data-nolang': '' }),
    modes: h('fieldset', { class: 'ms-modes' }, h('legend', { text: 'Send it as' }),
      radio('pdf', '📄 PDF', 'To read or print. Anyone can open it.'),
      radio('file', '📥 App file (.json)', 'For another Velquora user to import.'),
      radio('cm', '🌐 Community Library', 'Send it to Velquora for review. Nothing is public until it has been checked and published.')),
    incl: h('fieldset', { class: 'ms-incl' }, h('legend', { text: 'Include' })),
    outline: h('input', { type: 'checkbox', id: 'msOutline' }), ms: h('input', { type: 'checkbox', id: 'msMs' }),
    line: h('p', { class: 'note ms-line' }), author: h('p', { class: 'ms-author' }),
    okBox: h('input', { type: 'checkbox', id: 'msOk' }), okRow: null,
    status: h('p', { class: 'ms-status', role: 'status', 'aria-live': 'polite' }),
    go: h('button', { type: 'button', id: 'msGo', class: 'btn pri' }),
    step2: h('div', { class: 'ms-step2', hidden: true }),
  };
  S.outlineRow = h('label', { class: 'ms-check' }, S.outline, h('span', { text: 'Outline' }));
  S.msRow = h('label', { class: 'ms-check' }, S.ms, h('span', { text: 'Manuscript' }));
  S.incl.append(S.outlineRow, S.msRow, h('p', { class: 'note', text: 'Your outline and manuscript are only sent when you tick them.' }));
  S.okRow = h('label', { class: 'ms-check' }, S.okBox, h('span', { text: 'I wrote this sermon (or have the author’s permission), and Velquora may publish it in the Community Library under the name shown.' }));
  S.step1 = h('div', { class: 'ms-step1' }, S.modes, S.incl, S.line, S.author, S.okRow);
  dlg.append(h('div', { class: 'ms-top' }, S.head, h('button', { type: 'button', class: 'icon-btn', 'aria-label': 'Close', title: 'Close', text: '✕', onclick: () => dlg.close() })),
    S.what, S.step1, S.step2, S.status,
    h('div', { class: 'dlg-btns' }, h('button', { type: 'button', class: 'btn', text: 'Close', onclick: () => dlg.close() }), S.go));
  S.modes.addEventListener('change', drawShare);
  S.go.addEventListener('click', () => { go().catch((e) => { S.status.textContent = 'Could not prepare it (' + (e && e.message ? e.message : 'unknown error') + ').'; S.go.disabled = false; }); });
  document.body.append(dlg);
}

const mode = () => (item && item.type === 'event' ? 'file' : (S.modes.querySelector('input:checked') || {}).value || 'pdf');

function drawShare() {
  const m = mode();
  const sermon = item.type === 'sermon';
  S.modes.hidden = !sermon;
  S.incl.hidden = !sermon || (S.outlineRow.hidden && S.msRow.hidden);
  S.okRow.hidden = m !== 'cm';
  S.author.hidden = m !== 'cm';
  if (!sermon) {
    S.line.textContent = 'Sent as an app file (.json) the other person can import into their calendar.' + (item.kind === 'preaching' ? ' Pastoral and elder visits are never shared.' : '');
  } else if (m === 'cm') {
    S.line.textContent = 'Sent for review: title, scripture, summary, topics, series, your name and church, and the outline or manuscript only when ticked. Never sent: your notes, post-sermon notes, kids’ story, hymns, links or file paths, and where you preached it.';
    const name = profileName();
    const church = localChurch();
    S.author.replaceChildren(h('span', { text: 'Shown as ' }), h('b', { text: name || 'no name yet', 'data-nolang': '' }),
      church ? h('span', { text: ' · ' + church, 'data-nolang': '' }) : '',
      h('span', { class: 'note', text: name ? ' Your name comes from Profile, the church from Settings › Members › Local church.' : ' Please add your name in Profile first.' }));
  } else {
    S.line.textContent = 'Always sent: title, scripture, summary, topics, series and notes. Never sent: your post-sermon notes, kids’ story, hymns, links or file paths, and where you preached it.';
  }
  S.go.textContent = m === 'cm' ? '🌐 Send for review' : phone() && navigator.canShare ? '📤 Share' : m === 'pdf' ? '⬇ Save PDF and write e-mail' : '⬇ Save file and write e-mail';
}

function openShare(it) {
  if (!S) buildShare();
  item = it;
  lastFile = null;
  S.head.textContent = it.type === 'sermon' ? '📤 Send / Share sermon' : '📤 Share event';
  S.what.replaceChildren(h('b', { text: it.title }), ...(it.sub ? [h('br'), h('span', { class: 'note', text: it.sub })] : []));
  S.step1.hidden = false;
  S.step2.hidden = true;
  S.step2.replaceChildren();
  S.status.textContent = '';
  S.okBox.checked = false;
  S.outline.checked = false;
  S.ms.checked = false;
  S.outlineRow.hidden = !it.hasOutline;
  S.msRow.hidden = !it.hasMs;
  S.go.hidden = false;
  S.go.disabled = false;
  for (const r of S.modes.querySelectorAll('input')) r.checked = r.value === (it.mode || 'pdf');
  drawShare();
  if (!S.dlg.open) S.dlg.showModal();
}

async function shareSermon(id, opts) {
  const s = (w.sermons || []).find((x) => x && x.id === id);
  if (!s) { say('That sermon no longer exists.'); return; }
  let studio = null;
  try { studio = fn('stuShareRead') ? await w.stuShareRead(id) : null; } catch { studio = null; }
  const o = studio && studio.o;
  const hasOutline = !!o && C.outlineHas({ intro: String(o.intro || '').trim(), conclusion: String(o.conclusion || '').trim(), points: (o.points || []).map((p) => ({ t: String(p.t || '').trim() })) });
  const hasMs = !!studio && !!C.visibleText(studio.ms);
  openShare({ type: 'sermon', sermon: s, studio, title: s.title || 'Untitled sermon', sub: s.scripture || '', hasOutline, hasMs, mode: opts && opts.mode === 'cm' ? 'cm' : 'pdf' });
}

function eventLook() {
  return {
    church: (id) => (w.churchList || []).find((c) => c && c.id === id) || null,
    sermon: (id) => (w.sermons || []).find((s) => s && s.id === id) || null,
  };
}

function shareEvent(id) {
  const ev = (w.eventList || []).find((e) => e && e.id === id);
  if (!ev) { say('That event no longer exists.'); return; }
  if (ev.visit) { say(VISIT); return; }
  const data = C.packEvent(ev, eventLook(), KNOWN());
  const title = data.title || (fn('evMainTitle') ? w.evMainTitle(ev) : '') || 'Preaching event';
  if (!data.title && title !== 'Preaching event') data.title = C.oneLine(title, 120);
  const env = C.envelope('event', data, { from: profileName() });
  openShare({ type: 'event', kind: 'preaching', env, title, sub: [dateLine(data.date) + (data.endDate ? ' – ' + dateLine(data.endDate) : ''), data.church || data.location].filter(Boolean).join(' · ') });
}

function shareChurchEvent(rec) {
  if (!rec || typeof rec !== 'object') return;
  if (rec.private === true) { say(PRIVATE_CE); return; }
  const data = C.packChurch(rec);
  if (!data.date) { say('Choose a date first.'); return; }
  const env = C.envelope('event', data, { from: profileName() });
  openShare({ type: 'event', kind: 'church', env, title: data.title || 'Church event', sub: [dateLine(data.date) + (data.endDate ? ' – ' + dateLine(data.endDate) : ''), data.location].filter(Boolean).join(' · ') });
}

async function go() {
  const m = mode();
  S.status.textContent = 'Preparing…';
  if (m === 'cm' && !S.okBox.checked) { S.status.textContent = 'Tick the box to confirm you may share this sermon, then send it.'; return; }
  const env = item.type === 'sermon'
    ? C.envelope('sermon', C.packSermon(item.sermon, item.studio, { outline: S.outline.checked, manuscript: S.ms.checked }, clean()), { from: profileName() })
    : item.env;
  const res = C.check(env, scanner());
  if (res.status === 'blocked') { S.status.textContent = 'Not shared: ' + res.notice; return; }
  if (res.status === 'warn') {
    const what = item.type === 'sermon' ? 'sermon' : 'event';
    const q = 'This ' + what + ' has wording that may need care (' + res.terms.join(', ') + ').' + (m === 'cm' ? ' The reviewer will look at it. Send it anyway?' : ' Share it anyway?');
    if (!(await ask(q, m === 'cm' ? 'Send anyway' : 'Share anyway'))) { S.status.textContent = ''; return; }
  }
  if (m === 'cm') { await submit(env); return; }
  const title = env.data.title || (env.type === 'sermon' ? 'Sermon' : 'Event');
  let name, bytes, type;
  if (m === 'pdf') {
    name = C.fileName(title, '.pdf');
    type = 'application/pdf';
    try {
      bytes = makePdf(sermonBlocks(env, htmlBlocks), title);
    } catch {
      S.status.textContent = 'The PDF could not be made here, so the print window opens: choose “Save as PDF”.';
      printFallback(env, title);
      return;
    }
  } else {
    name = C.fileName(title, env.type === 'sermon' ? '.sermon.json' : '.event.json');
    type = 'application/json';
    bytes = new TextEncoder().encode(C.fileText(env));
  }
  lastFile = { name, bytes, type, text: m === 'pdf' ? '' : C.fileText(env) };
  const mail = C.mailTexts(env, { file: name, pdf: m === 'pdf', date: dateLine });
  if (phone() && typeof File === 'function') {
    const file = new File([bytes], name, { type });
    if (canShareFiles(file)) {
      try {
        await navigator.share({ files: [file], title: mail.subject, text: mail.body });
        S.dlg.close();
        say('✔ Shared.');
        return;
      } catch (e) {
        if (e && e.name === 'AbortError') { S.status.textContent = ''; return; }
      }
    }
  }
  if (!exportFile(name, bytes, true)) throw new Error('the file could not be saved');
  stepTwo(name, mail, m === 'file');
}

function copyTo(text, done) {
  const fail = () => { S.status.textContent = 'Could not copy. Select the text and copy it yourself.'; };
  try {
    navigator.clipboard.writeText(text).then(() => { S.status.textContent = done; }, fail);
  } catch { fail(); }
}

function stepTwo(name, mail, isFile) {
  S.step1.hidden = true;
  S.go.hidden = true;
  S.status.textContent = '';
  const subj = h('input', { type: 'text', readOnly: true, value: mail.subject, 'aria-label': 'Subject', 'data-nolang': '' });
  const body = h('textarea', { readOnly: true, rows: 9, value: mail.body, 'aria-label': 'E-mail text', 'data-nolang': '' });
  const open = h('a', { class: 'btn', href: C.mailLink(mail.subject, mail.body), id: 'msMail', text: '✉️ Open Email App' });
  S.step2.replaceChildren(
    h('p', {}, h('span', { text: '✔ ' }), h('b', { text: name, 'data-nolang': '' }), h('span', { text: ' was saved to your Downloads. Write your e-mail with the text below and ' }), h('b', { text: 'attach that file' }), h('span', { text: '.' })),
    h('label', { class: 'ms-field' }, h('span', { text: 'Subject' }), subj),
    h('label', { class: 'ms-field' }, h('span', { text: 'E-mail text' }), body),
    h('div', { class: 'ms-row' },
      h('button', { type: 'button', class: 'btn', text: '⬇ Save the file again', onclick: () => { if (lastFile) exportFile(lastFile.name, lastFile.bytes, false); } }),
      isFile ? h('button', { type: 'button', class: 'btn', text: 'Copy file text', onclick: () => copyTo(lastFile.text, 'File text copied. The other person can paste it into Import.') }) : '',
      h('button', { type: 'button', class: 'btn', text: 'Copy Email Text', onclick: () => copyTo(mail.subject + '\n\n' + mail.body, 'E-mail text copied. Paste it into your e-mail.') }),
      open));
  S.step2.hidden = false;
}

// The manuscript HTML (already cleaned) as PDF blocks, through a detached document.
function htmlBlocks(html) {
  const doc = new DOMParser().parseFromString('<body>' + html + '</body>', 'text/html');
  const out = [];
  const text = (el) => el.textContent.replace(/\s+/g, ' ').trim();
  for (const n of doc.body.childNodes) {
    if (n.nodeType === 3) { const t = n.textContent.replace(/\s+/g, ' ').trim(); if (t) out.push({ text: t, before: 4 }); continue; }
    if (n.nodeType !== 1) continue;
    const tag = n.localName;
    if (/^h[1-6]$/.test(tag)) out.push({ text: text(n), size: tag === 'h1' || tag === 'h2' ? 14 : 12, bold: true, before: 10 });
    else if (tag === 'ul' || tag === 'ol') for (const li of n.querySelectorAll('li')) out.push({ text: '• ' + text(li), indent: 14, before: 2 });
    else if (tag === 'blockquote') out.push({ text: text(n), italic: true, indent: 18, before: 6 });
    else if (text(n)) out.push({ text: text(n), before: 6 });
  }
  return out;
}

function printFallback(env, title) {
  const win = w.open('', '_blank');
  if (!win) return;
  win.opener = null;
  win.document.title = title;
  for (const b of sermonBlocks(env, htmlBlocks)) {
    const p = win.document.createElement(b.bold ? 'h3' : 'p');
    p.textContent = b.text;
    win.document.body.append(p);
  }
  win.print();
}

// ---- the community submission ----------------------------------------------------------

async function submit(env) {
  const A = w.QVXAuth;
  if (!A || typeof A.signedIn !== 'function') { S.status.textContent = 'Sending to the Community Library is not available in this copy of the app.'; return; }
  if (!A.signedIn()) {
    S.status.textContent = 'Sign in to send it: we e-mail you a 6-digit code.';
    let email = '';
    try { email = (w.QVXProfile && w.QVXProfile.get().email) || ''; } catch { email = ''; }
    try { await A.openSignIn(email); } catch { /* closed */ }
    if (!A.signedIn()) { S.status.textContent = 'Not sent: please sign in to send a sermon to the Community Library.'; return; }
  }
  let token = '';
  try { token = await A.getAccessToken(); } catch { token = ''; }
  if (!token) { S.status.textContent = 'Not sent: please sign in again (Profile › Account), then try again.'; return; }
  const entry = C.cmEntry(env, { author: profileName(), church: localChurch(), owner: fn('cmOwnerId') ? w.cmOwnerId() : '' });
  S.status.textContent = 'Sending…';
  S.go.disabled = true;
  let res;
  try {
    res = await fetch(A.base() + '/community/submit', {
      method: 'POST', headers: { 'content-type': 'application/json', authorization: 'Bearer ' + token },
      body: JSON.stringify({ entry }), credentials: 'omit', cache: 'no-store',
    });
  } catch {
    S.go.disabled = false;
    S.status.textContent = 'Not sent: the app could not reach the server. Check your internet connection and try again.';
    return;
  }
  S.go.disabled = false;
  let body = null;
  try { body = await res.json(); } catch { body = null; }
  if (res.ok && body && body.ok === true) {
    S.dlg.close();
    say('✔ “' + env.data.title + '” was sent to the Community Library for review. It appears there once it has been checked and published.', 7000);
    return;
  }
  S.status.textContent = body && typeof body.message === 'string' && body.message ? body.message : 'Not sent (error ' + res.status + '). Please try again later.';
}

// ---- the submit picker -------------------------------------------------------------------

let P = null;
function submitToCommunity() {
  if (!P) {
    const dlg = h('dialog', { id: 'msPick', class: 'lib-dlg ms-dlg', 'aria-labelledby': 'msPickHead' });
    P = { dlg, q: h('input', { type: 'search', placeholder: 'Search your sermons', 'aria-label': 'Search your sermons' }), list: h('div', { class: 'ms-pick', role: 'list' }) };
    dlg.append(h('div', { class: 'ms-top' }, h('h2', { id: 'msPickHead', text: '📨 Submit a sermon' }), h('button', { type: 'button', class: 'icon-btn', 'aria-label': 'Close', title: 'Close', text: '✕', onclick: () => dlg.close() })),
      P.q, P.list,
      h('div', { class: 'dlg-btns' },
        h('button', { type: 'button', class: 'btn', text: '✉️ Send it by e-mail instead', onclick: () => { dlg.close(); if (fn('cmMailSubmit')) w.cmMailSubmit(); } }),
        h('button', { type: 'button', class: 'btn', text: 'Close', onclick: () => dlg.close() })));
    P.q.addEventListener('input', drawPick);
    document.body.append(dlg);
  }
  P.q.value = '';
  drawPick();
  if (!P.dlg.open) P.dlg.showModal();
}

function drawPick() {
  const all = (w.sermons || []).filter((s) => s && s.id);
  const q = P.q.value.trim().toLowerCase();
  const coll = new Intl.Collator(undefined, { sensitivity: 'base' });
  const hits = all.filter((s) => !q || String(s.title || '').toLowerCase().includes(q) || String(s.scripture || '').toLowerCase().includes(q))
    .sort((a, b) => coll.compare(String(a.title || ''), String(b.title || ''))).slice(0, 200);
  if (!hits.length) {
    P.list.replaceChildren(h('p', { class: 'note', text: all.length ? 'No sermon matches that search.' : 'Your library has no sermons yet. Add one in Sermons first.' }));
    return;
  }
  P.list.replaceChildren(...hits.map((s) => h('button', { type: 'button', class: 'ms-pickrow', role: 'listitem', 'data-nolang': '', onclick: () => { P.dlg.close(); shareSermon(s.id, { mode: 'cm' }); } },
    h('b', { text: s.title || 'Untitled sermon' }), s.scripture ? h('span', { class: 'note', text: ' ' + s.scripture }) : '')));
}

// ---- Import ---------------------------------------------------------------------------------

let I = null;
let want = 'sermon';
let got = null; // the normalised envelope ready to import

function buildImport() {
  const dlg = h('dialog', { id: 'msImp', class: 'lib-dlg ms-dlg', 'aria-labelledby': 'msImpHead' });
  I = {
    dlg, head: h('h2', { id: 'msImpHead' }), sub: h('p', { class: 'note' }),
    file: h('input', { type: 'file', accept: '.json,application/json,text/plain', hidden: true }),
    paste: h('textarea', { rows: 5, placeholder: 'Or paste the file’s text here', 'aria-label': 'File text' }),
    preview: h('div', { class: 'ms-preview', 'data-nolang': '' }),
    where: h('fieldset', { class: 'ms-modes', hidden: true }, h('legend', { text: 'Put this event in' }),
      h('label', { class: 'ms-opt' }, h('input', { type: 'radio', name: 'msWhere', value: 'p' }), h('span', { text: '📖 My preaching calendar' })),
      h('label', { class: 'ms-opt' }, h('input', { type: 'radio', name: 'msWhere', value: 'c' }), h('span', { text: '⛪ The church calendar' }))),
    status: h('p', { class: 'ms-status', role: 'status', 'aria-live': 'polite' }),
    go: h('button', { type: 'button', id: 'msImpGo', class: 'btn pri', text: 'Import', disabled: true }),
  };
  const pick = h('button', { type: 'button', class: 'btn', text: '📂 Choose file…', onclick: () => I.file.click() });
  dlg.append(h('div', { class: 'ms-top' }, I.head, h('button', { type: 'button', class: 'icon-btn', 'aria-label': 'Close', title: 'Close', text: '✕', onclick: () => dlg.close() })),
    I.sub, h('div', { class: 'ms-row' }, pick, I.file), I.paste, I.preview, I.where, I.status,
    h('div', { class: 'dlg-btns' }, h('button', { type: 'button', class: 'btn', text: 'Close', onclick: () => dlg.close() }), I.go));
  I.file.addEventListener('change', async () => {
    const f = I.file.files && I.file.files[0];
    I.file.value = '';
    if (!f) return;
    if (f.size > C.FILE_MAX) { reset('That file is too big to be a shared sermon or event.'); return; }
    let text;
    try { text = await f.text(); } catch { reset('The file could not be read.'); return; }
    await importText(text, want);
  });
  let t = 0;
  I.paste.addEventListener('input', () => {
    clearTimeout(t);
    if (!I.paste.value.trim()) { reset(''); return; }
    t = setTimeout(() => importText(I.paste.value, want), 250);
  });
  I.go.addEventListener('click', () => { doImport().catch((e) => { I.status.textContent = 'Could not import it (' + (e && e.message ? e.message : 'unknown error') + '). Nothing was changed.'; }); });
  document.body.append(dlg);
}

function reset(msg) {
  got = null;
  I.preview.replaceChildren();
  I.where.hidden = true;
  I.go.disabled = true;
  I.status.textContent = msg || '';
}

function openImport(type) {
  if (!I) buildImport();
  want = type === 'event' ? 'event' : 'sermon';
  I.head.textContent = want === 'sermon' ? '⬇ Import Sermon' : '⬇ Import Event';
  I.sub.textContent = want === 'sermon'
    ? 'Add a sermon someone sent you (a .sermon.json file from Send / Share). It is added as a new sermon; nothing in your library is replaced.'
    : 'Add an event someone sent you (a .event.json file from Send / Share).';
  I.paste.value = '';
  reset('');
  if (!I.dlg.open) I.dlg.showModal();
}

async function importText(text, wanted) {
  if (!I) buildImport();
  reset('');
  const r = C.parse(text, { knownTypes: KNOWN(), clean: clean() });
  if (r.error) { I.status.textContent = r.error; return false; }
  const env = r.env;
  if (env.type !== wanted) {
    const q = 'This file holds ' + (env.type === 'event' ? 'an event' : 'a sermon') + ', not ' + (wanted === 'event' ? 'an event' : 'a sermon') + '. Import it into ' + (env.type === 'event' ? 'the Calendar' : 'your Sermons') + ' instead?';
    if (!(await ask(q, 'Yes, import it'))) { I.status.textContent = 'Nothing was imported.'; return false; }
    want = env.type;
    I.head.textContent = want === 'sermon' ? '⬇ Import Sermon' : '⬇ Import Event';
  }
  const d = env.data;
  if (env.type === 'sermon' && !d.title) { I.status.textContent = 'This sermon has no title, so it cannot be imported.'; return false; }
  if (env.type === 'event' && !d.date) { I.status.textContent = 'This event has no valid date, so it cannot be imported.'; return false; }
  const res = C.check(env, scanner());
  if (res.status === 'blocked') { I.status.textContent = 'Not imported: ' + res.notice; return false; }
  const rows = [];
  if (env.type === 'sermon') {
    rows.push(h('p', {}, h('b', { text: '📜 ' + d.title })));
    if (d.scripture) rows.push(h('p', { text: d.scripture }));
    if (d.topics.length) rows.push(h('p', { text: 'Topics: ' + d.topics.join(', ') }));
    const parts = [d.studio && d.studio.o ? 'outline' : '', d.studio && d.studio.ms ? 'manuscript' : ''].filter(Boolean);
    rows.push(h('p', { class: 'note', text: parts.length ? 'Includes the ' + parts.join(' and ') + '.' : 'Details only (no outline or manuscript).' }));
  } else {
    rows.push(h('p', {}, h('b', { text: (d.kind === 'church' ? '⛪ ' : '📖 ') + (d.title || 'Event') })));
    rows.push(h('p', { text: dateLine(d.date) + (d.endDate ? ' – ' + dateLine(d.endDate) : '') + (d.time ? ' · ' + d.time : '') }));
    if (d.church) rows.push(h('p', { text: 'Church: ' + d.church }));
    if (d.location) rows.push(h('p', { text: 'Location: ' + d.location }));
    if (d.sermon) rows.push(h('p', { text: 'Sermon: ' + d.sermon.title }));
    const church = d.kind === 'church' || (!d.sermon && !d.church);
    for (const r of I.where.querySelectorAll('input')) r.checked = r.value === (church ? 'c' : 'p');
    I.where.hidden = !(w.churchEvents && typeof w.churchEvents.importJson === 'function');
  }
  if (env.from) rows.push(h('p', { class: 'note', text: 'From: ' + env.from.name }));
  I.preview.replaceChildren(...rows);
  got = { env, terms: res.terms };
  I.status.textContent = res.terms.length ? '⚠ Some wording may need care (' + res.terms.join(', ') + '). You will be asked before it is added.' : '✔ Checked. Press Import to add it.';
  I.go.disabled = false;
  return true;
}

async function doImport() {
  if (!got) return;
  const { env, terms } = got;
  const type = env.type === 'sermon' ? 'sermon' : 'event';
  if (terms.length && !(await ask('This ' + type + ' has wording that may need care (' + terms.join(', ') + '). Import it anyway?', 'Import anyway'))) return;
  if (type === 'sermon') await importSermon(env);
  else if ((I.where.querySelector('input:checked') || {}).value === 'c' && !I.where.hidden) await importChurch(env);
  else await importPreaching(env);
}

const STORE_FAIL = 'Could not import it (this browser could not store the data). Nothing was changed.';
const todayIso = () => { const d = new Date(); return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0'); };
const newId = () => (fn('uid') ? w.uid() : 's' + Date.now().toString(36) + Math.random().toString(36).slice(2, 8));

async function importSermon(env) {
  const d = env.data;
  if ((w.sermons || []).some((s) => s && C.sameSermon(s, d))) {
    if (!(await ask('A sermon called “' + d.title + '” with the same scripture is already in your library. Import a separate copy?', 'Import copy'))) return;
  }
  const now = Date.now();
  const rec = C.sermonRecord(env, { id: newId(), now, today: new Date(now).toLocaleDateString(), flags: fn('evFlags') ? w.evFlags({}) : {} });
  for (const t of rec.cats) if (fn('ensureCat')) w.ensureCat(t);
  const before = (w.sermons || []).slice();
  w.sermons = [...before, rec];
  const ok = fn('libCommitted') && fn('lsSave') ? await w.libCommitted(() => w.lsSave()) : false;
  if (!ok) {
    w.sermons = before;
    if (fn('lsSave')) w.lsSave();
    if (fn('render')) w.render();
    I.status.textContent = STORE_FAIL;
    return;
  }
  let studioOk = true;
  if (d.studio && (d.studio.o || d.studio.ms)) {
    try {
      studioOk = fn('stuShareWrite') ? (await w.stuShareWrite(rec.id, { d: { ...(d.studio.d || {}), created: todayIso() }, o: d.studio.o || { intro: '', points: [], conclusion: '' }, ms: d.studio.ms || '' })) !== false : false;
    } catch { studioOk = false; }
  }
  I.dlg.close();
  if (fn('showView')) w.showView('sermons');
  if (fn('render')) w.render();
  say('✔ “' + d.title + '” was added to your library' + (studioOk ? '.' : ', but its outline and manuscript could not be saved.'), 7000);
  setTimeout(() => {
    const card = document.querySelector('[data-id="' + CSS.escape(rec.id) + '"]');
    if (card) { card.scrollIntoView({ block: 'center' }); card.classList.add('ms-flash'); setTimeout(() => card.classList.remove('ms-flash'), 3200); }
  }, 50);
}

async function importPreaching(env) {
  const d = env.data;
  const sq = (s) => String(s || '').toLowerCase().replace(/\s+/g, ' ').trim();
  const sermon = d.sermon ? (w.sermons || []).find((s) => s && sq(s.title) === sq(d.sermon.title) && (!d.sermon.scripture || sq(s.scripture) === sq(d.sermon.scripture))) : null;
  const churchesBefore = (w.churchList || []).slice();
  const churchId = d.church && fn('ensureChurch') ? w.ensureChurch(d.church) : '';
  const ev = C.preachingRecord(env, { id: newId(), churchId, sermon });
  const before = (w.eventList || []).slice();
  let ok = false;
  try { ok = fn('libCommitted') && fn('saveEvent') ? await w.libCommitted(() => w.saveEvent(ev)) : false; } catch { ok = false; }
  if (!ok) {
    // What is shown stays what is stored, as the event window does.
    w.eventList = before;
    if (fn('lsESave')) w.lsESave();
    if ((w.churchList || []).length !== churchesBefore.length) { w.churchList = churchesBefore; if (fn('lsCSave')) w.lsCSave(); }
    if (fn('render')) w.render();
    I.status.textContent = STORE_FAIL;
    return;
  }
  I.dlg.close();
  if (fn('showView')) w.showView('home');
  if (fn('render')) w.render();
  if (fn('calGoTo')) w.calGoTo(ev.date);
  say('✔ Event added to your preaching calendar.', 6000);
  flashDay(ev.date);
}

async function importChurch(env) {
  const rand = Array.from(crypto.getRandomValues(new Uint8Array(5)), (b) => (b % 36).toString(36)).join('');
  const file = C.churchFile(env, { now: Date.now(), rand });
  const blob = new Blob([JSON.stringify(file)], { type: 'application/json' });
  const r = await w.churchEvents.importJson(blob);
  if (!r || !r.added) { I.status.textContent = 'Could not import it (the church calendar did not accept it). Nothing was changed.'; return; }
  try {
    localStorage.setItem('tv_cal_full_v1', '1');
    localStorage.setItem('tv_cal_mode_v1', 'b');
  } catch { /* the calendar keeps its own view */ }
  I.dlg.close();
  if (fn('showView')) w.showView('home');
  if (fn('calRedraw')) w.calRedraw();
  if (fn('calGoTo')) w.calGoTo(env.data.date);
  say('✔ Event added to the church calendar.', 6000);
  flashDay(env.data.date);
}

function flashDay(iso) {
  setTimeout(() => {
    const cell = document.querySelector('.cal-cell[data-date="' + iso + '"]');
    if (cell) { cell.classList.add('ms-flash'); setTimeout(() => cell.classList.remove('ms-flash'), 3200); }
  }, 400);
}

// ---- publish --------------------------------------------------------------------------------

w.mailShare = {
  shareSermon, shareEvent, shareChurchEvent, submitToCommunity, openImport, importText,
  cmEntry: (env) => C.cmEntry(env, { author: profileName(), church: localChurch(), owner: fn('cmOwnerId') ? w.cmOwnerId() : '' }),
  packSermon: C.packSermon, packEvent: (ev) => C.packEvent(ev, eventLook(), KNOWN()), packChurch: C.packChurch,
  envelope: (type, data) => C.envelope(type, data, { from: profileName() }),
  parse: (text) => C.parse(text, { knownTypes: KNOWN(), clean: clean() }),
  check: (env) => C.check(env, scanner()),
  pdf: (blocks, title) => makePdf(blocks, title),
  sermonBlocks: (env) => sermonBlocks(env, htmlBlocks),
};
