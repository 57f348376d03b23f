import type { QueryClient } from '@tanstack/react-query';
import {
  persistQueryClientRestore,
  persistQueryClientSave,
  persistQueryClientSubscribe,
  type PersistQueryClientOptions,
} from '@tanstack/react-query-persist-client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createQueryCache, QUERY_CACHE_STORAGE_KEY } from './queryClient';

const HOUR = 3_600_000;
const NOW = new Date('2025-06-01T12:00:00Z').getTime();

function withPersistence(cache: ReturnType<typeof createQueryCache>): PersistQueryClientOptions {
  // The persistence packages carry their own copy of the query core's types.
  return { ...cache.persistOptions, queryClient: cache.queryClient as unknown as PersistQueryClientOptions['queryClient'] };
}

function stored() {
  const raw = localStorage.getItem(QUERY_CACHE_STORAGE_KEY);
  return raw === null ? null : (JSON.parse(raw) as { buster: string; timestamp: number; clientState: { queries: { queryKey: unknown[]; state: { data: unknown } }[] } });
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

describe('persistence', () => {
  it('writes successful queries once a second, never the offline queue figures', async () => {
    const cache = createQueryCache();
    const { queryClient } = cache;
    const write = vi.spyOn(Storage.prototype, 'setItem');
    persistQueryClientSubscribe(withPersistence(cache));

    queryClient.setQueryData(['kiosk', 'search', 'radio'], [{ id: 1 }]);
    queryClient.setQueryData(['open-rentals'], [{ id: 5001 }]);
    queryClient.setQueryData(['offline-queue', 'stats'], { pending: 2 });
    await queryClient
      .fetchQuery({ queryKey: ['rentals', 'open', 'bulk-return-picker'], queryFn: () => Promise.reject(new Error('down')), retry: false })
      .catch(() => undefined);

    await vi.advanceTimersByTimeAsync(999);
    expect(write).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(write).toHaveBeenCalledTimes(1);

    const record = stored()!;
    expect(record).toMatchObject({ buster: 'v2', timestamp: NOW });
    expect(record.clientState.queries.map((query) => query.queryKey)).toEqual([['kiosk', 'search', 'radio'], ['open-rentals']]);
  });

  async function savedRecord(): Promise<string> {
    const source = createQueryCache();
    source.queryClient.setQueryData(['kiosk', 'search', 'tape'], ['Rouleau gaffer']);
    await persistQueryClientSave(withPersistence(source));
    await vi.advanceTimersByTimeAsync(1000);
    return localStorage.getItem(QUERY_CACHE_STORAGE_KEY)!;
  }

  it.each([
    ['written 23 hours ago', 23 * HOUR, (record: object) => record, true],
    ['written 25 hours ago', 25 * HOUR, (record: object) => record, false],
    ['from another cache version', 0, (record: object) => ({ ...record, buster: 'v1' }), false],
    ['without a timestamp', 0, (record: object) => ({ ...record, timestamp: undefined }), false],
  ])('a record %s: restored %s', async (_case, age, change, restored) => {
    localStorage.setItem(QUERY_CACHE_STORAGE_KEY, JSON.stringify(change(JSON.parse(await savedRecord()))));
    vi.setSystemTime(NOW + age);

    const cache = createQueryCache();
    await persistQueryClientRestore(withPersistence(cache));

    expect(cache.queryClient.getQueryData(['kiosk', 'search', 'tape'])).toEqual(restored ? ['Rouleau gaffer'] : undefined);
    expect(localStorage.getItem(QUERY_CACHE_STORAGE_KEY) !== null).toBe(restored);
  });

  it('an unreadable record is removed', async () => {
    localStorage.setItem(QUERY_CACHE_STORAGE_KEY, '{not json');
    const cache = createQueryCache();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await persistQueryClientRestore(withPersistence(cache)).catch(() => undefined);
    expect(localStorage.getItem(QUERY_CACHE_STORAGE_KEY)).toBeNull();
  });
});

describe('defaults', () => {
  let queryClient: QueryClient;
  beforeEach(() => {
    queryClient = createQueryCache().queryClient;
    queryClient.mount();
  });
  afterEach(() => {
    window.dispatchEvent(new Event('online'));
    queryClient.unmount();
  });

  it('retries a failed query 3 times after 1 s, 2 s and 4 s, a failed write once after 1 s', async () => {
    const read = vi.fn(() => Promise.reject(new Error('down')));
    const outcome = queryClient.fetchQuery({ queryKey: ['kiosk', 'search', 'x'], queryFn: read }).catch((error: Error) => error);
    const callsAfter = async (ms: number) => {
      await vi.advanceTimersByTimeAsync(ms);
      return read.mock.calls.length;
    };
    expect([await callsAfter(0), await callsAfter(999), await callsAfter(1), await callsAfter(2000), await callsAfter(4000)]).toEqual([1, 1, 2, 3, 4]);
    await expect(outcome).resolves.toEqual(new Error('down'));

    const writeFn = vi.fn(() => Promise.reject(new Error('down')));
    const write = queryClient.getMutationCache().build(queryClient, { mutationFn: writeFn }).execute(undefined).catch(() => 'failed');
    expect([await callsAfterWrite(0), await callsAfterWrite(1000), await callsAfterWrite(5000)]).toEqual([1, 2, 2]);
    await expect(write).resolves.toBe('failed');

    async function callsAfterWrite(ms: number) {
      await vi.advanceTimersByTimeAsync(ms);
      return writeFn.mock.calls.length;
    }
  });

  it('after an "offline" event reads wait for the "online" event instead of failing', async () => {
    window.dispatchEvent(new Event('offline'));
    const read = vi.fn(async () => 'fresh');
    const outcome = queryClient.fetchQuery({ queryKey: ['open-rentals'], queryFn: read });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(read).not.toHaveBeenCalled();
    expect(queryClient.getQueryState(['open-rentals'])?.fetchStatus).toBe('paused');

    window.dispatchEvent(new Event('online'));
    await expect(outcome).resolves.toBe('fresh');
  });
});
