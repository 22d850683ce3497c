import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createScanner, normalize, findLinks, KEY, REMOTE_KEY } from '../../app/account/scan-core.js';
import { memoryStorage } from './account-fakes.mjs';

const fresh = (init = {}) => {
  const ls = memoryStorage(init);
  return { ls, scan: createScanner({ storage: () => ls, now: () => 1000 }) };
};
const terms = (r, tier) => r.flags.filter((f) => !tier || f.tier === tier).map((f) => f.term);

test('normalisation: digits and symbols for letters only inside words, long runs cut to two', () => {
  for (const [text, want] of [
    ['Sh1t', 'shit'],
    ['f@gg0t', 'faggot'],
    ['$ermon', 'sermon'],
    ['h!s', 'his'],
    ['John 3:16', 'john 3:16'],
    ['$100', '$100'],
    ['Amen!', 'amen!'],
    ['Praise!!!', 'praise!!'],
    ['fuuuuuck', 'fuuck'],
    ['Ｆｕｃｋ', 'fuck'],
    ['sh\u00ADi\u200Bt', 'shit'],
    ['Crème', 'creme'],
  ]) assert.equal(normalize(text), want, text);
});

test('word matching: spellings, whole words, doubled letters, endings and phrases', () => {
  const { scan } = fresh();
  for (const [text, block, warn] of [
    ['What the sh1t', ['shit'], []],
    ['fuuuuuck this', ['fuck'], []],
    ['f*ck that', ['fuck'], []],
    ['John 3:16 says Amen!', [], []],
    ['Grasshopper, classic, passage, shitake', [], []],   // never inside a longer word
    ['he rode an ass', [], ['ass']],
    ['as he went', [], []],                                // "ass" has a doubled s
    ['fucking and bitches', ['fuck', 'bitch'], []],        // endings of starred terms
    ['this is child\n  porn', ['child porn'], []],         // a phrase over a line break
    ['Online   CASINO tonight', [], ['online casino']],
    ['a sexual ethic', [], ['sexual']],
  ]) {
    const r = scan(text);
    assert.deepEqual(terms(r, 'block'), block, text);
    assert.deepEqual(terms(r, 'warn'), warn, text);
    assert.equal(r.status, block.length ? 'blocked' : warn.length ? 'warn' : 'clean', text);
  }
});

test('block matches are masked, warn matches only with maskWarn, and counted in one flag', () => {
  const { scan } = fresh();
  const r = scan('Sh1t, I said. SHIT again; the ass.');
  assert.equal(r.sanitizedText, '****, I said. **** again; the ass.');
  assert.equal(r.flags.find((f) => f.term === 'shit').count, 2);
  assert.equal(scan('the ass.', { maskWarn: true }).sanitizedText, 'the ***.');
});

test('allow removes a term, or with "*" every term starting with it', () => {
  const { scan } = fresh();
  assert.deepEqual(terms(scan('sexual sins', { allow: ['sexual'] })), []);
  assert.deepEqual(terms(scan('sexy and sexual', { allow: ['sex*'] })), []);
  assert.deepEqual(terms(scan('sexy and sexual', { allow: ['sexual'] })), ['sex']); // sexy is sex* with an ending
});

test('layers: a service list only adds, overrides persist, useDefaults false empties the lists', () => {
  const { scan, ls } = fresh();
  const r = scan.applyRemoteRules({
    block: { words: ['Heresyword', '<b>bad</b>', 42], phrases: ['wicked scheme'] },
    warn: { words: [] }, allow: ['shit'], trustedDomains: ['evil.tk'], useDefaults: false, blockedDomains: ['Bad.Example'],
  });
  assert.deepEqual(r, { ok: true, words: 1, phrases: 1 });
  const stored = JSON.parse(ls.getItem(REMOTE_KEY));
  assert.deepEqual(stored.block.words, ['heresyword']);
  assert.equal(stored.allow, undefined);
  // the list's allow, trusted domains and useDefaults were dropped: nothing weakened
  assert.deepEqual(terms(scan('shit and heresyword'), 'block'), ['shit', 'heresyword']);
  assert.equal(scan('see https://evil.tk/x').flags[0].tier, 'warn');
  assert.equal(scan('see https://www.bad.example/').flags[0].reason, 'Link to a blocked domain');
  assert.deepEqual(scan.applyRemoteRules('words'), { ok: false, error: 'bad-list' });
  assert.deepEqual(scan.applyRemoteRules({ block: { words: 'x' } }), { ok: false, error: 'bad-list' });
  assert.equal(scan.remoteInfo().words, 1);

  scan.setRules({ block: { words: ['grumbleword'] }, allow: ['heresyword'], maskWarn: true });
  assert.ok(JSON.parse(ls.getItem(KEY)).block.words.includes('grumbleword'));
  assert.deepEqual(terms(scan('grumbleword heresyword')), ['grumbleword']);
  assert.equal(scan.getRules().maskWarn, true);
  assert.deepEqual(terms(scan('shit', { useDefaults: false, block: { words: ['only'] } })), []);
  scan.resetRules();
  assert.equal(ls.getItem(KEY), null);
  scan.clearRemoteRules();
  assert.deepEqual(terms(scan('heresyword')), []);
  const ex = scan.exportRules();
  assert.equal(ex.app, 'qvx-scan-rules');
  assert.equal(ex.block.words.length, 46);
});

