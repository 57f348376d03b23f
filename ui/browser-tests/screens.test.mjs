// Every screen and dialog of the counter, at the window sizes it meets (the kiosk's own 1280×800,
// the common 1366×768 laptop and a narrow 800×700 window), in French and in English: axe-core
// finds nothing above "minor", no control shown is less than 44 px high, and a screenshot of each
// case is kept under build/browser-shots/ for a person to look at.
//
// Each case is set up once per language at 1280×800 and then measured at every size it is shown
// at. The mock server lives in the page (see cockpit.test.mjs for its data); a case may give it
// more records, and sets its faults (out of reach, writes refused) through the page's test hooks,
// where this build's offline queue keeps its rows too. Dialogs are reached as an operator reaches
// them: the waiting writes and the conflicts from the top bar's status, the bulk return's choice
// of a rental from a tool out on two of them.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { blockingFindings, SHOTS_DIR, smallControls, textsOf } from './lib/a11y.mjs';
import { configuredKiosk, kioskHarness, record } from './lib/harness.mjs';

const kiosk = kioskHarness();
before(async () => {
  await mkdir(SHOTS_DIR, { recursive: true });
  await kiosk.start();
});
after(() => kiosk.close());

const SIZES = [
  [1280, 800],
  [1366, 768],
  [800, 700],
];
const NARROW = [[800, 700]];

/** A scanner burst on the page (no field focused): the code typed fast, then Enter. */
async function scan(page, code) {
  await page.keyboard.type(code, { delay: 5 });
  await page.keyboard.press('Enter');
}

/**
 * Keeps on screen what leaves by itself after `delay` ms (the success overlay's 3 s, a toast's
 * 4 s): timers of that very delay are never started; every other timer runs as usual.
 */
function holdTimersOf(page, delay) {
  return page.evaluate((held) => {
    const start = window.setTimeout;
    window.setTimeout = (handler, ms, ...rest) => (ms === held ? 0 : start(handler, ms, ...rest));
  }, delay);
}

const cockpit = {
  ready: (page, T) => page.getByRole('textbox', { name: T('checkout.searchPlaceholder') }).waitFor(),
  async chooseRenter(page, T, name) {
    await page.getByRole('searchbox', { name: T('renterSearch.placeholder') }).fill(name.slice(0, 5));
    await page.getByRole('list', { name: T('renterSearch.placeholder') }).getByRole('button', { name }).click();
    await page.getByTestId('selected-renter').filter({ hasText: name }).waitFor();
  },
  async add(page, T, name, times = 1) {
    await page.getByRole('textbox', { name: T('checkout.searchPlaceholder') }).fill(name.slice(0, 6));
    for (let n = 0; n < times; n++) await page.getByRole('button', { name: `${T('checkout.addToCart')} ${name}` }).click();
    await page.getByRole('textbox', { name: T('checkout.quantityFor', { name }) }).waitFor();
  },
  /** Lends a Caisse magasin and two Talkie festival to Magasin Festival, who then has two open rentals. */
  async secondRentalForMagasin(page, T) {
    await cockpit.chooseRenter(page, T, 'Magasin Festival');
    await cockpit.add(page, T, 'Caisse magasin');
    await cockpit.add(page, T, 'Talkie festival', 2);
    await page.getByRole('button', { name: T('checkout.validateCheckout') }).click();
    const overlay = page.getByRole('alertdialog', { name: T('checkoutFlow.success') });
    await overlay.click();
    await overlay.waitFor({ state: 'detached' });
    await cockpit.chooseRenter(page, T, 'Magasin Festival');
    await page.getByRole('tab', { name: T('cockpit.modeReturn') }).click();
    await page.getByText(T('return.selectRentalToReturn')).waitFor();
  },
};

/** A refusal as the server words it. */
const REFUSAL = 'Only 0 unit(s) of Caisse magasin available.';

/** Sets the mock server's faults: `{ unreachable }`, `{ refusals }`, or none. */
const serverFaults = (page, faults) => page.evaluate((set) => window.__kelvoraTest.setMockFaults(set), faults);

/** Lends a Caisse magasin to Equipe Cuisine while the server is out of reach: the lend waits in the queue. */
async function lendWhileUnreachable(page, T) {
  await cockpit.chooseRenter(page, T, 'Equipe Cuisine');
  await cockpit.add(page, T, 'Caisse magasin');
  await serverFaults(page, { unreachable: true });
  await page.getByRole('button', { name: T('checkout.validateCheckout') }).click();
  const overlay = page.getByRole('alertdialog', { name: T('checkoutFlow.offlineSuccess') });
  await overlay.click();
  await overlay.waitFor({ state: 'detached' });
}

