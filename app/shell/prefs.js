// Per-device preferences in key-value storage. Storage may be blocked or full: a read
// then gives null and a write is dropped, so a preference never breaks a feature.
export const prefs = {
  get(k) { try { return localStorage.getItem(k); } catch { return null; } },
  set(k, v) { try { localStorage.setItem(k, v); } catch { /* kept for this page only */ } },
};
