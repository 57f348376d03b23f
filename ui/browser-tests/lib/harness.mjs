// Shared harness of the browser test suite: builds the UI once per test process into a temporary
// folder, serves it on a free loopback port with the history fallback the shell also has, and
// drives Debian's Chromium through playwright-core. Everything is removed again by `close()`.
//
//   const kiosk = kioskHarness();
//   before(() => kiosk.start());
//   after(() => kiosk.close());
//   test('…', async () => {
//     const page = await kiosk.open('/cockpit', configuredKiosk({ theme: 'dark' }));
//     …
//   });
//
// Builds made in mode "browser-test" expose the stores as `window.__kelvoraTest` and add the route
// "/__render-fault", which throws while rendering.
import { mkdtemp, readFile, rm, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const UI_DIR = fileURLToPath(new URL('../..', import.meta.url));

/** A bare page on the app's origin that does not boot the UI: lets a test seed local storage. */
export const BLANK_PATH = '/__blank';

/** Debian's Chromium as root on a closed network: no sandbox, GPU or background traffic. */
export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-dev-shm-usage',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-quic',
];

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
};

const builds = new Map();
const buildDirs = new Set(); // every folder made, also for builds that failed

/**
 * Builds the UI with `vite build --mode <mode>` into a fresh temporary folder (once per mode and
 * process) and resolves with that folder. Mode "browser-test" adds the test hooks.
 */
export function buildUi(mode = 'browser-test') {
  if (!builds.has(mode)) {
    builds.set(
      mode,
      (async () => {
        const outDir = await mkdtemp(path.join(tmpdir(), `kelvora-ui-${mode}-`));
        buildDirs.add(outDir);
        const { build } = await import('vite');
        await build({ root: UI_DIR, mode, logLevel: 'warn', build: { outDir, emptyOutDir: true } });
        return outDir;
      })(),
    );
  }
  return builds.get(mode);
}

async function removeBuilds() {
  await Promise.allSettled([...builds.values()]);
  builds.clear();
  await Promise.all([...buildDirs].map((dir) => rm(dir, { recursive: true, force: true })));
  buildDirs.clear();
}

/** Static server over `dir` on 127.0.0.1 with a free port; unknown paths get index.html. */
export async function serveStatic(dir) {
  const server = createServer(async (req, res) => {
    const { pathname } = new URL(req.url ?? '/', 'http://localhost');
    if (pathname === BLANK_PATH) {
      res.writeHead(200, { 'content-type': CONTENT_TYPES['.html'] }).end('<!doctype html><title>blank</title>');
      return;
    }
    let file = path.join(dir, path.normalize(decodeURIComponent(pathname)).replace(/^([/\\])+/, ''));
    const isFile = file.startsWith(dir) && (await stat(file).then((s) => s.isFile(), () => false));
    if (!isFile) file = path.join(dir, 'index.html');
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': CONTENT_TYPES[path.extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      res.writeHead(500).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

/** Chromium from /usr/bin/chromium; each launch runs in its own fresh temporary profile. */
export function launchBrowser() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS, headless: true });
}

/** A stored-record value as the stores write it. */
export const record = (state, version = 0) => JSON.stringify({ state, version });

/** Local-storage entries of a kiosk configured for the built-in mock server. */
export function configuredKiosk(settings = {}) {
  const entries = { 'kelvora-kiosk-config': record({ apiBaseUrl: 'mock://festival', isConfigured: true }, 4) };
  if (Object.keys(settings).length) entries['kelvora-kiosk-settings-storage'] = record(settings);
  return entries;
}

/**
 * Everything a test file needs: `start()` in `before`, `close()` in `after`. `open(path, storage)`
 * gives a page in a fresh browser context (own local storage) whose storage is seeded before the
 * UI boots; the page's console lines and uncaught errors are collected on it.
 */
export function kioskHarness({ mode = 'browser-test' } = {}) {
  let server;
  let browser;
  const contexts = new Set();

  return {
    get origin() {
      return server.origin;
    },
    async start() {
      const dir = await buildUi(mode);
      server = await serveStatic(dir);
      browser = await launchBrowser();
    },
    async open(pathname, storage = {}) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      contexts.add(context);
      const page = await context.newPage();
      page.consoleLines = [];
      page.pageErrors = [];
      page.on('console', (message) => page.consoleLines.push(message.text()));
      page.on('pageerror', (error) => page.pageErrors.push(error));
      await page.goto(server.origin + BLANK_PATH);
      await page.evaluate((entries) => {
        for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
      }, storage);
      await page.goto(server.origin + pathname);
      return page;
    },
    async close() {
      await Promise.allSettled([...contexts].map((c) => c.close()));
      contexts.clear();
      await browser?.close().catch(() => {});
      await server?.close();
      await removeBuilds();
    },
  };
}
