// The shared query cache through which screens read server data, and its persistence in
// local storage.
//
// Network state is the library's online manager: it starts online and then follows the
// window's "online" and "offline" events. While offline, queries and mutations neither start
// nor fail: they pause and run once the network is back; retries also wait while offline or
// while the page is hidden.
import { QueryClient } from '@tanstack/react-query';
import type { PersistQueryClientOptions } from '@tanstack/react-query-persist-client';
import { createSyncStoragePersister } from '@tanstack/query-sync-storage-persister';

export const QUERY_CACHE_STORAGE_KEY = 'kelvora-kiosk:query-cache';
export const QUERY_CACHE_BUSTER = 'v2';
export const QUERY_CACHE_MAX_AGE_MS = 86_400_000;

/** Successful queries are stored, except the offline queue's figures (they are live, local counts). */
// Typed structurally: the persistence packages bring their own copy of the query core.
function shouldStoreQuery(query: { queryKey: readonly unknown[]; state: { status: string } }): boolean {
  const key = query.queryKey;
  return query.state.status === 'success' && Array.isArray(key) && key.length > 0 && key[0] !== 'offline-queue';
}

export function createQueryCache(): {
  queryClient: QueryClient;
  persistOptions: Omit<PersistQueryClientOptions, 'queryClient'>;
} {
  const queryClient = new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: 300_000,
        gcTime: 600_000,
        retry: 3,
        retryDelay: (attempt) => Math.min(1000 * 2 ** attempt, 30_000),
        refetchOnWindowFocus: false,
        refetchOnReconnect: true,
      },
      mutations: {
        retry: 1,
        retryDelay: 1000,
      },
    },
  });

  // Writes at most once per second; a write the storage refuses (full) is dropped.
  const persister = createSyncStoragePersister({
    storage: typeof window === 'undefined' ? undefined : window.localStorage,
    key: QUERY_CACHE_STORAGE_KEY,
    throttleTime: 1000,
  });

  return {
    queryClient,
    persistOptions: {
      persister,
      buster: QUERY_CACHE_BUSTER,
      maxAge: QUERY_CACHE_MAX_AGE_MS,
      dehydrateOptions: {
        shouldDehydrateQuery: shouldStoreQuery,
        shouldDehydrateMutation: () => false,
      },
    },
  };
}
