// The real services the cockpit runs with.
import type { CockpitServices } from '../cockpit/services';
import { LabelPrintDialogs } from '../labels/components/LabelPrintDialogs';
import { enqueueWithToast } from '../offline/enqueueWithToast';
import { recordLastScan } from '../scan/lastScan';
import { playErrorTone, playItemAddedTone, playSuccessTone } from '../scan/tones';
import { useScanner } from '../scan/useScanner';

export const cockpitServices: CockpitServices = {
  useScanner,
  tones: { success: playSuccessTone, error: playErrorTone, itemAdded: playItemAddedTone },
  enqueue: (request, texts) => enqueueWithToast(request, texts),
  LabelDialogs: LabelPrintDialogs,
  recordScan: recordLastScan,
};
