// What the counter was told is done is never lost nor applied twice, checked against the demo
// server's own state and request log: a checkout queued through a long outage is applied once
// when the server is back, and a queued checkout the server refuses stays visible as a conflict
// with the server's reason. Needs a display (Xvfb).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { counter, fillCart, posts } from './lib/counter.mjs';
import { clickButton, waitForPage, waitForText } from './lib/page.mjs';
import { until } from './lib/services.mjs';

const LEA = { id: 6, name: 'Léa Rochat', label: 'QXV:1:c:30000000-0000-4000-8000-000000000006' };
const CAISSE = { id: 101, name: 'Caisse magasin', label: 'QXV:1:i:10000000-0000-4000-8000-000000000101' };
const VALIDATE_CHECKOUT = "✓ VALIDER L'EMPRUNT";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const queueStats = (session) =>
  session.executeAsync('const done = arguments[0]; window.__kelvoraOfflineQueue.getStats().then(done, (e) => done(String(e)));');

/** Checks out Léa's box while the server drops every connection; the counter confirms it offline. */
async function checkoutDuringOutage({ session, server }) {
  await fillCart(session, LEA, [CAISSE]);
  await server.admin('POST', '/faults', { path_prefix: '/', drop: true });
  await clickButton(session, VALIDATE_CHECKOUT);
  await waitForText(session, 'Emprunt validé (hors ligne) !', 30000);
  await session.execute('document.querySelector("[role=alertdialog]")?.click();');
}

describe('a checkout queued through a 40 s outage', () => {
  const c = counter('exactly-once-outage');

  test('waits as pending without spending attempts, then is applied exactly once', { timeout: 180000 }, async () => {
    const { session, server } = c;
    await checkoutDuringOutage(c);
    // Replays run every 5 s and on each reachability probe: a 40 s outage sees several of them.
    await sleep(40000);
    assert.deepEqual(await queueStats(session), { pending: 1, failed: 0, conflicts: 0, total: 1 });

    await server.admin('DELETE', '/faults');
    await until(async () => (await queueStats(session))?.total === 0, 'the queued checkout to be replayed', 60000);

    const sent = await posts(server, '/kiosk/movements');
    const keys = new Set(sent.map((e) => e.idempotency_key));
    assert.equal(keys.size, 1, `every attempt carries the key made at the press: ${JSON.stringify(sent)}`);
    assert.equal(sent.filter((e) => e.status === 201 && !e.replayed).length, 1, JSON.stringify(sent));
    const lent = (await c.newMovements()).filter((m) => m.renter_id === LEA.id);
    assert.equal(lent.length, 1, JSON.stringify(lent));
  });
});

describe('a queued checkout the server refuses', () => {
  const c = counter('exactly-once-refused');

  test('shows one conflict with the server’s message, and nothing is recorded', { timeout: 180000 }, async () => {
    const { session, server } = c;
    await checkoutDuringOutage(c);
    const reason = 'Stock épuisé pour Caisse magasin';
    await server.admin('DELETE', '/faults');
    await server.admin('POST', '/faults', { method: 'POST', path_prefix: '/kiosk/movements', status: 422, message: reason });

    await until(async () => (await queueStats(session))?.conflicts === 1, 'the refused checkout to become a conflict', 60000);
    assert.deepEqual(await queueStats(session), { pending: 0, failed: 0, conflicts: 1, total: 1 });
    // The conflict count sits on the connection status button, which opens the conflicts dialog.
    await clickButton(session, /1 conflit/, { timeoutMs: 30000 });
    await waitForPage(
      session,
      'return [...document.querySelectorAll("[role=dialog]")].some((d) => d.textContent.includes(arguments[0]));',
      'the conflicts dialog with the server’s reason',
      15000,
      reason,
    );
    assert.deepEqual(await c.newMovements(), []);
  });
});
