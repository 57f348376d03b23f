// The cockpit's handling of one scanned or typed code: ask the server what it is, then serve its
// holder's return, select the volunteer, or put it in the cart, with a tone and a toast.
import { useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useCallback, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { errorText } from '../../core/api/errors';
import type { OpenRental } from '../../core/api/operations/getOpenRentals';
import { scanCode } from '../../core/api/operations/scanCode';
import { RENTER_RENTALS_KEY } from '../../core/api/serverFreshness';
import { useFeedbackToast } from '../../core/layout/feedbackToast';
import type { LabelTarget } from '../../core/lib/labelTarget';
import type { AddCandidate, CockpitRenter, ReturnFlow } from '../flowTypes';
import type { CockpitMode } from '../modes';
import { useScannerPort } from '../../core/scanning/scannerPort';
import { decideScan } from './scanDecision';

export interface ScanDispatchDeps {
  getMode: () => CockpitMode;
  setTab: (mode: CockpitMode) => void;
  selectRenter: (renter: CockpitRenter) => void;
  addToCart: (candidate: AddCandidate) => void;
  returns: Pick<ReturnFlow, 'reset' | 'loadRentals' | 'handleSelectRental'>;
  onPrintLabel: (target: LabelTarget) => void;
  printEnabled: () => boolean;
}

/** Long enough to read a list of names. */
const ALSO_HELD_BY_DURATION_MS = 6000;

/**
 * The rental `rentalId` in the renter's list as a load fetched it at `since` or later; null when
 * no such list holds it (the load failed, or the rental is no longer open).
 */
function loadedRental(client: QueryClient, renterId: number, rentalId: number, since: number): OpenRental | null {
  const loaded = client.getQueryState<OpenRental[]>([...RENTER_RENTALS_KEY, renterId]);
  if (!loaded || loaded.dataUpdatedAt < since) return null;
  return loaded.data?.find((rental) => rental.id === rentalId) ?? null;
}

/**
 * The dispatch, stable across renders. It completes once every step is done, reports its own
 * failures and never rejects; scans are never queued offline. Dispatches are not serialised: each
 * applies the mode current when its code arrived, in the order the server answers.
 */
export function useScanDispatch(deps: ScanDispatchDeps): (code: string) => Promise<void> {
  const { t } = useTranslation();
  const { tones } = useScannerPort();
  // One toast for the scans' outcomes, taken over by each new one while it is on screen.
  const feedback = useFeedbackToast();
  const queryClient = useQueryClient();
  const latest = useRef({ deps, t, tones, feedback, queryClient });
  latest.current = { deps, t, tones, feedback, queryClient };
  // Counts the dispatches that chose whom to serve: a rental is opened only by the latest of them.
  const served = useRef(0);

  return useCallback(async (code: string): Promise<void> => {
    const { deps: d, t: tr, tones: sound, feedback: show, queryClient: client } = latest.current;
    const mode = d.getMode();
    try {
      const decision = decideScan(await scanCode(code), mode);
      switch (decision.kind) {
        case 'unknown':
          sound.error();
          show('warning', tr('scan.unknownCode', { code }));
          return;
        case 'select-holder': {
          const { renter, alsoHeldBy, itemName, rentalId } = decision;
          const turn = ++served.current;
          d.selectRenter(renter);
          d.returns.reset();
          d.setTab('return');
          const asked = Date.now();
          await d.returns.loadRentals(renter.id);
          const rental = rentalId === null || turn !== served.current ? null : loadedRental(client, renter.id, rentalId, asked);
          if (rental) d.returns.handleSelectRental(rental);
          sound.success();
          if (alsoHeldBy) {
            const text = tr('scan.alsoHeldBy', { item: itemName, holders: alsoHeldBy.join(', ') });
            toast.info(text, { duration: ALSO_HELD_BY_DURATION_MS });
          } else {
            show('info', tr('scan.rentedBy', { item: itemName, renter: renter.name }));
          }
          return;
        }
        case 'select-renter':
          served.current += 1;
          d.selectRenter(decision.renter);
          d.returns.reset();
          await d.returns.loadRentals(decision.renter.id);
          sound.success();
          return;
        case 'add': {
          const { candidate, labelType } = decision;
          if (decision.switchToRental) d.setTab('rental');
          d.addToCart(candidate);
          sound.itemAdded();
          const target: LabelTarget = {
            uuid: candidate.uuid ?? '',
            name: candidate.name,
            code: candidate.code ?? '',
            type: labelType,
          };
          const print = d.printEnabled()
            ? { action: { label: tr('scan.print'), onClick: () => latest.current.deps.onPrintLabel(target) } }
            : undefined;
          show('success', tr('scan.addedToCart', { name: candidate.name }), print);
          return;
        }
        case 'nothing':
          return;
      }
    } catch (error) {
      sound.error();
      toast.error(errorText(error, tr('scan.scanError'), tr));
    }
  }, []);
}
