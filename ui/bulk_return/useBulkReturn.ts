// State holder of the bulk-return screen: the list, code look-ups, the submission and the rental
// picker, with the tones and toasts that report their outcomes.
import { useCallback, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { errorText, isNetworkError } from '../core/api/errors';
import { PayloadKey } from '../core/api/idempotency';
import { scanCode } from '../core/api/operations/scanCode';
import { submitBulkReturn } from '../core/api/operations/submitBulkReturn';
import { useSettingsStore } from '../core/stores/settingsStore';
import { playErrorTone, playItemAddedTone, playSuccessTone } from '../scan/tones';
import {
  addItem,
  afterSubmission,
  candidateIdsFor,
  chooseRental,
  emptyReturnList,
  removeLine,
  setQuantity,
  readResults,
  summarise,
  toEntries,
  type ItemToAdd,
  type ReturnListState,
} from './returnList';

function soundOn(): boolean {
  return useSettingsStore.getState().soundEnabled;
}

export function useBulkReturn() {
  const { t } = useTranslation();
  const [list, setList] = useState<ReturnListState>(emptyReturnList);
  // Scanner codes are not held back, so several look-ups may run at once: count them.
  const [lookUps, setLookUps] = useState(0);
  const [submitting, setSubmitting] = useState(false);
  const submittingRef = useRef(false);
  const submissionKey = useRef(new PayloadKey());
  const [pickerItemId, setPickerItemId] = useState<number | null>(null);

  // The submission sends the list as it is when the button is pressed.
  const listRef = useRef(list);
  listRef.current = list;

  const add = useCallback((item: ItemToAdd) => {
    setList((current) => addItem(current, item));
    if (soundOn()) playItemAddedTone();
  }, []);

  /** Resolves a scanned or typed code and adds its item. Never rejects. */
  const lookUp = useCallback(
    async (raw: string): Promise<void> => {
      const code = raw.trim();
      if (code === '') return;
      setLookUps((n) => n + 1);
      try {
        const answer = await scanCode(code);
        const item = answer?.found ? answer.item : null;
        if (!item) {
          if (soundOn()) playErrorTone();
          toast.warning(t('scan.unknownCode', { code }));
          return;
        }
        add({ item_id: item.id, name: item.name, code: item.code });
      } catch (error) {
        if (soundOn()) playErrorTone();
        toast.error(errorText(error, t('scan.scanError'), t));
      } finally {
        setLookUps((n) => n - 1);
      }
    },
    [add, t],
  );

  const submit = useCallback(async (): Promise<void> => {
    const sent = listRef.current;
    if (sent.lines.length === 0 || submittingRef.current) return;
    submittingRef.current = true;
    setSubmitting(true);
    try {
      const entries = toEntries(sent.lines);
      // The same list sent again after a lost answer keeps its key, so it is applied once.
      const answer = await submitBulkReturn(entries, { idempotencyKey: submissionKey.current.keyFor(entries) });
      submissionKey.current.forget();
      const results = readResults(Array.isArray(answer?.results) ? answer.results : []);
      const outcome = summarise(sent.lines, results);
      setList((current) => afterSubmission(current, sent.lines, results));
      setPickerItemId(null);
      if (soundOn()) (outcome.fail === 0 ? playSuccessTone : playErrorTone)();
      const summary = t('bulkReturn.summary', { ok: outcome.ok, fail: outcome.fail });
      if (outcome.fail === 0) toast.success(summary);
      else toast.warning(summary);
    } catch (error) {
      // An answer, even a refusal, settles the list as it was sent; without one it may have been applied.
      if (!isNetworkError(error)) submissionKey.current.forget();
      if (soundOn()) playErrorTone();
      toast.error(errorText(error, t('bulkReturn.submitError'), t));
    } finally {
      submittingRef.current = false;
      setSubmitting(false);
    }
  }, [t]);

  const changeQuantity = useCallback(
    (itemId: number, quantity: number) => setList((current) => setQuantity(current, itemId, quantity)),
    [],
  );
  const remove = useCallback((itemId: number) => setList((current) => removeLine(current, itemId)), []);
  const clear = useCallback(() => {
    setList(emptyReturnList);
    setPickerItemId(null);
  }, []);
  const closePicker = useCallback(() => setPickerItemId(null), []);
  const choose = useCallback(
    (rentalId: number) => {
      if (pickerItemId !== null) setList((current) => chooseRental(current, pickerItemId, rentalId));
      setPickerItemId(null);
    },
    [pickerItemId],
  );

  return {
    lines: list.lines,
    results: list.results,
    scanning: lookUps > 0,
    submitting,
    add,
    lookUp,
    submit,
    setQuantity: changeQuantity,
    remove,
    clear,
    picker: {
      line: list.lines.find((line) => line.item_id === pickerItemId) ?? null,
      candidateIds: pickerItemId === null ? [] : candidateIdsFor(list, pickerItemId),
      open: setPickerItemId,
      close: closePicker,
      choose,
    },
  };
}

export type BulkReturn = ReturnType<typeof useBulkReturn>;
