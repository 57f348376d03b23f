// Every open rental as a card: who holds it, what, and its status. Picking a card opens its
// return. Lends still waiting in the offline queue come first, marked as such; a rental whose
// return waits in the queue says so. From five rentals on, a filter narrows the list by renter or
// item name; its placeholder a step smaller than what is typed, to show whole in the column.
import { Loader2, Search } from 'lucide-react';
import { memo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { OpenRental } from '../../core/api/operations/getOpenRentals';
import { RentalStatusBadge } from '../../core/components/RentalStatusBadge';
import type { PendingWrite } from '../../core/lib/writeSummary';
import { filterOpenRentals } from './openRentalsFilter';

const FILTER_FROM = 5;

export interface OpenRentalsListProps {
  rentals: readonly OpenRental[];
  loading: boolean;
  error: string;
  /** The rental open in the return editor, if any. */
  selectedRentalId: number | null;
  onPickRental: (rental: OpenRental) => void;
  /** Lends waiting in the offline queue. */
  pendingLends?: readonly PendingWrite[];
  /** Rentals whose return waits in the offline queue. */
  returnPendingIds?: ReadonlySet<number>;
}

const NO_IDS: ReadonlySet<number> = new Set();

export const PENDING_BADGE = 'shrink-0 rounded-full bg-yellow-100 px-2 py-0.5 text-[10px] font-semibold uppercase text-yellow-900';

function PendingLendCard({ write }: { write: PendingWrite }) {
  const { t } = useTranslation();
  const items = write.summary?.items ?? [];
  return (
    <li data-pending-lend={write.id} className="flex items-start gap-2 rounded-md border border-dashed border-yellow-500 p-2">
      <div className="min-w-0 flex-1">
        <p className="text-sm font-semibold break-words">{write.summary?.renterName ?? ''}</p>
        <p className="text-xs break-words text-muted-foreground">{items.map((item) => `${item.name} ×${item.quantity}`).join(', ')}</p>
      </div>
      <span className={PENDING_BADGE}>{t('openRentals.pendingBadge')}</span>
    </li>
  );
}

// Memoised, as the activity list: drawn again when its rentals, the queue or the selection change.
export const OpenRentalsList = memo(function OpenRentalsList({
  rentals,
  loading,
  error,
  selectedRentalId,
  onPickRental,
  pendingLends = [],
  returnPendingIds = NO_IDS,
}: OpenRentalsListProps) {
  const { t } = useTranslation();
  const [filter, setFilter] = useState('');

  if (loading && rentals.length === 0 && pendingLends.length === 0) {
    return (
      <div className="flex justify-center py-6" role="status">
        <Loader2 className="h-6 w-6 animate-spin text-muted-foreground" aria-hidden />
      </div>
    );
  }
  const waiting =
    pendingLends.length > 0 ? (
      <ul className="space-y-2" aria-label={t('openRentals.pendingBadge')}>
        {pendingLends.map((write) => (
          <PendingLendCard key={write.id} write={write} />
        ))}
      </ul>
    ) : null;
  if (error || rentals.length === 0) {
    return (
      <div className="flex flex-col gap-2">
        {waiting}
        {error ? (
          <p className="py-2 text-sm text-red-600" role="alert">{error}</p>
        ) : (
          !waiting && <p className="py-2 text-sm text-muted-foreground">{t('openRentals.noRentals')}</p>
        )}
      </div>
    );
  }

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
            className="h-11 w-full rounded-md border border-input bg-background pl-7 pr-2 text-sm placeholder:text-xs"
          />
        </div>
      )}
      {waiting}
      {filter.trim() !== '' && shown.length === 0 && <p className="text-sm text-muted-foreground">{t('openRentals.noFilterMatch')}</p>}
      <ul className="space-y-2" aria-label={t('openRentals.title')}>
        {shown.map((rental) => {
          const selected = rental.id === selectedRentalId;
          const returnPending = returnPendingIds.has(rental.id);
          return (
            <li key={rental.uuid || rental.id}>
              <button
                type="button"
                onClick={() => onPickRental(rental)}
                aria-current={selected || undefined}
                data-rental-id={rental.id}
                data-return-pending={returnPending || undefined}
                className={`flex min-h-11 w-full items-start gap-2 rounded-md border p-2 text-left -outline-offset-2 hover:bg-accent ${
                  selected ? 'border-primary bg-accent' : 'border-border'
                }`}
              >
                <div className="min-w-0 flex-1">
                  <p className="text-sm font-semibold break-words">{rental.renter?.name ?? `#${rental.id}`}</p>
                  <p className="text-xs break-words text-muted-foreground">
                    {rental.items.map((item) => `${item.name} ×${item.quantity}`).join(', ')}
                  </p>
                </div>
                {returnPending ? (
                  <span className={PENDING_BADGE}>{t('openRentals.returnPending')}</span>
                ) : (
                  <RentalStatusBadge status={rental.status} className="text-[10px] uppercase" />
                )}
              </button>
            </li>
          );
        })}
      </ul>
    </div>
  );
});
