import { User } from 'lucide-react';
import type { Renter } from '../../core/api/types';
import { PhoneNumber } from './PhoneNumber';

interface RenterRowProps {
  renter: Renter;
  highlighted?: boolean;
  onClick: () => void;
}

export function RenterRow({ renter, highlighted = false, onClick }: RenterRowProps) {
  return (
    <button
      type="button"
      data-highlighted={highlighted || undefined}
      onClick={onClick}
      className={`flex min-h-11 w-full items-center gap-3 rounded-md border px-3 py-2 text-left -outline-offset-2 hover:bg-accent ${
        highlighted ? 'border-primary bg-accent' : 'border-transparent'
      }`}
    >
      <User className="h-5 w-5 shrink-0 text-muted-foreground" aria-hidden />
      <span className="min-w-0">
        <span className="block font-semibold break-words">{renter.name}</span>
        {renter.phone && <PhoneNumber phone={renter.phone} />}
      </span>
    </button>
  );
}
