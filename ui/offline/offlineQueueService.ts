// The offline request queue: writes that reached no server are kept in SQLite (through the
// shell's SQL facility) and replayed, oldest first, until the server takes them or they have
// failed `maxRetries` runs. Outside the shell there is no queue: figures are 0, replay does
// nothing and queuing fails.
import axios from 'axios';
import { errorText } from '../core/api/errors';
import { failureText, isInShell } from '../core/bridge/commands';
import { getApiClient } from '../core/api/client';
import { openDatabase, type SqlDatabase, type SqlValue } from '../core/shell/sql';
import { randomUuid } from '../core/lib/uuid';
import { IDEMPOTENCY_HEADER } from '../core/api/idempotency';
import { runMigrations } from './migrations';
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
}

const COLUMNS = 'id, url, method, data, headers, timestamp, retry_count, max_retries, status, error, conflict_data';

const defaultDeps: OfflineQueueDeps = {
  inShell: isInShell,
  open: openDatabase,
  send: (request) => getApiClient().request(request),
  now: Date.now,
  newId: randomUuid,
};

function parseJson(text: string | undefined): unknown {
  return text == null ? undefined : JSON.parse(text);
}

/** What a failed replay means for its row. */
export type ReplayOutcome =
  /** The server was not reached, or cannot take it yet (401, 408, 429): wait, no attempt spent. */
  | 'wait'
  /** The server failed (5xx): an attempt is spent. */
  | 'attempt'
  /** The server refused it for good (any other answer): the operator must decide. */
  | 'refused';

export function replayOutcome(error: unknown): ReplayOutcome {
  if (!axios.isAxiosError(error)) return 'attempt';
  const status = error.response?.status;
  if (status === undefined || status === 401 || status === 408 || status === 429) return 'wait';
  if (status >= 500) return 'attempt';
  return 'refused';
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

  constructor(deps: Partial<OfflineQueueDeps> = {}) {
    this.deps = { ...defaultDeps, ...deps };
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
      `INSERT INTO request_queue (${COLUMNS}) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)`,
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
      ],
    );
    return id;
  }

  /** Rows waiting for replay (also those an interrupted run left in 'retrying'), oldest first. */
  getPending(): Promise<QueuedRequest[]> {
    return this.select(
      `SELECT ${COLUMNS} FROM request_queue WHERE status IN ('pending', 'retrying') ORDER BY timestamp ASC, rowid ASC`,
    );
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
   * deletes the row. Without an answer (or with 401, 408, 429) the row stays pending with no
   * attempt spent and the run ends, keeping the queue's order. A server failure (5xx) spends an
   * attempt; the attempt that reaches `maxRetries` puts the row into conflict with the server's
   * message. Any other refusal puts it into conflict at once. A write the operator was told is
   * done thus never disappears: it is replayed, or it waits in conflict for the operator. A run
   * started while another is under way returns at once.
   */
  async processQueue(): Promise<void> {
    if (this.runUnderWay) return;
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
            const removed = this.remove(request.id).catch((error: unknown) => {
              console.error('Failed to delete a replayed request:', error);
            });
            removal = removal.then(() => removed);
          }
        }
      } finally {
        await removal;
      }
    } finally {
      this.runUnderWay = false;
    }
  }

  /**
   * Sends one queued request and records a failure (see processQueue): 'taken' when the server
   * took it (its row is for the caller to delete), 'kept' when the row stays for a later run,
   * 'stop' when the run must end there.
   */
  private async replayOne(db: SqlDatabase, request: QueuedRequest): Promise<'taken' | 'kept' | 'stop'> {
    try {
      // The 'retrying' mark only tells what is under way (a row left in it is replayed like a
      // pending one, under the same key), so it is written while the request travels.
      const [marked, sent] = await Promise.allSettled([
        this.updateStatus(request.id, 'retrying'),
        this.deps.send(replayRequestOf(request)),
      ]);
      if (sent.status === 'rejected') throw sent.reason;
      if (marked.status === 'rejected') console.error('Failed to mark a replayed request:', marked.reason);
      return 'taken';
    } catch (error) {
      const outcome = replayOutcome(error);
      const attempts = request.retryCount + 1;
      if (outcome === 'wait') {
        await this.updateStatus(request.id, 'pending');
        return 'stop';
      }
      if (outcome === 'refused' || attempts >= request.maxRetries) {
        await db.execute('UPDATE request_queue SET retry_count = $1 WHERE id = $2', [attempts, request.id]);
        await this.markConflict(request.id, errorText(error));
      } else {
        await db.execute('UPDATE request_queue SET retry_count = $1, status = $2, error = NULL WHERE id = $3', [
          attempts,
          'pending',
          request.id,
        ]);
      }
      return 'kept';
    }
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
        await this.processQueue().catch((error: unknown) => console.error('Failed to process offline queue:', error));
        return;
      }
      case 'use-server':
        await this.remove(id);
        return;
      case 'cancel':
        await this.updateStatus(id, 'failed', 'User cancelled');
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
