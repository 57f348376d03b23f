// How the counter screens lay out at the window's own size (1280×800), the common counter laptop
// (1366×768), a large screen (1920×1080) and a narrow window (800×700), measured in Chromium:
// long names are not cut, a phone number stays on one line, placeholders show whole (the
// open-rentals filter's too: the festival has enough rentals for it), headings take one line
// from 1280 px on, no panel collapses, controls do not overlap each other, and a toast covers no
// control, a dialog's included. Each screen is set up once, then measured at every size in turn; a screenshot of each
// case is kept under build/browser-shots/.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { UI_DIR, configuredKiosk, kioskHarness, record } from './lib/harness.mjs';
import { textsOf } from './lib/a11y.mjs';
import { readLayout, wholeInside } from './lib/layoutFacts.mjs';

const T = textsOf('fr');

const SHOTS = path.join(UI_DIR, '..', 'build', 'browser-shots');
const SIZES = [
  [1280, 800],
  [1366, 768],
  [1920, 1080],
  [800, 700],
];
/** Below this height a list or a working area is no longer usable. */
const USABLE_HEIGHT = 150;

const LONG_NAME = 'Zoé Müller-Lefèvre';
const PHONE = '+41 79 555 12 34';
const LONG_ITEM = 'Rallonge électrique enrouleur 25 m IP44';

// The built-in mock server's festival, with a volunteer whose name is long and who has a phone
// number and a rental, and more tools than a screen shows at once.
const zoe = { id: 41, uuid: 'renter-41', name: LONG_NAME, phone: PHONE };
const tool = (id, name, code, quantity, consumable = false) => ({
  id, uuid: `item-${id}`, name, code, category: 'Logistique', quantity, available_quantity: quantity, is_consumable: consumable,
});
const TOOLS = [
  tool(201, 'Perceuse Bosch GSR 18V', 'ITM-PER-004', 3),
  tool(202, LONG_ITEM, 'ITM-RAL-005', 8),
  tool(203, 'Gilet fluo orange', 'ITM-GIL-006', 40, true),
  tool(204, 'Radio Motorola DP1400', 'ITM-RAD-007', 10),
];
const held = (item, quantity) => ({
  item_id: item.id, quantity, returned_quantity: 0, lost_quantity: 0, name: item.name, code: item.code, is_consumable: item.is_consumable,
});
const ZOE_RENTAL = {
  id: 6001, uuid: 'mov-6001', kind: 'rental', status: 'ongoing', note: null, expected_return_at: null,
  created_at: '2026-07-01T08:00:00Z', renter: zoe, lines: [held(TOOLS[0], 1), held(TOOLS[3], 2)],
};
// Three more volunteers out with a talkie: from five open rentals on, the list has its filter.
const TALKIE = { id: 102, name: 'Talkie festival', code: 'ITM-TLK-002', is_consumable: false };
const MORE_RENTALS = ['Ana Dias', 'Bruno Keller', 'Chloé Favre'].map((name, n) => ({
  ...ZOE_RENTAL, id: 6002 + n, uuid: `mov-${6002 + n}`, renter: { id: 42 + n, uuid: `renter-${42 + n}`, name }, lines: [held(TALKIE, 1)],
}));
const minutesAgo = (minutes) => Date.now() - minutes * 60_000;
// Entries as the activity log stores them: what happened, worded when the list is drawn.
const entry = (id, minutes, kind, renterName, items) => ({
  id, timestamp: minutesAgo(minutes), type: kind === 'return' ? 'return' : 'checkout', kind, renterName, items,
});
const ACTIVITY = [
  entry('a1', 0, 'rental', LONG_NAME, [{ name: 'Perceuse Bosch GSR 18V', quantity: 1 }, { name: 'Radio Motorola DP1400', quantity: 2 }]),
  entry('a2', 2, 'return', 'Equipe Cuisine', [{ name: 'Caisse magasin' }]),
  entry('a3', 14, 'rental', 'Magasin Festival', [{ name: 'Talkie festival', quantity: 4 }]),
  entry('a4', 75, 'rental', 'Equipe Scene', [{ name: LONG_ITEM, quantity: 2 }]),
];
const storage = () => ({
  ...configuredKiosk({ printEnabled: true, scannerTimeout: 500 }),
  'kelvora-test-mock-additions': JSON.stringify({ renters: [zoe, ...MORE_RENTALS.map((r) => r.renter)], items: TOOLS, movements: [ZOE_RENTAL, ...MORE_RENTALS] }),
  'kelvora-kiosk-activity-storage': record({ entries: ACTIVITY }),
});

