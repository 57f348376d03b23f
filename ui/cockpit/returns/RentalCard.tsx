// One open rental of the current renter in the return panel's list.
import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import type { OpenRental } from '../../core/api/operations/getOpenRentals';
import { RentalStatusBadge } from '../../core/components/RentalStatusBadge';

/** Named after its first item; consumables count like any other item. */
export function rentalTitle(rental: OpenRental, t: TFunction): string {
  const [first, ...rest] = rental.items;
  if (!first) return t('return.rentalId', { id: rental.id });
  if (rest.length === 0) return first.name;
  return t('return.rentalTitleMany', { name: first.name, count: rest.length });
}

/** Day, full month name and year, as written in Switzerland in French and in the US otherwise. */
export function rentalDate(createdAt: string, language: string): string {
  const date = new Date(createdAt);
  if (Number.isNaN(date.getTime())) return createdAt;
  const locale = language.startsWith('fr') ? 'fr-CH' : 'en-US';
  return new Intl.DateTimeFormat(locale, { day: 'numeric', month: 'long', year: 'numeric' }).format(date);
}

export interface RentalCardProps {
  rental: OpenRental;
  onSelect: (rental: OpenRental) => void;
  /** Its return waits in the offline queue. */
  returnPending?: boolean;
}

export function RentalCard({ rental, onSelect, returnPending = false }: RentalCardProps) {
  const { t, i18n } = useTranslation();
  const units = rental.items.reduce((sum, item) => sum + item.quantity, 0);
  const when = rentalDate(rental.created_at, i18n.language ?? '');
  return (
    <li>
      <button
        type="button"
        onClick={() => onSelect(rental)}
        className="flex w-full items-start gap-3 rounded-lg border-2 border-border bg-card p-4 text-left text-card-foreground shadow-sm hover:bg-accent"
      >
        <div className="min-w-0 flex-1">
          <p className="text-lg font-bold break-words">{rentalTitle(rental, t)}</p>
          <p className="text-sm text-muted-foreground">
            {units > 0 ? `${when} · ${t('return.totalUnits', { count: units })}` : when}
          </p>
          {rental.items.length > 1 && (
            <p className="text-sm break-words text-muted-foreground">
              {rental.items.map((item) => `${item.name} ×${item.quantity}`).join(', ')}
            </p>
          )}
        </div>
        {returnPending ? (
          <span className="shrink-0 rounded-full bg-yellow-100 px-2 py-0.5 text-xs font-semibold text-yellow-900">
            {t('openRentals.returnPending')}
          </span>
        ) : (
          <RentalStatusBadge status={rental.status} />
        )}
      </button>
    </li>
  );
}
