// The pulpit prompter: a full-window reading screen over the manuscript with
// auto-scroll, page turns, a clock, the sermon timer and voice recording. It reads
// the editor through its own filter and never changes a sermon record.
import { h } from '../../shell/dom.js';
import {
  PULPIT_KEY, readPulpit, stepWpm, stepPt, targetFrom, readTarget, clockText, elapsedText, timerLevel, scrollRate,
  frameStep, glideMs, ease, pageStarts, turnTarget, currentPage, prompterText, NO_TEXT,
} from './prompter-core.js';
import { PAGE_KEY } from '../pages/document.js';
import { createRecorder } from './recorder.js';
import '../../assets/prompter.css';

const TICK_MS = 250;
const HIDE_BAR_MS = 3000;
const RESIZE_MS = 150;
const TAP_PX = 8;

export function mountPrompter({ engine, view, shell, recStore, win = window }) {
  const S = engine.S;
  const phone = view.isPhone();
  let cfg = readPulpit(readStored(PULPIT_KEY));
  const timer = { run: false, acc: 0, since: 0, title: null };
  let open = false;
  let playing = false;
  let pos = 0;
  let lastSet = 0;
  let glide = null;
  let frame = 0;
  let lastFrame = 0;
  let words = 0;
  let pxPerWord = 0;
  let pages = [{ start: 0, pos: 0 }];
  let heads = [];
  let y0 = 0;
  let textEnd = 0;
  let line = 48;
  let tick = 0;
  let lastActive = 0;
  let barHidden = false; // by "▲ Hide": only a press or the wheel shows it again
  let wake = null;
  let downAt = null;
  let resizeTimer = 0;

  function readStored(key) {
    try { return win.localStorage.getItem(key); } catch { return null; }
  }
  const saveCfg = () => {
    try { win.localStorage.setItem(PULPIT_KEY, JSON.stringify(cfg)); } catch { /* kept for this page */ }
  };

  // ---- the screen ---------------------------------------------------------------------

  const btn = (id, text, title, extra = {}) => h('button', { type: 'button', id, class: 'pp-btn', text, title, ...extra });
  const clock = h('span', { id: 'pp-clock', class: 'pp-clock' });
  const tElapsed = h('span', { id: 'pp-elapsed', class: 'pp-elapsed', text: '0:00' });
  const tBox = h('input', {
    id: 'pp-target', class: 'pp-target', type: 'text', inputMode: 'numeric', maxLength: 3, 'aria-label': 'Target length in minutes',
  });
  const tPlay = btn('pp-tplay', '▶', 'Start the sermon timer');
  const tReset = btn('pp-treset', '↺ Reset', 'Set the sermon timer back to 0:00');
  const play = btn('pp-play', '▶ Play', 'Start or pause auto-scroll (Space)');
  const slower = btn('pp-slower', '−', '5 words per minute slower (Down arrow)', { 'aria-label': 'Slower' });
  const speed = h('input', { id: 'pp-speed', type: 'range', min: 60, max: 300, step: 5, 'aria-label': 'Auto-scroll speed in words per minute' });
  const faster = btn('pp-faster', '+', '5 words per minute faster (Up arrow)', { 'aria-label': 'Faster' });
  const status = h('span', { id: 'pp-status', class: 'pp-status', 'aria-live': 'polite' });
  const smaller = btn('pp-smaller', 'A−', 'Smaller text');
  const ptLabel = h('span', { id: 'pp-pt', class: 'pp-pt' });
  const larger = btn('pp-larger', 'A+', 'Larger text');
  const themeBtn = btn('pp-theme', '', '');
  const bandBtn = btn('pp-band-btn', '', 'Show or hide the reading band');
  const recBtn = btn('pp-rec', '🎙 Record', 'Record your voice while you preach. When you stop, you choose where to save the file.');
  const progress = h('span', { id: 'pp-progress', class: 'pp-progress' });
  const hideBtn = btn('pp-hide', phone ? '▲' : '▲ Hide', 'Hide this bar', { 'aria-label': 'Hide the control bar' });
  const bar = h('div', { id: 'pp-bar', class: 'pp-bar', role: 'toolbar', 'aria-label': 'Prompter controls' },
    h('span', { class: 'pp-label', text: '📜 Prompter · reading screen' }), clock,
    h('span', { class: 'pp-group pp-timer' }, h('span', { text: 'Timer' }), tElapsed, h('span', { text: 'of' }), tBox,
      h('span', { text: 'min' }), tPlay, tReset),
    h('span', { class: 'pp-group' }, play, slower, speed, faster, status),
    h('span', { class: 'pp-group' }, smaller, ptLabel, larger),
    themeBtn, bandBtn, recBtn, progress, hideBtn);
  const exitBtn = btn('pp-exit', '✕ Exit', 'Leave the prompter (Escape)');
  const column = h('div', { id: 'pp-text', class: 'pp-text' });
  const reader = h('div', { id: 'pp-reader', class: 'pp-reader', tabIndex: -1 }, column);
  const band = h('div', { class: 'pp-band', 'aria-hidden': 'true' });
  const fill = h('div', { class: 'pp-fill' });
  const pill = h('span', { id: 'pp-pill', class: 'pp-pill', hidden: true });
  const stage = h('div', { class: 'pp-stage' }, reader, band, h('div', { class: 'pp-prog', 'aria-hidden': 'true' }, fill), bar, exitBtn, pill);
  const layer = h('dialog', { id: 'pp', class: 'pp', 'aria-label': 'Pulpit prompter', 'data-keep-open': '' }, stage);
  document.body.append(layer);
  for (const b of bar.querySelectorAll('button')) b.addEventListener('mousedown', (e) => e.preventDefault());
  exitBtn.addEventListener('mousedown', (e) => e.preventDefault());

  const openBtn = h('button', { type: 'button', id: 'pp-open', class: 'stu-btn', text: '📜 Pulpit prompter' });
  view.msTools.prepend(openBtn);

  const rec = createRecorder({ shell, win, S, pill, button: recBtn, store: recStore });

  // ---- drawing ------------------------------------------------------------------------

  function drawCfg() {
    layer.classList.toggle('pp-light', cfg.theme === 'light');
    themeBtn.textContent = cfg.theme === 'light' ? '☾ Dark mode' : '☀ Light mode';
    themeBtn.title = cfg.theme === 'light' ? 'Switch to the black “pulpit OLED” theme' : 'Switch to the white “bright stage” theme';
    bandBtn.textContent = cfg.eye ? '👁 Reading band: On' : '👁 Reading band: Off';
    band.hidden = !cfg.eye;
    speed.value = String(cfg.wpm);
    ptLabel.textContent = `${cfg.pt} pt`;
    drawPlay();
  }
  function drawPlay() {
    play.textContent = phone ? (playing ? '⏸' : '▶') : playing ? '⏸ Pause' : '▶ Play';
    status.textContent = `Auto-Scroll: ${cfg.wpm} WPM [${playing ? 'PLAYING' : 'PAUSED'}]`;
  }
  const elapsed = () => timer.acc + (timer.run ? Date.now() - timer.since : 0);
  function drawTimer() {
    const ms = elapsed();
    tElapsed.textContent = elapsedText(ms);
    tElapsed.dataset.level = timerLevel(ms, cfg.target);
    tPlay.textContent = timer.run ? '⏸' : '▶';
    tPlay.title = timer.run ? 'Pause the sermon timer' : 'Start the sermon timer';
  }
  function drawProgress() {
    const maxY = maxScroll();
    fill.style.width = `${maxY > 0 ? Math.min(100, (pos / maxY) * 100) : 0}%`;
    let s = `Page ${currentPage(pages.map((p) => p.pos), pos, line)} of ${pages.length}`;
    if (heads.length) {
      const mid = pos + reader.clientHeight / 2;
      s += ` · Section ${Math.max(1, heads.filter((t) => t <= mid).length)} of ${heads.length}`;
    }
    progress.textContent = s;
  }
  const maxScroll = () => Math.max(0, reader.scrollHeight - reader.clientHeight);

  // ---- layout -------------------------------------------------------------------------

  function fontStack() {
    let name = '';
    try { name = String(JSON.parse(readStored(PAGE_KEY) || '{}').font || ''); } catch { name = ''; }
    // The name goes into a style value, so only plain names are taken.
    return /^[A-Za-z0-9 ]{2,40}$/.test(name) ? `"${name}", Arial, Helvetica, sans-serif` : 'Arial, Helvetica, sans-serif';
  }

  function measure() {
    column.style.fontSize = `${(cfg.pt * 96) / 72}px`;
    column.style.fontFamily = fontStack();
    const units = [];
    for (const b of column.children) {
      const parts = b.tagName === 'UL' || b.tagName === 'OL' ? [...b.children] : [b];
      for (const u of parts) {
        const cs = getComputedStyle(u);
        const lh = Number.parseFloat(cs.lineHeight);
        units.push({
          top: u.offsetTop, height: u.offsetHeight,
          line: Number.isFinite(lh) ? lh : 1.5 * Number.parseFloat(cs.fontSize),
          head: /^H[1-4]$/.test(u.tagName),
        });
      }
    }
    const H = reader.clientHeight;
    y0 = units.length ? units[0].top : 0;
    textEnd = units.length ? Math.max(...units.map((u) => u.top + u.height)) : 0;
    line = units.length ? units[0].line : (cfg.pt * 96) / 72 * 1.5;
    pages = pageStarts(units, H);
    heads = units.filter((u) => u.head).map((u) => u.top);
    pxPerWord = words ? (textEnd - y0) / words : 0;
  }

  // Lays out again and keeps the reading place.
  function relayout() {
    if (!open) return;
    const H = reader.clientHeight;
    const span = textEnd - y0;
    const f = span > 0 ? (pos + 0.08 * H - y0) / span : 0;
    measure();
    setPos(Math.max(0, y0 + f * (textEnd - y0) - 0.08 * reader.clientHeight));
  }

  function setPos(y) {
    pos = Math.max(0, Math.min(maxScroll(), y));
    reader.scrollTop = pos;
    lastSet = reader.scrollTop;
    drawProgress();
  }

  // ---- auto-scroll and page turns ---------------------------------------------------

  function loop(t) {
    frame = 0;
    if (!playing || !open) return;
    const dt = lastFrame ? t - lastFrame : 0;
    lastFrame = t;
    const maxY = maxScroll();
    setPos(pos + frameStep(scrollRate(cfg.wpm, pxPerWord), dt));
    if (pos >= maxY - 0.5) {
      pause();
      return;
    }
    frame = win.requestAnimationFrame(loop);
  }
  function startPlay() {
    if (playing || !words || scrollRate(cfg.wpm, pxPerWord) <= 0 || maxScroll() - pos <= 1) return;
    stopGlide();
    playing = true;
    lastFrame = 0;
    frame = win.requestAnimationFrame(loop);
    drawPlay();
  }
  function pause() {
    playing = false;
    if (frame) win.cancelAnimationFrame(frame);
    frame = 0;
    drawPlay();
  }
  const togglePlay = () => (playing ? pause() : startPlay());

  function stopGlide() {
    if (glide) win.cancelAnimationFrame(glide.raf);
    glide = null;
  }
  function glideTo(y) {
    pause();
    stopGlide();
    const from = pos;
    const to = Math.max(0, Math.min(maxScroll(), y));
    const ms = glideMs(to - from);
    const g = { raf: 0, t0: 0 };
    glide = g;
    const step = (t) => {
      if (glide !== g) return;
      if (!g.t0) g.t0 = t;
      const k = Math.min(1, (t - g.t0) / ms);
      setPos(from + (to - from) * ease(k));
      if (k < 1) g.raf = win.requestAnimationFrame(step);
      else glide = null;
    };
    g.raf = win.requestAnimationFrame(step);
  }
  function turn(forward) {
    const to = turnTarget(pages.map((p) => p.pos), pos, line, maxScroll(), forward);
    if (to === null) return;
    glideTo(to);
  }

  function setWpm(d) {
    cfg.wpm = stepWpm(cfg.wpm, d);
    saveCfg();
    drawCfg();
  }
  function setPt(d) {
    cfg.pt = stepPt(cfg.pt, d);
    saveCfg();
    drawCfg();
    relayout();
  }

  reader.addEventListener('scroll', () => {
    if (glide || Math.abs(reader.scrollTop - lastSet) <= 2) return;
    pos = reader.scrollTop;
    lastSet = pos;
    pause();
    drawProgress();
  });

  // ---- the sermon timer -----------------------------------------------------------------

  function timerToggle() {
    if (timer.run) {
      timer.acc += Date.now() - timer.since;
      timer.run = false;
    } else {
      timer.since = Date.now();
      timer.run = true;
    }
    drawTimer();
  }
  tPlay.addEventListener('click', timerToggle);
  tReset.addEventListener('click', () => {
    timer.acc = 0;
    timer.since = Date.now();
    drawTimer();
  });
  function commitTarget() {
    const t = readTarget(tBox.value);
    if (t === null) tBox.value = String(cfg.target);
    else {
      cfg.target = t;
      saveCfg();
    }
    drawTimer();
  }
  tBox.addEventListener('change', commitTarget);
  tBox.addEventListener('blur', commitTarget);

  // ---- controls ---------------------------------------------------------------------------

  play.addEventListener('click', togglePlay);
  slower.addEventListener('click', () => setWpm(-5));
  faster.addEventListener('click', () => setWpm(5));
  speed.addEventListener('input', () => setWpm(Number(speed.value) - cfg.wpm));
  smaller.addEventListener('click', () => setPt(-2));
  larger.addEventListener('click', () => setPt(2));
  themeBtn.addEventListener('click', () => {
    cfg.theme = cfg.theme === 'light' ? 'dark' : 'light';
    saveCfg();
    drawCfg();
  });
  bandBtn.addEventListener('click', () => {
    cfg.eye = cfg.eye ? 0 : 1;
    saveCfg();
    drawCfg();
  });
  recBtn.addEventListener('click', () => rec.toggle());
  hideBtn.addEventListener('click', () => {
    barHidden = true;
    showBar(false);
  });
  exitBtn.addEventListener('click', () => exit());
  // Buttons keep the keyboard focus on the reader, so keys keep working.
  bar.addEventListener('click', (e) => {
    if (e.target.closest('button')) reader.focus({ preventScroll: true });
  });

  function showBar(on) {
    layer.classList.toggle('pp-bar-off', !on);
  }
  function active(kind) {
    if (barHidden && kind === 'move') return;
    barHidden = false;
    lastActive = Date.now();
    showBar(true);
  }
  stage.addEventListener('pointermove', () => active('move'));
  stage.addEventListener('wheel', () => active('press'), { passive: true });
  stage.addEventListener('pointerdown', (e) => {
    active('press');
    downAt = reader.contains(e.target) ? { x: e.clientX, y: e.clientY } : null;
  });
  stage.addEventListener('pointerup', (e) => {
    const d = downAt;
    downAt = null;
    if (!d || !reader.contains(e.target)) return;
    if (Math.hypot(e.clientX - d.x, e.clientY - d.y) <= TAP_PX) togglePlay();
  });

  function onTick() {
    clock.textContent = clockText(new Date());
    drawTimer();
    if (!layer.classList.contains('pp-bar-off') && Date.now() - lastActive > HIDE_BAR_MS
      && !bar.matches(':hover') && document.activeElement !== tBox) showBar(false);
  }

  // ---- keys -------------------------------------------------------------------------------

  document.addEventListener('keydown', (e) => {
    if (!open || rec.saving()) return;
    if (e.ctrlKey || e.metaKey || e.altKey) return; // copy, zoom, reload stay the browser's
    if (document.activeElement === tBox) {
      if (e.key === 'Enter') {
        e.preventDefault();
        commitTarget();
        reader.focus({ preventScroll: true });
      } else if (e.key === 'Escape') e.preventDefault();
      e.stopPropagation();
      return;
    }
    const k = e.key;
    const once = !e.repeat;
    let done = true;
    if (k === 'Escape') exit();
    else if (k === ' ' || k === 'Enter' || k === 'MediaPlayPause') { if (once) togglePlay(); }
    else if (k === 'PageDown' || k === 'ArrowRight' || k === 'MediaTrackNext') { if (once) turn(true); }
    else if (k === 'PageUp' || k === 'ArrowLeft' || k === 'MediaTrackPrevious') { if (once) turn(false); }
    else if (k === '+' || k === '=' || k === 'ArrowUp') setWpm(5);
    else if (k === '-' || k === '_' || k === 'ArrowDown') setWpm(-5);
    else if (k === 'Tab') { /* swallowed */ }
    else done = false;
    if (done) e.preventDefault();
    e.stopImmediatePropagation();
  }, true);
  layer.addEventListener('cancel', (e) => e.preventDefault());
  layer.addEventListener('close', () => { if (open) exit(); });

  // ---- opening and leaving ------------------------------------------------------------------

  function readText() {
    engine.copyEditor();
    const { blocks, words: n } = prompterText(view.editor.surface, document);
    words = n;
    if (!blocks.length) column.replaceChildren(h('p', { class: 'pp-none', text: NO_TEXT }));
    else column.replaceChildren(...blocks);
  }

  // An upright phone (no lock, or still upright after one) reads the screen sideways.
  function fitPhone() {
    if (phone) layer.classList.toggle('pp-turned', win.innerHeight > win.innerWidth);
  }
  let fitTimer = 0;
  const refit = (ms) => {
    clearTimeout(fitTimer);
    fitTimer = setTimeout(() => {
      fitPhone();
      relayout();
    }, ms);
  };

  async function askWake() {
    try {
      if (navigator.wakeLock && !wake) {
        wake = await navigator.wakeLock.request('screen');
        wake.addEventListener('release', () => { wake = null; });
      }
    } catch { wake = null; }
  }

  async function openPrompter() {
    if (open) return;
    readText();
    cfg.target = targetFrom(S.rec ? S.rec.d.duration : '', cfg.target);
    if (timer.title !== S.title) {
      timer.run = false;
      timer.acc = 0;
    }
    timer.title = S.title;
    tBox.value = String(cfg.target);
    drawCfg();
    drawTimer();
    open = true;
    barHidden = false;
    layer.showModal();
    document.documentElement.classList.add('pp-open');
    active('press');
    if (phone) {
      try { await document.documentElement.requestFullscreen({ navigationUI: 'hide' }); } catch { /* goes without */ }
      let locked = false;
      try {
        await screen.orientation.lock('landscape');
        locked = true;
      } catch { locked = false; }
      fitPhone();
      if (locked) setTimeout(() => refit(0), 600);
    }
    measure();
    setPos(0);
    clock.textContent = clockText(new Date());
    tick = setInterval(onTick, TICK_MS);
    reader.focus({ preventScroll: true });
    askWake();
  }

  async function exit() {
    if (!open) return;
    open = false;
    if (rec.recording()) rec.stop();
    pause();
    stopGlide();
    clearInterval(tick);
    if (layer.open) layer.close();
    document.documentElement.classList.remove('pp-open');
    if (document.fullscreenElement && phone) document.exitFullscreen().catch(() => {});
    try { if (screen.orientation && screen.orientation.unlock) screen.orientation.unlock(); } catch { /* none */ }
    if (wake) wake.release().catch(() => {});
    wake = null;
    layer.classList.remove('pp-turned');
    openBtn.focus();
  }

  openBtn.addEventListener('click', openPrompter);
  win.addEventListener('resize', () => {
    if (!open) return;
    if (phone) refit(60);
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(relayout, RESIZE_MS);
  });
  if (screen.orientation) screen.orientation.addEventListener('change', () => { if (open) refit(200); });
  document.addEventListener('visibilitychange', () => {
    if (open && document.visibilityState === 'visible') askWake();
  });

  return {
    open: openPrompter, exit, isOpen: () => open,
    state: () => ({ pos, pages, playing, words, cfg: { ...cfg }, elapsed: elapsed(), y0, end: textEnd, H: reader.clientHeight }),
    recorder: rec,
  };
}
