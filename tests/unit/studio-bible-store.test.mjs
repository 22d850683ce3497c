import { test } from 'node:test';
import assert from 'node:assert/strict';
import { IDBFactory } from 'fake-indexeddb';
import { createPackStore } from '../../app/studio/bible/bible-store.js';

const pack = (id, name, verse = 'a') => ({ meta: { id, code: 'en', name, books: null, src: '', lic: '' }, bk: [[[verse]]] });

test('saved Bibles: listed, read whole, replaced by id and removed from both stores', async () => {
  const s = createPackStore(new IDBFactory());
  await s.put(pack('one', 'One'));
  await s.put(pack('two', 'Two'));
  await s.put(pack('one', 'One again', 'b'));
  assert.deepEqual((await s.list()).map((m) => m.name).sort(), ['One again', 'Two']);
  assert.deepEqual((await s.get('one')).bk, [[['b']]]);
  await s.remove('one');
  assert.equal(await s.get('one'), null);
  assert.deepEqual((await s.list()).map((m) => m.id), ['two']);
});

test('without a database every call fails instead of hanging', async () => {
  const s = createPackStore(undefined);
  await assert.rejects(s.list());
  await assert.rejects(s.put(pack('x', 'X')));
});
