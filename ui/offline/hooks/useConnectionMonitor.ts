// What the status indicator stands on: reachability (every answer of the server, and a probe every
// 30 s while configured, every 5 s while unreachable), the queue figures and waiting writes (every
// 5 s), and the sync routine with its automatic starts (at once and every 5 s while configured,
// online and pending, within the queue's pause after a trouble; past that pause when the server
// becomes reachable again or the web view reports the network back).
import { useQuery } from '@tanstack/react-query';
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { onServerAnswer } from '../../core/api/client';
import { testConnection } from '../../core/api/operations/testConnection';
import { OFFLINE_QUEUE_KEY } from '../../core/api/serverFreshness';
import { useAppStateStore } from '../../core/stores/appStateStore';
import { useConfigStore } from '../../core/stores/configStore';
import type { PendingWrite } from '../../core/lib/writeSummary';
import { getOfflineQueueService } from '../offlineQueueService';
import { EMPTY_STATS, type QueueStats } from '../queueTypes';
import { pendingQuery, statsQuery, STATS_QUERY_KEY, useQueueClient, usePendingWrites } from './useQueueQueries';

export { STATS_QUERY_KEY };
export const PROBE_INTERVAL_MS = 30_000;
/** While the server is unreachable it is probed more often, so that its return shows soon. */
export const OFFLINE_PROBE_INTERVAL_MS = 5_000;
export const SYNC_INTERVAL_MS = 5_000;

export type ConnectionStatus = 'online' | 'pending' | 'offline';

export function connectionStatus(isOnline: boolean, pending: number): ConnectionStatus {
  if (!isOnline) return 'offline';
  return pending > 0 ? 'pending' : 'online';
}

const setReachable = (reachable: boolean) => {
  if (useAppStateStore.getState().isOnline !== reachable) useAppStateStore.getState().setIsOnline(reachable);
};

/**
 * Reachability while the kiosk is configured. Every answer of the server, whatever its status,
 * shows it reachable at once, and every request left without an answer shows it unreachable; a
 * probe fills the quiet times.
 */
function useReachability(isConfigured: boolean) {
  useEffect(() => {
    if (!isConfigured) return;
    let stopped = false;
    let probeTimer: ReturnType<typeof setTimeout> | undefined;

    const schedule = () => {
      clearTimeout(probeTimer);
      const online = useAppStateStore.getState().isOnline;
      probeTimer = setTimeout(probe, online ? PROBE_INTERVAL_MS : OFFLINE_PROBE_INTERVAL_MS);
    };
    function probe() {
      void testConnection().then(({ reachable }) => {
        if (!stopped) setReachable(reachable);
      });
      schedule();
    }

    probe();
    const stopListening = onServerAnswer(setReachable);
    const unsubscribeState = useAppStateStore.subscribe((state, previous) => {
      if (state.isOnline !== previous.isOnline) schedule();
    });
    return () => {
      stopped = true;
      clearTimeout(probeTimer);
      stopListening();
      unsubscribeState();
    };
  }, [isConfigured]);
}

export interface ConnectionMonitor {
  status: ConnectionStatus;
  stats: QueueStats;
  /** The waiting writes, oldest first. */
  pending: PendingWrite[];
  /** A write has waited longer than the stuck threshold. */
  stuck: boolean;
  syncing: boolean;
  /** The sync routine; a manual sync, and a forced one, run past the queue's pause. */
  sync: (manual: boolean, force?: boolean) => Promise<void>;
  refreshStats: () => void;
}

export function useConnectionMonitor(): ConnectionMonitor {
  const { t } = useTranslation();
  const client = useQueueClient();
  const isConfigured = useConfigStore((s) => s.isConfigured);
  const isOnline = useAppStateStore((s) => s.isOnline);
  const [runs, setRuns] = useState(0);

  useReachability(isConfigured);

  const stats = useQuery(statsQuery, client).data ?? EMPTY_STATS;
  const pending = usePendingWrites();

  const sync = useCallback(
    async (manual: boolean, force: boolean = manual) => {
      if (!useConfigStore.getState().isConfigured || !useAppStateStore.getState().isOnline) {
        if (manual) toast.error(t('connection.syncUnavailable'));
        return;
      }
      setRuns((n) => n + 1);
      try {
        await getOfflineQueueService().processQueue({ force });
        const [fresh] = await Promise.all([
          client.fetchQuery({ ...statsQuery, staleTime: 0, retry: false }),
          client.fetchQuery({ ...pendingQuery, staleTime: 0, retry: false }),
        ]);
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
    const onOnline = () => void sync(false, true);
    window.addEventListener('online', onOnline);
    return () => window.removeEventListener('online', onOnline);
  }, [sync]);

  // The server is back: what waits goes at once, whatever pause the last trouble started.
  useEffect(
    () =>
      useAppStateStore.subscribe((state, previous) => {
        if (state.isOnline && !previous.isOnline) void sync(false, true);
      }),
    [sync],
  );

  const refreshStats = useCallback(() => void client.invalidateQueries({ queryKey: OFFLINE_QUEUE_KEY }), [client]);

  return {
    status: connectionStatus(isOnline, stats.pending),
    stats,
    pending,
    stuck: pending.some((write) => write.stuck),
    syncing: runs > 0,
    sync,
    refreshStats,
  };
}
