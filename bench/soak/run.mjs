// Soak: the counter worked without pause for SOAK_SECONDS (default 14400, four hours) in the real
// kiosk window against the demo server, then left alone on the cockpit for SOAK_IDLE_SECONDS
// (default 3600), with the whole process tree's memory sampled as it goes.
//
//   SOAK_SECONDS=14400 SOAK_IDLE_SECONDS=3600 xvfb-run -a -s '-screen 0 1400x900x24' dbus-run-session -- node bench/soak/run.mjs
//   node bench/soak/run.mjs --from-bench       (exits at once: the soak is not part of `make bench`)
//
// One cycle is what a counter does all day: in rental mode the volunteer's label scanned (xdotool
// burst), two item labels scanned into the cart, the checkout validated; then in return mode the
// volunteer's label scanned again, which opens their one open rental, and the return validated.
// Every step waits for what the screen shows; after each cycle the server must hold no open
// rental of the volunteer. A failed step is recorded (time, step, message, a screenshot in a
// temporary folder), the page is reloaded, the volunteer's open rentals are closed through the
// API, and the cycles go on.
//
// Memory: every SOAK_SAMPLE_SECONDS (default 30) the PSS of the kiosk host and all its
// descendants (web and network processes) is summed from /proc/<pid>/smaps_rollup, in all, by
// process and as anonymous memory; after a cycle, at the same pace, what the page holds (its
// elements, local storage). The working phase's growth is a least-squares slope over its last three
// quarters (the last three hours of four), with the slope of its last quarter beside it (has it
// levelled off?); the idle phase's over its samples after its first five minutes. The kiosk runs
// as users start it: WEBKIT_DISABLE_COMPOSITING_MODE, which the test harness sets, is removed
// unless the caller's own environment sets it.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, readlinkSync, realpathSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { activeTabIs, cartHolds, dismissSuccess, renterSearchHasFocus, selectedRenterIs } from '../../tests/e2e/lib/counter.mjs';
import { configuredKiosk, startDemoServer } from '../../tests/e2e/lib/demoServer.mjs';
import { KIOSK_BINARY, START_URL, makeProfile } from '../../tests/e2e/lib/kiosk.mjs';
import { clickButton, waitForPage, waitForText } from '../../tests/e2e/lib/page.mjs';
import { focusKioskWindow, scan } from '../../tests/e2e/lib/scanner.mjs';
import { memoryReport } from '../lib/stats.mjs';

if (process.argv.includes('--from-bench')) {
  console.log('soak: skipped under `make bench` (it runs for SOAK_SECONDS + SOAK_IDLE_SECONDS, default five hours): run it with `make soak`');
  process.exit(0);
}

const HERE = dirname(fileURLToPath(import.meta.url));
const SECONDS = Number(process.env.SOAK_SECONDS || 14400);
const IDLE_SECONDS = Number(process.env.SOAK_IDLE_SECONDS ?? 3600);
const SAMPLE_SECONDS = Number(process.env.SOAK_SAMPLE_SECONDS || 30);
// The idle phase's first minutes are left out of its slope: caches let go, timers run out.
const IDLE_SETTLE_SECONDS = 300;
// Consecutive failed cycles after which the counter is taken as broken and the soak ends.
const GIVE_UP_AFTER = 5;

const LEA = { id: 6, name: 'Léa Rochat', label: 'QXV:1:c:30000000-0000-4000-8000-000000000006' };
const TALKIE = { id: 102, name: 'Talkie festival', label: 'QXV:1:i:10000000-0000-4000-8000-000000000102' };
const GILET = { id: 107, name: 'Gilet fluo', label: 'QXV:1:i:10000000-0000-4000-8000-000000000107' };
const RENTAL_TAB = 'Location';
const RETURN_TAB = 'Retour';

// ---- memory ----------------------------------------------------------------------------------

function parentOf(pid) {
  try {
    // The command name is in parentheses and may hold spaces: the fields after it are fixed.
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return null;
  }
}

const pids = () => readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map(Number);

/** The kiosk host started for `profile`: its program, with the profile's data folder. */
function findHost(profile) {
  // SOAK_HOST_BINARY: the program when KIOSK_BINARY is a wrapper that starts it (a profiler).
  const binary = realpathSync(process.env.SOAK_HOST_BINARY || KIOSK_BINARY);
  for (const pid of pids()) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) !== binary) continue;
      if (readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`XDG_DATA_HOME=${profile.data}`)) return pid;
    } catch {
      // another user's process, or ended meanwhile
    }
  }
  return null;
}

