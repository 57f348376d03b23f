// What screens need from the scanner feature: the binding that hands them each scanned code, the
// confirmation tones and the diagnostic record of a scan. Screens state this need here; the
// application joins the scanner feature to it (ui/app), so no screen imports another feature.
import { createContext, useContext } from 'react';

export interface ScannerPort {
  /** Binds the scanner while the calling screen is shown: every scanned code goes to `onScan`. */
  useScanner: (options: { onScan: (code: string) => void; enabled?: boolean }) => unknown;
  /** Each tone sounds only when the sound setting is on. */
  tones: { success: () => void; error: () => void; itemAdded: () => void };
  /** Diagnostic record of a delivered scan (tests and benchmarks read it). */
  recordScan: (code: string) => void;
}

const ScannerPortContext = createContext<ScannerPort | null>(null);

export const ScannerPortProvider = ScannerPortContext.Provider;

export function useScannerPort(): ScannerPort {
  const port = useContext(ScannerPortContext);
  if (!port) throw new Error('A screen that scans is shown without the scanner');
  return port;
}
