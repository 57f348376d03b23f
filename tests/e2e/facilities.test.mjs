// The page's facilities through the real window: HTTP to a loopback server, SQL in the
// per-user application folder, and the main window's kiosk operations under a window manager.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchKiosk, makeProfile } from './lib/kiosk.mjs';
import { startWindowManager, until } from './lib/services.mjs';

/** A loopback inventory server stand-in that records what reached it. */
async function loopbackServer() {
  const seen = [];
  let holdSlow;
  const slowArrived = new Promise((resolve) => (holdSlow = resolve));
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      seen.push({ method: req.method, url: req.url, authorization: req.headers.authorization, body });
      if (req.url.startsWith('/renters')) {
        res.writeHead(200, { 'Content-Type': 'application/json', 'X-Total': '1' });
        res.end(JSON.stringify({ data: [{ id: 7, name: 'Léa' }] }));
      } else if (req.url === '/kiosk/scan') {
        res.writeHead(404, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify({ message: 'Code inconnu' }));
      } else if (req.url === '/slow') {
        holdSlow(); // never answered: only a cancel ends it
      } else {
        res.writeHead(500);
        res.end('unexpected');
      }
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return {
    seen,
    slowArrived,
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => {
      server.closeAllConnections();
      server.close();
    },
  };
}

