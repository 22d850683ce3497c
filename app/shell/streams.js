// Byte streams read to their end under a cap, so a small compressed input can never
// unpack into more memory than its caller allows.

export function concatBytes(chunks) {
  const out = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
  let at = 0;
  for (const c of chunks) { out.set(c, at); at += c.length; }
  return out;
}

// readable -> its bytes, or null as soon as they pass `limit` (the rest is not read).
// A damaged stream's error reaches the caller.
export async function readCapped(readable, limit = Infinity) {
  const reader = readable.getReader();
  const chunks = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > limit) {
      reader.cancel().catch(() => {});
      return null;
    }
    chunks.push(value);
  }
  return concatBytes(chunks);
}
