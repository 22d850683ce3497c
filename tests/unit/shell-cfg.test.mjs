import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  mergeCfg, cleanCfg, nextSize, sizePercent, isSmallest, isLargest, fontStack, dateFmtOf, SANS_STACK, SERIF_STACK,
} from '../../app/shell/cfg.js';

const DEF = { fs: 1, theme: 'dark', ff: 'sans' };

test('a stored record is merged over the defaults field by field', () => {
  const cases = [
    ['nothing stored', null, DEF],
    ['empty text', '', DEF],
    ['unreadable JSON', '{"fs":1.3', DEF],
    ['JSON that is not an object', '[1.3,"light"]', DEF],
    ['a JSON text', '"light"', DEF],
    ['only a size', '{"fs":1.3}', { fs: 1.3, theme: 'dark', ff: 'sans' }],
    ['every field valid', '{"fs":0.85,"theme":"hcd","ff":"pg:Garamond","tips":false,"fullcal":true,"datefmt":"us"}',
      { fs: 0.85, theme: 'hcd', ff: 'pg:Garamond', tips: false, fullcal: true, datefmt: 'us' }],
    ['wrong types fall back one by one', '{"fs":"1.3","theme":"light","ff":12,"tips":"no","fullcal":1,"datefmt":"uk"}',
      { fs: 1, theme: 'light', ff: 'sans', datefmt: 'uk' }],
    ['unknown theme and font', '{"theme":"purple","ff":"comic"}', DEF],
    ['a huge size', '{"fs":1e308}', DEF],
    ['a size between steps', '{"fs":1.2}', DEF],
    ['a negative size', '{"fs":-1}', DEF],
    ['an over-long font name', JSON.stringify({ ff: 'pg:' + 'x'.repeat(200) }), DEF],
    ['an empty manuscript font name', '{"ff":"pg:"}', DEF],
    ['unknown date format', '{"datefmt":"iso"}', DEF],
    ['unknown fields are dropped', '{"fs":1.15,"colour":"red","pin":"1234"}', { fs: 1.15, theme: 'dark', ff: 'sans' }],
  ];
  for (const [name, text, want] of cases) assert.deepEqual(mergeCfg(text), want, name);
});

test('a stored record cannot reach the object prototype', () => {
  const c = mergeCfg('{"__proto__":{"fs":1.5,"theme":"light"},"constructor":{"prototype":{"x":1}}}');
  assert.deepEqual(c, DEF);
  assert.equal({}.fs, undefined);
  assert.equal(Object.getPrototypeOf(c), Object.prototype);
});

test('a record changed in memory is cleaned the same way', () => {
  assert.deepEqual(cleanCfg({ fs: 1.5, theme: 'nope', tips: 0 }), { fs: 1.5, theme: 'dark', ff: 'sans' });
  assert.deepEqual(cleanCfg(null), DEF);
});

test('A+ and A− walk the size steps and stop at the ends', () => {
  const cases = [
    [1, +1, 1.15], [1.15, +1, 1.3], [1.3, +1, 1.5], [1.5, +1, 1.5],
    [1, -1, 0.85], [0.85, -1, 0.85], [1.5, -1, 1.3],
    // counted from the first step not smaller than the value
    [1.2, +1, 1.5], [1.2, -1, 1.15], [3, -1, 1.3], [0.5, +1, 1],
  ];
  for (const [fs, dir, want] of cases) assert.equal(nextSize(fs, dir), want, `${fs} ${dir > 0 ? 'A+' : 'A−'}`);
});

test('a stored 1.3 goes to 1.5 with A+, which is then the largest', () => {
  const c = mergeCfg('{"fs":1.3}');
  const up = nextSize(c.fs, +1);
  assert.equal(up, 1.5);
  assert.equal(isLargest(up), true);
  assert.equal(isSmallest(up), false);
  assert.equal(sizePercent(up), '150%');
  assert.equal(sizePercent(1.15), '115%');
  assert.equal(sizePercent(0.85), '85%');
});

test('font stacks: the built-in two, manuscript fonts in either list shape, else serif', () => {
  const fonts = [{ name: 'Cambria', stack: 'Cambria, Georgia, serif' }, ['Courier New', '"Courier New", Courier, monospace']];
  const cases = [
    ['sans', SANS_STACK],
    ['serif', SERIF_STACK],
    ['pg:Cambria', 'Cambria, Georgia, serif'],
    ['pg:Courier New', '"Courier New", Courier, monospace'],
    ['pg:Missing', SERIF_STACK],
    ['mono', SERIF_STACK],
  ];
  for (const [ff, want] of cases) assert.equal(fontStack(ff, fonts), want, ff);
  assert.equal(fontStack('pg:Cambria', undefined), SERIF_STACK);
  assert.ok(SANS_STACK.startsWith('Inter, Geist'));
});

test('the date format in force is uk, us or auto', () => {
  for (const [c, want] of [[{ datefmt: 'uk' }, 'uk'], [{ datefmt: 'us' }, 'us'], [{ datefmt: 'auto' }, 'auto'], [{}, 'auto'], [{ datefmt: 'x' }, 'auto'], [null, 'auto']]) {
    assert.equal(dateFmtOf(c), want, JSON.stringify(c));
  }
});
