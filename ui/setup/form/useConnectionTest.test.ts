import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { testConnection } from '../../core/api/operations/testConnection';
import { changeLanguage } from '../../core/i18n';
import { useConfigStore } from '../../core/stores/configStore';
import { useConnectionTest } from './useConnectionTest';

vi.mock('../../core/api/operations/testConnection', () => ({ testConnection: vi.fn() }));

const connection = () => {
  const { apiBaseUrl, apiToken, isConfigured } = useConfigStore.getState();
  return { apiBaseUrl, apiToken, isConfigured };
};

async function runTest(url: string, token: string) {
  const { result } = renderHook(() => useConnectionTest());
  await act(() => result.current.run(url, token));
  return result.current;
}

beforeEach(() => {
  useConfigStore.setState(useConfigStore.getInitialState(), true);
});
afterEach(() => {
  delete window.kelvora;
});

describe('connection test', () => {
  it('the check runs with the entered URL and token, which stay in force when it succeeds', async () => {
    vi.mocked(testConnection).mockImplementation(async () => {
      expect(connection()).toEqual({ apiBaseUrl: 'mock://festival', apiToken: 'tok', isConfigured: true });
      return { ok: true, reachable: true, status: 200 };
    });
    const outcome = await runTest('mock://festival', 'tok');
    expect(outcome.state).toBe('success');
    expect(connection()).toEqual({ apiBaseUrl: 'mock://festival', apiToken: 'tok', isConfigured: true });
  });

  it.each([
    ['a refused token', async () => ({ ok: false, reachable: true, status: 401 }), 'Jeton invalide ou expiré (HTTP 401).', 'Invalid or expired token (HTTP 401).'],
    ['a forbidden token', async () => ({ ok: false, reachable: true, status: 403 }), 'Jeton invalide ou expiré (HTTP 403).', 'Invalid or expired token (HTTP 403).'],
    ['a server error', async () => ({ ok: false, reachable: true, status: 502 }), 'Erreur serveur (HTTP 502).', 'Server error (HTTP 502).'],
    ['no answer', async () => ({ ok: false, reachable: false }), "Serveur injoignable — vérifiez l'URL et votre connexion.", 'Server unreachable — check the URL and your connection.'],
    ['an answer without status', async () => ({ ok: false, reachable: true }), 'Impossible de joindre le serveur.', 'Unable to reach the server.'],
    ['a check that raises', async () => Promise.reject(new Error('boom')), 'boom', 'boom'],
    ['a check that raises nothing useful', async () => Promise.reject({}), 'Erreur inconnue.', 'Unknown error.'],
  ])('%s: error state in the language shown, and a kiosk never configured is left unconfigured', async (_, check, french, english) => {
    vi.mocked(testConnection).mockImplementation(check);
    const before = connection();
    const outcome = await runTest('https://wrong.example/api/v1', 'bad');
    expect(outcome).toMatchObject({ state: 'error', errorText: french });
    await changeLanguage('en');
    expect(await runTest('https://wrong.example/api/v1', 'bad')).toMatchObject({ errorText: english });
    await changeLanguage('fr');
    expect(connection()).toEqual(before);
    expect(JSON.parse(localStorage.getItem('kelvora-kiosk-config')!).state.isConfigured).toBe(false);
  });

  it('a failure on a configured kiosk puts its URL and token back, in the vault as well', async () => {
    const invoke = vi.fn(async () => null);
    window.kelvora = { invoke };
    useConfigStore.setState({ apiBaseUrl: 'https://good.example/api/v1', apiToken: 'good', isConfigured: true });
    vi.mocked(testConnection).mockResolvedValue({ ok: false, reachable: true, status: 500 });
    await runTest('https://wrong.example/api/v1', 'bad');
    expect(connection()).toEqual({ apiBaseUrl: 'https://good.example/api/v1', apiToken: 'good', isConfigured: true });
    expect(invoke.mock.calls).toEqual([
      ['secret_set', { key: 'api_token', value: 'bad' }],
      ['secret_set', { key: 'api_token', value: 'good' }],
    ]);
  });
});

