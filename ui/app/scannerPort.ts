// The scanner feature as the screens reach it.
import type { ScannerPort } from '../core/scanning/scannerPort';
import { recordLastScan } from '../scan/lastScan';
import { playErrorTone, playItemAddedTone, playSuccessTone } from '../scan/tones';
import { useScanner } from '../scan/useScanner';

export const scannerPort: ScannerPort = {
  useScanner,
  tones: { success: playSuccessTone, error: playErrorTone, itemAdded: playItemAddedTone },
  recordScan: recordLastScan,
};
