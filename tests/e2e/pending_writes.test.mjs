// What the screen shows of writes that wait in the offline queue, against the demo server's
// faults: a lend queued through dropped connections is counted, listed as waiting in the open
// rentals and shown stuck once it has waited too long; once the server takes it, it lands once
// and is listed as a normal rental at once. A return that waits cannot be started a second time,
// and a queue held up by a server answering 500 for a minute drains by itself once the server
// heals. The server's state and request log are the proof. Needs a display (Xvfb).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { counter, dismissSuccess, fillCart, queueStats, renterSearchHasFocus, selectedRenterIs } from './lib/counter.mjs';
import { clickButton, waitForPage, waitForText } from './lib/page.mjs';
import { scan } from './lib/scanner.mjs';
import { until } from './lib/services.mjs';

const LEA = { id: 6, name: 'Léa Rochat', label: 'QXV:1:c:30000000-0000-4000-8000-000000000006' };
const TALKIE = { id: 102, name: 'Talkie festival', label: 'QXV:1:i:10000000-0000-4000-8000-000000000102' };
const JOURNEY = { timeout: 240000 };

const talkieRentalsOfLea = async (server) =>
  (await server.movements()).filter((m) => m.kind === 'rental' && m.renter_id === LEA.id && m.lines.some((l) => l.item_id === TALKIE.id));

/** The open-rentals column: waiting lends and listed rentals, as their texts. */
const OPEN_RENTALS = `
  const fold = (s) => (s ?? '').replace(/\\s+/g, ' ').trim();
  return {
    waiting: [...document.querySelectorAll('[data-pending-lend]')].map((e) => fold(e.textContent)),
    listed: [...document.querySelectorAll('[data-rental-id]')].map((e) => ({ id: Number(e.dataset.rentalId), text: fold(e.textContent) })),
  };`;

async function queueIsEmpty(session, timeoutMs) {
  await until(async () => (await queueStats(session))?.total === 0, 'the queue to be empty', timeoutMs);
}

