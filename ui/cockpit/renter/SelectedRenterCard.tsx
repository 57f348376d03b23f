import { Phone, User } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { Renter } from '../../core/api/types';

interface SelectedRenterCardProps {
  renter: Pick<Renter, 'name' | 'phone'>;
  onClear?: () => void;
}

export function SelectedRenterCard({ renter, onClear }: SelectedRenterCardProps) {
  const { t } = useTranslation();
  const card = useRef<HTMLDivElement>(null);
  // A renter picked from the list takes the focused row away with the list: the focus comes to
  // the card, so the keyboard goes on from the volunteer. A focus held elsewhere stays there.
  useEffect(() => {
    const focused = document.activeElement;
    if (focused === null || focused === document.body) card.current?.focus();
  }, []);
  return (
    <div
      ref={card}
      tabIndex={-1}
      className="flex items-center gap-3 rounded-lg border-2 border-primary bg-accent p-3"
      data-testid="selected-renter"
    >
      <User className="h-6 w-6 shrink-0" aria-hidden />
      <div className="min-w-0 flex-1">
        <p className="truncate font-bold">{renter.name}</p>
        {renter.phone && (
          <p className="flex items-center gap-1 text-sm text-muted-foreground">
            <Phone className="h-3 w-3" aria-hidden />
            {renter.phone}
          </p>
        )}
      </div>
      {onClear && (
        <button
          type="button"
          onClick={onClear}
          className="min-h-11 shrink-0 rounded-md border border-input px-3 text-sm font-medium hover:bg-background"
        >
          {t('renterSearch.change')}
        </button>
      )}
    </div>
  );
}
