// The cockpit exactly as the route table mounts it: real services (scanner, tones, print dialogs)
// and the real API client over the built-in mock server. Every control on the screen is pressed
// once and does what it says.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { beforeAll, beforeEach, expect, it, vi } from 'vitest';
import { bindApiConfig } from '../core/api/client';
import { MOCK_FESTIVAL_URL, reseedMockServer } from '../core/api/mock/mockServer';
import { initI18n } from '../core/i18n';
import { useActivityLogStore } from '../core/stores/activityLogStore';
import { useConfigStore } from '../core/stores/configStore';
import { useSettingsStore } from '../core/stores/settingsStore';
import { createRoutes } from './routes';

// Drawing a QR image needs a canvas, which the test document lacks.
vi.mock('../labels/rendering/qrImage', () => ({ makeQrDataUrl: vi.fn(async () => 'data:image/png;base64,AA==') }));

beforeAll(() => initI18n('fr'));

beforeEach(() => {
  reseedMockServer();
  bindApiConfig(() => ({ apiBaseUrl: MOCK_FESTIVAL_URL, apiToken: '' }));
  useConfigStore.setState({ ...useConfigStore.getInitialState(), apiBaseUrl: MOCK_FESTIVAL_URL, isConfigured: true, isTokenHydrated: true }, true);
  useSettingsStore.setState({ ...useSettingsStore.getInitialState(), printEnabled: true, scannerTimeout: 500 }, true);
  useActivityLogStore.setState({ entries: [] });
});

function showCockpit() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false }, mutations: { retry: 1, retryDelay: 1000 } } });
  const router = createMemoryRouter(createRoutes(), { initialEntries: ['/cockpit'] });
  render(
    <QueryClientProvider client={client}>
      <RouterProvider router={router} />
    </QueryClientProvider>,
  );
  return router;
}

const button = (name: string | RegExp) => screen.getByRole('button', { name });
const cockpit = () => within(screen.getByTestId('cockpit'));

// A whole counter session in one test: generous time for a loaded machine.
it('every control of the cockpit works, from choosing a volunteer to the confirmation', { timeout: 60_000 }, async () => {
  const user = userEvent.setup();
  showCockpit();

  // Renter picker: the field has the focus; a name finds the volunteer.
  const renterField = await screen.findByRole('searchbox', { name: 'Nom ou prénom du bénévole' });
  await waitFor(() => expect(renterField).toHaveFocus());
  // At a person's pace: keys closer than a scanner's gap would be held back as a scanner burst.
  await userEvent.setup({ delay: 80 }).type(renterField, 'cuis');
  await user.click(await screen.findByRole('button', { name: /Equipe Cuisine/ }));
  expect(screen.getByTestId('selected-renter')).toHaveTextContent('Equipe Cuisine');

  // Volunteer label, then the print dialog closes again.
  await user.click(button('Étiquette bénévole'));
  const labelDialog = await screen.findByRole('dialog');
  expect(labelDialog).toHaveTextContent('Imprimer étiquette bénévole');
  await user.click(within(labelDialog).getByRole('button', { name: 'Fermer' }));
  await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());

  // Default list, then adding from the results and from the scanner.
  await user.click(await screen.findByRole('button', { name: /^Ajouter au panier :\s*Caisse magasin/ }));
  await user.click(button(/^Ajouter au panier :\s*Rouleau gaffer/));
  expect(cockpit().getByText(/deux mouvements seront créés/)).toBeInTheDocument();

  // Print from a result, and the batch print.
  await user.click(cockpit().getAllByRole('button', { name: 'Imprimer une étiquette' })[0]);
  expect(await screen.findByRole('dialog')).toBeInTheDocument();
  await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Fermer' }));
  await user.click(button('Impression par lot'));
  expect(await screen.findByRole('dialog')).toHaveTextContent('Impression par lot');
  await user.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Fermer' }));
  await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());

  // Steppers and remove.
  await user.click(button('Quantité pour Caisse magasin +'));
  expect(screen.getByRole('textbox', { name: 'Quantité pour Caisse magasin' })).toHaveValue('2');
  await user.click(button('Quantité pour Caisse magasin −'));
  expect(screen.getByRole('textbox', { name: 'Quantité pour Caisse magasin' })).toHaveValue('1');
  await user.click(button('Retirer Rouleau gaffer'));
  expect(screen.queryByRole('textbox', { name: 'Quantité pour Rouleau gaffer' })).toBeNull();

  // The tabs, the drawer and the refresh buttons.
  for (const tab of ['Vente', 'Retour', 'Location']) {
    await user.click(screen.getByRole('tab', { name: tab }));
    expect(screen.getByRole('tab', { selected: true })).toHaveAccessibleName(tab);
  }
  await user.click(button(/^Emprunts ouverts/));
  const drawer = within(screen.getByTestId('drawer-backdrop').parentElement!);
  await drawer.findByText('Magasin Festival');
  for (const refresh of screen.getAllByRole('button', { name: 'Actualiser' })) await user.click(refresh);
  await user.click(drawer.getByRole('button', { name: 'Fermer' }));
  expect(screen.queryByTestId('drawer-backdrop')).toBeNull();

  // Validate: the rental reaches the server and shows among the open rentals and the activity.
  await user.click(button("✓ VALIDER L'EMPRUNT"));
  const overlay = await screen.findByRole('alertdialog');
  expect(overlay).toHaveTextContent('Emprunt validé !');
  expect(overlay).toHaveTextContent('Pour Equipe Cuisine');
  fireEvent.click(overlay);
  const column = within(screen.getByRole('list', { name: 'Emprunts ouverts' }));
  expect(await column.findByText('Equipe Cuisine')).toBeInTheDocument();
  expect(within(screen.getByRole('list', { name: 'Activité récente' })).getByText('Emprunt — Equipe Cuisine')).toBeInTheDocument();

  // Change of volunteer, then the return of the new rental from the column.
  await user.click(await column.findByText('Equipe Cuisine'));
  expect(screen.getByRole('tab', { selected: true })).toHaveAccessibleName('Retour');
  await user.click(button('← Annuler'));
  await user.click(await screen.findByText('Caisse magasin'));
  await user.click(button('✓ VALIDER LE RETOUR'));
  expect(await screen.findByRole('alertdialog')).toHaveTextContent('Retour validé !');
  fireEvent.click(screen.getByRole('alertdialog'));
  await act(async () => {});
  expect(screen.queryByTestId('selected-renter')).toBeNull();
  await user.click(await screen.findByRole('searchbox', { name: 'Nom ou prénom du bénévole' }));
});
