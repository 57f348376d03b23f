// The real services the cockpit runs with.
import type { CockpitServices } from '../cockpit/services';
import { LabelPrintDialogs } from '../labels/components/LabelPrintDialogs';
import { enqueueWithToast } from '../offline/enqueueWithToast';
import { scannerPort } from './scannerPort';

export const cockpitServices: CockpitServices = {
  useScanner: scannerPort.useScanner,
  tones: scannerPort.tones,
  enqueue: (request, texts) => enqueueWithToast(request, texts),
  LabelDialogs: LabelPrintDialogs,
  recordScan: scannerPort.recordScan,
};
