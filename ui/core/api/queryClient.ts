// The shared query cache and its local-storage persistence.
import { QueryClient } from '@tanstack/react-query';
import type { PersistQueryClientOptions } from '@tanstack/react-query-persist-client';
import { createSyncStoragePersister } from '@tanstack/query-sync-storage-persister';

export function createQueryCache(): {
  queryClient: QueryClient;
  persistOptions: Omit<PersistQueryClientOptions, 'queryClient'>;
} {
  const queryClient = new QueryClient();
  const persister = createSyncStoragePersister({ storage: window.localStorage, key: 'kelvora-kiosk:query-cache' });
  return { queryClient, persistOptions: { persister, buster: 'v2', maxAge: 86_400_000 } };
}
