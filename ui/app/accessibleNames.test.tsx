// The buttons that show an icon, a sign or a bare number are named for assistive technology, in
// the language of the screen: French on a French screen, English on an English one.
import { render, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterAll, describe, expect, it } from 'vitest';
import { ReturnLineCard } from '../bulk_return/ReturnLineCard';
import { CartColumn } from '../cockpit/checkout/CartColumn';
import { ModeTabs } from '../cockpit/screen/ModeTabs';
import { OpenRentalsDrawer } from '../cockpit/screen/OpenRentalsColumn';
import { SearchResultsArea } from '../cockpit/search/SearchResultsArea';
import { changeLanguage, initI18n } from '../core/i18n';
import { NavBar } from '../core/layout/NavBar';

initI18n('fr');
afterAll(() => changeLanguage('fr'));

const none = () => {};

const CASES: [string, () => ReactNode, Record<'fr' | 'en', string[]>][] = [
  [
    'a cart line',
    () => (
      <CartColumn cart={[{ item_id: 1, name: 'Perceuse', code: '', quantity: 2, available_quantity: 5 }]} onUpdateQuantity={none} onRemove={none} />
    ),
    {
      fr: ['Retirer Perceuse', 'Quantité pour Perceuse −', 'Quantité pour Perceuse +'],
      en: ['Remove Perceuse', 'Quantity for Perceuse −', 'Quantity for Perceuse +'],
    },
  ],
  [
    'a bulk-return line',
    () => (
      <ul>
        <ReturnLineCard line={{ item_id: 1, name: 'Perceuse', quantity: 2 }} result={undefined} disabled={false} onQuantity={none} onRemove={none} onPickRental={none} />
      </ul>
    ),
    {
      fr: ['Retirer Perceuse', 'Quantité pour Perceuse −', 'Quantité pour Perceuse +'],
      en: ['Remove Perceuse', 'Quantity for Perceuse −', 'Quantity for Perceuse +'],
    },
  ],
  [
    'the open-rentals drawer',
    () => <OpenRentalsDrawer onRefresh={none} loading={false} onClose={none} openRentals={null} />,
    { fr: ['Actualiser', 'Fermer'], en: ['Refresh', 'Close'] },
  ],
  [
    'the drawer button beside the mode tabs',
    () => (
      <ModeTabs visible={['rental']} active="rental" onChange={none} cartLineCount={0} returnRentalCount={0} openRentalCount={2} onToggleDrawer={none} />
    ),
    { fr: ['Emprunts ouverts 2'], en: ['Open rentals 2'] },
  ],
  [
    "a search result's print button",
    () => (
      <SearchResultsArea
        results={[{ type: 'item', id: 3, item_id: 3, uuid: 'u3', name: 'Scotch', code: 'SC-1', available_quantity: 1 }]}
        renterSelected
        printEnabled
        onAdd={none}
        onPrintLabel={none}
      />
    ),
    { fr: ['Imprimer une étiquette'], en: ['Print a label'] },
  ],
  [
    'the settings button',
    () => <RouterProvider router={createMemoryRouter([{ path: '*', element: <NavBar onSettingsClick={none} /> }])} />,
    { fr: ['Accès aux paramètres'], en: ['Access settings'] },
  ],
];

describe.each(['fr', 'en'] as const)('in %s', (language) => {
  it.each(CASES)('%s', async (_, draw, names) => {
    await changeLanguage(language);
    render(draw());
    for (const name of names[language]) expect(screen.getByRole('button', { name })).toBeInTheDocument();
    // And no button of it goes without a name.
    for (const button of screen.getAllByRole('button')) expect(button).toHaveAccessibleName();
  });
});
