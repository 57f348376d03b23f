// The search card at the top of the checkout panel. Whatever is typed or scanned into the field
// only changes the search text: the field has no Enter action.
import { Loader2, Printer, Search } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { SlowServerNote } from '../../core/components/SlowServerNote';

export interface SearchCardProps {
  value: string;
  onChange: (text: string) => void;
  isSearching: boolean;
  printEnabled: boolean;
  onBatchPrint: () => void;
}

export function SearchCard({ value, onChange, isSearching, printEnabled, onBatchPrint }: SearchCardProps) {
  const { t } = useTranslation();
  return (
    <section className="rounded-xl border border-border bg-card p-4 text-card-foreground shadow-sm">
      <div className="flex items-end gap-3">
        <label className="flex min-w-0 flex-1 flex-col gap-1.5">
          {/* The note stands above the field's spinner, on a line that is there anyway. */}
          <span className="flex items-baseline justify-between gap-2">
            <span className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">{t('checkout.searchLabel')}</span>
            <SlowServerNote active={isSearching} className="text-xs font-medium text-muted-foreground" />
          </span>
          <span className="relative block">
            <Search className="pointer-events-none absolute left-3 top-1/2 h-5 w-5 -translate-y-1/2 text-muted-foreground" aria-hidden />
            <input
              type="text"
              value={value}
              onChange={(event) => onChange(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === 'Enter') event.preventDefault();
              }}
              placeholder={t('checkout.searchPlaceholder')}
              aria-label={t('checkout.searchPlaceholder')}
              autoComplete="off"
              // Room for the spinner only while it shows, so that the placeholder is seen whole.
              className={`h-12 w-full rounded-md border border-input bg-background pl-11 text-lg focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring ${isSearching ? 'pr-11' : 'pr-3'}`}
            />
            {isSearching && (
              <Loader2
                className="absolute right-3 top-1/2 h-5 w-5 -translate-y-1/2 animate-spin text-muted-foreground"
                data-testid="search-spinner"
                aria-hidden
              />
            )}
          </span>
        </label>
        {printEnabled && (
          <button
            type="button"
            onClick={onBatchPrint}
            title={t('checkout.batchPrint')}
            aria-label={t('checkout.batchPrint')}
            className="flex h-12 shrink-0 items-center gap-2 rounded-md border border-input bg-background px-4 font-medium hover:bg-accent"
          >
            <Printer className="h-5 w-5" aria-hidden />
            <span className="hidden sm:inline">{t('checkout.batch')}</span>
          </button>
        )}
      </div>
      <p className="mt-2 text-sm text-muted-foreground">{t('checkout.searchHint')}</p>
    </section>
  );
}
