// The working panel of the return mode: exactly one of no renter, loading, a message, the
// editor on the selected rental (or, when its return already waits in the offline queue, a note
// saying so instead), or the renter's rentals.
import { Hourglass, Loader2, Package } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { SlowServerNote } from '../../core/components/SlowServerNote';
import type { CockpitRenter, ReturnFlow } from '../flowTypes';
import { RentalList } from './RentalList';
import { ReturnEditor } from './ReturnEditor';

export interface ReturnPanelProps {
  flow: ReturnFlow;
  selectedRenter: CockpitRenter | null;
  /** The cockpit's scan dispatch. */
  onManualScan: (code: string) => Promise<void>;
  /** Rentals whose return waits in the offline queue: they cannot be returned again. */
  returnPendingIds?: ReadonlySet<number>;
}

const NO_IDS: ReadonlySet<number> = new Set();

const CENTRED = 'flex h-full flex-col items-center justify-center gap-4 p-8 text-center text-muted-foreground';

export function ReturnPanel({ flow, selectedRenter, onManualScan, returnPendingIds = NO_IDS }: ReturnPanelProps) {
  const { t } = useTranslation();
  if (!selectedRenter) {
    return (
      <div className={CENTRED}>
        <Package className="h-16 w-16" aria-hidden />
        <p className="text-lg">{t('return.selectVolunteerOrRental')}</p>
      </div>
    );
  }
  if (flow.isLoadingRentals) {
    return (
      <div className={CENTRED}>
        <Loader2 className="h-8 w-8 animate-spin" aria-hidden />
        <p>{t('return.loadingRentals')}</p>
        <SlowServerNote active={flow.isLoadingRentals} />
      </div>
    );
  }
  if (flow.noRentalsMessage) {
    return (
      <div className={CENTRED}>
        <p className="text-xl">{flow.noRentalsMessage}</p>
      </div>
    );
  }
  if (flow.selectedRental && returnPendingIds.has(flow.selectedRental.id)) {
    return (
      <div className={CENTRED} data-testid="return-pending">
        <Hourglass className="h-12 w-12 text-yellow-600" aria-hidden />
        <p className="text-xl">{t('openRentals.returnPending')}</p>
        <button type="button" onClick={flow.cancelReturn} className="min-h-11 rounded-md border px-4 py-2 font-medium text-foreground">
          {t('return.cancelReturn')}
        </button>
      </div>
    );
  }
  if (flow.selectedRental) return <ReturnEditor flow={flow} />;
  return (
    <RentalList rentals={flow.rentals} onSelect={flow.handleSelectRental} onManualScan={onManualScan} returnPendingIds={returnPendingIds} />
  );
}
