import { AxiosError, AxiosHeaders } from 'axios';
import { describe, expect, it, vi } from 'vitest';
import {
  NOT_IN_CONFLICT_MESSAGE,
  OfflineQueueService,
  UNAVAILABLE_MESSAGE,
  type OfflineQueueDeps,
  type ReplayRequest,
} from './offlineQueueService';
import type { NewQueuedRequest } from './queueTypes';
import { FakeSql } from './testing/fakeSql';

function movement(note: string, extra: Partial<NewQueuedRequest> = {}): NewQueuedRequest {
  return {
    url: '/kiosk/movements',
    method: 'POST',
    data: { kind: 'rental', renter_id: 4, note },
    headers: {},
    retryCount: 0,
    maxRetries: 3,
    status: 'pending',
    ...extra,
  };
}

/** A service in the shell over a fake database; the clock moves 1 ms per reading. */
function setup(deps: Partial<OfflineQueueDeps> = {}, sql = new FakeSql()) {
  let clock = 1_700_000_000_000;
  let ids = 0;
  const sent: ReplayRequest[] = [];
  const send = vi.fn(async (request: ReplayRequest) => {
    sent.push(request);
    return { status: 201 };
  });
  const service = new OfflineQueueService({
    inShell: () => true,
    open: async (path) => sql.database(path),
    send,
    now: () => clock++,
    newId: () => `00000000-0000-4000-8000-${String(++ids).padStart(12, '0')}`,
    ...deps,
  });
  return { service, sql, send, sent };
}

const networkError = () => new AxiosError('Network Error', 'ERR_NETWORK');
const serverError = (status: number) => {
  const config = { headers: new AxiosHeaders() };
  return new AxiosError(`Request failed with status code ${status}`, 'ERR_BAD_RESPONSE', config, {}, {
    status,
    statusText: '',
    headers: {},
    config,
    data: { message: 'boom' },
  });
};

describe('database and migrations', () => {
  it('creates both tables on a fresh database and applies nothing when opened again', async () => {
    const sql = new FakeSql();
    await setup({}, sql).service.getStats();
    expect(sql.rows('schema_migrations')).toEqual([
      expect.objectContaining({ version: 1, description: 'create initial request_queue table', applied_at: expect.any(Number) }),
    ]);
    expect(sql.tables.has('request_queue')).toBe(true);

    const before = sql.statements.length;
    await setup({}, sql).service.getStats();
    const again = sql.statements.slice(before).map((s) => s.query);
    expect(again.some((q) => q.includes('request_queue ('))).toBe(false);
    expect(sql.rows('schema_migrations')).toHaveLength(1);
  });

  it('opens the database once, even for operations started together', async () => {
    const open = vi.fn(async () => new FakeSql().database());
    const { service } = setup({ open });
    await Promise.all([service.getStats(), service.getPending(), service.enqueue(movement('a'))]);
    expect(open).toHaveBeenCalledTimes(1);
  });

  it('logs a failed opening, passes it on and tries again at the next operation', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const sql = new FakeSql();
    const open = vi.fn().mockRejectedValueOnce(new Error('unable to open database file')).mockResolvedValue(sql.database());
    const { service } = setup({ open });

    await expect(service.enqueue(movement('a'))).rejects.toThrow('unable to open database file');
    expect(log).toHaveBeenCalledWith('Failed to initialize offline queue:', expect.any(Error));
    await expect(service.enqueue(movement('a'))).resolves.toEqual(expect.any(String));
    expect(open).toHaveBeenCalledTimes(2);
  });

  it('outside the shell keeps no queue: zero figures, no replay, queuing fails', async () => {
    const open = vi.fn();
    const { service, send } = setup({ inShell: () => false, open });
    expect(await service.getStats()).toEqual({ pending: 0, failed: 0, conflicts: 0, total: 0 });
    expect(await service.getPending()).toEqual([]);
    await service.processQueue();
    await expect(service.enqueue(movement('a'))).rejects.toThrow(UNAVAILABLE_MESSAGE);
    expect(open).not.toHaveBeenCalled();
    expect(send).not.toHaveBeenCalled();
  });

  it('binds every value as a parameter, also text that looks like SQL', async () => {
    const { service, sql } = setup();
    const note = "x'); DROP TABLE request_queue; --";
    await service.enqueue(movement(note));
    expect(sql.statements.some((s) => s.query.includes('DROP'))).toBe(false);
    expect((await service.getPending())[0].data).toEqual({ kind: 'rental', renter_id: 4, note });
  });
});

