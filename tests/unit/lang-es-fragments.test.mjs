// The Spanish fragments (service/lang/es/*.json) as the translator reads them: a key
// that is not a text's core, or a translation that loses a placeholder, never shows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const dir = join(dirname(fileURLToPath(import.meta.url)), '../../service/lang/es');
// meta.json is the pack's heading, not a list of texts.
const files = readdirSync(dir).filter((f) => f.endsWith('.json') && f !== 'meta.json').sort();
const fragments = files.map((f) => [f, JSON.parse(readFileSync(join(dir, f), 'utf8'))]);

// The translator looks a text up by its core: no leading run of marks (opening quotes
// and brackets stay), no trailing white space, › or », single spaces inside.
const PREFIX = /^[^\p{L}\p{N}“‘([{]/u;
const SUFFIX = /[\s›»]$/u;
const placeholders = (s) => (s.match(/\{[A-Za-z]\w*\}/g) || []).sort();

test('every fragment is a flat object of non-empty texts', () => {
  for (const [f, o] of fragments) {
    assert.equal(Object.prototype.toString.call(o), '[object Object]', f);
    for (const [k, v] of Object.entries(o)) {
      assert.equal(typeof v, 'string', `${f}: ${k}`);
      assert.ok(v.trim(), `${f}: ${k} has an empty translation`);
    }
  }
});

test('keys are written as the cores the translator looks up', () => {
  const bad = [];
  for (const [f, o] of fragments) {
    for (const key of Object.keys(o)) {
      if (key === ',') continue;
      const core = key.replace(/^[@#]/, '');
      if (!core || PREFIX.test(core) || SUFFIX.test(core) || /\s{2}|[\t\n]/.test(core)) bad.push(`${f}: ${JSON.stringify(key)}`);
    }
  }
  assert.deepEqual(bad, []);
});

test('a translation fills the same placeholders as its pattern key', () => {
  const bad = [];
  for (const [f, o] of fragments) {
    for (const [k, v] of Object.entries(o)) {
      if (placeholders(k).join() !== placeholders(v).join()) bad.push(`${f}: ${k} → ${v}`);
    }
  }
  assert.deepEqual(bad, []);
});

test('a key lives in one fragment only, and each fragment keeps its keys sorted', () => {
  const seen = new Map();
  const twice = [];
  for (const [f, o] of fragments) {
    const keys = Object.keys(o);
    assert.deepEqual(keys, [...keys].sort(), `${f} is sorted`);
    for (const k of keys) {
      if (seen.has(k)) twice.push(`${k} (${seen.get(k)}, ${f})`);
      seen.set(k, f);
    }
  }
  assert.deepEqual(twice, []);
});

test('the comma and the texts of every area are there', () => {
  const all = Object.assign({}, ...fragments.map(([, o]) => o));
  const table = [
    [',', ','],
    ['Settings', 'Ajustes'],
    ['{n} sermons', '{n} sermones'],
    ['Pulpit prompter', 'Teleprompter del púlpito'],
    ['Members', 'Miembros'],
    ['Sign in', 'Iniciar sesión'],
  ];
  for (const [k, v] of table) assert.equal(all[k], v, k);
});
