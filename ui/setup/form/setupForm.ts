// The setup screen's working copy of the configuration and settings, and how it is saved.
import { resetApiClient } from '../../core/api/client';
import { useAppStateStore } from '../../core/stores/appStateStore';
import { useConfigStore } from '../../core/stores/configStore';
import { useSettingsStore, type InitialRentalStatus, type Language, type Theme } from '../../core/stores/settingsStore';
import { isPositiveAmount } from '../provisioning/apply';
import type { ProvisioningPayload } from '../provisioning/payload';

export interface SetupFormValues {
  apiBaseUrl: string;
  /**
   * A token typed on this screen to replace the stored one; empty keeps the stored token. The
   * stored token itself is never read into the form.
   */
  apiToken: string;
  pin: string;
  language: Language;
  /** Full screen without window frame, from saving on. */
  kioskMode: boolean;
  printEnabled: boolean;
  printerName: string;
  labelWidthMm: number;
  labelHeightMm: number;
  theme: Theme;
  initialRentalStatus: InitialRentalStatus;
  autoSplitConsumptionFromRental: boolean;
  searchSynonyms: string;
  showCockpitNav: boolean;
  showBulkReturnNav: boolean;
  showSaleMode: boolean;
  showConsumptionMode: boolean;
}

export const DEFAULT_LABEL_WIDTH_MM = 90;
export const DEFAULT_LABEL_HEIGHT_MM = 29;
export const MIN_LABEL_MM = 10;
export const MAX_LABEL_MM = 200;
export const SETUP_PIN_MAX_DIGITS = 4;

export function readFormFromStores(): SetupFormValues {
  const { apiBaseUrl, pin } = useConfigStore.getState();
  const s = useSettingsStore.getState();
  return {
    apiBaseUrl,
    apiToken: '',
    pin,
    language: s.language,
    kioskMode: useAppStateStore.getState().isKioskMode,
    printEnabled: s.printEnabled,
    printerName: s.printerName,
    labelWidthMm: s.labelWidthMm,
    labelHeightMm: s.labelHeightMm,
    theme: s.theme,
    initialRentalStatus: s.initialRentalStatus,
    autoSplitConsumptionFromRental: s.autoSplitConsumptionFromRental,
    searchSynonyms: s.searchSynonyms,
    showCockpitNav: s.showCockpitNav,
    showBulkReturnNav: s.showBulkReturnNav,
    showSaleMode: s.showSaleMode,
    showConsumptionMode: s.showConsumptionMode,
  };
}

/**
 * The form after a confirmed payload: what the payload names replaces the field's value. The
 * payload's token is stored by then, so the token field is emptied like any stored token's.
 */
export function formFromPayload(values: SetupFormValues, payload: ProvisioningPayload): SetupFormValues {
  const next = { ...values, apiBaseUrl: payload.apiBaseUrl, apiToken: '' };
  if (payload.pin !== undefined) next.pin = payload.pin;
  if (payload.language !== undefined) next.language = payload.language;
  if (payload.kioskOnLaunch === true) next.kioskMode = true;
  if (payload.theme !== undefined) next.theme = payload.theme;
  if (payload.initialRentalStatus !== undefined) next.initialRentalStatus = payload.initialRentalStatus;
  if (payload.autoSplitConsumptionFromRental !== undefined) {
    next.autoSplitConsumptionFromRental = payload.autoSplitConsumptionFromRental;
  }
  if (payload.searchSynonyms !== undefined) next.searchSynonyms = payload.searchSynonyms;
  const { printer, screens } = payload;
  if (printer !== undefined) {
    next.printEnabled = true;
    next.printerName = printer.name;
    if (isPositiveAmount(printer.widthMm)) next.labelWidthMm = printer.widthMm;
    if (isPositiveAmount(printer.heightMm)) next.labelHeightMm = printer.heightMm;
  }
  if (screens !== undefined) {
    if (screens.cockpit !== undefined) next.showCockpitNav = screens.cockpit;
    if (screens.bulkReturn !== undefined) next.showBulkReturnNav = screens.bulkReturn;
    if (screens.sale !== undefined) next.showSaleMode = screens.sale;
    if (screens.consumption !== undefined) next.showConsumptionMode = screens.consumption;
  }
  return next;
}

