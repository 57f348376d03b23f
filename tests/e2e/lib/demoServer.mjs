// The demo inventory server for the real-window tests, and kiosks configured against it through
// the provisioning file (the token then lives in a keyring of the kiosk's own).
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { KIOSK_BINARY, launchKiosk } from './kiosk.mjs';
import { startKeyring, startPrinting } from './services.mjs';

// Beside the kiosk binary unless named: a kiosk built elsewhere can still use the current server.
const DEMO_SERVER = process.env.KELVORA_DEMO_SERVER_BINARY || join(dirname(KIOSK_BINARY), 'kelvora-demo-server');

/**
 * The demo server on free ports with a fresh database under `root` and its token in a file.
 * `admin` calls its admin API (faults, request log, state); `api` calls its API with the token.
 */
export async function startDemoServer(root, token) {
  const tokenFile = join(root, 'token');
  writeFileSync(tokenFile, `${token}\n`);
  const server = await startPrinting(
    DEMO_SERVER,
    ['--port', '0', '--admin-port', '0', '--db', join(root, 'demo.sqlite'), '--token-file', tokenFile],
    { ready: (line) => line.startsWith('listening on '), stderr: 'ignore' },
  );
  const address = (prefix) => server.lines.find((l) => l.startsWith(prefix)).slice(prefix.length);
  const adminOrigin = `http://${address('admin on ')}`;
  const origin = `http://${address('listening on ')}`;
  const send = async (url, method, body, headers = {}) => {
    const res = await fetch(url, {
      method,
      headers: body === undefined ? headers : { 'Content-Type': 'application/json', ...headers },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!res.ok) assert.fail(`${method} ${url}: ${res.status} ${await res.text()}`);
    return res.json();
  };
  const admin = (method, path, body) => send(adminOrigin + path, method, body);
  return {
    origin,
    token,
    admin,
    api: (method, path, body) => send(origin + path, method, body, { Authorization: `Bearer ${token}` }),
    /** Every movement on the server, with its lines. */
    movements: async () => (await admin('GET', '/state/movements')).data,
    /** The API requests received so far, in arrival order. */
    log: async () => (await admin('GET', '/log')).data,
    stop: () => server.stop(),
  };
}

/** Leaves a provisioning file pointing the kiosk of `profile` at `server`, with extra `settings`. */
export function writeProvisioning(profile, server, settings = {}) {
  mkdirSync(profile.appData, { recursive: true });
  writeFileSync(
    join(profile.appData, 'provisioning.json'),
    JSON.stringify({ version: 1, apiBaseUrl: server.origin, apiToken: server.token, ...settings }),
  );
}

/**
 * A new kiosk for `profile` configured against `server` at its first start (provisioning file,
 * keyring), once it shows the cockpit. `close` ends the kiosk and its keyring.
 */
export async function configuredKiosk(profile, server, settings = {}, env = {}) {
  writeProvisioning(profile, server, settings);
  const keyring = await startKeyring(profile);
  let kiosk;
  try {
    kiosk = await launchKiosk(profile, { env: { ...env, ...keyring.env } });
    await kiosk.session.waitFor('return location.pathname === "/cockpit" && !!document.querySelector("[data-testid=cockpit]")', 30000);
  } catch (error) {
    await kiosk?.close();
    await keyring.stop();
    throw error;
  }
  return {
    ...kiosk,
    keyring,
    async close() {
      await kiosk.close();
      await keyring.stop();
    },
  };
}