/** PSS of `root` and all its descendants, in kB, and how many processes that was. */
function treePss(root) {
  const children = new Map();
  for (const pid of pids()) {
    const parent = parentOf(pid);
    if (parent !== null) children.set(parent, [...(children.get(parent) ?? []), pid]);
  }
  let kb = 0;
  let processes = 0;
  const names = [];
  const byName = {};
  let anonKb = 0;
  const anonByName = {};
  for (const stack = [root]; stack.length; ) {
    const pid = stack.pop();
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const m = /^Pss:\s+(\d+) kB/m.exec(rollup);
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      if (m) {
        kb += Number(m[1]);
        const anon = /^Pss_Anon:\s+(\d+) kB/m.exec(rollup);
        if (anon) anonKb += Number(anon[1]);
        if (anon) anonByName[name] = (anonByName[name] ?? 0) + Number(anon[1]);
        processes += 1;
        names.push(name);
        byName[name] = (byName[name] ?? 0) + Number(m[1]);
      }
    } catch {
      // ended meanwhile
    }
    stack.push(...(children.get(pid) ?? []));
  }
  return { kb, anonKb, processes, names, byName, anonByName };
}


/** What the page holds: its elements, local storage, and the queries the stored cache keeps. */
const PAGE_FACTS = `
  let storageChars = 0;
  for (let i = 0; i < localStorage.length; i++) {
    const k = localStorage.key(i);
    storageChars += k.length + (localStorage.getItem(k) ?? '').length;
  }
  let storedQueries = null;
  try {
    storedQueries = JSON.parse(localStorage.getItem('kelvora-kiosk:query-cache')).clientState.queries.length;
  } catch {}
  return { elements: document.getElementsByTagName('*').length, storageChars, storedQueries };`;

// ---- the counter -----------------------------------------------------------------------------

const openRentalsOf = async (server, renterId) =>
  (await server.api('GET', `/movements?renter_id=${renterId}&status=draft,ongoing,overdue&per_page=200`)).data;

async function selectTab(session, label) {
  const selected = await session.execute(
    'return document.querySelector("[role=tab][aria-selected=true]")?.getAttribute("aria-label") ?? null;',
  );
  if (selected !== label) await session.execute('document.querySelector(`[role=tab][aria-label="${arguments[0]}"]`)?.click();', label);
  await activeTabIs(session, label);
}

/** One checkout and its return; `step` is told each step's name so a failure can say where. */
async function cycle(session, server, counts, step) {
  step('rental: renter');
  await selectTab(session, RENTAL_TAB);
  await renterSearchHasFocus(session);
  scan(LEA.label);
  counts.scans += 1;
  await selectedRenterIs(session, LEA.name);
  step('rental: items');
  scan(TALKIE.label);
  counts.scans += 1;
  await cartHolds(session, [TALKIE]);
  scan(GILET.label);
  counts.scans += 1;
  await cartHolds(session, [TALKIE, GILET]);
  step('rental: validate');
  await clickButton(session, "✓ VALIDER L'EMPRUNT");
  await waitForText(session, 'Emprunt validé !', 30000);
  counts.checkouts += 1;
  await dismissSuccess(session);

  // In return mode a volunteer with one open rental gets it opened at once.
  step('return: renter');
  await selectTab(session, RETURN_TAB);
  await renterSearchHasFocus(session);
  scan(LEA.label);
  counts.scans += 1;
  await selectedRenterIs(session, LEA.name);
  await waitForPage(session, 'return !!document.querySelector(`li[aria-label="${arguments[0]}"]`);', 'the return editor', 15000, TALKIE.name);
  step('return: validate');
  await clickButton(session, '✓ VALIDER LE RETOUR');
  await waitForText(session, 'Retour validé !', 30000);
  counts.returns += 1;
  await dismissSuccess(session);

  step('server state');
  const open = await openRentalsOf(server, LEA.id);
  if (open.length) throw new Error(`the server still holds ${open.length} open rental(s) of ${LEA.name}`);
}

/** After a failure: closes the volunteer's open rentals through the API and reloads the page. */
async function recover(session, server) {
  for (const m of await openRentalsOf(server, LEA.id)) {
    const lines = m.lines
      .map((l) => ({ item_id: l.item_id, quantity: l.quantity - l.returned_quantity - l.lost_quantity - (l.sold_quantity ?? 0) }))
      .filter((l) => l.quantity > 0);
    if (lines.length) await server.api('POST', `/kiosk/movements/${m.uuid}/return-lines`, { lines });
  }
  await session.navigate(START_URL);
  await session.waitFor('return location.pathname === "/cockpit" && !!document.querySelector("[data-testid=cockpit]")', 30000);
  focusKioskWindow();
}

// ---- run -------------------------------------------------------------------------------------

