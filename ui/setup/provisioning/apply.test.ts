import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStateStore } from '../../core/stores/appStateStore';
import { useConfigStore } from '../../core/stores/configStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../../core/stores/settingsStore';
import { applyProvisioningPayload } from './apply';
import type { ProvisioningPayload } from './payload';

const base: ProvisioningPayload = { version: 1, apiBaseUrl: 'https://inventory.example/api/v1', apiToken: 'tok-123' };

function snapshot() {
  const pick = (state: object) => JSON.parse(JSON.stringify(state)) as unknown;
  return [pick(useConfigStore.getState()), pick(useSettingsStore.getState()), pick(useAppStateStore.getState())];
}

/** A shell whose vault answers `secret_set` with `answer()`. */
function shellWithVault(answer: () => Promise<unknown>) {
  const invoke = vi.fn(async (name: string) => (name === 'secret_set' ? answer() : null));
  window.kelvora = { invoke };
  return invoke;
}

beforeEach(() => {
  useConfigStore.setState(useConfigStore.getInitialState(), true);
  useSettingsStore.setState(useSettingsStore.getInitialState(), true);
  useAppStateStore.setState(useAppStateStore.getInitialState(), true);
});
afterEach(() => {
  delete window.kelvora;
});

describe('applyProvisioningPayload', () => {
  it('writes every field where it belongs and configures the kiosk', async () => {
    await applyProvisioningPayload({
      ...base,
      pin: '2468',
      kioskOnLaunch: true,
      scannerTimeoutMs: 80,
      scannerEnabled: false,
      printer: { name: 'QL-820', widthMm: 62, heightMm: 100 },
      language: 'en',
      theme: 'dark',
      autoLogoutMinutes: 0,
      soundEnabled: false,
      initialRentalStatus: 'ongoing',
      autoSplitConsumptionFromRental: false,
      searchSynonyms: 'drill: auger',
      screens: { cockpit: false, bulkReturn: false, sale: false, consumption: true },
    });
    expect(useConfigStore.getState()).toMatchObject({ apiBaseUrl: base.apiBaseUrl, apiToken: 'tok-123', pin: '2468', isConfigured: true });
    expect(useSettingsStore.getState()).toMatchObject({
      scannerTimeout: 80,
      language: 'en',
      theme: 'dark',
      autoLogoutMinutes: 0,
      soundEnabled: false,
      initialRentalStatus: 'ongoing',
      autoSplitConsumptionFromRental: false,
      searchSynonyms: 'drill: auger',
      printerName: 'QL-820',
      printEnabled: true,
      labelWidthMm: 62,
      labelHeightMm: 100,
      showCockpitNav: false,
      showBulkReturnNav: false,
      showSaleMode: false,
      showConsumptionMode: true,
    });
    expect(useAppStateStore.getState()).toMatchObject({ scannerEnabled: false, isKioskMode: true });
  });

  it('leaves everything the payload does not name as it was', async () => {
    useSettingsStore.setState({ printEnabled: false, printerName: 'Old', showSaleMode: false });
    useConfigStore.setState({ pin: '1111' });
    await applyProvisioningPayload({ ...base, screens: { bulkReturn: false } });
    expect(useConfigStore.getState().pin).toBe('1111');
    expect(useSettingsStore.getState()).toMatchObject({
      ...DEFAULT_SETTINGS,
      printEnabled: false,
      printerName: 'Old',
      showSaleMode: false,
      showBulkReturnNav: false,
    });
    expect(useAppStateStore.getState().isKioskMode).toBe(false);
  });

  it('an empty PIN removes the PIN', async () => {
    useConfigStore.setState({ pin: '1111' });
    await applyProvisioningPayload({ ...base, pin: '' });
    expect(useConfigStore.getState().pin).toBe('');
  });

  it('skips unchecked fields of the wrong type and still applies the rest', async () => {
    await applyProvisioningPayload({
      ...base,
      kioskOnLaunch: 'yes',
      scannerTimeoutMs: '80',
      printer: { name: 'QL', widthMm: -5, heightMm: null },
      theme: 'light',
    });
    expect(useAppStateStore.getState().isKioskMode).toBe(false);
    expect(useSettingsStore.getState()).toMatchObject({
      scannerTimeout: 100,
      labelWidthMm: 90,
      labelHeightMm: 29,
      printerName: 'QL',
      theme: 'light',
    });
  });

  it('changes no store for an invalid payload', async () => {
    const before = snapshot();
    const invalid = { ...base, theme: 'blue', pin: '1234' } as unknown as ProvisioningPayload;
    await expect(applyProvisioningPayload(invalid)).rejects.toThrow('`theme` must be "light", "dark", or "system"');
    expect(snapshot()).toEqual(before);
  });

  it('waits for the vault to hold the token before anything else changes', async () => {
    let storeToken!: () => void;
    shellWithVault(() => new Promise<void>((resolve) => (storeToken = resolve)));
    const applied = applyProvisioningPayload({ ...base, pin: '1234', theme: 'dark', kioskOnLaunch: true });
    await vi.waitFor(() => expect(storeToken).toBeTypeOf('function'));
    expect(useConfigStore.getState().apiToken).toBe('tok-123');
    expect(useConfigStore.getState().pin).toBe('');
    expect(useSettingsStore.getState().theme).toBe('system');
    expect(useAppStateStore.getState().isKioskMode).toBe(false);
    storeToken();
    await applied;
    expect(useConfigStore.getState().pin).toBe('1234');
    expect(useSettingsStore.getState().theme).toBe('dark');
    expect(useAppStateStore.getState().isKioskMode).toBe(true);
  });

  it('a vault that refuses the token leaves the kiosk as it was', async () => {
    shellWithVault(() => Promise.reject('The name org.freedesktop.secrets was not provided'));
    const before = snapshot();
    await expect(applyProvisioningPayload({ ...base, theme: 'dark' })).rejects.toBe(
      'The name org.freedesktop.secrets was not provided',
    );
    expect(snapshot()).toEqual(before);
    expect(JSON.parse(localStorage.getItem('kelvora-kiosk-config')!).state.isConfigured).toBe(false);
  });
});
