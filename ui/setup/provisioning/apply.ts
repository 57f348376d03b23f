// Writes a provisioning payload into the stores: connection first (the kiosk is configured from
// then on), then the PIN, the settings and the application state.
import { useAppStateStore } from '../../core/stores/appStateStore';
import { useConfigStore } from '../../core/stores/configStore';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { validateProvisioningPayload, type ProvisioningPayload } from './payload';

/** Where a payload came from; only used for the console line. */
export type PayloadSource = 'scan' | 'paste' | 'drop' | 'file';

/** Millimetres and milliseconds are only taken when they are a usable amount. */
export function isPositiveAmount(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0;
}

/**
 * Applies a payload. It is checked again first, so an invalid payload raises before any store
 * changes. When the credential vault refuses the token, the connection is put back as it was and
 * nothing else is applied: the kiosk does not end up configured with a token it cannot keep.
 */
export async function applyProvisioningPayload(payload: ProvisioningPayload, source?: PayloadSource): Promise<void> {
  validateProvisioningPayload(payload);
  if (source) console.info(`[provisioning] applying a payload (${source})`);

  const config = useConfigStore.getState();
  const { apiBaseUrl, apiToken, isConfigured } = config;
  try {
    await config.configure(payload.apiBaseUrl, payload.apiToken);
  } catch (error) {
    // The vault still holds what it held before; only memory and the stored entry changed.
    useConfigStore.setState({ apiBaseUrl, apiToken, isConfigured });
    throw error;
  }
  if (payload.pin !== undefined) config.setPin(payload.pin);

  const settings = useSettingsStore.getState();
  if (isPositiveAmount(payload.scannerTimeoutMs)) settings.setScannerTimeout(payload.scannerTimeoutMs);
  if (payload.language !== undefined) settings.setLanguage(payload.language);
  if (payload.theme !== undefined) settings.setTheme(payload.theme);
  if (payload.autoLogoutMinutes !== undefined) settings.setAutoLogoutMinutes(payload.autoLogoutMinutes);
  if (payload.soundEnabled !== undefined) settings.setSoundEnabled(payload.soundEnabled);
  if (payload.initialRentalStatus !== undefined) settings.setInitialRentalStatus(payload.initialRentalStatus);
  if (payload.autoSplitConsumptionFromRental !== undefined) {
    settings.setAutoSplitConsumptionFromRental(payload.autoSplitConsumptionFromRental);
  }
  if (payload.searchSynonyms !== undefined) settings.setSearchSynonyms(payload.searchSynonyms);

  const { printer, screens } = payload;
  if (printer !== undefined) {
    settings.setPrinterName(printer.name);
    settings.setPrintEnabled(true);
    if (isPositiveAmount(printer.widthMm)) settings.setLabelWidthMm(printer.widthMm);
    if (isPositiveAmount(printer.heightMm)) settings.setLabelHeightMm(printer.heightMm);
  }
  if (screens !== undefined) {
    if (screens.cockpit !== undefined) settings.setShowCockpitNav(screens.cockpit);
    if (screens.bulkReturn !== undefined) settings.setShowBulkReturnNav(screens.bulkReturn);
    if (screens.sale !== undefined) settings.setShowSaleMode(screens.sale);
    if (screens.consumption !== undefined) settings.setShowConsumptionMode(screens.consumption);
  }

  const appState = useAppStateStore.getState();
  if (payload.scannerEnabled !== undefined) appState.setScannerEnabled(payload.scannerEnabled);
  if (payload.kioskOnLaunch === true) appState.setKioskMode(true);
}
