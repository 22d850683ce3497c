import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cleanBase, functionsBase, callBackend, DEFAULT_BASE } from '../../app/account/backend-core.js';

test('functions base: secure or loopback addresses override the default', () => {
  const cases = [
    ['https://api.example.org/functions/v1/', 'https://api.example.org/functions/v1'],
    ['  https://api.example.org/f//  ', 'https://api.example.org/f'],
    ['http://127.0.0.1:9000/functions/v1', 'http://127.0.0.1:9000/functions/v1'],
    ['http://localhost:8787/x', 'http://localhost:8787/x'],
    ['http://api.example.org/functions/v1', null],
    ['javascript:alert(1)', null],
    ['https://user:pw@api.example.org/f', null],
    ['https://api.example.org/f?x=1', null],
    ['not a url', null],
    [undefined, null],
  ];
  for (const [input, want] of cases) {
    assert.equal(cleanBase(input), want, String(input));
    assert.equal(functionsBase(input), want || DEFAULT_BASE);
  }
});

test('a call sends JSON with the bearer token and keeps the refusal message', async () => {
  const seen = [];
  const fakeFetch = async (url, init) => {
    seen.push({ url, init });
    return new Response(JSON.stringify({ error: 'too_many', message: 'Too many attempts. Try again in a minute.' }), { status: 429 });
  };
  const r = await callBackend(fakeFetch, 'https://b.example/f', '/auth/send-code', { body: { email: 'a@b.c' }, token: 'T' });
  assert.equal(seen[0].url, 'https://b.example/f/auth/send-code');
  assert.equal(seen[0].init.headers['content-type'], 'application/json');
  assert.equal(seen[0].init.headers.authorization, 'Bearer T');
  assert.equal(seen[0].init.body, '{"email":"a@b.c"}');
  assert.deepEqual([r.ok, r.status, r.message], [false, 429, 'Too many attempts. Try again in a minute.']);

  const off = await callBackend(async () => { throw new TypeError('Failed to fetch'); }, 'https://b.example/f', 'lang/list', { method: 'GET' });
  assert.deepEqual([off.ok, off.offline, off.status], [false, true, 0]);
});
