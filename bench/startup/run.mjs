// Start-up and memory benchmark: the kiosk against Chromium in app mode, in one run, on the same
// built UI, the same machine and the same demo server, each started as a user starts it. Beside
// them, the engine's floor for this page: a bare WebKitGTK view (bench/floor/view.c, set up as the
// kiosk sets up its own) showing the same page from the same page server as Chromium, without the
// kiosk's host, bridge and services.
//
// For each contender and run, with a fresh profile (a first start, as on a new counter PC):
//   1. launch → the cockpit painted with the server's data (open-rentals column filled);
//   2. whole-tree PSS after `--idle` seconds on the cockpit;
//   3. `--scans` scanner bursts of item labels typed into the window (xdotool), each timed from
//      its Enter key-down to the frame showing its cart row, then whole-tree PSS again;
//   4. stopped and started again on the same profile (the counter's next morning): launch → the
//      cockpit painted with the server's data.
// The scans are summarized pooled over the runs and run by run, a run far slower than the others
// flagged (bench/startup/summary.mjs).
//
//   node bench/startup/run.mjs [--runs 3] [--idle 60] [--scans 500] [--only kiosk,view,chromium]
//                              [--reuse] [--out results.json]
//   (needs a display and a session bus: xvfb-run -a … dbus-run-session -- node …)
//
// The kiosk gets its configuration from a provisioning file and keeps its token in a keyring of
// its own (gnome-keyring on a private bus); Chromium gets the same configuration in local storage
// from a script the page server adds, and reaches the demo server through the page server.
// `--reuse` skips the UI and host builds and takes the ones in build-bench/ from an earlier run.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { startDemoServer } from '../../tests/e2e/lib/demoServer.mjs';
import { startKeyring } from '../../tests/e2e/lib/services.mjs';
import { percentile } from '../lib/stats.mjs';
import { compileView, KIOSK_VIEW_ENV } from '../floor/view.mjs';
import { chromiumArgs, focusWindow, launch, ProbeEvents, servePage, treeCpuMs, treePss, typeScan } from './contenders.mjs';
import { PROBE } from './probe.mjs';
import { summarize } from './summary.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const { values: opts } = parseArgs({
  options: {
    runs: { type: 'string', default: '3' },
    idle: { type: 'string', default: '60' },
    scans: { type: 'string', default: '500' },
    only: { type: 'string' },
    reuse: { type: 'boolean', default: false },
    out: { type: 'string', default: join(ROOT, 'bench/startup/results.json') },
  },
});
const RUNS = Number(opts.runs);
const IDLE_S = Number(opts.idle);
const SCANS = Number(opts.scans);
const CONTENDERS = opts.only ? opts.only.split(',') : ['kiosk', 'view', 'chromium'];
const TITLE = 'Kelvora Kiosk';
const TOKEN = 'bench-startup-token';
// As the real-window tests have them: no sound, and scanner gaps up to 500 ms on a busy machine.
const SETTINGS = { scannerTimeoutMs: 500, soundEnabled: false };
// Item labels in stock on the seeded demo server, not out on a rental: each scan adds a cart row.
const ITEM_LABELS = ['102', '103'].map((id) => `QXV:1:i:10000000-0000-4000-8000-000000000${id}`);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const sh = (cmd, args, options = {}) => execFileSync(cmd, args, { stdio: 'inherit', ...options });

