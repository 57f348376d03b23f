// Frame around every screen: navigation bar, scrolling content area, connection status, PIN
// dialog and toasts. Until the start-up credential step is done only the empty frame is drawn.
import type { ComponentType, ReactNode } from 'react';
import { Outlet, useLocation } from 'react-router';
import { useAppStateStore } from '../stores/appStateStore';
import { useConfigStore } from '../stores/configStore';
import { useSettingsStore } from '../stores/settingsStore';
import { AppToaster } from './AppToaster';
import { NavBar } from './NavBar';
import { usePinGate, type PinDialogProps } from './pinGate';
import { useDocumentTheme } from './useDocumentTheme';
import { useKioskWindowSync } from './useKioskWindowSync';

export interface RootLayoutProps {
  /** The connection status indicator, floating at the bottom left of every screen. */
  statusIndicator: ReactNode;
  PinDialog: ComponentType<PinDialogProps>;
}

export function RootLayout({ statusIndicator, PinDialog }: RootLayoutProps) {
  const isTokenHydrated = useConfigStore((s) => s.isTokenHydrated);
  const theme = useSettingsStore((s) => s.theme);
  const isKioskMode = useAppStateStore((s) => s.isKioskMode);
  const { pathname } = useLocation();
  const onSetup = pathname.replace(/(.)\/+$/, '$1') === '/setup';
  const gate = usePinGate({ enabled: isTokenHydrated, PinDialog });

  useDocumentTheme(theme);
  useKioskWindowSync(isKioskMode);

  return (
    <div className="flex h-full w-full flex-col overflow-hidden bg-background text-foreground">
      {isTokenHydrated && (
        <>
          {!onSetup && <NavBar onSettingsClick={gate.handleSettingsClick} />}
          <div className="relative min-h-0 flex-1">
            <main className="h-full overflow-y-auto">
              <Outlet />
            </main>
            <div data-slot="connection-status" className="pointer-events-none absolute bottom-3 left-4 z-40 *:pointer-events-auto">
              {statusIndicator}
            </div>
          </div>
          {gate.pinDialog}
          <AppToaster theme={theme} />
        </>
      )}
    </div>
  );
}
