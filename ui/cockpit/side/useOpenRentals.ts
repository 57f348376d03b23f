// Every rental still open (in treatment, ongoing or overdue), with its renter: one cached query
// shared by the right column, the drawer and the tab row's count.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../core/api/errors';
import type { OpenRental } from '../../core/api/operations/getOpenRentals';
import { OPEN_RENTALS_KEY, openRentalsQuery } from '../../core/api/queryKeys';
import { sharedListRefetchInterval } from '../../core/api/serverFreshness';
import { useAppStateStore } from '../../core/stores/appStateStore';
import type { OpenRentalsQuery } from '../flowTypes';

const SHOWN_RENTALS = 150;
const NONE: OpenRental[] = [];

export function useOpenRentals(): OpenRentalsQuery {
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  const isOnline = useAppStateStore((s) => s.isOnline);
  // Other counters lend and take back too.
  const query = useQuery({ ...openRentalsQuery, refetchInterval: sharedListRefetchInterval(isOnline) });

  const fetchAllOpen = useCallback(() => {
    void queryClient.invalidateQueries({ queryKey: OPEN_RENTALS_KEY });
  }, [queryClient]);

  // The same list from one drawing to the next while the data stays, for the memoised lists.
  const shown = useMemo(() => (query.data ? query.data.slice(0, SHOWN_RENTALS) : NONE), [query.data]);

  return {
    allOpenRentals: shown,
    isLoadingAllOpen: query.isPending && query.fetchStatus !== 'idle',
    allOpenError: query.isError ? errorText(query.error, t('openRentals.loadError'), t) : '',
    fetchAllOpen,
  };
}