describe('facilities in the real window', () => {
  let profile;
  let wm;
  let server;
  let kiosk;

  before(async () => {
    profile = makeProfile('facilities');
    wm = await startWindowManager();
    server = await loopbackServer();
    kiosk = await launchKiosk(profile);
  });
  after(async () => {
    await kiosk?.close();
    server?.close();
    await wm?.stop();
    profile?.remove();
  });

  test('http.fetch reaches a loopback server and passes every answer through', async () => {
    const s = kiosk.session;
    const ok = await s.invoke('http.fetch', {
      requestId: 'e2e-1',
      method: 'GET',
      url: `${server.origin}/renters?per_page=1`,
      headers: { Accept: 'application/json, text/plain, */*', Authorization: 'Bearer kv_test' },
    });
    assert.equal(ok.ok, true, JSON.stringify(ok));
    assert.equal(ok.value.status, 200);
    assert.equal(ok.value.statusText, 'OK');
    assert.equal(ok.value.headers['content-type'], 'application/json');
    assert.equal(ok.value.headers['x-total'], '1');
    assert.deepEqual(JSON.parse(ok.value.body), { data: [{ id: 7, name: 'Léa' }] });
    assert.equal(server.seen.at(-1).authorization, 'Bearer kv_test');

    const notFound = await s.invoke('http.fetch', {
      requestId: 'e2e-2',
      method: 'POST',
      url: `${server.origin}/kiosk/scan`,
      headers: { 'Content-Type': 'application/json' },
      body: '{"code":"QXV:1:i:x"}',
    });
    assert.equal(notFound.value.status, 404);
    assert.deepEqual(JSON.parse(notFound.value.body), { message: 'Code inconnu' });
    assert.deepEqual(server.seen.at(-1), {
      method: 'POST',
      url: '/kiosk/scan',
      authorization: undefined,
      body: '{"code":"QXV:1:i:x"}',
    });

    assert.deepEqual(
      await s.invoke('http.fetch', { requestId: 'e2e-3', method: 'GET', url: 'file:///etc/passwd', headers: {} }),
      { ok: false, error: 'URL not allowed by the HTTP allow-list: file:///etc/passwd', type: 'string' },
    );
  });

  test('a request cancelled by its id answers as cancelled', async () => {
    const s = kiosk.session;
    await s.execute(
      `window.__slow = window.kelvora.invoke('http.fetch', arguments[0]).then(
         (value) => ({ ok: true, value }), (error) => ({ ok: false, error }));`,
      { requestId: 'e2e-slow', method: 'GET', url: `${server.origin}/slow`, headers: {} },
    );
    await server.slowArrived;
    assert.deepEqual(await s.invoke('http.cancel', { requestId: 'e2e-slow' }), { ok: true, value: null });
    const outcome = await s.executeAsync('const done = arguments[0]; window.__slow.then(done);');
    assert.deepEqual(outcome, { ok: false, error: 'cancelled' });
  });

  test('sql statements reach a database in the per-user folder', async () => {
    const s = kiosk.session;
    // A database of its own: the UI's offline queue owns offline_queue.db in the same folder.
    const db = 'sqlite:e2e_probe.db';
    assert.deepEqual(await s.invoke('sql.load', { db }), { ok: true, value: db });
    const run = (query, values = []) => s.invoke('sql.execute', { db, query, values });
    assert.equal(
      (await run('CREATE TABLE IF NOT EXISTS probe_rows (id TEXT PRIMARY KEY, url TEXT NOT NULL, data TEXT, timestamp INTEGER NOT NULL)')).ok,
      true,
    );
    assert.deepEqual(await run('INSERT INTO probe_rows (id, url, data, timestamp) VALUES ($1, $2, $3, $4)', ['r-1', '/kiosk/movements', null, 1765900000001]), {
      ok: true,
      value: { rowsAffected: 1, lastInsertId: 1 },
    });
    assert.deepEqual(await s.invoke('sql.select', { db, query: 'SELECT * FROM probe_rows WHERE id = $1', values: ['r-1'] }), {
      ok: true,
      value: [{ id: 'r-1', url: '/kiosk/movements', timestamp: 1765900000001 }],
    });
    assert.ok(existsSync(join(profile.appData, 'e2e_probe.db')));
    assert.deepEqual(await s.invoke('sql.load', { db: 'sqlite:../escape.db' }), {
      ok: false,
      error: 'invalid database name "../escape.db": expected a plain file name in the application folder',
      type: 'string',
    });
    assert.deepEqual(await s.invoke('sql.close', { db }), { ok: true, value: null });
  });

  test('kiosk mode on and off changes the window', async () => {
    const s = kiosk.session;
    const view = () => s.execute('return { w: innerWidth, h: innerHeight, sw: screen.width, sh: screen.height }');
    const isFullscreen = async () => (await s.invoke('window.is_fullscreen', {})).value;
    assert.deepEqual(await s.invoke('window.is_decorated', {}), { ok: true, value: true });
    assert.equal(await isFullscreen(), false);
    const before = await view();
    assert.deepEqual([before.w, before.h], [1280, 800]);

    // On: decorations off, then full screen (the order the layout uses).
    assert.deepEqual(await s.invoke('window.set_decorations', { decorated: false }), { ok: true, value: null });
    assert.deepEqual(await s.invoke('window.set_fullscreen', { fullscreen: true }), { ok: true, value: null });
    await s.waitFor('return innerWidth === screen.width && innerHeight === screen.height', 30000);
    await until(isFullscreen, 'window.is_fullscreen to answer true');
    assert.deepEqual(await s.invoke('window.is_decorated', {}), { ok: true, value: false });

    // Off again.
    assert.deepEqual(await s.invoke('window.set_decorations', { decorated: true }), { ok: true, value: null });
    assert.deepEqual(await s.invoke('window.set_fullscreen', { fullscreen: false }), { ok: true, value: null });
    await s.waitFor('return innerWidth === 1280 && innerHeight === 800', 30000);
    await until(async () => !(await isFullscreen()), 'window.is_fullscreen to answer false');
    assert.deepEqual(await s.invoke('window.is_decorated', {}), { ok: true, value: true });

    // Closing is not the page's to do.
    assert.deepEqual(await s.invoke('window.close', {}), { ok: false, error: 'window.close is not permitted', type: 'string' });
    assert.equal(await s.execute('return document.title'), 'Kelvora Kiosk');
  });
});
