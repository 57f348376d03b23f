// The bulk-return screen: scan or pick every tool handed back, set the quantities, and send the
// whole list at once; the server finds the open rental of each tool that has none yet.
import { Loader2, Package, Trash2 } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { SearchResult } from '../core/api/operations/searchItems';
import { itemOf } from '../core/api/searchResults';
import { SlowServerNote } from '../core/components/SlowServerNote';
import { useScannerPort } from '../core/scanning/scannerPort';
import { ItemSearchCard } from './ItemSearchCard';
import { RentalPickerDialog } from './RentalPickerDialog';
import { ReturnLineCard } from './ReturnLineCard';
import { lineKey } from './returnList';
import { looksLikeCode } from './typedEntry';
import { UnansweredList } from './UnansweredList';
import { useBulkReturn } from './useBulkReturn';
import { useItemSearch } from './useItemSearch';

export function BulkReturnScreen() {
  const { t } = useTranslation();
  const bulk = useBulkReturn();
  const search = useItemSearch();
  const list = useRef<HTMLUListElement>(null);
  // The next list is sent only once the one waiting for an answer has it.
  const waiting = bulk.unanswered !== null;

  const scanner = useScannerPort();
  scanner.useScanner({
    onScan: (code) => {
      // Diagnostic kept for the real-window tests: the last code the screen received.
      scanner.recordScan(code);
      void bulk.lookUp(code);
    },
  });

  // A line added or grown by a scan or a pick is brought into view, wherever the list is scrolled.
  useEffect(() => {
    if (!bulk.touched) return;
    const line = list.current?.querySelector(`[data-line-key="${bulk.touched.key}"]`);
    line?.scrollIntoView?.({ block: 'nearest' });
  }, [bulk.touched]);

  function pick(result: SearchResult) {
    bulk.add(itemOf(result));
    search.reset();
  }

  /** A code is looked up; a name adds the first item found for it, or is tried as a code when none is. */
  async function enterTyped(text: string) {
    if (!looksLikeCode(text)) {
      // A search that fails leaves the text to the code look-up, which reports the failure.
      const [first] = await search.resultsFor(text).catch((): SearchResult[] => []);
      if (first) return pick(first);
    }
    // What was not found stays in the field, to be corrected.
    if (await bulk.lookUp(text)) search.reset();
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
        onEnter={enterTyped}
        onPick={pick}
      />

      {bulk.unanswered && <UnansweredList lines={bulk.unanswered} sending={bulk.submitting} onResend={() => void bulk.submit()} />}

      {/* Keeps room for a line or two: on a short window the screen scrolls instead. */}
      <div className="min-h-40 flex-1 overflow-y-auto" data-testid="bulk-return-lines">
        {bulk.lines.length === 0 ? (
          <div className="flex h-full flex-col items-center justify-center gap-3 py-10 text-center text-muted-foreground">
            <Package className="h-16 w-16" aria-hidden />
            <p className="text-lg">{t('bulkReturn.empty')}</p>
          </div>
        ) : (
          <ul ref={list} className="space-y-3 p-1" aria-label={t('bulkReturn.title')}>
            {bulk.lines.map((line) => {
              const key = lineKey(line);
              return (
                <ReturnLineCard
                  key={key}
                  line={line}
                  result={bulk.results[key]}
                  disabled={bulk.submitting}
                  highlighted={bulk.touched?.key === key}
                  onQuantity={(quantity) => bulk.setQuantity(key, quantity)}
                  onRemove={() => bulk.remove(key)}
                  onPickRental={() => bulk.picker.open(key)}
                />
              );
            })}
          </ul>
        )}
      </div>

      <button
        type="button"
        className="flex h-14 w-full shrink-0 items-center justify-center gap-2 rounded-md bg-primary text-xl font-semibold text-primary-foreground hover:bg-primary/90 disabled:pointer-events-none disabled:opacity-50"
        disabled={bulk.lines.length === 0 || bulk.submitting || waiting}
        onClick={() => void bulk.submit()}
      >
        {bulk.submitting && !waiting ? (
          <>
            <Loader2 className="h-6 w-6 animate-spin" aria-label={t('bulkReturn.submit', { count: bulk.lines.length })} />
            <SlowServerNote active={bulk.submitting} className="text-base font-normal" />
          </>
        ) : (
          t('bulkReturn.submit', { count: bulk.lines.length })
        )}
      </button>

      {bulk.picker.line && (
        <RentalPickerDialog
          line={bulk.picker.line}
          candidateIds={bulk.picker.candidateIds}
          onChoose={(rental) => bulk.picker.choose({ id: rental.id, renter_name: rental.renter?.name })}
          onClose={bulk.picker.close}
        />
      )}
    </div>
  );
}
