// What the status indicator stands on: the reachability probe (every 30 s while configured), the
// queue figures (every 5 s), and the sync routine with its automatic starts (at once and every
// 5 s while configured, online and pending; when the web view reports the network back).
import { QueryClient, QueryClientContext, useQuery } from '@tanstack/react-query';
import { useCallback, useContext, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { testConnection } from '../../core/api/operations/testConnection';
import { useAppStateStore } from '../../core/stores/appStateStore';
import { useConfigStore } from '../../core/stores/configStore';
import { getOfflineQueueService } from '../offlineQueueService';
import { EMPTY_STATS, type QueueStats } from '../queueTypes';

export const STATS_QUERY_KEY = ['offline-queue', 'stats'] as const;
export const PROBE_INTERVAL_MS = 30_000;
export const SYNC_INTERVAL_MS = 5_000;

export type ConnectionStatus = 'online' | 'pending' | 'offline';

export function connectionStatus(isOnline: boolean, pending: number): ConnectionStatus {
  if (!isOnline) return 'offline';
  return pending > 0 ? 'pending' : 'online';
}

// The layout can be drawn without the application's query provider (its own tests do).
let standaloneClient: QueryClient | undefined;
function useStatsClient(): QueryClient {
  const shared = useContext(QueryClientContext);
  if (shared) return shared;
  standaloneClient ??= new QueryClient();
  return standaloneClient;
}

function useReachabilityProbe(isConfigured: boolean) {
  useEffect(() => {
    if (!isConfigured) return;
    let stopped = false;
    const probe = () =>
      void testConnection().then(({ reachable }) => {
        if (!stopped) useAppStateStore.getState().setIsOnline(reachable);
      });
    probe();
    const timer = setInterval(probe, PROBE_INTERVAL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [isConfigured]);
}

export interface ConnectionMonitor {
  status: ConnectionStatus;
  stats: QueueStats;
  syncing: boolean;
  sync: (manual: boolean) => Promise<void>;
  refreshStats: () => void;
}

export function useConnectionMonitor(): ConnectionMonitor {
  const { t } = useTranslation();
  const client = useStatsClient();
  const isConfigured = useConfigStore((s) => s.isConfigured);
  const isOnline = useAppStateStore((s) => s.isOnline);
  const [runs, setRuns] = useState(0);

  useReachabilityProbe(isConfigured);

  const stats =
    useQuery(
      { queryKey: STATS_QUERY_KEY, queryFn: () => getOfflineQueueService().getStats(), refetchInterval: SYNC_INTERVAL_MS },
      client,
    ).data ?? EMPTY_STATS;

  const sync = useCallback(
    async (manual: boolean) => {
      if (!useConfigStore.getState().isConfigured || !useAppStateStore.getState().isOnline) {
        if (manual) toast.error(t('connection.syncUnavailable'));
        return;
      }
      setRuns((n) => n + 1);
      try {
        await getOfflineQueueService().processQueue();
        const fresh = await client.fetchQuery({
          queryKey: STATS_QUERY_KEY,
          queryFn: () => getOfflineQueueService().getStats(),
          staleTime: 0,
          retry: false,
          // The run is over; its figures must not wait for the web view's network flag.
          networkMode: 'always',
        });
        if (manual) {
          if (fresh.pending > 0) toast.warning(t('connection.syncPartial', { count: fresh.pending }));
          else toast.success(t('connection.syncSuccess'));
        }
      } catch (error) {
        console.error('Failed to process offline queue:', error);
        if (manual) toast.error(t('connection.syncFailed'));
      } finally {
        setRuns((n) => n - 1);
      }
    },
    [client, t],
  );

  const shouldSync = isConfigured && isOnline && stats.pending > 0;
  useEffect(() => {
    if (!shouldSync) return;
    void sync(false);
    const timer = setInterval(() => void sync(false), SYNC_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [shouldSync, stats.pending, sync]);

  useEffect(() => {
    const onOnline = () => void sync(false);
    window.addEventListener('online', onOnline);
    return () => window.removeEventListener('online', onOnline);
  }, [sync]);

  const refreshStats = useCallback(() => void client.invalidateQueries({ queryKey: STATS_QUERY_KEY }), [client]);

  return { status: connectionStatus(isOnline, stats.pending), stats, syncing: runs > 0, sync, refreshStats };
}
