import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createMemoryRouter, RouterProvider, type DataRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createRoutes } from './routes';
import { bindApiConfig, getApiClient } from '../core/api/client';
import { pageReload } from '../core/api/pageReload';
import { failureOf, installFakeShell, jsonReply, removeFakeShell } from '../core/api/testing/fakeShell';
import { useAppStateStore } from '../core/stores/appStateStore';
import { useConfigStore } from '../core/stores/configStore';
import { isApplePlatform } from '../core/layout/pinGate';

const stubScreens = {
  setup: <h1>setup screen</h1>,
  cockpit: <h1>cockpit screen</h1>,
  bulkReturn: <h1>bulk-return screen</h1>,
};

async function start({ pin = '', kiosk = false } = {}) {
  useConfigStore.setState({ pin });
  useAppStateStore.setState({ isKioskMode: kiosk });
  const router = createMemoryRouter(createRoutes(stubScreens), { initialEntries: ['/cockpit'] });
  render(<RouterProvider router={router} />);
  await screen.findByRole('heading', { name: 'cockpit screen' });
  await act(async () => {}); // the layout's effects (the key listener among them) have run
  return router;
}

/** A fresh page at `path`, as a reload or a deep link gives it. */
async function load(path: string) {
  cleanup();
  const router = createMemoryRouter(createRoutes(stubScreens), { initialEntries: [path] });
  render(<RouterProvider router={router} />);
  await act(async () => {});
  return router;
}

const press = (key: string, modifiers: Partial<KeyboardEventInit> = {}) => fireEvent.keyDown(document.body, { key, ...modifiers });
const kioskMode = () => useAppStateStore.getState().isKioskMode;
const boxes = () => within(screen.getByRole('dialog')).getAllByLabelText(/^\d+ \/ \d+$/) as HTMLInputElement[];
const values = () => boxes().map((box) => box.value);
const keypad = async (digits: string) => {
  for (const digit of digits) await userEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: digit }));
};
const openSettings = async () => userEvent.click(screen.getByRole('button', { name: 'Accès aux paramètres' }));

beforeEach(() => {
  useConfigStore.setState({ ...useConfigStore.getInitialState(), isConfigured: true, isTokenHydrated: true }, true);
  useAppStateStore.setState(useAppStateStore.getInitialState(), true);
});
afterEach(() => {
  removeFakeShell();
  window.history.replaceState(null, '', '/');
});

