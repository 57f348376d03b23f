// A small W3C WebDriver client for driving the real kiosk window through WebKitWebDriver.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function call(base, method, path, body) {
  const res = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    throw new Error(`WebDriver ${method} ${path}: HTTP ${res.status}: ${text}`);
  }
  if (!res.ok) {
    const v = json.value || {};
    const err = new Error(`WebDriver ${method} ${path}: ${v.error}: ${v.message}`);
    err.webdriver = v;
    throw err;
  }
  return json.value;
}

/** Starts WebKitWebDriver with `env` (the kiosk inherits it) and waits until it is ready. */
export async function startDriver(env) {
  const port = await freePort();
  const proc = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let log = '';
  proc.stdout.on('data', (d) => (log += d));
  proc.stderr.on('data', (d) => (log += d));
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 200; i++) {
    if (proc.exitCode !== null) throw new Error(`WebKitWebDriver exited: ${log}`);
    try {
      const status = await call(base, 'GET', '/status');
      if (status.ready !== false) break;
    } catch {
      // not listening yet
    }
    await sleep(50);
  }
  return {
    base,
    log: () => log,
    async stop() {
      if (proc.exitCode === null) {
        proc.kill('SIGTERM');
        await Promise.race([new Promise((r) => proc.once('exit', r)), sleep(5000)]);
        if (proc.exitCode === null) proc.kill('SIGKILL');
      }
    },
  };
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async create(driverBase, binary) {
    const value = await call(driverBase, 'POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary, args: ['--automation'] },
          timeouts: { script: 30000, pageLoad: 30000, implicit: 0 },
        },
      },
    });
    return new Session(driverBase, value.sessionId);
  }

  cmd(method, path, body) {
    return call(this.base, method, `/session/${this.id}${path}`, body);
  }

  navigate(url) {
    return this.cmd('POST', '/url', { url });
  }

  url() {
    return this.cmd('GET', '/url');
  }

  /** Runs `script` (a function body) in the page; returns its result. */
  execute(script, ...args) {
    return this.cmd('POST', '/execute/sync', { script, args });
  }

  /** Runs an async function body; the page-side `done` is the last argument. */
  executeAsync(script, ...args) {
    return this.cmd('POST', '/execute/async', { script, args });
  }

  /** Calls the bridge from the page and reports {ok, value} or {ok:false, error}. */
  invoke(name, args) {
    return this.executeAsync(
      `const [name, args, done] = arguments;
       window.kelvora.invoke(name, args).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error, type: typeof error }));`,
      name,
      args,
    );
  }

  async waitFor(predicateBody, timeoutMs = 15000, ...args) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const v = await this.execute(predicateBody, ...args).catch(() => false);
      if (v) return v;
      if (Date.now() > end) throw new Error(`timed out waiting for: ${predicateBody}`);
      await sleep(100);
    }
  }

  async quit() {
    await this.cmd('DELETE', '').catch(() => undefined);
  }
}
