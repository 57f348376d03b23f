import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  API_TOKEN_VAULT_KEY,
  CURRENT_DEFAULT_API_HOST,
  DEFAULT_API_BASE_URL,
  FORMER_DEFAULT_API_HOST,
  PIN_VAULT_KEY,
} from '../config/buildSettings';

const KEY = 'kelvora-kiosk-config';

/** A stand-in for the shell's credential vault behind `window.kelvora`. */
function installVault(initial: Record<string, string> = {}, failing: string[] = []) {
  const entries = new Map(Object.entries(initial));
  const invoke = vi.fn(async (name: string, args: Record<string, unknown>) => {
    if (failing.includes(name)) throw 'vault locked';
    const key = args.key as string;
    if (name === 'secret_get') return entries.get(key) ?? null;
    if (name === 'secret_set') return void entries.set(key, args.value as string), null;
    if (name === 'secret_delete') return void entries.delete(key), null;
    throw `Command ${name} not found`;
  });
  window.kelvora = { invoke };
  return { entries, invoke };
}

function storeRecord(state: Record<string, unknown>, version = 4) {
  localStorage.setItem(KEY, JSON.stringify({ state, version }));
}

const stored = () => JSON.parse(localStorage.getItem(KEY)!);

/** Creates the store afresh, as a page load does, restoring from whatever local storage holds. */
async function startStore() {
  vi.resetModules();
  return (await import('./configStore')).useConfigStore;
}

beforeEach(() => {
  delete window.kelvora;
});
afterEach(() => {
  delete window.kelvora;
});

describe('ConfigStore restore', () => {
  it('starts unconfigured with the default server on an empty storage', async () => {
    const store = await startStore();
    expect(store.getState()).toMatchObject({
      apiBaseUrl: DEFAULT_API_BASE_URL,
      apiToken: '',
      pin: '',
      isConfigured: false,
      isTokenHydrated: false,
    });
    expect(DEFAULT_API_BASE_URL).toMatch(/^https:\/\/[^/]+\/api\/v1$/);
  });

  it.each([
    // version, stored URL, expected URL, rewritten
    [0, `https://${FORMER_DEFAULT_API_HOST}/api/v1`, `https://${CURRENT_DEFAULT_API_HOST}/api/v1`, true],
    [0, `https://${FORMER_DEFAULT_API_HOST}/tenant/${FORMER_DEFAULT_API_HOST}/api`, `https://${CURRENT_DEFAULT_API_HOST}/tenant/${FORMER_DEFAULT_API_HOST}/api`, true],
    [0, 'https://inventaire.example.org/api/v1', 'https://inventaire.example.org/api/v1', true],
    [2, `https://${FORMER_DEFAULT_API_HOST}/api/v1`, `https://${FORMER_DEFAULT_API_HOST}/api/v1`, true],
    [4, `https://${FORMER_DEFAULT_API_HOST}/api/v1`, `https://${FORMER_DEFAULT_API_HOST}/api/v1`, false],
  ])('version %i record with %s restores as %s', async (version, url, expected, rewritten) => {
    storeRecord({ apiBaseUrl: url, isConfigured: true }, version);
    const before = localStorage.getItem(KEY);
    const store = await startStore();
    expect(store.getState()).toMatchObject({ apiBaseUrl: expected, isConfigured: true });
    if (rewritten) expect(stored()).toEqual({ state: { apiBaseUrl: expected, isConfigured: true }, version: 4 });
    else expect(localStorage.getItem(KEY)).toBe(before);
  });

  it('ignores an entry that is not JSON and leaves it until the next change', async () => {
    localStorage.setItem(KEY, '{not json');
    const store = await startStore();
    expect(store.getState()).toMatchObject({ apiBaseUrl: DEFAULT_API_BASE_URL, isConfigured: false });
    expect(localStorage.getItem(KEY)).toBe('{not json');
    store.getState().setApiBaseUrl('https://a.example/api/v1');
    expect(stored()).toEqual({ state: { apiBaseUrl: 'https://a.example/api/v1', isConfigured: false }, version: 4 });
  });

  it('keeps the default of a member stored with the wrong type', async () => {
    storeRecord({ apiBaseUrl: null, isConfigured: 'yes' });
    const state = (await startStore()).getState();
    expect(state).toMatchObject({ apiBaseUrl: DEFAULT_API_BASE_URL, isConfigured: false });
  });

  it('keeps memory-only and unknown members of a stored record out of the state', async () => {
    storeRecord({ apiBaseUrl: 'https://a.example/api/v1', isConfigured: true, isTokenHydrated: true, configure: 1 });
    const state = (await startStore()).getState();
    expect(state.isTokenHydrated).toBe(false);
    expect(typeof state.configure).toBe('function');
  });
});

