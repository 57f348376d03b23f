// Everything the screens show of the server's state lives in the query cache under these keys.
// After any write the server accepted (and when the connection comes back) they are all marked
// stale and the ones on screen are fetched again, so no list is older than the last write.
import type { QueryClient } from '@tanstack/react-query';
import { OPEN_RENTALS_KEY } from './queryKeys';

/** The checkout's item results, the default list included. */
export const ITEM_SEARCH_KEY = ['kiosk', 'search'] as const;
/** Renter lists: the recent volunteers and searches. */
export const RENTERS_KEY = ['renters'] as const;
/** One renter's open rentals, as the return flow shows them: [...RENTER_RENTALS_KEY, renterId]. */
export const RENTER_RENTALS_KEY = ['renter-rentals'] as const;
/** The offline queue's figures and waiting writes (local, never persisted). */
export const OFFLINE_QUEUE_KEY = ['offline-queue'] as const;

export const SERVER_DATA_KEYS: readonly (readonly string[])[] = [
  OPEN_RENTALS_KEY,
  ITEM_SEARCH_KEY,
  RENTERS_KEY,
  RENTER_RENTALS_KEY,
  OFFLINE_QUEUE_KEY,
];

/** Marks every server list stale and refetches those on screen. Never rejects. */
export async function refreshServerData(client: QueryClient): Promise<void> {
  await Promise.all(
    SERVER_DATA_KEYS.map((queryKey) => client.invalidateQueries({ queryKey }).catch(() => undefined)),
  );
}

/**
 * The lists another counter changes too (open rentals, item results on screen) are fetched again
 * this often while the server is reachable, so a lend or return made elsewhere shows soon.
 */
export const SHARED_LIST_REFETCH_MS = 30_000;

/** `refetchInterval` of such a list: none while the server is out of reach. */
export function sharedListRefetchInterval(isOnline: boolean): number | false {
  return isOnline ? SHARED_LIST_REFETCH_MS : false;
}
