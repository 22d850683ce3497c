// The appearance record and its pure rules: defaults, field checks, size steps,
// font stacks. The page wiring lives in appearance.js.

export const CFG_KEY = 'tv_settings';
export const SIZE_STEPS = [0.85, 1, 1.15, 1.3, 1.5];
export const THEMES = ['auto', 'light', 'dark', 'hcl', 'hcd'];
export const DEFAULT_CFG = Object.freeze({ fs: 1, theme: 'dark', ff: 'sans' });

const MAX_FONT_NAME = 80;

export const SANS_STACK = "Inter, Geist, 'Plus Jakarta Sans', system-ui, -apple-system, 'Segoe UI', Roboto, 'Helvetica Neue', Arial, sans-serif";
export const SERIF_STACK = "Georgia, 'Times New Roman', serif";

function validFont(v) {
  if (v === 'sans' || v === 'serif') return true;
  return typeof v === 'string' && v.startsWith('pg:') && v.length > 3 && v.length <= 3 + MAX_FONT_NAME;
}

// Each field keeps its stored value only when it is something the page writes;
// anything else falls back to the default of that field alone.
const CHECKS = {
  fs: (v) => typeof v === 'number' && SIZE_STEPS.includes(v),
  theme: (v) => THEMES.includes(v),
  ff: validFont,
  tips: (v) => typeof v === 'boolean',
  fullcal: (v) => typeof v === 'boolean',
  datefmt: (v) => v === 'uk' || v === 'us' || v === 'auto',
};

// The stored text merged over the defaults. Unreadable JSON, or JSON that is not
// an object, counts as empty; unknown fields are dropped.
export function mergeCfg(text) {
  let stored = null;
  try {
    stored = typeof text === 'string' ? JSON.parse(text) : null;
  } catch {
    stored = null;
  }
  const out = { ...DEFAULT_CFG };
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return out;
  for (const [k, ok] of Object.entries(CHECKS)) {
    if (Object.hasOwn(stored, k) && ok(stored[k])) out[k] = stored[k];
  }
  return out;
}

// The same checks applied to a record in memory (another module may have set a
// field by hand before calling applyCfg).
export function cleanCfg(c) {
  return mergeCfg(JSON.stringify(c && typeof c === 'object' ? c : {}));
}

// "A+" / "A−": the next larger or smaller step, counted from the first step not
// smaller than the current value. Stays put at either end.
export function nextSize(fs, dir) {
  let i = SIZE_STEPS.findIndex((s) => s >= fs);
  if (i < 0) i = SIZE_STEPS.length - 1;
  return SIZE_STEPS[Math.max(0, Math.min(SIZE_STEPS.length - 1, i + (dir > 0 ? 1 : -1)))];
}

export const sizePercent = (fs) => Math.round(fs * 100) + '%';
export const isSmallest = (fs) => fs <= SIZE_STEPS[0];
export const isLargest = (fs) => fs >= SIZE_STEPS[SIZE_STEPS.length - 1];

// One manuscript font entry as {name, stack}, whatever shape the list uses.
export function fontEntry(e) {
  if (Array.isArray(e)) return { name: String(e[0] ?? ''), stack: String(e[1] ?? '') };
  if (e && typeof e === 'object') return { name: String(e.name ?? ''), stack: String(e.stack ?? e.css ?? e.family ?? '') };
  return { name: String(e ?? ''), stack: '' };
}

// The CSS font stack of an `ff` value; fonts is the manuscript font list.
export function fontStack(ff, fonts = []) {
  if (ff === 'sans') return SANS_STACK;
  if (typeof ff === 'string' && ff.startsWith('pg:')) {
    const name = ff.slice(3);
    const hit = (Array.isArray(fonts) ? fonts : []).map(fontEntry).find((f) => f.name === name);
    if (hit && hit.stack) return hit.stack;
  }
  return SERIF_STACK;
}

// The date format in force for a record: "uk", "us" or "auto".
export const dateFmtOf = (c) => (c && (c.datefmt === 'uk' || c.datefmt === 'us') ? c.datefmt : 'auto');