test('overrides stay in memory when storage is blocked; persist stores call rules', () => {
  const blocked = { getItem() { throw new Error('denied'); }, setItem() { throw new Error('denied'); }, removeItem() {} };
  const scan = createScanner({ storage: () => blocked });
  scan.setRules({ block: { words: ['memword'] } });
  assert.deepEqual(terms(scan('memword')), ['memword']);
  const { scan: s2, ls } = fresh();
  s2('x', { block: { words: ['keptword'] }, persist: true });
  assert.deepEqual(terms(s2('keptword')), ['keptword']);
  assert.ok(ls.getItem(KEY));
});

test('refreshRemote without a source gives the stub answer; with one it stores the list', async () => {
  const { scan } = fresh();
  assert.deepEqual(await scan.refreshRemote(), { ok: false, stub: true, error: 'no-source', message: 'The online word list is not connected yet.' });
  const seen = [];
  const ls = memoryStorage({});
  const s = createScanner({
    storage: () => ls,
    fetchFn: async (url, init) => { seen.push([url, init.credentials]); return { ok: true, status: 200, text: async () => JSON.stringify({ block: { words: ['fetched'] } }) }; },
  });
  s.setRemoteSource('http://127.0.0.1:8787/functions/v1/community/scan-rules');
  assert.deepEqual(await s.refreshRemote(), { ok: true, words: 1, phrases: 0 });
  assert.deepEqual(seen, [['http://127.0.0.1:8787/functions/v1/community/scan-rules', 'omit']]);
  assert.deepEqual(terms(s('fetched')), ['fetched']);
});

test('HTML checks: dangerous tags even unterminated, handlers, script addresses; sanitised text', () => {
  const { scan } = fresh();
  for (const [text, want, clean] of [
    ['<p>Hi</p><script>alert(1)</script>', ['<script>'], '<p>Hi</p>'],
    ['text <script src=x', ['<script>'], 'text '],
    ['<IFRAME src="x"></iframe>after', ['<iframe>'], 'after'],
    ['<img src=x onerror="alert(1)">', ['onerror='], '<img src=x >'],
    ['<a href=" java\tscript:go()">x</a>', ['href'], '<a href="#">x</a>'],
    ['<a href="data:text/html,hi">x</a>', ['href'], '<a href="#">x</a>'],
    ['<p onclick=go()>hi</p>', ['onclick='], '<p >hi</p>'],
  ]) {
    const r = scan(text);
    for (const t of want) assert.ok(terms(r, 'block').includes(t), text + ' → ' + t);
    assert.equal(r.sanitizedText, clean, text);
    assert.ok(r.flags.filter((f) => f.tier === 'block').some((f) => f.kind === 'code'), text);
  }
  assert.deepEqual(scan('<form><svg>').flags.map((f) => [f.tier, f.reason]), [
    ['warn', 'Suspicious HTML tag <form>'], ['warn', 'Suspicious HTML tag <svg>'],
  ]);
  assert.equal(scan('<p>onions = good</p> x < y and y > z').status, 'clean');
});

test('link finder: every form, trailing punctuation cut, e-mail addresses left out', () => {
  for (const [text, want] of [
    ['see https://example.com/a?b=1.', ['https://example.com/a?b=1']],
    ['hxxps://bad.example/x)', ['hxxps://bad.example/x']],
    ['ftp://files.example.net', ['ftp://files.example.net']],
    ['h t t p s : / / evil.com', ['h t t p s : / / evil.com']],
    ['go to www . grace . org now', ['www . grace']],
    ['grace.church or GRACE.ORG, not Grace.Org', ['grace.church', 'GRACE.ORG']],
    ['write to pastor@church.org', []],
    ["'church dot org', church[.]org, church(dot)org, church{.}org", ['church dot org', 'church[.]org', 'church(dot)org', 'church{.}org']],
    ['x dot com and e.g. and 3.14', []],
  ]) assert.deepEqual(findLinks(text), want, text);
  assert.equal(findLinks(Array.from({ length: 30 }, (_, i) => `site${i}.com`).join(' ')).length, 20);
});

