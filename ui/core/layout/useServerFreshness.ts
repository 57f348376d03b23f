// While the server was out of reach, writes made at other counters (and the replays of this one's
// queue) changed what the lists show: when it is reachable again, every server list is refreshed.
import { QueryClientContext } from '@tanstack/react-query';
import { useContext, useEffect } from 'react';
import { refreshServerData } from '../api/serverFreshness';
import { useAppStateStore } from '../stores/appStateStore';

export function useServerFreshness(): void {
  // The layout is also drawn without the application's query cache (its own tests): then no list
  // is cached, and there is nothing to refresh.
  const queryClient = useContext(QueryClientContext);
  useEffect(() => {
    if (!queryClient) return;
    return useAppStateStore.subscribe((state, previous) => {
      if (state.isOnline && !previous.isOnline) void refreshServerData(queryClient);
    });
  }, [queryClient]);
}
