import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { Toaster } from 'sonner';
import { scannerPort } from '../app/scannerPort';
import { ScannerPortProvider } from '../core/scanning/scannerPort';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bindApiConfig } from '../core/api/client';
import { installFakeShell, jsonReply, type FakeShell } from '../core/api/testing/fakeShell';
import { DEFAULT_API_BASE_URL, PIN_VAULT_KEY } from '../core/config/buildSettings';
import i18n, { changeLanguage } from '../core/i18n';
import { useAppStateStore } from '../core/stores/appStateStore';
import { useConfigStore } from '../core/stores/configStore';
import { useSettingsStore } from '../core/stores/settingsStore';
import { useScanner } from '../scan/useScanner';
import { SetupScreen } from './SetupScreen';

vi.mock('../scan/useScanner', () => ({ useScanner: vi.fn() }));

/** Delivers a code as the scanner binding of the shown screen would. */
function scan(code: string) {
  const { onScan } = vi.mocked(useScanner).mock.lastCall![0];
  act(() => onScan(code));
}

/** Shows the setup screen, reached from the cockpit when `fromCockpit` (a step back leads there). */
function showSetup({ fromCockpit = false } = {}) {
  const router = createMemoryRouter(
    [
      { path: '/setup', element: <><SetupScreen /><Toaster /></> },
      { path: '/', element: <p>forwarded</p> },
      { path: '/cockpit', element: <p>cockpit</p> },
    ],
    fromCockpit ? { initialEntries: ['/cockpit', '/setup'], initialIndex: 1 } : { initialEntries: ['/setup'] },
  );
  render(
    <ScannerPortProvider value={scannerPort}>
      <RouterProvider router={router} />
    </ScannerPortProvider>,
  );
  return router;
}

const b64 = (value: unknown) => Buffer.from(JSON.stringify(value)).toString('base64url');
const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement;

beforeEach(() => {
  useConfigStore.setState({ ...useConfigStore.getInitialState(), isTokenHydrated: true }, true);
  useSettingsStore.setState({ ...useSettingsStore.getInitialState(), printEnabled: false }, true);
  useAppStateStore.setState(useAppStateStore.getInitialState(), true);
  delete window.__lastScan;
});
afterEach(async () => {
  delete window.kelvora;
  delete (navigator as { webdriver?: boolean }).webdriver;
  await changeLanguage('fr');
});

