import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeIco } from '../../scripts/ico.mjs';
import { readFileSync } from 'node:fs';

test('the icon file lists every PNG with its size and offset', () => {
  const sizes = [16, 32, 256];
  const pngs = sizes.map((n) => readFileSync(new URL(`../../app/assets/icon/icon-${n}.png`, import.meta.url)));
  const ico = makeIco(pngs);
  assert.equal(ico.readUInt16LE(2), 1);
  assert.equal(ico.readUInt16LE(4), 3);
  let offset = 6 + 16 * 3;
  sizes.forEach((n, i) => {
    const e = 6 + 16 * i;
    assert.equal(ico.readUInt8(e), n === 256 ? 0 : n);
    assert.equal(ico.readUInt32LE(e + 8), pngs[i].length);
    assert.equal(ico.readUInt32LE(e + 12), offset);
    assert.ok(ico.subarray(offset, offset + 8).equals(pngs[i].subarray(0, 8)));
    offset += pngs[i].length;
  });
});