describe('a lend queued through dropped connections', () => {
  const c = counter('pending-lend');

  test('is counted, listed as waiting, shown stuck, then lands once and is listed as a rental at once', JOURNEY, async () => {
    const { session, server } = c;
    // The real threshold is ten minutes.
    await session.execute('window.__kelvoraOfflineQueue.setStuckAfterMs(8000);');
    const before = (await talkieRentalsOfLea(server)).length;
    await server.admin('POST', '/faults', { method: 'POST', path_prefix: '/kiosk/movements', drop: true });

    await fillCart(session, LEA, [TALKIE]);
    await clickButton(session, "✓ VALIDER L'EMPRUNT");
    await waitForText(session, 'Emprunt validé (hors ligne) !', 60000);
    await dismissSuccess(session);

    await waitForText(session, '1 en attente', 30000);
    const shown = await session.execute(OPEN_RENTALS);
    assert.equal(shown.waiting.length, 1, JSON.stringify(shown));
    assert.match(shown.waiting[0], /Léa Rochat.*Talkie festival ×1.*En attente d'envoi/);
    assert.equal((await talkieRentalsOfLea(server)).length, before, 'nothing reached the server');

    await waitForText(session, 'Envoi bloqué', 30000);
    await clickButton(session, '1 en attente');
    await waitForText(session, 'Envois en attente');
    await waitForText(session, 'Bloqué depuis');
    await waitForText(session, 'Emprunt — Pour Léa Rochat');
    await session.execute('document.activeElement?.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));');
    await waitForPage(session, 'return !document.querySelector("[role=dialog]");', 'the pending panel to close');

    await server.admin('DELETE', '/faults');
    // Nothing pressed: the queue drains by itself, and the lend is listed once the server took it.
    await until(async () => (await talkieRentalsOfLea(server)).length === before + 1, 'the lend to reach the server', 90000);
    const landed = Date.now();
    const rental = (await talkieRentalsOfLea(server)).at(-1);
    await waitForPage(
      session,
      `const shown = (() => { ${OPEN_RENTALS} })();
       return shown.waiting.length === 0 && shown.listed.some((r) => r.id === arguments[0]);`,
      'the lend listed as a rental',
      10000,
      rental.id,
    );
    const listedAfterMs = Date.now() - landed;
    assert.ok(listedAfterMs <= 2500, `listed ${listedAfterMs} ms after the server took it`);
    await queueIsEmpty(session, 15000);
    await waitForPage(session, 'return !document.body.innerText.includes("Envoi bloqué") && !document.querySelector("[data-pending-count]");', 'the indicator to clear');

    const applied = (await server.log()).filter((e) => e.method === 'POST' && e.path === '/kiosk/movements' && e.handled_status === 201 && !e.replayed);
    assert.equal(applied.length, 1, JSON.stringify(applied));
    assert.equal((await talkieRentalsOfLea(server)).length, before + 1);
  });
});

describe('a return waiting in the queue', () => {
  const c = counter('pending-return');

  test('cannot be started twice, and drains by itself after a minute of 500s', JOURNEY, async () => {
    const { session, server } = c;
    const rental = await server.api('POST', '/kiosk/movements', {
      kind: 'rental',
      renter_id: LEA.id,
      status: 'ongoing',
      lines: [{ item_id: TALKIE.id, quantity: 1 }],
    });
    const returnPath = `/kiosk/movements/${rental.uuid ?? rental.id}/return-lines`;
    await server.admin('POST', '/faults', { method: 'POST', path_prefix: '/kiosk/movements/', drop: true });

    await renterSearchHasFocus(session);
    scan(LEA.label);
    await selectedRenterIs(session, LEA.name);
    await clickButton(session, 'Retour');
    await waitForPage(session, 'return !!document.querySelector(`li[aria-label="${arguments[0]}"]`);', 'the return editor', 15000, TALKIE.name);
    await clickButton(session, '✓ VALIDER LE RETOUR');
    await waitForText(session, 'Retour validé (hors ligne) !', 60000);
    await dismissSuccess(session);
    await waitForText(session, '1 en attente', 30000);

    // The open rental says its return waits; picking it shows that instead of a second editor.
    await waitForPage(session, 'return !!document.querySelector(`[data-rental-id="${arguments[0]}"][data-return-pending]`);', 'the rental marked', 15000, rental.id);
    await session.execute('document.querySelector(`[data-rental-id="${arguments[0]}"]`).click();', rental.id);
    await waitForPage(session, 'return !!document.querySelector("[data-testid=return-pending]");', 'the return-pending note');
    assert.equal(await session.execute('return [...document.querySelectorAll("button")].some((b) => b.textContent.includes("VALIDER LE RETOUR"));'), false);
    // Scanning the volunteer again leads to the same note, never to the editor.
    await clickButton(session, '← Annuler');
    await clickButton(session, 'Changer');
    await renterSearchHasFocus(session);
    scan(LEA.label);
    await selectedRenterIs(session, LEA.name);
    await waitForPage(session, 'return !!document.querySelector("[data-testid=return-pending]");', 'the return-pending note after a new scan');

    // The server answers 500 for a minute: the return keeps its place, no conflict is made.
    await server.admin('DELETE', '/faults');
    await server.admin('POST', '/faults', { method: 'POST', path_prefix: '/kiosk/movements/', status: 500, message: 'Base de données indisponible' });
    const faultFrom = Date.now();
    await until(async () => (await server.log()).some((e) => e.path === returnPath && e.status === 500), 'a replay answered 500', 30000);
    await new Promise((resolve) => setTimeout(resolve, Math.max(0, 60000 - (Date.now() - faultFrom))));
    assert.deepEqual(await queueStats(session), { pending: 1, failed: 0, conflicts: 0, total: 1 });
    await server.admin('DELETE', '/faults');

    await queueIsEmpty(session, 90000);
    const line = (await server.movements()).find((m) => m.id === rental.id).lines.find((l) => l.item_id === TALKIE.id);
    assert.equal(line.returned_quantity, 1, JSON.stringify(line));
    const applied = (await server.log()).filter((e) => e.path === returnPath && e.handled_status >= 200 && e.handled_status < 300 && !e.replayed);
    assert.equal(applied.length, 1, JSON.stringify(applied));
  });
});
