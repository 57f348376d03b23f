// The counter in the real window against the demo inventory server: labels scanned by a
// keyboard-emulating scanner (xdotool) choose the volunteer and fill the cart, the validate
// buttons record checkouts and returns, and the server's own state and request log show what was
// recorded, and that each write was applied once whatever happened to its answers. Every describe
// has a new kiosk profile and a freshly seeded server. Needs a display (Xvfb).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  activeTabIs,
  cartHolds,
  counter,
  dismissSuccess,
  fillCart,
  movementShape,
  posts,
  RENTER_SEARCH,
  renterSearchHasFocus,
  selectedRenterIs,
} from './lib/counter.mjs';
import { saveScreenshot } from './lib/kiosk.mjs';
import { clickButton, waitForPage, waitForText } from './lib/page.mjs';
import { scan } from './lib/scanner.mjs';
import { until } from './lib/services.mjs';

const LEA = { id: 6, name: 'Léa Rochat', label: 'QXV:1:c:30000000-0000-4000-8000-000000000006' };
const ZOE = { id: 4, name: 'Zoé Müller-Lefèvre', label: 'QXV:1:c:30000000-0000-4000-8000-000000000004' };
const CAISSE = { id: 101, name: 'Caisse magasin', label: 'QXV:1:i:10000000-0000-4000-8000-000000000101' };
const GAFFER = { id: 103, name: 'Rouleau gaffer', label: 'QXV:1:i:10000000-0000-4000-8000-000000000103' };
const PERCEUSE = { id: 105, name: 'Perceuse Bosch', label: 'QXV:1:i:10000000-0000-4000-8000-000000000105' };
const rentalUuid = (id) => `40000000-0000-4000-8000-00000000${id}`;

const VALIDATE_CHECKOUT = "✓ VALIDER L'EMPRUNT";
const JOURNEY = { timeout: 180000 };

// Léa's cart of a box and a tape roll as the server holds it after the split: the rental as the
// kiosk sent it ("in treatment" goes out as draft), the consumption closed by the server at once.
const LENT_CAISSE = { kind: 'rental', renter_id: LEA.id, status: 'draft', lines: [{ item_id: CAISSE.id, item_variant_id: null, quantity: 1 }] };
const SPLIT_CHECKOUT = [
  LENT_CAISSE,
  { kind: 'consumption', renter_id: LEA.id, status: 'finished', lines: [{ item_id: GAFFER.id, item_variant_id: null, quantity: 1 }] },
];

describe('checkout at the counter with the scanner', () => {
  const c = counter('cockpit-checkout');

  test('a volunteer label scanned into the renter search selects the volunteer and leaves nothing in the field', JOURNEY, async () => {
    const { session } = c;
    await renterSearchHasFocus(session);
    scan(LEA.label);
    await selectedRenterIs(session, LEA.name);

    // Changing the renter brings the search field back with the text it had before the burst.
    await clickButton(session, 'Changer');
    const field = await waitForPage(
      session,
      `const f = document.querySelector('input[placeholder="' + arguments[0] + '"]');
       return f && { value: f.value, focused: document.activeElement === f };`,
      'the renter search field',
      15000,
      RENTER_SEARCH,
    );
    assert.deepEqual(field, { value: '', focused: true });
    scan(LEA.label);
    await selectedRenterIs(session, LEA.name);
  });

  test('scanned item labels fill the cart; validating records the rental and, split off, the consumption, each once', JOURNEY, async () => {
    const { session, server } = c;
    scan(CAISSE.label);
    await cartHolds(session, [CAISSE]);
    scan(GAFFER.label);
    await cartHolds(session, [CAISSE, GAFFER]);
    await waitForText(session, 'Le panier contient 1 article à rendre et 1 consommable');
    saveScreenshot('cockpit-cart.png');

    await clickButton(session, VALIDATE_CHECKOUT);
    await waitForText(session, 'Emprunt validé !');
    await waitForText(session, `Pour ${LEA.name}`);

    assert.deepEqual((await c.newMovements()).map(movementShape), SPLIT_CHECKOUT);
    const sent = await posts(server, '/kiosk/movements');
    assert.deepEqual(
      sent.map(({ status, replayed }) => ({ status, replayed })),
      [{ status: 201, replayed: false }, { status: 201, replayed: false }],
    );
    const [rentalKey, consumptionKey] = sent.map((e) => e.idempotency_key);
    assert.ok(rentalKey && consumptionKey && rentalKey !== consumptionKey, JSON.stringify(sent));
  });
});

