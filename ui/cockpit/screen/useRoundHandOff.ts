// The end of each served person's round as the screen carries it out, and the scanner's place in
// it. The reducer counts the rounds; here the cart and the return editor follow that count, and a
// code scanned while the success overlay shows is applied to the next person's cockpit.
import { useCallback, useLayoutEffect, useRef } from 'react';

export interface RoundHandOffOptions {
  /** The reducer's count of ended overlays. */
  round: number;
  /** Whether the success overlay shows in the state the screen last rendered. */
  overlayShown: () => boolean;
  /** Ends the overlay; the round ends with it. */
  endOverlay: () => void;
  /** Empties the cart and the return editor. */
  startOver: () => void;
  /** The scan dispatch. */
  applyScan: (code: string) => void;
}

/**
 * Starts the cockpit over once per ended round, and gives the scanner's handler. A code that
 * arrives while the overlay shows ends it and waits: it is applied only after the start-over is
 * committed, so it reads the reset state and lands in the empty cart (its tone and toast telling
 * what was really done), never in the recorded one. Codes that come meanwhile keep their order.
 */
export function useRoundHandOff(options: RoundHandOffOptions): (code: string) => void {
  const latest = useRef(options);
  latest.current = options;
  const waiting = useRef<string[]>([]);
  const startedOver = useRef(options.round);

  // Before paint: the finished cart is never shown, nor pressable, after the overlay.
  useLayoutEffect(() => {
    if (startedOver.current === options.round) return;
    startedOver.current = options.round;
    const { startOver, applyScan } = latest.current;
    startOver();
    for (const code of waiting.current.splice(0)) applyScan(code);
  }, [options.round]);

  return useCallback((code: string) => {
    const { overlayShown, endOverlay, applyScan } = latest.current;
    // While codes wait, the round they wait for has not been started over yet.
    if (waiting.current.length === 0 && !overlayShown()) {
      applyScan(code);
      return;
    }
    waiting.current.push(code);
    endOverlay();
  }, []);
}
