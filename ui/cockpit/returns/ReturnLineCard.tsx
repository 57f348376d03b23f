// One returnable line in the return editor: three exclusive buttons for a single unit, three
// steppers for more, and the damage note while some units come back.
import { Check, TriangleAlert, type LucideIcon } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { QuantityStepper } from '../../core/components/QuantityStepper';
import type { ReturnLineField, ReturnLineState } from '../flowTypes';
import { stepperMax, type CountField } from './returnEditor';

export interface ReturnLineCardProps {
  line: ReturnLineState;
  onChange: (field: ReturnLineField, value: number | string) => void;
}

interface Outcome {
  field: CountField;
  button: string;
  stepper: string;
  icon?: LucideIcon;
  filled: string;
}

const OUTCOMES: readonly Outcome[] = [
  { field: 'returned_quantity', button: 'returnDetail.returned', stepper: 'returnDetail.returnedQty', icon: Check, filled: 'border-green-700 bg-green-700 text-white' },
  { field: 'lost_quantity', button: 'returnDetail.lost', stepper: 'returnDetail.lostQty', icon: TriangleAlert, filled: 'border-red-600 bg-red-600 text-white' },
  { field: 'kept_quantity', button: 'returnDetail.kept', stepper: 'returnDetail.keptQty', filled: 'border-secondary bg-secondary text-secondary-foreground' },
];

const OUTLINED = 'border-input bg-background hover:bg-accent';

function SingleUnitButtons({ line, onChange }: ReturnLineCardProps) {
  const { t } = useTranslation();
  return (
    <div className="flex gap-2">
      {OUTCOMES.map(({ field, button, icon: Icon, filled }) => {
        const on = line[field] === 1;
        return (
          <button
            key={field}
            type="button"
            aria-pressed={on}
            onClick={() => onChange(field, 1)}
            className={`flex min-h-11 flex-1 items-center justify-center gap-2 rounded-md border px-2 font-medium sm:min-h-12 ${on ? filled : OUTLINED}`}
          >
            {Icon && <Icon className="h-4 w-4" aria-hidden />}
            {t(button)}
          </button>
        );
      })}
    </div>
  );
}

function CountSteppers({ line, onChange }: ReturnLineCardProps) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-wrap gap-x-6 gap-y-2">
      {OUTCOMES.map(({ field, stepper }) => (
        <div key={field} className="flex items-center gap-2">
          <span className="text-sm font-medium">{t(stepper)}</span>
          <QuantityStepper
            value={line[field]}
            min={0}
            max={stepperMax(line, field)}
            onChange={(value) => onChange(field, value)}
            label={t(stepper)}
          />
        </div>
      ))}
    </div>
  );
}

export function ReturnLineCard({ line, onChange }: ReturnLineCardProps) {
  const { t } = useTranslation();
  return (
    <li className="space-y-3 rounded-lg border-2 border-border bg-card p-4 text-card-foreground shadow-sm" aria-label={line.name}>
      <p className="font-bold break-words">
        {line.name} <span className="text-sm font-normal text-muted-foreground">×{line.total_quantity}</span>
      </p>
      {line.total_quantity === 1 ? <SingleUnitButtons line={line} onChange={onChange} /> : <CountSteppers line={line} onChange={onChange} />}
      {line.returned_quantity > 0 && (
        <input
          type="text"
          value={line.damage_note ?? ''}
          onChange={(event) => onChange('damage_note', event.target.value)}
          placeholder={t('returnDetail.damageNote')}
          aria-label={t('returnDetail.damageNote')}
          className="h-11 w-full rounded-md border border-input bg-background px-3 text-sm focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
        />
      )}
    </li>
  );
}