// 1. One built UI with the probe, embedded in a host built in build-bench/ and served to Chromium.
const buildDir = join(ROOT, 'build-bench');
const pageDir = join(buildDir, 'startup-page');
if (!opts.reuse) {
  sh('npx', ['vite', 'build', '--outDir', pageDir, '--emptyOutDir', '--logLevel', 'warn'], { cwd: join(ROOT, 'ui') });
  const indexPath = join(pageDir, 'index.html');
  writeFileSync(indexPath, readFileSync(indexPath, 'utf8').replace('<head>', `<head>${PROBE}`));
  // Chromium alone needs no host.
  if (CONTENDERS.includes('kiosk')) {
    sh('cmake', ['-S', ROOT, '-B', buildDir, `-DKELVORA_ASSET_DIR=${pageDir}`, '-DCMAKE_BUILD_TYPE=RelWithDebInfo'], { stdio: 'ignore' });
    sh('cmake', ['--build', buildDir, '--target', 'kelvora-kiosk', '-j2'], { stdio: 'ignore' });
  }
}
const kioskBinary = join(buildDir, 'bin/kelvora-kiosk');
// The bare view is built for every run that has it (a second's work), `--reuse` or not: an earlier
// run may not have had it.
const viewBinary = CONTENDERS.includes('view') ? compileView(buildDir) : null;
if (CONTENDERS.includes('view') && !viewBinary) throw new Error("the bare view needs WebKitGTK 4.1's development files (pkg-config webkit2gtk-4.1)");

// 2. The demo server (build/bin, or beside $KELVORA_KIOSK_BINARY: tests/e2e/lib/demoServer.mjs), and
//    the page server for Chromium in front of it.
const work = mkdtempSync(join(tmpdir(), 'kelvora-bench-startup-'));
const demo = await startDemoServer(work, TOKEN);
const seed = (apiBaseUrl) => `<script>if (!localStorage.getItem('kelvora-kiosk-config')) {
  localStorage.setItem('kelvora-kiosk-config', ${JSON.stringify(
    JSON.stringify({ state: { apiBaseUrl: '@API@', apiToken: TOKEN, isConfigured: true }, version: 4 }),
  ).replace('@API@', apiBaseUrl)});
  localStorage.setItem('kelvora-kiosk-settings-storage', ${JSON.stringify(
    JSON.stringify({ state: { scannerTimeout: SETTINGS.scannerTimeoutMs, soundEnabled: SETTINGS.soundEnabled }, version: 0 }),
  )});
}</script>`;
const chromiumPage = await servePage(pageDir, demo.origin, seed);

/** The environment of a user's session, without any WebKit tuning variable. */
function userEnv(profile, extra = {}) {
  const env = { ...process.env, HOME: profile.home, XDG_DATA_HOME: profile.data, XDG_CACHE_HOME: profile.cache, TMPDIR: profile.tmp };
  for (const k of Object.keys(env)) if (k.startsWith('WEBKIT_')) delete env[k];
  return { ...env, ...extra };
}

function makeProfile(name) {
  const root = mkdtempSync(join(work, `${name}-`));
  const p = { root, home: join(root, 'home'), data: join(root, 'data'), cache: join(root, 'cache'), tmp: join(root, 'tmp') };
  for (const d of [p.home, p.data, p.cache, p.tmp]) mkdirSync(d, { recursive: true });
  return p;
}

/** Starts one contender (`again`: on the profile of an earlier start); resolves with what it needs stopped afterwards. */
async function start(name, profile, events, again = false) {
  if (name === 'kiosk') {
    const appData = join(profile.data, 'com.kelvora.kiosk');
    mkdirSync(appData, { recursive: true });
    if (!again) {
      writeFileSync(
        join(appData, 'provisioning.json'),
        JSON.stringify({ version: 1, apiBaseUrl: demo.origin, apiToken: TOKEN, ...SETTINGS }),
      );
    }
    const keyring = await startKeyring(profile);
    const t0 = performance.timeOrigin + performance.now();
    const proc = launch(kioskBinary, [], userEnv(profile, keyring.env), events);
    return { t0, proc, stop: async () => (await proc.stop(), await keyring.stop()) };
  }
  chromiumPage.listen(events);
  const t0 = performance.timeOrigin + performance.now();
  if (name === 'view') {
    const env = userEnv(profile, { ...KIOSK_VIEW_ENV, FLOOR_URL: chromiumPage.url, FLOOR_TITLE: TITLE });
    const proc = launch(viewBinary, [], env, events);
    return { t0, proc, stop: () => proc.stop() };
  }
  const proc = launch('/usr/bin/chromium', chromiumArgs(chromiumPage.url, join(profile.root, 'chromium')), userEnv(profile), events);
  return { t0, proc, stop: () => proc.stop() };
}

