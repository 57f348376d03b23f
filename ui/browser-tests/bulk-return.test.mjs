// Bulk-return screen in Chromium against the built-in mock server.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { configuredKiosk, kioskHarness } from './lib/harness.mjs';

const kiosk = kioskHarness();
before(() => kiosk.start());
after(() => kiosk.close());

/** A scanner burst: the code typed fast on the page (no field focused), then Enter. */
async function scan(page, code) {
  await page.keyboard.type(code, { delay: 5 });
  await page.keyboard.press('Enter');
}

test('two scanned tools are submitted together and each outcome is reported', async () => {
  // A generous gap limit: on a loaded machine the typed characters may arrive further apart.
  const page = await kiosk.open('/bulk-return', configuredKiosk({ scannerTimeout: 500 }));
  await page.getByText('Scannez des outils pour les ajouter ici.').waitFor();

  await scan(page, 'ITM-MAG-001'); // out on rental 5001
  await page.getByRole('textbox', { name: 'Quantité pour Caisse magasin' }).waitFor();
  await scan(page, 'itm-tlk-002'); // nothing out
  await page.getByRole('textbox', { name: 'Quantité pour Talkie festival' }).waitFor();
  await scan(page, 'NOT-A-CODE');
  await page.getByText('Code non reconnu : NOT-A-CODE').waitFor();

  await page.getByRole('button', { name: 'Retourner 2 outils' }).click();
  await page.getByText('1 retourné, 1 en échec').waitFor();

  // Only the tool without an open rental stays, marked in red.
  const lines = page.getByRole('list', { name: 'Retour groupé' }).getByRole('listitem');
  await page.getByRole('button', { name: 'Retourner 1 outil' }).waitFor();
  assert.equal(await lines.count(), 1);
  assert.equal(await lines.first().getAttribute('data-item-id'), '102');
  assert.equal(await lines.first().getAttribute('data-border'), 'red');
  await lines.first().getByText('Aucun emprunt ouvert pour cet outil').waitFor();
  assert.deepEqual(page.pageErrors, []);
});
