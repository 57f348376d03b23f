// Where the open rentals and the recent activity sit: a right column on wide windows, a drawer
// from the right on narrower ones (without the activity), which Escape closes too. The column
// keeps narrow side padding: from the kiosk's own 1280 px window on, its heading then stays on one
// line beside the refresh button and its filter shows its placeholder whole, while the working
// panel keeps its width.
import { RefreshCw, X } from 'lucide-react';
import { useEffect, useId, useRef, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useDismissibleLayer } from '../../core/components/useDismissibleLayer';

interface HeaderProps {
  onRefresh: () => void;
  loading: boolean;
  onClose?: () => void;
  headingId?: string;
}

const ICON_BUTTON = 'flex h-11 w-11 items-center justify-center rounded-md hover:bg-accent disabled:opacity-50';

function OpenRentalsHeader({ onRefresh, loading, onClose, headingId }: HeaderProps) {
  const { t } = useTranslation();
  return (
    <div className="flex items-center justify-between gap-2">
      <h2 id={headingId} className="text-base font-semibold">
        {t('openRentals.title')}
      </h2>
      <div className="flex gap-1">
        <button type="button" onClick={onRefresh} disabled={loading} aria-label={t('cockpit.refresh')} className={ICON_BUTTON}>
          <RefreshCw className={`h-4 w-4 ${loading ? 'animate-spin' : ''}`} aria-hidden />
        </button>
        {onClose && (
          <button type="button" onClick={onClose} aria-label={t('common.close')} className={ICON_BUTTON}>
            <X className="h-4 w-4" aria-hidden />
          </button>
        )}
      </div>
    </div>
  );
}

interface RightColumnProps {
  onRefresh: () => void;
  loading: boolean;
  openRentals: ReactNode;
  activity: ReactNode;
}

export function RightColumn({ onRefresh, loading, openRentals, activity }: RightColumnProps) {
  const { t } = useTranslation();
  const activityHeadingId = useId();
  return (
    <div className="hidden w-[260px] shrink-0 flex-col gap-3 border-l border-border px-3 py-4 xl:flex 2xl:w-[280px]">
      <OpenRentalsHeader onRefresh={onRefresh} loading={loading} />
      <div className="min-h-32 flex-1 overflow-y-auto">{openRentals}</div>
      <h2 id={activityHeadingId} className="text-base font-semibold">
        {t('activity.title')}
      </h2>
      {/* Room for a few entries whose names wrap; the open rentals keep the rest. It holds no
          control, so it takes the focus itself, for the keyboard to scroll it. */}
      <div role="region" aria-labelledby={activityHeadingId} tabIndex={0} className="max-h-[40%] shrink-0 overflow-y-auto">
        {activity}
      </div>
    </div>
  );
}

interface DrawerProps {
  onRefresh: () => void;
  loading: boolean;
  onClose: () => void;
  openRentals: ReactNode;
}

/**
 * Takes the focus when it opens, so the keyboard goes on inside it, and gives it back to where it
 * came from (the drawer button) when it closes.
 */
export function OpenRentalsDrawer({ onRefresh, loading, onClose, openRentals }: DrawerProps) {
  useDismissibleLayer({ open: true, onClose });
  const headingId = useId();
  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const opener = document.activeElement;
    panel.current?.focus();
    return () => {
      if (opener instanceof HTMLElement && opener.isConnected) opener.focus();
    };
  }, []);
  return (
    <div className="fixed inset-0 z-40 xl:hidden" data-layer>
      <div className="absolute inset-0 bg-black/40" data-testid="drawer-backdrop" onClick={onClose} />
      <div
        ref={panel}
        role="dialog"
        aria-labelledby={headingId}
        tabIndex={-1}
        className="absolute inset-y-0 right-0 flex w-[300px] max-w-[85vw] flex-col gap-3 bg-background p-4 shadow-xl outline-none"
      >
        <OpenRentalsHeader onRefresh={onRefresh} loading={loading} onClose={onClose} headingId={headingId} />
        <div className="min-h-0 flex-1 overflow-y-auto">{openRentals}</div>
      </div>
    </div>
  );
}
