// The bulk-return screen: scan or pick every tool handed back, set the quantities, and send the
// whole list at once; the server finds the open rental of each tool.
import { Loader2, Package, Trash2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { recordLastScan } from '../scan/lastScan';
import { useScanner } from '../scan/useScanner';
import { ItemSearchCard } from './ItemSearchCard';
import { RentalPickerDialog } from './RentalPickerDialog';
import { ReturnLineCard } from './ReturnLineCard';
import { itemOf } from '../core/api/searchResults';
import { useBulkReturn } from './useBulkReturn';
import { useItemSearch } from './useItemSearch';

export function BulkReturnScreen() {
  const { t } = useTranslation();
  const bulk = useBulkReturn();
  const search = useItemSearch();

  useScanner({
    onScan: (code) => {
      // Diagnostic kept for the real-window tests: the last code the screen received.
      recordLastScan(code);
      void bulk.lookUp(code);
    },
  });

  async function lookUpTyped(code: string) {
    await bulk.lookUp(code);
    search.reset();
  }

  return (
    <div className="mx-auto flex h-full w-full max-w-[900px] flex-col gap-4 p-4 sm:p-6">
      <header className="flex items-center justify-between gap-4">
        <h1 className="text-3xl font-bold">{t('bulkReturn.title')}</h1>
        {bulk.lines.length > 0 && (
          <button
            type="button"
            className="flex h-12 items-center gap-2 rounded-md border border-input px-4 font-medium hover:bg-accent disabled:pointer-events-none disabled:opacity-50"
            disabled={bulk.submitting}
            onClick={bulk.clear}
          >
            <Trash2 className="h-5 w-5" aria-hidden />
            {t('bulkReturn.clear')}
          </button>
        )}
      </header>
      <p className="-mt-2 text-muted-foreground">{t('bulkReturn.subtitle')}</p>

      <ItemSearchCard
        text={search.text}
        onTextChange={search.setText}
        results={search.results}
        searching={search.searching}
        scanning={bulk.scanning}
        submitting={bulk.submitting}
        onLookUp={lookUpTyped}
        onPick={(result) => {
          bulk.add(itemOf(result));
          search.reset();
        }}
      />

      <div className="min-h-40 flex-1 overflow-y-auto">
        {bulk.lines.length === 0 ? (
          <div className="flex h-full flex-col items-center justify-center gap-3 py-10 text-center text-muted-foreground">
            <Package className="h-16 w-16" aria-hidden />
            <p className="text-lg">{t('bulkReturn.empty')}</p>
          </div>
        ) : (
          <ul className="space-y-3" aria-label={t('bulkReturn.title')}>
            {bulk.lines.map((line) => (
              <ReturnLineCard
                key={line.item_id}
                line={line}
                result={bulk.results[line.item_id]}
                disabled={bulk.submitting}
                onQuantity={(quantity) => bulk.setQuantity(line.item_id, quantity)}
                onRemove={() => bulk.remove(line.item_id)}
                onPickRental={() => bulk.picker.open(line.item_id)}
              />
            ))}
          </ul>
        )}
      </div>

      <button
        type="button"
        className="flex h-14 w-full shrink-0 items-center justify-center rounded-md bg-primary text-xl font-semibold text-primary-foreground hover:bg-primary/90 disabled:pointer-events-none disabled:opacity-50"
        disabled={bulk.lines.length === 0 || bulk.submitting}
        onClick={() => void bulk.submit()}
      >
        {bulk.submitting ? (
          <Loader2 className="h-6 w-6 animate-spin" aria-label={t('bulkReturn.submit', { count: bulk.lines.length })} />
        ) : (
          t('bulkReturn.submit', { count: bulk.lines.length })
        )}
      </button>

      {bulk.picker.line && (
        <RentalPickerDialog
          line={bulk.picker.line}
          candidateIds={bulk.picker.candidateIds}
          onChoose={bulk.picker.choose}
          onClose={bulk.picker.close}
        />
      )}
    </div>
  );
}
