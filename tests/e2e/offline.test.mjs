// The offline queue in the real window against the demo inventory server: a write queued while
// the server drops every connection survives a restart of the kiosk and is then replayed, once,
// even though the server's first answer to it is lost. Needs a display (Xvfb); the kiosk gets a
// session bus and a keyring of its own for its token.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startDemoServer, writeProvisioning } from './lib/demoServer.mjs';
import { launchKiosk, makeProfile } from './lib/kiosk.mjs';
import { startKeyring, until } from './lib/services.mjs';

describe('offline queue in the real window', () => {
  const token = `e2e-offline-${process.pid}`;
  let profile;
  let keyring;
  let server;
  const requestLog = () => server.log();

  before(async () => {
    profile = makeProfile('offline');
    server = await startDemoServer(profile.root, token);
    writeProvisioning(profile, server);
    keyring = await startKeyring(profile);
  });
  after(async () => {
    await server?.stop();
    await keyring?.stop();
    profile?.remove();
  });

  const status = (kiosk) => kiosk.session.execute('return document.querySelector("[data-status]")?.dataset.status ?? null');
  const stats = (kiosk) =>
    kiosk.session.executeAsync('const done = arguments[0]; window.__kelvoraOfflineQueue.getStats().then(done, (e) => done(String(e)));');
  const queueRows = async (kiosk) => {
    await kiosk.session.invoke('sql.load', { db: 'sqlite:offline_queue.db' });
    const answer = await kiosk.session.invoke('sql.select', {
      db: 'sqlite:offline_queue.db',
      query: 'SELECT id, status, retry_count FROM request_queue',
      values: [],
    });
    assert.equal(answer.ok, true, JSON.stringify(answer));
    return answer.value;
  };

  test('a write queued while the server drops connections survives a restart and is applied once', async () => {
    const note = `offline e2e ${process.pid}`;
    const movement = { kind: 'consumption', renter_id: 6, note, lines: [{ item_id: 103, quantity: 1 }] };

    // Every request is dropped without an answer: the probe finds the server unreachable.
    await server.admin('POST', '/faults', { path_prefix: '/', drop: true });
    let kiosk = await launchKiosk(profile, { env: keyring.env });
    let id;
    try {
      await until(async () => (await status(kiosk)) === 'offline', 'the indicator to show offline');
      const queued = await kiosk.session.executeAsync(
        `const [request, done] = arguments;
         window.__kelvoraOfflineQueue.enqueue(request).then((id) => done({ id }), (e) => done({ error: String(e) }));`,
        { url: '/kiosk/movements', method: 'POST', data: movement, headers: {}, retryCount: 0, maxRetries: 3, status: 'pending' },
      );
      assert.ok(queued.id, JSON.stringify(queued));
      id = queued.id;
      assert.deepEqual(await stats(kiosk), { pending: 1, failed: 0, conflicts: 0, total: 1 });
      assert.deepEqual(await queueRows(kiosk), [{ id, status: 'pending', retry_count: 0 }]);
    } finally {
      await kiosk.close();
    }
    const before = (await requestLog()).filter((e) => e.path.startsWith('/kiosk/movements'));
    assert.deepEqual(before, [], 'nothing was sent while the server was unreachable');

    // Back up, but the first answer to the write is lost after it has been committed.
    await server.admin('DELETE', '/faults');
    await server.admin('POST', '/faults', { method: 'POST', path_prefix: '/kiosk/movements', commit_then_drop: true, count: 1 });
    kiosk = await launchKiosk(profile, { env: keyring.env });
    try {
      await until(async () => (await stats(kiosk))?.total === 0, 'the queued write to be replayed');
      assert.equal(await status(kiosk), 'online');
      assert.deepEqual(await queueRows(kiosk), []);
    } finally {
      await kiosk.close();
    }

    const posts = (await requestLog()).filter((e) => e.method === 'POST' && e.path === '/kiosk/movements');
    assert.deepEqual(
      posts.map(({ idempotency_key, fault, replayed }) => ({ idempotency_key, fault, replayed })),
      [
        { idempotency_key: id, fault: 'commit_then_drop', replayed: false },
        { idempotency_key: id, fault: null, replayed: true },
      ],
    );
    const movements = (await server.movements()).filter((m) => m.note === note);
    assert.equal(movements.length, 1, JSON.stringify(movements));
  });
});