describe('scanning on the setup screen', () => {
  it.each([
    ['under automation the diagnostic counts them', true, 2],
    ['at the counter no scanned text is kept in the page', false, undefined],
  ])('ignores any code but a configuration code, silently; %s', async (_case, webdriver, counted) => {
    Object.defineProperty(navigator, 'webdriver', { value: webdriver, configurable: true });
    showSetup();
    scan('QXV:1:c:30000000-0000-4000-8000-000000000004');
    scan('QXV-CFG-not-quite');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.queryByRole('listitem')).toBeNull();
    expect(document.querySelector('[data-sonner-toast]')).toBeNull();
    expect(window.__lastScan?.count).toBe(counted);
  });

  it('a configuration code opens the confirmation with the token masked; cancelling changes nothing', async () => {
    showSetup();
    scan(`QXV-CFG:1:${b64({ v: 1, t: 'abc123', p: '1234', k: 1 })}`);
    const dialog = screen.getByRole('dialog', { name: 'Appliquer cette configuration ?' });
    expect(within(dialog).getAllByRole('listitem').map((item) => item.textContent)).toEqual([
      `URL : ${DEFAULT_API_BASE_URL}`,
      'Jeton : ••••',
      'PIN défini',
      'Mode kiosque activé au démarrage',
    ]);
    await userEvent.click(within(dialog).getByRole('button', { name: 'Annuler' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(useConfigStore.getState()).toMatchObject({ isConfigured: false, apiToken: '', pin: '' });
    expect(useAppStateStore.getState().isKioskMode).toBe(false);
  });

  it('a confirmed code with kiosk mode applies it at once and says so', async () => {
    showSetup();
    scan(`QXV-CFG:1:${b64({ v: 1, t: 'abc123', k: true, u: 'http://127.0.0.1:9/api' })}`);
    await userEvent.click(screen.getByRole('button', { name: 'Appliquer' }));
    expect(await screen.findByText('Configuration appliquée — mode kiosque activé au démarrage.')).toBeInTheDocument();
    expect(useAppStateStore.getState().isKioskMode).toBe(true);
  });
});

describe('quick setup from a dropped file', () => {
  const drop = (text: string) =>
    fireEvent.drop(screen.getByRole('region', { name: 'Configuration rapide (QR / fichier)' }), {
      dataTransfer: { files: [new File([text], 'provisioning.json')] },
    });

  it('accepts compact keys and fills the form after confirmation', async () => {
    showSetup();
    drop(`\n${JSON.stringify({ v: 1, t: 'tok-from-file', u: 'https://inventory.example/api/v1', pr: { n: 'QL-820', w: 62 }, sc: { s: 0 } })}\n`);
    await userEvent.click(await screen.findByRole('button', { name: 'Appliquer' }));
    expect(await screen.findByText('Configuration appliquée — vous pouvez enregistrer.')).toBeInTheDocument();
    expect(field("URL de l'API").value).toBe('https://inventory.example/api/v1');
    expect(field("Jeton d'API (Bearer Token)")).toHaveValue('');
    expect(field("Jeton d'API (Bearer Token)")).toHaveAttribute('placeholder', 'Jeton enregistré — tapez-en un nouveau pour le remplacer');
    expect(screen.getByRole('button', { name: "Impression d'étiquettes" })).toHaveAttribute('aria-pressed', 'true');
    expect(field('Largeur').value).toBe('62');
    expect(screen.getByRole('button', { name: 'Vente' })).toHaveAttribute('aria-pressed', 'false');
    expect(screen.getByTestId('quick-setup-success')).toBeInTheDocument();
  });

  it('refuses a broken file with the reason, and leaves the form alone', async () => {
    showSetup();
    drop('{"v": 1, "t": "tok", "th": ');
    expect(await screen.findByText("Configuration invalide : Le contenu n'est pas du JSON valide")).toBeInTheDocument();
    expect(screen.getByTestId('quick-setup-error')).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(field("URL de l'API").value).toBe(DEFAULT_API_BASE_URL);
  });

  it('refuses a dropped folder (a file that cannot be read) with the reason, not a script error', async () => {
    showSetup();
    const folder = new File([''], 'configs');
    folder.text = () => Promise.reject(new DOMException('The file could not be read', 'NotReadableError'));
    fireEvent.drop(screen.getByRole('region', { name: 'Configuration rapide (QR / fichier)' }), { dataTransfer: { files: [folder] } });
    expect(await screen.findByText("Configuration invalide : Le fichier n'a pas pu être lu")).toBeInTheDocument();
    expect(screen.getByTestId('quick-setup-error')).toBeInTheDocument();
  });
});

describe('saving', () => {
  it('leaves the settings in place of them, so a step back does not reopen them', async () => {
    const router = showSetup({ fromCockpit: true });
    await userEvent.type(field("Jeton d'API (Bearer Token)"), 'tok-1');
    await userEvent.click(screen.getByRole('button', { name: 'Enregistrer et lancer' }));
    expect(await screen.findByText('forwarded')).toBeInTheDocument();
    await act(() => router.navigate(-1));
    expect(router.state.location.pathname).toBe('/cockpit');
  });
});

describe('the stored token', () => {
  const STORED_URL = 'https://inv.example/api/v1';
  const TOKEN_FIELD = "Jeton d'API (Bearer Token)";
  let shell: FakeShell;
  let vaultWrites: unknown[];

  beforeEach(() => {
    useConfigStore.setState({ apiBaseUrl: STORED_URL, apiToken: 'stored-tok', isConfigured: true });
    // As the boot binds it: every request reads URL and token from the configuration.
    bindApiConfig(() => useConfigStore.getState());
    shell = installFakeShell(() => jsonReply(200, { data: [], total: 0 }));
    const http = window.kelvora!.invoke;
    vaultWrites = [];
    window.kelvora = {
      invoke: async (name, args) => {
        if (!name.startsWith('secret_')) return http(name, args);
        vaultWrites.push([name, args.key]);
        return null;
      },
    };
  });

  const sent = () => shell.requests.map((request) => [request.url, request.headers.Authorization]);

  it('is never in the field nor in the page; saving the field untouched keeps it', async () => {
    showSetup();
    expect(field(TOKEN_FIELD)).toHaveValue('');
    expect(field(TOKEN_FIELD)).toHaveAttribute('placeholder', 'Jeton enregistré — tapez-en un nouveau pour le remplacer');
    expect(document.body.innerHTML).not.toContain('stored-tok');
    await userEvent.click(screen.getByRole('button', { name: 'Enregistrer et lancer' }));
    expect(await screen.findByText('forwarded')).toBeInTheDocument();
    expect(useConfigStore.getState()).toMatchObject({ apiBaseUrl: STORED_URL, apiToken: 'stored-tok', isConfigured: true });
    expect(vaultWrites).toEqual([['secret_delete', PIN_VAULT_KEY]]);
  });

  it.each([
    ['the stored token to another address is refused, nothing sent', 'https://attacker.example/api/v1', '', [],
      'Saisissez le jeton pour tester une autre adresse'],
    ['the stored token to the stored address goes through the client, which adds it', STORED_URL, '',
      [[`${STORED_URL}/renters?per_page=1`, 'Bearer stored-tok']], 'Connexion réussie — authentification OK ✓'],
    ['a typed token may go to another address', 'https://other.example/api/v1', 'typed-tok',
      [['https://other.example/api/v1/renters?per_page=1', 'Bearer typed-tok']], 'Connexion réussie — authentification OK ✓'],
  ])('connection test: %s', async (_case, url, token, requests, told) => {
    showSetup();
    await userEvent.clear(field("URL de l'API"));
    await userEvent.type(field("URL de l'API"), url);
    if (token) await userEvent.type(field(TOKEN_FIELD), token);
    await userEvent.click(screen.getByRole('button', { name: 'Tester la connexion' }));
    expect(await screen.findByRole('status')).toHaveTextContent(told);
    expect(sent()).toEqual(requests);
  });

  it('a save that would send it to another address is refused until a token is typed', async () => {
    const router = showSetup();
    await userEvent.clear(field("URL de l'API"));
    await userEvent.type(field("URL de l'API"), 'https://attacker.example/api/v1');
    await userEvent.click(screen.getByRole('button', { name: 'Enregistrer et lancer' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Saisissez le jeton pour enregistrer une autre adresse');
    expect(field(TOKEN_FIELD)).toHaveAttribute('aria-invalid', 'true');
    expect(router.state.location.pathname).toBe('/setup');
    expect(useConfigStore.getState()).toMatchObject({ apiBaseUrl: STORED_URL, apiToken: 'stored-tok' });

    await userEvent.type(field(TOKEN_FIELD), 'typed-tok');
    expect(screen.queryByRole('alert')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Enregistrer et lancer' }));
    expect(await screen.findByText('forwarded')).toBeInTheDocument();
    expect(useConfigStore.getState()).toMatchObject({ apiBaseUrl: 'https://attacker.example/api/v1', apiToken: 'typed-tok' });
    expect(sent()).toEqual([]);
  });
});

describe('printer detection', () => {
  it('outside the shell: the browser-mode line and a typed name', async () => {
    showSetup();
    await userEvent.click(screen.getByRole('button', { name: "Impression d'étiquettes" }));
    expect(
      await screen.findByText('Détection auto échouée : Mode navigateur — détection impossible. Saisissez le nom manuellement.'),
    ).toBeInTheDocument();
    await userEvent.type(field("Imprimante d'étiquettes"), 'QL');
    expect(screen.getByText('Impression directe — un clic pour imprimer.')).toBeInTheDocument();
  });

  it('inside the shell: each switch-on detects; the list offers the dialog first; refresh shows a failure', async () => {
    const invoke = vi
      .fn()
      .mockResolvedValueOnce(['QL-820', 'Office'])
      .mockResolvedValueOnce(['QL-820', 'Office'])
      .mockRejectedValueOnce('Get-Printer a échoué');
    window.kelvora = { invoke };
    showSetup();
    const toggle = screen.getByRole('button', { name: "Impression d'étiquettes" });
    await userEvent.click(toggle);
    const select = await screen.findByRole('combobox', { name: "Imprimante d'étiquettes" });
    expect(within(select).getAllByRole('option').map((option) => option.textContent)).toEqual([
      'Aucune (boîte de dialogue)',
      'QL-820',
      'Office',
    ]);
    await userEvent.click(toggle);
    await userEvent.click(toggle);
    await waitFor(() => expect(invoke).toHaveBeenCalledTimes(2));
    await userEvent.click(screen.getByRole('button', { name: "Imprimante d'étiquettes ↻" }));
    expect(await screen.findByText('Détection auto échouée : Get-Printer a échoué')).toBeInTheDocument();
    expect(invoke.mock.calls.every(([name]) => name === 'list_printers')).toBe(true);
  });
});

describe('the form', () => {
  it('Enter in a field saves and leaves for "/"', async () => {
    const router = showSetup();
    await userEvent.clear(field("URL de l'API"));
    await userEvent.type(field("URL de l'API"), 'mock://festival');
    await userEvent.type(field("Jeton d'API (Bearer Token)"), 'tok{Enter}');
    await waitFor(() => expect(router.state.location.pathname).toBe('/'));
    expect(useConfigStore.getState()).toMatchObject({ apiBaseUrl: 'mock://festival', apiToken: 'tok', isConfigured: true });
  });

  it('the scan sound is stored at each toggle, without saving', async () => {
    showSetup();
    await userEvent.click(screen.getByRole('button', { name: 'Son de scan' }));
    expect(useSettingsStore.getState().soundEnabled).toBe(false);
    expect(useConfigStore.getState().isConfigured).toBe(false);
  });
});

describe('language, kiosk mode and the way back', () => {
  const configured = () => useConfigStore.setState({ apiBaseUrl: 'mock://festival', apiToken: 'tok', isConfigured: true });
  const heading = () => screen.getByRole('heading', { level: 1 }).textContent;

  it('a language chosen on the form switches every text when saved, and is kept', async () => {
    configured();
    const router = showSetup();
    expect(screen.getByRole('button', { name: 'Français' })).toHaveAttribute('aria-pressed', 'true');
    await userEvent.click(screen.getByRole('button', { name: 'English' }));
    // A working copy: nothing switches before saving.
    expect(heading()).toBe('Configuration du kiosque');
    expect(i18n.language).toBe('fr');
    await userEvent.click(screen.getByRole('button', { name: 'Enregistrer et lancer' }));
    await waitFor(() => expect(router.state.location.pathname).toBe('/'));
    expect(i18n.language).toBe('en');
    expect(JSON.parse(localStorage.getItem('kelvora-kiosk-settings-storage')!).state.language).toBe('en');
  });

  it.each([
    ['switched on', false, true],
    ['switched off (the screen is behind the PIN already)', true, false],
  ])('kiosk mode %s takes effect on saving', async (_case, before, after) => {
    configured();
    useAppStateStore.setState({ isKioskMode: before });
    const router = showSetup();
    const toggle = screen.getByRole('button', { name: 'Mode kiosque' });
    expect(toggle).toHaveAttribute('aria-pressed', String(before));
    await userEvent.click(toggle);
    expect(useAppStateStore.getState().isKioskMode).toBe(before);
    await userEvent.click(screen.getByRole('button', { name: 'Enregistrer et lancer' }));
    await waitFor(() => expect(router.state.location.pathname).toBe('/'));
    expect(useAppStateStore.getState().isKioskMode).toBe(after);
  });

  it('kiosk mode switched by its keys while the form is open is not undone by saving', async () => {
    configured();
    showSetup();
    act(() => useAppStateStore.getState().setKioskMode(true));
    expect(screen.getByRole('button', { name: 'Mode kiosque' })).toHaveAttribute('aria-pressed', 'true');
    await userEvent.click(screen.getByRole('button', { name: 'Enregistrer et lancer' }));
    expect(useAppStateStore.getState().isKioskMode).toBe(true);
  });

  it('a confirmed payload fills the language and kiosk fields', async () => {
    showSetup();
    scan(`QXV-CFG:1:${b64({ v: 1, t: 'abc123', l: 'en', k: 1 })}`);
    await userEvent.click(screen.getByRole('button', { name: 'Appliquer' }));
    // The payload is applied at once: the screen is English from here on.
    expect(await screen.findByRole('button', { name: 'English' })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByRole('button', { name: 'Kiosk mode' })).toHaveAttribute('aria-pressed', 'true');
  });

  it('Back leaves for "/" without saving anything, in place of the settings', async () => {
    configured();
    const router = showSetup({ fromCockpit: true });
    await userEvent.clear(field("URL de l'API"));
    await userEvent.type(field("URL de l'API"), 'https://elsewhere.example/api/v1');
    await userEvent.click(screen.getByRole('button', { name: 'English' }));
    await userEvent.click(screen.getByRole('button', { name: 'Mode kiosque' }));
    await userEvent.click(screen.getByRole('button', { name: 'Sombre' }));
    await userEvent.click(screen.getByRole('button', { name: 'Retour' }));

    expect(await screen.findByText('forwarded')).toBeInTheDocument();
    expect(useConfigStore.getState()).toMatchObject({ apiBaseUrl: 'mock://festival', apiToken: 'tok' });
    expect(useSettingsStore.getState()).toMatchObject({ language: 'fr', theme: 'system' });
    expect(useAppStateStore.getState().isKioskMode).toBe(false);
    expect(i18n.language).toBe('fr');
    await act(() => router.navigate(-1));
    expect(router.state.location.pathname).toBe('/cockpit');
  });

  it('an unconfigured kiosk has nowhere to go back to: no Back button', () => {
    showSetup();
    expect(heading()).toBe('Configuration du kiosque');
    expect(screen.queryByRole('button', { name: 'Retour' })).toBeNull();
  });
});
