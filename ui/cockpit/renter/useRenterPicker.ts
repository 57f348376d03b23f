// State of the renter picker: the typed text, the delayed server search, the recent renters,
// the keyboard highlight and the on-the-spot creation of a renter.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { errorText, isNetworkError } from '../../core/api/errors';
import { PayloadKey } from '../../core/api/idempotency';
import { createRenter } from '../../core/api/operations/createRenter';
import { searchRenters } from '../../core/api/operations/searchRenters';
import { refreshServerData, RENTERS_KEY } from '../../core/api/serverFreshness';
import type { Renter } from '../../core/api/types';
import { useAppStateStore } from '../../core/stores/appStateStore';
import { isSearchable, narrowRenters, RECENT_PAGE_SIZE, SEARCH_DELAY_MS, SEARCH_PAGE_SIZE } from './renterMatch';

export interface RenterPickerState {
  query: string;
  results: Renter[];
  searching: boolean;
  /**
   * The server is out of reach (by the last probe, or the search got no answer): finding nobody
   * then proves nothing, and no renter may be created.
   */
  offline: boolean;
  creating: boolean;
  highlight: number;
  recent: Renter[];
  setQuery: (text: string) => void;
  onKeyDown: (event: KeyboardEvent<HTMLInputElement>) => void;
  create: () => Promise<void>;
}

const RECENT_KEY = [...RENTERS_KEY, 'recent', RECENT_PAGE_SIZE] as const;
const NO_RENTERS: Renter[] = [];

export function useRenterPicker(selected: object | null, onSelect: (renter: Renter) => void): RenterPickerState {
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  const isOnline = useAppStateStore((s) => s.isOnline);
  const [query, setQueryText] = useState('');
  const createKey = useRef(new PayloadKey());
  const [results, setResults] = useState<Renter[]>([]);
  const [searching, setSearching] = useState(false);
  const [searchUnanswered, setSearchUnanswered] = useState(false);
  const [creating, setCreating] = useState(false);
  const [highlight, setHighlight] = useState(-1);

  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Every keystroke starts a new generation; an answer for an older one is dropped, so a slow
  // answer for an earlier text never replaces the results of the current one.
  const generation = useRef(0);

  const cancelScheduled = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => cancelScheduled, []);

  const runSearch = useCallback(async (text: string, own: number) => {
    try {
      const answer = await searchRenters(text, SEARCH_PAGE_SIZE);
      if (own !== generation.current) return;
      setResults(narrowRenters(text, answer));
      setSearchUnanswered(false);
    } catch (error) {
      if (own !== generation.current) return;
      setResults([]);
      setSearchUnanswered(isNetworkError(error));
    }
    setHighlight(-1);
    setSearching(false);
  }, []);

  const setQuery = useCallback(
    (text: string) => {
      setQueryText(text);
      cancelScheduled();
      const own = ++generation.current;
      if (!isSearchable(text)) {
        setResults([]);
        setSearching(false);
        return;
      }
      setSearching(true);
      timer.current = setTimeout(() => {
        timer.current = null;
        void runSearch(text, own);
      }, SEARCH_DELAY_MS);
    },
    [runSearch],
  );

  // The recent renters are asked for whenever the picker shows its search form; a failure keeps
  // the list shown.
  const noneSelected = selected === null;
  const recentQuery = useQuery({
    queryKey: RECENT_KEY,
    queryFn: () => searchRenters('', RECENT_PAGE_SIZE),
    enabled: noneSelected,
    staleTime: 0,
  });
  // An answer still on its way when the form is left is for a form no longer shown: dropped.
  useEffect(() => {
    if (!noneSelected) void queryClient.cancelQueries({ queryKey: RECENT_KEY });
  }, [noneSelected, queryClient]);
  const recent = Array.isArray(recentQuery.data) ? recentQuery.data : NO_RENTERS;

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (results.length === 0) return;
    if (event.key === 'ArrowDown') {
      event.preventDefault();
      setHighlight((index) => Math.min(index + 1, results.length - 1));
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      setHighlight((index) => (index < 0 ? -1 : Math.max(index - 1, 0)));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      const chosen = results[highlight];
      if (chosen) onSelect(chosen);
    }
  };

  const create = async () => {
    const name = query.trim();
    if (!isSearchable(name) || creating) return;
    setCreating(true);
    try {
      // A second press after a lost answer must not create the volunteer twice.
      const renter = await createRenter(name, { idempotencyKey: createKey.current.keyFor(name) });
      createKey.current.forget();
      // The new renter belongs in the recent renters and in every renter list.
      void refreshServerData(queryClient);
      onSelect(renter);
      cancelScheduled();
      generation.current++;
      setQueryText('');
      setResults([]);
      setSearching(false);
    } catch (error) {
      toast.error(errorText(error, t('renterSearch.createError'), t));
    } finally {
      setCreating(false);
    }
  };

  const offline = !isOnline || searchUnanswered;
  return { query, results, searching, offline, creating, highlight, recent, setQuery, onKeyDown, create };
}
