// Diagnostic: the last code a screen received from the scanner, with the page time it arrived
// and how many codes have arrived so far. The real-window tests and the scanner benchmark read it
// through WebDriver; it has no effect on the kiosk's behaviour and exists only under automation.

export interface LastScan {
  code: string;
  /** performance.now() at delivery. */
  at: number;
  count: number;
}

declare global {
  interface Window {
    __lastScan?: LastScan;
  }
}

/**
 * Kept only under WebDriver automation: a scanned text may be a configuration code carrying the
 * API token, which must not linger in a page global of a kiosk at the counter.
 */
export function recordLastScan(code: string): void {
  if (typeof navigator === 'undefined' || navigator.webdriver !== true) return;
  window.__lastScan = { code, at: performance.now(), count: (window.__lastScan?.count ?? 0) + 1 };
}
