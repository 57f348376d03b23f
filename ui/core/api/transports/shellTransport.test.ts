import { AxiosError } from 'axios';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bindApiConfig, getApiClient } from '../client';
import { isNetworkError } from '../errors';
import { failureOf, installFakeShell, jsonReply, removeFakeShell } from '../testing/fakeShell';
import { buildShellUrl } from './shellTransport';

const BASE = 'https://inv.example/api';

beforeEach(() => bindApiConfig(() => ({ apiBaseUrl: BASE, apiToken: 'tok-1' })));
afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
});

describe('URL building', () => {
  it.each([
    ['base and path joined as they are', BASE, '/renters', undefined, `${BASE}/renters`],
    ['a trailing "/" on the base gives "//"', `${BASE}/`, '/renters', undefined, `${BASE}//renters`],
    ['absolute path used as it is', BASE, 'https://other.example/x', undefined, 'https://other.example/x'],
    [
      'parameters encoded, in the order given, absent ones left out',
      BASE,
      '/renters',
      { search: 'Équipe & co', skip: undefined, per_page: 10, none: null, flag: false },
      `${BASE}/renters?search=%C3%89quipe%20%26%20co&per_page=10&flag=false`,
    ],
    ['"&" when the URL already holds a "?"', BASE, '/movements?include=renter', { status: 'draft' }, `${BASE}/movements?include=renter&status=draft`],
    ['no "?" without parameters', BASE, '/items/5', {}, `${BASE}/items/5`],
  ])('%s', (_case, base, path, params, expected) => {
    expect(buildShellUrl(base, path, params)).toBe(expected);
  });

  it('sends the built URL through the facility', async () => {
    bindApiConfig(() => ({ apiBaseUrl: `${BASE}/`, apiToken: '' }));
    const shell = installFakeShell(() => jsonReply(200, {}));
    await getApiClient().get('/renters', { params: { per_page: 1 } });
    expect(shell.requests[0].url).toBe(`${BASE}//renters?per_page=1`);
  });
});

describe('request', () => {
  it('sends the method in upper case, plain-valued headers as text and the bearer token', async () => {
    const shell = installFakeShell(() => jsonReply(200, {}));
    await getApiClient().request({
      url: '/kiosk/movements',
      method: 'post',
      data: { a: 1 },
      headers: { 'X-Count': 3, 'X-Off': false, 'X-None': null, 'X-List': ['a', 'b'] },
    });
    expect(shell.requests[0].method).toBe('POST');
    expect(shell.requests[0].headers).toEqual({
      'Content-Type': 'application/json',
      Accept: 'application/json, text/plain, */*',
      Authorization: 'Bearer tok-1',
      'X-Count': '3',
    });
  });

  it.each([
    ['an object as its JSON text', { kind: 'rental', lines: [] }, '{"kind":"rental","lines":[]}'],
    ['a text as it is, even when it is not JSON', 'plain text', 'plain text'],
    ['no body when there is none', undefined, undefined],
  ])('body: %s', async (_case, data, expected) => {
    const shell = installFakeShell(() => jsonReply(200, {}));
    await getApiClient().request({ url: '/x', method: data === undefined ? 'get' : 'post', data });
    expect(shell.requests[0].body).toBe(expected);
  });
});

describe('answers and failures', () => {
  it('parses a JSON body and keeps any other text as the data', async () => {
    installFakeShell((request) =>
      request.url.endsWith('/json') ? jsonReply(200, { data: [1] }) : { status: 200, body: 'pong', headers: { 'x-a': 'b' } },
    );
    const client = getApiClient();
    await expect(client.get('/json')).resolves.toMatchObject({ data: { data: [1] }, status: 200, statusText: 'OK' });
    const text = await client.get('/text');
    expect(text.data).toBe('pong');
    expect(text.headers['x-a']).toBe('b');
  });

  it.each([
    [404, jsonReply(404, { message: 'Not here' }), { message: 'Not here' }],
    [500, { status: 500, statusText: 'Internal Server Error', body: '<h1>oops</h1>' }, '<h1>oops</h1>'],
    [302, { status: 302, body: '' }, ''],
  ])('status %i fails as ERR_BAD_RESPONSE with the answer attached', async (status, reply, data) => {
    installFakeShell(() => reply);
    const failure = await failureOf(getApiClient().get('/x'));
    expect(failure).toBeInstanceOf(AxiosError);
    expect(failure).toMatchObject({ code: 'ERR_BAD_RESPONSE', message: `Request failed with status code ${status}` });
    expect(failure.response).toMatchObject({ status, data });
    expect(isNetworkError(failure)).toBe(false);
  });

  it('a facility failure without answer is ERR_NETWORK "Network Error" without response', async () => {
    installFakeShell(() => ({ fail: 'error sending request: connection refused' }));
    const failure = await failureOf(getApiClient().get('/x'));
    expect(failure).toMatchObject({ code: 'ERR_NETWORK', message: 'Network Error' });
    expect(failure.response).toBeUndefined();
    expect(isNetworkError(failure)).toBe(true);
  });

  it('cancels a request unanswered after 15000 ms and fails with ECONNABORTED', async () => {
    const shell = installFakeShell((request) => (request.url.endsWith('/warm') ? jsonReply(200, {}) : 'hang'));
    await getApiClient().get('/warm'); // the facility is loaded before the clock is frozen
    vi.useFakeTimers();
    const outcome = failureOf(getApiClient().get('/slow'));
    await vi.advanceTimersByTimeAsync(14_999);
    expect(shell.cancelled).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    const failure = await outcome;
    expect(failure).toMatchObject({ code: 'ECONNABORTED', message: 'timeout of 15000ms exceeded' });
    expect(failure.response).toBeUndefined();
    expect(isNetworkError(failure)).toBe(true);
    expect(shell.cancelled).toHaveLength(1);
  });

  it('an answer in time stops the timer', async () => {
    const shell = installFakeShell(() => jsonReply(200, { ok: 1 }));
    await getApiClient().get('/warm');
    vi.useFakeTimers();
    await expect(getApiClient().get('/fast', { timeout: 50 })).resolves.toMatchObject({ data: { ok: 1 } });
    expect(vi.getTimerCount()).toBe(0);
    expect(shell.cancelled).toEqual([]);
  });

  it('a request aborted by its caller is cancelled in the shell and fails without response', async () => {
    const controller = new AbortController();
    const shell = installFakeShell(() => {
      controller.abort(); // while the shell holds the request
      return 'hang';
    });
    const failure = await failureOf(getApiClient().get('/slow', { signal: controller.signal }));
    expect(failure.code).toBe('ERR_CANCELED');
    expect(isNetworkError(failure)).toBe(true);
    expect(shell.cancelled).toHaveLength(1);
  });
});
