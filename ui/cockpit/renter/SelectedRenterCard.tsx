import { User } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { Renter } from '../../core/api/types';
import { PhoneNumber } from './PhoneNumber';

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
    // The name wraps rather than being cut; where the column is too narrow for the name and the
    // change button side by side, the button goes under them.
    <div
      ref={card}
      tabIndex={-1}
      className="flex flex-wrap items-center gap-3 rounded-lg border-2 border-primary bg-accent p-3"
      data-testid="selected-renter"
    >
      <div className="flex min-w-0 flex-[1_1_12rem] items-center gap-3">
        <User className="h-6 w-6 shrink-0" aria-hidden />
        <div className="min-w-0 flex-1">
          <p className="font-bold break-words" data-testid="selected-renter-name">
            {renter.name}
          </p>
          {renter.phone && <PhoneNumber phone={renter.phone} />}
        </div>
      </div>
      {onClear && (
        <button
          type="button"
          onClick={onClear}
          className="ml-auto min-h-11 shrink-0 rounded-md border border-input px-3 text-sm font-medium hover:bg-background"
        >
          {t('renterSearch.change')}
        </button>
      )}
    </div>
  );
}
