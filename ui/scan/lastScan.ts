// Diagnostic: the last code a screen received from the scanner, with the page time it arrived
// and how many codes have arrived so far. The real-window tests and the scanner benchmark read it
// through WebDriver; it has no effect on the kiosk's behaviour.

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

export function recordLastScan(code: string): void {
  window.__lastScan = { code, at: performance.now(), count: (window.__lastScan?.count ?? 0) + 1 };
}