async function main() {
  const profile = makeProfile('soak');
  if (process.env.WEBKIT_DISABLE_COMPOSITING_MODE === undefined) {
    const harnessEnv = profile.env;
    profile.env = (extra) => {
      const env = harnessEnv(extra);
      delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
      return env;
    };
  }
  const server = await startDemoServer(profile.root, `soak-${process.pid}`);
  let kiosk;
  const counts = { cycles: 0, scans: 0, checkouts: 0, returns: 0, failedCycles: 0 };
  const failures = [];
  const samples = [];
  const pageFacts = [];
  const results = {
    binary: KIOSK_BINARY,
    seconds: SECONDS,
    idleSeconds: IDLE_SECONDS,
    sampleSeconds: SAMPLE_SECONDS,
    compositingDisabledByEnvironment: process.env.WEBKIT_DISABLE_COMPOSITING_MODE ?? null,
    counts,
    failures,
    samples,
    pageFacts,
  };
  // The results file is written at every sample too, marked unfinished: a run stopped from
  // outside (a machine shut down in its fifth hour) still leaves its curve.
  const out = resolve(HERE, process.env.BENCH_OUT || 'results.json');
  const save = (finished) => {
    if (samples.length) results.memory = memoryReport(samples, results.idleFromSeconds ?? null, IDLE_SETTLE_SECONDS);
    writeFileSync(out, JSON.stringify({ ...results, finished }, null, 1) + '\n');
  };
  let timer;
  let shots;
  try {
    kiosk = await configuredKiosk(profile, server, { scannerTimeoutMs: 500, soundEnabled: false });
    const { session } = kiosk;
    focusKioskWindow();
    const host = findHost(profile);
    if (!host) throw new Error('the kiosk host process was not found');
    const start = Date.now();
    const sample = () => {
      const t = Math.round((Date.now() - start) / 1000);
      const { kb, anonKb, processes, names, byName, anonByName } = treePss(host);
      const mb = (kbByName) => Object.fromEntries(Object.entries(kbByName).map(([n, k]) => [n, Math.round(k / 102.4) / 10]));
      const perProcessMb = mb(byName);
      const perProcessAnonMb = mb(anonByName);
      samples.push({ t, phase, pssMb: Math.round(kb / 102.4) / 10, anonMb: Math.round(anonKb / 102.4) / 10, processes, perProcessMb, perProcessAnonMb, ...counts });
      results.processNames = names;
      console.log(`t=${t}s PSS ${(kb / 1024).toFixed(1)} MB in ${processes} processes ${JSON.stringify(perProcessMb)} anon ${JSON.stringify(perProcessAnonMb)}; cycles ${counts.cycles}, scans ${counts.scans}, failed ${counts.failedCycles}`);
      save(false);
    };
    let phase = 'working';
    sample();
    timer = setInterval(sample, SAMPLE_SECONDS * 1000);

    let failedInARow = 0;
    let lastPageFacts = 0;
    while (Date.now() - start < SECONDS * 1000) {
      let where = '';
      try {
        await cycle(session, server, counts, (name) => (where = name));
        counts.cycles += 1;
        failedInARow = 0;
        if (Date.now() - lastPageFacts >= SAMPLE_SECONDS * 1000) {
          lastPageFacts = Date.now();
          pageFacts.push({ t: Math.round((lastPageFacts - start) / 1000), cycles: counts.cycles, ...(await session.execute(PAGE_FACTS)) });
        }
      } catch (error) {
        counts.failedCycles += 1;
        failedInARow += 1;
        const t = Math.round((Date.now() - start) / 1000);
        failures.push({ t, step: where, message: String(error.message).slice(0, 2000) });
        console.log(`t=${t}s cycle failed at "${where}": ${String(error.message).slice(0, 300)}`);
        try {
          shots ??= mkdtempSync(join(tmpdir(), 'kelvora-soak-failures-'));
          const file = join(shots, `failure-${failures.length}.png`);
          execFileSync('scrot', ['-o', file], { stdio: 'ignore' });
          failures[failures.length - 1].screenshot = file;
        } catch {
          // a missing screenshot does not stop the soak
        }
        if (failedInARow >= GIVE_UP_AFTER) throw new Error(`${GIVE_UP_AFTER} cycles failed in a row; last: ${error.message}`);
        await recover(session, server);
      }
    }
    // Left alone on the cockpit, as a counter is overnight: only the kiosk's own timers run.
    sample();
    phase = 'idle';
    results.idleFromSeconds = Math.round((Date.now() - start) / 1000);
    await new Promise((done) => setTimeout(done, IDLE_SECONDS * 1000));
    clearInterval(timer);
    sample();
  } catch (error) {
    results.aborted = String(error.message).slice(0, 2000);
    console.error(`soak aborted: ${results.aborted}`);
  } finally {
    clearInterval(timer);
    await kiosk?.close();
    await server.stop();
    profile.remove();
  }

  save(true);
  if (results.memory) console.log('memory', JSON.stringify(results.memory));
  console.log('operations', JSON.stringify(counts));
  console.log(`raw figures: ${out}`);
  if (results.aborted || counts.failedCycles) process.exit(1);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
