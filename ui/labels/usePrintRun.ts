// Print state shared by both dialogs: idle, printing, done (then the dialog closes itself) or
// error with the failure's text.
//
// A dialog can be left while its print waits for a printer that does not answer. Leaving (a
// reset) or unmounting gives the run up: what it answers later is dropped, so it neither shows
// in the dialog opened next nor closes it, and a batch stops before its next label.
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
  const current = useRef<AbortController | null>(null);

  const giveUp = useCallback(() => {
    current.current?.abort();
    current.current = null;
    clearTimeout(closeTimer.current);
  }, []);
  useEffect(() => giveUp, [giveUp]);

  const reset = useCallback(() => {
    giveUp();
    setPrintState('idle');
    setErrorText('');
  }, [giveUp]);

  /**
   * Runs one print; `direct` prints close the dialog once sent, dialog prints go back to idle.
   * The print's signal is aborted when the dialog gives the run up.
   */
  const run = useCallback(
    async (direct: boolean, print: (signal: AbortSignal) => Promise<void>) => {
      giveUp();
      const own = new AbortController();
      current.current = own;
      setPrintState('printing');
      setErrorText('');
      try {
        await print(own.signal);
        if (own.signal.aborted) return;
        if (direct) {
          setPrintState('done');
          closeTimer.current = setTimeout(() => onOpenChangeRef.current(false), CLOSE_AFTER_SENT_MS);
        } else {
          setPrintState('idle');
        }
      } catch (failure) {
        if (own.signal.aborted) return;
        setPrintState('error');
        setErrorText(failureText(failure));
      } finally {
        if (current.current === own) current.current = null;
      }
    },
    [giveUp],
  );

  return { printState, errorText, run, reset };
}
