// Cold start of `velquora --serve-only`: from spawn to the last byte of the page.
import { spawn } from 'node:child_process';
import http from 'node:http';

const [exe, home, runsArg] = process.argv.slice(2);
const runs = Number(runsArg) || 10;

function getPage() {
  return new Promise((resolve) => {
    const req = http.get({ host: '127.0.0.1', port: 8080, path: '/', headers: { Host: 'localhost:8080' } }, (res) => {
      let n = 0;
      res.on('data', (d) => { n += d.length; });
      res.on('end', () => resolve(res.statusCode === 200 && n > 0));
    });
    req.on('error', () => resolve(false));
  });
}

const times = [];
for (let i = 0; i < runs; i++) {
  const t0 = process.hrtime.bigint();
  const p = spawn(exe, ['--serve-only'], { env: { ...process.env, HOME: home, LOCALAPPDATA: `${home}/local` }, stdio: 'ignore' });
  while (!(await getPage())) await new Promise((r) => setTimeout(r, 1));
  times.push(Number(process.hrtime.bigint() - t0) / 1e6);
  const done = new Promise((r) => p.once('exit', r));
  p.kill();
  await done;
}
times.sort((a, b) => a - b);
console.log(`cold start to first page: median ${times[times.length >> 1].toFixed(1)} ms, best ${times[0].toFixed(1)} ms (${runs} runs)`);
