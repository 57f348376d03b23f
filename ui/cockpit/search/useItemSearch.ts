// The checkout search: the field's text settles into a query 250 ms after its last change, and
// each (query, synonyms) pair is one cached query of the shared query cache.
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { useEffect, useMemo, useState } from 'react';
import { isNetworkError } from '../../core/api/errors';
import type { SearchResult } from '../../core/api/operations/searchItems';
import { ITEM_SEARCH_KEY, sharedListRefetchInterval } from '../../core/api/serverFreshness';
import { useAppStateStore } from '../../core/stores/appStateStore';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { runItemQuery, shownResults } from './itemQuery';

export const SEARCH_DEBOUNCE_MS = 250;

export interface ItemSearch {
  /** The shown results of the current query: the default list while the query is empty. */
  searchResults: SearchResult[];
  /** A search request is under way. */
  isSearching: boolean;
  /**
   * The server is out of reach (by the last probe, or this query got no answer): an empty list
   * then says nothing about what exists.
   */
  offline: boolean;
}

export function useItemSearch(text: string): ItemSearch {
  const [query, setQuery] = useState(() => text.trim());
  const synonymsText = useSettingsStore((s) => s.searchSynonyms);
  const isOnline = useAppStateStore((s) => s.isOnline);

  useEffect(() => {
    const timer = setTimeout(() => setQuery(text.trim()), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [text]);

  // Retries are the cache's defaults; the stock shown is fetched again while online, as other
  // counters change it. The observer follows the current key only, so a late answer for an
  // earlier query lands in that query's entry and is never shown.
  const search = useQuery({
    queryKey: [...ITEM_SEARCH_KEY, query, synonymsText],
    queryFn: () => runItemQuery(query, synonymsText),
    // While a new query runs the previous results stay shown.
    placeholderData: keepPreviousData,
    refetchInterval: sharedListRefetchInterval(isOnline),
  });

  // A query whose retries are spent shows nothing; only one left without an answer says why.
  const data = search.isError ? undefined : search.data;
  const searchResults = useMemo(() => (data ? shownResults(data) : []), [data]);
  const offline = !isOnline || (search.isError && isNetworkError(search.error));
  return { searchResults, isSearching: search.isFetching, offline };
}
