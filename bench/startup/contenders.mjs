// The two contenders of the start-up benchmark, started as a user starts them, and what is read
// from them: the probe's events, whole-tree PSS, and scanner bursts typed into their window.
import { execFileSync, spawn } from 'node:child_process';
import { createServer, request } from 'node:http';
import { existsSync, mkdirSync, readFileSync, statSync } from 'node:fs';
import { extname, join } from 'node:path';
import { CHROMIUM_ARGS } from '../../ui/browser-tests/lib/harness.mjs';

// The kiosk's own response headers for its pages (host/src/core/app_identity.h, assets.cpp).
const CSP =
  "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' data: asset: https:; font-src 'self' data:; connect-src 'self' https: http:";
const MIME = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.svg': 'image/svg+xml' };
/** Where the page served to Chromium reaches the demo server (a same-origin pass-through). */
const API_PREFIX = '/__demo';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Collects probe events ("name value") from any source and lets callers wait for them. */
export class ProbeEvents {
  constructor() {
    this.events = [];
    this.waiters = [];
  }
  push(name, value) {
    this.events.push({ name, value: Number(value) });
    this.waiters = this.waiters.filter((w) => !w.try());
  }
  /** Resolves with the value of the next `name` event after index `from`, or null after `timeoutMs`. */
  next(name, from, timeoutMs) {
    return new Promise((resolve) => {
      const w = {
        try: () => {
          const e = this.events.slice(from).find((x) => x.name === name);
          if (e) {
            clearTimeout(w.timer);
            resolve(e.value);
          }
          return Boolean(e);
        },
      };
      if (w.try()) return;
      w.timer = setTimeout(() => {
        this.waiters = this.waiters.filter((x) => x !== w);
        resolve(null);
      }, timeoutMs);
      this.waiters.push(w);
    });
  }
}

/**
 * Serves the built page to Chromium on loopback with the kiosk's CSP and history fallback,
 * passes `/__demo/*` through to the demo server (the server sends no CORS headers), takes the
 * probe's POSTs, and adds `seed(apiBaseUrl)` (an inline script) to index.html: the configuration
 * the kiosk gets from its provisioning file.
 */
