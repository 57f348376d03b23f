// The route table: four paths under one root route whose guard sends an unconfigured kiosk to the
// setup screen before every navigation, the first one included.
import type { ReactNode } from 'react';
import { redirect, type LoaderFunctionArgs, type RouteObject } from 'react-router';
import { BulkReturnScreen } from '../bulk_return/BulkReturnScreen';
import { CockpitScreen } from '../cockpit/CockpitScreen';
import { CockpitServicesProvider } from '../cockpit/services';
import { ConnectionStatusIndicator } from '../offline/components/ConnectionStatusIndicator';
import { PinDialog } from '../setup/pin/PinDialog';
import { SetupScreen } from '../setup/SetupScreen';
import { cockpitServices } from './cockpitServices';
import { scannerPort } from './scannerPort';
import { ScannerPortProvider } from '../core/scanning/scannerPort';
import { RenderErrorBoundary } from '../core/errors/RenderErrorBoundary';
import { RethrowRouteError } from '../core/errors/RethrowRouteError';
import { RootLayout } from '../core/layout/RootLayout';
import { SETTINGS_ROUTE_HANDLE } from '../core/layout/pinGate';
import { useConfigStore } from '../core/stores/configStore';
import { RootForwarder } from '../core/boot/RootForwarder';
import { browserTestRoutes } from '../core/boot/testHooks';

export const SETUP_PATH = '/setup';

export function rootGuard({ request }: LoaderFunctionArgs) {
  const { pathname } = new URL(request.url);
  if (!useConfigStore.getState().isConfigured && pathname !== SETUP_PATH) throw redirect(SETUP_PATH);
  return null;
}

function NotFound() {
  return <p className="p-6">Not Found</p>;
}

export interface RouteScreens {
  setup: ReactNode;
  cockpit: ReactNode;
  bulkReturn: ReactNode;
}

const appScreens: RouteScreens = {
  setup: <SetupScreen />,
  cockpit: (
    <CockpitServicesProvider value={cockpitServices}>
      <CockpitScreen />
    </CockpitServicesProvider>
  ),
  bulkReturn: <BulkReturnScreen />,
};

/** The screens can be swapped, so routing and layout can be exercised on their own. */
export function createRoutes(screens: RouteScreens = appScreens): RouteObject[] {
  return [
    {
      id: 'root',
      path: '/',
      loader: rootGuard,
      // The guard is a loader on the root route, which stays matched across navigations: make
      // it run on every one of them, not only when the root route is entered.
      shouldRevalidate: () => true,
      // The layout sits inside its own boundary so a failing screen is reported with the chain
      // of components it failed in; anything the router catches itself is handed on as well.
      element: (
        <RenderErrorBoundary>
          <ScannerPortProvider value={scannerPort}>
            <RootLayout statusIndicator={<ConnectionStatusIndicator />} PinDialog={PinDialog} />
          </ScannerPortProvider>
        </RenderErrorBoundary>
      ),
      errorElement: <RethrowRouteError />,
      hydrateFallbackElement: null,
      children: [
        { index: true, element: <RootForwarder /> },
        // The layout draws this screen only after the PIN, when one is set.
        { path: 'setup', element: screens.setup, handle: SETTINGS_ROUTE_HANDLE },
        { path: 'bulk-return', element: screens.bulkReturn },
        { path: 'cockpit', element: screens.cockpit },
        ...browserTestRoutes(),
        { path: '*', element: <NotFound /> },
      ],
    },
  ];
}
