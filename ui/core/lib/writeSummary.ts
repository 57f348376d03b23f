// What a write is, in the operator's terms: kept beside a queued request so that the screens can
// say what waits (the pending panel, the open rentals, the activity) without reading its body.

export type WriteKind = 'lend' | 'sale' | 'consumption' | 'return' | 'bulkReturn';

export interface WriteSummaryItem {
  name: string;
  quantity: number;
  itemId?: number;
  variantId?: number;
}

export interface WriteSummary {
  kind: WriteKind;
  renterId?: number;
  renterName?: string;
  /** The rental a return closes (returns only). */
  rentalId?: number;
  items: WriteSummaryItem[];
}

/** A write waiting in the offline queue, as the screens show it. */
export interface PendingWrite {
  id: string;
  /** The write's Idempotency-Key: what ties it to the operator's act (an activity entry, say). */
  key: string;
  /** Null when the write was queued without one and its body says too little. */
  summary: WriteSummary | null;
  method: string;
  url: string;
  /** Time of queuing, ms since the Unix epoch. */
  queuedAt: number;
  /** Replay attempts that failed so far. */
  attempts: number;
  /** The last failure as stored: see `pendingErrorCode`. */
  lastError?: string;
  /** Waiting for longer than the queue's stuck threshold. */
  stuck: boolean;
}
