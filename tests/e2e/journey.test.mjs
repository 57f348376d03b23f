// Whole visits at the counter, one per interface language: a new kiosk configured by its
// provisioning file at its first start lends a cart built by scanning labels, takes the rental
// back with a unit lost and one kept, bulk-returns a tool that two rentals hold, prints a label
// straight to a printer, opens its settings behind the PIN and enters and leaves kiosk mode. After
// every step the demo server's admin API shows what reached the server. Each journey has a fresh
// profile, demo server, keyring and private CUPS scheduler. Needs a display (Xvfb); the window
// manager is started here.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { cartLinesAre, dismissSuccess, posts, selectedRenterIs } from './lib/counter.mjs';
import { configuredKiosk, startDemoServer } from './lib/demoServer.mjs';
import { makeProfile, saveScreenshot } from './lib/kiosk.mjs';
import { clickButton, openByNavigation, waitForPage, waitForText } from './lib/page.mjs';
import { focusKioskWindow, scan } from './lib/scanner.mjs';
import { kioskWindowBecomes, startHostService, startWindowManager } from './lib/services.mjs';

const PIN = '2468';
const LEA = { id: 6, name: 'Léa Rochat', label: 'QXV:1:c:30000000-0000-4000-8000-000000000006' };
const CAISSE = { id: 101, name: 'Caisse magasin', label: 'QXV:1:i:10000000-0000-4000-8000-000000000101' };
const GAFFER = { id: 103, name: 'Rouleau gaffer', label: 'QXV:1:i:10000000-0000-4000-8000-000000000103' };
const RALLONGE = { id: 106, name: 'Rallonge 25 m', label: 'QXV:1:i:10000000-0000-4000-8000-000000000106' };
// The label printer's roll: 90 × 29 mm, drawn at 300 dpi.
const LABEL_PIXELS = [1063, 343];
const SCREEN = [1400, 900];
const WINDOW = [1280, 800];
const STEP = { timeout: 120000 };

const LANGUAGES = [
  {
    language: 'fr',
    renterSearch: 'Nom ou prénom du bénévole',
    cart: 'Panier (',
    mixedCart: 'Le panier contient 2 articles à rendre et 1 consommable',
    validateCheckout: "✓ VALIDER L'EMPRUNT",
    checkedOut: 'Emprunt validé !',
    returnTab: 'Retour',
    lost: 'Perdu',
    returnedMinus: 'Rendus : −',
    keptPlus: 'Conservés : +',
    partialWarning: "Retour partiel — l'emprunt restera ouvert pour les outils conservés.",
    validatePartial: '✓ RETOUR PARTIEL',
    returned: 'Retour validé !',
    bulkEmpty: 'Scannez des outils pour les ajouter ici.',
    bulkSubmit: 'Retourner 1 outil',
    bulkAmbiguous: 'Plusieurs emprunts ouverts — choisir lequel',
    bulkNoneReturned: '0 retourné, 1 en échec',
    chooseRental: 'Choisir un emprunt',
    chooseRentalTitle: 'Quel emprunt clôturer ?',
    rentalChosen: (id) => `Emprunt #${id} sélectionné · ${LEA.name}`,
    bulkAllReturned: '1 retourné, 0 en échec',
    renterLabel: 'Étiquette bénévole',
    printRenterTitle: 'Imprimer étiquette bénévole',
    printerInfo: 'Imprimante : TestQL — 90 × 29 mm',
    print: 'Imprimer',
    settings: 'Accès aux paramètres',
    pinCancel: 'Annuler',
    setupTitle: 'Configuration du kiosque',
    testConnection: 'Tester la connexion',
    connectionOk: 'Connexion réussie — authentification OK ✓',
    saveAndLaunch: 'Enregistrer et lancer',
    exitKiosk: 'Quitter le mode kiosque',
  },
  {
    language: 'en',
    renterSearch: 'Volunteer first or last name',
    cart: 'Cart (',
    mixedCart: 'Cart has 2 items to return and 1 consumable',
    validateCheckout: '✓ CONFIRM RENTAL',
    checkedOut: 'Rental confirmed!',
    returnTab: 'Return',
    lost: 'Lost',
    returnedMinus: 'Returned: −',
    keptPlus: 'Kept: +',
    partialWarning: 'Partial return — the rental will stay open for kept tools.',
    validatePartial: '✓ PARTIAL RETURN',
    returned: 'Return confirmed!',
    bulkEmpty: 'Scan items to add them here.',
    bulkSubmit: 'Return 1 item',
    bulkAmbiguous: 'Multiple open rentals — pick one',
    bulkNoneReturned: '0 returned, 1 failed',
    chooseRental: 'Choose rental',
    chooseRentalTitle: 'Which rental should we close?',
    rentalChosen: (id) => `Rental #${id} selected · ${LEA.name}`,
    bulkAllReturned: '1 returned, 0 failed',
    renterLabel: 'Volunteer label',
    printRenterTitle: 'Print volunteer label',
    printerInfo: 'Printer: TestQL — 90 × 29 mm',
    print: 'Print',
    settings: 'Access settings',
    pinCancel: 'Cancel',
    setupTitle: 'Kiosk setup',
    testConnection: 'Test connection',
    connectionOk: 'Connection successful — authentication OK ✓',
    saveAndLaunch: 'Save and launch',
    exitKiosk: 'Exit kiosk mode',
  },
];

