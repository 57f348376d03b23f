import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DataRouter } from 'react-router';
import { useConfigStore } from '../core/stores/configStore';
import { startCredentialStep } from './boot';
import { runBootProvisioning } from './bootProvisioning';

vi.mock('./bootProvisioning', () => ({ runBootProvisioning: vi.fn(async () => {}) }));

const navigate = vi.fn();
const router = { navigate } as unknown as DataRouter;

beforeEach(() => {
  useConfigStore.setState(useConfigStore.getInitialState(), true);
  vi.mocked(runBootProvisioning).mockReset().mockResolvedValue(undefined);
});
afterEach(() => {
  delete window.kelvora;
});

describe('start-up credential step and boot-time provisioning', () => {
  it.each([
    // in shell, configured, provisioning runs
    [true, false, true],
    [true, true, false],
    [false, false, false],
  ])('in shell %s, configured %s: provisioning runs %s, after the vault was read', async (inShell, configured, runs) => {
    if (inShell) window.kelvora = { invoke: vi.fn(async () => null) };
    useConfigStore.setState({ isConfigured: configured });
    vi.mocked(runBootProvisioning).mockImplementation(async () => {
      expect(useConfigStore.getState().isTokenHydrated).toBe(true);
    });

    await startCredentialStep(() => router);
    expect(useConfigStore.getState().isTokenHydrated).toBe(true);
    expect(runBootProvisioning).toHaveBeenCalledTimes(runs ? 1 : 0);
  });

  it.each([
    ['configured before the start', true, false, true],
    ['configured by its provisioning file', false, true, true],
    ['still unconfigured', false, false, false],
  ])('says it is ready when %s, once the vault was read', async (_case, configured, provisioningConfigures, ready) => {
    window.kelvora = { invoke: vi.fn(async () => null) };
    useConfigStore.setState({ isConfigured: configured });
    vi.mocked(runBootProvisioning).mockImplementation(async () => {
      if (provisioningConfigures) useConfigStore.setState({ isConfigured: true });
    });
    const onReady = vi.fn(() => expect(useConfigStore.getState().isTokenHydrated).toBe(true));
    await startCredentialStep(() => router, onReady);
    expect(onReady).toHaveBeenCalledTimes(ready ? 1 : 0);
  });

  it('hands provisioning a navigation through the router', async () => {
    window.kelvora = { invoke: vi.fn(async () => null) };
    vi.mocked(runBootProvisioning).mockImplementation(async ({ navigate: go }) => go('/'));
    await startCredentialStep(() => router);
    expect(navigate).toHaveBeenCalledWith('/', { replace: true });
  });

  it('logs a provisioning failure and goes on', async () => {
    window.kelvora = { invoke: vi.fn(async () => null) };
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(runBootProvisioning).mockRejectedValue(new Error('bad file'));
    await expect(startCredentialStep(() => router)).resolves.toBeUndefined();
    expect(log).toHaveBeenCalledWith('[provisioning] failed to apply provisioning.json:', new Error('bad file'));
  });

  it('logs a failed credential step', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const failure = new Error('bridge gone');
    vi.spyOn(useConfigStore.getState(), 'loadApiTokenFromKeyring').mockRejectedValue(failure);
    useConfigStore.setState({ isConfigured: true });
    const onReady = vi.fn();
    await startCredentialStep(() => router, onReady);
    expect(log).toHaveBeenCalledWith('[config] keychain hydrate failed:', failure);
    expect(runBootProvisioning).not.toHaveBeenCalled();
    expect(onReady).not.toHaveBeenCalled();
  });
});
