// The Auto Loader's rules: folder paths, which files are Word files, their titles,
// matching files to sermons, and the messages of each step. No page access.
import { isObj, plural } from '../../shell/util.js';

export const AL_KEY = 'tv_autoloader';
export const SKIP_KEY = 'tv_al_skip';
export const TITLE_MAX = 300; // the sermon window's title box

export function readConfig(text) {
  let got = null;
  try { got = JSON.parse(text); } catch { got = null; }
  const c = isObj(got) ? got : {};
  const str = (v, max) => (typeof v === 'string' ? v.slice(0, max) : '');
  return {
    path: str(c.path, 1000),
    name: str(c.name, 300),
    sub: c.sub !== false,
    meta: c.meta === true,
    last: Number.isFinite(c.last) ? c.last : 0,
  };
}

// ---- paths --------------------------------------------------------------------------

export const BAD_PATH = 'Use the full folder path, like C:\\Sermons';

export function cleanPath(s) {
  let p = String(s ?? '').trim();
  const q = p[0];
  if (p.length >= 2 && (q === '"' || q === "'") && p[p.length - 1] === q) p = p.slice(1, -1).trim();
  return p;
}

export function isFullPath(p) {
  const s = String(p ?? '');
  return /^[A-Za-z]:[\\/]/.test(s) || /^\\\\[^\\]/.test(s) || /^\/(?!\/)/.test(s) || /^file:\/\/\//i.test(s);
}

const trimSeps = (p) => String(p).replace(/[\\/]+$/, '');

// The folder path, its separator, and the file's path inside it; '' when the result is no full path.
export function buildPath(folder, rel) {
  const f = trimSeps(cleanPath(folder));
  if (!f) return '';
  const sep = f.includes('/') && !f.includes('\\') ? '/' : '\\';
  const out = `${f}${sep}${String(rel).replace(/\//g, sep)}`;
  return isFullPath(out) ? out : '';
}

export const pathKey = (p) => String(p ?? '').replace(/\\/g, '/').toLowerCase();
// The link's parts, as the Word import compares them: slashes only, no trailing ones.
export const normLink = (p) => String(p ?? '').trim().replace(/\\/g, '/').replace(/\/+$/, '');
export const lastPart = (p) => normLink(p).split('/').pop();

// ---- Word files and titles ----------------------------------------------------------

export const isWordFile = (name) => /\.docx?$/i.test(String(name)) && !String(name).startsWith('~$');
export const isDocx = (name) => /\.docx$/i.test(String(name));
export const fileTitle = (name) => String(name).replace(/\.docx?$/i, '').replace(/\s+/g, ' ').trim();
export const titleKey = (t) => String(t ?? '').replace(/\s+/g, ' ').trim().toLowerCase();
export const cutTitle = (t) => Array.from(String(t)).slice(0, TITLE_MAX).join('').trim();

export function isGenericTitle(t) {
  const s = titleKey(t);
  return !s || s.startsWith('microsoft word') || s.startsWith('untitled') || /^document\s*\d*$/.test(s) || /^doc\s*\d+$/.test(s);
}

const ENTITIES = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" };

function decodeEntities(s) {
  return s.replace(/&(#x[0-9a-f]{1,6}|#[0-9]{1,7}|lt|gt|amp|quot|apos);/gi, (m, e) => {
    if (e[0] !== '#') return ENTITIES[e.toLowerCase()] ?? m;
    const n = e[1] === 'x' || e[1] === 'X' ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10);
    return n > 0 && n <= 0x10FFFF ? String.fromCodePoint(n) : '';
  });
}

// The dc:title text of docProps/core.xml, or '' (also for a generic title).
export function coreTitle(xml) {
  const s = String(xml ?? '');
  const open = s.indexOf('<dc:title');
  if (open < 0) return '';
  const gt = s.indexOf('>', open);
  if (gt < 0 || s[gt - 1] === '/') return '';
  const close = s.indexOf('</dc:title>', gt);
  if (close < 0) return '';
  const inner = s.slice(gt + 1, close);
  if (inner.includes('<')) return '';
  const t = decodeEntities(inner).replace(/\s+/g, ' ').trim();
  return isGenericTitle(t) ? '' : t;
}

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });
export const sortFiles = (files) => files.slice().sort((a, b) => collator.compare(a.rel, b.rel));

// ---- working out the folder path ----------------------------------------------------

// The root most sermon links share with the files' paths inside the folder.
export function votePath(sermons, files) {
  const byName = new Map();
  for (const f of files) {
    const k = pathKey(lastPart(f.rel));
    if (!byName.has(k)) byName.set(k, []);
    byName.get(k).push(pathKey(f.rel));
  }
  const count = new Map();
  let best = '';
  let top = 0;
  for (const s of sermons) {
    const local = String((s && s.local) || '').trim();
    if (!local) continue;
    const key = pathKey(local);
    for (const rel of byName.get(pathKey(lastPart(local))) || []) {
      if (!(key.endsWith(`/${rel}`) && key.length > rel.length + 1)) continue;
      const root = trimSeps(local.slice(0, local.length - rel.length - 1));
      if (!isFullPath(root)) continue;
      // Spellings of one folder count together; the first spelling seen is kept.
      const k = pathKey(root);
      const c = count.get(k) || { n: 0, root };
      c.n++;
      count.set(k, c);
      if (c.n > top) { top = c.n; best = c.root; }
    }
  }
  return best;
}

