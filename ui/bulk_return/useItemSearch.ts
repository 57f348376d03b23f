// The search field of the bulk-return screen: its text, the term it settles on 250 ms after the
// last keystroke, and the matching items.
import { keepPreviousData, useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useState } from 'react';
import { searchItems, type SearchResult } from '../core/api/operations/searchItems';
import { withoutListedItems } from '../core/api/searchResults';
import { ITEM_SEARCH_KEY, sharedListRefetchInterval } from '../core/api/serverFreshness';
import { useAppStateStore } from '../core/stores/appStateStore';

export const SEARCH_DEBOUNCE_MS = 250;
export const SEARCH_LIMIT = 10;
const MIN_TERM_LENGTH = 2;

function termOf(text: string): string {
  const trimmed = text.trim();
  return trimmed.length >= MIN_TERM_LENGTH ? trimmed : '';
}

const searchKey = (term: string) => [...ITEM_SEARCH_KEY, term, SEARCH_LIMIT] as const;

export function useItemSearch() {
  const [text, setText] = useState('');
  const [term, setTerm] = useState('');

  useEffect(() => {
    const timer = setTimeout(() => setTerm(termOf(text)), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [text]);

  const client = useQueryClient();
  const isOnline = useAppStateStore((s) => s.isOnline);
  const query = useQuery({
    queryKey: searchKey(term),
    queryFn: () => searchItems(term, SEARCH_LIMIT),
    enabled: term !== '',
    // While a new search runs the previous results stay shown.
    placeholderData: keepPreviousData,
    // Other counters change what is out.
    refetchInterval: sharedListRefetchInterval(isOnline),
  });

  /** Empties the field and the results at once. */
  const reset = useCallback(() => {
    setText('');
    setTerm('');
  }, []);

  /** The results for `typed` at once, without waiting for the pause after the last keystroke. */
  const resultsFor = useCallback(
    async (typed: string): Promise<SearchResult[]> => {
      const wanted = termOf(typed);
      if (wanted === '') return [];
      const found = await client.ensureQueryData({ queryKey: searchKey(wanted), queryFn: () => searchItems(wanted, SEARCH_LIMIT) });
      return withoutListedItems(found);
    },
    [client],
  );

  return {
    text,
    setText,
    term,
    results: term !== '' && query.data ? withoutListedItems(query.data) : [],
    searching: term !== '' && query.isFetching,
    reset,
    resultsFor,
  };
}