describe('a lost acknowledgement during a split checkout', () => {
  const c = counter('cockpit-lost-ack');

  test('the second movement committed without an answer is sent again with its key and replayed: two movements in all', JOURNEY, async () => {
    const { session, server } = c;
    await fillCart(session, LEA, [CAISSE, GAFFER]);
    // Rules apply in the order added: the first lets the rental through (a 1 ms wait), the
    // second commits the consumption and closes the connection without answering.
    await server.admin('POST', '/faults', { method: 'POST', path_prefix: '/kiosk/movements', delay_ms: 1, count: 1 });
    await server.admin('POST', '/faults', { method: 'POST', path_prefix: '/kiosk/movements', commit_then_drop: true, count: 1 });

    await clickButton(session, VALIDATE_CHECKOUT);
    await waitForText(session, 'Emprunt validé !', 30000);
    assert.deepEqual(await server.admin('GET', '/faults').then((r) => r.data), [], 'both fault rules were used');

    const sent = (await posts(server, '/kiosk/movements')).map(({ idempotency_key, status, fault, replayed }) => ({
      idempotency_key,
      status,
      fault,
      replayed,
    }));
    const [rental, consumption] = [sent[0]?.idempotency_key, sent[1]?.idempotency_key];
    assert.ok(rental && consumption && rental !== consumption, JSON.stringify(sent));
    // The accepted rental is not sent again; the consumption's retry carries its first key.
    assert.deepEqual(sent, [
      { idempotency_key: rental, status: 201, fault: 'delay', replayed: false },
      { idempotency_key: consumption, status: 0, fault: 'commit_then_drop', replayed: false },
      { idempotency_key: consumption, status: 201, fault: null, replayed: true },
    ]);
    assert.deepEqual((await c.newMovements()).map(movementShape), SPLIT_CHECKOUT);
  });
});

describe('a checkout while the server is unreachable', () => {
  const c = counter('cockpit-offline');

  const queueRows = async (session) => {
    await session.invoke('sql.load', { db: 'sqlite:offline_queue.db' });
    const answer = await session.invoke('sql.select', {
      db: 'sqlite:offline_queue.db',
      query: 'SELECT url, method, data, headers FROM request_queue',
      values: [],
    });
    assert.equal(answer.ok, true, JSON.stringify(answer));
    return answer.value.map((row) => ({ ...row, data: JSON.parse(row.data), headers: JSON.parse(row.headers) }));
  };
  const queueTotal = (session) =>
    session.executeAsync('const done = arguments[0]; window.__kelvoraOfflineQueue.getStats().then((s) => done(s.total), (e) => done(String(e)));');

  test('is queued with the key of its attempts, and applied once when the server is back', JOURNEY, async () => {
    const { session, server } = c;
    await fillCart(session, LEA, [CAISSE]);
    await server.admin('POST', '/faults', { path_prefix: '/', drop: true });

    await clickButton(session, VALIDATE_CHECKOUT);
    await waitForText(session, 'Emprunt validé (hors ligne) !', 30000);
    const queued = await queueRows(session);
    // Read before the server comes back: the replay empties the queue.
    await server.admin('DELETE', '/faults');

    const attempts = await posts(server, '/kiosk/movements');
    const key = attempts[0]?.idempotency_key;
    assert.ok(key, JSON.stringify(attempts));
    assert.deepEqual(queued, [
      {
        url: '/kiosk/movements',
        method: 'POST',
        data: { kind: 'rental', renter_id: LEA.id, lines: [{ item_id: CAISSE.id, quantity: 1 }], status: 'draft' },
        headers: { 'Idempotency-Key': key },
      },
    ]);
    // The first attempt and the automatic retry, both dropped, with the same key.
    assert.deepEqual(
      attempts.slice(0, 2).map(({ idempotency_key, fault }) => ({ idempotency_key, fault })),
      [{ idempotency_key: key, fault: 'drop' }, { idempotency_key: key, fault: 'drop' }],
    );

    // Replays run while the kiosk holds the server for reachable (probed every 30 s).
    await until(async () => (await queueTotal(session)) === 0, 'the queued checkout to be replayed', 90000);
    assert.deepEqual((await c.newMovements()).map(movementShape), [LENT_CAISSE]);
    const all = await posts(server, '/kiosk/movements');
    assert.deepEqual([...new Set(all.map((e) => e.idempotency_key))], [key], 'every attempt carried the one key');
    assert.equal(all.filter((e) => e.status === 201 && !e.replayed).length, 1, JSON.stringify(all));
  });
});

