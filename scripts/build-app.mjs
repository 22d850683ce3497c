// Bundles the App page: app/main.js (and the styles it imports) inlined into
// app/index.html, icons as data addresses; writes build/app/{TarnveshTest.html,
// language-list.css, tarnvesh-icon.ico}. Files are rewritten only when they change.
import { build } from 'esbuild';
import { readFileSync, writeFileSync, mkdirSync, existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeIco } from './ico.mjs';
import { buildWordList } from './wordlist.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = join(root, process.argv[2] || 'build/app');
const iconDir = join(root, 'app/assets/icon');

function writeIfChanged(file, data) {
  const buf = Buffer.isBuffer(data) ? data : Buffer.from(data);
  if (existsSync(file) && readFileSync(file).equals(buf)) return false;
  writeFileSync(file, buf, { mode: 0o644 });
  return true;
}

// The spell checker's word list is made from its Debian source at each build and
// reaches the page as the module "velquora:words" (its base64 text).
const wordsPlugin = {
  name: 'words',
  setup(b) {
    b.onResolve({ filter: /^velquora:words$/ }, () => ({ path: 'words', namespace: 'velquora-words' }));
    b.onLoad({ filter: /.*/, namespace: 'velquora-words' }, () => ({
      contents: `export default ${JSON.stringify(buildWordList().b64)};`, loader: 'js',
    }));
  },
};

const res = await build({
  entryPoints: [join(root, 'app/main.js')],
  bundle: true,
  format: 'iife',
  target: ['chrome110'],
  charset: 'utf8',
  write: false,
  outdir: join(root, 'build/app/.esbuild'),
  loader: { '.svg': 'text', '.png': 'dataurl', '.gz': 'base64' },
  legalComments: 'none',
  plugins: [wordsPlugin],
  logLevel: 'warning',
});
let js = '', css = '';
for (const f of res.outputFiles) {
  if (f.path.endsWith('.js')) js = f.text;
  else if (f.path.endsWith('.css')) css = f.text;
}
// Keep the inline script and style from ending their own element early.
js = js.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');
css = css.replace(/<\/(style)/gi, '<\\/$1');

const png = (n) => 'data:image/png;base64,' + readFileSync(join(iconDir, `icon-${n}.png`)).toString('base64');
let html = readFileSync(join(root, 'app/index.html'), 'utf8');
const fill = { STYLE: css, SCRIPT: js, ICON48: png(48), ICON128: png(128), ICON180: png(180) };
html = html.replace(/@@(STYLE|SCRIPT|ICON48|ICON128|ICON180)@@/g, (_, k) => fill[k]);
if (!html.startsWith('<!--QVX-VERSION: ')) throw new Error('app/index.html must start with the version comment');

mkdirSync(out, { recursive: true });
const changed = [
  writeIfChanged(join(out, 'TarnveshTest.html'), html),
  writeIfChanged(join(out, 'language-list.css'), readFileSync(join(root, 'app/assets/language-list.css'))),
  writeIfChanged(join(out, 'tarnvesh-icon.ico'),
    makeIco([16, 24, 32, 48, 64, 128, 256].map((n) => readFileSync(join(iconDir, `icon-${n}.png`))))),
].some(Boolean);
console.log(`page: ${join(out, 'TarnveshTest.html')} (${(html.length / 1024).toFixed(0)} KiB)${changed ? '' : ', unchanged'}`);
