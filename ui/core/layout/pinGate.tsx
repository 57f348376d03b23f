// The PIN gate of the root layout: the settings button, the kiosk-mode keys and the PIN dialog.
// With a PIN set, opening the setup screen and leaving kiosk mode ask for it; without one, both
// happen at once. Entering kiosk mode never asks.
//
// The setup screen is guarded wherever it is reached from: the settings button, any navigation,
// a reload, a deep link or the reload a rejected token causes. With a PIN set, the screen is drawn
// only once the PIN was given, either at the settings button for the navigation it starts or in
// the dialog the screen's own route opens. Leaving the screen locks it again.
import { useEffect, useRef, useState, type ComponentType, type MouseEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useMatches, useNavigate } from 'react-router';
import { useAppStateStore } from '../stores/appStateStore';
import { useConfigStore } from '../stores/configStore';

export type PinAction = 'settings' | 'exit-kiosk';

/** The route handle that marks the setup screen's route. */
export const SETTINGS_ROUTE_HANDLE = { settingsScreen: true } as const;

/** True while the matched route is the setup screen's, however its address was spelt. */
export function useOnSettingsRoute(): boolean {
  return useMatches().some((match) => (match.handle as { settingsScreen?: unknown } | undefined)?.settingsScreen === true);
}

export interface PinGate {
  /** True while the setup screen waits for its PIN: its content must not be drawn. */
  settingsLocked: boolean;
  handleSettingsClick: (event: MouseEvent<HTMLButtonElement>) => void;
  /** What a correct PIN does, by the action it was asked for. */
  handlePinSuccess: () => void;
  /** The PIN dialog, drawn by the layout below the content. */
  pinDialog: ReactNode;
}

/** The dialog that asks for the PIN; the setup feature provides it. */
export interface PinDialogProps {
  open: boolean;
  onClose: () => void;
  onSuccess: () => void;
  expectedPin: string;
  title: string;
  description: string;
}

export interface PinGateOptions {
  /** False until the start-up credential step is done; the gate's keys do nothing meanwhile. */
  enabled: boolean;
  PinDialog: ComponentType<PinDialogProps>;
}

/** Apple systems use Command where the others use Control. */
export function isApplePlatform(nav: Pick<Navigator, 'platform' | 'userAgent'> = navigator): boolean {
  const platform = (nav.platform ?? '').toLowerCase();
  const agent = (nav.userAgent ?? '').toLowerCase();
  return ['mac', 'iphone', 'ipad'].some((name) => platform.includes(name)) ||
    ['mac os', 'iphone', 'ipad'].some((name) => agent.includes(name));
}

export function usePinGate({ enabled, PinDialog }: PinGateOptions): PinGate {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const pin = useConfigStore((s) => s.pin);
  const [pinDialogOpen, setPinDialogOpen] = useState(false);
  const [pinAction, setPinAction] = useState<PinAction>('settings');

  // The setup screen's access, kept in memory only so a reload asks again. `granted`: the PIN
  // was just given at the settings button, for the navigation it starts; `settingsOpen`: the
  // setup screen shown may be drawn until it is left.
  const onSettings = useOnSettingsRoute();
  const { key: locationKey } = useLocation();
  const [shownKey, setShownKey] = useState(locationKey);
  const [granted, setGranted] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  if (locationKey !== shownKey) {
    setShownKey(locationKey);
    setSettingsOpen(onSettings && (granted || settingsOpen));
    setGranted(false);
  }
  // Without a PIN, once the stored one is known, the screen is open; a PIN set while it is
  // shown (a configuration applied on it) does not lock it under the operator's hands.
  if (enabled && onSettings && !settingsOpen && !pin) setSettingsOpen(true);
  const settingsLocked = onSettings && !settingsOpen;
  const askForSettings = enabled && settingsLocked;

  // Read by the window's key listener: while the dialog asks for a PIN, the keys that open it
  // must not change what the PIN is asked for.
  const dialogOpen = useRef(false);
  dialogOpen.current = pinDialogOpen || askForSettings;
  // Read when the dialog closes: a close that follows the right PIN does not leave the screen.
  const lockedDialog = useRef(false);
  lockedDialog.current = askForSettings;

  function ask(action: PinAction) {
    setPinAction(action);
    setPinDialogOpen(true);
  }

  function handleSettingsClick(event: MouseEvent<HTMLButtonElement>) {
    event.preventDefault();
    if (useConfigStore.getState().pin) ask('settings');
    else navigate('/setup', { replace: true });
  }

  // The settings replace the screen they were opened from, so no step back in the history
  // returns to them without the PIN.
  function handlePinSuccess() {
    if (lockedDialog.current) {
      lockedDialog.current = false;
      setSettingsOpen(true);
    } else if (pinAction === 'settings') {
      setGranted(true);
      navigate('/setup', { replace: true });
    } else useAppStateStore.getState().setKioskMode(false);
  }

  // Turning the setup screen's PIN request down leaves the screen for the kiosk's start screen; a
  // kiosk that is not configured has no other screen, and keeps asking.
  function handlePinClose() {
    setPinDialogOpen(false);
    if (lockedDialog.current && useConfigStore.getState().isConfigured) navigate('/', { replace: true });
  }

  useEffect(() => {
    if (!enabled) return;
    const apple = isApplePlatform();
    function handleKeyDown(event: KeyboardEvent) {
      if (dialogOpen.current) return;
      const command = (apple ? event.metaKey : event.ctrlKey) && event.shiftKey;
      const letter = event.key.toUpperCase();
      const appState = useAppStateStore.getState();
      if (command && letter === 'K') {
        event.preventDefault();
        appState.setKioskMode(true);
        return;
      }
      if ((command && letter === 'Q') || (event.key === 'Escape' && appState.isKioskMode)) {
        event.preventDefault();
        if (useConfigStore.getState().pin) ask('exit-kiosk');
        else appState.setKioskMode(false);
      }
    }
    window.addEventListener('keydown', handleKeyDown);
    return () => window.removeEventListener('keydown', handleKeyDown);
  }, [enabled]);

  return {
    settingsLocked,
    handleSettingsClick,
    handlePinSuccess,
    pinDialog: (
      <PinDialog
        open={pinDialogOpen || askForSettings}
        onClose={handlePinClose}
        onSuccess={handlePinSuccess}
        expectedPin={pin}
        title={askForSettings || pinAction === 'settings' ? t('pin.settingsAccess') : t('pin.exitKiosk')}
        description={t('pin.enterPin')}
      />
    ),
  };
}
