import { act, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { beforeEach, describe, expect, it } from 'vitest';
import { useConfigStore } from '../core/stores/configStore';
import { useSettingsStore } from '../core/stores/settingsStore';
import { createRoutes } from './routes';

// Routing and layout are exercised with stand-ins for the feature screens.
const stubScreens = {
  setup: <h1>setup screen</h1>,
  cockpit: <h1>cockpit screen</h1>,
  bulkReturn: <h1>bulk-return screen</h1>,
};

function start(path: string, isConfigured: boolean) {
  useConfigStore.setState({ isConfigured, isTokenHydrated: true });
  const router = createMemoryRouter(createRoutes(stubScreens), { initialEntries: [path] });
  render(<RouterProvider router={router} />);
  return router;
}

const currentPath = (router: ReturnType<typeof start>) => router.state.location.pathname;

beforeEach(() => {
  useConfigStore.setState(useConfigStore.getInitialState(), true);
  useSettingsStore.setState(useSettingsStore.getInitialState(), true);
});

describe('root route guard and forwarding', () => {
  it.each(['/', '/cockpit', '/bulk-return', '/no-such-page', '/setup'])(
    'an unconfigured kiosk started at %s shows the setup screen',
    async (path) => {
      const router = start(path, false);
      expect(await screen.findByRole('heading', { name: 'setup screen' })).toBeInTheDocument();
      expect(currentPath(router)).toBe('/setup');
      expect(screen.queryByRole('navigation')).toBeNull();
    },
  );

  it('a configured kiosk started at / is forwarded to the cockpit', async () => {
    const router = start('/', true);
    expect(await screen.findByRole('heading', { name: 'cockpit screen' })).toBeInTheDocument();
    expect(currentPath(router)).toBe('/cockpit');
  });

  it('keeps a configured kiosk on the setup screen, without the navigation bar', async () => {
    const router = start('/setup', true);
    await screen.findByRole('heading', { name: 'setup screen' });
    expect(currentPath(router)).toBe('/setup');
    expect(screen.queryByRole('navigation')).toBeNull();
  });

  it('shows Not Found inside the layout for an unknown path', async () => {
    start('/no-such-page', true);
    expect(await screen.findByText('Not Found')).toBeInTheDocument();
    expect(screen.getByRole('navigation')).toBeInTheDocument();
  });

  it('runs the guard again on later navigations', async () => {
    const router = start('/cockpit', true);
    await screen.findByRole('heading', { name: 'cockpit screen' });
    act(() => useConfigStore.setState({ isConfigured: false }));
    await act(() => router.navigate('/bulk-return'));
    expect(currentPath(router)).toBe('/setup');
  });

  it('sends a kiosk configured on the setup screen on to the cockpit through /', async () => {
    const router = start('/setup', false);
    await screen.findByRole('heading', { name: 'setup screen' });
    act(() => useConfigStore.setState({ isConfigured: true }));
    await act(() => router.navigate('/'));
    expect(await screen.findByRole('heading', { name: 'cockpit screen' })).toBeInTheDocument();
    expect(currentPath(router)).toBe('/cockpit');
  });
});