const kiosk = kioskHarness();
before(async () => {
  await mkdir(SHOTS, { recursive: true });
  await kiosk.start();
});
after(() => kiosk.close());

/** A scanner burst typed on the page, which the screen takes as a code it does not know. */
async function scanUnknownCode(page) {
  await page.keyboard.type('NOT-A-CODE', { delay: 5 });
  await page.keyboard.press('Enter');
  await page.locator('[data-sonner-toast]').filter({ hasText: 'NOT-A-CODE' }).first().waitFor();
}

async function selectZoe(page) {
  await page.getByRole('searchbox', { name: T('renterSearch.placeholder') }).fill('zoé');
  await page.getByRole('button', { name: new RegExp(LONG_NAME) }).first().click();
  await page.getByTestId('selected-renter').waitFor();
}

/**
 * The checks every screen gets at one size. `extra` runs screen-specific ones on the resized page
 * before the toast is raised and the screenshot taken.
 */
async function checkAtSize(page, screen, [width, height], { panels = {}, toast = true, phone = false, extra } = {}) {
  await page.setViewportSize({ width, height });
  await page.waitForTimeout(150); // a resize is laid out and measured once the frame has been drawn
  if (extra) await extra(width, height);
  if (toast) await scanUnknownCode(page);
  const facts = await page.evaluate(readLayout, { names: [LONG_NAME, LONG_ITEM], panels });
  await page.screenshot({ path: path.join(SHOTS, `${screen}-${width}x${height}.png`) });

  assert.deepEqual(facts.cutNames, [], 'names wrap instead of being cut');
  if (phone) assert.ok(facts.phones.length > 0, 'the selected volunteer\'s phone number shows');
  for (const shown of facts.phones) assert.deepEqual(shown, { lines: 1, inside: true }, 'the phone number stays whole on one line');
  assert.deepEqual(facts.cutPlaceholders, [], 'placeholders show whole');
  if (width >= 1280) assert.deepEqual(facts.wrappedHeadings, [], 'headings take one line');
  assert.deepEqual(facts.overlaps, [], 'controls do not overlap');
  assert.deepEqual(facts.sideways, [], 'nothing is pushed sideways out of view');
  assert.deepEqual(facts.scrollbarsUnderDialog, [], 'no scrollbar is drawn across a dialog');
  for (const [name, panelHeight] of Object.entries(facts.panelHeights)) {
    assert.ok(panelHeight >= USABLE_HEIGHT, `${name} is ${panelHeight} px high at ${width}×${height}`);
  }
  if (facts.dialogShown !== null) assert.equal(facts.dialogShown, true, 'the dialog fits in the window');
  if (toast) {
    assert.ok(facts.toastCount > 0, 'a toast is shown');
    assert.deepEqual(facts.underToasts, [], 'toasts cover no control');
  }
  assert.deepEqual(page.pageErrors, []);
  return facts;
}

/** A search result's button, named by what it does and then what it shows. */
const addButton = (page, name) => page.getByRole('button', { name: `${T('checkout.addToCart')} ${name}` });

const CHECKOUT_PANELS = {
  'working panel': '[data-testid="working-panel"]',
  results: '[data-testid="search-results"]',
  cart: 'section[aria-label^="Panier"]',
};

describe('cockpit, nobody served yet', () => {
  let page;
  before(async () => {
    page = await kiosk.open('/cockpit', storage());
    await addButton(page, 'Caisse magasin').waitFor();
    await page.getByRole('heading', { name: T('cockpit.volunteer'), exact: true }).click(); // scans go to the page, not to the field
  });

  for (const size of SIZES) {
    test(`${size.join('×')}`, async () => {
      await checkAtSize(page, 'cockpit-start', size, { panels: CHECKOUT_PANELS });
    });
  }
});