/** A movement as the journey compares it: what was moved, and how much of each line came back. */
const movementState = ({ kind, renter_id, status, lines }) => ({
  kind,
  renter_id,
  status,
  lines: lines.map(({ item_id, quantity, returned_quantity, lost_quantity }) => [item_id, quantity, returned_quantity, lost_quantity]),
});

/** Léa's rental of the journey, line by line [item, quantity, returned, lost], after each step. */
const LENT = [[CAISSE.id, 1, 0, 0], [RALLONGE.id, 2, 0, 0]];
const ONE_LOST_ONE_KEPT = [[CAISSE.id, 1, 0, 1], [RALLONGE.id, 2, 1, 0]];
const SETTLED = [[CAISSE.id, 1, 0, 1], [RALLONGE.id, 2, 2, 0]];
const CONSUMED = { kind: 'consumption', renter_id: LEA.id, status: 'finished', lines: [[GAFFER.id, 1, 0, 0]] };

/** Jobs waiting in a queue of the private scheduler, one line each. */
const queuedJobs = (cupsServer, queue) =>
  execFileSync('lpstat', ['-W', 'not-completed', '-o', queue], { env: { ...process.env, CUPS_SERVER: cupsServer }, encoding: 'utf8' })
    .split('\n')
    .filter(Boolean);

/** The size of each PNG document the scheduler keeps in its spool (the queues are stopped). */
function spooledPngSizes(cupsServer) {
  const spool = join(dirname(cupsServer), 'spool');
  return readdirSync(spool)
    .filter((f) => /^d\d+-\d+$/.test(f))
    .map((f) => {
      const bytes = readFileSync(join(spool, f));
      assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG', `${f} is not a PNG image`);
      return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
    });
}

const PIN_BOXES = '[role=dialog] input[type=password]';

/** Enters the PIN on the dialog's keypad once the dialog shows empty boxes, the first one focused. */
async function enterPin(session, cancel) {
  await waitForPage(
    session,
    `const boxes = [...document.querySelectorAll('${PIN_BOXES}')];
     return boxes.length === ${PIN.length} && boxes.every((b) => b.value === '') && document.activeElement === boxes[0];`,
    'the PIN dialog to be ready',
  );
  for (const digit of PIN) await clickButton(session, digit, { near: cancel });
}

// Page side: keeps the values of the PIN boxes as the dialog's first drawing holds them.
const WATCH_PIN_BOXES = `
  window.__firstPinBoxes = null;
  const watch = new MutationObserver(() => {
    const boxes = [...document.querySelectorAll('${PIN_BOXES}')];
    if (boxes.length === 0) return;
    window.__firstPinBoxes = boxes.map((b) => b.value);
    watch.disconnect();
  });
  watch.observe(document.body, { childList: true, subtree: true });`;

let wm;
before(async () => {
  wm = await startWindowManager();
});
after(async () => {
  await wm?.stop();
});

