// Where the counter's page keeps memory: the soak's cycle (a checkout and its return, scanned)
// repeated in Chromium on the same built UI and demo server, with the page's own figures read
// through the DevTools protocol after a forced garbage collection every SAMPLE cycles: the JS
// heap in use, DOM nodes, documents and event listeners. With --snapshots, heap snapshots are
// written after the warm-up and at the end (open them in Chromium's DevTools to compare).
// With --allocations, no figures after GC: V8's sampling heap profiler runs over the cycles after
// a warm-up of SAMPLE cycles and counts everything allocated, garbage included, per cycle and by
// function (self and inclusive), with how often each component was drawn (a devtools hook counts
// the functions React ran per commit). The UI is then built unminified, so the functions keep
// their names.
//
//   node bench/soak/heap.mjs [--cycles 300] [--sample 25] [--snapshots DIR]
//   node bench/soak/heap.mjs --allocations [--cycles 30] [--sample 10]
//
// The kiosk's web view cannot be asked for these figures; what the UI itself keeps shows in any
// engine, so this is where a growth of the page's own objects is found.
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { CHROMIUM_ARGS } from '../../ui/browser-tests/lib/harness.mjs';
import { startDemoServer } from '../../tests/e2e/lib/demoServer.mjs';
import { servePage } from '../startup/contenders.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const ROOT = resolve(HERE, '../..');
const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const CYCLES = Number(arg('cycles', 300));
const SAMPLE = Number(arg('sample', 25));
const SNAPSHOTS = arg('snapshots', null);
const ALLOCATIONS = process.argv.includes('--allocations');
const TOKEN = 'bench-heap-token';
// playwright-core is a dependency of the UI's tests.
const { chromium } = createRequire(join(ROOT, 'ui/package.json'))('playwright-core');

const LEA = { name: 'Léa Rochat', label: 'QXV:1:c:30000000-0000-4000-8000-000000000006' };
const ITEMS = [
  { name: 'Talkie festival', label: 'QXV:1:i:10000000-0000-4000-8000-000000000102' },
  { name: 'Gilet fluo', label: 'QXV:1:i:10000000-0000-4000-8000-000000000107' },
];

const work = mkdtempSync(join(tmpdir(), 'kelvora-bench-heap-'));
const pageDir = join(work, 'page');
execFileSync('npx', ['vite', 'build', '--outDir', pageDir, '--emptyOutDir', '--logLevel', 'warn', ...(ALLOCATIONS ? ['--minify', 'false'] : [])], {
  cwd: join(ROOT, 'ui'),
  stdio: 'inherit',
});
const demo = await startDemoServer(work, TOKEN);
const seed = (apiBaseUrl) => `<script>if (!localStorage.getItem('kelvora-kiosk-config')) {
  localStorage.setItem('kelvora-kiosk-config', ${JSON.stringify(
    JSON.stringify({ state: { apiBaseUrl: '@API@', apiToken: TOKEN, isConfigured: true }, version: 4 }),
  ).replace('@API@', apiBaseUrl)});
  localStorage.setItem('kelvora-kiosk-settings-storage', ${JSON.stringify(
    JSON.stringify({ state: { scannerTimeout: 500, soundEnabled: false }, version: 0 }),
  )});
}</script>`;
const served = await servePage(pageDir, demo.origin, seed);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
if (ALLOCATIONS) await page.addInitScript(countRenders);
const cdp = await page.context().newCDPSession(page);
await cdp.send('HeapProfiler.enable');

/**
 * Runs in the page before its scripts: stands in for React's devtools hook and counts, per
 * component, the renders of every commit (a fiber rendered when it performed work; a subtree
 * whose children are those of the last commit was left alone and is not walked).
 */
function countRenders() {
  const counts = {};
  let commits = 0;
  const nameOf = (type) =>
    type.displayName || type.name || type.render?.displayName || type.render?.name || type.type?.displayName || type.type?.name || '(anonymous)';
  const walk = (fiber) => {
    for (let f = fiber; f; f = f.sibling) {
      const component = typeof f.type === 'function' || (f.type !== null && typeof f.type === 'object');
      if (component && f.flags & 1) counts[nameOf(f.type)] = (counts[nameOf(f.type)] ?? 0) + 1;
      if (f.child && (!f.alternate || f.child !== f.alternate.child)) walk(f.child);
    }
  };
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    isDisabled: false,
    renderers: new Map(),
    inject: () => 1,
    checkDCE() {},
    onScheduleFiberRoot() {},
    onPostCommitFiberRoot() {},
    onCommitFiberUnmount() {},
    onCommitFiberRoot(_id, root) {
      commits += 1;
      walk(root.current.child);
    },
  };
  window.__kelvoraRenders = {
    take() {
      const taken = { commits, counts: { ...counts } };
      commits = 0;
      for (const k of Object.keys(counts)) delete counts[k];
      return taken;
    },
  };
}

/** Bytes allocated per function of a sampling profile: its own, and with what it called. */
function allocationsByFunction(profile) {
  const self = new Map();
  const inclusive = new Map();
  const walk = (node, onStack) => {
    const f = node.callFrame;
    const name = `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber + 1}`;
    self.set(name, (self.get(name) ?? 0) + node.selfSize);
    const outermost = !onStack.has(name);
    if (outermost) onStack.add(name);
    const total = node.selfSize + node.children.reduce((sum, child) => sum + walk(child, onStack), 0);
    if (outermost) {
      inclusive.set(name, (inclusive.get(name) ?? 0) + total);
      onStack.delete(name);
    }
    return total;
  };
  const total = walk(profile.head, new Set());
  const top = (map) => [...map].sort((a, b) => b[1] - a[1]).slice(0, 25);
  return { total, self: top(self), inclusive: top(inclusive) };
}

