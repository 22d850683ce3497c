// Small pure helpers of the page shell. No DOM or window access at import time,
// so Node tests import this file directly.

const ESC = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

// HTML-escapes any value's text; null and undefined give the empty text.
export function esc(v) {
  if (v === null || v === undefined) return '';
  return String(v).replace(/[&<>"']/g, (c) => ESC[c]);
}

// A plain record: an object that is not null and not an array.
export const isObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// A count with its noun: plural(1, 'sermon') -> "1 sermon", plural(2, 'church', 'churches').
export const plural = (n, one, many = one + 's') => n + ' ' + (n === 1 ? one : many);

const PHONE_UA = /Android|iPhone|iPad|iPod|Mobile|Tablet|Silk|Kindle/i;

// The phone test. Every input is passed in, so it can be checked without a browser:
// ua (user-agent text), platform, touchPoints, coarse (the coarse-pointer, no-hover
// media query matches) and search (the page address's query text).
export function detectPhone({ ua = '', platform = '', touchPoints = 0, coarse = false, search = '' } = {}) {
  if (PHONE_UA.test(ua)) return true;
  if (platform === 'MacIntel' && touchPoints > 1) return true;
  if (coarse) return true;
  try {
    return new URLSearchParams(search).get('viewonly') === '1';
  } catch {
    return false;
  }
}

// The version in a "QVX-VERSION:" comment, or null when the text carries none.
export function versionFromComment(text) {
  const m = /QVX-VERSION:\s*(\d[0-9A-Za-z.-]*)/.exec(String(text ?? ''));
  return m ? m[1] : null;
}

export const WIDE = 900;      // menu beside the page from this window width up
const EDGE = 8;               // a bar keeps this far inside the window
const SIDE_GAP = 10;          // wide windows: gap between button and bar
const NARROW_GAP = 12;        // narrow windows: gap above (or below) the button
const POINTER_END = 16;       // the pointer keeps this far from the bar's ends

const clamp = (v, lo, hi) => Math.max(lo, Math.min(v, hi));

// Where a group's pop-up bar goes. btn: the button's rectangle {left, top, width,
// height}; bar: {width, height}; win: {width, height}; rtl: the page runs
// right-to-left. Returns {left, top, side, pointer}: side is "right", "left",
// "above" or "below"; pointer is the pointer's x inside the bar (narrow windows
// only, else null).
export function placeBar(btn, bar, win, rtl = false) {
  const maxLeft = win.width - bar.width - EDGE;
  const maxTop = win.height - bar.height - EDGE;
  const cx = btn.left + btn.width / 2;
  if (win.width >= WIDE) {
    const left = rtl ? btn.left - SIDE_GAP - bar.width : btn.left + btn.width + SIDE_GAP;
    const top = btn.top + btn.height / 2 - bar.height / 2;
    return { left: clamp(left, EDGE, maxLeft), top: clamp(top, EDGE, maxTop), side: rtl ? 'left' : 'right', pointer: null };
  }
  const left = clamp(cx - bar.width / 2, EDGE, maxLeft);
  let top = btn.top - NARROW_GAP - bar.height;
  let side = 'above';
  if (top < EDGE) {
    top = btn.top + btn.height + NARROW_GAP;
    side = 'below';
  }
  const pointer = bar.width <= 2 * POINTER_END
    ? bar.width / 2
    : clamp(cx - left, POINTER_END, bar.width - POINTER_END);
  return { left, top: clamp(top, EDGE, maxTop), side, pointer };
}
