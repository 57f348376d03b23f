// The rental open for return: one card per returnable line, the general note, and the footer
// with the partial-return warning, cancel and validate.
import { Loader2, NotebookPen, TriangleAlert } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { SlowServerNote } from '../../core/components/SlowServerNote';
import type { ReturnFlow } from '../flowTypes';
import { ReturnLineCard } from './ReturnLineCard';

export function ReturnEditor({ flow }: { flow: ReturnFlow }) {
  const { t } = useTranslation();
  const pending = flow.returnMutation.isPending;
  return (
    <div className="flex h-full min-h-0 flex-col">
      {/* Keeps a usable height: on a short window the working panel scrolls instead. */}
      <div className="min-h-48 flex-1 space-y-4 overflow-y-auto p-4">
        <ul className="space-y-3">
          {flow.returnStates.map((line, index) => (
            <ReturnLineCard
              key={`${line.item_id}-${index}`}
              line={line}
              onChange={(field, value) => flow.handleUpdateState(index, field, value)}
            />
          ))}
        </ul>
        <label className="block space-y-2">
          <span className="flex items-center gap-2 font-semibold">
            <NotebookPen className="h-4 w-4" aria-hidden />
            {t('returnDetail.returnNote')}
          </span>
          <textarea
            value={flow.returnNote}
            onChange={(event) => flow.setReturnNote(event.target.value)}
            placeholder={t('returnDetail.returnNotePlaceholder')}
            className="min-h-[60px] w-full rounded-md border border-input bg-background p-3 text-sm focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
          />
        </label>
      </div>
      <div className="space-y-3 border-t border-border p-4">
        {flow.isPartialReturn && (
          <p role="status" className="flex items-center gap-2 rounded-md border border-yellow-300 bg-yellow-50 p-3 text-sm text-yellow-800">
            <TriangleAlert className="h-4 w-4 shrink-0" aria-hidden />
            {t('returnDetail.partialReturnWarning')}
          </p>
        )}
        <div className="flex gap-3">
          <button
            type="button"
            onClick={flow.cancelReturn}
            className="h-12 flex-1 rounded-md border border-input bg-background font-medium hover:bg-accent"
          >
            {t('return.cancelReturn')}
          </button>
          <button
            type="button"
            onClick={flow.returnMutation.mutate}
            disabled={pending}
            className="flex min-h-12 flex-1 flex-wrap items-center justify-center gap-x-2 rounded-md bg-green-700 font-bold text-white hover:bg-green-800 disabled:pointer-events-none disabled:opacity-60"
          >
            {pending && <Loader2 className="h-5 w-5 animate-spin" aria-hidden />}
            {t(flow.isPartialReturn ? 'return.validatePartialReturn' : 'return.validateReturn')}
            <SlowServerNote active={pending} />
          </button>
        </div>
      </div>
    </div>
  );
}
