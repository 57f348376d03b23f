import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { beforeEach, describe, expect, it } from 'vitest';
import { createRoutes } from './routes';
import { useConfigStore } from '../core/stores/configStore';
import { useSettingsStore } from '../core/stores/settingsStore';

// Routing and layout are exercised with stand-ins for the feature screens.
const stubScreens = {
  setup: <h1>setup screen</h1>,
  cockpit: <h1>cockpit screen</h1>,
  bulkReturn: <h1>bulk-return screen</h1>,
};

function start(path: string) {
  const router = createMemoryRouter(createRoutes(stubScreens), { initialEntries: [path] });
  const view = render(<RouterProvider router={router} />);
  return { router, view };
}

beforeEach(() => {
  useConfigStore.setState({ ...useConfigStore.getInitialState(), isConfigured: true, isTokenHydrated: true }, true);
  useSettingsStore.setState(useSettingsStore.getInitialState(), true);
});

describe('RootLayout', () => {
  it('draws only its empty frame until the credentials are read', async () => {
    useConfigStore.setState({ isTokenHydrated: false });
    const { view } = start('/cockpit');
    await act(async () => {});
    expect(view.container.textContent).toBe('');
    expect(screen.queryByRole('navigation')).toBeNull();

    act(() => useConfigStore.setState({ isTokenHydrated: true }));
    expect(await screen.findByRole('heading', { name: 'cockpit screen' })).toBeInTheDocument();
    expect(screen.getByRole('navigation')).toBeInTheDocument();
  });

  it('marks the entry of the current screen and follows navigation', async () => {
    start('/cockpit');
    const nav = await screen.findByRole('navigation');
    const cockpit = within(nav).getByRole('link', { name: 'Cockpit' });
    const bulkReturn = within(nav).getByRole('link', { name: 'Retour groupé' });
    expect(cockpit).toHaveClass('border-primary', 'text-primary');
    expect(bulkReturn).not.toHaveClass('border-primary');

    await userEvent.click(bulkReturn);
    expect(await screen.findByRole('heading', { name: 'bulk-return screen' })).toBeInTheDocument();
    expect(bulkReturn).toHaveClass('border-primary');
    expect(cockpit).not.toHaveClass('border-primary');
  });

  it.each([
    [true, false, ['Cockpit']],
    [false, true, ['Retour groupé']],
    [false, false, []],
  ])('cockpit entry %s, bulk-return entry %s: shows %j besides logo and settings', async (cockpit, bulk, entries) => {
    useSettingsStore.setState({ showCockpitNav: cockpit, showBulkReturnNav: bulk });
    start('/cockpit');
    const nav = await screen.findByRole('navigation');
    const links = within(nav).getAllByRole('link').map((link) => link.textContent);
    expect(links).toEqual(['', ...entries]); // the logo link holds only the drawn logo
    expect(within(nav).getByRole('link', { name: 'Kelvora Kiosk' })).toHaveAttribute('href', '/cockpit');
    expect(within(nav).getByRole('button', { name: 'Accès aux paramètres' })).toBeInTheDocument();
  });

  it('opens the setup screen from the settings button when no PIN gate is in place', async () => {
    const { router } = start('/cockpit');
    await userEvent.click(await screen.findByRole('button', { name: 'Accès aux paramètres' }));
    expect(router.state.location.pathname).toBe('/setup');
  });
});