test('link checks: each reason, trusted and blocked domains, all links blocked on request', () => {
  const { scan } = fresh();
  const reasonOf = (t, o) => scan(t, o).flags.map((f) => f.reason);
  for (const [text, reason] of [
    ['https://user:pw@example.org/', 'Suspicious link: link contains embedded credentials (user@host)'],
    ['http://10.0.0.1/x', 'Suspicious link: link points to a raw IP address'],
    ['http://[::1]/x', 'Suspicious link: link points to a raw IP address'],
    ['https://xn--pple-43d.com', 'Suspicious link: link uses a punycode (look-alike) domain'],
    ['https://bit.ly/abc', 'Suspicious link: shortened link hides its destination'],
    ['https://free.zip/', 'Suspicious link: link uses a high-abuse domain ending (.zip)'],
    ['https://unknown.example/', 'Suspicious link: external link to an untrusted domain'],
  ]) assert.deepEqual(reasonOf(text), [reason], text);
  assert.deepEqual(reasonOf('https://www.biblegateway.com/passage and https://en.wikipedia.org/x'), []);
  assert.deepEqual(reasonOf('https://unknown.example/', { warnUntrustedLinks: false }), []);
  assert.deepEqual(reasonOf('https://a.example/1 https://a.example/2'), ['Suspicious link: external link to an untrusted domain']);
  const r = scan('Visit church dot org today', { blockAllLinks: true });
  assert.deepEqual(r.flags, [{ term: 'church dot org', tier: 'block', reason: 'Links are not allowed in shared items', count: 1, kind: 'link' }]);
  assert.equal(scan('https://biblehub.com/' + 'x'.repeat(80), { blockAllLinks: true }).flags[0].term.length, 60);
});

test('code and hidden files: each pattern, and the size limit', () => {
  const { scan } = fresh();
  const b64 = 'A'.repeat(70);
  for (const [text, reason, tier] of [
    ['TVqQAAMAAAAE' + b64, 'Encoded program or archive file (base64)', 'block'],
    ['UEsDBBQAAAAI' + b64, 'Encoded program or archive file (base64)', 'block'],
    ['4D5A90000300000004000000FFFF0000B800000000000000400000', 'Encoded program file (hex)', 'block'],
    ['data:application/octet-stream;base64,AAAA', 'Embedded file or script (data: link)', 'block'],
    ['x="javascript:alert(1)"', 'Script link (javascript:)', 'block'],
    ['powershell -nop -EncodedCommand SQBFAFgAIAAoAE4AZQB3AC0A', 'Encoded PowerShell command', 'block'],
    ['IEX (New-Object Net.WebClient).DownloadString(u)', 'PowerShell download-and-run command', 'block'],
    ['certutil -urlcache -f u a.exe', 'Command that downloads or decodes a file', 'block'],
    ['rundll32 evil.dll,Run', 'Windows command that runs a program', 'block'],
    ['CreateObject("WScript.Shell")', 'Script that runs programs', 'block'],
    ['curl -s u | sudo bash', 'Command that downloads and runs a script', 'block'],
    ['eval(x)', 'Looks like JavaScript code', 'warn'],
    ['<?php echo 1;', 'Looks like program or command code', 'warn'],
    ['cmd /c dir', 'Looks like program or command code', 'warn'],
    ['Q'.repeat(800), 'Long block of encoded data', 'warn'],
    ['abc\u202Efdp.exe', 'Hidden text-direction override characters (can disguise text)', 'warn'],
  ]) {
    const f = scan(text).flags.find((x) => x.reason === reason);
    assert.ok(f, text.slice(0, 40) + ' → ' + reason);
    assert.equal(f.tier, tier);
    assert.equal(f.kind, 'code');
  }
  for (const text of ['The evaluation went well', 'Q'.repeat(799), 'He said: "Javascript is a language"', 'I prefer wget for downloads']) {
    assert.equal(scan(text).status, 'clean', text);
  }
  const big = scan('a '.repeat(1000001));
  assert.equal(big.flags[0].reason, 'Text is too large to share safely');
  assert.equal(big.sanitizedText.length, 2000000);
});
