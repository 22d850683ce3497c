// Page-wide periodImage: the "Period image" window (choices on the left, the picture on
// the right), its PNG download, share sheet and share link, and the full-window viewer
// of a "#calShare=" link. Nothing here makes a request.
import '../../assets/share.css';
import { h } from '../../shell/dom.js';
import { exportFile } from '../../shell/download.js';
import * as P from './period-core.js';

const w = window;
const fn = (n) => typeof w[n] === 'function';
const sayIt = (m, ms) => { if (fn('say')) w.say(m, null, ms); };
const ask = (q, label) => (fn('ask') ? w.ask(q, label) : Promise.resolve(false));
const todayIso = () => { const d = new Date(); return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0'); };
const dateOf = (iso) => new Date(iso + 'T12:00:00');
const DATES = {
  weekday: (iso) => dateOf(iso).toLocaleDateString(undefined, { weekday: 'short' }),
  day: (iso) => String(dateOf(iso).getDate()),
  month: (iso) => dateOf(iso).toLocaleDateString(undefined, { month: 'short' }),
  meta: (iso) => dateOf(iso).toLocaleDateString(undefined, { weekday: 'short', day: 'numeric', month: 'short' }),
};
const shortDate = (iso) => dateOf(iso).toLocaleDateString(undefined, { day: 'numeric', month: 'short' });
const created = (iso) => P.dayLabel(iso || todayIso());
const scan = () => (fn('scanSermonContent') ? (t) => w.scanSermonContent(t) : null);

// ---- measuring and drawing -------------------------------------------------------------

let measureCtx = null;
function measure(text, font) {
  if (!measureCtx) measureCtx = document.createElement('canvas').getContext('2d');
  measureCtx.font = font;
  return measureCtx.measureText(text).width;
}

export function layout(data) {
  return P.layout(data, measure, DATES, { created: created(data.created) });
}

export function paint(canvas, laid) {
  canvas.width = P.WIDTH * P.SCALE;
  canvas.height = laid.height * P.SCALE;
  const ctx = canvas.getContext('2d');
  ctx.setTransform(P.SCALE, 0, 0, P.SCALE, 0, 0);
  P.paint(ctx, laid);
}

export const check = (data) => P.runCheck(scan(), P.checkFields(data, shortDate));

const toBlob = (canvas) => new Promise((resolve) => canvas.toBlob((b) => resolve(b), 'image/png'));
const canShareFiles = (blob) => {
  try { return !!(navigator.canShare && navigator.share && navigator.canShare({ files: [new File([blob || new Blob()], 'x.png', { type: 'image/png' })] })); } catch { return false; }
};

// ---- the source ----------------------------------------------------------------------------

function defaultSource() {
  const churches = new Map((w.churchList || []).filter(Boolean).map((c) => [c.id, c.name]));
  const events = (w.eventList || []).filter((ev) => ev && !ev.visit && ev.date).map((ev) => ({
    id: ev.id, date: ev.date, endDate: fn('evLastIso') ? w.evLastIso(ev) : ev.endDate || '', time: ev.time || '',
    title: (fn('evMainTitle') ? w.evMainTitle(ev) : ev.title) || (fn('evTypes') && w.evTypes(ev).length ? w.evNames(ev) : '') || 'Event',
    location: ev.location || '', inCharge: ev.inCharge || '', keyInfo: ev.keyInfo || '', church: churches.get(ev.church_id) || '',
  }));
  return { events: () => events, names: () => P.filterNames(events) };
}

// A preaching event of a merged source names its church by id only.
function withChurches(source) {
  const names = new Map((w.churchList || []).filter(Boolean).map((c) => [c.id, c.name]));
  return {
    events: () => list(source.events).map((e) => (e && !e.church && e.churchId && names.has(e.churchId) ? { ...e, church: names.get(e.churchId) } : e)),
    names: () => list(source.names),
  };
}

const list = (f) => { try { const r = typeof f === 'function' ? f() : f; return Array.isArray(r) ? r : []; } catch { return []; } };

// ---- the window -------------------------------------------------------------------------------

let E = null;
let src = null;
let choice = 'month';
let last = null; // {key, data, laid, res}
let timer = 0;
let gen = 0;

const CHIPS = [['week', 'This Week'], ['next7', 'Next 7 Days'], ['next14', 'Next 14 Days'], ['month', 'Full Month'], ['custom', 'Custom Range']];

function build() {
  const dlg = h('dialog', { id: 'piDlg', class: 'lib-dlg pi-dlg', 'aria-labelledby': 'piHead' });
  const field = (label, el, extra) => h('label', { class: 'pi-field' }, h('span', { text: label }), el, extra || '');
  E = {
    dlg,
    chips: h('div', { class: 'pi-chips', role: 'group', 'aria-label': 'Period' }, ...CHIPS.map(([k, t]) => h('button', { type: 'button', class: 'btn pi-chip', 'data-k': k, 'aria-pressed': 'false', text: t }))),
    month: h('input', { type: 'month', id: 'piMonth' }),
    from: h('input', { type: 'date', id: 'piFrom' }), to: h('input', { type: 'date', id: 'piTo' }),
    who: h('select', { id: 'piWho' }),
    title: h('input', { type: 'text', id: 'piTitle', maxLength: 80 }),
    note: h('textarea', { id: 'piNote', rows: 3, maxLength: 300 }),
    base: h('input', { type: 'url', id: 'piBase', placeholder: 'https://', spellcheck: false }),
    baseMsg: h('p', { class: 'note', role: 'status' }),
    err: h('p', { class: 'pi-err', role: 'alert' }),
    info: h('p', { class: 'pi-info', id: 'piInfo' }), msg: h('p', { class: 'pi-msg', id: 'piMsg', role: 'status', 'aria-live': 'polite' }),
    canvas: h('canvas', { class: 'pi-canvas', id: 'piCanvas', role: 'img', 'aria-label': 'Preview of the picture' }),
    dl: h('button', { type: 'button', id: 'piDownload', class: 'btn pri', text: '⬇ Download PNG' }),
    share: h('button', { type: 'button', id: 'piShare', class: 'btn', text: '📤 Share Image' }),
    make: h('button', { type: 'button', id: 'piMakeLink', class: 'btn', text: '🔗 Generate Share Link' }),
    link: h('div', { class: 'pi-link', hidden: true }),
  };
  E.monthRow = field('Month', E.month);
  E.rangeRow = h('div', { class: 'pi-range' }, field('From', E.from), field('To', E.to));
  dlg.append(
    h('div', { class: 'ms-top' }, h('h2', { id: 'piHead', text: '🖼️ Period image' }),
      h('button', { type: 'button', class: 'icon-btn', 'aria-label': 'Close', title: 'Close', text: '✕', onclick: () => close() })),
    h('p', { class: 'note', text: 'Pastoral and elder visits, and church events marked Private, are never included.' }),
    h('div', { class: 'pi-body' },
      h('div', { class: 'pi-side' }, E.chips, E.monthRow, E.rangeRow, E.err,
        field('In Charge', E.who), field('Header title (optional)', E.title), field('Pastor’s note (optional)', E.note),
        field('Link address (optional)', E.base, E.baseMsg)),
      h('div', { class: 'pi-prev' }, E.info, E.msg, h('div', { class: 'pi-btns' }, E.dl, E.share, E.make), E.link, E.canvas)));
  E.chips.addEventListener('click', (e) => {
    const b = e.target.closest('[data-k]');
    if (!b) return;
    choice = b.dataset.k;
    schedule();
  });
  for (const el of [E.month, E.from, E.to, E.who, E.title, E.note]) el.addEventListener('input', schedule);
  E.base.addEventListener('change', saveBase);
  E.dl.addEventListener('click', download);
  E.share.addEventListener('click', shareImage);
  E.make.addEventListener('click', () => { makeLink().catch(() => { E.msg.textContent = 'The link could not be made.'; }); });
  dlg.addEventListener('close', () => { clearTimeout(timer); gen++; });
  document.body.append(dlg);
}

function open(source) {
  if (!E) build();
  src = source && typeof source === 'object' ? withChurches(source) : defaultSource();
  const t = todayIso();
  const shown = typeof w.calShownMonth === 'function' ? w.calShownMonth() : '';
  E.month.value = /^\d{4}-\d{2}$/.test(shown) ? shown : t.slice(0, 7);
  E.from.value = t;
  E.to.value = addDaysIso(t, 6);
  E.title.value = '';
  E.note.value = '';
  let base = '';
  try { base = localStorage.getItem(P.BASE_KEY) || ''; } catch { base = ''; }
  E.base.value = base;
  E.baseMsg.textContent = '';
  const names = P.filterNames(list(src.events).filter((e) => !P.isPrivate(e))).concat(list(src.names).filter((n) => typeof n === 'string'));
  const seen = new Set();
  E.who.replaceChildren(h('option', { value: '', text: 'All Events' }), h('option', { value: '-', text: 'No one assigned' }),
    ...names.filter((n) => { const k = n.toLowerCase(); if (seen.has(k) || !allowedName(n)) return false; seen.add(k); return true; })
      .map((n) => h('option', { value: n, text: n, 'data-nolang': '' })));
  choice = 'month';
  last = null;
  if (!E.dlg.open) E.dlg.showModal();
  redraw();
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(() => { if (E.dlg.open) { last = null; redraw(); } });
}

// A name in the filter must belong to an event that may be drawn.
function allowedName(n) {
  const k = n.toLowerCase();
  return list(src.events).some((e) => !P.isPrivate(e) && P.splitNames(e.inCharge).some((x) => x.toLowerCase() === k));
}

const addDaysIso = (iso, n) => { const d = dateOf(iso); d.setDate(d.getDate() + n); return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0'); };

function close() {
  if (E && E.dlg.open) E.dlg.close();
}

function choices() {
  return { choice, month: E.month.value, from: E.from.value, to: E.to.value, who: E.who.value, title: E.title.value, note: E.note.value };
}

function schedule() {
  clearTimeout(timer);
  timer = setTimeout(redraw, 140);
}

function redraw() {
  if (!E || !E.dlg.open) return;
  const c = choices();
  for (const b of E.chips.querySelectorAll('[data-k]')) b.setAttribute('aria-pressed', String(b.dataset.k === c.choice));
  E.monthRow.hidden = c.choice !== 'month';
  E.rangeRow.hidden = c.choice !== 'custom';
  const key = JSON.stringify(c);
  if (last && last.key === key) return;
  const my = ++gen;
  hideLink();
  const per = P.periodOf(c.choice, todayIso(), { month: c.month, from: c.from, to: c.to });
  if (per.error) {
    E.err.textContent = per.error;
    last = { key, data: null };
    E.info.textContent = '';
    E.msg.textContent = '';
    for (const b of [E.dl, E.share, E.make]) b.disabled = true;
    return;
  }
  E.err.textContent = '';
  const entries = P.collectEntries(list(src.events), { start: per.start, end: per.end, filter: c.who }, { fmtTime: (t) => (fn('fmtTime') ? w.fmtTime(t) : t) });
  const data = P.pictureData(entries, {
    localChurch: localChurch(), title: c.title, note: c.note, label: per.label, filter: c.who, start: per.start, end: per.end,
  });
  const laid = layout(data);
  if (my !== gen) return;
  paint(E.canvas, laid);
  const res = entries.length ? check(data) : { status: 'clean', terms: [], fields: [] };
  last = { key, data, laid, res };
  E.info.textContent = P.infoLine(entries.length, E.canvas.width, E.canvas.height);
  let m = '';
  if (!entries.length) m = 'There are no events in this period, so there is nothing to save.';
  else if (laid.shown < laid.total) m = `Only the first ${laid.shown} of ${laid.total} events fit in one image. Choose a shorter period or filter by In Charge.`;
  else if (res.status === 'blocked') m = P.blockedNotice(res) + ' You can still download the picture.';
  else if (res.status === 'warn') m = '⚠ Some wording may need care' + (res.terms.length ? ' (' + res.terms.join(', ') + ')' : '') + '. You will be asked to confirm before sharing.';
  E.msg.textContent = m;
  E.dl.disabled = !entries.length;
  E.make.disabled = !entries.length;
  const sharable = canShareFiles();
  E.share.disabled = !entries.length || !sharable || res.status === 'blocked';
  E.share.title = !sharable ? 'This browser cannot share images directly. Use Download PNG.' : res.status === 'blocked' ? 'This image contains language that is not allowed in shared items.' : '';
}

function localChurch() {
  try { const c = fn('membersDefaultChurch') ? w.membersDefaultChurch() : null; return c ? String(c.name || '') : ''; } catch { return ''; }
}

async function download() {
  if (!last || !last.data) return;
  const blob = await toBlob(E.canvas);
  if (blob && exportFile(P.fileName(last.data.start, last.data.end), blob, true)) E.msg.textContent = '✔ PNG saved to your downloads.';
}

async function shareImage() {
  if (!last || !last.data) return;
  const res = check(last.data);
  if (res.status === 'blocked') { E.msg.textContent = P.blockedNotice(res); return; }
  if (res.status === 'warn' && !(await ask('This image contains wording that may need care' + (res.terms.length ? ' (' + res.terms.join(', ') + ')' : '') + '. Share it anyway?', 'Share anyway'))) {
    E.msg.textContent = 'Cancelled. Nothing was shared.';
    return;
  }
  E.msg.textContent = await shareBlob(E.canvas, last.data, 'Could not open the share sheet. Use Download PNG instead.');
}

async function shareBlob(canvas, data, otherwise) {
  try {
    const blob = await toBlob(canvas);
    await navigator.share({ files: [new File([blob], P.fileName(data.start, data.end), { type: 'image/png' })], title: data.title });
    return '✔ Shared.';
  } catch (e) {
    return e && e.name === 'AbortError' ? 'Sharing cancelled.' : otherwise;
  }
}

// ---- the share link -----------------------------------------------------------------------

function hideLink() {
  if (E) { E.link.hidden = true; E.link.replaceChildren(); }
}

async function makeLink() {
  if (!last || !last.data) return;
  const data = last.data;
  if (!data.entries.length) { E.msg.textContent = 'There are no events in this period, so there is nothing to link.'; return; }
  const res = check(data);
  if (res.status === 'blocked') { E.msg.textContent = P.blockedNotice(res).replace('Not shared:', 'No link made:'); return; }
  if (res.status === 'warn' && !(await ask('This calendar contains wording that may need care' + (res.terms.length ? ' (' + res.terms.join(', ') + ')' : '') + '. Make a share link anyway?', 'Make link'))) {
    E.msg.textContent = 'Cancelled. No link was made.';
    return;
  }
  const key = last.key;
  const code = await P.packCode(P.buildPayload(data, todayIso()));
  if (!last || last.key !== key) return;
  let base = '';
  try { base = P.cleanBase(localStorage.getItem(P.BASE_KEY) || '') || ''; } catch { base = ''; }
  const url = P.linkOf(base, location.href, code);
  if (url.length > P.LINK_MAX) { E.msg.textContent = `This calendar is too big for a link (${url.length} characters). Choose a shorter period or filter by In Charge.`; return; }
  const box = h('input', { type: 'text', readOnly: true, value: url, id: 'piLinkText', 'aria-label': 'Share link' });
  const copy = h('button', { type: 'button', id: 'piCopy', class: 'btn pri', text: '🔗 Copy Link' });
  copy.addEventListener('click', () => copyLink(box, copy));
  const note = url.length > P.LONG_LINK
    ? `This link is long (${url.length} characters). Some chat or e-mail apps may cut it; a shorter period gives a shorter link.`
    : P.isLocalAddress(base || location.href)
      ? 'This link opens the app at this computer’s address, so it only works here. To send it to others, type the public address where the app is published under “Link address” and make the link again.'
      : '';
  E.link.replaceChildren(h('div', { class: 'ms-row' }, box, copy), h('p', { class: 'note', text: `Self-contained link · ${url.length} characters · works with no account or server` }),
    note ? h('p', { class: 'note', text: note }) : '');
  E.link.hidden = false;
  E.msg.textContent = '✔ Link ready. Press Copy Link.';
}

async function copyLink(box, btn) {
  const label = '🔗 Copy Link';
  let ok = false;
  try { await navigator.clipboard.writeText(box.value); ok = true; } catch { ok = false; }
  if (!ok) {
    box.focus();
    box.select();
    try { ok = document.execCommand('copy'); } catch { ok = false; }
  }
  if (ok) {
    btn.textContent = '✔ Copied!';
    E.msg.textContent = '✔ Link copied. You can paste it into a message or e-mail.';
  } else {
    box.focus();
    box.select();
    btn.textContent = 'Press Ctrl+C';
    E.msg.textContent = 'Your browser did not allow copying. The link is selected: press Ctrl+C (or hold and Copy on a phone).';
  }
  setTimeout(() => { btn.textContent = label; }, 2200);
}

function saveBase() {
  const v = P.cleanBase(E.base.value);
  if (v === null) { E.baseMsg.textContent = 'Enter a full address starting with https:// (or leave empty).'; return; }
  try {
    if (v) localStorage.setItem(P.BASE_KEY, v); else localStorage.removeItem(P.BASE_KEY);
    E.baseMsg.textContent = v ? '✔ Saved on this device.' : 'Cleared.';
  } catch {
    E.baseMsg.textContent = 'This browser could not store it.';
  }
  hideLink();
}

// ---- the viewer ---------------------------------------------------------------------------

let V = null;

export const blockedNotice = (res) => (res.unavailable
  ? 'This calendar can’t be shown right now because the content check is not available.'
  : 'This calendar link can’t be shown because it contains language that is not allowed.');

function viewerShell() {
  if (V) return V;
  const el = h('div', { id: 'piView', class: 'pi-view', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'piViewHead' });
  V = {
    el, head: h('h1', { id: 'piViewHead', 'data-nolang': '' }), line: h('p', { class: 'note', id: 'piViewLine', 'data-nolang': '' }),
    msg: h('p', { class: 'pi-msg', role: 'status', id: 'piViewMsg' }), canvas: h('canvas', { id: 'piViewCanvas', role: 'img', 'aria-label': 'Calendar picture' }),
    dl: h('button', { type: 'button', class: 'btn pri', id: 'piViewDl', text: '⬇ Download PNG' }),
    share: h('button', { type: 'button', class: 'btn', id: 'piViewShare', text: '📤 Share Image' }),
    close: h('button', { type: 'button', class: 'btn', id: 'piViewClose', text: 'Close' }), data: null,
  };
  el.append(h('div', { class: 'pi-view-top' }, h('div', {}, V.head, V.line), h('div', { class: 'pi-btns' }, V.dl, V.share, V.close)), V.msg, V.canvas);
  V.close.addEventListener('click', closeViewer);
  V.dl.addEventListener('click', async () => {
    const blob = await toBlob(V.canvas);
    if (blob && V.data && exportFile(P.fileName(V.data.start, V.data.end), blob, true)) V.msg.textContent = '✔ PNG saved to your downloads.';
  });
  V.share.addEventListener('click', async () => { V.msg.textContent = await shareBlob(V.canvas, V.data, 'This browser cannot share images directly. Use Download PNG.'); });
  document.addEventListener('keydown', (e) => { if (e.key === 'Escape' && V.el.isConnected) { e.preventDefault(); closeViewer(); } }, true);
  return V;
}

const viewerOpen = () => !!(V && V.el.isConnected);

function closeViewer() {
  if (V) V.el.remove();
  const url = location.href.split('#')[0];
  try { history.replaceState(history.state, '', url); } catch { /* stays */ }
}

async function openFromHash() {
  const code = P.codeOfHash(location.hash);
  if (code === null) return;
  const v = viewerShell();
  for (const d of (fn('openModals') ? w.openModals() : [])) d.close();
  document.body.append(v.el);
  v.canvas.hidden = true;
  v.dl.hidden = true;
  v.share.hidden = true;
  v.head.textContent = '🖼️ Period image';
  v.line.textContent = '';
  const data = P.readPayload(await P.unpackCode(code));
  if (!data) { v.msg.textContent = P.MSG.invalid; return; }
  const res = check(data);
  if (res.status === 'blocked') { v.msg.textContent = blockedNotice(res); return; }
  v.data = data;
  const laid = layout(data);
  paint(v.canvas, laid);
  v.head.textContent = data.title;
  v.line.textContent = `${data.entries.length} ${data.entries.length === 1 ? 'event' : 'events'} · ${data.period}`;
  v.msg.textContent = '';
  v.canvas.hidden = false;
  v.dl.hidden = false;
  v.share.hidden = !canShareFiles();
  v.close.focus();
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(() => { if (viewerOpen() && v.data === data) paint(v.canvas, layout(data)); });
}

// While the viewer is up, no other window of the app opens over it.
const nativeShow = HTMLDialogElement.prototype.showModal;
HTMLDialogElement.prototype.showModal = function showModal(...args) {
  if (viewerOpen()) return undefined;
  return nativeShow.apply(this, args);
};

w.addEventListener('hashchange', () => { openFromHash(); });
// After every module has run, so the content scanner is there.
setTimeout(openFromHash, 0);

w.periodImage = { open, close, render: redraw, layout, paint, check, blockedNotice };
