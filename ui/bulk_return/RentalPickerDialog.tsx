// The choice of the rental a line goes back to: for a tool open on several rentals, or to change
// the rental of a line.
import { Loader2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../core/api/errors';
import type { OpenRental } from '../core/api/operations/getOpenRentals';
import { Modal } from '../core/components/Modal';
import { SlowServerNote } from '../core/components/SlowServerNote';
import { rentalStatusLabel } from '../core/components/RentalStatusBadge';
import { rentalDate } from './rentalDate';
import type { ReturnLine } from './returnList';
import { useRentalCandidates } from './useRentalCandidates';

export interface RentalPickerDialogProps {
  line: ReturnLine;
  candidateIds: readonly number[];
  onChoose: (rental: OpenRental) => void;
  onClose: () => void;
}

export function RentalPickerDialog({ line, candidateIds, onChoose, onClose }: RentalPickerDialogProps) {
  const { t } = useTranslation();
  const { loading, error, candidates } = useRentalCandidates(true, line.item_id, candidateIds);

  let body;
  if (loading) {
    body = (
      <p className="flex items-center gap-2 py-6 text-muted-foreground">
        <Loader2 className="h-5 w-5 animate-spin" aria-hidden />
        {t('bulkReturn.loadingCandidates')}
        <SlowServerNote active={loading} />
      </p>
    );
  } else if (error) {
    body = <p className="py-6 text-red-600">{errorText(error, t('bulkReturn.candidatesLoadError'), t)}</p>;
  } else if (candidates.length === 0) {
    // The list loaded: no rental holds the tool any more.
    body = <p className="py-6 text-muted-foreground">{t('bulkReturn.statusNoOpenRental')}</p>;
  } else {
    body = (
      <ul className="max-h-[60vh] space-y-2 overflow-y-auto">
        {candidates.map((rental) => (
          <li key={rental.id}>
            <CandidateButton rental={rental} chosen={rental.id === line.stock_movement_id} onClick={() => onChoose(rental)} />
          </li>
        ))}
      </ul>
    );
  }

  return (
    <Modal
      closeLabel={t('common.close')}
      onClose={onClose}
      focusPanel
      panelClassName="max-w-[670px]"
      title={t('bulkReturn.chooseRentalTitle')}
      description={`${line.name} — ${t('bulkReturn.chooseRentalSubtitle')}`}
    >
      <div className="mt-4">{body}</div>
    </Modal>
  );
}

function CandidateButton({ rental, chosen, onClick }: { rental: OpenRental; chosen: boolean; onClick: () => void }) {
  const { t, i18n } = useTranslation();
  const details = [t('return.rentalId', { id: rental.id })];
  if (rental.expected_return_at) details.push(rentalDate(rental.expected_return_at, i18n.language ?? ''));
  details.push(rentalStatusLabel(rental.status, t));
  return (
    <button
      type="button"
      aria-pressed={chosen}
      className={
        'min-h-14 w-full rounded-lg border p-4 text-left hover:bg-accent focus-visible:outline-none focus-visible:ring-2 ' +
        'focus-visible:ring-ring ' +
        (chosen ? 'border-primary' : 'border-input')
      }
      onClick={onClick}
    >
      <span className="block text-lg font-bold">{rental.renter?.name || t('bulkReturn.unknownRenter')}</span>
      <span className="block text-sm text-muted-foreground">{details.join(' · ')}</span>
      {rental.note && <span className="mt-1 block text-sm">{rental.note}</span>}
    </button>
  );
}
