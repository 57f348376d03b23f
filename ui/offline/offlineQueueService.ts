// The offline request queue: writes that reached no server are kept in SQLite (through the
// shell's SQL facility) and replayed, oldest first, until the server takes them, or refuses them
// for good (then the operator decides), or the operator abandons them. Outside the shell there is
// no queue: figures are 0, replay does nothing and queuing fails.
import { errorText } from '../core/api/errors';
import { failureText, isInShell } from '../core/bridge/commands';
import { getApiClient } from '../core/api/client';
import { openDatabase, type SqlDatabase, type SqlValue } from '../core/shell/sql';
import { randomUuid } from '../core/lib/uuid';
import { IDEMPOTENCY_HEADER } from '../core/api/idempotency';
import type { PendingWrite } from '../core/lib/writeSummary';
import { toPendingWrite } from './describeWrite';
import { runMigrations } from './migrations';
import { pendingErrorCode, replayOutcome, retryPause, STUCK_AFTER_MS } from './replayRules';
import {
  EMPTY_STATS,
  type ConflictResolution,
  type NewQueuedRequest,
  type QueuedRequest,
  type QueueStats,
  type QueueStatus,
} from './queueTypes';

export const OFFLINE_QUEUE_DB = 'sqlite:offline_queue.db';
export const UNAVAILABLE_MESSAGE = 'The offline queue is unavailable outside the Kiosk shell';
export const NOT_IN_CONFLICT_MESSAGE = 'Request not found or not in conflict state';
export const UNREADABLE_ROW_MESSAGE = 'The stored request cannot be read';
export const ABANDONED_MESSAGE = 'Abandoned by the operator';
export const NOT_WAITING_MESSAGE = 'The request is no longer waiting to be sent';
/** Acceptances this close together are told once. */
const ACCEPTED_NOTICE_DELAY_MS = 200;

/** What can be shown of a row whose stored JSON is damaged. */
function unreadableRequest(row: QueueRow, reason: string): QueuedRequest {
  return { ...plainColumns(row), status: 'conflict', error: reason, conflictData: { conflictReason: reason } };
}

export interface ReplayRequest {
  url: string;
  method: string;
  data?: unknown;
  headers: Record<string, string>;
}

export interface OfflineQueueDeps {
  inShell: () => boolean;
  open: (path: string) => Promise<SqlDatabase>;
  /** Sends one replayed request; any failure (no answer, status outside 200–299) rejects. */
  send: (request: ReplayRequest) => Promise<unknown>;
  now: () => number;
  newId: () => string;
  /** Told (at most once per short spell) after replayed writes the server took. */
  onAccepted: () => void;
  /** Told after the queue changed otherwise: a write queued, abandoned or resolved. */
  onChanged: () => void;
  /** How long a write may wait before it is shown as stuck. */
  stuckAfterMs: number;
}

interface QueueRow {
  id: string;
  url: string;
  method: string;
  data?: string;
  headers?: string;
  timestamp: number;
  retry_count?: number;
  max_retries?: number;
  status: QueueStatus;
  error?: string;
  conflict_data?: string;
  summary?: string;
}

const COLUMNS = 'id, url, method, data, headers, timestamp, retry_count, max_retries, status, error, conflict_data, summary';

const defaultDeps: OfflineQueueDeps = {
  inShell: isInShell,
  open: openDatabase,
  send: (request) => getApiClient().request(request),
  now: () => Date.now(),
  newId: randomUuid,
  onAccepted: () => {},
  onChanged: () => {},
  stuckAfterMs: STUCK_AFTER_MS,
};

function parseJson(text: string | undefined): unknown {
  return text == null ? undefined : JSON.parse(text);
}

/** The columns of a row that hold no JSON. */
function plainColumns(row: QueueRow): QueuedRequest {
  return {
    id: row.id,
    url: row.url,
    method: row.method,
    timestamp: row.timestamp,
    retryCount: row.retry_count ?? 0,
    maxRetries: row.max_retries ?? 3,
    status: row.status,
  };
}

