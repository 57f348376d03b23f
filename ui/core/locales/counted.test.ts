// Every text that holds a count, read for none, one and two items in both languages.
import { afterEach, expect, it } from 'vitest';
import i18n, { changeLanguage } from '../i18n';

afterEach(() => changeLanguage('fr'));

type Reading = [count0: string, count1: string, count2: string];

const COUNTED: [key: string, values: object, fr: Reading, en: Reading][] = [
  ['cockpit.activeRentals', {}, ['0 emprunt en cours', '1 emprunt en cours', '2 emprunts en cours'], ['0 active rentals', '1 active rental', '2 active rentals']],
  ['checkout.mixedCartRentals', {}, ['0 article à rendre', '1 article à rendre', '2 articles à rendre'], ['0 items to return', '1 item to return', '2 items to return']],
  ['checkout.mixedCartConsumables', {}, ['0 consommable', '1 consommable', '2 consommables'], ['0 consumables', '1 consumable', '2 consumables']],
  ['return.rentalTitleMany', { name: 'Radio' }, ['Radio +0 autre', 'Radio +1 autre', 'Radio +2 autres'], ['Radio +0 more', 'Radio +1 more', 'Radio +2 more']],
  ['return.totalUnits', {}, ['0 unité', '1 unité', '2 unités'], ['0 units', '1 unit', '2 units']],
  ['connection.pending', {}, ['0 en attente', '1 en attente', '2 en attente'], ['0 pending', '1 pending', '2 pending']],
  ['connection.conflict', {}, ['0 conflit', '1 conflit', '2 conflits'], ['0 conflicts', '1 conflict', '2 conflicts']],
  ['printDialog.printCopies', {}, ['Aucune étiquette à imprimer', 'Imprimer 1 étiquette', 'Imprimer 2 étiquettes'], ['No label to print', 'Print 1 label', 'Print 2 labels']],
  ['batchPrint.selectedCount', {}, ['0 outil sélectionné', '1 outil sélectionné', '2 outils sélectionnés'], ['0 tools selected', '1 tool selected', '2 tools selected']],
  ['batchPrint.printCount', {}, ['Aucune étiquette à imprimer', 'Imprimer 1 étiquette', 'Imprimer 2 étiquettes'], ['No label to print', 'Print 1 label', 'Print 2 labels']],
  ['bulkReturn.submit', {}, ['Aucun outil à retourner', 'Retourner 1 outil', 'Retourner 2 outils'], ['No item to return', 'Return 1 item', 'Return 2 items']],
  ['bulkReturn.summaryReturned', {}, ['0 retourné', '1 retourné', '2 retournés'], ['0 returned', '1 returned', '2 returned']],
  ['bulkReturn.summaryFailed', {}, ['0 en échec', '1 en échec', '2 en échec'], ['0 failed', '1 failed', '2 failed']],
  ['pendingWrites.attempts', {}, ['0 tentative', '1 tentative', '2 tentatives'], ['0 attempts', '1 attempt', '2 attempts']],
  ['setup.provisioning.tokenLength', {}, ['0 caractère', '1 caractère', '2 caractères'], ['0 characters', '1 character', '2 characters']],
];

it.each(COUNTED.flatMap(([key, values, fr, en]) => [
  ...fr.map((text, count) => ['fr', key, count, text, values] as const),
  ...en.map((text, count) => ['en', key, count, text, values] as const),
]))('%s: %s with %d reads %j', async (language, key, count, text, values) => {
  await changeLanguage(language);
  expect(i18n.t(key, { ...values, count })).toBe(text);
});
