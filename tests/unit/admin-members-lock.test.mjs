import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import {
  sha256Hex, pinHash, makeSalt, readPin, newPinRecord, pinMatches, validPin, keyDigits, pasteDigits, fromShown,
  waitAfter, readTries, afterWrong, secondsLeft, waitMessage,
} from '../../app/admin/members/members-lock-logic.js';

const enc = new TextEncoder();

test('SHA-256 gives the standard digests, across block boundaries', () => {
  const cases = [
    ['', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'],
    ['abc', 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'],
    ['a'.repeat(55), '9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318'],
    ['a'.repeat(56), 'b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a'],
    ['a'.repeat(64), 'ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb'],
  ];
  for (const [text, want] of cases) assert.equal(sha256Hex(enc.encode(text)), want, `${text.length} bytes`);
});

test('the PIN hash is the iterated SHA-256 that Python computes', () => {
  // worked out with hashlib: sha256(salt:pin), then 2,000 times sha256(hash + salt + pin)
  assert.equal(pinHash('0123456789abcdef0123456789abcdef', '4821'), '38e79933e930befac0779994673f7e5dc88d8575d6eb0a7db2b7910a9684a32e');
  const salt = makeSalt(globalThis.crypto);
  const py = spawnSync('python3', ['-c', [
    'import hashlib,sys', 's,p=sys.argv[1],sys.argv[2]', "h=hashlib.sha256((s+':'+p).encode()).hexdigest()",
    'for _ in range(2000): h=hashlib.sha256((h+s+p).encode()).hexdigest()', 'print(h)'].join('\n'), salt, '12345678'], { encoding: 'utf8' });
  if (py.status === 0) assert.equal(pinHash(salt, '12345678'), py.stdout.trim());
});

test('a PIN record needs the cryptographic random source, and matches only its PIN', () => {
  assert.equal(makeSalt(null), null);
  assert.equal(makeSalt({}), null);
  assert.equal(newPinRecord('1234', undefined), null);
  const salt = makeSalt(globalThis.crypto);
  assert.match(salt, /^[0-9a-f]{32}$/);
  assert.notEqual(makeSalt(globalThis.crypto), salt);
  const rec = newPinRecord('2468', globalThis.crypto);
  assert.deepEqual(Object.keys(rec), ['v', 's', 'h']);
  assert.equal(rec.v, 1);
  assert.ok(pinMatches(rec, '2468'));
  for (const wrong of ['2469', '24680', '', '246', 'abcd']) assert.equal(pinMatches(rec, wrong), false, wrong);
  assert.deepEqual(readPin(JSON.stringify(rec)), rec);
  for (const bad of [null, '', 'x', '{}', '{"s":"a"}', '{"h":"b"}', '{"s":"","h":"b"}', '[1]']) assert.equal(readPin(bad), null, String(bad));
  for (const [pin, ok] of [['1234', true], ['12345678', true], ['123', false], ['123456789', false], ['12a4', false], ['١٢٣٤', false]]) assert.equal(validPin(pin), ok, pin);
});

test('the PIN box takes digits only, at most 8', () => {
  const cases = [
    // digits before, key, digits after
    ['', '5', '5'], ['12', 'a', '12'], ['12', ' ', '12'], ['12', 'Backspace', '1'], ['12', 'Delete', '1'], ['', 'Backspace', ''],
    ['12', 'ArrowLeft', '12'], ['12', 'Home', '12'], ['12345678', '9', '12345678'], ['12', '*', '12'],
  ];
  for (const [before, key, after] of cases) assert.equal(keyDigits(before, key), after, `${before} + ${key}`);
  assert.equal(pasteDigits('12', 'a3b4 5'), '12345');
  assert.equal(pasteDigits('123456', '7890'), '12345678');
  assert.equal(pasteDigits('12', 'letters'), '12');
  // an on-screen keyboard: each "*" keeps its digit, typed digits are added, the rest dropped
  assert.equal(fromShown('***4', '123'), '1234');
  assert.equal(fromShown('**', '123'), '12');
  assert.equal(fromShown('*x*9', '12'), '129');
  assert.equal(fromShown('*********', '12345678'), '12345678');
});

test('wrong PINs back off after five: 30 s, doubling, at most 15 minutes', () => {
  assert.deepEqual([1, 4, 5, 6, 7, 9, 10, 40].map(waitAfter), [0, 0, 30, 60, 120, 480, 900, 900]);
  let now = 1_000_000;
  let tries = readTries(null, now);
  for (let i = 0; i < 4; i++) tries = afterWrong(tries, now);
  assert.equal(secondsLeft(tries, now), 0);
  tries = afterWrong(tries, now);
  assert.equal(secondsLeft(tries, now), 30);
  assert.equal(waitMessage(secondsLeft(tries, now)), 'Too many wrong PINs. Try again in 30 seconds.');
  now += 29_500;
  assert.equal(secondsLeft(tries, now), 1);
  now += 500;
  assert.equal(secondsLeft(tries, now), 0);
  // kept as text, so a reload reads the same wait
  tries = readTries(JSON.stringify(afterWrong(tries, now)), now);
  assert.deepEqual([tries.n, secondsLeft(tries, now)], [6, 60]);
  // a stored wait beyond the longest (a clock set back, a hand edit) is cut to 15 minutes
  assert.equal(secondsLeft(readTries(JSON.stringify({ n: 9, until: now + 1e12 }), now), now), 900);
  for (const bad of ['x', '{"n":-3}', '{"n":"7","until":"9"}']) assert.deepEqual(readTries(bad, now), { n: 0, until: 0 }, bad);
});