/** Rental 5002: Equipe Cuisine holds a Caisse magasin too, besides Magasin Festival's rental 5001. */
const CUISINE_CAISSE = {
  id: 5002, uuid: 'mov-5002', kind: 'rental', status: 'ongoing', note: null, expected_return_at: null, created_at: '2026-07-01T08:00:00Z',
  renter: { id: 2, uuid: 'renter-2', name: 'Equipe Cuisine' },
  lines: [{ item_id: 101, quantity: 1, returned_quantity: 0, lost_quantity: 0, name: 'Caisse magasin', code: 'ITM-MAG-001', is_consumable: false }],
};

/**
 * name, path, settings, records the mock server adds, sizes, and how to bring the screen to the
 * state measured. Toasts are closed before measuring, except in the case that keeps them to
 * measure them.
 */
const CASES = [
  { name: 'cockpit', prepare: cockpit.ready },
  {
    name: 'cockpit-cart',
    async prepare(page, T) {
      await cockpit.chooseRenter(page, T, 'Equipe Cuisine');
      await cockpit.add(page, T, 'Caisse magasin');
      await cockpit.add(page, T, 'Rouleau gaffer');
    },
  },
  {
    name: 'cockpit-consumption',
    settings: { showConsumptionMode: true },
    async prepare(page, T) {
      await page.getByRole('tab', { name: T('cockpit.modeConsumption') }).click();
      await cockpit.add(page, T, 'Rouleau gaffer');
    },
  },
  {
    name: 'open-rentals-drawer',
    sizes: NARROW,
    async prepare(page, T) {
      await cockpit.ready(page, T);
      await page.setViewportSize({ width: 800, height: 700 });
      await page.getByRole('button', { name: T('openRentals.title') }).click();
      await page.getByRole('dialog', { name: T('openRentals.title') }).getByRole('button', { name: /Magasin Festival/ }).waitFor();
    },
  },
  { name: 'cockpit-return-list', prepare: cockpit.secondRentalForMagasin },
  {
    name: 'cockpit-return-editor',
    async prepare(page, T) {
      await cockpit.secondRentalForMagasin(page, T);
      await page.getByRole('button', { name: T('return.rentalTitleMany', { name: 'Caisse magasin', count: 1 }) }).click();
      await page.getByRole('listitem', { name: 'Talkie festival' }).waitFor();
    },
  },
  {
    name: 'success-overlay',
    async prepare(page, T) {
      await page.getByRole('tab', { name: T('cockpit.modeSale') }).click();
      await cockpit.add(page, T, 'Talkie festival');
      await holdTimersOf(page, 3000);
      await page.getByRole('button', { name: T('checkout.validateCheckout') }).click();
      await page.getByRole('alertdialog', { name: T('checkoutFlow.success') }).waitFor();
    },
  },
  {
    name: 'scan-toast',
    keepToasts: true,
    async prepare(page, T) {
      await cockpit.ready(page, T);
      await page.keyboard.press('Tab'); // out of the volunteer field, which keeps what is typed in it
      await holdTimersOf(page, 4000);
      await scan(page, 'ITM-MAG-001');
      await page.locator('[data-sonner-toast]').getByRole('button', { name: T('scan.print') }).waitFor();
    },
  },
  {
    name: 'create-item-dialog',
    async prepare(page, T) {
      await page.getByRole('textbox', { name: T('checkout.searchPlaceholder') }).fill('Perceuse Bosch');
      await page.getByRole('button', { name: T('checkout.createItem') }).click();
      await page.getByRole('dialog', { name: T('checkout.createItem') }).waitFor();
    },
  },
  {
    name: 'print-label-dialog',
    async prepare(page, T) {
      await cockpit.ready(page, T);
      await page.getByRole('button', { name: T('checkout.printLabel') }).first().click();
      await page.getByRole('dialog', { name: T('printDialog.titleItem') }).getByRole('spinbutton').waitFor();
    },
  },
  {
    name: 'batch-print-dialog',
    async prepare(page, T) {
      await page.getByRole('button', { name: T('checkout.batchPrint') }).click();
      const dialog = page.getByRole('dialog', { name: T('batchPrint.title') });
      await dialog.getByRole('searchbox').fill('ca');
      await dialog.getByRole('button', { name: /Caisse magasin/ }).click();
      await dialog.getByRole('button', { name: T('batchPrint.remove', { name: 'Caisse magasin' }) }).waitFor();
    },
  },
  {
    name: 'pin-dialog',
    async prepare(page, T) {
      await cockpit.ready(page, T);
      await page.evaluate(() => window.__kelvoraTest.config.getState().setPin('2580'));
      await page.getByRole('button', { name: T('pin.settingsAccess') }).click();
      await page.getByRole('dialog', { name: T('pin.settingsAccess') }).waitFor();
    },
  },
  {
    name: 'bulk-return',
    path: '/bulk-return',
    async prepare(page, T) {
      await page.getByText(T('bulkReturn.empty')).waitFor();
      await scan(page, 'ITM-MAG-001');
      await page.getByRole('textbox', { name: T('bulkReturn.quantityFor', { name: 'Caisse magasin' }) }).waitFor();
      await scan(page, 'ITM-TLK-002');
      await page.getByRole('textbox', { name: T('bulkReturn.quantityFor', { name: 'Talkie festival' }) }).waitFor();
      await page.getByRole('button', { name: T('bulkReturn.submit', { count: 2 }) }).click();
      await page.getByText(T('bulkReturn.statusNoOpenRental')).waitFor();
      await scan(page, 'ITM-GAF-003');
      await page.getByRole('textbox', { name: T('bulkReturn.quantityFor', { name: 'Rouleau gaffer' }) }).waitFor();
    },
  },
  {
    name: 'pending-writes-dialog',
    async prepare(page, T) {
      await lendWhileUnreachable(page, T);
      // Waiting past the stuck threshold (shortened), the write offers to be abandoned.
      await page.evaluate(() => window.__kelvoraOfflineQueue.setStuckAfterMs(0));
      await page.getByRole('button', { name: T('connection.pending', { count: 1 }) }).click();
      const dialog = page.getByRole('dialog', { name: T('pendingWrites.title') });
      await dialog.getByRole('button', { name: T('pendingWrites.abandon') }).click();
      await dialog.getByRole('alertdialog', { name: T('pendingWrites.abandonTitle') }).waitFor();
    },
  },
  {
    name: 'conflicts-dialog',
    async prepare(page, T) {
      await lendWhileUnreachable(page, T);
      // The server is back and refuses the lend for good when the queue sends it again.
      await serverFaults(page, { refusals: { 'POST /kiosk/movements': REFUSAL } });
      await page.getByRole('button', { name: new RegExp(T('connection.conflict', { count: 1 })) }).click();
      const dialog = page.getByRole('dialog', { name: T('conflicts.title') });
      await dialog.getByText(REFUSAL).waitFor();
    },
  },
  {
    name: 'bulk-return-rental-picker',
    path: '/bulk-return',
    mock: { movements: [CUISINE_CAISSE] },
    async prepare(page, T) {
      await page.getByText(T('bulkReturn.empty')).waitFor();
      await scan(page, 'ITM-MAG-001');
      await page.getByRole('button', { name: T('bulkReturn.submit', { count: 1 }) }).click();
      await page.getByRole('button', { name: T('bulkReturn.chooseRental') }).click();
      await page.getByRole('dialog', { name: T('bulkReturn.chooseRentalTitle') }).getByRole('button', { name: /Equipe Cuisine/ }).waitFor();
    },
  },
  {
    name: 'setup',
    path: '/setup',
    configured: false,
    prepare: (page, T) => page.getByRole('heading', { name: T('setup.title') }).waitFor(),
  },
  {
    name: 'setup-confirm-dialog',
    path: '/setup',
    configured: false,
    async prepare(page, T) {
      const payload = { version: 1, apiBaseUrl: 'https://inventory.example/api/v1', apiToken: 'tok-0123456789-abcdefghij', pin: '2580' };
      await page.getByPlaceholder(T('setup.provisioning.pastePlaceholder')).fill(`QXV-CFG:1:${Buffer.from(JSON.stringify(payload)).toString('base64url')}`);
      await page.getByRole('button', { name: T('setup.provisioning.apply') }).click();
      await page.getByRole('dialog', { name: T('setup.provisioning.confirmTitle') }).waitFor();
    },
  },
];

