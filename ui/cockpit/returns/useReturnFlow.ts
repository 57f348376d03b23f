// The return flow of the cockpit: the current renter's open rentals, the rental open in the
// editor with its line states, and the submission of what came back.
import { useMutation } from '@tanstack/react-query';
import { useCallback, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { errorText, isNetworkError } from '../../core/api/errors';
import { keyHeaders, PayloadKey } from '../../core/api/idempotency';
import type { OpenRental } from '../../core/api/operations/getOpenRentals';
import { getRenterOpenRentals } from '../../core/api/operations/getRenterOpenRentals';
import { returnLines, returnLinesPath, returnLinesRequest, type ReturnLineInput } from '../../core/api/operations/returnLines';
import { useActivityLogStore } from '../../core/stores/activityLogStore';
import type { FlowCallbacks, ReturnFlow, ReturnLineField, ReturnLineState } from '../flowTypes';
import { useCockpitServices } from '../services';
import { buildReturnStates, isPartialReturn, rentalRef, returnLinesBody, setSingleUnit, updateLine } from './returnEditor';

/** One press of the validate button: what is sent, and the key that makes it apply once. */
interface ReturnSubmission {
  rental: OpenRental | null;
  lines: ReturnLineInput[];
  note: string;
  key: string;
}

export function useReturnFlow(options: FlowCallbacks): ReturnFlow {
  const { t } = useTranslation();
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
    setIsLoadingRentals(false);
    setNoRentalsMessage('');
    setRentalList(list);
  }, []);

  const loadRentals = useCallback(
    async (renterId: number): Promise<void> => {
      const generation = ++loadGeneration.current;
      const current = () => generation === loadGeneration.current;
      setIsLoadingRentals(true);
      setNoRentalsMessage('');
      try {
        const found = await getRenterOpenRentals(renterId);
        if (!current()) return;
        setRentalList(found);
        if (found.length === 0) setNoRentalsMessage(t('return.noRentals'));
        if (found.length === 1) handleSelectRental(found[0]);
      } catch (error) {
        if (current()) setNoRentalsMessage(errorText(error, t('errors.defaultError'), t));
      } finally {
        if (current()) setIsLoadingRentals(false);
      }
    },
    [handleSelectRental, t],
  );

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
      const { selectedRenter, onSuccess, onRefreshOpenRentals } = latest.current;
      const name = selectedRenter?.name ?? '';
      onSuccess(t('returnFlow.success'), `Pour ${name}`);
      onRefreshOpenRentals();
      addEntry({
        type: 'return',
        label: `Retour — ${name}`,
        detail: (rental?.items ?? []).map((item) => item.name).join(', '),
      });
    },
    onError: async (error, { rental, lines, note, key }) => {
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
        },
        { queued: t('returnFlow.offlineQueued'), failed: t('returnFlow.queueFailed') },
      );
      if (!queued) return;
      // The queue now owns this write and its key; a later return is a new act.
      payloadKey.current?.forget();
      const { selectedRenter, onSuccess } = latest.current;
      onSuccess(t('returnFlow.offlineSuccess'), `Pour ${selectedRenter?.name ?? ''}`);
    },
  });

  const { mutate: send, isPending } = mutation;
  const mutate = useCallback(() => {
    const lines = returnLinesBody(returnStates);
    // Made when the operator presses; the same return pressed again keeps its key.
    const key = payloadKey.current!.keyFor({ ref: selectedRental ? rentalRef(selectedRental) : null, lines, note: returnNote.trim() });
    send({ rental: selectedRental, lines, note: returnNote, key });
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
