// The Settings window: a list of sections on the left, the chosen section on the
// right (on narrow windows the list first, then the section with a back button).
//
// How other modules add their settings:
// - The sections and sub-sections are in the page from the start, with stable ids:
//   set-appearance (set-app-text, set-app-dates, set-app-tips, set-app-wizard,
//   set-app-caltype, set-app-callayout, set-app-fullscreen), set-language
//   (set-lang-app, set-lang-dictation, set-lang-spell, set-lang-updates),
//   set-notify (set-notify-weekly, set-notify-backup), set-autoloader (set-al-folder,
//   set-al-scan, set-al-missing, set-al-similar), set-studio (set-stu-store,
//   set-stu-export, set-stu-word, set-stu-dictation), set-backup (set-bk-main,
//   set-bk-files, set-bk-churchevents), set-members (set-mem-church, set-mem-pin),
//   set-terms, set-support (set-sup-contact), set-advanced (set-adv-reset,
//   set-adv-members, set-adv-delete). settingsBody(subId) gives a sub-section's
//   content element to fill.
// - addSettingsSub(sectionId, {id, title, phone = true, before, render(el)}) adds a
//   sub-section (before the one with id `before`, else at the end) and returns its
//   content element; addSettingsSection({id, icon, title, subtitle, phone = true,
//   before, render(el)}) adds a whole section (before `before`, else before Terms).
// - phone: false marks it "data-ph": not offered on phones.
// - A section fires its "toggle" event when it is picked from the list.
// - openSettings(sectionId?) opens the window (on that section); settingsPick(id or
//   index) picks a section of the open window.
import '../assets/settings.css';
import { $ } from './page.js';
import { isPhoneDevice } from './phone.js';
import { storeSetting, buildFontList } from './appearance.js';
import { refreshTermsStatus, openTerms } from './terms.js';
import { WIDE } from './util.js';
import { dateText } from './datefmt.js';

const FULL_KEY = 'tv_settings_full';
const dlg = $('settingsDlg');
const pane = $('setPane');
const list = $('setList');

const sections = () => [...pane.querySelectorAll(':scope > .set-sec')];
const offered = (sec) => !sec.hidden && !(isPhoneDevice() && sec.hasAttribute('data-ph'));

export function settingsBody(subId) {
  const sub = $(subId);
  return sub ? sub.querySelector('.set-sub-body') : null;
}

function readFull() {
  try {
    return localStorage.getItem(FULL_KEY) === '1';
  } catch {
    return false;
  }
}

function applyFull(on) {
  dlg.classList.toggle('big', on);
  dlg.toggleAttribute('data-over-menu', on);
  const t = on ? 'Shrink Settings' : 'Enlarge Settings';
  const b = $('setEnlarge');
  b.title = t;
  b.setAttribute('aria-label', t);
  b.querySelector('span').textContent = on ? '⤡' : '⤢';
}

function lastBackupLine() {
  let ms = NaN;
  try {
    ms = Number(localStorage.getItem('tv_backup'));
  } catch { /* no storage: no backup known */ }
  if (!Number.isFinite(ms) || ms <= 0) return 'No backup made yet.';
  return 'Last backup: ' + dateText(ms, { time: true });
}

function buildList() {
  list.textContent = '';
  for (const sec of sections()) {
    if (!offered(sec)) continue;
    const head = sec.querySelector(':scope > summary');
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'set-item';
    b.dataset.sec = sec.id;
    for (const part of ['.set-ico', '.set-tt']) {
      const src = head.querySelector(part);
      if (src) b.append(src.cloneNode(true));
    }
    const chev = document.createElement('span');
    chev.className = 'set-chev';
    chev.setAttribute('aria-hidden', 'true');
    chev.textContent = '›';
    b.append(chev);
    b.addEventListener('click', () => pick(sec.id));
    list.append(b);
  }
}

function collapseAll() {
  for (const d of pane.querySelectorAll('details')) d.open = false;
}

function pick(id) {
  const sec = $(id);
  if (!sec || !offered(sec)) return;
  $('setHint').hidden = true;
  for (const s of sections()) if (s !== sec) s.open = false;
  sec.open = true;
  for (const b of list.children) {
    const on = b.dataset.sec === id;
    b.classList.toggle('on', on);
    if (on) b.setAttribute('aria-current', 'true');
    else b.removeAttribute('aria-current');
  }
  dlg.classList.add('detail');
  pane.scrollTop = 0;
  if (id === 'set-terms') refreshTermsStatus();
}

