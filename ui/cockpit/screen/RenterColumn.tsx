// The renter area: the picker, the count of the renter's open rentals and the renter's label
// button. A left column on wide windows, a strip above the tabs on narrow ones.
import { Printer } from 'lucide-react';
import { memo, useId } from 'react';
import { useTranslation } from 'react-i18next';
import type { Renter } from '../../core/api/types';
import { RenterPicker } from '../renter/RenterPicker';
import type { CockpitRenter } from '../flowTypes';

interface RenterColumnProps {
  renter: CockpitRenter | null;
  activeRentalCount: number;
  canPrintLabel: boolean;
  onSelect: (renter: Renter) => void;
  onClear: () => void;
  onPrintLabel: () => void;
  /** A label code scanned into the renter search field; settles once the scan is handled. */
  onScanCode: (code: string) => Promise<void>;
}

// Memoised: drawn again when the renter or what is said of them changes, not at every step of a flow.
export const RenterColumn = memo(function RenterColumn({ renter, activeRentalCount, canPrintLabel, onSelect, onClear, onPrintLabel, onScanCode }: RenterColumnProps) {
  const { t } = useTranslation();
  const headingId = useId();
  return (
    <section
      aria-labelledby={headingId}
      className="flex shrink-0 flex-col gap-3 border-b border-border p-4 lg:w-[280px] lg:border-b-0 lg:border-r xl:w-[320px]"
    >
      <h2 id={headingId} className="text-lg font-semibold">
        {t('cockpit.volunteer')}
      </h2>
      {/* A strip across narrow windows: its lists scroll within a share of the height, so that
          the working panel under it keeps a usable height. */}
      <div className="flex min-h-0 flex-col max-lg:max-h-[30vh] lg:flex-1">
        <RenterPicker selected={renter} onSelect={onSelect} onClear={onClear} autoFocus={renter === null} onScanCode={onScanCode} />
      </div>
      {/* Side by side in the strip of narrow windows, to leave the height to the working panel. */}
      <div className="flex gap-3 empty:hidden max-lg:items-center lg:flex-col">
        {renter && activeRentalCount > 0 && (
          <p className="flex-1 rounded-md bg-blue-50 px-3 py-2 text-sm text-blue-800">
            {t('cockpit.activeRentals', { count: activeRentalCount })}
          </p>
        )}
        {renter && canPrintLabel && (
          <button
            type="button"
            onClick={onPrintLabel}
            className="flex min-h-11 flex-1 items-center justify-center gap-2 rounded-md border border-input px-3 py-2 font-medium hover:bg-accent"
          >
            <Printer className="h-4 w-4" aria-hidden />
            {t('cockpit.renterLabel')}
          </button>
        )}
      </div>
    </section>
  );
});
