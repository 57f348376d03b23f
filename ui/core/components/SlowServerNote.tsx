// Names a slow server beside a spinner: a write or a search still waiting after a few seconds
// says why, so a long wait is not taken for a frozen kiosk. Plain text that appears once and
// stays still: this software-drawn view repaints anything that moves on every frame.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

/** How long a wait on the server may last before it is called slow. */
export const SLOW_SERVER_MS = 3000;

/**
 * True once `active` has stayed true for `ms`; false as soon as it turns false. A wait that ends
 * and starts again counts from zero.
 */
export function useSlowAfter(active: boolean, ms = SLOW_SERVER_MS): boolean {
  const [slow, setSlow] = useState(false);
  useEffect(() => {
    if (!active) return;
    const timer = setTimeout(() => setSlow(true), ms);
    return () => {
      clearTimeout(timer);
      setSlow(false);
    };
  }, [active, ms]);
  // Between the end of a wait and the reset's render, `slow` may still be true.
  return active && slow;
}

export interface SlowServerNoteProps {
  /** Whether the screen is waiting on the server. */
  active: boolean;
  /** Size and placement classes; the colour is the surrounding text's. */
  className?: string;
}

/** The slow-server note for one wait; renders nothing until the wait has lasted SLOW_SERVER_MS. */
export function SlowServerNote({ active, className = 'text-sm font-normal' }: SlowServerNoteProps) {
  const { t } = useTranslation();
  const slow = useSlowAfter(active);
  if (!slow) return null;
  return (
    <span role="status" className={className}>
      {t('errors.slowServer')}
    </span>
  );
}