describe('queued requests', () => {
  it('stores a request with a new id and the time, and reads it back as it was given', async () => {
    const { service } = setup();
    const id = await service.enqueue(movement('first', { headers: { 'X-Till': '2' } }));
    await service.enqueue({ ...movement('bodiless'), data: undefined });
    const [first, second] = await service.getPending();
    expect(first).toEqual({
      id,
      url: '/kiosk/movements',
      method: 'POST',
      data: { kind: 'rental', renter_id: 4, note: 'first' },
      headers: { 'X-Till': '2' },
      timestamp: expect.any(Number),
      retryCount: 0,
      maxRetries: 3,
      status: 'pending',
    });
    expect(second).not.toHaveProperty('data');
    expect(second.timestamp).toBeGreaterThan(first.timestamp);
  });

  it('counts rows by status', async () => {
    const { service } = setup();
    expect(await service.getStats()).toEqual({ pending: 0, failed: 0, conflicts: 0, total: 0 });
    const ids = await Promise.all(['a', 'b', 'c', 'd', 'e'].map((n) => service.enqueue(movement(n))));
    await service.updateStatus(ids[1], 'retrying');
    await service.updateStatus(ids[2], 'failed', 'gone');
    await service.updateStatus(ids[3], 'conflict');
    expect(await service.getStats()).toEqual({ pending: 3, failed: 1, conflicts: 1, total: 5 });
    await service.remove(ids[0]);
    expect((await service.getStats()).total).toBe(4);
    await service.clear();
    expect((await service.getStats()).total).toBe(0);
  });
});

describe('replay run', () => {
  it('sends in queuing order with a stable idempotency key and deletes what the server took', async () => {
    const { service, sent } = setup();
    const first = await service.enqueue(movement('first'));
    const second = await service.enqueue(movement('second', { headers: { 'Idempotency-Key': 'till-7' } }));
    await service.processQueue();

    expect(sent).toEqual([
      { url: '/kiosk/movements', method: 'POST', data: expect.objectContaining({ note: 'first' }), headers: { 'Idempotency-Key': first } },
      { url: '/kiosk/movements', method: 'POST', data: expect.objectContaining({ note: 'second' }), headers: { 'Idempotency-Key': 'till-7' } },
    ]);
    expect(second).not.toBe('till-7');
    expect(await service.getStats()).toEqual({ pending: 0, failed: 0, conflicts: 0, total: 0 });
  });

  it('waits without an answer: no attempt spent, the run stops in order, the key stays the same', async () => {
    const send = vi.fn<OfflineQueueDeps['send']>().mockRejectedValueOnce(networkError()).mockResolvedValue({});
    const { service } = setup({ send });
    const first = await service.enqueue(movement('first'));
    await service.enqueue(movement('second'));

    await service.processQueue();
    expect(send.mock.calls.map(([r]) => (r.data as { note: string }).note)).toEqual(['first']);
    expect(await service.getPending()).toEqual([
      expect.objectContaining({ id: first, retryCount: 0, status: 'pending' }),
      expect.objectContaining({ retryCount: 0, status: 'pending' }),
    ]);

    await service.processQueue();
    expect(send.mock.calls.map(([r]) => (r.data as { note: string }).note)).toEqual(['first', 'first', 'second']);
    expect(send.mock.calls[1][0].headers['Idempotency-Key']).toBe(first);
    expect((await service.getStats()).total).toBe(0);
  });

  it.each([
    ['no answer', networkError(), 10, { status: 'pending', retry_count: 0 }],
    ['401', serverError(401), 10, { status: 'pending', retry_count: 0 }],
    ['408', serverError(408), 10, { status: 'pending', retry_count: 0 }],
    ['429', serverError(429), 10, { status: 'pending', retry_count: 0 }],
    ['500', serverError(500), 3, { status: 'conflict', retry_count: 3, conflict_data: '{"conflictReason":"boom"}' }],
    ['409', serverError(409), 1, { status: 'conflict', retry_count: 1, conflict_data: '{"conflictReason":"boom"}' }],
    ['422', serverError(422), 1, { status: 'conflict', retry_count: 1, conflict_data: '{"conflictReason":"boom"}' }],
  ])('after ten runs ending in %s the request was sent %i times and is %j', async (_, error, sends, row) => {
    const send = vi.fn<OfflineQueueDeps['send']>().mockRejectedValue(error);
    const { service, sql } = setup({ send });
    await service.enqueue(movement('hard'));
    for (let run = 0; run < 10; run++) await service.processQueue();

    expect(send).toHaveBeenCalledTimes(sends);
    expect(sql.rows()).toEqual([expect.objectContaining(row)]);
    expect((await service.getStats()).failed).toBe(0);
  });

  it('puts a row it cannot read into conflict with a reason, and replays the others', async () => {
    const { service, sql, sent } = setup();
    const broken = await service.enqueue(movement('broken'));
    await service.enqueue(movement('fine'));
    sql.rows().find((r) => r.id === broken)!.data = '{not json';

    await service.processQueue();
    expect(sent.map((r) => (r.data as { note: string }).note)).toEqual(['fine']);
    const [conflict] = await service.getConflicts();
    expect(conflict).toMatchObject({ id: broken, status: 'conflict', conflictData: { conflictReason: expect.stringContaining('cannot be read') } });
    expect(await service.getStats()).toEqual({ pending: 0, failed: 0, conflicts: 1, total: 1 });
  });

  it('replays a row an interrupted run left in retrying', async () => {
    const { service, send } = setup();
    const id = await service.enqueue(movement('interrupted'));
    await service.updateStatus(id, 'retrying');
    await service.processQueue();
    expect(send).toHaveBeenCalledTimes(1);
    expect((await service.getStats()).total).toBe(0);
  });

  it('deletes a request the server took even when its retrying mark could not be written', async () => {
    const { service, sql, send } = setup();
    await service.enqueue(movement('taken'));
    sql.failOn(/^UPDATE request_queue SET status/);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await service.processQueue();
    sql.failNever();
    expect(send).toHaveBeenCalledTimes(1);
    expect(await service.getStats()).toEqual({ pending: 0, failed: 0, conflicts: 0, total: 0 });
    expect(error).toHaveBeenCalledWith('Failed to mark a replayed request:', expect.any(Error));
    error.mockRestore();
  });

  it('keeps a request the server took whose row could not be deleted, and replays it later under its key', async () => {
    const { service, sql, sent } = setup();
    const first = await service.enqueue(movement('first'));
    await service.enqueue(movement('second'));
    sql.failOn(/^DELETE FROM request_queue/);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await service.processQueue();
    expect(sent.map((r) => (r.data as { note: string }).note)).toEqual(['first', 'second']);
    expect(error).toHaveBeenCalledWith('Failed to delete a replayed request:', expect.any(Error));
    expect(await service.getStats()).toEqual({ pending: 2, failed: 0, conflicts: 0, total: 2 });

    sql.failNever();
    await service.processQueue();
    expect(sent.map((r) => r.headers['Idempotency-Key'])[2]).toBe(first);
    expect(await service.getStats()).toEqual({ pending: 0, failed: 0, conflicts: 0, total: 0 });
    error.mockRestore();
  });

  it('does not start a second run while one is under way', async () => {
    let release!: () => void;
    const send = vi.fn<OfflineQueueDeps['send']>(() => new Promise((resolve) => (release = () => resolve({}))));
    const { service } = setup({ send });
    await service.enqueue(movement('slow'));

    const firstRun = service.processQueue();
    await vi.waitFor(() => expect(send).toHaveBeenCalledTimes(1));
    await service.processQueue(); // returns at once
    expect(send).toHaveBeenCalledTimes(1);
    release();
    await firstRun;
    expect((await service.getStats()).total).toBe(0);
  });

  it('ends the run when the database fails, and the next run can start', async () => {
    const send = vi.fn<OfflineQueueDeps['send']>().mockRejectedValue(serverError(500));
    const { service, sql } = setup({ send });
    await service.enqueue(movement('a'));
    sql.failOn(/^UPDATE request_queue SET retry_count/);
    await expect(service.processQueue()).rejects.toThrow('disk I/O error');

    sql.failNever();
    await service.processQueue();
    expect(send).toHaveBeenCalledTimes(2);
  });
});