// ---- classification -----------------------------------------------------------------

const sourceKey = (s) => (isObj(s.auto) && typeof s.auto.folder === 'string' && typeof s.auto.rel === 'string'
  ? `${s.auto.folder}/${s.auto.rel}` : null);

// files: [{ rel, name, title }] sorted; each comes back with its path, source key,
// state ('done', 'link', 'needPath', 'ambiguous', 'new') and the sermon it links to.
export function classify({ files, sermons, folderName, folderPath }) {
  const list = sermons.filter(isObj);
  const byPath = new Map();
  const bySource = new Map();
  const noPath = new Map();
  const titled = new Set();
  for (const s of list) {
    const local = String(s.local || '').trim();
    if (local && !byPath.has(pathKey(local))) byPath.set(pathKey(local), s);
    const src = sourceKey(s);
    if (src && !bySource.has(src)) bySource.set(src, s);
    const t = titleKey(s.title);
    titled.add(t);
    if (!local) {
      if (!noPath.has(t)) noPath.set(t, []);
      noPath.get(t).push(s);
    }
  }
  const fileTitles = new Map();
  for (const f of files) fileTitles.set(titleKey(f.title), (fileTitles.get(titleKey(f.title)) || 0) + 1);
  const taken = new Set();
  const newTitles = new Set();
  return files.map((f) => {
    const path = folderPath ? buildPath(folderPath, f.rel) : '';
    const key = `${folderName}/${f.rel}`;
    const out = { ...f, path, key, state: 'done', sermon: null };
    const same = (path && byPath.get(pathKey(path))) || bySource.get(key);
    if (same) {
      if (!String(same.local || '').trim()) {
        if (!path) out.state = 'needPath';
        else if (!taken.has(same.id)) { out.state = 'link'; out.sermon = same; taken.add(same.id); }
      }
      return out;
    }
    const t = titleKey(f.title);
    const cands = (noPath.get(t) || []).filter((s) => !taken.has(s.id));
    if (cands.length) {
      if (cands.length > 1 || fileTitles.get(t) > 1) out.state = 'ambiguous';
      else if (!path) out.state = 'needPath';
      else { out.state = 'link'; out.sermon = cands[0]; taken.add(cands[0].id); }
      return out;
    }
    if (titled.has(t)) return out;
    if (newTitles.has(t)) out.state = 'ambiguous';
    else { out.state = 'new'; newTitles.add(t); }
    return out;
  });
}

export function tally(items) {
  const c = { done: 0, link: 0, needPath: 0, ambiguous: 0, new: 0 };
  for (const it of items) c[it.state]++;
  return c;
}

// The preview's lines (without the heading) for a tally.
export function previewLines(c) {
  const lines = [];
  if (c.done) lines.push(`${c.done} already in your library, with their file path (nothing to do)`);
  const m = c.link + c.needPath;
  if (m) {
    let line = `${m} match a sermon that has no file path yet`;
    if (c.link) line += ' — can be linked now';
    if (c.needPath) line += c.link ? ` — ${c.needPath} of them need the folder path below` : ' — need the folder path below';
    lines.push(line);
  }
  if (c.new) lines.push(`${c.new} are new — not in your library yet`);
  if (c.ambiguous) lines.push(`${c.ambiguous} could match more than one sermon or file — skipped`);
  return lines;
}

// The sermon a new file becomes; `base` makes the library's empty sermon.
export function sermonFromFile(base, item, now) {
  const s = base(cutTitle(item.title) || cutTitle(fileTitle(item.name)) || 'Untitled sermon');
  s.local = item.path || '';
  s.auto = { folder: item.folder, rel: item.rel };
  s.updated = now;
  return s;
}

// What applying the preview changes: [sermon, path] links and the files to add.
export function planApply(items, sermons, add) {
  const links = [];
  const adds = [];
  let skipped = 0;
  for (const it of items) {
    if (it.state === 'link' && it.sermon && !String(it.sermon.local || '').trim()) links.push([it.sermon, it.path]);
    else if (it.state === 'link') skipped++;
  }
  if (add) {
    const titles = new Set(sermons.map((s) => titleKey(s && s.title)));
    const paths = new Set(sermons.map((s) => pathKey(s && s.local)).filter(Boolean));
    for (const it of items) {
      if (it.state !== 'new') continue;
      const t = titleKey(cutTitle(it.title));
      const ft = titleKey(fileTitle(it.name));
      if (titles.has(t) || titles.has(ft) || (it.path && paths.has(pathKey(it.path)))) { skipped++; continue; }
      titles.add(t);
      if (it.path) paths.add(pathKey(it.path));
      adds.push(it);
    }
  }
  return { links, adds, skipped };
}

