import { describe, expect, it, vi } from 'vitest';

const SETTINGS_KEY = 'kelvora-kiosk-settings-storage';
const APP_KEY = 'kelvora-kiosk-app-storage';

async function startStores() {
  vi.resetModules();
  const { useSettingsStore } = await import('./settingsStore');
  const { useAppStateStore } = await import('./appStateStore');
  const i18n = (await import('../i18n')).default;
  return { settings: useSettingsStore, appState: useAppStateStore, i18n };
}

describe('SettingsStore and AppStateStore restore', () => {
  it('start from their defaults on an empty storage', async () => {
    const { settings, appState } = await startStores();
    expect(settings.getState()).toMatchObject({
      language: 'fr',
      theme: 'system',
      labelWidthMm: 90,
      labelHeightMm: 29,
      scannerTimeout: 100,
      initialRentalStatus: 'in_treatment',
      showCockpitNav: true,
      showBulkReturnNav: true,
      showConsumptionMode: false,
    });
    expect(appState.getState()).toMatchObject({ scannerEnabled: true, isKioskMode: false, isOnline: navigator.onLine });
  });

  it('keep stored values and default the fields a record lacks', async () => {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify({ state: { theme: 'dark', labelWidthMm: 62, showSaleMode: false }, version: 0 }));
    localStorage.setItem(APP_KEY, JSON.stringify({ state: { scannerEnabled: false, isKioskMode: true }, version: 0 }));
    const { settings, appState } = await startStores();
    expect(settings.getState()).toMatchObject({ theme: 'dark', labelWidthMm: 62, showSaleMode: false, showConsumptionMode: false, language: 'fr' });
    // Kiosk mode is never restored: it always starts off.
    expect(appState.getState()).toMatchObject({ scannerEnabled: false, isKioskMode: false });
  });

  it('fall back field by field when a stored member has the wrong type', async () => {
    localStorage.setItem(
      SETTINGS_KEY,
      JSON.stringify({
        state: { theme: null, labelWidthMm: '62', scannerTimeout: null, printEnabled: 'yes', searchSynonyms: ['a'], showSaleMode: false },
        version: 0,
      }),
    );
    const { settings } = await startStores();
    expect(settings.getState()).toMatchObject({
      theme: 'system',
      labelWidthMm: 90,
      scannerTimeout: 100,
      printEnabled: true,
      searchSynonyms: '',
      showSaleMode: false,
    });
  });

  it.each([
    [SETTINGS_KEY, { theme: 'dark' }, 'settings'],
    [APP_KEY, { scannerEnabled: false }, 'appState'],
  ] as const)('discard a %s record of another version with the migration error', async (key, state, which) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem(key, JSON.stringify({ state, version: 3 }));
    const stores = await startStores();
    expect(stores[which].getState()).toMatchObject(which === 'settings' ? { theme: 'system' } : { scannerEnabled: true });
    expect(error).toHaveBeenCalledWith("State loaded from storage couldn't be migrated since no migrate function was provided");
  });
});

describe('SettingsStore and AppStateStore writes', () => {
  it('rewrite the whole entry on every change, persisting only the stored fields', async () => {
    const { settings, appState } = await startStores();
    settings.getState().setPrinterName('QL-820');
    appState.getState().setKioskMode(true);
    appState.getState().setIsOnline(false);
    appState.getState().setScannerEnabled(false);

    const settingsRecord = JSON.parse(localStorage.getItem(SETTINGS_KEY)!);
    expect(settingsRecord.version).toBe(0);
    expect(Object.keys(settingsRecord.state)).toHaveLength(16);
    expect(settingsRecord.state.printerName).toBe('QL-820');
    expect(JSON.parse(localStorage.getItem(APP_KEY)!)).toEqual({ state: { scannerEnabled: false }, version: 0 });
  });

  it('setLanguage switches the interface language and survives a restart', async () => {
    const first = await startStores();
    first.settings.getState().setLanguage('en');
    expect(first.i18n.language).toBe('en');
    expect(first.i18n.t('nav.bulkReturn')).toBe('Bulk return');

    const second = await startStores();
    expect(second.settings.getState().language).toBe('en');
  });
});
