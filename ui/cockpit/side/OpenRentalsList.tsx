// Every open rental as a card: who holds it, what, and its status. Picking a card opens its
// return. From five rentals on, a filter narrows the list by renter or item name.
import { Loader2, Search } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { OpenRental } from '../../core/api/operations/getOpenRentals';
import { RentalStatusBadge } from '../../core/components/RentalStatusBadge';
import { filterOpenRentals } from './openRentalsFilter';

const FILTER_FROM = 5;

export interface OpenRentalsListProps {
  rentals: readonly OpenRental[];
  loading: boolean;
  error: string;
  /** The rental open in the return editor, if any. */
  selectedRentalId: number | null;
  onPickRental: (rental: OpenRental) => void;
}

export function OpenRentalsList({ rentals, loading, error, selectedRentalId, onPickRental }: OpenRentalsListProps) {
  const { t } = useTranslation();
  const [filter, setFilter] = useState('');

  if (loading && rentals.length === 0) {
    return (
      <div className="flex justify-center py-6" role="status">
        <Loader2 className="h-6 w-6 animate-spin text-muted-foreground" aria-hidden />
      </div>
    );
  }
  if (error) return <p className="py-2 text-sm text-red-600" role="alert">{error}</p>;
  if (rentals.length === 0) return <p className="py-2 text-sm text-muted-foreground">{t('openRentals.noRentals')}</p>;

  const shown = filterOpenRentals(rentals, filter);
  return (
    <div className="flex flex-col gap-2">
      {rentals.length >= FILTER_FROM && (
        <div className="relative">
          <Search className="absolute left-2 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" aria-hidden />
          <input
            type="search"
            value={filter}
            onChange={(event) => setFilter(event.target.value)}
            placeholder={t('openRentals.filterPlaceholder')}
            aria-label={t('openRentals.filterPlaceholder')}
            className="h-9 w-full rounded-md border border-input bg-background pl-8 pr-2 text-sm"
          />
        </div>
      )}
      {filter.trim() !== '' && shown.length === 0 && <p className="text-sm text-muted-foreground">{t('openRentals.noFilterMatch')}</p>}
      <ul className="space-y-2" aria-label={t('openRentals.title')}>
        {shown.map((rental) => {
          const selected = rental.id === selectedRentalId;
          return (
            <li key={rental.uuid || rental.id}>
              <button
                type="button"
                onClick={() => onPickRental(rental)}
                aria-current={selected || undefined}
                data-rental-id={rental.id}
                className={`flex w-full items-start gap-2 rounded-md border p-2 text-left hover:bg-accent ${
                  selected ? 'border-primary bg-accent' : 'border-border'
                }`}
              >
                <div className="min-w-0 flex-1">
                  <p className="truncate text-sm font-semibold">{rental.renter?.name ?? `#${rental.id}`}</p>
                  <p className="truncate text-xs text-muted-foreground">
                    {rental.items.map((item) => `${item.name} ×${item.quantity}`).join(', ')}
                  </p>
                </div>
                <RentalStatusBadge status={rental.status} className="text-[10px] uppercase" />
              </button>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
