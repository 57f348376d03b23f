import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { bindApiConfig, getApiClient } from '../client';
import { pageReload } from '../pageReload';
import { installFakeShell, jsonReply, removeFakeShell, type FakeReply } from '../testing/fakeShell';
import { testConnection } from './testConnection';

beforeEach(() => {
  bindApiConfig(() => ({ apiBaseUrl: 'https://inv.example', apiToken: 't' }));
  window.history.replaceState(null, '', '/cockpit');
});
afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
  window.history.replaceState(null, '', '/');
});

it.each<[string, FakeReply, object]>([
  ['answered', jsonReply(200, { data: [] }), { ok: true, reachable: true, status: 200 }],
  ['token refused (401)', jsonReply(401, {}), { ok: false, reachable: true, status: 401 }],
  ['token refused (403)', jsonReply(403, {}), { ok: false, reachable: true, status: 403 }],
  ['server error', { status: 500, body: 'oops' }, { ok: false, reachable: true, status: 500 }],
  ['no answer', { fail: 'dns error' }, { ok: false, reachable: false }],
])('%s', async (_case, reply, expected) => {
  const reload = vi.spyOn(pageReload, 'at').mockImplementation(() => undefined);
  const shell = installFakeShell(() => reply);
  await expect(testConnection()).resolves.toEqual(expected);
  expect(shell.requests[0]).toMatchObject({ method: 'GET', url: 'https://inv.example/renters?per_page=1' });
  expect(reload).not.toHaveBeenCalled();
});

it('gives up after 5 s and reports the server unreachable', async () => {
  const shell = installFakeShell((request) => (request.url.endsWith('/warm') ? jsonReply(200, {}) : 'hang'));
  await getApiClient().get('/warm');
  vi.useFakeTimers();
  const check = testConnection();
  await vi.advanceTimersByTimeAsync(4_999);
  expect(shell.cancelled).toEqual([]);
  await vi.advanceTimersByTimeAsync(1);
  await expect(check).resolves.toMatchObject({ ok: false, reachable: false });
  expect(shell.cancelled).toHaveLength(1);
});
