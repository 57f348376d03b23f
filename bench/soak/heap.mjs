// Where the counter's page keeps memory: the soak's cycle (a checkout and its return, scanned)
// repeated in Chromium on the same built UI and demo server, with the page's own figures read
// through the DevTools protocol after a forced garbage collection every SAMPLE cycles: the JS
// heap in use, DOM nodes, documents and event listeners. With --snapshots, heap snapshots are
// written after the warm-up and at the end (open them in Chromium's DevTools to compare).
//
//   node bench/soak/heap.mjs [--cycles 300] [--sample 25] [--snapshots DIR]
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
execFileSync('npx', ['vite', 'build', '--outDir', pageDir, '--emptyOutDir', '--logLevel', 'warn'], { cwd: join(ROOT, 'ui'), stdio: 'inherit' });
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
const cdp = await page.context().newCDPSession(page);
await cdp.send('HeapProfiler.enable');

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
try {
  await page.goto(served.url);
  await page.getByTestId('cockpit').waitFor();
  rows.push(await figures(0));
  for (let n = 1; n <= CYCLES; n++) {
    await cycle();
    if (n % SAMPLE === 0) rows.push(await figures(n));
    if (n === SAMPLE) await snapshot('warm');
  }
  await snapshot('end');
} finally {
  await browser.close();
  await served.close();
  await demo.stop();
}
writeFileSync(resolve(HERE, process.env.BENCH_OUT || 'heap-results.json'), JSON.stringify(rows, null, 1) + '\n');
