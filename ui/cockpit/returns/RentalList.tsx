// The current renter's open rentals, with the code field for a code read off a rental sheet.
import { useTranslation } from 'react-i18next';
import type { OpenRental } from '../../core/api/operations/getOpenRentals';
import { ManualCodeField } from './ManualCodeField';
import { RentalCard } from './RentalCard';

export interface RentalListProps {
  rentals: OpenRental[];
  onSelect: (rental: OpenRental) => void;
  onManualScan: (code: string) => Promise<void>;
  returnPendingIds: ReadonlySet<number>;
}

export function RentalList({ rentals, onSelect, onManualScan, returnPendingIds }: RentalListProps) {
  const { t } = useTranslation();
  return (
    <div className="h-full space-y-4 overflow-y-auto p-4">
      <ManualCodeField onManualScan={onManualScan} />
      <p className="font-medium">{t('return.selectRentalToReturn')}</p>
      <ul className="space-y-3">
        {rentals.map((rental) => (
          <RentalCard key={rental.uuid || rental.id} rental={rental} onSelect={onSelect} returnPending={returnPendingIds.has(rental.id)} />
        ))}
      </ul>
    </div>
  );
}
