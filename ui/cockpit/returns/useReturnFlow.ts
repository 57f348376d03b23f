// The return flow of the cockpit: the current renter's open rentals, the rental open in the
// editor with its line states, and the submission of what came back.
import { queryOptions, useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { errorText, isNetworkError } from '../../core/api/errors';
import { keyHeaders, PayloadKey } from '../../core/api/idempotency';
import type { OpenRental } from '../../core/api/operations/getOpenRentals';
import { getRenterOpenRentals } from '../../core/api/operations/getRenterOpenRentals';
import { returnLines, returnLinesPath, returnLinesRequest, type ReturnLineInput } from '../../core/api/operations/returnLines';
import { refreshServerData, RENTER_RENTALS_KEY } from '../../core/api/serverFreshness';
import { useActivityLogStore } from '../../core/stores/activityLogStore';
import type { FlowCallbacks, ReturnFlow, ReturnLineField, ReturnLineState } from '../flowTypes';
import { useCockpitServices } from '../services';
import { buildReturnStates, isPartialReturn, rentalRef, returnLinesBody, returnSummary, setSingleUnit, updateLine } from './returnEditor';

/** One press of the validate button: what is sent, and the key that makes it apply once. */
interface ReturnSubmission {
  rental: OpenRental | null;
  lines: ReturnLineInput[];
  note: string;
  key: string;
  /** Line names by item, as the editor showed them. */
  names: ReadonlyMap<number, string>;
}

function renterRentalsQuery(renterId: number) {
  return queryOptions({
    queryKey: [...RENTER_RENTALS_KEY, renterId],
    queryFn: () => getRenterOpenRentals(renterId),
    // One attempt: a failure is shown at once, and the next refresh asks again.
    retry: false,
  });
}

export function useReturnFlow(options: FlowCallbacks): ReturnFlow {
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  const { enqueue } = useCockpitServices();
  // The renter and callbacks as they are when an answer arrives, not when the press happened.
  const latest = useRef(options);
  latest.current = options;

  const [rentals, setRentalList] = useState<OpenRental[]>([]);
  const [selectedRental, setSelectedRental] = useState<OpenRental | null>(null);
  const [returnStates, setReturnStates] = useState<ReturnLineState[]>([]);
  const [returnNote, setReturnNote] = useState('');
  const [isLoadingRentals, setIsLoadingRentals] = useState(false);
  const [noRentalsMessage, setNoRentalsMessage] = useState('');

  // Every change of whose rentals are shown (a new load, a given list, a reset) takes a new
  // number; a load whose number is no longer the latest drops its answer.
  const loadGeneration = useRef(0);
  // The renter whose loaded rentals are shown, null while none is (a given list, a reset): that
  // renter's entry of the cache is followed, so every refresh of it reaches the list.
  const [watchedRenter, setWatchedRenter] = useState<number | null>(null);
  // That entry's data as last taken into the list; any other data it holds later is a refresh.
  const takenList = useRef<OpenRental[] | undefined>(undefined);
  const payloadKey = useRef<PayloadKey | null>(null);
  payloadKey.current ??= new PayloadKey();

  const handleSelectRental = useCallback((rental: OpenRental) => {
    setSelectedRental(rental);
    setReturnStates(buildReturnStates(rental));
  }, []);

  // A list given from outside (an open rental picked in the column) replaces whatever a load
  // showed, its "no rentals" message included.
  const setRentals = useCallback((list: OpenRental[]) => {
    loadGeneration.current += 1;
    setWatchedRenter(null);
    setIsLoadingRentals(false);
    setNoRentalsMessage('');
    setRentalList(list);
  }, []);

  const loadRentals = useCallback(
    async (renterId: number): Promise<void> => {
      const generation = ++loadGeneration.current;
      const current = () => generation === loadGeneration.current;
      const query = renterRentalsQuery(renterId);
      setWatchedRenter(renterId);
      setIsLoadingRentals(true);
      setNoRentalsMessage('');
      try {
        // Asked anew whatever the cache holds: choosing a renter shows their rentals as they are.
        const answer = await queryClient.fetchQuery({ ...query, staleTime: 0 });
        if (!current()) return;
        const found = queryClient.getQueryData(query.queryKey) ?? answer;
        takenList.current = found;
        setRentalList(found);
        if (found.length === 0) setNoRentalsMessage(t('return.noRentals'));
        if (found.length === 1) handleSelectRental(found[0]);
      } catch (error) {
        if (!current()) return;
        // What the cache still holds is older than this failure: only a refresh replaces the message.
        takenList.current = queryClient.getQueryData(query.queryKey);
        setNoRentalsMessage(errorText(error, t('errors.defaultError'), t));
      } finally {
        if (current()) setIsLoadingRentals(false);
      }
    },
    [handleSelectRental, queryClient, t],
  );

  // The load above asks the server; this only follows the entry, so refreshes reach the list.
  // Without a watched renter it is disabled (-1 is no renter's id).
  const { data: refreshed } = useQuery({
    ...renterRentalsQuery(watchedRenter ?? -1),
    enabled: watchedRenter !== null,
    staleTime: Infinity,
    refetchOnMount: false,
    retryOnMount: false,
  });

  const handleUpdateState = useCallback((index: number, field: ReturnLineField, value: number | string) => {
    setReturnStates((states) => {
      const line = states[index];
      // The three outcomes of a single unit exclude each other: the one marked takes the unit.
      if (line && line.total_quantity === 1 && field !== 'damage_note' && Number(value) === 1) {
        return setSingleUnit(states, index, field);
      }
      return updateLine(states, index, field, value);
    });
  }, []);

  const cancelReturn = useCallback(() => {
    setSelectedRental(null);
    setReturnStates([]);
    setReturnNote('');
  }, []);

  // A refresh updates the list under the operator's hands: the return being edited stays as it
  // is, unless its rental is no longer open (returned elsewhere), which closes the editor.
  useEffect(() => {
    if (watchedRenter === null || isLoadingRentals || refreshed === undefined || refreshed === takenList.current) return;
    takenList.current = refreshed;
    setRentalList(refreshed);
    setNoRentalsMessage(refreshed.length === 0 ? t('return.noRentals') : '');
    if (selectedRental && !refreshed.some((rental) => rental.id === selectedRental.id)) cancelReturn();
  }, [refreshed, watchedRenter, isLoadingRentals, selectedRental, cancelReturn, t]);

  const reset = useCallback(() => {
    setRentals([]);
    cancelReturn();
  }, [cancelReturn, setRentals]);

  const addEntry = useActivityLogStore((s) => s.addEntry);

  const mutation = useMutation({
    mutationFn: ({ rental, lines, note, key }: ReturnSubmission) => {
      if (!rental) return Promise.reject(new Error('No rental selected'));
      return returnLines(rentalRef(rental), lines, { idempotencyKey: key, note });
    },
    onSuccess: (_answer, { rental }) => {
      payloadKey.current?.forget();
      const { selectedRenter, onSuccess } = latest.current;
      const name = selectedRenter?.name ?? '';
      onSuccess(t('returnFlow.success'), name ? t('cockpit.forRenter', { name }) : '');
      // The rental and the stock changed: no list may show them as they were.
      void refreshServerData(queryClient);
      addEntry({ kind: 'return', renterName: name, items: (rental?.items ?? []).map((item) => ({ name: item.name })) });
    },
    onError: async (error, { rental, lines, note, key, names }) => {
      if (!rental || !isNetworkError(error)) {
        toast.error(errorText(error, t('errors.defaultError'), t));
        return;
      }
      const queued = await enqueue(
        {
          url: returnLinesPath(rentalRef(rental)),
          method: 'POST',
          data: returnLinesRequest(lines, note),
          headers: keyHeaders(key),
          retryCount: 0,
          maxRetries: 3,
          status: 'pending',
          summary: returnSummary(rental, lines, names, latest.current.selectedRenter),
        },
        { queued: t('returnFlow.offlineQueued'), failed: t('returnFlow.queueFailed') },
      );
      if (!queued) return;
      // The queue now owns this write and its key; a later return is a new act.
      payloadKey.current?.forget();
      const { selectedRenter, onSuccess } = latest.current;
      const name = selectedRenter?.name ?? '';
      onSuccess(t('returnFlow.offlineSuccess'), name ? t('cockpit.forRenter', { name }) : '');
      addEntry({
        kind: 'return',
        renterName: name,
        items: rental.items.map((item) => ({ name: item.name })),
        pendingKeys: [key],
      });
    },
  });

  const { mutate: send, isPending } = mutation;
  const mutate = useCallback(() => {
    const lines = returnLinesBody(returnStates);
    // Made when the operator presses; the same return pressed again keeps its key.
    const key = payloadKey.current!.keyFor({ ref: selectedRental ? rentalRef(selectedRental) : null, lines, note: returnNote.trim() });
    const names = new Map(returnStates.map((state) => [state.item_id, state.name]));
    send({ rental: selectedRental, lines, note: returnNote, key, names });
  }, [returnStates, selectedRental, returnNote, send]);

  const returnMutation = useMemo(() => ({ mutate, isPending }), [mutate, isPending]);

  return {
    rentals,
    setRentals,
    selectedRental,
    returnStates,
    returnNote,
    setReturnNote,
    isLoadingRentals,
    noRentalsMessage,
    isPartialReturn: isPartialReturn(returnStates),
    loadRentals,
    handleSelectRental,
    handleUpdateState,
    returnMutation,
    cancelReturn,
    reset,
  };
}
