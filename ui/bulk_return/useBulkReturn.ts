// State holder of the bulk-return screen: the list (kept for the session), code look-ups, the
// submission and the rental picker, with the tones and toasts that report their outcomes.
import { useQueryClient } from '@tanstack/react-query';
import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { errorText, isNetworkError } from '../core/api/errors';
import { newIdempotencyKey } from '../core/api/idempotency';
import { scanCode } from '../core/api/operations/scanCode';
import { submitBulkReturn } from '../core/api/operations/submitBulkReturn';
import { refreshServerData } from '../core/api/serverFreshness';
import { announce } from '../core/components/LiveRegion';
import { useSettingsStore } from '../core/stores/settingsStore';
import { useScannerPort } from '../core/scanning/scannerPort';
import { holdUnanswered, settleSent, updateReturnList, useBulkReturnSession, type SentList } from './bulkReturnSession';
import {
  addItem,
  candidateIdsFor,
  chooseRental,
  emptyReturnList,
  hasUnit,
  keyOfAdded,
  lineKey,
  readResults,
  removeLine,
  setQuantity,
  summarise,
  toEntries,
  type ItemToAdd,
} from './returnList';

function soundOn(): boolean {
  return useSettingsStore.getState().soundEnabled;
}

/** The line last added to or grown by a scan or a pick; `seq` tells a repeat of the same line. */
export interface TouchedLine {
  key: string;
  seq: number;
}

export function useBulkReturn() {
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  const { tones } = useScannerPort();
  const list = useBulkReturnSession((s) => s.list);
  const submitting = useBulkReturnSession((s) => s.submitting);
  const unanswered = useBulkReturnSession((s) => s.unanswered);
  // Scanner codes are not held back, so several look-ups may run at once: count them.
  const [lookUps, setLookUps] = useState(0);
  const [pickerKey, setPickerKey] = useState<string | null>(null);
  const [touched, setTouched] = useState<TouchedLine | null>(null);

  /** Adds one unit of the item; false when it was a unit already listed. */
  const add = useCallback(
    (item: ItemToAdd): boolean => {
      const session = useBulkReturnSession.getState();
      // A unit in the list waiting for an answer may be returned already: it is listed once.
      if (item.unit && (hasUnit(session.list, item.unit.id) || (session.unanswered && hasUnit(session.unanswered, item.unit.id)))) {
        toast.info(t('bulkReturn.unitAlreadyListed', { code: item.unit.code, defaultValue: 'Déjà dans la liste : {{code}}' }));
        return false;
      }
      updateReturnList((current) => addItem(current, item));
      const key = keyOfAdded(item);
      setTouched((previous) => ({ key, seq: (previous?.seq ?? 0) + 1 }));
      if (soundOn()) tones.itemAdded();
      const line = useBulkReturnSession.getState().list.lines.find((candidate) => lineKey(candidate) === key);
      if (line) announce(t('bulkReturn.added', { name: line.name, quantity: line.quantity }));
      return true;
    },
    [t],
  );

  /** Resolves a scanned or typed code and adds its item; tells whether a unit was added. Never rejects. */
  const lookUp = useCallback(
    async (raw: string): Promise<boolean> => {
      const code = raw.trim();
      if (code === '') return false;
      setLookUps((n) => n + 1);
      try {
        const answer = await scanCode(code);
        const item = answer?.found ? answer.item : null;
        if (!item) {
          if (soundOn()) tones.error();
          toast.warning(t('scan.unknownCode', { code }));
          return false;
        }
        const unit = answer.variant;
        if (!unit) return add({ item_id: item.id, name: item.name, code: item.code });
        // A unit goes back to the rental that holds that very unit; one that is out on none has
        // nothing to return (sent without a rental, another unit of the item would be returned).
        const unitCode = unit.code || unit.serial_number || code;
        const rental = answer.movement;
        if (!rental) {
          if (soundOn()) tones.error();
          toast.warning(`${item.name} (${unitCode}) : ${t('bulkReturn.statusNoOpenRental')}`);
          return false;
        }
        const renter = rental.renter?.name ?? answer.renter?.name;
        return add({
          item_id: item.id,
          name: item.name,
          code: item.code,
          rental: { id: rental.id, ...(renter && { renter_name: renter }) },
          unit: { id: unit.id, code: unitCode },
        });
      } catch (error) {
        if (soundOn()) tones.error();
        toast.error(errorText(error, t('scan.scanError'), t));
        return false;
      } finally {
        setLookUps((n) => n - 1);
      }
    },
    [add, t],
  );

  const submit = useCallback(async (): Promise<void> => {
    const session = useBulkReturnSession.getState();
    if (session.submitting) return;
    // A list left without an answer goes first, exactly as it was sent and under the same key.
    const sending: SentList | null =
      session.unanswered ?? (session.list.lines.length > 0 ? { lines: session.list.lines, key: newIdempotencyKey() } : null);
    if (!sending) return;
    const sent = sending.lines;
    useBulkReturnSession.setState({ submitting: true });
    try {
      const answer = await submitBulkReturn(toEntries(sent), { idempotencyKey: sending.key });
      const results = readResults(Array.isArray(answer?.results) ? answer.results : [], sent);
      const outcome = summarise(sent, results);
      settleSent(sending, results);
      setPickerKey(null);
      // Rentals were closed or changed and stock came back: no list may show them as they were.
      if (outcome.ok > 0) void refreshServerData(queryClient);
      if (soundOn()) (outcome.fail === 0 ? tones.success : tones.error)();
      const summary = t('bulkReturn.summary', {
        returned: t('bulkReturn.summaryReturned', { count: outcome.ok }),
        failed: t('bulkReturn.summaryFailed', { count: outcome.fail }),
      });
      if (outcome.fail === 0) toast.success(summary);
      else toast.warning(summary);
    } catch (error) {
      // Without an answer the list may have been applied; an answer, even a refusal, settles it.
      if (isNetworkError(error)) holdUnanswered(sending);
      else settleSent(sending, null);
      if (soundOn()) tones.error();
      toast.error(errorText(error, t('bulkReturn.submitError'), t));
    } finally {
      useBulkReturnSession.setState({ submitting: false });
    }
  }, [t, queryClient]);

  const changeQuantity = useCallback(
    (key: string, quantity: number) => updateReturnList((current) => setQuantity(current, key, quantity)),
    [],
  );
  const remove = useCallback((key: string) => updateReturnList((current) => removeLine(current, key)), []);
  const clear = useCallback(() => {
    updateReturnList(() => emptyReturnList);
    setPickerKey(null);
  }, []);
  const closePicker = useCallback(() => setPickerKey(null), []);
  const choose = useCallback(
    (rental: { id: number; renter_name?: string }) => {
      if (pickerKey !== null) updateReturnList((current) => chooseRental(current, pickerKey, rental));
      setPickerKey(null);
    },
    [pickerKey],
  );

  return {
    lines: list.lines,
    /** The lines of the list sent without an answer, shown apart; null when none waits. */
    unanswered: unanswered?.lines ?? null,
    results: list.results,
    scanning: lookUps > 0,
    submitting,
    touched,
    add,
    lookUp,
    submit,
    setQuantity: changeQuantity,
    remove,
    clear,
    picker: {
      line: list.lines.find((line) => lineKey(line) === pickerKey) ?? null,
      candidateIds: pickerKey === null ? [] : candidateIdsFor(list, pickerKey),
      open: setPickerKey,
      close: closePicker,
      choose,
    },
  };
}

export type BulkReturn = ReturnType<typeof useBulkReturn>;