/** What a label-size input holds: emptied, 0 or no number gives the default at once. */
export function labelSizeFromInput(text: string, fallback: number): number {
  const value = Number(text);
  return text.trim() === '' || !Number.isFinite(value) || value === 0 ? fallback : value;
}

export function isValidLabelSize(value: number): boolean {
  return Number.isInteger(value) && value >= MIN_LABEL_MM && value <= MAX_LABEL_MM;
}

/** The label dimensions that keep the form from being saved (none while printing is off). */
export function invalidLabelFields(values: SetupFormValues): ('labelWidthMm' | 'labelHeightMm')[] {
  if (!values.printEnabled) return [];
  return (['labelWidthMm', 'labelHeightMm'] as const).filter((field) => !isValidLabelSize(values[field]));
}

/**
 * The PIN field keeps digits only and takes no more than four typed ones; a longer PIN that came
 * from a provisioning payload stays as it is until it is shortened.
 */
export function pinFromInput(typed: string, previous: string): string {
  const digits = typed.replace(/\D/g, '');
  if (digits.length <= SETUP_PIN_MAX_DIGITS || digits.length <= previous.length) return digits;
  return previous.length >= SETUP_PIN_MAX_DIGITS ? previous : digits.slice(0, SETUP_PIN_MAX_DIGITS);
}

/** True when a token was typed in the field; a blank field stands for the stored token. */
export function hasTypedToken(values: SetupFormValues): boolean {
  return values.apiToken.trim() !== '';
}

/** Whether a URL typed in the form is the stored one, the only address the stored token goes to. */
export function isStoredUrl(typedUrl: string): boolean {
  return typedUrl.trim() === useConfigStore.getState().apiBaseUrl.trim();
}

/**
 * True when the form would send the stored token to another address than the stored one: such
 * a form is neither tested nor saved until a token is typed.
 */
export function storedTokenToOtherUrl(values: SetupFormValues): boolean {
  return !hasTypedToken(values) && !isStoredUrl(values.apiBaseUrl);
}

/** A URL is needed, and a token: typed, or the stored one. */
export function canSubmit(values: SetupFormValues, tokenStored: boolean): boolean {
  return values.apiBaseUrl.trim() !== '' && (hasTypedToken(values) || tokenStored);
}

/**
 * Writes the form to the stores, in this order: connection (the kiosk is configured from here
 * on), PIN, a fresh API client, the settings, the language (every text switches at once), then
 * kiosk mode. A blank token field keeps the stored token.
 * The store changes are done when this returns; the promise tells when the credential vault
 * holds the token.
 */
export function saveSetupForm(values: SetupFormValues): Promise<void> {
  const config = useConfigStore.getState();
  const tokenStored = hasTypedToken(values)
    ? config.configure(values.apiBaseUrl, values.apiToken)
    : config.configure(values.apiBaseUrl);
  config.setPin(values.pin);
  resetApiClient();

  const s = useSettingsStore.getState();
  // With printing off the sizes are not checked; a size that would not pass is not written.
  if (isValidLabelSize(values.labelWidthMm)) s.setLabelWidthMm(values.labelWidthMm);
  if (isValidLabelSize(values.labelHeightMm)) s.setLabelHeightMm(values.labelHeightMm);
  s.setPrintEnabled(values.printEnabled);
  s.setPrinterName(values.printerName);
  s.setTheme(values.theme);
  s.setInitialRentalStatus(values.initialRentalStatus);
  s.setAutoSplitConsumptionFromRental(values.autoSplitConsumptionFromRental);
  s.setSearchSynonyms(values.searchSynonyms);
  s.setShowCockpitNav(values.showCockpitNav);
  s.setShowBulkReturnNav(values.showBulkReturnNav);
  s.setShowSaleMode(values.showSaleMode);
  s.setShowConsumptionMode(values.showConsumptionMode);
  s.setLanguage(values.language);
  useAppStateStore.getState().setKioskMode(values.kioskMode);
  return tokenStored;
}
