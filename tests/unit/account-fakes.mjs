// Stand-ins for browser storage and the service, shared by the account tests.

export function memoryStorage(init = {}) {
  const m = new Map(Object.entries(init));
  return {
    map: m,
    getItem: (k) => (m.has(k) ? m.get(k) : null),
    setItem: (k, v) => { m.set(k, String(v)); },
    removeItem: (k) => { m.delete(k); },
  };
}

// A fetch that answers from `handler(path, body, init)`: an object {status, body} or a
// promise of one; throwing counts as no connection. Every request is recorded.
export function fakeService(handler) {
  const calls = [];
  const fetch = async (url, init) => {
    const path = url.replace(/^https:\/\/svc\.test\/f\//, '');
    const body = init.body ? JSON.parse(init.body) : undefined;
    calls.push({ path, body, init });
    const r = await handler(path, body, init);
    if (init.signal && init.signal.aborted) throw new DOMException('aborted', 'AbortError');
    return new Response(r.body === undefined ? '' : JSON.stringify(r.body), { status: r.status || 200 });
  };
  return { fetch, calls, base: () => 'https://svc.test/f' };
}

// A promise with its resolve handle, to settle an answer when the test chooses.
export function deferred() {
  let resolve;
  const promise = new Promise((r) => { resolve = r; });
  return { promise, resolve };
}
