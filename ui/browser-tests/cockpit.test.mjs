// Cockpit journeys in Chromium against the built-in mock server. The mock lives inside the page,
// so what reached it is read back from the screen: the open-rentals column and the stock shown by
// a fresh search reflect the server's data, the activity list what the kiosk recorded.
//
// The mock starts each page with renters "Magasin Festival" (1), "Equipe Cuisine" (2) and
// "Equipe Scene" (3); items "Caisse magasin" (101, 3 of 4 available), "Talkie festival" (102, 12)
// and the consumable "Rouleau gaffer" (103, 30); and rental 5001 of Magasin Festival holding one
// Caisse magasin. It lists every movement in an open status, whatever its kind.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { configuredKiosk, kioskHarness } from './lib/harness.mjs';

const kiosk = kioskHarness();
before(() => kiosk.start());
after(() => kiosk.close());

const SEARCH = 'Rechercher un outil ou scanner un QR code…';
const VALIDATE_CHECKOUT = "✓ VALIDER L'EMPRUNT";

/** The cockpit in a window wide enough for the right column (open rentals and activity). */
async function openCockpit(settings = {}) {
  const page = await kiosk.open('/cockpit', configuredKiosk(settings));
  await page.setViewportSize({ width: 1400, height: 900 });
  await page.getByRole('textbox', { name: SEARCH }).waitFor();
  return page;
}

/** Types into the item search, picks the named result and waits for its cart line. */
async function addFromSearch(page, text, name) {
  await page.getByRole('textbox', { name: SEARCH }).fill(text);
  await page.getByRole('button', { name: `Ajouter au panier : ${name}` }).click();
  await page.getByRole('textbox', { name: `Quantité pour ${name}` }).waitFor();
}

/** Checks the confirmation's lines exactly (the second names the renter, if any), then dismisses it with a click. */
async function dismissOverlay(page, message, subMessage) {
  const overlay = page.getByRole('alertdialog', { name: message });
  await overlay.waitFor();
  assert.deepEqual(await overlay.locator('p').allTextContents(), subMessage ? [message, subMessage] : [message]);
  await overlay.click();
  await overlay.waitFor({ state: 'detached' });
}

const openRentalsList = (page) => page.getByRole('list', { name: 'Emprunts ouverts' });

/** The open-rentals column's cards as { id, renter, items, status }. */
function openRentalCards(page) {
  return openRentalsList(page)
    .getByRole('button')
    .evaluateAll((cards) =>
      cards.map((card) => {
        const [renter, items] = card.querySelectorAll('p');
        return {
          id: Number(card.getAttribute('data-rental-id')),
          renter: renter.textContent,
          items: items.textContent,
          status: card.children[1]?.textContent,
        };
      }),
    );
}

/** The newest activity row's label and detail, once a row with `label` is shown. */
async function newestActivity(page, label) {
  const rows = page.getByRole('list', { name: 'Activité récente' }).getByRole('listitem');
  await rows.filter({ hasText: label }).first().waitFor();
  return rows.first().locator('p').allTextContents();
}

test('a rental of a tool and a consumable is recorded as a rental plus a separate consumption', async () => {
  const page = await openCockpit();
  await openRentalsList(page).getByRole('button', { name: /Magasin Festival/ }).waitFor();

  await page.getByRole('searchbox', { name: 'Nom ou prénom du bénévole' }).fill('cuis');
  await page.getByRole('list', { name: 'Nom ou prénom du bénévole' }).getByRole('button', { name: 'Equipe Cuisine' }).click();
  await page.getByTestId('selected-renter').filter({ hasText: 'Equipe Cuisine' }).waitFor();

  await addFromSearch(page, 'caisse', 'Caisse magasin');
  await addFromSearch(page, 'gaffer', 'Rouleau gaffer');
  await page
    .getByText('Le panier contient 1 article à rendre et 1 consommable — deux mouvements seront créés automatiquement.')
    .waitFor();

  await page.getByRole('button', { name: VALIDATE_CHECKOUT }).click();
  await dismissOverlay(page, 'Emprunt validé !', 'Pour Equipe Cuisine');

  // The screen starts over for the next person.
  await page.getByRole('searchbox', { name: 'Nom ou prénom du bénévole' }).waitFor();
  await page.getByRole('region', { name: 'Panier (0)' }).waitFor();

  // The rental holds the returnable line, in treatment (sent as "draft", the only way a new
  // movement shows among the open ones); the consumable went out as a consumption, which is not
  // expected back and so is not an open rental, but took the roll out of stock.
  await openRentalsList(page).getByRole('button').filter({ hasText: 'Equipe Cuisine' }).first().waitFor();
  const cuisine = (await openRentalCards(page)).filter((card) => card.renter === 'Equipe Cuisine');
  assert.deepEqual(cuisine.map((card) => [card.items, card.status]), [['Caisse magasin ×1', 'En traitement']]);
  await page.getByRole('textbox', { name: SEARCH }).fill('gaffer');
  await page.getByRole('button', { name: 'Ajouter au panier : Rouleau gaffer' }).filter({ hasText: 'Dispo : 29' }).waitFor();
  assert.ok(cuisine.every((card) => card.id > 5001), `new movements expected, got ${JSON.stringify(cuisine)}`);

  assert.deepEqual(await newestActivity(page, 'Emprunt — Equipe Cuisine'), [
    'Emprunt — Equipe Cuisine',
    'Caisse magasin ×1, Rouleau gaffer ×1',
  ]);
  assert.deepEqual(page.pageErrors, []);
});

