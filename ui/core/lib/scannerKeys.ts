// The rules of a keyboard-mode scanner's bursts, shared by every place that reads them (the
// window-wide scanner and text fields that take scans): how close keys must be to count as a
// machine burst, which keys are characters, and the gap limit from the settings.
import { useSettingsStore } from '../stores/settingsStore';

export const DEFAULT_SCANNER_TIMEOUT_MS = 100;

/** Characters closer together than this are a machine burst: their default action is prevented. */
export const BURST_GAP_MS = 50;

/**
 * The gap limit as stored, or the default. The stored value is not checked when it is written (a
 * provisioning payload may carry anything), so anything but a non-negative number falls back to
 * the default rather than disabling the gap rule.
 */
export function validTimeout(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : DEFAULT_SCANNER_TIMEOUT_MS;
}

/** The largest gap between two characters of one burst, from the settings. */
export function scannerTimeoutFromSettings(): number {
  return validTimeout(useSettingsStore.getState().scannerTimeout);
}

/** One printable character (a letter, digit, punctuation, space), as opposed to a named key. */
export function isCharacterKey(key: string): boolean {
  if (key.length === 1) return true;
  // A character outside the basic plane is two UTF-16 units but still one character.
  return key.length === 2 && key.codePointAt(0)! > 0xffff;
}
