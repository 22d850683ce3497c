// The backend's functions base address and the call convention every online feature
// uses. Pure: no page access at import time.

// Our own service, run beside the launcher (`make run`); a deployment sets
// QVX_FUNCTIONS_BASE instead.
export const DEFAULT_BASE = 'http://127.0.0.1:8787/functions/v1';

// A secure address, or plain http on this computer's loopback (which browsers also
// treat as secure); trailing slashes cut. Anything else gives null.
export function cleanBase(text) {
  if (typeof text !== 'string') return null;
  let u;
  try {
    u = new URL(text.trim());
  } catch {
    return null;
  }
  const loopback = u.hostname === 'localhost' || u.hostname === '127.0.0.1' || u.hostname === '[::1]';
  if (u.protocol !== 'https:' && !(u.protocol === 'http:' && loopback)) return null;
  if (u.username || u.password || u.search || u.hash) return null;
  return (u.origin + u.pathname).replace(/\/+$/, '');
}

export function functionsBase(override) {
  return cleanBase(override) || DEFAULT_BASE;
}

// One call: JSON in and out, the bearer token when signed in, no cookies and no
// cache. A refusal keeps the service's own message; no answer at all (or none within
// `timeout` ms) counts as offline.
export async function callBackend(fetchFn, base, path, { method = 'POST', body, token, headers = {}, signal, timeout = 0, keepalive = false } = {}) {
  const h = { ...headers };
  let payload;
  if (body !== undefined) {
    if (typeof body === 'string' || body instanceof ArrayBuffer || ArrayBuffer.isView(body) || (typeof Blob !== 'undefined' && body instanceof Blob)) {
      payload = body;
    } else {
      payload = JSON.stringify(body);
      h['content-type'] = 'application/json';
    }
  }
  if (token) h.authorization = 'Bearer ' + token;
  let timer = 0;
  let timedOut = false;
  let sig = signal;
  if (timeout > 0 && typeof AbortController === 'function') {
    const ac = new AbortController();
    if (signal) signal.addEventListener('abort', () => ac.abort(), { once: true });
    timer = setTimeout(() => { timedOut = true; ac.abort(); }, timeout);
    sig = ac.signal;
  }
  const init = { method, headers: h, body: payload, signal: sig, credentials: 'omit', cache: 'no-store' };
  if (keepalive) init.keepalive = true;
  let res;
  let text = '';
  try {
    res = await fetchFn(base + '/' + String(path).replace(/^\/+/, ''), init);
    text = await res.text();
  } catch {
    return { ok: false, offline: true, timedOut, status: 0, data: null, message: 'You appear to be offline.' };
  } finally {
    clearTimeout(timer);
  }
  let data = null;
  if (text) {
    try {
      data = JSON.parse(text);
    } catch {
      data = null;
    }
  }
  const message = data && typeof data.message === 'string' ? data.message : res.ok ? '' : `The service answered ${res.status}.`;
  return { ok: res.ok, offline: false, timedOut: false, status: res.status, data, message };
}
