// Services the real-window tests start for themselves and stop by their process: a window
// manager, a private session bus with an unlocked keyring, and the host's service wrappers
// (private CUPS scheduler, Secret Service).
import { execFileSync, spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { ROOT } from './kiosk.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Waits until `check` gives a true value and returns it; the bound only ends a test that is failing anyway. */
export async function until(check, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

/**
 * Starts `command` with `input` on its standard input and resolves once `ready` accepts a line it
 * printed (by default the first line). `lines` keeps everything it prints, `line` is the first.
 */
export async function startPrinting(command, args, { input = '', ready = () => true, stderr = 'inherit', ...options } = {}) {
  const child = spawn(command, args, { ...options, stdio: ['pipe', 'pipe', stderr] });
  // A program that has ended, or closed its input, before taking it makes the pipe fail (EPIPE);
  // that is for its exit to tell, never an uncaught error that brings the whole run down.
  child.stdin.on('error', () => {});
  child.stdin.end(input);
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const lines = [];
  await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).on('line', (line) => {
      lines.push(line);
      if (ready(line)) resolve();
    });
    child.once('exit', (code) => reject(new Error(`${command} ended early (${code})`)));
  });
  return {
    child,
    lines,
    get line() {
      return lines[0];
    },
    async stop() {
      if (child.exitCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}

// A private session bus: no service directories, so nothing is started on demand (a keyring
// that a bus starts by itself is locked and prompts), and no other test's keyring is in the way.
const SESSION_BUS_CONFIG = `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;

function secretServiceOwned(env) {
  return execFileSync(
    'gdbus',
    ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
      '--method', 'org.freedesktop.DBus.NameHasOwner', 'org.freedesktop.secrets'],
    { env, encoding: 'utf8' },
  ).includes('true');
}

/**
 * A Secret Service for one profile on a session bus of its own: gnome-keyring with its login
 * keyring unlocked, kept in the profile's home. `env` is what the kiosk needs to reach it.
 */
export async function startKeyring(profile) {
  const config = join(profile.root, 'session-bus.conf');
  writeFileSync(config, SESSION_BUS_CONFIG);
  const bus = await startPrinting('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address=1']);
  const busEnv = { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.line };
  let daemon;
  try {
    daemon = await startPrinting('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
      env: { ...busEnv, HOME: profile.home },
      input: 'e2e-keyring-password',
    });
    const [name, value] = daemon.line.split(/=(.*)/s);
    await until(() => secretServiceOwned(busEnv), 'the keyring to own org.freedesktop.secrets');
    return {
      env: { DBUS_SESSION_BUS_ADDRESS: bus.line, [name]: value },
      busEnv,
      async stop() {
        await daemon.stop();
        await bus.stop();
      },
    };
  } catch (error) {
    await daemon?.stop();
    await bus.stop();
    throw error;
  }
}

/** openbox on the test display: full screen and decorations need a window manager. */
export async function startWindowManager() {
  const wm = spawn('openbox', ['--replace', '--sm-disable', '--startup', 'echo openbox-ready'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const exited = new Promise((resolve) => wm.once('exit', resolve));
  await new Promise((resolve, reject) => {
    createInterface({ input: wm.stdout }).on('line', (line) => line === 'openbox-ready' && resolve());
    wm.once('exit', (code) => reject(new Error(`openbox ended early (${code})`)));
  });
  return {
    async stop() {
      wm.kill('SIGTERM');
      await exited;
    },
  };
}

/**
 * Starts one of the host's service wrappers (host/tests/commands/with_cups.sh,
 * with_secret_service.sh) around a shell that prints the variable `name` and then waits for its
 * standard input to close: the service lives until stop(), when the wrapper stops what it started.
 */
export async function startHostService(script, args, name) {
  const child = spawn(join(ROOT, 'host/tests/commands', script), [...args, 'sh', '-c', `printf '%s\\n' "$${name}"; read _`], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  // Closing the input of a wrapper that has already ended fails with EPIPE: nothing to tell.
  child.stdin.on('error', () => {});
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const value = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once('line', resolve);
    child.once('exit', (code) => reject(new Error(`${script} ended early (${code})`)));
  });
  return {
    value,
    async stop() {
      child.stdin.end();
      await exited;
    },
  };
}

/**
 * The kiosk window as the window manager shows it: full screen or not, the frame it drew around
 * the window ([left, right, top, bottom]; all 0 without decorations) and the window's size.
 */
export function kioskWindow() {
  const [id] = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Kelvora Kiosk$'], { encoding: 'utf8' }).trim().split('\n');
  const props = execFileSync('xprop', ['-id', id, '_NET_WM_STATE', '_NET_FRAME_EXTENTS'], { encoding: 'utf8' });
  const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { encoding: 'utf8' });
  const number = (name) => Number(new RegExp(`^${name}=(\\d+)$`, 'm').exec(geometry)?.[1]);
  return {
    fullscreen: props.includes('_NET_WM_STATE_FULLSCREEN'),
    frame: (/_NET_FRAME_EXTENTS\(CARDINAL\) = ([\d, ]+)/.exec(props)?.[1] ?? '').split(', ').filter(Boolean).map(Number),
    size: [number('WIDTH'), number('HEIGHT')],
  };
}

/** Waits until `holds` accepts the kiosk window (see kioskWindow); a time-out reports the last one seen. */
export async function kioskWindowBecomes(holds, what, timeoutMs = 15000) {
  let last;
  try {
    return await until(() => {
      try {
        last = kioskWindow();
      } catch (error) {
        last = error.message;
        return false;
      }
      return holds(last) && last;
    }, what, timeoutMs);
  } catch (error) {
    throw new Error(`${error.message}; the window: ${JSON.stringify(last)}`);
  }
}
