// Offered when a search of at least two characters found nothing: create the item on the spot.
// Never while the server is out of reach: finding nothing then proves nothing (the results area
// says the search is unavailable).
import { PackagePlus } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { SearchResult } from '../../core/api/operations/searchItems';

const MIN_TEXT_LENGTH = 2;

export interface NoMatchBoxProps {
  text: string;
  isSearching: boolean;
  /** The shown results. */
  results: readonly SearchResult[];
  /** The server is out of reach. */
  offline?: boolean;
  onCreate: () => void;
}

export function NoMatchBox({ text, isSearching, results, offline = false, onCreate }: NoMatchBoxProps) {
  const { t } = useTranslation();
  const query = text.trim();
  if (offline || isSearching || query.length < MIN_TEXT_LENGTH || results.length > 0) return null;
  return (
    <div className="flex flex-wrap items-center justify-between gap-3 rounded-xl border-2 border-dashed border-border p-4">
      <p className="text-muted-foreground">{t('checkout.noItemsFound', { query })}</p>
      <button
        type="button"
        onClick={onCreate}
        className="flex min-h-11 items-center gap-2 rounded-md border border-input bg-background px-4 font-medium hover:bg-accent"
      >
        <PackagePlus className="h-5 w-5" aria-hidden />
        {t('checkout.createItem')}
      </button>
    </div>
  );
}