export function settingsPick(which) {
  const shown = sections().filter(offered);
  const sec = typeof which === 'number' ? shown[which] : $(which);
  if (sec) pick(sec.id);
}

export function openSettings(sectionId) {
  if (!dlg.open) {
    $('setLastBackup').textContent = lastBackupLine();
    collapseAll();
    buildList();
    buildFontList();
    refreshTermsStatus();
    $('setHint').hidden = false;
    dlg.classList.remove('detail');
    applyFull(readFull());
    dlg.showModal();
    pane.scrollTop = 0;
    list.scrollTop = 0;
  }
  if (sectionId) pick(sectionId);
}

// ---- adding sections ---------------------------------------------------------------

function makeDetails(cls, id, phone) {
  const d = document.createElement('details');
  d.className = cls;
  d.id = id;
  if (phone === false) d.setAttribute('data-ph', '');
  return d;
}

export function addSettingsSub(sectionId, { id, title, phone = true, before, render } = {}) {
  const sec = $(sectionId);
  if (!sec || !id || $(id)) return $(id) ? settingsBody(id) : null;
  const sub = makeDetails('set-sub', id, phone);
  sub.setAttribute('name', sectionId);
  const sum = document.createElement('summary');
  sum.textContent = title || '';
  const body = document.createElement('div');
  body.className = 'set-sub-body';
  sub.append(sum, body);
  const holder = sec.querySelector(':scope > .set-body');
  const ref = before ? $(before) : null;
  holder.insertBefore(sub, ref && ref.parentNode === holder ? ref : null);
  if (typeof render === 'function') render(body);
  return body;
}

export function addSettingsSection({ id, icon = '⚙️', title, subtitle = '', phone = true, before, render } = {}) {
  if (!id) return null;
  if ($(id)) return $(id).querySelector(':scope > .set-body');
  const sec = makeDetails('set-sec', id, phone);
  const sum = document.createElement('summary');
  sum.className = 'set-head';
  sum.innerHTML = '<span class="set-ico" aria-hidden="true"></span><span class="set-tt"><span class="set-name"></span><span class="set-subt"></span></span>';
  sum.querySelector('.set-ico').textContent = icon;
  sum.querySelector('.set-name').textContent = title || '';
  sum.querySelector('.set-subt').textContent = subtitle;
  const body = document.createElement('div');
  body.className = 'set-body';
  sec.append(sum, body);
  const ref = $(before || 'set-terms');
  pane.insertBefore(sec, ref && ref.parentNode === pane ? ref : null);
  prepareSection(sec);
  if (typeof render === 'function') render(body);
  if (dlg.open) buildList();
  return body;
}

// Section headings inside the right side do nothing (sections open from the list).
function prepareSection(sec) {
  const head = sec.querySelector(':scope > summary');
  head.tabIndex = -1;
  head.addEventListener('click', (e) => e.preventDefault());
}

// Sub-sections of one section: opening one closes the others.
pane.addEventListener('toggle', (e) => {
  const d = e.target;
  if (!d.classList || !d.classList.contains('set-sub') || !d.open) return;
  for (const s of d.parentNode.querySelectorAll(':scope > .set-sub')) if (s !== d) s.open = false;
}, true);

for (const sec of sections()) prepareSection(sec);

$('setEnlarge').addEventListener('click', () => {
  const on = !dlg.classList.contains('big');
  applyFull(on);
  storeSetting(FULL_KEY, on ? '1' : '0');
});
$('setClose').addEventListener('click', () => dlg.close());
$('setDone').addEventListener('click', () => dlg.close());
$('setBack').addEventListener('click', () => {
  dlg.classList.remove('detail');
  const cur = list.querySelector('.set-item.on');
  if (cur) cur.focus();
});
$('setHeart').addEventListener('click', () => $('dedicDlg').showModal());
$('dedicClose').addEventListener('click', () => $('dedicDlg').close());
$('trcRead').addEventListener('click', () => openTerms());
$('nav-settings').addEventListener('click', () => openSettings());

// Narrow windows show one side at a time; a wide window shows both.
window.addEventListener('resize', () => {
  if (document.documentElement.clientWidth >= WIDE) return;
  if (!list.querySelector('.set-item.on')) dlg.classList.remove('detail');
});

Object.assign(window, { openSettings, settingsPick, settingsBody, addSettingsSection, addSettingsSub });
