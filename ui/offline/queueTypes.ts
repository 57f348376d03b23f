// Records of the offline request queue.
import type { WriteSummary } from '../core/lib/writeSummary';

export type QueueStatus = 'pending' | 'retrying' | 'failed' | 'conflict';

export interface QueuedRequest {
  id: string;
  /** Path relative to the server base URL ("/kiosk/movements"), or an absolute http(s) URL. */
  url: string;
  method: string;
  /** The request body; absent when there is none. */
  data?: unknown;
  headers?: Record<string, string>;
  /** Time of queuing, ms since the Unix epoch; the replay order. */
  timestamp: number;
  retryCount: number;
  maxRetries: number;
  status: QueueStatus;
  error?: string;
  /** Describes a conflict; its `conflictReason` is shown to the user. */
  conflictData?: Record<string, unknown>;
  /** What the write is in the operator's terms; absent for rows queued without one. */
  summary?: WriteSummary;
}

/** What a caller hands in: the service adds `id` and `timestamp`. */
export type NewQueuedRequest = Omit<QueuedRequest, 'id' | 'timestamp'>;

export interface QueueStats {
  /** Rows in 'pending' or 'retrying'. */
  pending: number;
  failed: number;
  conflicts: number;
  total: number;
}

export const EMPTY_STATS: QueueStats = { pending: 0, failed: 0, conflicts: 0, total: 0 };

export type ConflictResolution = 'use-local' | 'use-server' | 'cancel';
