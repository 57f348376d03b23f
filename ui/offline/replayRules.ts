// How the queue treats a failed replay, how long it pauses before the next attempt, and when a
// waiting write counts as stuck.
import axios from 'axios';

/** What a failed replay means for its row. */
export type ReplayOutcome =
  /**
   * A passing trouble: no answer, 401 (the kiosk signs in again), 408, 429 or 5xx. The row keeps
   * its place and is tried again after a pause.
   */
  | 'wait'
  /** The server refused it for good (any other answer): the operator must decide. */
  | 'refused';

export function replayOutcome(error: unknown): ReplayOutcome {
  if (!axios.isAxiosError(error)) return 'wait';
  const status = error.response?.status;
  if (status === undefined || status === 401 || status === 408 || status === 429 || status >= 500) return 'wait';
  return 'refused';
}

export const FIRST_RETRY_PAUSE_MS = 5_000;
export const LAST_RETRY_PAUSE_MS = 60_000;

/** The pause after the `failures`-th failed attempt in a row: 5 s, doubling, at most 60 s. */
export function retryPause(failures: number): number {
  return Math.min(LAST_RETRY_PAUSE_MS, FIRST_RETRY_PAUSE_MS * 2 ** Math.max(0, failures - 1));
}

/** A write waiting longer than this is shown as stuck. */
export const STUCK_AFTER_MS = 600_000;

/**
 * The last failure of a waiting row as stored in its `error` column: a code the screens put into
 * the operator's language ("network", "timeout", "status:503"), or a failure's own text.
 */
export function pendingErrorCode(error: unknown): string {
  if (axios.isAxiosError(error)) {
    if (error.response) return `status:${error.response.status}`;
    return error.code === 'ECONNABORTED' || error.code === 'ETIMEDOUT' ? 'timeout' : 'network';
  }
  return error instanceof Error ? error.message : String(error);
}
