// The offline queue's figures and waiting writes, read through the query cache so that every
// screen showing them follows one reading. They are local readings of the kiosk's own database:
// they go on while the web view reports no network, when the queue matters most.
import { QueryClient, QueryClientContext, useQuery } from '@tanstack/react-query';
import { useContext } from 'react';
import { OFFLINE_QUEUE_KEY } from '../../core/api/serverFreshness';
import type { PendingWrite } from '../../core/lib/writeSummary';
import { getOfflineQueueService } from '../offlineQueueService';
import { EMPTY_STATS, type QueueStats } from '../queueTypes';

export const STATS_QUERY_KEY = [...OFFLINE_QUEUE_KEY, 'stats'] as const;
export const PENDING_QUERY_KEY = [...OFFLINE_QUEUE_KEY, 'pending'] as const;
export const QUEUE_READ_INTERVAL_MS = 5_000;

// The layout can be drawn without the application's query provider (its own tests do).
let standaloneClient: QueryClient | undefined;
export function useQueueClient(): QueryClient {
  const shared = useContext(QueryClientContext);
  if (shared) return shared;
  standaloneClient ??= new QueryClient();
  return standaloneClient;
}

/** A reading of the local queue: every 5 s, also in the background and without network. */
function queueQuery<T>(queryKey: readonly string[], queryFn: () => Promise<T>) {
  return { queryKey, queryFn, refetchInterval: QUEUE_READ_INTERVAL_MS, refetchIntervalInBackground: true, networkMode: 'always' } as const;
}

export const statsQuery = queueQuery(STATS_QUERY_KEY, () => getOfflineQueueService().getStats());
export const pendingQuery = queueQuery(PENDING_QUERY_KEY, () => getOfflineQueueService().getPendingWrites());

export function useQueueStats(): QueueStats {
  return useQuery(statsQuery, useQueueClient()).data ?? EMPTY_STATS;
}

const NONE: PendingWrite[] = [];

/** The writes waiting in the queue, oldest first. */
export function usePendingWrites(): PendingWrite[] {
  return useQuery(pendingQuery, useQueueClient()).data ?? NONE;
}