describe('ConfigStore start-up credential step', () => {
  it('moves a legacy token and PIN into the vault and drops them from local storage', async () => {
    const vault = installVault();
    storeRecord({ apiBaseUrl: 'https://a.example/api/v1', isConfigured: true, apiToken: 'legacy-tok', pin: '1234' });
    const store = await startStore();
    await store.getState().loadApiTokenFromKeyring();

    expect(Object.fromEntries(vault.entries)).toEqual({ [API_TOKEN_VAULT_KEY]: 'legacy-tok', [PIN_VAULT_KEY]: '1234' });
    expect(store.getState()).toMatchObject({ apiToken: 'legacy-tok', pin: '1234', isTokenHydrated: true, isConfigured: true });
    expect(stored()).toEqual({ state: { apiBaseUrl: 'https://a.example/api/v1', isConfigured: true }, version: 4 });
  });

  it('reads the credentials from the vault and never writes them to local storage', async () => {
    installVault({ [API_TOKEN_VAULT_KEY]: 'vault-tok', [PIN_VAULT_KEY]: '0000' });
    storeRecord({ apiBaseUrl: 'https://a.example/api/v1', isConfigured: true });
    const store = await startStore();
    await store.getState().loadApiTokenFromKeyring();
    store.getState().setApiBaseUrl('https://b.example/api/v1');

    expect(store.getState()).toMatchObject({ apiToken: 'vault-tok', pin: '0000', isTokenHydrated: true });
    expect(localStorage.getItem(KEY)).not.toMatch(/vault-tok|0000|apiToken|pin/);
  });

  it('keeps a version-0 token and PIN in the entry while the vault refuses them, and moves them at a later start', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    installVault({}, ['secret_set', 'secret_get']);
    storeRecord({ apiBaseUrl: 'https://a.example/api/v1', isConfigured: true, apiToken: 'legacy-tok', pin: '1234' }, 0);
    let store = await startStore();
    await expect(store.getState().loadApiTokenFromKeyring()).resolves.toBeUndefined();
    expect(store.getState()).toMatchObject({ apiToken: 'legacy-tok', pin: '1234', isTokenHydrated: true, isConfigured: true });
    store.getState().setApiBaseUrl('https://a.example/api/v2'); // any later write keeps them too
    expect(stored().state).toMatchObject({ apiToken: 'legacy-tok', pin: '1234' });
    expect(warn).toHaveBeenCalled();

    const vault = installVault();
    store = await startStore();
    await store.getState().loadApiTokenFromKeyring();
    expect(Object.fromEntries(vault.entries)).toEqual({ [API_TOKEN_VAULT_KEY]: 'legacy-tok', [PIN_VAULT_KEY]: '1234' });
    expect(store.getState()).toMatchObject({ apiToken: 'legacy-tok', pin: '1234', isConfigured: true });
    expect(stored()).toEqual({ state: { apiBaseUrl: 'https://a.example/api/v2', isConfigured: true }, version: 4 });
  });

  it('does not let a late vault read overwrite a token set meanwhile', async () => {
    const reads: Array<(value: string | null) => void> = [];
    window.kelvora = {
      invoke: vi.fn((name: string) =>
        name === 'secret_get' ? new Promise((resolve) => reads.push(resolve)) : Promise.resolve(null),
      ),
    };
    const store = await startStore();
    const step = store.getState().loadApiTokenFromKeyring();
    await store.getState().configure('https://a.example/api/v1', 'fresh-tok');
    reads.shift()!('old-tok');
    await vi.waitFor(() => expect(reads).toHaveLength(1));
    reads.shift()!(null);
    await step;
    expect(store.getState()).toMatchObject({ apiToken: 'fresh-tok', isTokenHydrated: true });
  });

  it('only sets the flag in a plain browser', async () => {
    storeRecord({ apiBaseUrl: 'https://a.example/api/v1', isConfigured: true, apiToken: 'legacy-tok' });
    const store = await startStore();
    await store.getState().loadApiTokenFromKeyring();
    expect(store.getState()).toMatchObject({ apiToken: 'legacy-tok', isTokenHydrated: true });
  });
});

describe('ConfigStore operations', () => {
  it('configure marks the kiosk configured and stores the token in the vault only', async () => {
    const vault = installVault();
    const store = await startStore();
    await store.getState().configure('https://unreachable.example/api/v1', 'tok');
    expect(store.getState()).toMatchObject({ apiBaseUrl: 'https://unreachable.example/api/v1', apiToken: 'tok', isConfigured: true });
    expect(stored()).toEqual({ state: { apiBaseUrl: 'https://unreachable.example/api/v1', isConfigured: true }, version: 4 });
    expect(vault.entries.get(API_TOKEN_VAULT_KEY)).toBe('tok');
  });

  it('configure and setApiToken pass a vault failure on but keep the token in memory', async () => {
    installVault({}, ['secret_set']);
    const store = await startStore();
    await expect(store.getState().configure('https://a.example/api/v1', 'tok')).rejects.toBe('vault locked');
    await expect(store.getState().setApiToken('tok2')).rejects.toBe('vault locked');
    expect(store.getState()).toMatchObject({ apiToken: 'tok2', isConfigured: true });
  });

  it('an empty token or PIN deletes the vault entry', async () => {
    const vault = installVault({ [API_TOKEN_VAULT_KEY]: 'tok', [PIN_VAULT_KEY]: '1234' });
    const store = await startStore();
    await store.getState().setApiToken('');
    store.getState().setPin('');
    await vi.waitFor(() => expect(vault.entries.size).toBe(0));
  });

  it('setPin is visible at once and writes the vault in the background', async () => {
    const vault = installVault();
    const store = await startStore();
    await store.getState().configure('https://a.example/api/v1', 'tok');
    store.getState().setPin('4321');
    expect(store.getState().pin).toBe('4321');
    await vi.waitFor(() => expect(vault.entries.get(PIN_VAULT_KEY)).toBe('4321'));
    expect(localStorage.getItem(KEY)).not.toContain('4321');
  });

  it('clearConfig resets everything and swallows vault failures', async () => {
    installVault({}, ['secret_delete']);
    storeRecord({ apiBaseUrl: 'https://a.example/api/v1', isConfigured: true });
    const store = await startStore();
    store.setState({ apiToken: 'tok', pin: '1234' });
    await expect(store.getState().clearConfig()).resolves.toBeUndefined();
    expect(store.getState()).toMatchObject({ apiBaseUrl: DEFAULT_API_BASE_URL, apiToken: '', pin: '', isConfigured: false });
    expect(stored().state).toEqual({ apiBaseUrl: DEFAULT_API_BASE_URL, isConfigured: false });
  });
});
