// Runs the Node test files of one suite: "unit" (page logic) or "e2e" (Chromium
// against the real launcher; one file at a time, since the launcher's port is fixed).
import { spawnSync } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const suite = process.argv[2] || 'unit';
const filter = process.argv[3];

// A filter picks the files whose path holds it; "!text" leaves those out instead.
const wanted = (p) => !filter || (filter.startsWith('!') ? !p.includes(filter.slice(1)) : p.includes(filter));

function walk(dir, acc = []) {
  for (const name of readdirSync(dir).sort()) {
    const p = join(dir, name);
    if (statSync(p).isDirectory()) walk(p, acc);
    else if (name.endsWith('.test.mjs') && wanted(p)) acc.push(p);
  }
  return acc;
}

const files = walk(join(root, 'tests', suite));
if (!files.length) {
  console.error(`no ${suite} test files`);
  process.exit(1);
}
const args = ['--test', '--test-reporter=spec'];
if (suite === 'e2e') args.push('--test-concurrency=1', '--test-timeout=300000');
const r = spawnSync(process.execPath, [...args, ...files], { stdio: 'inherit', cwd: root, env: { ...process.env, TZ: process.env.TZ || 'UTC' } });
process.exit(r.status ?? 1);
