// Start of the UI application. The imports below are in boot order on purpose: the stores restore
// themselves from local storage when their modules are first evaluated, application state first,
// then configuration, then settings, then the activity log.
import { initI18n } from '../core/i18n';
import { createQueryCache } from '../core/api/queryClient';
import { openRentalsQuery } from '../core/api/queryKeys';
import { OFFLINE_QUEUE_KEY, refreshServerData } from '../core/api/serverFreshness';
import { initMockServer } from '../core/api/mock/mockServer';
import { createOfflineQueueService } from '../offline/offlineQueueService';
import { exposeQueueUnderAutomation } from '../offline/automationHook';
import { browserTestQueueDeps } from '../offline/testing/browserTestQueue';
import '../core/stores/appStateStore';
import { useConfigStore } from '../core/stores/configStore';
import '../core/stores/settingsStore';
import '../core/stores/activityLogStore';
import { bindApiConfig } from '../core/api/client';
import { isInShell } from '../core/bridge/commands';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { createBrowserRouter, type DataRouter } from 'react-router';
import { App } from '../core/boot/App';
import { runBootProvisioning } from './bootProvisioning';
import { createRoutes } from './routes';
import { exposeStoresForBrowserTests } from '../core/boot/testHooks';

/**
 * After the credential step: an unconfigured kiosk inside the shell looks for a provisioning file.
 * `onReady` is called once the credentials are read and the kiosk is configured, by then or by
 * that file.
 */
export function startCredentialStep(getRouter: () => DataRouter, onReady: () => void = () => {}): Promise<void> {
  const configured = () => useConfigStore.getState().isConfigured;
  return useConfigStore
    .getState()
    .loadApiTokenFromKeyring()
    .then(
      async () => {
        if (!configured() && isInShell()) {
          try {
            // The setup screen shown until then is replaced, so no step back returns to it.
            await runBootProvisioning({ navigate: (path) => void getRouter().navigate(path, { replace: true }) });
          } catch (error) {
            console.error('[provisioning] failed to apply provisioning.json:', error);
          }
        }
        if (configured()) onReady();
      },
      (error: unknown) => {
        console.error('[config] keychain hydrate failed:', error);
      },
    );
}

export function bootApp(rootElement: HTMLElement): void {
  // 1. Localisation, in the language saved with the settings.
  initI18n();
  // 2. Query cache with its local-storage persistence.
  const { queryClient, persistOptions } = createQueryCache();
  // 3. Mock server dataset; the offline queue service (its database opens on first use).
  initMockServer();
  exposeQueueUnderAutomation(
    createOfflineQueueService({
      // A replayed write the server took shows in every list at once, without the operator's ↻.
      onAccepted: () => void refreshServerData(queryClient),
      onChanged: () => void queryClient.invalidateQueries({ queryKey: OFFLINE_QUEUE_KEY }),
      ...browserTestQueueDeps(),
    }),
  );
  // 4. Stores: already restored, synchronously, when their modules were imported (see above).
  exposeStoresForBrowserTests();
  // 5. Route table.
  const routes = createRoutes();
  // 6. The API client reads base URL and token from the configuration at every request.
  bindApiConfig(() => {
    const { apiBaseUrl, apiToken } = useConfigStore.getState();
    return { apiBaseUrl, apiToken };
  });
  // 7. Credentials from the vault, without holding up the first drawing. Once they are there, the
  //    open rentals the cockpit shows first are asked for while the screen is still being built.
  let router: DataRouter | undefined;
  void startCredentialStep(
    () => router!,
    () => void queryClient.prefetchQuery(openRentalsQuery),
  );
  // 8. Router.
  router = createBrowserRouter(routes);
  // 9. Draw.
  createRoot(rootElement).render(
    <StrictMode>
      <App router={router} queryClient={queryClient} persistOptions={persistOptions} />
    </StrictMode>,
  );
}
