// Joins the language packs kept as fragments: every folder service/lang/{code}/ holds
// meta.json (the pack's "meta") and fragments *.json, each a flat object of English
// text → translation. Fragments are joined in name order (a later file wins) into
// build/lang/lang-{code}.json, the folder the service is given. A fragment that is not
// a flat object of texts fails the build. help/pack.json, when present, is the pack's
// "help" member (the Help window's topics and pieces), taken as it is.
import { readFileSync, readdirSync, writeFileSync, mkdirSync, existsSync, statSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');

const isObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

function readJson(file) {
  try {
    return JSON.parse(readFileSync(file, 'utf8'));
  } catch (e) {
    throw new Error(`${file}: ${e.message}`);
  }
}

// The pack of one folder.
export function joinPack(dir) {
  const code = dir.split(/[\\/]/).pop();
  const meta = readJson(join(dir, 'meta.json'));
  if (!isObj(meta) || meta.code !== code || typeof meta.name !== 'string' || !['ltr', 'rtl'].includes(meta.dir) || !Number.isFinite(meta.version)) {
    throw new Error(`${join(dir, 'meta.json')}: needs "code" "${code}", a "name", "dir" ltr or rtl and a numeric "version"`);
  }
  const strings = {};
  const files = readdirSync(dir).filter((f) => f.endsWith('.json') && f !== 'meta.json').sort();
  for (const f of files) {
    const frag = readJson(join(dir, f));
    if (!isObj(frag)) throw new Error(`${join(dir, f)}: not a JSON object`);
    for (const [k, v] of Object.entries(frag)) {
      if (typeof v !== 'string') throw new Error(`${join(dir, f)}: the value of ${JSON.stringify(k).slice(0, 60)} is not a text`);
      // Later files win: the key moves to its new place, as a later key would.
      delete strings[k];
      strings[k] = v;
    }
  }
  const out = { meta: { code: meta.code, name: meta.name, dir: meta.dir, version: meta.version }, strings };
  const helpFile = join(dir, 'help', 'pack.json');
  if (existsSync(helpFile)) {
    const help = readJson(helpFile);
    if (!isObj(help)) throw new Error(`${helpFile}: not a JSON object`);
    out.help = help;
  }
  return out;
}

export function joinAll(src = join(root, 'service/lang'), out = join(root, 'build/lang')) {
  mkdirSync(out, { recursive: true });
  const written = [];
  if (!existsSync(src)) return written;
  for (const code of readdirSync(src).sort()) {
    const dir = join(src, code);
    if (!/^[a-z]{2,3}$/.test(code) || !statSync(dir).isDirectory()) continue;
    const file = join(out, `lang-${code}.json`);
    const text = JSON.stringify(joinPack(dir));
    if (!existsSync(file) || readFileSync(file, 'utf8') !== text) writeFileSync(file, text, { mode: 0o644 });
    written.push(file);
  }
  return written;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  try {
    for (const f of joinAll()) console.log('language pack: ' + f);
  } catch (e) {
    console.error('language packs: ' + e.message);
    process.exit(1);
  }
}
