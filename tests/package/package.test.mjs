// The Debian packages as an administrator meets them: what they declare and hold, an install
// that apt accepts, and the installed kiosk run for real (unpacked into a scratch root): on X11
// with a PC-wide provisioning file, its crash records named through the debug package, and the
// counter session under a Wayland kiosk compositor.
//
// Needs the packages (scripts/package.sh), a display (Xvfb) and a session bus; the crash and
// session checks need root (a private mount namespace; a session user other than root).
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { chmodSync, chownSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, describe, test } from 'node:test';
import { readPng } from './png.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const PACKAGES = resolve(process.env.KELVORA_PACKAGES || join(ROOT, 'build/packages'));
const VERSION = /project\(kelvora_kiosk VERSION ([\d.]+)/.exec(readFileSync(join(ROOT, 'CMakeLists.txt'), 'utf8'))[1];

function packageFile(pattern) {
  const name = readdirSync(PACKAGES).find((n) => pattern.test(n));
  assert.ok(name, `no package matching ${pattern} in ${PACKAGES}`);
  return join(PACKAGES, name);
}
const KIOSK_DEB = packageFile(/^kelvora-kiosk_[\d.]+_amd64\.deb$/);
const DEBUG_DEB = packageFile(/^kelvora-kiosk-dbgsym_[\d.]+_amd64\.deb$/);
const DEMO_DEB = packageFile(/^kelvora-kiosk-demo_[\d.]+_amd64\.deb$/);

// What dpkg would put on the PC, unpacked where it touches nothing of this machine.
const SCRATCH = mkdtempSync(join(tmpdir(), 'kelvora-installed-'));
chmodSync(SCRATCH, 0o755);
for (const deb of [KIOSK_DEB, DEBUG_DEB, DEMO_DEB]) execFileSync('dpkg-deb', ['-x', deb, SCRATCH]);
const INSTALLED = join(SCRATCH, 'usr/bin/kelvora-kiosk');
process.env.KELVORA_KIOSK_BINARY = INSTALLED;
process.env.KELVORA_DEMO_SERVER_BINARY = join(SCRATCH, 'usr/bin/kelvora-demo-server');
const { ARTIFACTS, launchKiosk, makeProfile } = await import('../e2e/lib/kiosk.mjs');
const { startDemoServer } = await import('../e2e/lib/demoServer.mjs');
const { startKeyring, until } = await import('../e2e/lib/services.mjs');
after(() => rmSync(SCRATCH, { recursive: true, force: true }));

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const isRoot = process.getuid() === 0;

/** The control fields of a package. */
function fields(deb) {
  const out = {};
  let key;
  for (const line of execFileSync('dpkg-deb', ['-f', deb], { encoding: 'utf8' }).split('\n')) {
    const m = /^([\w-]+): ?(.*)$/.exec(line);
    if (m) out[(key = m[1])] = m[2];
    else if (key && line.startsWith(' ')) out[key] += `\n${line}`;
  }
  return out;
}
const names = (list = '') => list.split(',').map((d) => d.trim().split(/[\s(|]/)[0]);

/** A PC-wide configuration folder holding a provisioning file for `server`. */
function systemProvisioning(server, settings = {}) {
  const etc = mkdtempSync(join(tmpdir(), 'kelvora-etc-'));
  chmodSync(etc, 0o755);
  mkdirSync(join(etc, 'com.kelvora.kiosk'), { mode: 0o755 });
  const file = join(etc, 'com.kelvora.kiosk/provisioning.json');
  writeFileSync(file, JSON.stringify({ version: 1, apiBaseUrl: server.origin, apiToken: server.token, ...settings }), { mode: 0o644 });
  return { etc, file };
}

describe('what the packages declare', () => {
  test('names, version and dependencies', () => {
    const kiosk = fields(KIOSK_DEB);
    assert.equal(kiosk.Package, 'kelvora-kiosk');
    assert.equal(kiosk.Version, VERSION);
    assert.equal(kiosk.Architecture, 'amd64');
    const depends = names(kiosk.Depends);
    // Printing goes through the CUPS client programs (lp, lpstat), hence a recommendation of
    // cups-client rather than a library dependency.
    for (const library of ['libwebkit2gtk-4.1-0', 'libsecret-1-0', 'libcurl4', 'libsqlite3-0']) {
      assert.ok(depends.includes(library), `Depends lacks ${library}: ${kiosk.Depends}`);
    }
    // What the counter session's files run, by the package that brings it. Without kbd's chvt
    // the unit never starts the session; the rest a desktop-only install may go without.
    const declared = [
      ['Depends', 'kbd'], // chvt, in kelvora-kiosk-session@.service
      ['Depends', 'passwd'], // useradd, in kelvora-kiosk-setup-session
      ['Recommends', 'cage | sway'], // the kiosk compositor of kiosk-session
      ['Recommends', 'dbus-daemon'], // dbus-run-session
      ['Recommends', 'gnome-keyring'], // gnome-keyring-daemon
      ['Recommends', 'libpam-systemd'], // the session's runtime folder
      ['Recommends', 'cups-client'], // lp, lpstat
    ];
    for (const [field, wanted] of declared) {
      const entries = (kiosk[field] ?? '').split(',').map((d) => d.trim().replace(/\s*\([^)]*\)/g, ''));
      assert.ok(entries.includes(wanted), `${field} lacks ${wanted}: ${kiosk[field]}`);
    }
    const debug = fields(DEBUG_DEB);
    assert.equal(debug.Package, 'kelvora-kiosk-dbgsym');
    assert.match(debug.Depends, new RegExp(`kelvora-kiosk \\(= ${VERSION.replaceAll('.', '\\.')}\\)`));
    const demo = fields(DEMO_DEB);
    assert.equal(demo.Package, 'kelvora-kiosk-demo');
    assert.ok(names(demo.Depends).includes('libsqlite3-0'), demo.Depends);
  });

  test('apt would install all three on this system', () => {
    const run = spawnSync('apt-get', ['install', '--simulate', '-q', KIOSK_DEB, DEBUG_DEB, DEMO_DEB], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stdout + run.stderr);
    for (const name of ['kelvora-kiosk', 'kelvora-kiosk-dbgsym', 'kelvora-kiosk-demo']) {
      assert.match(run.stdout, new RegExp(`^Inst ${name} `, 'm'));
    }
  });

  test('lintian finds no error, no warning and nothing of the hardening missing', (t) => {
    // Missing hardening (bind-now, fortified functions) is only of the "info" level.
    const run = spawnSync('lintian', ['--display-info', '--tag-display-limit', '0', KIOSK_DEB, DEBUG_DEB, DEMO_DEB], { encoding: 'utf8' });
    assert.ifError(run.error);
    const tags = run.stdout.split('\n').filter((line) => /^[A-Z]: /.test(line));
    assert.deepEqual(tags.filter((line) => /^[EW]: |hardening-/.test(line)), [], run.stdout + run.stderr);
    assert.equal(run.status, 0, run.stdout + run.stderr);
    for (const line of tags) t.diagnostic(line);
  });

  test('the desktop entry is valid and starts the installed program with its icon', () => {
    const entry = join(SCRATCH, 'usr/share/applications/kelvora-kiosk.desktop');
    const check = spawnSync('desktop-file-validate', [entry], { encoding: 'utf8' });
    assert.equal(check.status, 0, check.stdout + check.stderr);
    const text = readFileSync(entry, 'utf8');
    assert.match(text, /^Exec=kelvora-kiosk$/m);
    assert.match(text, /^Icon=kelvora-kiosk$/m);
    assert.ok(existsSync(join(SCRATCH, 'usr/share/icons/hicolor/scalable/apps/kelvora-kiosk.svg')));
    for (const file of ['usr/libexec/kelvora-kiosk/kiosk-session', 'usr/sbin/kelvora-kiosk-setup-session']) {
      assert.ok(statSync(join(SCRATCH, file)).mode & 0o111, `${file} is not executable`);
    }
  });
});

describe('the installed program', () => {
  test('is stripped, its debug information in the debug package under its build id', (t) => {
    const sections = execFileSync('readelf', ['-S', '-W', INSTALLED], { encoding: 'utf8' });
    assert.doesNotMatch(sections, /\.debug_info|\.symtab/);
    const id = /Build ID: ([0-9a-f]+)/.exec(execFileSync('readelf', ['-n', INSTALLED], { encoding: 'utf8' }))[1];
    const debugFile = join(SCRATCH, 'usr/lib/debug/.build-id', id.slice(0, 2), `${id.slice(2)}.debug`);
    assert.match(execFileSync('readelf', ['-S', '-W', debugFile], { encoding: 'utf8' }), /\.debug_info/);
    t.diagnostic(`installed kiosk ${statSync(INSTALLED).size} bytes, debug file ${statSync(debugFile).size} bytes`);
  });

  test('its crash records name functions and source lines once the debug package is there', { skip: !isRoot && 'needs root' }, () => {
    // The kiosk is made to fault once its window is up. The second run sees the unpacked
    // debug package at /usr/lib/debug, in a mount namespace of its own.
    const crash = (withDebug) => {
      const tmp = mkdtempSync(join(tmpdir(), 'kelvora-crash-'));
      const script = withDebug
        ? 'mkdir -p /usr/lib/debug && mount --bind "$0" /usr/lib/debug && exec timeout -s SEGV 8 "$1"'
        : 'exec timeout -s SEGV 8 "$1"';
      spawnSync('unshare', ['--mount', '--propagation', 'private', 'sh', '-c', script, join(SCRATCH, 'usr/lib/debug'), INSTALLED], {
        env: { ...process.env, TMPDIR: tmp, HOME: tmp, XDG_DATA_HOME: join(tmp, 'data'), XDG_CACHE_HOME: join(tmp, 'cache') },
        stdio: 'ignore',
      });
      const log = join(tmp, '.local/state/com.kelvora.kiosk/panic.log');
      const record = existsSync(log) ? readFileSync(log, 'utf8') : '';
      rmSync(tmp, { recursive: true, force: true });
      assert.match(record, /=== Kelvora kiosk panic @ epoch=\d+ ===/, 'no crash record');
      return record;
    };
    // The signal may land on any thread; the recorder's own frame is in every record.
    assert.doesNotMatch(crash(false), /\.cpp:\d+/);
    assert.match(crash(true), /on_signal\s+at \S*host\/src\/core\/crash_recorder\.cpp:\d+/);
  });

  test('an installed kiosk takes the PC-wide provisioning file at its first start', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'kelvora-installed-server-'));
    const server = await startDemoServer(dir, 'installed-kiosk-token');
    const { etc, file } = systemProvisioning(server, { language: 'en' });
    const profile = makeProfile('installed');
    const keyring = await startKeyring(profile);
    try {
      const kiosk = await launchKiosk(profile, { env: { ...keyring.env, XDG_CONFIG_DIRS: etc } });
      try {
        await kiosk.session.waitFor('return location.pathname === "/cockpit" && !!document.querySelector("[data-testid=cockpit]")', 30000);
      } finally {
        await kiosk.close();
      }
      assert.ok((await server.log()).some((e) => e.status === 200), 'the kiosk never reached the server with its token');
      assert.ok(!existsSync(join(profile.appData, 'provisioning.json')), 'the copy was not consumed');
      assert.equal(readFileSync(join(profile.appData, '.system-provisioning-adopted'), 'utf8').trim(), file);
      assert.ok(existsSync(file), 'the PC-wide file must stay for other users');
    } finally {
      await keyring.stop();
      profile.remove();
      await server.stop();
      rmSync(etc, { recursive: true, force: true });
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('the counter session', () => {
  // The session runs as "nobody": compositors refuse root, and nothing else of a test machine
  // runs as that user, so whatever it leaves is ours to stop.
  const NOBODY = 65534;
  const asNobody = ['--reuid', String(NOBODY), '--regid', String(NOBODY), '--clear-groups'];
  /**
   * The session user's live processes as [pid, program]. Processes killed at the end of an
   * earlier session stay in the table as zombies until the init process reaps them, still under
   * their program's name: they are not counted.
   */
  const nobodysProcesses = () =>
    spawnSync('ps', ['-u', String(NOBODY), '-o', 'pid=,stat=,comm='], { encoding: 'utf8' })
      .stdout.split('\n')
      .map((line) => line.trim().split(/\s+/))
      .filter(([pid, stat]) => pid && !stat.startsWith('Z'))
      .map(([pid, , comm]) => [pid, comm]);

  test('under sway, Ctrl+Alt+F1…F12 are plain function keys, not the way to a console', { skip: !isRoot && 'needs root' }, () => {
    // sway switches terminals on the keysyms XF86Switch_VT_*, whatever the bindings; the packaged
    // configuration must load without an error and give keyboards a keymap without them.
    const config = join(SCRATCH, 'usr/share/kelvora-kiosk/sway-kiosk.conf');
    const runtime = mkdtempSync(join(tmpdir(), 'kelvora-sway-'));
    chownSync(runtime, NOBODY, NOBODY);
    try {
      const check = spawnSync('setpriv', [...asNobody, 'sway', '--validate', '--config', config], {
        encoding: 'utf8',
        env: { PATH: process.env.PATH, XDG_RUNTIME_DIR: runtime, WLR_BACKENDS: 'headless', WLR_RENDERER: 'pixman', WLR_LIBINPUT_NO_DEVICES: '1' },
      });
      assert.equal(check.status, 0, check.stderr);
      assert.doesNotMatch(check.stderr, /\[sway\/config|Unrecognized RMLVO/, check.stderr);
    } finally {
      rmSync(runtime, { recursive: true, force: true });
    }

    const options = /^input \* xkb_options (\S+)$/m.exec(readFileSync(config, 'utf8'))?.[1];
    assert.ok(options, 'the configuration sets no XKB options for the keyboards');
    // The keymap an X server compiles from the same rules: function keys with a VT level or not.
    const functionKeysSwitch = (xkbOptions) => {
      const keymap = execFileSync('sh', ['-c', 'setxkbmap -rules evdev -model pc105 -layout us -option "" ${1:+-option "$1"} -print | xkbcomp -w0 -xkb - -', 'sh', xkbOptions], { encoding: 'utf8' });
      const keys = [...keymap.matchAll(/key <FK(0[1-9]|1[0-2])> \{[^}]*\}/g)];
      assert.equal(keys.length, 12, 'F1…F12 not all in the keymap');
      return keys.filter(([text]) => /XF86Switch_VT_/.test(text)).map(([, n]) => `F${Number(n)}`);
    };
    assert.equal(functionKeysSwitch('').length, 12, 'without options every function key switches terminals');
    assert.deepEqual(functionKeysSwitch(options), []);
  });

  /**
   * Starts the packaged counter session under headless sway as "nobody", configured against a
   * demo server by the PC-wide provisioning file, and waits until the kiosk has loaded the
   * cockpit from the server.
   */
  async function startCounterSession(name) {
    const dir = mkdtempSync(join(tmpdir(), `kelvora-${name}-`));
    chmodSync(dir, 0o755);
    const server = await startDemoServer(dir, `${name}-token`);
    const { etc } = systemProvisioning(server, { language: 'en', scannerTimeoutMs: 500, soundEnabled: false });
    const home = join(dir, 'home');
    const runtime = join(dir, 'runtime');
    const credentials = join(dir, 'credentials');
    for (const d of [home, runtime, credentials]) mkdirSync(d, { mode: 0o700 });
    writeFileSync(join(credentials, 'keyring-password'), 'session-keyring-password');
    for (const p of [home, runtime, credentials, join(credentials, 'keyring-password')]) chownSync(p, NOBODY, NOBODY);
    const env = {
      PATH: process.env.PATH,
      HOME: home,
      XDG_RUNTIME_DIR: runtime,
      XDG_CONFIG_DIRS: etc,
      CREDENTIALS_DIRECTORY: credentials,
      KELVORA_COMPOSITOR: 'sway',
      WLR_BACKENDS: 'headless',
      WLR_RENDERER: 'pixman',
      WLR_LIBINPUT_NO_DEVICES: '1',
    };
    const output = [];
    const session = spawn('setpriv', [...asNobody, join(SCRATCH, 'usr/libexec/kelvora-kiosk/kiosk-session')], {
      env,
      detached: true,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    session.stdout.on('data', (d) => output.push(d));
    session.stderr.on('data', (d) => output.push(d));
    const s = {
      dir,
      home,
      server,
      session,
      output: () => Buffer.concat(output).toString(),
      kioskPids: () => nobodysProcesses().filter(([, comm]) => comm === 'kelvora-kiosk').map(([pid]) => pid),
      /** The session's environment for a client of its compositor. */
      clientEnv: () => {
        const socket = readdirSync(runtime).find((n) => /^wayland-\d+$/.test(n));
        assert.ok(socket, 'no Wayland socket in the session');
        const sway = readdirSync(runtime).find((n) => /^sway-ipc\./.test(n));
        return { ...env, WAYLAND_DISPLAY: socket, ...(sway && { SWAYSOCK: join(runtime, sway) }) };
      },
      /** Runs `program` as the session's user, as a client of its compositor. */
      run: (program, args) => execFileSync('setpriv', [...asNobody, program, ...args], { env: s.clientEnv(), encoding: 'utf8' }),
      /**
       * Plugs in a keyboard that stays until the session ends, as a counter's scanner does. The
       * headless seat has no keyboard of its own, and each wtype run brings a virtual keyboard of
       * its own: without one that stays, the seat gains a keyboard with every burst, and the
       * burst's first key press reaches the compositor before the kiosk has bound the new
       * keyboard (only its release arrives: "QXV:…" is taken as "XV:…").
       */
      plugKeyboard: () => {
        spawn('setpriv', [...asNobody, 'wtype', '-s', String(24 * 3600 * 1000)], { env: s.clientEnv(), stdio: 'ignore' }).unref();
      },
      async stop() {
        try {
          process.kill(-session.pid, 'SIGKILL');
        } catch {}
        spawnSync('pkill', ['-KILL', '-u', String(NOBODY)]);
        await server.stop();
        rmSync(etc, { recursive: true, force: true });
        rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      },
    };
    try {
      await until(
        async () => (await server.log()).some((e) => e.path.startsWith('/movements') && e.status === 200),
        'the kiosk in the session to load the cockpit from the server',
        120000,
      );
    } catch (e) {
      await s.stop();
      assert.fail(`${e.message}\n--- session ---\n${s.output()}`);
    }
    return s;
  }

  test('shows the configured kiosk full screen under a Wayland kiosk compositor and restarts it', { skip: !isRoot && 'needs root', timeout: 240000 }, async (t) => {
    const s = await startCounterSession('session');
    try {
      await sleep(4000);
      const shot = join(s.home, 'session.png');
      s.run('grim', [shot]);
      mkdirSync(ARTIFACTS, { recursive: true });
      copyFileSync(shot, join(ARTIFACTS, 'kiosk-session.png'));

      // Full screen: the compositor's black background shows nowhere; and a page was painted,
      // not an empty window.
      const png = readPng(shot);
      const colours = new Set();
      for (let y = 0; y < png.height; y += 8) {
        for (let x = 0; x < png.width; x += 8) {
          const [r, g, b] = png.at(x, y);
          assert.ok(r + g + b > 0, `background shows at ${x},${y}: the kiosk does not fill the screen`);
          colours.add((r << 16) | (g << 8) | b);
        }
      }
      assert.ok(colours.size > 20, `only ${colours.size} colours on the screen: nothing was painted`);
      t.diagnostic(`screenshot ${png.width}x${png.height}, ${colours.size} colours: build/e2e/kiosk-session.png`);

      // The kiosk ends (here: killed); the session starts it again.
      const [first] = s.kioskPids();
      assert.ok(first, 'no kiosk process in the session');
      process.kill(Number(first), 'SIGKILL');
      await until(() => s.kioskPids().some((p) => p !== first), 'the session to start the kiosk again', 30000);
    } finally {
      await s.stop();
    }
  });

  test('a curious volunteer finds no way out, and a dead web process is back to taking scans', { skip: !isRoot && 'needs root', timeout: 240000 }, async (t) => {
    const s = await startCounterSession('escape');
    const LEA = 'QXV:1:c:30000000-0000-4000-8000-000000000006';
    /** Scans Léa's label until the server receives a scan; resolves with the time since `since`. */
    const takesAScan = async (since, timeoutMs = 30000) => {
      const seen = (await s.server.log()).length;
      await until(async () => {
        s.run('wtype', ['-d', '8', LEA, '-k', 'Return']);
        await sleep(500);
        return (await s.server.log()).slice(seen).some((e) => e.method === 'POST' && e.path === '/kiosk/scan' && e.status === 200);
      }, 'the kiosk to take a scan', timeoutMs);
      return Date.now() - since;
    };
    /** The session's windows, by application. */
    const windows = () => {
      const apps = [];
      const walk = (node) => {
        if (node.pid && (node.app_id || node.window_properties)) apps.push(node.app_id ?? node.window_properties.class);
        for (const n of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) walk(n);
      };
      walk(JSON.parse(s.run('swaymsg', ['-t', 'get_tree', '-r'])));
      return apps;
    };
    /** Every process of the session's user, by program, except the kiosk's own helpers. */
    const programs = () => [...new Set(nobodysProcesses().map(([, comm]) => comm))].sort();
    try {
      s.plugKeyboard();
      await takesAScan(Date.now());
      const [kiosk] = s.kioskPids();
      const windowsBefore = windows();
      assert.equal(windowsBefore.length, 1, `windows at the start: ${windowsBefore}`);
      const programsBefore = programs();

      const presses = [
        ...Array.from({ length: 12 }, (_, i) => ['-M', 'ctrl', '-M', 'alt', '-k', `F${i + 1}`, '-m', 'alt', '-m', 'ctrl']),
        ['-M', 'alt', '-k', 'Tab', '-m', 'alt'],
        ['-M', 'alt', '-k', 'F4', '-m', 'alt'],
        ['-k', 'Super_L'],
        ['-M', 'logo', '-k', 'Return', '-m', 'logo'],
        ...['n', 'o', 'p', 't', 'w', 'q'].map((k) => ['-M', 'ctrl', '-k', k, '-m', 'ctrl']),
        ['-k', 'F11'],
        ['-k', 'F12'],
        ['-k', 'Menu'],
        ['-M', 'shift', '-k', 'F10', '-m', 'shift'],
        ['-k', 'Escape'],
      ];
      for (const keys of presses) {
        s.run('wtype', keys);
        await sleep(150);
      }
      await sleep(2000);  // what a key opens, opens by now
      assert.deepEqual(windows(), windowsBefore, 'another window appeared');
      assert.deepEqual(programs(), programsBefore, 'another program runs in the session');
      assert.deepEqual(s.kioskPids(), [kiosk], 'the kiosk was closed or started again');
      await takesAScan(Date.now());

      // The web process dies: the same kiosk takes scans again within seconds.
      const web = nobodysProcesses().filter(([, comm]) => comm === 'WebKitWebProces').map(([pid]) => pid);
      assert.equal(web.length, 1, `web processes: ${web}`);
      const killed = Date.now();
      process.kill(Number(web[0]), 'SIGKILL');
      // Seconds, not the day: about 3 s on a quiet machine (how long is the benchmarks' business;
      // the bound here only tells a reload from a counter that never comes back).
      const took = await takesAScan(killed, 30000);
      t.diagnostic(`a scan taken ${took} ms after the web process was killed`);
      assert.deepEqual(s.kioskPids(), [kiosk]);
      assert.match(readFileSync(join(s.home, '.local/state/com.kelvora.kiosk/panic.log'), 'utf8'), /the web process crashed/);
    } catch (e) {
      e.message += `\n--- session ---\n${s.output()}`;
      throw e;
    } finally {
      await s.stop();
    }
  });
});

describe('setting up a counter PC', () => {
  test('the setup script takes only an account of its own making and opens the provisioning folder to all', { skip: !isRoot && 'needs root' }, (t) => {
    // Throwaway accounts on this machine, removed at the end with what the script wrote for them.
    const setup = join(SCRATCH, 'usr/sbin/kelvora-kiosk-setup-session');
    const keyrings = '/etc/kelvora-kiosk';
    const fleet = '/etc/xdg/com.kelvora.kiosk';
    const hadKeyrings = existsSync(keyrings);
    const fleetBefore = existsSync(fleet) ? statSync(fleet) : null;
    const accounts = [];
    const account = (tag) => {
      const name = `kvk${process.pid}${tag}`;
      accounts.push(name);
      return name;
    };
    const useradd = (name, ...options) => execFileSync('useradd', [...options, name], { stdio: 'pipe' });
    const kiosk = ['--shell', '/usr/sbin/nologin', '--comment', 'Kelvora Kiosk counter'];
    // As an administrator's shell may have it: the folder must not inherit the umask.
    const setUp = (name) =>
      spawnSync('sh', ['-c', 'umask 077 && exec "$0" --no-enable "$1"', setup, name], { encoding: 'utf8' });
    const passwd = (name) => spawnSync('getent', ['passwd', name], { encoding: 'utf8' }).stdout;

    const refused = [
      { what: 'a person', make: (u) => useradd(u, '--shell', '/bin/bash', '--comment', 'Alice'), reason: /not created by kelvora-kiosk-setup-session/ },
      { what: 'a look-alike with a login shell', make: (u) => useradd(u, '--shell', '/bin/sh', '--comment', 'Kelvora Kiosk counter'), reason: /login shell '\/bin\/sh'/ },
      { what: 'a look-alike among the administrators (sudo)', make: (u) => useradd(u, ...kiosk, '--groups', 'sudo'), reason: /group 'sudo'/ },
      { what: 'a look-alike reading the logs (adm)', make: (u) => useradd(u, ...kiosk, '--groups', 'adm'), reason: /group 'adm'/ },
      { what: 'a look-alike with a password', make: (u) => useradd(u, ...kiosk, '--password', '$y$j9T$salt$hash'), reason: /has a password/ },
      { what: 'a look-alike with an empty password', make: (u) => useradd(u, ...kiosk, '--password', ''), reason: /has a password/ },
      { what: 'a system account', make: (u) => useradd(u, ...kiosk, '--system'), reason: /system account \(uid \d+\)/ },
      { what: 'nobody', name: 'nobody', reason: /system account \(uid 65534\)/ },
    ];
    try {
      for (const [i, c] of refused.entries()) {
        const name = c.name ?? account(`r${i}`);
        c.make?.(name);
        const before = passwd(name);
        const run = setUp(name);
        assert.equal(run.status, 1, `${c.what}: ${run.stdout}${run.stderr}`);
        assert.match(run.stderr, c.reason, c.what);
        assert.match(run.stderr, new RegExp(`refusing the existing account '${name}'`), c.what);
        assert.equal(passwd(name), before, `${c.what}: the account was changed`);
        assert.ok(!existsSync(join(keyrings, 'keyring', name)), `${c.what}: a keyring password was made`);
      }

      // A new name: the script makes the account, then takes it again at every later run.
      const name = account('k');
      for (const round of ['first', 'again']) {
        const run = setUp(name);
        assert.equal(run.status, 0, `${round}: ${run.stdout}${run.stderr}`);
        const [, , uid, , gecos, , shell] = passwd(name).trim().split(':');
        assert.ok(Number(uid) >= 1000 && Number(uid) <= 60000, `uid ${uid}`);
        assert.deepEqual([gecos, shell], ['Kelvora Kiosk counter', '/usr/sbin/nologin']);
        const secret = statSync(join(keyrings, 'keyring', name));
        assert.equal(secret.mode & 0o777, 0o600);
        assert.equal(secret.uid, 0);
        // The folder of the fleet file: root's, open to the kiosk user; one that an earlier run
        // left to root alone is opened again.
        const folder = statSync(fleet);
        assert.deepEqual([folder.mode & 0o7777, folder.uid, folder.gid], [0o755, 0, 0], `${round}: ${fleet}`);
        chmodSync(fleet, 0o700);
      }
      t.diagnostic(`${refused.length} accounts refused; ${name} created and taken again`);
    } finally {
      for (const name of accounts) {
        spawnSync('userdel', ['--remove', name], { stdio: 'ignore' });
        rmSync(join(keyrings, 'keyring', name), { force: true });
      }
      if (!hadKeyrings) rmSync(keyrings, { recursive: true, force: true });
      if (!fleetBefore) {
        try {
          rmdirSync(fleet);
        } catch {}
      } else {
        chmodSync(fleet, fleetBefore.mode & 0o7777);
        chownSync(fleet, fleetBefore.uid, fleetBefore.gid);
      }
    }
  });
});
