// Identifiers of library records.

export function uid() {
  const c = globalThis.crypto;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  return String(Date.now() + Math.random());
}

// 32-bit djb2 over UTF-16 code units, in base 36.
export function hashS(text) {
  const s = String(text);
  let h = 5381;
  for (let i = 0; i < s.length; i++) h = (Math.imul(h, 33) + s.charCodeAt(i)) >>> 0;
  return h.toString(36);
}

// Event made from a dated preached entry: the same sermon, date and church (any
// letter case) always give the same id, so a move or import never doubles it.
export function preachedEventId(sermonId, date, church) {
  const c = String(church ?? '').toLowerCase();
  const s = String(sermonId ?? '');
  const d = String(date ?? '');
  return 'e' + hashS(s + '|' + d + '|' + c) + hashS(c + d + s);
}

// Imported event lacking a sermon, date or church.
export function importEventId(sourceId, church, date, sermonId, who) {
  const t = (v) => (v === undefined || v === null ? '' : String(v));
  return 'i' + hashS(t(sourceId) + t(church) + t(date) + t(sermonId) + t(who));
}
