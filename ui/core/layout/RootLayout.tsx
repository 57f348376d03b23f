// Frame around every screen: navigation bar with the connection status at its right end,
// scrolling content area, PIN dialog and toasts. Nothing floats over the content, so no control of
// a screen is ever hidden: toasts stand in the bar's free space. Until the start-up credential
// step is done only the empty frame is drawn.
import { useState, type ComponentType, type ReactNode } from 'react';
import { Outlet } from 'react-router';
import { useAppStateStore } from '../stores/appStateStore';
import { useConfigStore } from '../stores/configStore';
import { useSettingsStore } from '../stores/settingsStore';
import { LiveRegion } from '../components/LiveRegion';
import { AppToaster } from './AppToaster';
import { NavBar } from './NavBar';
import { useOnSettingsRoute, usePinGate, type PinDialogProps } from './pinGate';
import { useDocumentTheme } from './useDocumentTheme';
import { useKioskWindowSync } from './useKioskWindowSync';
import { useServerFreshness } from './useServerFreshness';

export interface RootLayoutProps {
  /** The connection status indicator, at the right end of the top bar of every screen. */
  statusIndicator: ReactNode;
  PinDialog: ComponentType<PinDialogProps>;
}

export function RootLayout({ statusIndicator, PinDialog }: RootLayoutProps) {
  const isTokenHydrated = useConfigStore((s) => s.isTokenHydrated);
  const theme = useSettingsStore((s) => s.theme);
  const isKioskMode = useAppStateStore((s) => s.isKioskMode);
  const onSetup = useOnSettingsRoute();
  const gate = usePinGate({ enabled: isTokenHydrated, PinDialog });
  const [toastLane, setToastLane] = useState<HTMLElement | null>(null);

  useDocumentTheme(theme);
  useKioskWindowSync(isKioskMode);
  useServerFreshness();

  return (
    <div className="flex h-full w-full flex-col overflow-hidden bg-background text-foreground">
      <LiveRegion />
      {isTokenHydrated && (
        <>
          {/* The setup screen has no navigation: the bar then holds the status alone. */}
          <header className="flex shrink-0">
            <div ref={onSetup ? setToastLane : undefined} className={`min-w-0 flex-1 ${onSetup ? 'h-14 border-b' : ''}`}>
              {!onSetup && <NavBar onSettingsClick={gate.handleSettingsClick} toastLaneRef={setToastLane} />}
            </div>
            <div data-slot="connection-status" className="flex h-14 shrink-0 items-center border-b bg-background pr-4">
              {statusIndicator}
            </div>
          </header>
          <main className="min-h-0 flex-1 overflow-y-auto">
            {/* A setup screen that waits for its PIN is not drawn at all, its form included. */}
            {!gate.settingsLocked && <Outlet />}
          </main>
          {gate.pinDialog}
          <AppToaster theme={theme} lane={toastLane} />
        </>
      )}
    </div>
  );
}
