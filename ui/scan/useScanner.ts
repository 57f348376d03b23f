// A screen's binding to the scanner: while the screen is shown, and both its own flag and the
// application's scanner flag allow it, the screen's handler receives every scanned code (raw, as
// assembled; the scan operation normalises it).
import { useCallback, useLayoutEffect, useRef } from 'react';
import { useAppStateStore } from '../core/stores/appStateStore';
import { useSettingsStore } from '../core/stores/settingsStore';
import { validTimeout } from '../core/lib/scannerKeys';
import { scannerManager } from './scannerManager';

export interface UseScannerOptions {
  onScan: (code: string) => void;
  /** The screen's own switch; default true. */
  enabled?: boolean;
}

export interface ScannerBinding {
  /** True while the screen's flag and the application's scanner flag are both on. */
  isListening: boolean;
  /** Changes the gap limit between two characters of one code, in milliseconds. */
  configure: (timeoutMs: number) => void;
}

export function useScanner({ onScan, enabled = true }: UseScannerOptions): ScannerBinding {
  const scannerEnabled = useAppStateStore((state) => state.scannerEnabled);
  const scannerTimeout = useSettingsStore((state) => state.scannerTimeout);
  const listening = enabled && scannerEnabled;

  // The adapter keeps one callback for the life of the screen; it always reaches the latest
  // handler, so a new handler on each render does not restart the listener.
  const latestOnScan = useRef(onScan);
  useLayoutEffect(() => {
    latestOnScan.current = onScan;
  });
  const deliver = useCallback((code: string) => latestOnScan.current(code), []);

  useLayoutEffect(() => {
    if (!listening) {
      scannerManager.stop();
      return;
    }
    scannerManager.configure({ timeoutMs: validTimeout(scannerTimeout), enabled: true });
    scannerManager.onScan(deliver);
    scannerManager.start();
    // Stopping also drops any half-assembled code.
    return () => scannerManager.stop();
  }, [listening, scannerTimeout, deliver]);

  const configure = useCallback((timeoutMs: number) => scannerManager.configure({ timeoutMs }), []);

  return { isListening: listening, configure };
}