/** A stored row as a request; a row whose stored JSON cannot be read throws. */
function toRequest(row: QueueRow): QueuedRequest {
  const request = plainColumns(row);
  if (row.data != null) request.data = parseJson(row.data);
  if (row.headers != null) request.headers = parseJson(row.headers) as Record<string, string>;
  if (row.error != null) request.error = row.error;
  if (row.conflict_data != null) request.conflictData = parseJson(row.conflict_data) as Record<string, unknown>;
  if (row.summary != null) request.summary = parseJson(row.summary) as QueuedRequest['summary'];
  return request;
}

function hasHeader(headers: Record<string, string>, name: string): boolean {
  return Object.keys(headers).some((key) => key.toLowerCase() === name.toLowerCase());
}

/**
 * What goes over the wire for a queued request. Every attempt carries the same idempotency key
 * (the caller's own when it gave one, otherwise the row id), so a write whose answer was lost
 * is applied once however often it is replayed.
 */
export function replayRequestOf(request: QueuedRequest): ReplayRequest {
  const headers = { ...(request.headers ?? {}) };
  if (!hasHeader(headers, IDEMPOTENCY_HEADER)) headers[IDEMPOTENCY_HEADER] = request.id;
  return { url: request.url, method: request.method, data: request.data, headers };
}

export class OfflineQueueService {
  private readonly deps: OfflineQueueDeps;
  private db: SqlDatabase | null = null;
  private initialized = false;
  private initializing: Promise<void> | null = null;
  private runUnderWay = false;
  /** No automatic run before this time: the pause after a passing trouble. */
  private nextAttemptAt = 0;
  private acceptedNotice: ReturnType<typeof setTimeout> | null = null;
  private stuckAfterMs: number;

  constructor(deps: Partial<OfflineQueueDeps> = {}) {
    this.deps = { ...defaultDeps, ...deps };
    this.stuckAfterMs = this.deps.stuckAfterMs;
  }

  /** Changes the stuck threshold (the real-window tests shorten it). */
  setStuckAfterMs(ms: number): void {
    this.stuckAfterMs = ms;
  }

  /** Opens and migrates the database once; a failure leaves the service uninitialised. */
  initialize(): Promise<void> {
    if (this.initialized) return Promise.resolve();
    this.initializing ??= this.open().finally(() => {
      this.initializing = null;
    });
    return this.initializing;
  }

  private async open(): Promise<void> {
    if (!this.deps.inShell()) {
      this.initialized = true;
      return;
    }
    try {
      const db = await this.deps.open(OFFLINE_QUEUE_DB);
      await runMigrations(db, this.deps.now);
      this.db = db;
      this.initialized = true;
    } catch (error) {
      console.error('Failed to initialize offline queue:', error);
      throw error;
    }
  }

  private async database(): Promise<SqlDatabase | null> {
    await this.initialize();
    return this.db;
  }

  /**
   * The rows as requests. A row whose stored JSON cannot be read never blocks the others: it is
   * put into conflict with the reason, shown with what could be read, and never replayed.
   */
  private async select(query: string, values: SqlValue[] = [], keepUnreadable = false): Promise<QueuedRequest[]> {
    const db = await this.database();
    if (!db) return [];
    const rows = await db.select<QueueRow>(query, values);
    const requests: QueuedRequest[] = [];
    for (const row of rows) {
      try {
        requests.push(toRequest(row));
      } catch (error) {
        const reason = `${UNREADABLE_ROW_MESSAGE}: ${failureText(error)}`;
        if (row.status !== 'conflict') await this.markConflict(row.id, reason);
        if (keepUnreadable) requests.push(unreadableRequest(row, reason));
      }
    }
    return requests;
  }

  private async markConflict(id: string, reason: string): Promise<void> {
    const db = await this.database();
    await db?.execute('UPDATE request_queue SET status = $1, error = $2, conflict_data = $3 WHERE id = $4', [
      'conflict',
      reason,
      JSON.stringify({ conflictReason: reason }),
      id,
    ]);
  }

