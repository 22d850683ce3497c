// The Members PIN as data: the record ("tv_mem_pin" {v, s, h}), its iterated SHA-256,
// the PIN box's keys, and the back-off after wrong PINs ("tv_mem_pin_tries"). No DOM.

export const PIN_KEY = 'tv_mem_pin';
export const TRIES_KEY = 'tv_mem_pin_tries';
export const PIN_MAX = 8;
const ROUNDS = 2000;
const FREE_TRIES = 5;
const FIRST_WAIT = 30;
const LONGEST_WAIT = 15 * 60;

// ---- SHA-256 (FIPS 180-4) over bytes --------------------------------------------------------

const K = new Uint32Array([
  0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
  0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
  0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
  0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
  0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
  0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
  0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
  0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
]);

export function sha256Hex(bytes) {
  const len = bytes.length;
  const total = Math.ceil((len + 9) / 64) * 64;
  const m = new Uint8Array(total);
  m.set(bytes);
  m[len] = 0x80;
  const bits = len * 8;
  const dv = new DataView(m.buffer);
  dv.setUint32(total - 8, Math.floor(bits / 0x100000000));
  dv.setUint32(total - 4, bits >>> 0);
  const H = new Uint32Array([0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19]);
  const W = new Uint32Array(64);
  const rotr = (x, n) => (x >>> n) | (x << (32 - n));
  for (let off = 0; off < total; off += 64) {
    for (let i = 0; i < 16; i++) W[i] = dv.getUint32(off + i * 4);
    for (let i = 16; i < 64; i++) {
      const s0 = rotr(W[i - 15], 7) ^ rotr(W[i - 15], 18) ^ (W[i - 15] >>> 3);
      const s1 = rotr(W[i - 2], 17) ^ rotr(W[i - 2], 19) ^ (W[i - 2] >>> 10);
      W[i] = (W[i - 16] + s0 + W[i - 7] + s1) >>> 0;
    }
    let [a, b, c, d, e, f, g, hh] = H;
    for (let i = 0; i < 64; i++) {
      const t1 = (hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + W[i]) >>> 0;
      const t2 = ((rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c))) >>> 0;
      hh = g; g = f; f = e; e = (d + t1) >>> 0; d = c; c = b; b = a; a = (t1 + t2) >>> 0;
    }
    H[0] += a; H[1] += b; H[2] += c; H[3] += d; H[4] += e; H[5] += f; H[6] += g; H[7] += hh;
  }
  return [...H].map((x) => x.toString(16).padStart(8, '0')).join('');
}

// Each character counts as one byte: the low 8 bits of its code.
const bytesOf = (text) => Uint8Array.from(text, (ch) => ch.charCodeAt(0) & 0xff);

export function pinHash(salt, pin) {
  let hash = sha256Hex(bytesOf(salt + ':' + pin));
  for (let i = 0; i < ROUNDS; i++) hash = sha256Hex(bytesOf(hash + salt + pin));
  return hash;
}

// 32 lower-case hex digits from 16 bytes of the cryptographic source; null without one.
export function makeSalt(cryptoObj) {
  if (!cryptoObj || typeof cryptoObj.getRandomValues !== 'function') return null;
  const b = new Uint8Array(16);
  cryptoObj.getRandomValues(b);
  return [...b].map((x) => x.toString(16).padStart(2, '0')).join('');
}

export const validPin = (pin) => typeof pin === 'string' && pin.length >= 4 && pin.length <= PIN_MAX && /^\d+$/.test(pin);

// The stored record, or null (no PIN) when it does not parse or lacks `s` or `h`.
export function readPin(text) {
  if (typeof text !== 'string' || !text) return null;
  let v;
  try { v = JSON.parse(text); } catch { return null; }
  if (!v || typeof v !== 'object' || typeof v.s !== 'string' || typeof v.h !== 'string' || !v.s || !v.h) return null;
  return { v: 1, s: v.s, h: v.h };
}

export function newPinRecord(pin, cryptoObj) {
  const s = makeSalt(cryptoObj);
  return s ? { v: 1, s, h: pinHash(s, pin) } : null;
}

export const pinMatches = (rec, pin) => !!rec && validPin(pin) && pinHash(rec.s, pin) === rec.h;

// ---- the PIN box ----------------------------------------------------------------------------------

const onlyDigits = (text) => String(text ?? '').replace(/\D/g, '');

// What a key does to the digits typed so far.
export function keyDigits(digits, key) {
  if (key === 'Backspace' || key === 'Delete') return digits.slice(0, -1);
  if (/^\d$/.test(key) && digits.length < PIN_MAX) return digits + key;
  return digits;
}

export const pasteDigits = (digits, text) => (digits + onlyDigits(text)).slice(0, PIN_MAX);

// An on-screen keyboard changed the box's text: every "*" keeps its digit, in order, and
// typed digits are added where they stand.
export function fromShown(shown, digits) {
  let out = '';
  let k = 0;
  for (const ch of String(shown ?? '')) {
    if (ch === '*') { if (k < digits.length) out += digits[k++]; } else if (ch >= '0' && ch <= '9') out += ch;
  }
  return out.slice(0, PIN_MAX);
}

// ---- back-off ----------------------------------------------------------------------------------------

// Seconds to wait after `n` wrong PINs in a row.
export const waitAfter = (n) => (n < FREE_TRIES ? 0 : Math.min(FIRST_WAIT * 2 ** (n - FREE_TRIES), LONGEST_WAIT));

export function readTries(text, now) {
  let v = null;
  try { v = JSON.parse(text); } catch { v = null; }
  const n = v && Number.isInteger(v.n) && v.n > 0 ? Math.min(v.n, 1000) : 0;
  let until = v && Number.isFinite(v.until) && v.until > 0 ? v.until : 0;
  // a clock set back must not lock Members for longer than the longest wait
  if (until > now + LONGEST_WAIT * 1000) until = now + LONGEST_WAIT * 1000;
  return { n, until };
}

export const afterWrong = (tries, now) => {
  const n = tries.n + 1;
  const w = waitAfter(n);
  return { n, until: w ? now + w * 1000 : 0 };
};

// Seconds still to wait before the next try (0: try now).
export const secondsLeft = (tries, now) => (tries.until > now ? Math.ceil((tries.until - now) / 1000) : 0);

export const waitMessage = (s) => `Too many wrong PINs. Try again in ${s} seconds.`;
