// A locked counter (kiosk mode, or the counter session) leads nowhere but the kiosk: labels print
// through GTK's print dialog inside the kiosk, with the printing system's printers only and no
// program started; links, new windows and the context menu open nothing. And a web process that
// dies or hangs costs seconds: the page comes back and takes scans, each end is in the crash log,
// and a third end within a minute ends the kiosk so that its session starts it afresh.
// Needs a display (Xvfb) and a session bus.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, readlinkSync, rmSync } from 'node:fs';
import { basename, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { counter, renterSearchHasFocus, selectedRenterIs } from './lib/counter.mjs';
import { clickButton, waitForText } from './lib/page.mjs';
import { kioskHosts } from './lib/killHarness.mjs';
import { focusKioskWindow, scan } from './lib/scanner.mjs';
import { startHostService, until } from './lib/services.mjs';

const LEA = { name: 'Léa Rochat', label: 'QXV:1:c:30000000-0000-4000-8000-000000000006' };
const ZOE = { name: 'Zoé Müller-Lefèvre', label: 'QXV:1:c:30000000-0000-4000-8000-000000000004' };
const SETTINGS = { scannerTimeoutMs: 500, soundEnabled: false };
const SLOW = { timeout: 120000 };

const xdotool = (...args) => {
  try {
    return execFileSync('xdotool', args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } catch {
    return '';  // xdotool search exits 1 when nothing matches
  }
};

function processTable() {
  const table = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const [state, ppid] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (state !== 'Z') table.push({ pid: Number(name), ppid: Number(ppid), exe: basename(readlinkSync(`/proc/${name}/exe`)) });
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return table;
}

/** Every process below `root`, with its program's name. */
function below(root) {
  const table = processTable();
  const found = [];
  const todo = [root];
  while (todo.length) {
    const pid = todo.pop();
    for (const p of table) if (p.ppid === pid) found.push(p), todo.push(p.pid);
  }
  return found;
}

const theHost = () => {
  const hosts = kioskHosts();
  assert.equal(hosts.length, 1, `kiosk hosts: ${hosts}`);
  return hosts[0];
};
/** The kiosk's own helpers are WebKit's processes; anything else is a program it started. */
const foreignChildren = (host) => below(host).filter((p) => !/^WebKit(Web|Network)Process$/.test(p.exe));
const visibleWindowsOf = (pid) => xdotool('search', '--onlyvisible', '--pid', String(pid), '').split('\n').filter(Boolean);
const crashLog = (profile) => {
  const file = join(profile.home, '.local/state/com.kelvora.kiosk/panic.log');
  return existsSync(file) ? readFileSync(file, 'utf8') : '';
};
const webProcess = (host) => below(host).find((p) => p.exe === 'WebKitWebProcess')?.pid;

/**
 * Scans `renter` into the counter until the server receives the scan (one sent while the page is
 * still loading may be lost, as with a person at the counter); resolves with the time it took
 * from `since`.
 */
async function counterTakesAScan(server, renter, since, timeoutMs = 30000) {
  const seen = (await server.log()).length;
  await until(async () => {
    focusKioskWindow();
    scan(renter.label);
    await sleep(500);
    return (await server.log()).slice(seen).some((e) => e.method === 'POST' && e.path === '/kiosk/scan' && e.status === 200);
  }, `the counter to take a scan of ${renter.name}`, timeoutMs);
  return Date.now() - since;
}

/** Jobs waiting in a queue of the private scheduler (its queues are stopped), one line each. */
const queuedJobs = (cupsServer, queue) =>
  execFileSync('lpstat', ['-W', 'not-completed', '-o', queue], { env: { ...process.env, CUPS_SERVER: cupsServer }, encoding: 'utf8' })
    .split('\n')
    .filter(Boolean);

describe('the counter session leads nowhere but the kiosk', () => {
  // A printing system with printers, none of them set in the kiosk: labels go through the dialog.
  let cups;
  before(async () => {
    cups = await startHostService('with_cups.sh', [], 'CUPS_SERVER');
    execFileSync('lpadmin', ['-d', 'TestQL'], { env: { ...process.env, CUPS_SERVER: cups.value } });
  });
  after(() => cups?.stop());
  const c = counter('lockdown', undefined, SETTINGS, () => ({ KELVORA_COUNTER_SESSION: '1', CUPS_SERVER: cups.value }));

  /** Prints Léa's label from the cockpit with no printer set; resolves with the print dialog and the windows before it. */
  async function printLeasLabel(session, host) {
    await renterSearchHasFocus(session);
    focusKioskWindow();
    scan(LEA.label);
    await selectedRenterIs(session, LEA.name);
    await clickButton(session, 'Étiquette bénévole');
    await waitForText(session, 'Imprimer étiquette bénévole');
    const before = visibleWindowsOf(host);
    await clickButton(session, 'Imprimer', { near: 'Imprimer étiquette bénévole' });
    const dialog = await until(() => visibleWindowsOf(host).find((id) => !before.includes(id) && xdotool('getwindowname', id)),
      'the print dialog to open', 30000);
    return { dialog, before };
  }

  test("a label with no printer set prints through the kiosk's own print dialog: printers only, no program started", SLOW, async () => {
    const { session, profile } = c;
    const host = theHost();
    const { dialog, before } = await printLeasLabel(session, host);
    const page = join(profile.tmp, 'kelvora-labels', 'label.html');
    assert.match(readFileSync(page, 'utf8'), /<body>[^]*Léa Rochat[^]*<\/body>/);
    // The dialog's printers come from the backends GTK loaded into the kiosk: the printing
    // system's, and not "print to file" (a file chooser) or a command line.
    const maps = readFileSync(`/proc/${host}/maps`, 'utf8');
    assert.match(maps, /libprintbackend-cups\.so/);
    assert.doesNotMatch(maps, /libprintbackend-(file|lpr)\.so/);
    assert.deepEqual(foreignChildren(host), [], 'the kiosk started a program to print');

    // Escape leaves the dialog; the counter is back and answers.
    xdotool('windowfocus', '--sync', dialog);
    xdotool('key', 'Escape');
    await until(() => visibleWindowsOf(host).every((id) => before.includes(id)), 'the print dialog to close', 15000);
    assert.equal(await session.execute('return 6 * 7;'), 42);
    assert.deepEqual(queuedJobs(cups.value, 'TestQL'), []);

    // Printed from the dialog, the label reaches the printer's queue.
    await clickButton(session, 'Changer');
    const again = await printLeasLabel(session, host);
    xdotool('windowfocus', '--sync', again.dialog);
    xdotool('key', 'Return');
    await until(() => queuedJobs(cups.value, 'TestQL').length === 1, 'the label to reach the queue of TestQL', 30000);
    await until(() => visibleWindowsOf(host).every((id) => again.before.includes(id)), 'the print dialog to close', 15000);
    assert.deepEqual(foreignChildren(host), []);
  });

  test('links, new windows and the context menu open nothing', SLOW, async () => {
    const { session, profile } = c;
    const host = theHost();
    const opened = join(profile.root, 'xdg-open-ran');
    profile.fakeTool('xdg-open', `#!/bin/sh\necho "$@" > '${opened}'\n`);

    const refused = await session.invoke('opener.open_url', { url: 'https://example.org/' });
    assert.equal(refused.ok, false);
    assert.match(String(refused.error), /kiosk mode/);

    const before = visibleWindowsOf(host);
    const where = await session.execute('return location.href;');
    const popup = await session.execute(`
      const w = window.open('https://example.org/', '_blank');
      const a = document.createElement('a');
      a.href = 'https://example.org/'; a.target = '_blank'; a.textContent = 'away';
      document.body.append(a); a.click(); a.remove();
      return w === null;`);
    assert.equal(popup, true, 'window.open gave the page a window');

    // A right click where there is nothing to edit shows no menu.
    const main = xdotool('search', '--onlyvisible', '--name', '^Kelvora Kiosk$');
    xdotool('mousemove', '--window', main, '640', '400');
    xdotool('click', '3');
    await sleep(1000);  // what a click or a page may open, opens by now
    assert.deepEqual(visibleWindowsOf(host), before);
    assert.equal(await session.execute('return location.href;'), where);
    assert.equal(existsSync(opened), false, 'xdg-open was started');
    assert.deepEqual(foreignChildren(host), []);
  });

});

describe('kiosk mode locks the counter as its session does', () => {
  const c = counter('kiosk-mode');

  test('links open outside the kiosk until kiosk mode is on', SLOW, async () => {
    const { session, profile } = c;
    const opened = join(profile.root, 'xdg-open-ran');
    profile.fakeTool('xdg-open', `#!/bin/sh\necho "$@" > '${opened}'\n`);
    const open = () => session.invoke('opener.open_url', { url: 'https://example.org/' });

    assert.equal((await open()).ok, true);
    await until(() => existsSync(opened), 'xdg-open to run while kiosk mode is off', 15000);
    rmSync(opened);

    focusKioskWindow();
    xdotool('key', 'ctrl+shift+k');
    await until(async () => (await session.invoke('window.is_decorated', {})).value === false, 'kiosk mode', 15000);
    const refused = await open();
    assert.equal(refused.ok, false);
    assert.match(String(refused.error), /kiosk mode/);
    await sleep(1000);  // a program started would have written by now
    assert.equal(existsSync(opened), false, 'xdg-open was started in kiosk mode');
  });
});

// WebDriver gives up its session when the page's process dies, so from then on what the counter
// does is read off the server and the crash log.
describe('a web process that dies or hangs costs the counter seconds', () => {
  const c = counter('web-process', undefined, SETTINGS, { KELVORA_COUNTER_SESSION: '1' });

  test('a hung web process is ended after about 10 s and the counter takes scans again', SLOW, async () => {
    const { session, server, profile } = c;
    const host = theHost();
    const web = webProcess(host);
    await session.execute('setTimeout(() => { for (;;) {} }, 100);');
    // Input makes WebKit notice that the page no longer answers.
    await until(() => {
      focusKioskWindow();
      xdotool('key', 'shift');
      return /stopped answering and was ended/.test(crashLog(profile));
    }, 'the hung web process to be ended', 60000);
    assert.notEqual(webProcess(host), web);
    await counterTakesAScan(server, ZOE, Date.now());
  });

  test('a killed web process: the counter takes scans again, and the crash log says so', SLOW, async (t) => {
    const { server, profile } = c;
    const host = theHost();
    const web = webProcess(host);
    assert.ok(web, 'no web process');
    const killed = Date.now();
    process.kill(web, 'SIGKILL');
    // About 3 s on a quiet machine; the bound only tells a reload from a counter that never
    // comes back (how fast is measured by the benchmarks, not here).
    const took = await counterTakesAScan(server, LEA, killed, 30000);
    t.diagnostic(`a scan taken ${took} ms after the web process was killed`);
    assert.match(crashLog(profile), /payload: the web process crashed; the page is loaded again/);
    assert.deepEqual(kioskHosts(), [host]);
  });

  test('a third end within a minute ends the kiosk, to be started afresh', SLOW, async () => {
    const { profile } = c;
    const host = theHost();
    // The kiosk lived through the ends above; ends that come fast enough make a third within a
    // minute however long those took.
    let kills = 0;
    while (kioskHosts().includes(host)) {
      assert.ok(kills < 3, 'the kiosk outlived three ends within a minute');
      const web = await until(() => webProcess(host), 'a web process to kill', 30000).catch(() => null);
      if (!web) break;
      process.kill(web, 'SIGKILL');
      kills += 1;
      await until(() => !kioskHosts().includes(host) || (webProcess(host) && webProcess(host) !== web), 'the kiosk to end or load again', 30000);
    }
    await until(() => !kioskHosts().includes(host), 'the kiosk to end', 30000);
    assert.match(crashLog(profile), /ended three times within a minute/);
  });
});
