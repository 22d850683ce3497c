// The pulpit prompter's rules without the screen: its settings record, the text
// filter, page starts over measured units, page turns, speed, the sermon timer and
// the recording's file name. No DOM at import; the filter takes the document to build in.

export const PULPIT_KEY = 'tv_pulpit';
export const WPM_MIN = 60;
export const WPM_MAX = 300;
export const PT_MIN = 18;
export const PT_MAX = 72;
export const MAX_PAGES = 4000;

export const defaultPulpit = () => ({ wpm: 130, pt: 32, theme: 'dark', eye: 1, target: 0 });

const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : NaN);

// The stored record read field by field; a value out of its range keeps the default.
export function readPulpit(text) {
  const out = defaultPulpit();
  let got;
  try { got = JSON.parse(text); } catch { return out; }
  if (!got || typeof got !== 'object' || Array.isArray(got)) return out;
  const inRange = (v, lo, hi) => v >= lo && v <= hi;
  if (inRange(num(got.wpm), WPM_MIN, WPM_MAX)) out.wpm = Math.round(got.wpm / 5) * 5;
  if (inRange(num(got.pt), PT_MIN, PT_MAX)) out.pt = Math.round(got.pt / 2) * 2;
  out.theme = got.theme === 'light' ? 'light' : 'dark';
  out.eye = got.eye === 0 ? 0 : 1;
  if (inRange(num(got.target), 1, 300)) out.target = Math.round(got.target);
  return out;
}

export const stepWpm = (wpm, d) => Math.max(WPM_MIN, Math.min(WPM_MAX, Math.round((wpm + d) / 5) * 5));
export const stepPt = (pt, d) => Math.max(PT_MIN, Math.min(PT_MAX, pt + d));

// The target: the Details duration when a whole number 1 to 300, else the saved one, else 30.
export function targetFrom(duration, saved) {
  const d = String(duration ?? '').trim();
  if (/^\d+$/.test(d) && Number(d) >= 1 && Number(d) <= 300) return Number(d);
  return saved >= 1 && saved <= 300 ? saved : 30;
}

// A typed target: whole minutes 1 to 300, or null to put the old one back.
export function readTarget(text) {
  const t = String(text ?? '').trim();
  if (!/^\d+$/.test(t)) return null;
  const n = Number(t);
  return n >= 1 && n <= 300 ? n : null;
}

const p2 = (n) => String(n).padStart(2, '0');

export function clockText(d) {
  const h = d.getHours();
  return `${p2(h % 12 || 12)}:${p2(d.getMinutes())} ${h < 12 ? 'AM' : 'PM'}`;
}

// m:ss, and from one hour on h:mm:ss.
export function elapsedText(ms) {
  const s = Math.max(0, Math.floor(ms / 1000));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return h ? `${h}:${p2(m)}:${p2(s % 60)}` : `${m}:${p2(s % 60)}`;
}

// 'ok' below 80 % of the target, 'warn' from 80 %, 'over' from 100 %.
export function timerLevel(ms, targetMin) {
  if (!(targetMin > 0)) return 'ok';
  const f = ms / (targetMin * 60000);
  return f >= 1 ? 'over' : f >= 0.8 ? 'warn' : 'ok';
}

export const scrollRate = (wpm, pxPerWord) => (wpm / 60) * pxPerWord;
// One animation frame's step: the time since the last frame, limited to 0 to 0.1 s.
export const frameStep = (rate, dtMs) => rate * Math.max(0, Math.min(0.1, dtMs / 1000));
export const glideMs = (dist) => Math.max(150, Math.min(450, 120 + 0.35 * Math.abs(dist)));
export const ease = (t) => (t < 0.5 ? 2 * t * t : 1 - ((-2 * t + 2) ** 2) / 2);

// Page starts over measured units [{top, height, line, head}] for a screen H tall:
// [{start, pos}] where pos is the scroll position that shows the page.
export function pageStarts(units, H) {
  if (!units.length) return [{ start: 0, pos: 0 }];
  const b = Math.round(0.05 * H);
  const a = Math.round(0.08 * H);
  const y0 = units[0].top;
  const end = Math.max(...units.map((u) => u.top + u.height));
  const out = [{ start: y0, pos: 0 }];
  let s = y0;
  let limit = H - b;
  while (end > limit && out.length < MAX_PAGES) {
    let next = null;
    const head = units.find((u) => u.head && u.top > s + 1 && u.top <= limit);
    if (head) next = head.top;
    if (next === null) {
      const floor = s + 0.7 * (limit - s);
      for (const u of units) if (u.top > s + 1 && u.top <= limit && u.top >= floor) next = u.top;
    }
    if (next === null) {
      for (const u of units) {
        const n = Math.max(1, Math.round(u.height / u.line));
        for (let i = 0; i < n; i++) {
          const t = u.top + i * u.line;
          if (t > s + u.line / 2 && t <= limit && (next === null || t > next)) next = t;
        }
      }
    }
    if (next === null || !(next >= s + 1)) next = s + Math.max(1, limit - s);
    s = next;
    const pos = Math.max(0, s - a);
    out.push({ start: s, pos });
    limit = pos + H - b;
  }
  return out;
}

