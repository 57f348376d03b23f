// What the cockpit needs from the rest of the application besides the scanner (which every
// scanning screen reaches through core's scanner port): the offline queue and the print dialogs.
// The cockpit states the contract; the application joins the real services to it (ui/app), tests
// join stand-ins.
import { createContext, useContext, type ComponentType } from 'react';
import type { LabelTarget } from '../core/lib/labelTarget';
import type { PendingWrite, WriteSummary } from '../core/lib/writeSummary';

/** A write that got no answer, as the offline queue stores it for replay. */
export interface QueuedWrite {
  url: string;
  method: 'POST';
  data: unknown;
  /** Carries the write's Idempotency-Key, so the replay is applied at most once. */
  headers: Record<string, string>;
  retryCount: number;
  maxRetries: number;
  status: 'pending';
  /** What the write is, for the screens that show it while it waits. */
  summary: WriteSummary;
}

export interface QueueTexts {
  /** Warning toast once queued. */
  queued: string;
  /** Error toast when it could not be queued. */
  failed: string;
}

export type LabelDialogKind = 'print-label' | 'batch-print' | null;

export interface LabelDialogsProps {
  dialog: LabelDialogKind;
  target: LabelTarget | null;
  onClose: () => void;
}

export interface CockpitServices {
  /** Queues a write and says so by toast; resolves with whether it was queued. Never rejects. */
  enqueue: (request: QueuedWrite, texts: QueueTexts) => Promise<boolean>;
  /** The writes waiting in the offline queue, oldest first; follows the queue as it changes. */
  usePendingWrites: () => PendingWrite[];
  /** The single-label and batch print dialogs. */
  LabelDialogs: ComponentType<LabelDialogsProps>;
}

const CockpitServicesContext = createContext<CockpitServices | null>(null);

export const CockpitServicesProvider = CockpitServicesContext.Provider;

export function useCockpitServices(): CockpitServices {
  const services = useContext(CockpitServicesContext);
  if (!services) throw new Error('The cockpit is shown without its services');
  return services;
}