async function allocations() {
  const kb = (bytes) => Math.round(bytes / CYCLES / 102.4) / 10;
  for (let n = 1; n <= SAMPLE; n++) await cycle();
  await page.evaluate(() => window.__kelvoraRenders.take());
  await cdp.send('HeapProfiler.startSampling', {
    samplingInterval: 4096,
    includeObjectsCollectedByMajorGC: true,
    includeObjectsCollectedByMinorGC: true,
  });
  const started = Date.now();
  for (let n = 1; n <= CYCLES; n++) await cycle();
  const ms = Date.now() - started;
  const { profile } = await cdp.send('HeapProfiler.stopSampling');
  const renders = await page.evaluate(() => window.__kelvoraRenders.take());
  const { total, self, inclusive } = allocationsByFunction(profile);
  const perCycle = (list) => list.map(([name, bytes]) => ({ name, kbPerCycle: kb(bytes) }));
  const result = {
    warmUpCycles: SAMPLE,
    cycles: CYCLES,
    msPerCycle: Math.round(ms / CYCLES),
    allocatedKbPerCycle: kb(total),
    commitsPerCycle: Math.round((renders.commits / CYCLES) * 10) / 10,
    rendersPerCycle: Object.fromEntries(
      Object.entries(renders.counts)
        .sort((a, b) => b[1] - a[1])
        .slice(0, 30)
        .map(([name, n]) => [name, Math.round((n / CYCLES) * 10) / 10]),
    ),
    inclusive: perCycle(inclusive),
    self: perCycle(self),
  };
  console.log(`${CYCLES} cycles after ${SAMPLE} of warm-up: ${result.allocatedKbPerCycle} KB allocated a cycle, ${result.commitsPerCycle} commits a cycle, ${result.msPerCycle} ms a cycle`);
  for (const { name, kbPerCycle } of result.inclusive.slice(0, 15)) console.log(`${String(kbPerCycle).padStart(9)} KB  ${name}`);
  return result;
}

async function scan(code) {
  await page.keyboard.type(code, { delay: 5 });
  await page.keyboard.press('Enter');
}
const tab = (name) => page.locator(`[role=tab][aria-label="${name}"]`).click();
async function dismiss() {
  await page.locator('[role=alertdialog]').click();
  await page.locator('[role=alertdialog]').waitFor({ state: 'detached' });
  await page.getByTestId('selected-renter').waitFor({ state: 'detached' });
}

async function cycle() {
  await tab('Location');
  await scan(LEA.label);
  await page.getByTestId('selected-renter').filter({ hasText: LEA.name }).waitFor();
  for (const item of ITEMS) {
    await scan(item.label);
    await page.locator('section[aria-label^="Panier ("] li').locator(`[title="${item.name}"]`).first().waitFor();
  }
  await page.getByRole('button', { name: "✓ VALIDER L'EMPRUNT" }).click();
  await page.getByText('Emprunt validé !', { exact: true }).waitFor();
  await dismiss();
  await tab('Retour');
  await scan(LEA.label);
  await page.locator(`li[aria-label="${ITEMS[0].name}"]`).first().waitFor();
  await page.getByRole('button', { name: '✓ VALIDER LE RETOUR' }).click();
  await page.getByText('Retour validé !', { exact: true }).waitFor();
  await dismiss();
}

async function figures(cycles) {
  await cdp.send('HeapProfiler.collectGarbage');
  const heap = await cdp.send('Runtime.getHeapUsage');
  const dom = await cdp.send('Memory.getDOMCounters');
  const storage = await page.evaluate(() => {
    let chars = 0;
    for (let i = 0; i < localStorage.length; i++) chars += (localStorage.getItem(localStorage.key(i)) ?? '').length;
    return chars;
  });
  const row = { cycles, heapMb: Math.round(heap.usedSize / 1024 / 10.24) / 100, nodes: dom.nodes, documents: dom.documents, listeners: dom.jsEventListeners, storageChars: storage };
  console.log(JSON.stringify(row));
  return row;
}

async function snapshot(name) {
  if (!SNAPSHOTS) return;
  mkdirSync(SNAPSHOTS, { recursive: true });
  const chunks = [];
  const take = (e) => chunks.push(e.chunk);
  cdp.on('HeapProfiler.addHeapSnapshotChunk', take);
  await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
  cdp.off('HeapProfiler.addHeapSnapshotChunk', take);
  writeFileSync(join(SNAPSHOTS, `${name}.heapsnapshot`), chunks.join(''));
}

const rows = [];
let allocationResult = null;
try {
  await page.goto(served.url);
  await page.getByTestId('cockpit').waitFor();
  if (ALLOCATIONS) allocationResult = await allocations();
  else rows.push(await figures(0));
  for (let n = 1; !ALLOCATIONS && n <= CYCLES; n++) {
    await cycle();
    if (n % SAMPLE === 0) rows.push(await figures(n));
    if (n === SAMPLE) await snapshot('warm');
  }
  if (!ALLOCATIONS) await snapshot('end');
} finally {
  await browser.close();
  await served.close();
  await demo.stop();
}
const out = resolve(HERE, process.env.BENCH_OUT || (ALLOCATIONS ? 'allocation-results.json' : 'heap-results.json'));
writeFileSync(out, JSON.stringify(ALLOCATIONS ? allocationResult : rows, null, 1) + '\n');