// Where a page turn goes; null when nowhere.
export function turnTarget(positions, y, line, maxY, forward) {
  if (forward) {
    const p = positions.find((v) => v > y + line / 2);
    if (p !== undefined) return Math.min(p, maxY);
    return maxY - y > 2 ? maxY : null;
  }
  let best = 0;
  for (const v of positions) if (v < y - 1.5 * line) best = v;
  return best;
}

export function currentPage(positions, y, line) {
  let k = 0;
  positions.forEach((v, i) => { if (v <= y + line / 2) k = i; });
  return k + 1;
}

// ---- the text filter ------------------------------------------------------------

const KEEP = new Set(['P', 'H1', 'H2', 'H3', 'H4', 'UL', 'OL', 'LI', 'B', 'STRONG', 'I', 'EM', 'U', 'BR', 'BLOCKQUOTE', 'CITE']);
const DROP = new Set(['SCRIPT', 'STYLE', 'NOSCRIPT', 'TEMPLATE']);
const TOP_BLOCKS = new Set(['P', 'H1', 'H2', 'H3', 'H4', 'UL', 'OL', 'BLOCKQUOTE']);
const MAX_DEPTH = 40;

// The editor's content as fresh elements of `doc` without attributes: returns
// {blocks: [Element], words}. Nesting deeper than MAX_DEPTH is read as text.
export function prompterText(src, doc) {
  const copy = (node, into, depth) => {
    for (const c of node.childNodes) {
      if (c.nodeType === 3) {
        into.append(doc.createTextNode(c.data));
        continue;
      }
      if (c.nodeType !== 1) continue;
      const tag = c.tagName.toUpperCase();
      if (DROP.has(tag) || (tag === 'DIV' && c.classList.contains('pgbrk'))) continue;
      if (depth > MAX_DEPTH) {
        into.append(doc.createTextNode(c.textContent));
        continue;
      }
      if (KEEP.has(tag)) {
        const el = doc.createElement(tag.toLowerCase());
        if (tag === 'CITE') el.className = 'pp-ref';
        copy(c, el, depth + 1);
        into.append(el);
      } else copy(c, into, depth + 1);
    }
  };
  const flat = doc.createElement('div');
  copy(src, flat, 0);
  const blocks = [];
  let para = null;
  for (const c of [...flat.childNodes]) {
    if (c.nodeType === 1 && TOP_BLOCKS.has(c.tagName.toUpperCase())) {
      para = null;
      blocks.push(c);
      continue;
    }
    if (!para) {
      if (c.nodeType === 3 && !/\S/.test(c.data)) continue;
      para = doc.createElement('p');
      blocks.push(para);
    }
    para.append(c);
  }
  const kept = blocks.filter((b) => /\S/.test(b.textContent));
  const text = kept.map(spaced).join(' ').trim();
  return { blocks: kept, words: text ? text.split(/\s+/).length : 0 };
}

// An element's text with a space at each line break and list item, for counting words.
function spaced(el) {
  let s = '';
  const w = el.ownerDocument.createTreeWalker(el, 5);
  for (let n = w.nextNode(); n; n = w.nextNode()) {
    if (n.nodeType === 3) s += n.data;
    else if (n.tagName === 'BR' || n.tagName === 'LI') s += ' ';
  }
  return s;
}

export const NO_TEXT = 'There is no manuscript text yet. Write your sermon in the Manuscript tab, then open the Pulpit prompter again.';

// ---- recording ----------------------------------------------------------------------

export const AUDIO_TYPES = [
  ['audio/webm;codecs=opus', 'webm'], ['audio/webm', 'webm'], ['audio/mp4', 'm4a'], ['audio/ogg;codecs=opus', 'ogg'],
];
export function pickAudioType(supported) {
  for (const [t, ext] of AUDIO_TYPES) if (supported(t)) return { type: t, ext };
  return { type: '', ext: 'webm' };
}

export function recFileName(title, d, ext) {
  let t = String(title ?? '').replace(/[\\/:*?"<>|\u0000-\u001f\u007f]/g, ' ').replace(/\s+/g, ' ').trim().slice(0, 60).trim();
  if (!t) t = 'Sermon';
  const stamp = `${d.getFullYear()}-${p2(d.getMonth() + 1)}-${p2(d.getDate())} ${p2(d.getHours())}-${p2(d.getMinutes())}`;
  return `Sermon recording - ${t} - ${stamp}.${ext}`;
}

export const mbText = (bytes) => `${(bytes / 1048576).toFixed(1)} MB`;
export const recId = (now, rand) => `rec-${now.toString(36)}${rand}`;
