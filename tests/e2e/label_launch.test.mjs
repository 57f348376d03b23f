// The HTML label page is handed to the default application for HTML files without waiting for
// it: a browser that keeps running must not hold the window. The profile's own desktop makes a
// script the default HTML application; it records what it was given and stays running.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchKiosk, makeProfile } from './lib/kiosk.mjs';

let profile;
let kiosk;
const browserPids = [];

function makeDefaultBrowser(p) {
  const config = join(p.root, 'config');
  const applications = join(p.data, 'applications');
  mkdirSync(config, { recursive: true });
  mkdirSync(applications, { recursive: true });
  const log = join(p.root, 'browser.log');
  const pidFile = join(p.root, 'browser.pid');
  const program = join(p.bin, 'test-browser');
  writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$@" > '${log}'\necho $$ > '${pidFile}.new'\n` +
    `mv '${pidFile}.new' '${pidFile}'\nexec sleep 600 </dev/null >/dev/null 2>&1\n`);
  chmodSync(program, 0o755);
  writeFileSync(join(applications, 'kelvora-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${program} %f\nMimeType=text/html;\n`);
  writeFileSync(join(config, 'mimeapps.list'), '[Default Applications]\ntext/html=kelvora-test-browser.desktop\n');
  return { config, log, pidFile };
}

async function waitForFile(path) {
  const end = Date.now() + 30000;
  while (!existsSync(path) && Date.now() < end) await sleep(50);
  return existsSync(path);
}

let browser;

before(async () => {
  profile = makeProfile('label-launch');
  browser = makeDefaultBrowser(profile);
  kiosk = await launchKiosk(profile, { env: { XDG_CONFIG_HOME: browser.config } });
});

after(async () => {
  if (browser && existsSync(browser.pidFile)) browserPids.push(Number(readFileSync(browser.pidFile, 'utf8').trim()));
  for (const pid of browserPids) {
    try { process.kill(pid, 'SIGTERM'); } catch { /* already gone */ }
  }
  await kiosk?.close();
  profile?.remove();
});

test('print_label_html answers at once while the default application keeps running', async () => {
  const started = Date.now();
  const answer = await kiosk.session.invoke('print_label_html', { html: '<p>Étiquette</p>' });
  const took = Date.now() - started;
  assert.equal(answer.ok, true, JSON.stringify(answer));
  // Far below the ten minutes the application runs: only a launcher that waits takes this long.
  assert.ok(took < 20000, `answered after ${took} ms`);
  assert.equal(answer.value, join(profile.tmp, 'kelvora-labels', 'label.html'));
  assert.match(readFileSync(answer.value, 'utf8'), /<body><p>Étiquette<\/p><\/body>/);

  assert.ok(await waitForFile(browser.pidFile), 'the default application never started');
  const pid = Number(readFileSync(browser.pidFile, 'utf8').trim());
  browserPids.push(pid);
  assert.doesNotThrow(() => process.kill(pid, 0), 'the default application should still run');
  assert.equal(readFileSync(browser.log, 'utf8'), `${answer.value}\n`);

  // The window still answers while the application runs.
  assert.equal(await kiosk.session.execute('return 6 * 7;'), 42);
});
