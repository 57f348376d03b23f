import { afterEach, expect, it, vi } from 'vitest';
import { bindApiConfig, getApiClient } from '../client';
import { installFakeShell, removeFakeShell } from '../testing/fakeShell';

// The facility's module cannot be loaded in this file.
vi.mock('../../shell/http', () => {
  throw new Error('facility missing');
});

afterEach(() => {
  removeFakeShell();
  vi.unstubAllGlobals();
});

it('falls back to fetch with one "[API]" warning, shared by concurrent first requests', async () => {
  const shell = installFakeShell(() => ({ status: 200 }));
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  const fetch = vi.fn(async () => new Response('{"ok":true}', { status: 200 }));
  vi.stubGlobal('fetch', fetch);
  bindApiConfig(() => ({ apiBaseUrl: 'https://inv.example/', apiToken: 'tok' }));

  const [first, second] = await Promise.all([
    getApiClient().get('/renters', { params: { per_page: 1 } }),
    getApiClient().post('/kiosk/scan', { code: 'A' }),
  ]);

  expect(first.data).toEqual({ ok: true });
  expect(second.data).toEqual({ ok: true });
  expect(warn).toHaveBeenCalledTimes(1);
  expect(String(warn.mock.calls[0][0])).toMatch(/^\[API\]/);
  expect(shell.requests).toEqual([]);
  // Same request rules as through the facility: URL joined as is, plain headers, JSON body.
  const calls = fetch.mock.calls as unknown as [string, RequestInit][];
  expect(calls.map(([url, init]) => [url, init.method, init.body])).toEqual([
    ['https://inv.example//renters?per_page=1', 'GET', undefined],
    ['https://inv.example//kiosk/scan', 'POST', '{"code":"A"}'],
  ]);
  expect(calls[1][1].headers).toMatchObject({ Authorization: 'Bearer tok' });
});