for (const L of LANGUAGES) {
  describe(`a day at the counter in ${L.language}`, () => {
    const j = {};
    // Later steps build on earlier ones: once one fails, the rest are reported as skipped.
    let failed;
    const step = (name, body) =>
      test(name, STEP, async (t) => {
        if (failed) return t.skip(`"${failed}" failed`);
        try {
          await body();
        } catch (error) {
          failed = name;
          throw error;
        }
      });

    /** The server holds the seeded movements untouched and, besides them, exactly `expected`. */
    const serverHolds = async (expected) => {
      const all = await j.server.movements();
      assert.deepEqual(all.filter((m) => j.seeded.has(m.id)), j.seededState, 'a seeded movement changed');
      const added = all.filter((m) => !j.seeded.has(m.id)).sort((a, b) => a.id - b.id);
      assert.deepEqual(added.map(movementState), expected);
      return added;
    };
    const rental = (status, lines) => ({ kind: 'rental', renter_id: LEA.id, status, lines });

    before(async () => {
      const profile = makeProfile(`journey-${L.language}`);
      j.cups = await startHostService('with_cups.sh', [], 'CUPS_SERVER');
      // The kiosk reaches the private scheduler through the environment its profile gives it.
      j.profile = { ...profile, env: (extra = {}) => profile.env({ CUPS_SERVER: j.cups.value, ...extra }) };
      j.server = await startDemoServer(profile.root, `e2e-journey-${L.language}-${process.pid}`);
      j.seededState = await j.server.movements();
      j.seeded = new Set(j.seededState.map((m) => m.id));
    });
    after(async () => {
      await j.kiosk?.close();
      await j.server?.stop();
      await j.cups?.stop();
      j.profile?.remove();
    });

    step('the provisioning file configures the new kiosk at its first start, in its language', async () => {
      j.kiosk = await configuredKiosk(j.profile, j.server, {
        language: L.language,
        pin: PIN,
        printer: { name: 'TestQL' },
        autoSplitConsumptionFromRental: true,
        // A loaded test machine can stretch a burst's key gaps well past a real scanner's.
        scannerTimeoutMs: 500,
        soundEnabled: false,
      });
      j.session = j.kiosk.session;
      focusKioskWindow();
      await waitForPage(
        j.session,
        'return document.activeElement?.getAttribute("placeholder") === arguments[0];',
        'the renter search field, in the provisioned language, to have the focus',
        15000,
        L.renterSearch,
      );
      assert.equal(existsSync(join(j.profile.appData, 'provisioning.json')), false, 'the provisioning file was consumed');
      assert.deepEqual(await j.session.invoke('secret_get', { key: 'api_token' }), { ok: true, value: j.server.token });
      // The cockpit's first requests carried the provisioned token: the server accepted each.
      const log = await j.server.log();
      assert.ok(log.length > 0, 'the cockpit asked the server for its data');
      assert.deepEqual(log.filter((e) => e.status !== 200), []);
      await serverHolds([]);
    });

    step('a cart of scanned labels is checked out as a rental with the consumable split off', async () => {
      const { session } = j;
      scan(LEA.label);
      await selectedRenterIs(session, LEA.name);
      for (const [item, lines] of [
        [CAISSE, [[CAISSE.name, 1]]],
        [RALLONGE, [[CAISSE.name, 1], [RALLONGE.name, 1]]],
        [RALLONGE, [[CAISSE.name, 1], [RALLONGE.name, 2]]],
        [GAFFER, [[CAISSE.name, 1], [RALLONGE.name, 2], [GAFFER.name, 1]]],
      ]) {
        scan(item.label);
        await cartLinesAre(session, L.cart, lines);
      }
      await waitForText(session, L.mixedCart);
      await clickButton(session, L.validateCheckout);
      await waitForText(session, L.checkedOut);

      const [lent] = await serverHolds([rental('draft', LENT), CONSUMED]);
      j.rental = lent;
      assert.deepEqual(
        (await posts(j.server, '/kiosk/movements')).map((e) => e.status),
        [201, 201],
      );
      await dismissSuccess(session);
    });

    step('the rental comes back with one unit lost and one kept, and stays open', async () => {
      const { session } = j;
      scan(LEA.label);
      await selectedRenterIs(session, LEA.name);
      await clickButton(session, L.returnTab);
      // Léa's only open rental opens in the return editor by itself.
      await waitForPage(session, 'return !!document.querySelector(`li[aria-label="${arguments[0]}"]`);', 'the return editor', 15000, RALLONGE.name);
      await clickButton(session, L.lost, { near: CAISSE.name });
      await clickButton(session, L.returnedMinus, { near: RALLONGE.name });
      await clickButton(session, L.keptPlus, { near: RALLONGE.name });
      await waitForText(session, L.partialWarning);
      await clickButton(session, L.validatePartial);
      await waitForText(session, L.returned);

      await serverHolds([rental('draft', ONE_LOST_ONE_KEPT), CONSUMED]);
      assert.deepEqual(
        (await posts(j.server, `/kiosk/movements/${j.rental.uuid}/return-lines`)).map((e) => e.status),
        [200],
      );
      await dismissSuccess(session);
    });

    step('a tool open on several rentals is bulk-returned to the rental the operator picks', async () => {
      const { session } = j;
      await openByNavigation(session, '/bulk-return');
      await waitForText(session, L.bulkEmpty);
      scan(RALLONGE.label);
      await waitForPage(session, 'return document.querySelectorAll("[data-line-key]").length === 1;', 'the scanned line');
      await clickButton(session, L.bulkSubmit);
      await waitForText(session, L.bulkNoneReturned);
      await waitForText(session, L.bulkAmbiguous);
      // The server refused to guess: nothing came back yet.
      await serverHolds([rental('draft', ONE_LOST_ONE_KEPT), CONSUMED]);

      await clickButton(session, L.chooseRental);
      await waitForText(session, L.chooseRentalTitle);
      await clickButton(session, new RegExp(`^${LEA.name}`));
      await waitForText(session, L.rentalChosen(j.rental.id));
      await clickButton(session, L.bulkSubmit);
      await waitForText(session, L.bulkAllReturned);
      await waitForText(session, L.bulkEmpty);

      // The kept unit went back to Léa's rental, which is now settled; the other holders kept theirs.
      await serverHolds([rental('finished', SETTLED), CONSUMED]);
      assert.deepEqual(
        (await posts(j.server, '/kiosk/bulk-return')).map((e) => e.status),
        [200, 200],
      );
    });

    step("a volunteer's label goes straight to the label printer's queue", async () => {
      const { session } = j;
      await openByNavigation(session, '/cockpit');
      await waitForPage(
        session,
        'return document.activeElement?.getAttribute("placeholder") === arguments[0];',
        'the renter search field to have the focus',
        15000,
        L.renterSearch,
      );
      scan(LEA.label);
      await selectedRenterIs(session, LEA.name);
      assert.deepEqual(queuedJobs(j.cups.value, 'TestQL'), []);
      await clickButton(session, L.renterLabel);
      await waitForText(session, L.printRenterTitle);
      await waitForText(session, L.printerInfo);
      await clickButton(session, L.print, { near: L.printerInfo });
      // A direct print closes its dialog once the scheduler took the job.
      await waitForPage(session, 'return !document.body.innerText.includes(arguments[0]);', 'the print dialog to close', 15000, L.printerInfo);

      assert.equal(queuedJobs(j.cups.value, 'TestQL').length, 1);
      assert.deepEqual(queuedJobs(j.cups.value, 'Backup'), []);
      assert.deepEqual(spooledPngSizes(j.cups.value), [LABEL_PIXELS]);
      await serverHolds([rental('finished', SETTLED), CONSUMED]);
    });

    step('the settings open with the PIN and reach the server with the stored token', async () => {
      const { session } = j;
      await clickButton(session, L.settings);
      await enterPin(session, L.pinCancel);
      await waitForPage(session, 'return location.pathname === "/setup";', 'the settings');
      await waitForText(session, L.setupTitle);
      assert.equal(await session.execute('return document.querySelector("input[id$=-url]")?.value;'), j.server.origin);

      const seen = (await j.server.log()).length;
      await clickButton(session, L.testConnection);
      await waitForText(session, L.connectionOk);
      const asked = (await j.server.log()).slice(seen).map(({ method, path, status }) => ({ method, path, status }));
      assert.deepEqual(asked.filter((e) => e.path === '/renters'), [{ method: 'GET', path: '/renters', status: 200 }]);

      await clickButton(session, L.saveAndLaunch);
      await waitForPage(session, 'return location.pathname === "/cockpit" && !!document.querySelector("[data-testid=cockpit]");', 'the cockpit');
      await serverHolds([rental('finished', SETTLED), CONSUMED]);
    });

    step('kiosk mode fills the screen without decorations, and the PIN turns it off', async () => {
      const { session } = j;
      const windowed = await kioskWindowBecomes((w) => !w.fullscreen && w.frame.some((n) => n > 0), 'a decorated window');
      assert.deepEqual(windowed.size, WINDOW);

      focusKioskWindow();
      execFileSync('xdotool', ['key', 'ctrl+shift+k']);
      const full = await kioskWindowBecomes((w) => w.fullscreen && w.frame.every((n) => n === 0), 'a full-screen window without frame');
      assert.deepEqual(full.size, SCREEN);

      await session.execute(WATCH_PIN_BOXES);
      execFileSync('xdotool', ['key', 'Escape']);
      await waitForText(session, L.exitKiosk);
      const firstDrawn = await session.execute('return window.__firstPinBoxes;');
      await enterPin(session, L.pinCancel);
      const back = await kioskWindowBecomes((w) => !w.fullscreen && w.frame.some((n) => n > 0), 'a decorated window again');
      assert.deepEqual(back.size, WINDOW);
      await waitForPage(session, 'return !document.querySelector("[role=dialog]");', 'the PIN dialog to close');

      await serverHolds([rental('finished', SETTLED), CONSUMED]);
      saveScreenshot(`journey-${L.language}.png`);
      // This is the dialog's second opening (the settings asked first): it must not start with
      // the digits entered then, which would also leave its keypad dead until they are cleared.
      assert.deepEqual(firstDrawn, ['', '', '', ''], 'the PIN boxes as the reopened dialog first draws them');
    });
  });
}