/** Closes the toasts on screen: they come and go by themselves and would make the cases vary. */
async function closeToasts(page) {
  for (const close of await page.locator('[data-sonner-toast] [data-close-button]').all()) await close.click().catch(() => {});
}

function storageFor(language, { configured = true, settings = {}, mock }) {
  const all = { language, scannerTimeout: 500, ...settings };
  const storage = configured ? configuredKiosk(all) : { 'kelvora-kiosk-settings-storage': record(all) };
  return mock ? { ...storage, 'kelvora-test-mock-additions': JSON.stringify(mock) } : storage;
}

for (const language of ['fr', 'en']) {
  const T = textsOf(language);
  describe(`screens in ${language}`, () => {
    for (const entry of CASES) {
      test(entry.name, async () => {
        const page = await kiosk.open(entry.path ?? '/cockpit', storageFor(language, entry));
        await entry.prepare(page, T);
        const faults = {};
        for (const [width, height] of entry.sizes ?? SIZES) {
          await page.setViewportSize({ width, height });
          if (!entry.keepToasts) await closeToasts(page);
          // Two frames: the layout of the new size is drawn before it is measured.
          await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
          const findings = await blockingFindings(page);
          const small = await smallControls(page);
          await page.screenshot({ path: path.join(SHOTS_DIR, `${entry.name}-${language}-${width}x${height}.png`) });
          if (findings.length || small.length) faults[`${width}×${height}`] = { findings, small };
        }
        assert.deepEqual(faults, {}, `${entry.name} (${language}):\n${JSON.stringify(faults, null, 2)}`);
        assert.deepEqual(page.pageErrors, []);
      });
    }
  });
}
