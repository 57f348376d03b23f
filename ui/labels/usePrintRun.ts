// Print state shared by both dialogs: idle, printing, done (then the dialog closes itself) or
// error with the failure's text.
import { useCallback, useEffect, useRef, useState } from 'react';
import { failureText } from '../core/bridge/commands';

export type PrintState = 'idle' | 'printing' | 'done' | 'error';

/** Time the "sent" state stays on screen before a dialog closes itself after a direct print. */
export const CLOSE_AFTER_SENT_MS = 800;

export function usePrintRun(onOpenChange: (open: boolean) => void) {
  const [printState, setPrintState] = useState<PrintState>('idle');
  const [errorText, setErrorText] = useState('');
  const closeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const onOpenChangeRef = useRef(onOpenChange);
  onOpenChangeRef.current = onOpenChange;

  useEffect(() => () => clearTimeout(closeTimer.current), []);

  const reset = useCallback(() => {
    clearTimeout(closeTimer.current);
    setPrintState('idle');
    setErrorText('');
  }, []);

  /** Runs one print; `direct` prints close the dialog once sent, dialog prints go back to idle. */
  const run = useCallback(async (direct: boolean, print: () => Promise<void>) => {
    setPrintState('printing');
    setErrorText('');
    try {
      await print();
      if (direct) {
        setPrintState('done');
        closeTimer.current = setTimeout(() => onOpenChangeRef.current(false), CLOSE_AFTER_SENT_MS);
      } else {
        setPrintState('idle');
      }
    } catch (failure) {
      setPrintState('error');
      setErrorText(failureText(failure));
    }
  }, []);

  return { printState, errorText, run, reset };
}
