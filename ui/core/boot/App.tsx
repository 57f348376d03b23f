import type { QueryClient } from '@tanstack/react-query';
import { PersistQueryClientProvider, type PersistQueryClientOptions } from '@tanstack/react-query-persist-client';
import type { DataRouter } from 'react-router';
import { RouterProvider } from 'react-router/dom';
import { RenderErrorBoundary } from '../errors/RenderErrorBoundary';

export interface AppProps {
  router: DataRouter;
  queryClient: QueryClient;
  persistOptions: Omit<PersistQueryClientOptions, 'queryClient'>;
}

/** The render error screen's guard around the query cache around the router. */
export function App({ router, queryClient, persistOptions }: AppProps) {
  return (
    <RenderErrorBoundary>
      <PersistQueryClientProvider client={queryClient} persistOptions={persistOptions}>
        <RouterProvider router={router} />
      </PersistQueryClientProvider>
    </RenderErrorBoundary>
  );
}
