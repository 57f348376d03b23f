import { AxiosError, AxiosHeaders } from 'axios';
import { describe, expect, it, vi } from 'vitest';
import { summaryFromBody } from './describeWrite';
import { retryPause } from './replayRules';
import {
  ABANDONED_MESSAGE,
  NOT_IN_CONFLICT_MESSAGE,
  NOT_WAITING_MESSAGE,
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

/** A service in the shell over a fake database; the clock moves 1 ms per reading, or as told. */
function setup(deps: Partial<OfflineQueueDeps> = {}, sql = new FakeSql()) {
  let clock = 1_700_000_000_000;
  const later = (ms: number) => {
    clock += ms;
  };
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
  return { service, sql, send, sent, later };
}

const notes = (send: { mock: { calls: [ReplayRequest][] } }) => send.mock.calls.map(([r]) => (r.data as { note: string }).note);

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
      expect.objectContaining({ version: 2, description: 'add summary to request_queue', applied_at: expect.any(Number) }),
    ]);
    expect(sql.tables.has('request_queue')).toBe(true);

    const before = sql.statements.length;
    await setup({}, sql).service.getStats();
    const again = sql.statements.slice(before).map((s) => s.query);
    expect(again.some((q) => q.includes('request_queue (') || q.startsWith('ALTER'))).toBe(false);
    expect(sql.rows('schema_migrations')).toHaveLength(2);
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

  it('waits after a passing trouble: the row keeps its place, the run stops in order, the key stays the same', async () => {
    const send = vi.fn<OfflineQueueDeps['send']>().mockRejectedValueOnce(networkError()).mockResolvedValue({});
    const { service, later } = setup({ send });
    const first = await service.enqueue(movement('first'));
    await service.enqueue(movement('second'));

    await service.processQueue();
    expect(notes(send)).toEqual(['first']);
    expect(await service.getPending()).toEqual([
      expect.objectContaining({ id: first, retryCount: 1, status: 'pending', error: 'network' }),
      expect.objectContaining({ retryCount: 0, status: 'pending' }),
    ]);

    later(5000);
    await service.processQueue();
    expect(notes(send)).toEqual(['first', 'first', 'second']);
    expect(send.mock.calls[1][0].headers['Idempotency-Key']).toBe(first);
    expect((await service.getStats()).total).toBe(0);
  });

  it.each([
    ['no answer', networkError(), 10, { status: 'pending', retry_count: 10, error: 'network' }],
    ['a time-out', new AxiosError('timeout of 15000ms exceeded', 'ECONNABORTED'), 10, { status: 'pending', retry_count: 10, error: 'timeout' }],
    ['401', serverError(401), 10, { status: 'pending', retry_count: 10, error: 'status:401' }],
    ['408', serverError(408), 10, { status: 'pending', retry_count: 10, error: 'status:408' }],
    ['429', serverError(429), 10, { status: 'pending', retry_count: 10, error: 'status:429' }],
    ['500', serverError(500), 10, { status: 'pending', retry_count: 10, error: 'status:500' }],
    ['503', serverError(503), 10, { status: 'pending', retry_count: 10, error: 'status:503' }],
    ['409', serverError(409), 1, { status: 'conflict', retry_count: 1, conflict_data: '{"conflictReason":"boom"}' }],
    ['422', serverError(422), 1, { status: 'conflict', retry_count: 1, conflict_data: '{"conflictReason":"boom"}' }],
  ])('after ten runs a minute apart ending in %s the request was sent %i times and is %j', async (_, error, sends, row) => {
    const send = vi.fn<OfflineQueueDeps['send']>().mockRejectedValue(error);
    const { service, sql, later } = setup({ send });
    await service.enqueue(movement('hard'));
    for (let run = 0; run < 10; run++) {
      await service.processQueue();
      later(60_000);
    }

    expect(send).toHaveBeenCalledTimes(sends);
    expect(sql.rows()).toEqual([expect.objectContaining(row)]);
    expect((await service.getStats()).failed).toBe(0);
  });

  it('pauses the automatic runs 5 s after a trouble, doubling up to 60 s; a forced run goes anyway', async () => {
    expect([1, 2, 3, 4, 5, 6, 20].map(retryPause)).toEqual([5000, 10_000, 20_000, 40_000, 60_000, 60_000, 60_000]);
    const send = vi.fn<OfflineQueueDeps['send']>().mockRejectedValue(serverError(500));
    const { service, later } = setup({ send });
    await service.enqueue(movement('a'));
    await service.processQueue(); // failure 1: 5 s
    later(4990);
    await service.processQueue();
    expect(send).toHaveBeenCalledTimes(1);
    later(10);
    await service.processQueue(); // failure 2: 10 s
    later(9000);
    await service.processQueue();
    expect(send).toHaveBeenCalledTimes(2);
    await service.processQueue({ force: true });
    expect(send).toHaveBeenCalledTimes(3);

    // A success ends the pause: what is queued next goes at the next run.
    send.mockResolvedValue({});
    await service.processQueue({ force: true });
    await service.enqueue(movement('b'));
    await service.processQueue();
    expect(send).toHaveBeenCalledTimes(5);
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

  it('tells once after replayed writes the server took, once their rows are gone', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      let rowsWhenTold = -1;
      const onAccepted = vi.fn(() => void service.getStats().then((s) => (rowsWhenTold = s.total)));
      const { service } = setup({ onAccepted });
      for (const n of ['a', 'b', 'c']) await service.enqueue(movement(n));
      await service.processQueue();
      expect(onAccepted).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(250);
      expect(onAccepted).toHaveBeenCalledTimes(1);
      expect(rowsWhenTold).toBe(0);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('waiting writes as the screens show them', () => {
  it('names each write by its summary, or by what its address and body tell; stuck after the threshold', async () => {
    const { service, later } = setup({ stuckAfterMs: 600_000 });
    const summary = { kind: 'lend' as const, renterId: 6, renterName: 'Léa Rochat', items: [{ name: 'Talkie festival', quantity: 1, itemId: 102 }] };
    const lend = await service.enqueue(movement('lend', { summary, headers: { 'Idempotency-Key': 'k-1' } }));
    later(300_000);
    const old = await service.enqueue({
      url: '/kiosk/movements/5004/return-lines',
      method: 'POST',
      data: { lines: [{ item_id: 104, quantity: 1, lost_quantity: 1 }] },
      headers: {},
      retryCount: 0,
      maxRetries: 3,
      status: 'pending',
    });
    later(300_001);

    expect(await service.getPendingWrites()).toEqual([
      expect.objectContaining({ id: lend, key: 'k-1', summary, attempts: 0, stuck: true }),
      expect.objectContaining({
        id: old,
        key: old,
        summary: { kind: 'return', rentalId: 5004, items: [{ name: '', quantity: 2, itemId: 104 }] },
        stuck: false,
      }),
    ]);
  });

  it.each([
    ['/kiosk/movements', { kind: 'sale', renter_id: 3, lines: [{ item_id: 9, quantity: 2 }] }, { kind: 'sale', renterId: 3, items: [{ name: '', quantity: 2, itemId: 9 }] }],
    ['https://inv.example/api/kiosk/movements', { kind: 'rental', renter_id: null, lines: [] }, { kind: 'lend', items: [] }],
    ['/kiosk/movements/abc-uuid/return-lines', { lines: [] }, { kind: 'return', items: [] }],
    ['/kiosk/bulk-return', { lines: [{ item_id: 4, quantity: 1 }] }, { kind: 'bulkReturn', items: [{ name: '', quantity: 1, itemId: 4 }] }],
    ['/kiosk/movements', { note: 'no kind' }, null],
    ['/renters', { name: 'Zoé' }, null],
  ])('a row without summary at %s with %j reads as %j', (url, data, summary) => {
    expect(summaryFromBody(url, data)).toEqual(summary);
  });

  it('abandons a waiting write for good; one taken or abandoned meanwhile cannot be abandoned again', async () => {
    const { service, sql, send } = setup();
    const id = await service.enqueue(movement('a'));
    await service.abandon(id);
    expect(sql.rows()).toEqual([expect.objectContaining({ id, status: 'failed', error: ABANDONED_MESSAGE })]);
    await expect(service.abandon(id)).rejects.toThrow(NOT_WAITING_MESSAGE);
    await service.processQueue({ force: true });
    expect(send).not.toHaveBeenCalled();
  });

  it('a write abandoned while its replay travels stays abandoned when the replay fails', async () => {
    let fail!: (error: unknown) => void;
    const send = vi.fn<OfflineQueueDeps['send']>(() => new Promise((_, reject) => (fail = reject)));
    const { service, sql } = setup({ send });
    const id = await service.enqueue(movement('a'));
    const run = service.processQueue();
    await vi.waitFor(() => expect(send).toHaveBeenCalledTimes(1));
    await service.abandon(id);
    fail(networkError());
    await run;
    expect(sql.rows()).toEqual([expect.objectContaining({ id, status: 'failed', error: ABANDONED_MESSAGE })]);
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
