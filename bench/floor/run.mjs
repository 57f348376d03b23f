// The engine's floor: the memory of a bare web view drawn as the kiosk draws, against which the
// kiosk's own idle figure is read. Each variant is started `RUNS` times on a blank page; after
// `IDLE` seconds the PSS (and its anonymous part) of the program and all its descendants is read
// by process. WebKitGTK 4.1 always; 6.0 (GTK 4) when its development files are installed.
//
// And the start's floor: launch → the first frame of a one-line page served from loopback (the
// page reports its second animation frame to the server), for each variant and for
// `chromium --app` with a fresh profile, `RUNS` starts each, alternating. The kiosk cannot start
// faster than its engine shows a page; Chromium's figure beside it is the same page's.
//
//   xvfb-run -a -s '-screen 0 1400x900x24' dbus-run-session -- node bench/floor/run.mjs [runs] [idle s]
import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { median } from '../lib/stats.mjs';
import { chromiumArgs, launch, treePss } from '../startup/contenders.mjs';
import { compileView, KIOSK_VIEW_ENV } from './view.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const RUNS = Number(process.argv[2] || 3);
const IDLE = Number(process.argv[3] || 20);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const round1 = (mb) => Math.round(mb * 10) / 10;

/** PSS and anonymous PSS of `root` and its descendants, in MB, by process name. */
function tree(root) {
  const { mb, byName, anonMb, anonByName } = treePss(root);
  const named = Object.fromEntries(Object.keys(byName).map((n) => [n, { pssMb: byName[n], anonMb: anonByName[n] }]));
  return { pssMb: round1(mb), anonMb: round1(anonMb), byName: named };
}

async function measure(program, env) {
  const child = spawn(program, [], { stdio: 'ignore', env: { ...process.env, ...env } });
  try {
    execFileSync('xdotool', ['search', '--sync', '--name', '^bench-floor$'], { timeout: 30000, stdio: 'ignore' });
    await sleep(IDLE * 1000);
    return tree(child.pid);
  } finally {
    child.kill();
    await new Promise((done) => child.once('exit', done));
    await sleep(1000);
  }
}

/** A loopback server of one page, which reports its first painted frame; `painted()` waits for it. */
async function pageServer() {
  const page = '<!doctype html><title>bench-floor</title><p>floor</p><script>requestAnimationFrame(() => requestAnimationFrame(() => fetch("/painted", { method: "POST" })))</script>';
  let waiting = null;
  const server = createServer((req, res) => {
    if (req.method === 'POST' && req.url === '/painted') {
      waiting?.(performance.now());
      res.end();
    } else {
      res.setHeader('content-type', 'text/html; charset=utf-8');
      res.end(page);
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return {
    url: `http://127.0.0.1:${server.address().port}/floor.html`,
    painted: (timeoutMs) =>
      new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('no frame within the time limit')), timeoutMs);
        waiting = (t) => {
          clearTimeout(timer);
          waiting = null;
          resolve(t);
        };
      }),
    close: () => new Promise((r) => server.close(r)),
  };
}

/** Launch → first frame of the server's page, in ms, for one start of `cmd`. */
async function startToFrame(server, cmd, args, env) {
  const frame = server.painted(30000);
  const started = performance.now();
  const proc = launch(cmd, args, { ...process.env, ...env }, { push() {} });
  try {
    return Math.round((await frame) - started);
  } finally {
    await proc.stop();
    await sleep(1000);
  }
}

const work = mkdtempSync(join(tmpdir(), 'bench-floor-'));
const results = { runs: RUNS, idleS: IDLE, load: readFileSync('/proc/loadavg', 'utf8').trim(), variants: [] };
try {
  const v41 = compileView(work, 'webkit2gtk-4.1');
  const v60 = compileView(work, 'webkitgtk-6.0', ['-DWEBKIT_6']);
  // The environment the kiosk gives itself; GTK 4 has no GDK_GL, so its software-only choice is
  // GSK's cairo renderer.
  const { GDK_GL: _gl, ...withoutGdkGl } = KIOSK_VIEW_ENV;
  const variants = [
    { name: 'WebKitGTK 4.1 (GTK 3)', program: v41, env: KIOSK_VIEW_ENV },
    { name: 'WebKitGTK 6.0 (GTK 4), GSK as it chooses', program: v60, env: withoutGdkGl },
    { name: 'WebKitGTK 6.0 (GTK 4), GSK_RENDERER=cairo', program: v60, env: { ...withoutGdkGl, GSK_RENDERER: 'cairo' } },
  ].filter((v) => v.program);
  for (const v of variants) {
    const runs = [];
    for (let i = 0; i < RUNS; i++) runs.push(await measure(v.program, v.env));
    const entry = { name: v.name, env: v.env, runs, medianPssMb: median(runs.map((r) => r.pssMb)), medianAnonMb: median(runs.map((r) => r.anonMb)) };
    results.variants.push(entry);
    console.log(`${v.name}: PSS ${entry.medianPssMb} MB (anonymous ${entry.medianAnonMb}); ${runs.map((r) => JSON.stringify(r.byName)).join(' | ')}`);
  }

  const server = await pageServer();
  try {
    const starters = [
      ...variants.map((v) => ({ name: v.name, start: () => startToFrame(server, v.program, [], { ...v.env, FLOOR_URL: server.url }) })),
      { name: 'chromium --app, fresh profile', start: (i) => startToFrame(server, '/usr/bin/chromium', chromiumArgs(server.url, join(work, `chromium-${i}`)), {}) },
    ];
    const starts = Object.fromEntries(starters.map((c) => [c.name, []]));
    for (let i = 0; i < RUNS; i++) for (const c of starters) starts[c.name].push(await c.start(i));
    results.starts = starters.map((c) => ({ name: c.name, ms: starts[c.name], medianMs: median(starts[c.name]) }));
    for (const s of results.starts) console.log(`start → first frame, ${s.name}: ${s.medianMs} ms (${s.ms.join(', ')})`);
  } finally {
    await server.close();
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
results.loadAfter = readFileSync('/proc/loadavg', 'utf8').trim();
writeFileSync(join(HERE, 'results.json'), `${JSON.stringify(results, null, 1)}\n`);
