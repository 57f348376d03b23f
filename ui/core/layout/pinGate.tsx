// The PIN gate of the root layout: the settings button, the kiosk-mode keys and the PIN dialog.
// With a PIN set, opening the setup screen and leaving kiosk mode ask for it; without one, both
// happen at once. Entering kiosk mode never asks.
import { useEffect, useRef, useState, type ComponentType, type MouseEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { useAppStateStore } from '../stores/appStateStore';
import { useConfigStore } from '../stores/configStore';

export type PinAction = 'settings' | 'exit-kiosk';

export interface PinGate {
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
  // Read by the window's key listener: while the dialog asks for a PIN, the keys that open it
  // must not change what the PIN is asked for.
  const dialogOpen = useRef(false);
  dialogOpen.current = pinDialogOpen;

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
    if (pinAction === 'settings') navigate('/setup', { replace: true });
    else useAppStateStore.getState().setKioskMode(false);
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
    handleSettingsClick,
    handlePinSuccess,
    pinDialog: (
      <PinDialog
        open={pinDialogOpen}
        onClose={() => setPinDialogOpen(false)}
        onSuccess={handlePinSuccess}
        expectedPin={pin}
        title={pinAction === 'settings' ? t('pin.settingsAccess') : t('pin.exitKiosk')}
        description={t('pin.enterPin')}
      />
    ),
  };
}
