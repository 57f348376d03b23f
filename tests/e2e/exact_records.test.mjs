// Every write records what the operator meant, no more: a scanned unit that is out is never
// lent as another unit of its item, a scan during the confirmation starts the next checkout
// without recording the last one again, and a bulk return whose answer was lost is applied once.
// Real window, scanner bursts by xdotool; the server's state and request log are the proof.
// Needs a display (Xvfb).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { activeTabIs, cartHolds, counter, fillCart, posts, renterSearchHasFocus, selectedRenterIs } from './lib/counter.mjs';
import { clickButton, openByNavigation, waitForPage, waitForText } from './lib/page.mjs';
import { scan } from './lib/scanner.mjs';

const LEA = { id: 6, name: 'Léa Rochat', label: 'QXV:1:c:30000000-0000-4000-8000-000000000006' };
const ZOE = { id: 4, name: 'Zoé Müller-Lefèvre' };
// Radio unit RAD-003, out with Zoé on rental 5004.
const RAD_003 = { label: 'QXV:1:v:20000000-0000-4000-8000-000000000403', rental: 5004 };
const TALKIE = { id: 102, name: 'Talkie festival', label: 'QXV:1:i:10000000-0000-4000-8000-000000000102' };
const CAISSE = { id: 101, name: 'Caisse magasin', label: 'QXV:1:i:10000000-0000-4000-8000-000000000101' };
// Two vests out with Jérôme on rental 5006.
const VEST = { id: 107, code: 'GIL-001', rental: 5006 };
const JOURNEY = { timeout: 180000 };

describe('what the counter records', () => {
  const c = counter('exact-records');

  test('a unit that is out, scanned in the rental mode for another volunteer, opens its return and lends nothing', JOURNEY, async () => {
    const { session } = c;
    await renterSearchHasFocus(session);
    scan(LEA.label);
    await selectedRenterIs(session, LEA.name);
    await activeTabIs(session, 'Location');

    scan(RAD_003.label);
    await selectedRenterIs(session, ZOE.name);
    await activeTabIs(session, 'Retour');
    // The editor holds rental 5004: the unit's line and the two cables lent with it.
    await waitForPage(
      session,
      `const names = [...document.querySelectorAll('li[aria-label]')].map((li) => li.getAttribute('aria-label'));
       return names.some((n) => n.startsWith('Radio Motorola DP1400')) && names.includes('Rallonge 25 m');`,
      'the return editor on rental 5004',
    );
    assert.deepEqual(await c.newMovements(), []);
    assert.deepEqual(await posts(c.server, '/kiosk/movements'), []);
    await clickButton(session, 'Changer');
  });

  test('a scan during the confirmation starts the next checkout; the last one is recorded once', JOURNEY, async () => {
    const { session, server } = c;
    await fillCart(session, LEA, [TALKIE]);
    await clickButton(session, "✓ VALIDER L'EMPRUNT");
    await waitForPage(session, 'return !!document.querySelector("[role=alertdialog]");', 'the confirmation');
    scan(CAISSE.label);

    await waitForPage(
      session,
      'return !document.querySelector("[role=alertdialog]") && !document.querySelector("[data-testid=selected-renter]");',
      'the confirmation ended and nobody selected',
    );
    await cartHolds(session, [CAISSE]);
    const lent = (await c.newMovements()).filter((m) => m.renter_id === LEA.id && m.lines.some((l) => l.item_id === TALKIE.id));
    assert.equal(lent.length, 1, JSON.stringify(lent));
    const applied = (await posts(server, '/kiosk/movements')).filter((e) => e.handled_status === 201 && !e.replayed);
    assert.equal(applied.length, 1, JSON.stringify(applied));
  });

  test('a bulk return whose answer was lost is sent again as it was; a scan meanwhile starts the next list', JOURNEY, async () => {
    const { session, server } = c;
    const vestsBack = async () =>
      (await server.movements()).find((m) => m.id === VEST.rental).lines.find((l) => l.item_id === VEST.id).returned_quantity;
    await openByNavigation(session, '/bulk-return');
    await waitForText(session, 'Scannez des outils pour les ajouter ici.');
    await server.admin('POST', '/faults', { method: 'POST', path_prefix: '/kiosk/bulk-return', commit_then_drop: true, count: 1 });

    scan(VEST.code);
    await waitForText(session, 'Retourner 1 outil');
    await clickButton(session, 'Retourner 1 outil');
    await waitForText(session, 'Envoyé, en attente de réponse', 30000);
    assert.equal(await vestsBack(), 1, 'the server applied the list before the answer was lost');

    // The second vest comes back meanwhile: a list of its own, apart from the one sent.
    scan(VEST.code);
    await waitForText(session, 'Retourner 1 outil');
    await clickButton(session, 'Renvoyer');
    await waitForPage(session, 'return !document.body.innerText.includes("Envoyé, en attente de réponse");', 'the sent list answered', 30000);
    await clickButton(session, 'Retourner 1 outil');
    await waitForText(session, 'Scannez des outils pour les ajouter ici.', 30000);

    assert.equal(await vestsBack(), 2, 'each vest returned exactly once');
    const sent = await posts(server, '/kiosk/bulk-return');
    const keys = sent.map((e) => e.idempotency_key);
    assert.equal(sent.length, 3, JSON.stringify(sent));
    assert.equal(keys[0], keys[1], 'the list sent again under its key');
    assert.notEqual(keys[2], keys[0], 'the next list under a key of its own');
    assert.deepEqual(sent.map((e) => e.replayed), [false, true, false]);
  });
});