describe('cockpit, a long-named volunteer selected and a filled cart', () => {
  let page;
  before(async () => {
    page = await kiosk.open('/cockpit', storage());
    await selectZoe(page);
    await page.getByRole('tab', { name: T('cockpit.modeRental') }).click();
    await addButton(page, 'Caisse magasin').click();
    await addButton(page, LONG_ITEM).click();
    await page.getByRole('textbox', { name: T('checkout.quantityFor', { name: LONG_ITEM }) }).waitFor();
  });

  for (const size of SIZES) {
    test(`${size.join('×')}`, async () => {
      await checkAtSize(page, 'cockpit', size, {
        panels: CHECKOUT_PANELS,
        phone: true,
        extra: async (width, height) => {
          // The validate bar stays clear of the cart's header.
          const [cartHeader, validate] = await Promise.all([
            page.locator('section[aria-label^="Panier"] header').boundingBox(),
            page.getByRole('button', { name: T('checkout.validateCheckout') }).boundingBox(),
          ]);
          assert.ok(cartHeader.y + cartHeader.height <= validate.y, 'the validate bar is below the cart header');
          if (width === 1280 && height === 800) {
            const results = '[data-testid="search-results"] > ul';
            await page.locator(results).evaluate((list) => list.scrollTo(0, 0)); // as a new search shows them
            assert.ok((await wholeInside(page, results, `${results} > li`)) >= 4, 'at least four results show whole');
            const activity = `ul[aria-label="${T('activity.title')}"]`;
            assert.ok((await wholeInside(page, `div:has(> ${activity})`, `${activity} > li`)) >= 3, 'at least three activity entries show whole');
          }
          if (width >= 1280) await page.getByRole('button', { name: T('cockpit.refresh') }).waitFor(); // the control toasts once covered
        },
      });
    });
  }
});

describe('cockpit return of the long-named volunteer', () => {
  let page;
  before(async () => {
    page = await kiosk.open('/cockpit', storage());
    await selectZoe(page);
    await page.getByRole('button', { name: T('return.validateReturn') }).waitFor();
  });

  for (const size of SIZES) {
    test(`${size.join('×')}`, async () => {
      await checkAtSize(page, 'return', size, { panels: { 'working panel': '[data-testid="working-panel"]' }, phone: true });
    });
  }
});

describe('bulk return with lines and search results', () => {
  let page;
  before(async () => {
    page = await kiosk.open('/bulk-return', storage());
    for (const code of ['ITM-MAG-001', 'ITM-PER-004', 'ITM-RAL-005']) {
      await page.keyboard.type(code, { delay: 5 });
      await page.keyboard.press('Enter');
    }
    await page.getByRole('button', { name: T('bulkReturn.submit', { count: 3 }) }).waitFor();
    await page.getByRole('textbox', { name: T('bulkReturn.searchPlaceholder') }).fill('ra');
    await page.getByRole('button', { name: /Radio Motorola/ }).waitFor();
    // Scans go to the page again, not to the field.
    await page.getByRole('heading', { name: T('bulkReturn.title') }).click();
  });

  for (const size of SIZES) {
    test(`${size.join('×')}`, async () => {
      await checkAtSize(page, 'bulk-return', size, {
        panels: { 'list of tools': '[data-testid="bulk-return-lines"]' },
        extra: () => page.getByRole('button', { name: T('bulkReturn.clear') }).waitFor(),
      });
    });
  }
});

describe('print dialog of the volunteer label', () => {
  let page;
  before(async () => {
    page = await kiosk.open('/cockpit', storage());
    await selectZoe(page);
    await page.getByRole('button', { name: T('cockpit.renterLabel') }).click();
    await page.getByRole('dialog', { name: T('printDialog.titleRenter') }).getByTestId('label-preview').waitFor();
  });

  for (const size of SIZES) {
    test(`${size.join('×')}`, async () => {
      await checkAtSize(page, 'print-dialog', size, { phone: true });
    });
  }

  test('Escape leaves it wherever the focus is, and the screen has its scrollbars back', async () => {
    const scrollbar = () => page.getByTestId('working-panel').evaluate((panel) => getComputedStyle(panel).scrollbarWidth);
    assert.equal(await scrollbar(), 'none');
    await page.evaluate(() => document.activeElement?.blur());
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    assert.equal(await scrollbar(), 'auto');
  });
});

describe('setup screen', () => {
  let page;
  before(async () => {
    page = await kiosk.open('/setup', storage());
    await page.getByRole('heading', { name: T('setup.title') }).waitFor();
  });

  for (const size of SIZES) {
    test(`${size.join('×')}`, async () => {
      await checkAtSize(page, 'setup', size, { toast: false });
    });
  }
});