describe('returns at the counter with the scanner', () => {
  // Equipe Scene keeps only the overdue drill rental: their radio (rental 5003) came back before.
  const c = counter('cockpit-returns', (server) =>
    server.api('POST', '/kiosk/movements/5003/return-lines', { lines: [{ item_id: 104, quantity: 1 }] }),
  );
  const movement = async (id) => (await c.server.movements()).find((m) => m.id === id);
  const lineCounts = (m) =>
    m.lines.map(({ item_id, quantity, returned_quantity, lost_quantity }) => ({ item_id, quantity, returned_quantity, lost_quantity }));
  const returnPosts = (id) => posts(c.server, `/kiosk/movements/${rentalUuid(id)}/return-lines`);

  test("with nobody selected, a held tool's label selects its holder and opens their only rental; validating returns it", JOURNEY, async () => {
    const { session } = c;
    await renterSearchHasFocus(session);
    scan(PERCEUSE.label);
    await selectedRenterIs(session, 'Equipe Scene');
    await activeTabIs(session, 'Retour');
    await waitForPage(session, 'return !!document.querySelector(`li[aria-label="${arguments[0]}"]`);', 'the return editor on the drill', 15000, PERCEUSE.name);

    await clickButton(session, '✓ VALIDER LE RETOUR');
    await waitForText(session, 'Retour validé !');
    await waitForText(session, 'Pour Equipe Scene');

    const m = await movement(5005);
    assert.equal(m.status, 'finished');
    assert.deepEqual(lineCounts(m), [{ item_id: PERCEUSE.id, quantity: 1, returned_quantity: 1, lost_quantity: 0 }]);
    const sent = await returnPosts(5005);
    assert.equal(sent.length, 1, JSON.stringify(sent));
    assert.ok(sent[0].idempotency_key, 'the return carried an idempotency key');
    assert.equal(sent[0].status, 200);
    await dismissSuccess(session);
  });

  test('a partial return with one unit lost and one kept is recorded with those counts; the rental stays open', JOURNEY, async () => {
    const { session } = c;
    await renterSearchHasFocus(session);
    scan(ZOE.label);
    await selectedRenterIs(session, ZOE.name);
    // The mode stays as it was (return, after the previous journey); Zoé's only rental opens at once.
    await activeTabIs(session, 'Retour');
    await waitForPage(session, 'return !!document.querySelector(`li[aria-label="Rallonge 25 m"]`);', 'the return editor on rental 5004');

    await clickButton(session, 'Perdu', { near: 'Radio Motorola' });
    await clickButton(session, 'Rendus : \u2212', { near: 'Rallonge 25 m' });
    await clickButton(session, 'Conservés : +', { near: 'Rallonge 25 m' });
    await waitForText(session, "Retour partiel — l'emprunt restera ouvert pour les outils conservés.");
    await clickButton(session, '✓ RETOUR PARTIEL');
    await waitForText(session, 'Retour validé !');

    const m = await movement(5004);
    assert.equal(m.status, 'ongoing');
    assert.deepEqual(lineCounts(m), [
      { item_id: 104, quantity: 1, returned_quantity: 0, lost_quantity: 1 },
      { item_id: 106, quantity: 2, returned_quantity: 1, lost_quantity: 0 },
    ]);
    const sent = await returnPosts(5004);
    assert.equal(sent.length, 1, JSON.stringify(sent));
    assert.ok(sent[0].idempotency_key, 'the return carried an idempotency key');
    assert.equal(sent[0].status, 200);
  });
});
