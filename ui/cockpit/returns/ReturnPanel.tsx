// The working panel of the return mode: exactly one of no renter, loading, a message, the
// editor on the selected rental, or the renter's rentals.
import { Loader2, Package } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { CockpitRenter, ReturnFlow } from '../flowTypes';
import { RentalList } from './RentalList';
import { ReturnEditor } from './ReturnEditor';

export interface ReturnPanelProps {
  flow: ReturnFlow;
  selectedRenter: CockpitRenter | null;
  /** The cockpit's scan dispatch. */
  onManualScan: (code: string) => Promise<void>;
}

const CENTRED = 'flex h-full flex-col items-center justify-center gap-4 p-8 text-center text-muted-foreground';

export function ReturnPanel({ flow, selectedRenter, onManualScan }: ReturnPanelProps) {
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
  if (flow.selectedRental) return <ReturnEditor flow={flow} />;
  return <RentalList rentals={flow.rentals} onSelect={flow.handleSelectRental} onManualScan={onManualScan} />;
}