describe('gate without a PIN', () => {
  it('the settings button opens the setup screen at once', async () => {
    const router = await start();
    await openSettings();
    expect(router.state.location.pathname).toBe('/setup');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('Ctrl+Shift+K enters kiosk mode; Escape leaves it at once, and does nothing outside it', async () => {
    await start();
    press('Escape');
    expect(kioskMode()).toBe(false);
    press('k', { ctrlKey: true, shiftKey: true });
    expect(kioskMode()).toBe(true);
    press('Escape');
    expect(kioskMode()).toBe(false);
    press('K', { ctrlKey: true, shiftKey: true });
    press('Q', { ctrlKey: true, shiftKey: true });
    expect(kioskMode()).toBe(false);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('the keys do nothing until the credentials are read', async () => {
    useConfigStore.setState({ isTokenHydrated: false });
    const router = createMemoryRouter(createRoutes(stubScreens), { initialEntries: ['/cockpit'] });
    render(<RouterProvider router={router} />);
    await act(async () => {});
    press('K', { ctrlKey: true, shiftKey: true });
    expect(kioskMode()).toBe(false);
  });
});

describe('gate with a PIN', () => {
  it('settings: the right PIN on the keypad opens the setup screen', async () => {
    const router = await start({ pin: '4321' });
    await openSettings();
    expect(screen.getByRole('dialog', { name: 'Accès aux paramètres' })).toHaveAccessibleDescription(
      'Entrez le code PIN pour continuer.',
    );
    expect(boxes()).toHaveLength(4);
    await waitFor(() => expect(boxes()[0]).toHaveFocus());
    await keypad('4321');
    expect(router.state.location.pathname).toBe('/setup');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('the settings take the place of the screen they were opened from in the history', async () => {
    const router = await start({ pin: '4321' });
    await act(() => router.navigate('/bulk-return'));
    await act(() => router.navigate('/cockpit'));
    await openSettings();
    await keypad('4321');
    expect(router.state.location.pathname).toBe('/setup');
    await act(() => router.navigate(-1));
    expect(router.state.location.pathname).toBe('/bulk-return');
  });

  it.each([
    ['Escape', {}],
    ['q', { ctrlKey: true, shiftKey: true }],
  ])('%s while the settings PIN is asked does not turn it into the kiosk-exit PIN', async (key, modifiers) => {
    const router = await start({ pin: '4321', kiosk: true });
    await openSettings();
    fireEvent.keyDown(window, { key, ...modifiers });
    expect(screen.getByRole('dialog', { name: 'Accès aux paramètres' })).toBeInTheDocument();
    await keypad('4321');
    expect(router.state.location.pathname).toBe('/setup');
    expect(kioskMode()).toBe(true);
  });

  it('a PIN wrong in the last place shows the error, empties the boxes, refocuses the first; a retry works at once', async () => {
    const router = await start({ pin: '4321' });
    await openSettings();
    await keypad('4322');
    expect(screen.getByRole('alert')).toHaveTextContent('Code PIN incorrect');
    expect(values()).toEqual(['', '', '', '']);
    for (const box of boxes()) expect(box).toHaveAttribute('aria-invalid', 'true');
    await waitFor(() => expect(boxes()[0]).toHaveFocus());
    expect(router.state.location.pathname).toBe('/cockpit');

    await keypad('1');
    expect(screen.queryByRole('alert')).toBeNull(); // the next digit clears the error
    await userEvent.click(screen.getByRole('button', { name: 'Effacer' }));
    await keypad('4321');
    expect(router.state.location.pathname).toBe('/setup');
  });

  it('typing into the boxes: letters are dropped, digits move on, Backspace in an empty box goes back', async () => {
    await start({ pin: '4321' });
    await openSettings();
    await waitFor(() => expect(boxes()[0]).toHaveFocus());
    await userEvent.keyboard('a');
    expect(values()).toEqual(['', '', '', '']);
    expect(boxes()[0]).toHaveFocus();
    await userEvent.keyboard('4');
    expect(boxes()[1]).toHaveFocus();
    await userEvent.keyboard('{Backspace}');
    expect(boxes()[0]).toHaveFocus();
    expect(values()).toEqual(['4', '', '', '']);
  });

  it('a keypad digit fills the first empty box without a check while the last is still empty', async () => {
    await start({ pin: '4321' });
    await openSettings();
    await waitFor(() => expect(boxes()[0]).toHaveFocus()); // the opening focus has been given
    await userEvent.type(boxes()[0], '1');
    await userEvent.type(boxes()[2], '3');
    await keypad('2');
    expect(values()).toEqual(['1', '2', '3', '']);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('a PIN of six digits gets six boxes and is accepted', async () => {
    const router = await start({ pin: '135790' });
    await openSettings();
    expect(boxes()).toHaveLength(6);
    await keypad('135790');
    expect(router.state.location.pathname).toBe('/setup');
  });

  it.each([
    ['Escape', {}],
    ['q', { ctrlKey: true, shiftKey: true }],
  ])('leaving kiosk mode by %s asks for the PIN', async (key, modifiers) => {
    await start({ pin: '4321', kiosk: true });
    press(key, modifiers);
    expect(screen.getByRole('dialog', { name: 'Quitter le mode kiosque' })).toBeInTheDocument();
    expect(kioskMode()).toBe(true);
    await keypad('4321');
    expect(kioskMode()).toBe(false);
  });

  it('Escape in the dialog, Cancel and a click outside close it and change nothing', async () => {
    await start({ pin: '4321', kiosk: true });
    press('Escape');
    await waitFor(() => expect(boxes()[0]).toHaveFocus());
    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull(); // and not opened again by the same key
    press('Escape');
    await userEvent.click(screen.getByRole('button', { name: 'Annuler' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    press('Escape');
    await userEvent.click(screen.getByRole('dialog').parentElement!);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(kioskMode()).toBe(true);
  });
});

describe('the setup screen behind the PIN, however it is reached', () => {
  const setupShown = () => screen.queryByRole('heading', { name: 'setup screen' });
  const settingsPin = () => screen.queryByRole('dialog', { name: 'Accès aux paramètres' });

  /** A request the server refuses with 401 while the cockpit is shown: the page reloads where the client says. */
  async function rejectedToken(): Promise<DataRouter> {
    await start({ pin: useConfigStore.getState().pin });
    window.history.replaceState(null, '', '/cockpit');
    bindApiConfig(() => useConfigStore.getState());
    installFakeShell(() => jsonReply(401, { message: 'Unauthenticated.' }));
    const reload = vi.spyOn(pageReload, 'at').mockImplementation(() => {});
    await failureOf(getApiClient().get('/movements'));
    expect(reload.mock.calls).toEqual([['/setup']]);
    removeFakeShell();
    return load(reload.mock.calls[0][0]);
  }

  const ways: [string, () => Promise<DataRouter>][] = [
    ['the 401 rule', rejectedToken],
    ['a navigation', async () => {
      const router = await start({ pin: useConfigStore.getState().pin });
      await act(() => router.navigate('/setup'));
      return router;
    }],
    ['a deep link spelt otherwise', () => load('/Setup/')],
    ['a return after the settings were left', async () => {
      const router = await start({ pin: useConfigStore.getState().pin });
      await openSettings();
      if (settingsPin()) await keypad(useConfigStore.getState().pin);
      await screen.findByRole('heading', { name: 'setup screen' });
      await act(() => router.navigate('/cockpit'));
      await act(() => router.navigate('/setup'));
      return router;
    }],
  ];

  it.each(ways)('%s: with a PIN, nothing of the screen is drawn before the right PIN', async (_way, arrive) => {
    useConfigStore.setState({ pin: '4321' });
    const router = await arrive();
    expect(await screen.findByRole('dialog', { name: 'Accès aux paramètres' })).toHaveAccessibleDescription(
      'Entrez le code PIN pour continuer.',
    );
    expect(setupShown()).toBeNull();
    await keypad('4322');
    expect(screen.getByRole('alert')).toHaveTextContent('Code PIN incorrect');
    expect(setupShown()).toBeNull();
    await keypad('4321');
    expect(setupShown()).toBeInTheDocument();
    expect(settingsPin()).toBeNull();
    expect(router.state.location.pathname.toLowerCase()).toMatch(/^\/setup\/?$/);
  });

  it.each(ways)('%s: without a PIN, the screen shows at once', async (_way, arrive) => {
    await arrive();
    expect(await screen.findByRole('heading', { name: 'setup screen' })).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    ['a configured kiosk goes back to its cockpit', true, '/cockpit'],
    ['a kiosk not configured has no other screen and keeps asking', false, '/setup'],
  ])('turning the PIN down: %s', async (_case, isConfigured, path) => {
    useConfigStore.setState({ pin: '4321', isConfigured });
    const router = await load('/setup');
    await userEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Annuler' }));
    await waitFor(() => expect(router.state.location.pathname).toBe(path));
    expect(setupShown()).toBeNull();
    expect(settingsPin() !== null).toBe(!isConfigured);
  });

  it('a PIN set while the screen is open (a configuration applied on it) leaves it open', async () => {
    await load('/setup');
    expect(setupShown()).toBeInTheDocument();
    act(() => useConfigStore.getState().setPin('4321'));
    expect(setupShown()).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('Apple systems use Command', () => {
  it('Control+Shift+K does nothing there, Command+Shift+K enters kiosk mode', async () => {
    vi.spyOn(navigator, 'platform', 'get').mockReturnValue('MacIntel');
    await start();
    press('K', { ctrlKey: true, shiftKey: true });
    expect(kioskMode()).toBe(false);
    press('K', { metaKey: true, shiftKey: true });
    expect(kioskMode()).toBe(true);
  });

  it.each([
    ['MacIntel', 'Mozilla/5.0 (X11; Linux x86_64)', true],
    ['', 'Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)', true],
    ['iPhone', '', true],
    ['Linux x86_64', 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', false],
    ['Win32', 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)', false],
  ])('platform %j, agent %j: %s', (platform, userAgent, apple) => {
    expect(isApplePlatform({ platform, userAgent })).toBe(apple);
  });
});
