// Full-window confirmation after a recorded checkout or return. It goes away on a click, on Enter
// or Space, or by itself after 3 s; whichever comes first dismisses it, once.
import { CheckCircle2 } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { isCharacterKey, scannerTimeoutFromSettings } from '../../core/lib/scannerKeys';

export const SUCCESS_OVERLAY_MS = 3000;

interface SuccessOverlayProps {
  message: string;
  subMessage: string;
  onDismiss: () => void;
}

export function SuccessOverlay({ message, subMessage, onDismiss }: SuccessOverlayProps) {
  const box = useRef<HTMLDivElement>(null);
  const dismissed = useRef(false);
  // When the last character key came. Keys that follow one within the scanner's gap limit are a
  // scanner's burst: the scanner delivers that code to the screen, which ends the overlay itself.
  const lastCharacterAt = useRef(Number.NEGATIVE_INFINITY);
  const latestOnDismiss = useRef(onDismiss);
  useEffect(() => {
    latestOnDismiss.current = onDismiss;
  });

  const dismiss = () => {
    if (dismissed.current) return;
    dismissed.current = true;
    latestOnDismiss.current();
  };

  useEffect(() => {
    box.current?.focus();
    const timer = setTimeout(dismiss, SUCCESS_OVERLAY_MS);
    return () => clearTimeout(timer);
  }, []);

  return (
    <div
      ref={box}
      role="alertdialog"
      aria-label={message}
      tabIndex={-1}
      onClick={dismiss}
      onKeyDown={(event) => {
        const inBurst = event.timeStamp - lastCharacterAt.current <= scannerTimeoutFromSettings();
        if (isCharacterKey(event.key)) lastCharacterAt.current = event.timeStamp;
        if (inBurst) return;
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          dismiss();
        }
      }}
      className="fixed inset-0 z-50 flex flex-col items-center justify-center gap-6 bg-black/80 p-6 text-center outline-none"
    >
      <CheckCircle2 className="h-32 w-32 text-green-500" aria-hidden />
      <p className="text-4xl font-bold text-white">{message}</p>
      {subMessage && <p className="text-xl text-white/85">{subMessage}</p>}
    </div>
  );
}
