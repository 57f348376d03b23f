// The small pill that shows an open rental's server status, and the status's text.
import { useTranslation } from 'react-i18next';
import type { Translate } from '../api/errors';

const GREY = 'bg-gray-100 text-gray-700';

interface StatusLook {
  /** Localisation key of the text; absent for a status shown as it is. */
  key?: string;
  className: string;
}

const LOOKS: Record<string, StatusLook> = {
  ongoing: { key: 'rentalStatus.ongoing', className: 'bg-blue-100 text-blue-800' },
  // The server keeps a rental still being prepared as "draft"; the kiosk calls it in treatment.
  in_treatment: { key: 'rentalStatus.in_treatment', className: GREY },
  draft: { key: 'rentalStatus.in_treatment', className: GREY },
  overdue: { key: 'rentalStatus.overdue', className: 'bg-red-100 text-red-800' },
};

export function rentalStatusLook(status: string): StatusLook {
  return Object.hasOwn(LOOKS, status) ? LOOKS[status] : { className: GREY };
}

/** The status as the kiosk words it: draft and in treatment read alike; unknown ones as they are. */
export function rentalStatusLabel(status: string, t: Translate): string {
  const look = rentalStatusLook(status);
  return look.key ? t(look.key) : status;
}

export function RentalStatusBadge({ status, className = '' }: { status: string; className?: string }) {
  const { t } = useTranslation();
  const look = rentalStatusLook(status);
  return (
    <span className={`inline-block shrink-0 rounded-full px-2 py-0.5 text-xs font-medium ${look.className} ${className}`}>
      {rentalStatusLabel(status, t)}
    </span>
  );
}
