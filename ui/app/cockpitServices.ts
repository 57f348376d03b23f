// The real services the cockpit runs with.
import type { CockpitServices } from '../cockpit/services';
import { LabelPrintDialogs } from '../labels/components/LabelPrintDialogs';
import { enqueueWithToast } from '../offline/enqueueWithToast';
import { usePendingWrites } from '../offline/hooks/useQueueQueries';

export const cockpitServices: CockpitServices = {
  enqueue: (request, texts) => enqueueWithToast(request, texts),
  usePendingWrites,
  LabelDialogs: LabelPrintDialogs,
};
