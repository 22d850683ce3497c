// The appearance record `cfg` and applyCfg, the date format `appDateFormat` and the
// date wrapper, and the controls of Settings › Appearance.
//
// Page-wide: cfg (change a field, then call applyCfg()), applyCfg, appDateFormat,
// refreshDates, storeSetting(key, text). refreshDates redraws every date after the
// format changed through these hooks when present: clearDateCache(),
// drawProjects(true), render(), tvStudioDates().
// window.appDateLocale: an interface language other than English sets it to its
// date locale; date texts drawn without a locale then use it instead of the format.
import { $, say } from './page.js';
import { callHook } from './views.js';
import {
  CFG_KEY, DEFAULT_CFG, mergeCfg, cleanCfg, nextSize, sizePercent, isSmallest, isLargest,
  fontStack, fontEntry, dateFmtOf,
} from './cfg.js';
import { installDateWrapper, deviceHour12, dateText } from './datefmt.js';

// Saves one settings key; a failure is told to the user (the change still applies
// to the open page). Returns whether it was stored.
export function storeSetting(key, text, quiet = false) {
  try {
    localStorage.setItem(key, text);
    return true;
  } catch (e) {
    console.warn('settings: could not store ' + key, e);
    if (!quiet) say('This browser did not let the app save your settings. The change applies now but will be lost when the app restarts.', null, 6000);
    return false;
  }
}

function readStored() {
  try {
    return localStorage.getItem(CFG_KEY);
  } catch {
    return null;
  }
}

window.cfg = mergeCfg(readStored());
window.appDateFormat = dateFmtOf(window.cfg);
window.appDateLocale = window.appDateLocale || '';

const H12 = deviceHour12();
installDateWrapper(() => ({
  fmt: window.appDateFormat,
  deviceLang: navigator.language || '',
  hour12: H12,
  langLocale: typeof window.appDateLocale === 'string' ? window.appDateLocale : '',
}));

// The device's light or dark preference, for the "auto" theme's style rules
// (kept on the root as the class sys-light).
let deviceLight = null;
function syncDevice() {
  if (deviceLight) document.documentElement.classList.toggle('sys-light', deviceLight.matches);
}
try {
  deviceLight = window.matchMedia('(prefers-color-scheme: light)');
  deviceLight.addEventListener('change', syncDevice);
} catch {
  deviceLight = null;
}

const pgFonts = () => (Array.isArray(window.PG_FONTS) ? window.PG_FONTS : []);

export function refreshDates() {
  callHook('clearDateCache');
  callHook('drawProjects', true);
  callHook('render');
  callHook('tvStudioDates');
  showDateSample();
}

function showDateSample() {
  const d = dateText(new Date(), { long: true });
  $('dateSample').textContent = 'Today: ' + d;
}

// Fills the page-wide object in place (modules may hold it).
function fillCfg(fields) {
  let obj = window.cfg;
  if (!obj || typeof obj !== 'object') obj = window.cfg = {};
  for (const k of Object.keys(obj)) delete obj[k];
  return Object.assign(obj, fields);
}

const settle = () => fillCfg(cleanCfg(window.cfg));

const mark = (el, on) => {
  el.classList.toggle('on', on);
  el.setAttribute('aria-checked', on ? 'true' : 'false');
};

export function applyCfg(opts = {}) {
  const c = settle();
  const root = document.documentElement;
  root.style.setProperty('--fs', String(c.fs));
  $('syncLight').hidden = false;

  $('tipsSw').checked = c.tips !== false;
  callHook('tipSync');

  document.body.classList.toggle('fullcal', !!c.fullcal);
  $('fullCalBtn').setAttribute('aria-pressed', c.fullcal ? 'true' : 'false');
  callHook('fitCal');

  syncDevice();
  if (c.theme === 'auto') root.removeAttribute('data-theme');
  else root.setAttribute('data-theme', c.theme);

  root.style.setProperty('--font', fontStack(c.ff, pgFonts()));

  const fmt = dateFmtOf(c);
  for (const b of document.querySelectorAll('#dateChoices [data-datefmt]')) mark(b, b.dataset.datefmt === fmt);
  if (fmt !== window.appDateFormat) {
    window.appDateFormat = fmt;
    refreshDates();
  }

  storeSetting(CFG_KEY, JSON.stringify(c), !!opts.quiet);

  $('fsPct').textContent = sizePercent(c.fs);
  $('fsDown').disabled = isSmallest(c.fs);
  $('fsUp').disabled = isLargest(c.fs);
  for (const b of document.querySelectorAll('#themeChoices [data-theme-choice]')) mark(b, b.dataset.themeChoice === c.theme);
  selectFont(c.ff);
}

// The font list: the two built-in fonts, then every manuscript font in its own face.
export function buildFontList() {
  const sel = $('ffSel');
  sel.textContent = '';
  const add = (value, label, face) => {
    const o = document.createElement('option');
    o.value = value;
    o.textContent = label;
    if (face) o.style.fontFamily = face;
    sel.append(o);
  };
  add('serif', 'Classic (serif)', fontStack('serif'));
  add('sans', 'Simple (sans-serif)', fontStack('sans'));
  for (const f of pgFonts().map(fontEntry)) if (f.name) add('pg:' + f.name, f.name, f.stack);
  selectFont(window.cfg.ff);
}

function selectFont(ff) {
  const sel = $('ffSel');
  if ([...sel.options].some((o) => o.value === ff)) sel.value = ff;
}

function change(field, value) {
  window.cfg[field] = value;
  applyCfg();
}

$('fsDown').addEventListener('click', () => change('fs', nextSize(window.cfg.fs, -1)));
$('fsUp').addEventListener('click', () => change('fs', nextSize(window.cfg.fs, +1)));
$('themeChoices').addEventListener('click', (e) => {
  const b = e.target.closest('[data-theme-choice]');
  if (b) change('theme', b.dataset.themeChoice);
});
$('ffSel').addEventListener('change', (e) => change('ff', e.target.value));
$('dateChoices').addEventListener('click', (e) => {
  const b = e.target.closest('[data-datefmt]');
  if (b) change('datefmt', b.dataset.datefmt);
});
$('tipsSw').addEventListener('change', (e) => change('tips', e.target.checked));
$('fullCalBtn').addEventListener('click', () => change('fullcal', !window.cfg.fullcal));

// Reset: exactly the three defaults, so tips come back on, Full Calendar goes off
// and dates go back to automatic.
$('cfgReset').addEventListener('click', async () => {
  const ok = await window.ask('Reset text size, colours, font, date format, page tips and calendar layout to how they were at first? Your library is not touched.', 'Reset settings');
  if (!ok) return;
  fillCfg({ ...DEFAULT_CFG });
  applyCfg();
  say('Settings reset to their defaults.');
});

window.applyCfg = applyCfg;
window.refreshDates = refreshDates;
window.storeSetting = storeSetting;

buildFontList();
applyCfg({ quiet: true });
showDateSample();

// Manuscript fonts arrive with a later module: offer them and use the chosen one.
document.addEventListener('DOMContentLoaded', () => {
  buildFontList();
  document.documentElement.style.setProperty('--font', fontStack(window.cfg.ff, pgFonts()));
});
