// Boot-time provisioning in the real window: a provisioning.json left in the per-user application
// folder of a new kiosk configures it at first start, with the token kept in the Secret Service.
// Needs a display (Xvfb); each kiosk gets a session bus and a keyring of its own.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchKiosk, makeProfile } from './lib/kiosk.mjs';
import { startKeyring, startWindowManager } from './lib/services.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A fresh kiosk profile with `content` as its provisioning.json, and a keyring of its own. */
async function provisionedProfile(name, content) {
  const profile = makeProfile(name);
  mkdirSync(profile.appData, { recursive: true });
  const file = join(profile.appData, 'provisioning.json');
  writeFileSync(file, typeof content === 'string' ? content : JSON.stringify(content));
  const keyring = await startKeyring(profile);
  return {
    profile,
    file,
    keyring,
    launch: () => launchKiosk(profile, { env: keyring.env }),
    async remove() {
      await keyring.stop();
      profile.remove();
    },
  };
}

const pathIs = (kiosk, path) => kiosk.session.waitFor('return location.pathname === arguments[0]', 15000, path);
const storedConfig = (kiosk) =>
  kiosk.session.execute('return JSON.parse(localStorage.getItem("kelvora-kiosk-config") ?? "null")');

/** Every file under `dir` whose bytes hold `text` in UTF-8 or UTF-16 (WebKit stores both). */
function filesHolding(dir, text) {
  const needles = [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')];
  const found = [];
  for (const entry of readdirSync(dir, { recursive: true })) {
    const path = join(dir, entry);
    if (!statSync(path, { throwIfNoEntry: false })?.isFile()) continue;
    const bytes = readFileSync(path);
    if (needles.some((needle) => bytes.includes(needle))) found.push(path);
  }
  return found;
}

/** Items of the Secret Service on the bus of `env` with these attributes. */
function secretItems(env, attributes) {
  const dict = `{${Object.entries(attributes).map(([k, v]) => `'${k}': '${v}'`).join(', ')}}`;
  const out = execFileSync(
    'gdbus',
    ['call', '--session', '--dest', 'org.freedesktop.secrets', '--object-path', '/org/freedesktop/secrets',
      '--method', 'org.freedesktop.Secret.Service.SearchItems', dict],
    { env: { ...process.env, ...env }, encoding: 'utf8' },
  );
  return [...out.matchAll(/'(\/org\/freedesktop\/secrets\/[^']+)'/g)].map((m) => m[1]);
}

describe('boot-time provisioning', () => {
  let wm;
  before(async () => {
    wm = await startWindowManager();
  });
  after(async () => {
    await wm?.stop();
  });

  test('a valid file configures a new kiosk by itself, is deleted, and the token goes to the Secret Service only', async () => {
    const token = `e2e-token-${process.pid}-${Date.now()}`;
    const setup = await provisionedProfile('provisioned', {
      version: 1,
      apiBaseUrl: 'http://127.0.0.1:9/api/v1',
      apiToken: token,
      pin: '2468',
      theme: 'dark',
    });
    try {
      const kiosk = await setup.launch();
      try {
        await pathIs(kiosk, '/cockpit');
        assert.equal(existsSync(setup.file), false);
        assert.equal(await kiosk.session.execute('return document.documentElement.classList.contains("dark")'), true);
        assert.deepEqual(await storedConfig(kiosk), {
          state: { apiBaseUrl: 'http://127.0.0.1:9/api/v1', isConfigured: true },
          version: 4,
        });
        assert.deepEqual(await kiosk.session.invoke('secret_get', { key: 'api_token' }), { ok: true, value: token });
      } finally {
        await kiosk.close();
      }
      // The entry is an item of the Secret Service itself, under the kiosk's service name.
      assert.equal(secretItems(setup.keyring.env, { service: 'com.kelvora.kiosk', key: 'api_token' }).length, 1);
      // The local storage files exist (the configuration entry is in them) but never hold the token.
      assert.notDeepEqual(filesHolding(setup.profile.data, 'kelvora-kiosk-config'), []);
      assert.deepEqual(filesHolding(setup.profile.root, token), []);

      // The next start reads the token back from the vault and opens the cockpit again.
      const again = await setup.launch();
      try {
        await pathIs(again, '/cockpit');
        assert.equal(await again.session.execute('return document.documentElement.classList.contains("dark")'), true);
      } finally {
        await again.close();
      }
    } finally {
      await setup.remove();
    }
  });

  test('an invalid file stays, the stores stay untouched and the setup screen shows', async () => {
    // Compact keys are for QR codes; the file is never expanded.
    const content = JSON.stringify({ v: 1, t: 'compact-token' });
    const setup = await provisionedProfile('invalid', content);
    try {
      const kiosk = await setup.launch();
      try {
        await pathIs(kiosk, '/setup');
        await kiosk.session.waitFor('return document.querySelector("h1")?.textContent === "Configuration du kiosque"');
        // A valid file forwards to the cockpit well within this; give the boot step time to run.
        await sleep(3000);
        assert.equal(await kiosk.session.execute('return location.pathname'), '/setup');
        assert.equal((await storedConfig(kiosk))?.state.isConfigured ?? false, false);
        assert.equal(readFileSync(setup.file, 'utf8'), content);
        assert.deepEqual(await kiosk.session.invoke('secret_get', { key: 'api_token' }), { ok: true, value: null });
      } finally {
        await kiosk.close();
      }
    } finally {
      await setup.remove();
    }
  });

  test('kioskOnLaunch starts the first launch full screen; the next launch starts windowed', async () => {
    const setup = await provisionedProfile('kiosk-on-launch', {
      version: 1,
      apiBaseUrl: 'http://127.0.0.1:9/api/v1',
      apiToken: 'kiosk-token',
      kioskOnLaunch: true,
    });
    try {
      const first = await setup.launch();
      try {
        await pathIs(first, '/cockpit');
        await waitForWindowState((state) => state.includes('_NET_WM_STATE_FULLSCREEN'), 'full screen');
        assert.deepEqual(await first.session.invoke('window.is_fullscreen', {}), { ok: true, value: true });
      } finally {
        await first.close();
      }
      const second = await setup.launch();
      try {
        await pathIs(second, '/cockpit');
        await waitForWindowState((state) => !state.includes('_NET_WM_STATE_FULLSCREEN'), 'windowed');
        assert.deepEqual(await second.session.invoke('window.is_fullscreen', {}), { ok: true, value: false });
      } finally {
        await second.close();
      }
    } finally {
      await setup.remove();
    }
  });
});

/** The window manager's state list of the kiosk window, as X11 properties tell it. */
function windowState() {
  const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Kelvora Kiosk$'], { encoding: 'utf8' })
    .trim()
    .split('\n');
  return execFileSync('xprop', ['-id', ids[0], '_NET_WM_STATE'], { encoding: 'utf8' });
}

async function waitForWindowState(holds, what, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  let state = '';
  for (;;) {
    state = (() => {
      try {
        return windowState();
      } catch {
        return '';
      }
    })();
    if (state && holds(state)) return;
    if (Date.now() > end) assert.fail(`the kiosk window is not ${what}: ${state}`);
    await sleep(100);
  }
}