  async enqueue(request: NewQueuedRequest): Promise<string> {
    const db = await this.database();
    if (!db) throw new Error(UNAVAILABLE_MESSAGE);
    const id = this.deps.newId();
    await db.execute(
      `INSERT INTO request_queue (${COLUMNS}) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)`,
      [
        id,
        request.url,
        request.method,
        request.data === undefined ? null : JSON.stringify(request.data),
        JSON.stringify(request.headers ?? {}),
        this.deps.now(),
        request.retryCount,
        request.maxRetries,
        request.status,
        request.error ?? null,
        request.conflictData === undefined ? null : JSON.stringify(request.conflictData),
        request.summary === undefined ? null : JSON.stringify(request.summary),
      ],
    );
    this.deps.onChanged();
    return id;
  }

  /** Rows waiting for replay (also those an interrupted run left in 'retrying'), oldest first. */
  getPending(): Promise<QueuedRequest[]> {
    return this.select(
      `SELECT ${COLUMNS} FROM request_queue WHERE status IN ('pending', 'retrying') ORDER BY timestamp ASC, rowid ASC`,
    );
  }

  /** The waiting writes as the screens show them, oldest first. */
  async getPendingWrites(): Promise<PendingWrite[]> {
    const now = this.deps.now();
    return (await this.getPending()).map((request) => toPendingWrite(request, now, this.stuckAfterMs));
  }

  getConflicts(): Promise<QueuedRequest[]> {
    return this.select(
      `SELECT ${COLUMNS} FROM request_queue WHERE status = 'conflict' ORDER BY timestamp ASC, rowid ASC`,
      [],
      true,
    );
  }

  async getStats(): Promise<QueueStats> {
    const db = await this.database();
    if (!db) return { ...EMPTY_STATS };
    const [row] = await db.select<Partial<QueueStats>>(
      `SELECT COUNT(*) AS total,
              SUM(CASE WHEN status IN ('pending', 'retrying') THEN 1 ELSE 0 END) AS pending,
              SUM(CASE WHEN status = 'failed' THEN 1 ELSE 0 END) AS failed,
              SUM(CASE WHEN status = 'conflict' THEN 1 ELSE 0 END) AS conflicts
         FROM request_queue`,
    );
    return {
      pending: row?.pending ?? 0,
      failed: row?.failed ?? 0,
      conflicts: row?.conflicts ?? 0,
      total: row?.total ?? 0,
    };
  }

  /**
   * One replay run: each pending request in turn, each awaited before the next. A success
   * deletes the row. A passing trouble (no answer, 401, 408, 429, 5xx) leaves the row in its place
   * with one more attempt and the trouble noted, ends the run (the queue's order is kept) and
   * pauses the automatic runs: 5 s after the first failure, doubling up to 60 s. A definitive
   * refusal (any other answer) puts the row into conflict at once for the operator to decide. A
   * write the operator was told is done thus never disappears by itself.
   *
   * An automatic run inside the pause returns at once; `force` (the operator's retry, the
   * connection coming back) runs anyway. A run started while another is under way returns at once.
   */
  async processQueue(options: { force?: boolean } = {}): Promise<void> {
    if (this.runUnderWay) return;
    if (!options.force && this.deps.now() < this.nextAttemptAt) return;
    this.runUnderWay = true;
    try {
      const db = await this.database();
      if (!db) return;
      // The row of the request the server took last is deleted while the next one travels. A row
      // that could not be deleted stays in 'retrying' and is replayed by a later run under the
      // same key, which the server recognises.
      let removal: Promise<void> = Promise.resolve();
      try {
        for (const request of await this.getPending()) {
          const outcome = await this.replayOne(db, request);
          if (outcome === 'stop') break;
          if (outcome === 'taken') {
            this.nextAttemptAt = 0;
            const removed = this.remove(request.id).catch((error: unknown) => {
              console.error('Failed to delete a replayed request:', error);
            });
            removal = removal.then(() => removed).then(() => this.tellAccepted());
          }
        }
      } finally {
        await removal;
      }
    } finally {
      this.runUnderWay = false;
    }
  }

  private tellAccepted(): void {
    if (this.acceptedNotice !== null) return;
    this.acceptedNotice = setTimeout(() => {
      this.acceptedNotice = null;
      this.deps.onAccepted();
    }, ACCEPTED_NOTICE_DELAY_MS);
  }