describe('conflicts', () => {
  async function withConflict() {
    const env = setup();
    const id = await env.service.enqueue(
      movement('clash', { status: 'conflict', conflictData: { conflictReason: 'Stock insuffisant' } }),
    );
    const other = await env.service.enqueue(movement('other', { status: 'conflict' }));
    return { ...env, id, other };
  }

  it('lists conflicts oldest first with their data', async () => {
    const { service, id, other } = await withConflict();
    const conflicts = await service.getConflicts();
    expect(conflicts.map((c) => c.id)).toEqual([id, other]);
    expect(conflicts[0].conflictData).toEqual({ conflictReason: 'Stock insuffisant' });
  });

  it('keep local puts the request back and replays it at once', async () => {
    const { service, send, id } = await withConflict();
    await service.resolveConflict(id, 'use-local');
    expect(send).toHaveBeenCalledWith(expect.objectContaining({ headers: { 'Idempotency-Key': id } }));
    expect(await service.getStats()).toEqual({ pending: 0, failed: 0, conflicts: 1, total: 1 });
  });

  it('keep server deletes the request; cancel leaves it failed with "User cancelled"', async () => {
    const { service, sql, send, id, other } = await withConflict();
    await service.resolveConflict(id, 'cancel');
    expect(sql.rows().find((r) => r.id === id)).toMatchObject({ status: 'failed', error: 'User cancelled' });
    expect((await service.getStats()).conflicts).toBe(1);
    await service.resolveConflict(other, 'use-server');
    expect(await service.getStats()).toEqual({ pending: 0, failed: 1, conflicts: 0, total: 1 });
    expect(send).not.toHaveBeenCalled();
  });

  it('refuses to resolve a request that is not in conflict', async () => {
    const { service, id } = await withConflict();
    const pending = await service.enqueue(movement('plain'));
    await expect(service.resolveConflict(pending, 'use-server')).rejects.toThrow(NOT_IN_CONFLICT_MESSAGE);
    await expect(service.resolveConflict('no-such-id', 'cancel')).rejects.toThrow(NOT_IN_CONFLICT_MESSAGE);
    await service.resolveConflict(id, 'cancel');
    await expect(service.resolveConflict(id, 'cancel')).rejects.toThrow(NOT_IN_CONFLICT_MESSAGE);
    expect((await service.getStats()).total).toBe(3);
  });
});
