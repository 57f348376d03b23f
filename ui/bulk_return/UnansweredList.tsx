// The list sent without an answer, shown apart from the next one: read-only, exactly as it went,
// with the one button that sends it again under the same key.
import { Loader2, RotateCw } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { SlowServerNote } from '../core/components/SlowServerNote';
import { lineKey, type ReturnLine } from './returnList';

export interface UnansweredListProps {
  lines: readonly ReturnLine[];
  /** True while it is being sent again. */
  sending: boolean;
  onResend: () => void;
}

export function UnansweredList({ lines, sending, onResend }: UnansweredListProps) {
  const { t } = useTranslation();
  const title = t('bulkReturn.unansweredTitle');
  return (
    <section aria-label={title} className="shrink-0 rounded-lg border-2 border-amber-500 bg-card p-4 text-card-foreground">
      <div className="flex items-start justify-between gap-4">
        <div className="min-w-0">
          <h2 className="text-lg font-bold">{title}</h2>
          <p className="text-sm text-muted-foreground">{t('bulkReturn.unansweredHelp')}</p>
        </div>
        <button
          type="button"
          className="flex h-12 shrink-0 items-center gap-2 rounded-md bg-amber-600 px-4 font-semibold text-white hover:bg-amber-700 disabled:pointer-events-none disabled:opacity-50"
          disabled={sending}
          onClick={onResend}
        >
          {sending ? <Loader2 className="h-5 w-5 animate-spin" aria-hidden /> : <RotateCw className="h-5 w-5" aria-hidden />}
          {t('bulkReturn.resend')}
          <SlowServerNote active={sending} className="text-sm font-normal" />
        </button>
      </div>
      <ul className="mt-3 space-y-1">
        {lines.map((line) => (
          <li key={lineKey(line)} className="flex justify-between gap-4">
            <span className="min-w-0 break-words">
              {line.name}
              {line.units?.length ? ` (${line.units.map((unit) => unit.code).join(', ')})` : ''}
              {line.stock_movement_id !== undefined && ` · #${line.stock_movement_id}`}
            </span>
            <span className="shrink-0 font-medium">×{line.quantity}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}
