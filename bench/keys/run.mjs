// What key presses cost the process that owns the window: a scanner is a keyboard, so every code
// scanned is some forty key presses through the toolkit and the engine's UI process (the kiosk's
// host). Each contender gets the same Shift presses (xdotool, in rounds) and the PSS and anonymous
// memory of its window's process are read after every round; the cost per key press is the slope
// over the rounds.
//
//   xvfb-run -a -s '-screen 0 1400x900x24' dbus-run-session -- node bench/keys/run.mjs [presses] [rounds]
//
// Contenders: a GTK 3 text view (the toolkit alone, the peer), a bare WebKitGTK 4.1 web view, a
// bare WebKitGTK 6.0 web view (when its development files are installed), and the kiosk
// (build/bin, configured against the demo server, the cockpit shown). The bare programs are
// compiled from this folder into a temporary one.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { configuredKiosk, startDemoServer } from '../../tests/e2e/lib/demoServer.mjs';
import { KIOSK_BINARY, makeProfile } from '../../tests/e2e/lib/kiosk.mjs';
import { focusKioskWindow } from '../../tests/e2e/lib/scanner.mjs';
import { slope } from '../lib/stats.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const PRESSES = Number(process.argv[2] || 20000);
const ROUNDS = Number(process.argv[3] || 4);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function memoryOf(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const kb = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)[1]);
  return { pssKb: kb('Pss'), anonKb: kb('Pss_Anon') };
}

function pkgConfig(module) {
  try {
    return execFileSync('pkg-config', ['--cflags', '--libs', module], { encoding: 'utf8' }).trim().split(/\s+/);
  } catch {
    return null;
  }
}

function compile(work, source, module, defines = []) {
  const flags = pkgConfig(module);
  if (!flags) return null;
  const out = join(work, `${source}-${module}`);
  execFileSync('cc', ['-O2', ...defines, join(HERE, `${source}.c`), '-o', out, ...flags], { stdio: 'inherit' });
  return out;
}

/** Presses Shift `PRESSES` times in `ROUNDS` rounds and reads `pid`'s memory after each round. */
async function press(pid, focus) {
  focus();
  await sleep(1000);
  const rows = [{ presses: 0, ...memoryOf(pid) }];
  for (let round = 1; round <= ROUNDS; round++) {
    execFileSync('xdotool', ['key', '--delay', '2', '--repeat', String(Math.round(PRESSES / ROUNDS)), 'shift']);
    rows.push({ presses: Math.round((PRESSES / ROUNDS) * round), ...memoryOf(pid) });
  }
  await sleep(5000);
  const settled = memoryOf(pid);
  const perPress = (key) => Math.round(slope(rows.map((r) => ({ x: r.presses, y: r[key] * 1024 }))));
  return { rows, settledAfter5s: settled, bytesPerPress: { pss: perPress('pssKb'), anon: perPress('anonKb') } };
}

async function bare(program) {
  const child = spawn(program, [], { stdio: 'ignore' });
  try {
    execFileSync('xdotool', ['search', '--sync', '--name', '^bench-keys$'], { timeout: 30000, stdio: 'ignore' });
    await sleep(3000); // the page loaded, the web process started
    // No window manager on the virtual display: the keyboard focus is given directly.
    const focus = () => execFileSync('xdotool', ['search', '--name', '^bench-keys$', 'windowfocus', '--sync'], { stdio: 'ignore' });
    return await press(child.pid, focus);
  } finally {
    child.kill();
  }
}

async function kiosk() {
  const profile = makeProfile('bench-keys');
  const server = await startDemoServer(profile.root, 'bench-keys-token');
  let running;
  try {
    running = await configuredKiosk(profile, server, { soundEnabled: false });
    const host = Number(execFileSync('pgrep', ['-n', '-f', `^${KIOSK_BINARY}`], { encoding: 'utf8' }).trim());
    return await press(host, focusKioskWindow);
  } finally {
    await running?.close();
    await server.stop();
    profile.remove();
  }
}

const work = mkdtempSync(join(tmpdir(), 'kelvora-bench-keys-'));
const results = { presses: PRESSES, rounds: ROUNDS, contenders: {} };
try {
  const programs = {
    'gtk3 text view': compile(work, 'view_gtk', 'gtk+-3.0'),
    'webkitgtk 4.1 view': compile(work, 'view_webkit', 'webkit2gtk-4.1'),
    'webkitgtk 6.0 view': compile(work, 'view_webkit', 'webkitgtk-6.0', ['-DWEBKIT_6']),
  };
  for (const [name, program] of Object.entries(programs)) {
    if (!program) {
      console.log(`${name}: not built (no development files)`);
      continue;
    }
    results.contenders[name] = await bare(program);
  }
  results.contenders['kiosk host'] = await kiosk();
} finally {
  rmSync(work, { recursive: true, force: true });
}
for (const [name, r] of Object.entries(results.contenders)) {
  const first = r.rows[0];
  const last = r.rows[r.rows.length - 1];
  console.log(
    `${name}: PSS ${(first.pssKb / 1024).toFixed(1)} → ${(last.pssKb / 1024).toFixed(1)} MB, anonymous ${(first.anonKb / 1024).toFixed(1)} → ${(last.anonKb / 1024).toFixed(1)} MB over ${PRESSES} presses; ${r.bytesPerPress.pss} bytes per press (anonymous ${r.bytesPerPress.anon})`,
  );
}
const out = resolve(HERE, process.env.BENCH_OUT || 'results.json');
writeFileSync(out, JSON.stringify(results, null, 1) + '\n');
console.log(`raw figures: ${out}`);