  /**
   * Sends one queued request and records a failure (see processQueue): 'taken' when the server
   * took it (its row is for the caller to delete), 'kept' when the row went into conflict and the
   * run goes on, 'stop' when the run must end there.
   */
  private async replayOne(db: SqlDatabase, request: QueuedRequest): Promise<'taken' | 'kept' | 'stop'> {
    try {
      // The 'retrying' mark only tells what is under way (a row left in it is replayed like a
      // pending one, under the same key), so it is written while the request travels. The last
      // trouble stays noted meanwhile, for the pending panel.
      const [marked, sent] = await Promise.allSettled([
        db.execute('UPDATE request_queue SET status = $1 WHERE id = $2', ['retrying', request.id]),
        this.deps.send(replayRequestOf(request)),
      ]);
      if (sent.status === 'rejected') throw sent.reason;
      if (marked.status === 'rejected') console.error('Failed to mark a replayed request:', marked.reason);
      return 'taken';
    } catch (error) {
      const attempts = request.retryCount + 1;
      if (replayOutcome(error) === 'refused') {
        await db.execute('UPDATE request_queue SET retry_count = $1 WHERE id = $2', [attempts, request.id]);
        await this.markConflict(request.id, errorText(error));
        this.deps.onChanged();
        return 'kept';
      }
      // Only a row still waiting: one the operator abandoned meanwhile stays abandoned.
      await db.execute(
        "UPDATE request_queue SET retry_count = $1, status = $2, error = $3 WHERE id = $4 AND status IN ('pending', 'retrying')",
        [attempts, 'pending', pendingErrorCode(error), request.id],
      );
      this.nextAttemptAt = this.deps.now() + retryPause(attempts);
      return 'stop';
    }
  }

  /**
   * Gives up a waiting write for good, at the operator's word: it stays in the table as failed
   * and is never sent again. Fails when the row is no longer waiting (taken or resolved meanwhile).
   */
  async abandon(id: string): Promise<void> {
    const db = await this.database();
    if (!db) throw new Error(UNAVAILABLE_MESSAGE);
    const { rowsAffected } = await db.execute(
      "UPDATE request_queue SET status = $1, error = $2 WHERE id = $3 AND status IN ('pending', 'retrying')",
      ['failed', ABANDONED_MESSAGE, id],
    );
    if (rowsAffected === 0) throw new Error(NOT_WAITING_MESSAGE);
    this.deps.onChanged();
  }

  async resolveConflict(id: string, resolution: ConflictResolution): Promise<void> {
    const [request] = await this.select(
      `SELECT ${COLUMNS} FROM request_queue WHERE id = $1 AND status = $2`,
      [id, 'conflict'],
      true,
    );
    if (!request) throw new Error(NOT_IN_CONFLICT_MESSAGE);
    switch (resolution) {
      case 'use-local': {
        // Sent again as it is, with the same key and a fresh count of attempts.
        const db = await this.database();
        await db?.execute('UPDATE request_queue SET retry_count = 0, status = $1, error = NULL WHERE id = $2', ['pending', id]);
        // The resolution stands even if this run fails; the regular runs pick the row up.
        this.deps.onChanged();
        await this.processQueue({ force: true }).catch((error: unknown) => console.error('Failed to process offline queue:', error));
        return;
      }
      case 'use-server':
        await this.remove(id);
        this.deps.onChanged();
        return;
      case 'cancel':
        await this.updateStatus(id, 'failed', 'User cancelled');
        this.deps.onChanged();
        return;
    }
  }

  async clear(): Promise<void> {
    const db = await this.database();
    await db?.execute('DELETE FROM request_queue');
  }

  async remove(id: string): Promise<void> {
    const db = await this.database();
    await db?.execute('DELETE FROM request_queue WHERE id = $1', [id]);
  }

  async updateStatus(id: string, status: QueueStatus, error?: string): Promise<void> {
    const db = await this.database();
    await db?.execute('UPDATE request_queue SET status = $1, error = $2 WHERE id = $3', [status, error ?? null, id]);
  }
}

let service: OfflineQueueService | null = null;

/** Creates the one service of the application (at boot); the database opens on first use. */
export function createOfflineQueueService(deps?: Partial<OfflineQueueDeps>): OfflineQueueService {
  service = new OfflineQueueService(deps);
  return service;
}

export function getOfflineQueueService(): OfflineQueueService {
  return service ?? createOfflineQueueService();
}
