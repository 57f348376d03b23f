// Start-up benchmark: launch → first paint of the embedded page, and the whole process tree's
// PSS once the page has settled, for the kiosk host and, in the same run, for Chromium showing
// the same page in app mode from a loopback server. Prints medians and the kiosk/Chromium ratio.
//
//   node bench/startup/run.mjs [runs]        (needs a display: run under xvfb-run -a)
//
// The page is the production UI with one extra inline script that reports the first paint.
import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const RUNS = Number(process.argv[2] || 7);
const SETTLE_MS = 3000;
const CSP =
  "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' data: asset: https:; font-src 'self' data:; connect-src 'self' https: http:";
const PROBE = `<script>(function(){
  function report(t){
    var epoch = (performance.timeOrigin + t).toFixed(1);
    console.log('BENCH first-paint-epoch=' + epoch);
    if (location.protocol === 'http:') fetch('/__bench?paint=' + epoch).catch(function(){});
  }
  try {
    new PerformanceObserver(function(list){
      var e = list.getEntries().find(function(x){ return x.name === 'first-contentful-paint'; });
      if (e) report(e.startTime);
    }).observe({ type: 'paint', buffered: true });
  } catch (e) {
    requestAnimationFrame(function(){ requestAnimationFrame(function(){ report(performance.now()); }); });
  }
})();</script>`;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

function sh(cmd, args, opts = {}) {
  execFileSync(cmd, args, { stdio: 'inherit', ...opts });
}

// 1. The page: production UI plus the probe, built once for both contenders.
const work = mkdtempSync(join(tmpdir(), 'kelvora-bench-startup-'));
const pageDir = join(work, 'page');
sh('npx', ['vite', 'build', '--outDir', pageDir, '--emptyOutDir', '--logLevel', 'warn'], { cwd: join(ROOT, 'ui') });
const indexPath = join(pageDir, 'index.html');
writeFileSync(indexPath, readFileSync(indexPath, 'utf8').replace('<head>', `<head>${PROBE}`));

// 2. A kiosk host with that page embedded.
const buildDir = join(ROOT, 'build-bench');
sh('cmake', ['-S', ROOT, '-B', buildDir, `-DKELVORA_ASSET_DIR=${pageDir}`, '-DCMAKE_BUILD_TYPE=RelWithDebInfo'], {
  stdio: 'ignore',
});
sh('cmake', ['--build', buildDir, '--target', 'kelvora-kiosk', '-j2'], { stdio: 'ignore' });
const kiosk = join(buildDir, 'bin/kelvora-kiosk');

// 3. The same page over loopback for Chromium, with the kiosk's headers and history fallback.
const MIME = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' };
let beacon = null;
const server = createServer((req, res) => {
  if (req.url.startsWith('/__bench?paint=')) {
    beacon = Number(req.url.slice('/__bench?paint='.length));
    res.end();
    return;
  }
  let p = join(pageDir, decodeURIComponent(new URL(req.url, 'http://x').pathname));
  if (!p.startsWith(pageDir) || !existsSync(p) || statSync(p).isDirectory()) p = indexPath;
  res.writeHead(200, { 'Content-Type': MIME[extname(p)] || 'application/octet-stream', 'Content-Security-Policy': CSP });
  res.end(readFileSync(p));
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const pageUrl = `http://127.0.0.1:${server.address().port}/`;

function children(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}
function treePssKb(pid) {
  let total = 0;
  const stack = [pid];
  while (stack.length) {
    const p = stack.pop();
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'));
      if (m) total += Number(m[1]);
    } catch {
      // process ended meanwhile
    }
    stack.push(...children(p));
  }
  return total;
}

async function measure(cmd, args, env) {
  const t0 = performance.timeOrigin + performance.now();
  const proc = spawn(cmd, args, { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  let out = '';
  let paint = null;
  beacon = null;
  const onData = (d) => {
    out += d;
    const m = /BENCH first-paint-epoch=([0-9.]+)/.exec(out);
    if (m && paint === null) paint = Number(m[1]);
  };
  proc.stdout.on('data', onData);
  proc.stderr.on('data', onData);
  const deadline = Date.now() + 30000;
  while (paint === null && Date.now() < deadline && proc.exitCode === null) {
    if (beacon !== null) paint = beacon;
    await sleep(20);
  }
  if (paint === null) {
    process.kill(-proc.pid, 'SIGKILL');
    throw new Error(`no first paint from ${cmd}:\n${out.slice(-2000)}`);
  }
  await sleep(SETTLE_MS);
  const pss = treePssKb(proc.pid);
  process.kill(-proc.pid, 'SIGTERM');
  await Promise.race([new Promise((r) => proc.once('exit', r)), sleep(3000)]);
  try {
    process.kill(-proc.pid, 'SIGKILL');
  } catch {
    // already gone
  }
  return { paintMs: paint - t0, pssMb: pss / 1024 };
}

const results = { kiosk: [], chromium: [] };
for (let i = 0; i < RUNS; i++) {
  // Fresh profiles every run: a first start, as on a new counter PC.
  const prof = mkdtempSync(join(work, 'profile-'));
  const env = { ...process.env, HOME: prof, XDG_DATA_HOME: join(prof, 'data'), XDG_CACHE_HOME: join(prof, 'cache') };
  results.kiosk.push(await measure(kiosk, [], { ...env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' }));
  results.chromium.push(
    await measure(
      '/usr/bin/chromium',
      [
        `--app=${pageUrl}`,
        `--user-data-dir=${join(prof, 'chromium')}`,
        '--no-sandbox',
        '--disable-gpu',
        '--disable-dev-shm-usage',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        '--no-first-run',
        '--disable-quic',
        '--password-store=basic',
        '--window-size=1280,800',
      ],
      env,
    ),
  );
  process.stderr.write(`run ${i + 1}/${RUNS} done\n`);
}
server.close();
rmSync(work, { recursive: true, force: true });

const row = (name, xs) => {
  const p = xs.map((x) => x.paintMs);
  const m = xs.map((x) => x.pssMb);
  return `| ${name} | ${median(p).toFixed(0)} | ${Math.min(...p).toFixed(0)}–${Math.max(...p).toFixed(0)} | ${median(m).toFixed(0)} | ${Math.min(...m).toFixed(0)}–${Math.max(...m).toFixed(0)} |`;
};
const ratio = (f) => (median(results.kiosk.map(f)) / median(results.chromium.map(f))).toFixed(2);
console.log(`runs: ${RUNS} each, alternating; settle ${SETTLE_MS} ms before PSS`);
console.log('| contender | first paint median (ms) | range (ms) | tree PSS median (MB) | range (MB) |');
console.log('|---|---|---|---|---|');
console.log(row('kelvora-kiosk (WebKitGTK)', results.kiosk));
console.log(row('chromium --app', results.chromium));
console.log(`ratio kiosk/chromium: first paint ${ratio((x) => x.paintMs)}, PSS ${ratio((x) => x.pssMb)}`);
