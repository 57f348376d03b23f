// The checkout search: the field's text settles into a query 250 ms after its last change, and
// each (query, synonyms) pair is one cached query of the shared query cache.
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { useEffect, useMemo, useState } from 'react';
import type { SearchResult } from '../../core/api/operations/searchItems';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { runItemQuery, shownResults } from './itemQuery';

export const SEARCH_DEBOUNCE_MS = 250;

export interface ItemSearch {
  /** The shown results of the current query: the default list while the query is empty. */
  searchResults: SearchResult[];
  /** A search request is under way. */
  isSearching: boolean;
}

export function useItemSearch(text: string): ItemSearch {
  const [query, setQuery] = useState(() => text.trim());
  const synonymsText = useSettingsStore((s) => s.searchSynonyms);

  useEffect(() => {
    const timer = setTimeout(() => setQuery(text.trim()), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [text]);

  // Freshness and retries are the cache's defaults. The observer follows the current key only,
  // so a late answer for an earlier query lands in that query's entry and is never shown.
  const search = useQuery({
    queryKey: ['kiosk', 'search', query, synonymsText],
    queryFn: () => runItemQuery(query, synonymsText),
    // While a new query runs the previous results stay shown.
    placeholderData: keepPreviousData,
  });

  // A query whose retries are spent shows nothing, without a message.
  const data = search.isError ? undefined : search.data;
  const searchResults = useMemo(() => (data ? shownResults(data) : []), [data]);
  return { searchResults, isSearching: search.isFetching };
}
