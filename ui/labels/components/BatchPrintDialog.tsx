// The batch print dialog: search tools, pick several and print one label for each, straight
// to the configured printer one after the other, or all together through a print dialog.
import { Check, Loader2, Plus, Search, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { searchItems } from '../../core/api/operations/searchItems';
import { SlowServerNote } from '../../core/components/SlowServerNote';
import { useSettingsStore } from '../../core/stores/settingsStore';
import type { LabelTarget } from '../../core/lib/labelTarget';
import { scanCodeFor } from '../labelTarget';
import { buildLabelHtml } from '../rendering/buildLabelHtml';
import { displayCode } from '../rendering/labelLayout';
import { printHtml, printLabelSilent } from '../rendering/printing';
import { makeQrDataUrl } from '../rendering/qrImage';
import { usePrintRun } from '../usePrintRun';
import { LabelDialogFrame } from './LabelDialogFrame';
import { PrintButton, PrintErrorBox } from './PrintButton';

export const SEARCH_DELAY_MS = 350;
export const SEARCH_LIMIT = 10;
const MIN_SEARCH_LENGTH = 2;

export interface BatchPrintDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

function useToolSearch(text: string) {
  const [results, setResults] = useState<LabelTarget[]>([]);
  const [searching, setSearching] = useState(false);
  const latest = useRef(0);

  useEffect(() => {
    const id = ++latest.current;
    if (text.trim().length < MIN_SEARCH_LENGTH) {
      setResults([]);
      setSearching(false);
      return;
    }
    setSearching(true);
    const timer = setTimeout(() => {
      searchItems(text, SEARCH_LIMIT)
        .then(
          (found) => found.map(({ uuid, name, code, type }): LabelTarget => ({ uuid, name, code: code ?? '', type })),
          () => [],
        )
        .then((found) => {
          // An answer for a text that has changed since is dropped; only the latest counts.
          if (id !== latest.current) return;
          setResults(found);
          setSearching(false);
        });
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [text]);

  return { results, searching };
}

export function BatchPrintDialog({ open, onOpenChange }: BatchPrintDialogProps) {
  const { t } = useTranslation();
  const printerName = useSettingsStore((s) => s.printerName);
  const [search, setSearch] = useState('');
  const [selection, setSelection] = useState<LabelTarget[]>([]);
  const { results, searching } = useToolSearch(open ? search : '');
  const { printState, errorText, run, reset } = usePrintRun(onOpenChange);

  useEffect(() => {
    if (open) return;
    setSearch('');
    setSelection([]);
    reset();
  }, [open, reset]);

  const isSelected = (uuid: string) => selection.some((entry) => entry.uuid === uuid);

  function pick(result: LabelTarget) {
    setSelection((current) => (current.some((entry) => entry.uuid === result.uuid) ? current : [...current, result]));
  }

  function print() {
    if (selection.length === 0 || printState === 'printing') return;
    const records = selection;
    const { labelWidthMm: widthMm, labelHeightMm: heightMm, printerName: printer } = useSettingsStore.getState();
    void run(Boolean(printer), async (signal) => {
      const qrs = await Promise.all(records.map((record) => makeQrDataUrl(scanCodeFor(record))));
      const labels = records.map((record, index) => ({
        qrDataUrl: qrs[index],
        name: record.name,
        code: displayCode(record.code),
        widthMm,
        heightMm,
        labelType: record.type,
      }));
      if (printer) {
        for (const label of labels) {
          // A dialog left while a label waits for the printer sends none of the rest.
          if (signal.aborted) return;
          await printLabelSilent({ ...label, printerName: printer, copies: 1 });
        }
      } else {
        await printHtml(labels.map((label) => buildLabelHtml(label)).join('\n'));
      }
    });
  }

  return (
    <LabelDialogFrame
      open={open}
      onClose={() => onOpenChange(false)}
      title={t('batchPrint.title')}
      className="max-h-[85vh] max-w-[510px] overflow-y-auto"
    >
      <div className="relative">
        <Search className="absolute top-1/2 left-3 size-4 -translate-y-1/2 text-muted-foreground" aria-hidden="true" />
        <input
          type="search"
          autoFocus
          value={search}
          onChange={(event) => setSearch(event.target.value)}
          placeholder={t('batchPrint.searchPlaceholder')}
          aria-label={t('batchPrint.searchPlaceholder')}
          className="h-11 w-full rounded-md border bg-background pr-9 pl-9"
        />
        {searching && (
          <Loader2
            data-testid="batch-searching"
            className="absolute top-1/2 right-3 size-4 -translate-y-1/2 animate-spin text-muted-foreground"
            aria-hidden="true"
          />
        )}
      </div>
      <SlowServerNote active={searching} className="-mt-3 self-end text-sm text-muted-foreground" />

      {results.length > 0 && (
        <ul aria-label={t('batchPrint.title')} className="max-h-[140px] space-y-1 overflow-y-auto">
          {results.map((result) => {
            const selected = isSelected(result.uuid);
            return (
              <li key={result.uuid}>
                <button
                  type="button"
                  aria-pressed={selected}
                  onClick={() => pick(result)}
                  className={`flex min-h-11 w-full items-center justify-between gap-2 rounded-md border px-3 py-2 text-left -outline-offset-2 ${
                    selected ? 'border-green-500 bg-green-50 dark:bg-green-950' : 'border-transparent hover:bg-muted'
                  }`}
                >
                  <span className="min-w-0">
                    <span className="block break-words">{result.name}</span>
                    {result.code && <span className="block text-xs break-all text-muted-foreground">{result.code}</span>}
                  </span>
                  {selected ? (
                    <Check className="size-4 shrink-0 text-green-600" aria-hidden="true" />
                  ) : (
                    <Plus className="size-4 shrink-0 text-muted-foreground" aria-hidden="true" />
                  )}
                </button>
              </li>
            );
          })}
        </ul>
      )}

      {selection.length > 0 && (
        <div className="space-y-1">
          <p className="text-sm font-medium">{t('batchPrint.selectedCount', { count: selection.length })}</p>
          <ul data-testid="batch-selection" className="max-h-[120px] space-y-1 overflow-y-auto">
            {selection.map((entry) => (
              <li key={entry.uuid} className="flex items-center justify-between gap-2 rounded bg-muted pl-2 text-sm">
                <span className="min-w-0 break-words">{entry.name}</span>
                <button
                  type="button"
                  onClick={() => setSelection((current) => current.filter((other) => other.uuid !== entry.uuid))}
                  aria-label={t('batchPrint.remove', { name: entry.name })}
                  className="flex h-11 w-11 shrink-0 items-center justify-center rounded hover:bg-background"
                >
                  <X className="size-3" aria-hidden="true" />
                </button>
              </li>
            ))}
          </ul>
        </div>
      )}

      {printerName && <p className="text-sm text-muted-foreground">{t('batchPrint.printerName', { name: printerName })}</p>}

      {printState === 'error' && <PrintErrorBox text={errorText || t('batchPrint.printError')} />}

      <PrintButton
        state={printState}
        disabled={selection.length === 0 || printState === 'printing' || printState === 'done'}
        onClick={print}
        className="h-11"
        printingText={t('batchPrint.printing')}
        sentText={t('batchPrint.sent')}
        onCancel={() => onOpenChange(false)}
        cancelText={t('common.cancel')}
      >
        {t('batchPrint.printCount', { count: selection.length })}
      </PrintButton>
    </LabelDialogFrame>
  );
}
