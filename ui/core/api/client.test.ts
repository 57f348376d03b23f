import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bindApiConfig, getApiClient, resetApiClient, type ApiConfig } from './client';
import { reseedMockServer } from './mock/mockServer';
import { pageReload } from './pageReload';
import { failureOf, installFakeShell, jsonReply, removeFakeShell } from './testing/fakeShell';

let config: ApiConfig;

beforeEach(() => {
  config = { apiBaseUrl: 'https://inv.example', apiToken: 'tok-1' };
  bindApiConfig(() => config);
});
afterEach(() => {
  removeFakeShell();
  window.history.replaceState(null, '', '/');
});

describe('configuration', () => {
  it('reads the current base URL and token at every request, without a reset', async () => {
    const shell = installFakeShell(() => jsonReply(200, {}));
    const client = getApiClient();
    await client.get('/a');
    config = { apiBaseUrl: 'https://other.example', apiToken: '' };
    await client.get('/b');
    expect(getApiClient()).toBe(client);
    expect(shell.requests.map((request) => [request.url, request.headers.Authorization])).toEqual([
      ['https://inv.example/a', 'Bearer tok-1'],
      ['https://other.example/b', undefined],
    ]);
  });

  it('reads nothing before a configuration is bound', async () => {
    const shell = installFakeShell(() => jsonReply(200, {}));
    vi.resetModules();
    const fresh = await import('./client');
    await fresh.getApiClient().get('/renters');
    expect(shell.requests[0].url).toBe('/renters');
    expect(shell.requests[0].headers.Authorization).toBeUndefined();
  });

  it('keeps the transport chosen at build time until reset', async () => {
    config = { apiBaseUrl: 'mock://festival', apiToken: '' };
    const client = getApiClient();
    await expect(client.get('/renters')).resolves.toMatchObject({ status: 200, data: { total: 3 } });

    config = { apiBaseUrl: 'https://inv.example', apiToken: '' };
    await expect(client.get('/renters')).resolves.toMatchObject({ data: { total: 3 } });

    resetApiClient();
    const shell = installFakeShell(() => jsonReply(200, { total: 0 }));
    await expect(getApiClient().get('/renters')).resolves.toMatchObject({ data: { total: 0 } });
    expect(shell.requests).toHaveLength(1);
  });

  it('the shell transport carries every base URL inside the shell, "mock://" included', async () => {
    config = { apiBaseUrl: 'mock://festival', apiToken: '' };
    const shell = installFakeShell(() => ({ fail: 'unsupported scheme' }));
    const failure = await failureOf(getApiClient().get('/renters'));
    expect(failure.code).toBe('ERR_NETWORK');
    expect(shell.requests[0].url).toBe('mock://festival/renters');
  });
});

describe('resetApiClient and the festival mock data', () => {
  const createRenter = async () => (await getApiClient().post('/renters', { name: 'X' })).data.data.id;

  it.each([
    ['mock://festival', [4, 4]],
    ['mock://other', [4, 5]],
  ])('with %s the data set is renewed: %j', async (apiBaseUrl, expected) => {
    reseedMockServer();
    config = { apiBaseUrl, apiToken: '' };
    resetApiClient();
    const first = await createRenter();
    resetApiClient();
    const second = await createRenter();
    expect([first, second]).toEqual(expected);
  });
});

describe('401 rule', () => {
  let reload: ReturnType<typeof vi.fn<(path: string) => void>>;
  beforeEach(() => {
    reload = vi.fn<(path: string) => void>();
    vi.spyOn(pageReload, 'at').mockImplementation(reload);
  });

  it.each([
    ['any request outside /setup signs out', '/cockpit', '/movements', { status: 'ongoing' }, true],
    ['a renter search of 10 is not the connection check', '/cockpit', '/renters', { per_page: 10 }, true],
    ['the connection check (renters, per_page 1) does not', '/cockpit', '/renters', { per_page: 1 }, false],
    ['nothing signs out on /setup', '/setup', '/movements', {}, false],
  ])('%s', async (_case, pagePath, path, params, signsOut) => {
    window.history.replaceState(null, '', pagePath);
    const shell = installFakeShell(() => jsonReply(401, { message: 'Unauthenticated.' }));
    const failure = await failureOf(getApiClient().get(path, { params }));
    expect(failure.response?.status).toBe(401);

    expect(reload.mock.calls).toEqual(signsOut ? [['/setup']] : []);
    await failureOf(getApiClient().get('/next'));
    expect(shell.requests[1].headers.Authorization).toBe(signsOut ? undefined : 'Bearer tok-1');
    expect(shell.requests[1].url).toBe(signsOut ? '/next' : 'https://inv.example/next');
  });

  it('other error statuses leave the client signed in', async () => {
    window.history.replaceState(null, '', '/cockpit');
    installFakeShell(() => jsonReply(403, {}));
    await failureOf(getApiClient().get('/movements'));
    expect(reload).not.toHaveBeenCalled();
  });

  it('a new binding after the reload signs in again', async () => {
    window.history.replaceState(null, '', '/cockpit');
    const shell = installFakeShell((request) => (request.url.endsWith('/old') ? jsonReply(401, {}) : jsonReply(200, {})));
    await failureOf(getApiClient().get('/old'));
    bindApiConfig(() => config);
    await getApiClient().get('/new');
    expect(shell.requests[1]).toMatchObject({ url: 'https://inv.example/new', headers: { Authorization: 'Bearer tok-1' } });
  });
});
