// Seam for the PIN gate: what the settings button does, the kiosk-mode keys and the PIN dialog.
// Until the gate is built, the button opens the setup screen directly (the behaviour when no PIN
// is set) and there are no keys and no dialog.
import type { MouseEvent, ReactNode } from 'react';
import { useNavigate } from 'react-router';

export interface PinGate {
  handleSettingsClick: (event: MouseEvent<HTMLButtonElement>) => void;
  /** The PIN dialog, drawn by the layout below the content. */
  pinDialog: ReactNode;
}

export interface PinGateOptions {
  /** False until the start-up credential step is done; the gate's keys do nothing meanwhile. */
  enabled: boolean;
}

export function usePinGate(_options: PinGateOptions): PinGate {
  const navigate = useNavigate();
  return {
    handleSettingsClick: (event) => {
      event.preventDefault();
      navigate('/setup');
    },
    pinDialog: null,
  };
}