test('a sale needs no renter and takes the units out of stock', async () => {
  const page = await openCockpit();
  const validate = page.getByRole('button', { name: VALIDATE_CHECKOUT });

  // The default list (nothing typed) already offers every tool.
  await page.getByRole('button', { name: 'Ajouter au panier : Talkie festival' }).click();
  await page.getByRole('textbox', { name: 'Quantité pour Talkie festival' }).waitFor();
  assert.equal(await validate.isDisabled(), true, 'a rental without renter must not be validated');

  await page.getByRole('tab', { name: 'Vente' }).click();
  assert.equal(await validate.isEnabled(), true);
  await validate.click();
  await dismissOverlay(page, 'Emprunt validé !');

  assert.equal(await page.getByRole('tab', { name: 'Vente' }).getAttribute('aria-selected'), 'true');
  await page.getByRole('region', { name: 'Panier (0)' }).waitFor();
  assert.deepEqual(await newestActivity(page, 'Talkie festival ×1'), ['Vente', 'Talkie festival ×1']);

  // A search not asked before reaches the server and shows the stock after the sale.
  await page.getByRole('textbox', { name: SEARCH }).fill('talkie');
  await page.getByRole('button', { name: 'Ajouter au panier : Talkie festival' }).filter({ hasText: 'Dispo : 11' }).waitFor();
  assert.deepEqual(page.pageErrors, []);
});

describe('an item created from the no-match box', () => {
  for (const printEnabled of [false, true]) {
    test(`lands in the cart and on the server (printing ${printEnabled ? 'on' : 'off'})`, async () => {
      const page = await openCockpit({ printEnabled });
      await page.getByRole('textbox', { name: SEARCH }).fill('  Perceuse Bosch ');
      await page.getByText('Aucun outil trouvé pour « Perceuse Bosch »').waitFor();
      await page.getByRole('button', { name: 'Créer un nouvel outil' }).click();

      const dialog = page.getByRole('dialog', { name: 'Créer un nouvel outil' });
      await dialog.waitFor();
      assert.equal(await dialog.getByRole('textbox', { name: 'Nom *' }).inputValue(), 'Perceuse Bosch');
      await dialog.getByRole('button', { name: "Créer l'outil" }).click();
      await dialog.waitFor({ state: 'detached' });

      await page.getByRole('textbox', { name: 'Quantité pour Perceuse Bosch' }).waitFor();
      assert.equal(await page.getByRole('textbox', { name: SEARCH }).inputValue(), '');

      // With printing on, the label dialog opens for the new item; with it off, no dialog is left.
      const labelDialog = page.getByRole('dialog', { name: 'Imprimer une étiquette' });
      if (printEnabled) {
        await labelDialog.getByRole('button', { name: 'Imprimer', exact: true }).waitFor();
        await labelDialog.getByRole('button', { name: 'Fermer' }).click();
        await labelDialog.waitFor({ state: 'detached' });
      }
      assert.equal(await page.getByRole('dialog').count(), 0);

      // The server knows it now, with a code of its own and the default quantity.
      await page.getByRole('textbox', { name: SEARCH }).fill('perceuse');
      const result = page.getByRole('button', { name: 'Ajouter au panier : Perceuse Bosch' });
      await result.filter({ hasText: 'ITM-MOCK-104' }).filter({ hasText: 'Dispo : 1' }).waitFor();
      assert.deepEqual(page.pageErrors, []);
    });
  }
});

test('an open rental picked in the column is returned and leaves the column', async () => {
  const page = await openCockpit();
  await openRentalsList(page).getByRole('button', { name: /Magasin Festival/ }).click();

  assert.equal(await page.getByRole('tab', { name: 'Retour' }).getAttribute('aria-selected'), 'true');
  await page.getByTestId('selected-renter').filter({ hasText: 'Magasin Festival' }).waitFor();
  const line = page.getByRole('listitem', { name: 'Caisse magasin' });
  await line.filter({ hasText: '×1' }).waitFor();
  assert.equal(await openRentalsList(page).locator('[data-rental-id="5001"]').getAttribute('aria-current'), 'true');

  await page.getByRole('button', { name: '✓ VALIDER LE RETOUR' }).click();
  await dismissOverlay(page, 'Retour validé !', 'Pour Magasin Festival');

  // The column shows only the server's answer, asked again after the return.
  await page.getByText('Aucun emprunt ouvert', { exact: true }).waitFor();
  assert.equal(await openRentalsList(page).count(), 0);
  assert.deepEqual(await newestActivity(page, 'Retour — Magasin Festival'), ['Retour — Magasin Festival', 'Caisse magasin']);

  // The unit is back in stock.
  await page.getByRole('tab', { name: 'Location' }).click();
  await page.getByRole('textbox', { name: SEARCH }).fill('caisse');
  await page.getByRole('button', { name: 'Ajouter au panier : Caisse magasin' }).filter({ hasText: 'Dispo : 4' }).waitFor();
  assert.deepEqual(page.pageErrors, []);
});
