// The results area of the checkout panel: one card per shown result, which adds it to the cart,
// with a print button when printing is on; a hint when there is nothing to show, or that the
// search is unavailable while the server is out of reach.
import { Printer, Search, WifiOff } from 'lucide-react';
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import type { SearchResult } from '../../core/api/operations/searchItems';
import type { LabelTarget } from '../../core/lib/labelTarget';
import { KindBadge } from '../checkout/KindBadge';
import type { AddCandidate } from '../flowTypes';
import { toAddCandidate } from './itemQuery';

export interface SearchResultsAreaProps {
  /** The shown results. */
  results: readonly SearchResult[];
  renterSelected: boolean;
  /** The server is out of reach. */
  offline?: boolean;
  printEnabled: boolean;
  onAdd: (candidate: AddCandidate) => void;
  onPrintLabel: (target: LabelTarget) => void;
}

// Memoised: typing in the renter search or a step of the cart does not draw the results again.
export const SearchResultsArea = memo(function SearchResultsArea({ results, renterSelected, offline = false, printEnabled, onAdd, onPrintLabel }: SearchResultsAreaProps) {
  const { t } = useTranslation();
  if (results.length === 0) {
    const Icon = offline ? WifiOff : Search;
    const hint = renterSelected ? t('checkout.scanToAdd') : t('checkout.selectVolunteerFirst');
    return (
      <div className="flex h-full min-h-[160px] flex-col items-center justify-center gap-3 p-6 text-center text-muted-foreground">
        <Icon className="h-16 w-16 opacity-40" aria-hidden />
        <p className="text-lg">{offline ? t('errors.offlineSearch') : hint}</p>
      </div>
    );
  }
  return (
    <section className="flex h-full min-h-0 flex-col gap-2" data-testid="search-results">
      <h3 className="text-sm font-semibold text-muted-foreground">{t('checkout.searchResultsHeading')}</h3>
      <ul className="min-h-0 flex-1 space-y-2 overflow-y-auto">
        {results.map((result) => (
          <li key={`${result.type}-${result.id}`}>
            <ResultCard result={result} printEnabled={printEnabled} onAdd={onAdd} onPrintLabel={onPrintLabel} />
          </li>
        ))}
      </ul>
    </section>
  );
});

interface ResultCardProps {
  result: SearchResult;
  printEnabled: boolean;
  onAdd: (candidate: AddCandidate) => void;
  onPrintLabel: (target: LabelTarget) => void;
}

// A refetch keeps the objects of unchanged results, so only the cards whose result changed are
// drawn again.
const ResultCard = memo(function ResultCard({ result, printEnabled, onAdd, onPrintLabel }: ResultCardProps) {
  const { t } = useTranslation();
  return (
    <div className="flex overflow-hidden rounded-lg border border-border bg-background">
      <button
        type="button"
        onClick={() => onAdd(toAddCandidate(result))}
        className="flex min-h-14 min-w-0 flex-1 items-center gap-3 px-4 py-2 text-left -outline-offset-2 hover:bg-accent"
      >
        {/* Named by what it shows, after what it does: "Add to cart: <name> <kind> <code> <stock>". */}
        <span className="sr-only">{t('checkout.addToCart')} </span>
        <span className="min-w-0 flex-1">
          {/* Names wrap rather than cut: on a narrow column a cut name no longer tells tools apart. */}
          <span className="block font-bold break-words">{result.name}</span>
          {/* Kind and codes share a line, so that a card stays low and four or more fit. */}
          <span className="mt-1 flex min-w-0 flex-wrap items-center gap-x-2 gap-y-1 text-sm text-muted-foreground">
            {/* A serialised unit goes into the cart as returnable, so it is badged as such. */}
            <KindBadge consumable={result.type === 'item' && result.is_consumable} />
            {result.code && <span className="break-all">{result.code}</span>}
            {result.serial_number && <span className="break-all">SN: {result.serial_number}</span>}
          </span>
        </span>
        <Availability result={result} />
      </button>
      {printEnabled && (
        <button
          type="button"
          onClick={() => onPrintLabel({ uuid: result.uuid, name: result.name, code: result.code ?? '', type: result.type })}
          title={t('checkout.printLabel')}
          aria-label={t('checkout.printLabel')}
          className="flex w-12 shrink-0 items-center justify-center border-l border-border text-muted-foreground -outline-offset-2 hover:bg-accent hover:text-foreground"
        >
          <Printer className="h-5 w-5" aria-hidden />
        </button>
      )}
    </div>
  );
});

function Availability({ result }: { result: SearchResult }) {
  const { t } = useTranslation();
  if (result.type !== 'variant') {
    return (
      <span className="shrink-0 text-sm font-medium text-muted-foreground">
        {t('checkout.available', { count: result.available_quantity ?? 0 })}
      </span>
    );
  }
  return result.is_available === false ? (
    <span className="shrink-0 text-sm font-medium text-amber-600">{t('checkout.unavailableUnit')}</span>
  ) : (
    <span className="shrink-0 text-sm font-medium text-green-700">{t('checkout.availableUnit')}</span>
  );
}
