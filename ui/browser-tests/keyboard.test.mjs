// The counter's work done with the keyboard alone: after a typed or scanned start, only Tab and
// Enter. Every place the focus stops at must be on screen and marked, and no element may take a
// place of its own in the Tab order (a positive tabindex). The mock server lives in the page; what
// it recorded is read back from the screen (see cockpit.test.mjs for its data).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { focused, textsOf } from './lib/a11y.mjs';
import { configuredKiosk, kioskHarness } from './lib/harness.mjs';

const kiosk = kioskHarness();
before(() => kiosk.start());
after(() => kiosk.close());

const T = textsOf('fr');
/** More Tab presses than any screen has stops: reaching it later means it is not in the order. */
const MAX_TABS = 60;

/**
 * Presses Tab until the focus stands on an element whose name passes `wanted`, checking every stop
 * on the way; returns the stops' names.
 */
async function tabTo(page, wanted, what) {
  const stops = [];
  for (let press = 0; press < MAX_TABS; press++) {
    await page.keyboard.press('Tab');
    const stop = await focused(page);
    if (!stop) continue;
    stops.push(stop.name);
    assert.ok(stop.onScreen && stop.marked, `the focus stands unseen or unmarked on ${JSON.stringify(stop)}`);
    if (wanted(stop.name)) return stops;
  }
  assert.fail(`${what} not reached by Tab; stops: ${JSON.stringify(stops)}`);
}

async function noPositiveTabIndex(page) {
  const ordered = await page.evaluate(() => [...document.querySelectorAll('[tabindex]')].filter((e) => e.tabIndex > 0).map((e) => e.outerHTML.slice(0, 80)));
  assert.deepEqual(ordered, []);
}

test('a rental is chosen, filled, validated and confirmed with Tab and Enter after a typed name', async () => {
  const page = await kiosk.open('/cockpit', configuredKiosk({ scannerTimeout: 500 }));
  const renterField = page.getByRole('searchbox', { name: T('renterSearch.placeholder') });
  await page.getByRole('list', { name: T('openRentals.title') }).waitFor();
  assert.equal(await renterField.evaluate((field) => field === document.activeElement), true, 'the screen opens in the volunteer field');
  await renterField.fill('cuis');
  await page.getByRole('list', { name: T('renterSearch.placeholder') }).getByRole('button', { name: 'Equipe Cuisine' }).waitFor();

  await tabTo(page, (name) => name.startsWith('Equipe Cuisine'), 'the volunteer found');
  await page.keyboard.press('Enter');
  await page.getByTestId('selected-renter').filter({ hasText: 'Equipe Cuisine' }).waitFor();

  // The volunteer's card holds the focus, so the next Tab goes on from there, not from the top.
  const afterChoice = await tabTo(page, (name) => name.startsWith(T('checkout.addToCart')) && name.includes('Caisse magasin'), 'the tool');
  assert.equal(afterChoice[0], T('renterSearch.change'));
  await page.keyboard.press('Enter');
  await page.getByRole('textbox', { name: T('checkout.quantityFor', { name: 'Caisse magasin' }) }).waitFor();

  await tabTo(page, (name) => name === T('checkout.validateCheckout'), 'the validate button');
  await noPositiveTabIndex(page);
  await page.keyboard.press('Enter');
  const overlay = page.getByRole('alertdialog', { name: T('checkoutFlow.success') });
  await overlay.waitFor();
  assert.equal(await overlay.evaluate((box) => box === document.activeElement), true, 'the confirmation takes the focus');
  await page.keyboard.press('Enter');
  await overlay.waitFor({ state: 'detached' });

  // The server holds the rental: the open rentals, asked again, list it for Equipe Cuisine.
  const lent = page.getByRole('list', { name: T('openRentals.title') }).getByRole('button', { name: /Equipe Cuisine/ });
  await lent.filter({ hasText: 'Caisse magasin ×1' }).waitFor();
  // And the counter is ready for the next person, typing in the volunteer field.
  assert.equal(await renterField.evaluate((field) => field === document.activeElement), true);
  assert.deepEqual(page.pageErrors, []);
});

/** A scanner burst: the code typed fast where the focus stands, then Enter. */
async function scan(page, code) {
  await page.keyboard.type(code, { delay: 5 });
  await page.keyboard.press('Enter');
}

test('an open rental is picked, returned and confirmed with Tab and Enter alone', async () => {
  const page = await kiosk.open('/cockpit', configuredKiosk({ scannerTimeout: 500 }));
  const column = page.getByRole('list', { name: T('openRentals.title') });
  await column.getByRole('button', { name: /Magasin Festival/ }).waitFor();

  // The open rental's card, not the volunteer of the same name among the recent ones.
  await tabTo(page, (name) => name.startsWith('Magasin Festival') && name.includes('Caisse magasin ×1'), 'the open rental');
  await page.keyboard.press('Enter');
  await page.getByRole('listitem', { name: 'Caisse magasin' }).waitFor();

  await tabTo(page, (name) => name === T('return.validateReturn'), 'the validate button');
  await noPositiveTabIndex(page);
  await page.keyboard.press('Enter');
  const overlay = page.getByRole('alertdialog', { name: T('returnFlow.success') });
  await overlay.waitFor();
  await page.keyboard.press('Enter');
  await overlay.waitFor({ state: 'detached' });

  await page.getByText(T('openRentals.noRentals'), { exact: true }).waitFor();
  assert.equal(await column.count(), 0);
  assert.deepEqual(page.pageErrors, []);
});

test('a bulk return is filled by a scan, then sent with Tab and Enter', async () => {
  const page = await kiosk.open('/bulk-return', configuredKiosk({ scannerTimeout: 500 }));
  await page.getByText(T('bulkReturn.empty')).waitFor();
  await scan(page, 'ITM-MAG-001');
  await page.getByRole('textbox', { name: T('bulkReturn.quantityFor', { name: 'Caisse magasin' }) }).waitFor();

  await tabTo(page, (name) => name === T('bulkReturn.submit', { count: 1 }), 'the submit button');
  await noPositiveTabIndex(page);
  await page.keyboard.press('Enter');

  // Returned on the server: the list empties.
  await page.getByText(T('bulkReturn.empty')).waitFor();
  assert.deepEqual(page.pageErrors, []);
});

test('in a dialog Tab goes round its own controls, and Escape gives the focus back to its opener', async () => {
  const page = await kiosk.open('/cockpit', configuredKiosk());
  await page.getByRole('list', { name: T('openRentals.title') }).waitFor();
  await page.evaluate(() => window.__kelvoraTest.config.getState().setPin('2580'));
  await tabTo(page, (name) => name === T('pin.settingsAccess'), 'the settings button');
  await page.keyboard.press('Enter');
  const dialog = page.getByRole('dialog', { name: T('pin.settingsAccess') });
  await dialog.waitFor();

  // Twice round the boxes and the keypad, forwards and back: never a stop behind the dialog.
  for (const key of ['Tab', 'Shift+Tab']) {
    for (let press = 0; press < 2 * 16; press++) {
      await page.keyboard.press(key);
      assert.equal(await dialog.evaluate((box) => box.contains(document.activeElement)), true, `${key} left the dialog`);
    }
  }
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  assert.equal((await focused(page))?.name, T('pin.settingsAccess'));
});
