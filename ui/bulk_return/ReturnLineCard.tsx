// One tool of the list: name, code and outcome at the left; rental choice, quantity and removal
// at the right.
import { Trash2, TriangleAlert } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { QuantityStepper } from '../core/components/QuantityStepper';
import { lineLook, type LineTone } from './lineStatus';
import { lineKey, type ReturnLine, type ReturnResult } from './returnList';

export interface ReturnLineCardProps {
  line: ReturnLine;
  result: ReturnResult | undefined;
  disabled: boolean;
  onQuantity: (quantity: number) => void;
  onRemove: () => void;
  onPickRental: () => void;
  /** The line just added to or grown by a scan or a pick. */
  highlighted?: boolean;
}

const BORDER = { normal: 'border-border', red: 'border-red-500', amber: 'border-amber-500' } as const;
const TEXT: Record<LineTone, string> = {
  normal: 'text-muted-foreground',
  green: 'text-green-600',
  red: 'text-red-600',
  // The darker amber: the lighter one keeps only 3.2:1 on the card.
  amber: 'text-amber-700',
};

export function ReturnLineCard({ line, result, disabled, onQuantity, onRemove, onPickRental, highlighted = false }: ReturnLineCardProps) {
  const { t } = useTranslation();
  const look = lineLook(line, result, t);
  // Scanned units are named by their own codes, so two lines of one item can be told apart.
  const code = line.units?.length ? line.units.map((unit) => unit.code).join(', ') : line.code;

  return (
    <li
      data-item-id={line.item_id}
      data-line-key={lineKey(line)}
      data-border={look.border}
      className={
        // Where the card is too narrow for the name beside the controls, the controls go under it.
        `flex scroll-my-2 flex-wrap items-center gap-4 rounded-lg border-2 bg-card p-4 text-card-foreground shadow-sm ${BORDER[look.border]}` +
        (highlighted ? ' ring-2 ring-primary/40' : '')
      }
    >
      <div className="min-w-0 flex-[1_1_14rem]">
        <p className="text-lg font-bold break-words">{line.name}</p>
        {code && <p className="text-sm text-muted-foreground">{code}</p>}
        {look.status && <p className={`text-sm font-medium ${TEXT[look.status.tone]}`}>{look.status.text}</p>}
        {line.stock_movement_id !== undefined && (
          <p className="text-sm text-blue-600">
            {t('bulkReturn.selectedRental', { id: line.stock_movement_id })}
            {line.renter_name && ` · ${line.renter_name}`}{' '}
            <button type="button" className="min-h-11 px-1 underline disabled:opacity-50" disabled={disabled} onClick={onPickRental}>
              {t('bulkReturn.changeRental')}
            </button>
          </p>
        )}
      </div>
      <div className="ml-auto flex shrink-0 items-center gap-3">
        {look.needsRental && (
          <button
            type="button"
            className="flex h-11 items-center gap-2 rounded-md border border-input px-3 text-sm font-medium hover:bg-accent disabled:pointer-events-none disabled:opacity-50"
            disabled={disabled}
            onClick={onPickRental}
          >
            <TriangleAlert className="h-4 w-4 text-amber-500" aria-hidden />
            {t('bulkReturn.chooseRental')}
          </button>
        )}
        <QuantityStepper
          value={line.quantity}
          min={1}
          onChange={onQuantity}
          disabled={disabled}
          label={t('bulkReturn.quantityFor', { name: line.name })}
        />
        <button
          type="button"
          className="flex h-12 w-12 items-center justify-center rounded-md text-red-600 hover:bg-red-50 disabled:pointer-events-none disabled:opacity-50 dark:hover:bg-red-950"
          aria-label={t('bulkReturn.removeLine', { name: line.name })}
          disabled={disabled}
          onClick={onRemove}
        >
          <Trash2 className="h-5 w-5" aria-hidden />
        </button>
      </div>
    </li>
  );
}
