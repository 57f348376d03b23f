// Starts the real kiosk host under WebDriver in an isolated per-test environment.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync, chmodSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Session, startDriver } from './webdriver.mjs';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
export const KIOSK_BINARY = process.env.KELVORA_KIOSK_BINARY || join(ROOT, 'build/bin/kelvora-kiosk');
export const ARTIFACTS = join(ROOT, 'build/e2e');
export const START_URL = 'kelvora://localhost/';

/**
 * A private home for one kiosk: XDG data/cache folders, TMPDIR and a bin folder placed first
 * on PATH (for stand-ins of system tools such as xdg-open). Reusable across runs to check that
 * state persists.
 */
export function makeProfile(name = 'kiosk') {
  const root = mkdtempSync(join(tmpdir(), `kelvora-e2e-${name}-`));
  const dirs = {
    root,
    data: join(root, 'data'),
    cache: join(root, 'cache'),
    tmp: join(root, 'tmp'),
    bin: join(root, 'bin'),
    home: join(root, 'home'),
  };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true });
  return {
    ...dirs,
    appData: join(dirs.data, 'com.kelvora.kiosk'),
    env(extra = {}) {
      return {
        ...process.env,
        HOME: dirs.home,
        XDG_DATA_HOME: dirs.data,
        XDG_CACHE_HOME: dirs.cache,
        TMPDIR: dirs.tmp,
        PATH: `${dirs.bin}:${process.env.PATH}`,
        WEBKIT_DISABLE_COMPOSITING_MODE: '1',
        ...extra,
      };
    },
    /** Puts an executable script named `name` first on the kiosk's PATH. */
    fakeTool(tool, script) {
      const p = join(dirs.bin, tool);
      writeFileSync(p, script);
      chmodSync(p, 0o755);
      return p;
    },
    remove() {
      // The web view's helper processes may still be finishing writes for a moment after the
      // window closed: retry instead of failing the test on its clean-up.
      rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    },
  };
}

/** Launches the kiosk for `profile`, opens the start page and waits until the UI has mounted. */
export async function launchKiosk(profile, { env = {}, url = START_URL, waitForUi = true } = {}) {
  const driver = await startDriver(profile.env(env));
  let session;
  try {
    session = await Session.create(driver.base, KIOSK_BINARY);
    if (url) await session.navigate(url);
    if (url && waitForUi) await session.waitFor('return document.getElementById("root")?.childElementCount > 0');
  } catch (e) {
    await session?.quit();
    await driver.stop();
    throw new Error(`${e.message}\n--- driver log ---\n${driver.log()}`);
  }
  return {
    session,
    driver,
    async close() {
      await session.quit();
      await driver.stop();
    },
  };
}

export function saveArtifact(name, bytes) {
  mkdirSync(ARTIFACTS, { recursive: true });
  const p = join(ARTIFACTS, name);
  writeFileSync(p, bytes);
  return p;
}

/**
 * Saves a picture of the whole (virtual) display under build/e2e. WebKitWebDriver's own
 * screenshot command never answers under Xvfb here, so the display is captured instead.
 */
export function saveScreenshot(name) {
  mkdirSync(ARTIFACTS, { recursive: true });
  const p = join(ARTIFACTS, name);
  execFileSync('scrot', ['-o', p], { stdio: 'ignore' });
  return p;
}