async function measure(name) {
  const profile = makeProfile(name);
  const events = new ProbeEvents();
  let c = await start(name, profile, events);
  try {
    const shown = await events.next('cockpit-data', 0, 60000);
    if (shown === null) throw new Error(`${name}: the cockpit did not show the server's data within 60 s`);
    const firstPaint = await events.next('first-paint', 0, 1000);
    const result = { startMs: shown - c.t0, firstPaintMs: firstPaint === null ? null : firstPaint - c.t0 };
    await sleep(IDLE_S * 1000);
    result.idle = treePss(c.proc.pid);

    if (SCANS > 0) {
      focusWindow(TITLE);
      const cpuBefore = treeCpuMs(c.proc.pid);
      result.scanMs = [];
      result.enterLateMs = [];
      result.burstSpanMs = [];
      result.missed = 0;
      for (let i = 0; i < SCANS; i++) {
        const from = events.events.length;
        typeScan(ITEM_LABELS[i % ITEM_LABELS.length]);
        const ms = await events.next('scan', from, 10000);
        if (ms === null) {
          result.missed++;
        } else {
          result.scanMs.push(ms);
          result.enterLateMs.push(await events.next('scan-late', from, 0));
          result.burstSpanMs.push(await events.next('scan-span', from, 0));
        }
      }
      const cpuAfter = treeCpuMs(c.proc.pid);
      // What a scan cost the processes, in CPU time: steadier than its time on a loaded machine.
      result.scanCpuMs = Object.fromEntries(
        Object.keys(cpuAfter).map((k) => [k, Math.round(((cpuAfter[k] - (cpuBefore[k] || 0)) / SCANS) * 10) / 10]),
      );
      await sleep(3000);
      result.afterScans = treePss(c.proc.pid);
    }
    if (!c.proc.running) throw new Error(`${name} ended during the run`);
    await c.stop();
    c = null;

    const eventsAgain = new ProbeEvents();
    c = await start(name, profile, eventsAgain, true);
    const shownAgain = await eventsAgain.next('cockpit-data', 0, 60000);
    if (shownAgain === null) throw new Error(`${name}: started again, the cockpit did not show the server's data within 60 s`);
    result.restartMs = shownAgain - c.t0;
    return result;
  } finally {
    await c?.stop();
    rmSync(profile.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const scanFigures = (xs) => [percentile(xs, 50), percentile(xs, 95), Math.max(...xs)].join(' / ');
const loadBefore = load();
const results = Object.fromEntries(CONTENDERS.map((n) => [n, []]));
try {
  for (let i = 0; i < RUNS; i++) {
    for (const name of CONTENDERS) {
      const r = await measure(name);
      results[name].push(r);
      process.stderr.write(
        `run ${i + 1}/${RUNS} ${name}: cockpit with data ${r.startMs.toFixed(0)} ms, started again ${r.restartMs.toFixed(0)} ms, idle PSS ${r.idle.mb.toFixed(0)} MB` +
          (r.afterScans ? `, after scans ${r.afterScans.mb.toFixed(0)} MB, missed ${r.missed}` : '') +
          (r.scanMs?.length ? `, scans p50 / p95 / max ${scanFigures(r.scanMs)} ms, CPU per scan ${JSON.stringify(r.scanCpuMs)} ms` : '') +
          ` ${JSON.stringify(r.idle.byName)}\n`,
      );
    }
  }
} finally {
  await chromiumPage.close();
  await demo.stop();
  rmSync(work, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}
const loadAfter = load();

// 3. Figures (bench/startup/summary.mjs): medians over runs, the scans pooled and run by run.
const { lines, summary } = summarize(results, { runs: RUNS, idleS: IDLE_S, scans: SCANS, loadBefore, loadAfter });
console.log(lines.join('\n'));
writeFileSync(opts.out, `${JSON.stringify({ runs: RUNS, idleS: IDLE_S, scans: SCANS, loadBefore, loadAfter, summary, results }, null, 1)}\n`);
