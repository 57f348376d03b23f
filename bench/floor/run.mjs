// The engine's floor: the memory of a bare web view drawn as the kiosk draws, against which the
// kiosk's own idle figure is read. Each variant is started `RUNS` times on a blank page; after
// `IDLE` seconds the PSS (and its anonymous part) of the program and all its descendants is read
// by process. WebKitGTK 4.1 always; 6.0 (GTK 4) when its development files are installed.
//
//   xvfb-run -a -s '-screen 0 1400x900x24' dbus-run-session -- node bench/floor/run.mjs [runs] [idle s]
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { treePss } from '../startup/contenders.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const RUNS = Number(process.argv[2] || 3);
const IDLE = Number(process.argv[3] || 20);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function pkgConfig(module) {
  try {
    return execFileSync('pkg-config', ['--cflags', '--libs', module], { encoding: 'utf8' }).trim().split(/\s+/);
  } catch {
    return null;
  }
}

function compile(work, module, defines = []) {
  const flags = pkgConfig(module);
  if (!flags) return null;
  const out = join(work, `view-${module}`);
  execFileSync('cc', ['-O2', ...defines, join(HERE, 'view.c'), '-o', out, ...flags], { stdio: 'inherit' });
  return out;
}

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

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const work = mkdtempSync(join(tmpdir(), 'bench-floor-'));
const results = { runs: RUNS, idleS: IDLE, load: readFileSync('/proc/loadavg', 'utf8').trim(), variants: [] };
try {
  const v41 = compile(work, 'webkit2gtk-4.1');
  const v60 = compile(work, 'webkitgtk-6.0', ['-DWEBKIT_6']);
  // The environment the kiosk gives itself (GTK's own OpenGL off, no FTL tier); GTK 4 has no
  // GDK_GL, so its software-only choice is GSK's cairo renderer.
  const kioskEnv = { GDK_GL: 'disable', JSC_useFTLJIT: 'false' };
  const variants = [
    { name: 'WebKitGTK 4.1 (GTK 3)', program: v41, env: kioskEnv },
    { name: 'WebKitGTK 6.0 (GTK 4), GSK as it chooses', program: v60, env: { JSC_useFTLJIT: 'false' } },
    { name: 'WebKitGTK 6.0 (GTK 4), GSK_RENDERER=cairo', program: v60, env: { JSC_useFTLJIT: 'false', GSK_RENDERER: 'cairo' } },
  ].filter((v) => v.program);
  for (const v of variants) {
    const runs = [];
    for (let i = 0; i < RUNS; i++) runs.push(await measure(v.program, v.env));
    const entry = { name: v.name, env: v.env, runs, medianPssMb: median(runs.map((r) => r.pssMb)), medianAnonMb: median(runs.map((r) => r.anonMb)) };
    results.variants.push(entry);
    console.log(`${v.name}: PSS ${entry.medianPssMb} MB (anonymous ${entry.medianAnonMb}); ${runs.map((r) => JSON.stringify(r.byName)).join(' | ')}`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
results.loadAfter = readFileSync('/proc/loadavg', 'utf8').trim();
writeFileSync(join(HERE, 'results.json'), `${JSON.stringify(results, null, 1)}\n`);