export function applyMessage({ linked, added, skipped, addedNoPath }) {
  if (!linked && !added && !skipped) return 'Nothing needed changing.';
  let s = '';
  if (linked) s += `Linked ${plural(linked, 'sermon')} to their files. `;
  s += added ? `Added ${plural(added, 'new sermon')}. ` : 'No sermons were added. ';
  if (skipped) s += `${skipped} skipped (already handled). `;
  if (added && addedNoPath) s += 'No folder path was entered, so the new sermons are not linked to their files yet. Enter the path in step 1 and scan again.';
  return s.trim();
}

// Adding at once: files whose path or source mark match are skipped (an Auto Loader
// sermon without a path gets it), so are files whose title is taken; the rest are added.
export function planAddAll({ files, sermons, folderName, folderPath }) {
  const list = sermons.filter(isObj);
  const links = [];
  const adds = [];
  let skipped = 0;
  const titles = new Set(list.map((s) => titleKey(s.title)));
  const linkedIds = new Set();
  for (const f of files) {
    const path = folderPath ? buildPath(folderPath, f.rel) : '';
    const key = `${folderName}/${f.rel}`;
    const same = list.find((s) => (path && String(s.local || '').trim() && pathKey(s.local) === pathKey(path)) || sourceKey(s) === key);
    if (same) {
      skipped++;
      if (path && !String(same.local || '').trim() && isObj(same.auto) && !linkedIds.has(same.id)) {
        links.push([same, path]);
        linkedIds.add(same.id);
      }
      continue;
    }
    const t = titleKey(cutTitle(f.title));
    if (titles.has(t) || titles.has(titleKey(fileTitle(f.name)))) { skipped++; continue; }
    titles.add(t);
    adds.push({ ...f, path, key });
  }
  return { links, adds, skipped };
}

export function addAllMessage({ found, added, skipped, linked, noPath }) {
  let s = `Found ${plural(found, 'Word file')}. Added ${plural(added, 'new sermon')}, skipped ${skipped} already in your library`;
  if (linked) s += `, linked ${linked} to their files`;
  s += '.';
  if (added && noPath) s += ' No folder path was entered, so the sermons are not linked to their files yet. Enter the path under Settings → Auto Loader and press Rescan.';
  return s;
}

// Linking paths only: for every sermon without a path, the file of its source mark,
// else the one file of the same title; a path already used elsewhere is ambiguous.
export function planLinkPaths({ files, sermons, folderName, folderPath }) {
  const list = sermons.filter(isObj);
  const used = new Set(list.map((s) => pathKey(s.local)).filter((k) => k));
  const byTitle = new Map();
  for (const f of files) {
    const t = titleKey(f.title);
    if (!byTitle.has(t)) byTitle.set(t, []);
    byTitle.get(t).push(f);
  }
  const c = { links: [], had: 0, none: 0, ambiguous: 0 };
  for (const s of list) {
    if (String(s.local || '').trim()) { c.had++; continue; }
    let file = null;
    if (isObj(s.auto) && s.auto.folder === folderName) file = files.find((f) => f.rel === s.auto.rel) || null;
    if (!file) {
      const same = byTitle.get(titleKey(s.title)) || [];
      if (same.length > 1) { c.ambiguous++; continue; }
      file = same[0] || null;
    }
    if (!file) { c.none++; continue; }
    const path = buildPath(folderPath, file.rel);
    if (!path || used.has(pathKey(path))) { c.ambiguous++; continue; }
    used.add(pathKey(path));
    c.links.push([s, path]);
  }
  return c;
}

export function linkPathsMessage(c) {
  let s = `Linked ${plural(c.links.length, 'sermon')} to their files. ${c.had} already had a path`;
  if (c.none) s += `, ${c.none} had no matching file name`;
  if (c.ambiguous) s += `, ${c.ambiguous} matched more than one file (skipped)`;
  return `${s}. No sermons were added.`;
}

export function statusLine(cfg, when) {
  if (!cfg.name) return 'No folder chosen yet.';
  let s = `Folder: ${cfg.name}  ${cfg.path ? `(${cfg.path})` : '(full path not entered yet)'}`;
  if (cfg.last) s += ` · last scan ${when(cfg.last)}`;
  return s;
}

// Folder errors of the picker and the walk, in the user's words.
export function folderError(e) {
  const n = String((e && e.name) || '');
  if (n === 'SecurityError' || n === 'NotAllowedError') {
    return 'The browser would not open that folder. Try another one (system folders such as Windows or Program Files are blocked).';
  }
  if (n === 'NotFoundError') return 'That folder could not be found. Choose it again.';
  return `Could not read the folder: ${(e && e.message) || e}`;
}