export async function servePage(pageDir, demoOrigin, seed) {
  let events = null;
  let index = '';
  const demo = new URL(demoOrigin);
  const server = createServer((req, res) => {
    if (req.url.startsWith('/__bench/')) {
      const [, , name, value] = req.url.split('/');
      events?.push(name, value);
      res.end();
      return;
    }
    if (req.url.startsWith(`${API_PREFIX}/`)) {
      const upstream = request(
        { host: demo.hostname, port: demo.port, method: req.method, path: req.url.slice(API_PREFIX.length), headers: req.headers },
        (answer) => {
          res.writeHead(answer.statusCode, answer.headers);
          answer.pipe(res);
        },
      );
      upstream.on('error', () => res.destroy());
      req.pipe(upstream);
      return;
    }
    let p = join(pageDir, decodeURIComponent(new URL(req.url, 'http://x').pathname));
    const isFile = p.startsWith(pageDir) && existsSync(p) && !statSync(p).isDirectory();
    const body = isFile && !p.endsWith('/index.html') ? readFileSync(p) : index;
    if (!isFile) p = 'index.html';
    res.writeHead(200, {
      'Content-Type': MIME[extname(p)] || 'application/octet-stream',
      'Content-Security-Policy': CSP,
      'X-Content-Type-Options': 'nosniff',
      'Cache-Control': 'no-cache',
    });
    res.end(body);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const origin = `http://127.0.0.1:${server.address().port}`;
  index = readFileSync(join(pageDir, 'index.html'), 'utf8').replace('<head>', `<head>${seed(origin + API_PREFIX)}`);
  return {
    url: `${origin}/`,
    apiBaseUrl: origin + API_PREFIX,
    /** Where the next probe POSTs go. */
    listen(target) {
      events = target;
    },
    close: () => new Promise((r) => server.close(r)),
  };
}

function children(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

// The kernel's clock ticks per second for /proc/<pid>/stat (USER_HZ): 100 on Linux.
const CLOCK_TICKS = 100;

/** PSS of `pid` and all its descendants and its anonymous part, in MB, in all and by process name. */
export function treePss(pid) {
  const byName = {};
  const anonByName = {};
  let total = 0;
  let anonTotal = 0;
  const stack = [pid];
  while (stack.length) {
    const p = stack.pop();
    try {
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      const m = /^Pss:\s+(\d+) kB/m.exec(rollup);
      const anon = Number(/^Pss_Anon:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
      const name = readFileSync(`/proc/${p}/comm`, 'utf8').trim();
      if (m) {
        total += Number(m[1]);
        anonTotal += anon;
        byName[name] = (byName[name] || 0) + Number(m[1]) / 1024;
        anonByName[name] = (anonByName[name] || 0) + anon / 1024;
      }
    } catch {
      // the process ended meanwhile
    }
    stack.push(...children(p));
  }
  for (const named of [byName, anonByName]) for (const k of Object.keys(named)) named[k] = Math.round(named[k] * 10) / 10;
  return { mb: total / 1024, byName, anonMb: anonTotal / 1024, anonByName };
}

/** CPU time (user and system) of `pid` and all its descendants, in ms, by process name. */
export function treeCpuMs(pid) {
  const byName = {};
  const stack = [pid];
  while (stack.length) {
    const p = stack.pop();
    try {
      const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
      // Fields after the command name (which may hold spaces): utime and stime are the 12th and 13th.
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const name = readFileSync(`/proc/${p}/comm`, 'utf8').trim();
      byName[name] = (byName[name] || 0) + ((Number(fields[11]) + Number(fields[12])) * 1000) / CLOCK_TICKS;
    } catch {
      // the process ended meanwhile
    }
    stack.push(...children(p));
  }
  return byName;
}

/**
 * Starts `cmd` in a process group of its own and feeds "BENCH <name> <value>" lines of its
 * output to `events`. `stop()` ends the whole group.
 */
export function launch(cmd, args, env, events) {
  const proc = spawn(cmd, args, { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  let tail = '';
  const onData = (d) => {
    tail += d;
    const lines = tail.split('\n');
    tail = lines.pop();
    for (const line of lines) {
      const m = /BENCH (\S+) (\S+)/.exec(line);
      if (m) events.push(m[1], m[2]);
    }
  };
  proc.stdout.on('data', onData);
  proc.stderr.on('data', onData);
  const exited = new Promise((r) => proc.once('exit', r));
  return {
    pid: proc.pid,
    get running() {
      return proc.exitCode === null && proc.signalCode === null;
    },
    async stop() {
      try {
        process.kill(-proc.pid, 'SIGTERM');
      } catch {
        return;
      }
      await Promise.race([exited, sleep(3000)]);
      try {
        process.kill(-proc.pid, 'SIGKILL');
      } catch {
        // already gone
      }
    },
  };
}

/** The Chromium command line: app mode, a fresh profile, the switches the browser tests use. */
export function chromiumArgs(url, profileDir) {
  mkdirSync(profileDir, { recursive: true });
  return [
    `--app=${url}`,
    `--user-data-dir=${profileDir}`,
    ...CHROMIUM_ARGS,
    '--password-store=basic',
    '--window-size=1280,800',
  ];
}

const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();

/** Gives the keyboard focus to the visible window titled like the page (both contenders). */
export function focusWindow(title) {
  const [id] = xdotool('search', '--sync', '--onlyvisible', '--name', `^${title}$`).split('\n');
  xdotool('windowfocus', '--sync', id);
}

/** A scanner burst through the X server: the code and Return in one call, at scanner pace. */
export function typeScan(code) {
  xdotool('type', '--delay', '8', `${code}\r`);
}
