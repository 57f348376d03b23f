import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bindApiConfig, getApiClient } from '../client';
import { isNetworkError } from '../errors';
import { pageReload } from '../pageReload';
import { failureOf } from '../testing/fakeShell';

// Outside the shell, a real base URL goes through the web view's fetch.
type FakeFetch = (request: Request) => Promise<Response>;

function stubFetch(fake: FakeFetch) {
  const spy = vi.fn(fake);
  vi.stubGlobal('fetch', spy);
  return spy;
}

beforeEach(() => bindApiConfig(() => ({ apiBaseUrl: 'https://inv.example/api', apiToken: 'tok-9' })));
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('web view transport', () => {
  it('sends the token and JSON body and parses the JSON answer', async () => {
    const fetch = stubFetch(async () => Response.json({ data: { id: 4 } }, { status: 201 }));
    const answer = await getApiClient().post('/renters', { name: 'Ana' }, { params: { x: 1 } });
    expect(answer).toMatchObject({ status: 201, data: { data: { id: 4 } } });
    const request = fetch.mock.calls[0][0];
    expect(request.url).toBe('https://inv.example/api/renters?x=1');
    expect(request.method).toBe('POST');
    expect(request.headers.get('Authorization')).toBe('Bearer tok-9');
    expect(await request.text()).toBe('{"name":"Ana"}');
  });

  it.each([401, 404, 500])('status %i fails as ERR_BAD_RESPONSE with the answer', async (status) => {
    stubFetch(async () => Response.json({ message: 'no' }, { status }));
    vi.spyOn(pageReload, 'at').mockImplementation(() => undefined);
    const failure = await failureOf(getApiClient().get('/items'));
    expect(failure).toMatchObject({ code: 'ERR_BAD_RESPONSE', message: `Request failed with status code ${status}` });
    expect(failure.response).toMatchObject({ status, data: { message: 'no' } });
  });

  it('no answer at all is ERR_NETWORK without response', async () => {
    stubFetch(async () => {
      throw new TypeError('fetch failed');
    });
    const failure = await failureOf(getApiClient().get('/items'));
    expect(failure).toMatchObject({ code: 'ERR_NETWORK', message: 'Network Error' });
    expect(isNetworkError(failure)).toBe(true);
  });

  it('no answer within the time-out is ECONNABORTED without response', async () => {
    vi.useFakeTimers();
    stubFetch(
      (request) =>
        new Promise((_, reject) => request.signal.addEventListener('abort', () => reject(request.signal.reason))),
    );
    const outcome = failureOf(getApiClient().get('/items'));
    await vi.advanceTimersByTimeAsync(15_000);
    const failure = await outcome;
    expect(failure).toMatchObject({ code: 'ECONNABORTED', message: 'timeout of 15000ms exceeded' });
    expect(isNetworkError(failure)).toBe(true);
  });
});