describe('with the token field blank, the stored token', () => {
  const STORED = { apiBaseUrl: 'https://good.example/api/v1', apiToken: 'stored-tok', isConfigured: true };
  let invoke: ReturnType<typeof vi.fn<(name: string, args: Record<string, unknown>) => Promise<unknown>>>;
  beforeEach(() => {
    vi.mocked(testConnection).mockReset();
    invoke = vi.fn(async () => null);
    window.kelvora = { invoke };
    useConfigStore.setState(STORED);
  });
  afterEach(() => changeLanguage('fr'));

  it.each([
    ['fr', 'Saisissez le jeton pour tester une autre adresse'],
    ['en', 'Type the token to test another address'],
  ] as const)('is never tested against another address (%s): refused, nothing sent, nothing changed', async (language, message) => {
    await changeLanguage(language);
    const outcome = await runTest('https://attacker.example/api/v1', '');
    expect(outcome).toMatchObject({ state: 'error', errorText: message });
    expect(testConnection).not.toHaveBeenCalled();
    expect(connection()).toEqual(STORED);
    expect(invoke).not.toHaveBeenCalled();
  });

  it.each([
    ['accepted', { ok: true, reachable: true, status: 200 }, { state: 'success' }],
    ['refused', { ok: false, reachable: true, status: 401 }, { state: 'error', errorText: 'Jeton invalide ou expiré (HTTP 401).' }],
  ] as const)('is tested against the stored address through the connection in force, unchanged (%s)', async (_case, check, outcome) => {
    vi.mocked(testConnection).mockImplementation(async () => {
      expect(connection()).toEqual(STORED);
      return check;
    });
    expect(await runTest(' https://good.example/api/v1 ', '  ')).toMatchObject(outcome);
    expect(testConnection).toHaveBeenCalledTimes(1);
    expect(connection()).toEqual(STORED);
    expect(invoke).not.toHaveBeenCalled(); // the vault is neither read nor written
  });
});

describe('a connection set while the test runs', () => {
  it.each([
    ['saved with other values', () => useConfigStore.getState().configure('https://saved.example/api/v1', 'saved-tok'), 'https://saved.example/api/v1', 'saved-tok'],
    ['saved with the tested values', () => useConfigStore.getState().configure('https://tested.example/api/v1', 'tested'), 'https://tested.example/api/v1', 'tested'],
  ])('%s is never undone by the failed test', async (_case, save, url, token) => {
    useConfigStore.setState({ apiBaseUrl: 'https://old.example/api/v1', apiToken: 'old', isConfigured: true });
    let answer!: (check: Awaited<ReturnType<typeof testConnection>>) => void;
    vi.mocked(testConnection).mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const { result } = renderHook(() => useConnectionTest());
    let running!: Promise<void>;
    act(() => {
      running = result.current.run('https://tested.example/api/v1', 'tested');
    });
    await act(async () => {
      await save();
      answer({ ok: false, reachable: false });
      await running;
    });
    expect(result.current.state).toBe('error');
    expect(connection()).toEqual({ apiBaseUrl: url, apiToken: token, isConfigured: true });
  });

  it('a test that ends after the screen was left changes nothing', async () => {
    useConfigStore.setState({ apiBaseUrl: 'https://old.example/api/v1', apiToken: 'old', isConfigured: true });
    let answer!: (check: Awaited<ReturnType<typeof testConnection>>) => void;
    vi.mocked(testConnection).mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const view = renderHook(() => useConnectionTest());
    let running!: Promise<void>;
    act(() => {
      running = view.result.current.run('https://tested.example/api/v1', 'tested');
    });
    view.unmount();
    answer({ ok: false, reachable: false });
    await running;
    expect(connection()).toEqual({ apiBaseUrl: 'https://tested.example/api/v1', apiToken: 'tested', isConfigured: true });
  });
});
