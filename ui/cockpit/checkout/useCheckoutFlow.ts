// The checkout's state holder: the cart, the search text, and the submission that records the
// cart as one or two movements on the server, or in the offline queue when the server is out of
// reach.
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useCallback, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { errorText, isNetworkError } from '../../core/api/errors';
import { keyHeaders } from '../../core/api/idempotency';
import { createMovement, movementBody } from '../../core/api/operations/createMovement';
import { refreshServerData } from '../../core/api/serverFreshness';
import { useActivityLogStore, type ActivityItem } from '../../core/stores/activityLogStore';
import { useSettingsStore } from '../../core/stores/settingsStore';
import type { AddCandidate, CartLine, CheckoutFlow, CheckoutFlowOptions, CheckoutKind, CockpitRenter } from '../flowTypes';
import { useItemSearch } from '../search/useItemSearch';
import { useCockpitServices } from '../services';
import { addToCart as addLine, linesOverStock, removeLine, updateQuantity } from './cart';
import { planFor, type CheckoutPlan } from './movementPlan';
import { movementSummary } from './writeSummary';

/** One press of the validate button, as it was at the press. */
interface Submitted {
  plan: CheckoutPlan;
  kind: CheckoutKind;
  renter: CockpitRenter | null;
  cart: CartLine[];
}

const MOVEMENTS_URL = '/kiosk/movements';

function cartItems(cart: CartLine[]): ActivityItem[] {
  return cart.map((line) => ({ name: line.name, quantity: line.quantity }));
}

export function useCheckoutFlow(options: CheckoutFlowOptions): CheckoutFlow {
  const { kind, selectedRenter, onSuccess } = options;
  const queryClient = useQueryClient();
  const { t } = useTranslation();
  const { enqueue } = useCockpitServices();
  const initialRentalStatus = useSettingsStore((s) => s.initialRentalStatus);
  const autoSplit = useSettingsStore((s) => s.autoSplitConsumptionFromRental);

  const [cart, setCart] = useState<CartLine[]>([]);
  const [scanSearch, setScanSearch] = useState('');
  const { searchResults, isSearching, offline: searchOffline } = useItemSearch(scanSearch);

  // The plan of the last press that is not yet fully recorded. A new press of the same checkout
  // takes it up again, so what the server (or the queue) already took is not sent twice.
  const planRef = useRef<CheckoutPlan | null>(null);
  const submittingRef = useRef(false);

  const forget = (plan: CheckoutPlan) => {
    if (planRef.current === plan) planRef.current = null;
  };
  const forWhom = (renter: CockpitRenter | null) => (renter?.name ? t('cockpit.forRenter', { name: renter.name }) : '');

  const mutation = useMutation({
    // Runs again as a whole on the automatic retry; movements accepted meanwhile are skipped.
    mutationFn: async ({ plan, kind: movementKind, renter }: Submitted) => {
      if (movementKind === 'rental' && !renter) throw new Error('No renter selected');
      // Strictly one after the other: a consumption is never sent before its rental was taken.
      for (const planned of plan.movements) {
        if (planned.accepted) continue;
        await createMovement(planned.request, { idempotencyKey: planned.key });
        planned.accepted = true;
      }
    },
    onSuccess: (_data, { plan, kind: movementKind, renter, cart: submittedCart }) => {
      forget(plan);
      onSuccess(t('checkoutFlow.success'), forWhom(renter));
      // The stock and the open rentals changed: no list may show them as they were.
      void refreshServerData(queryClient);
      useActivityLogStore.getState().addEntry({
        kind: movementKind,
        renterName: renter?.name ?? '',
        items: cartItems(submittedCart),
      });
    },
    // Awaited by the mutation, so the submission stays under way until the queuing is done.
    onError: async (error, { plan, kind: movementKind, renter, cart: submittedCart }) => {
      if (!isNetworkError(error)) {
        toast.error(errorText(error, t('errors.defaultError')));
        return;
      }
      const texts = { queued: t('checkoutFlow.offlineQueued'), failed: t('checkoutFlow.queueFailed') };
      const queuedKeys: string[] = [];
      for (const planned of plan.movements) {
        if (planned.accepted) continue;
        const queued = await enqueue(
          {
            url: MOVEMENTS_URL,
            method: 'POST',
            data: movementBody(planned.request),
            headers: keyHeaders(planned.key),
            retryCount: 0,
            maxRetries: 3,
            status: 'pending',
            summary: movementSummary(planned.request, submittedCart, renter),
          },
          texts,
        );
        // The queue's own error toast stands; what was queued stays queued under this plan.
        if (!queued) return;
        planned.accepted = true;
        queuedKeys.push(planned.key);
      }
      forget(plan);
      onSuccess(t('checkoutFlow.offlineSuccess'), forWhom(renter));
      // Listed like any checkout; the entry shows its writes as waiting for as long as they wait.
      useActivityLogStore.getState().addEntry({
        kind: movementKind,
        renterName: renter?.name ?? '',
        items: cartItems(submittedCart),
        pendingKeys: queuedKeys,
      });
    },
    onSettled: () => {
      submittingRef.current = false;
    },
  });

  const submit = () => {
    if (submittingRef.current || cart.length === 0) return;
    const plan = planFor(planRef.current, {
      cart,
      kind,
      renterId: selectedRenter?.id ?? null,
      status: initialRentalStatus,
      autoSplit,
    });
    planRef.current = plan;
    submittingRef.current = true;
    mutation.mutate({ plan, kind, renter: selectedRenter, cart });
  };

  const addToCart = useCallback((candidate: AddCandidate) => setCart((current) => addLine(current, candidate)), []);
  const handleUpdateQuantity = useCallback(
    (itemId: number, quantity: number, variantId?: number) =>
      setCart((current) => updateQuantity(current, itemId, quantity, variantId)),
    [],
  );
  const handleRemoveItem = useCallback(
    (itemId: number, variantId?: number) => setCart((current) => removeLine(current, itemId, variantId)),
    [],
  );
  const reset = useCallback(() => {
    setCart([]);
    setScanSearch('');
    // Starting over is a new checkout, even if the same cart is filled again.
    planRef.current = null;
  }, []);

  return {
    cart,
    addToCart,
    handleUpdateQuantity,
    handleRemoveItem,
    canCheckout: cart.length > 0 && linesOverStock(cart).length === 0 && (kind !== 'rental' || selectedRenter !== null),
    rentalMutation: { mutate: submit, isPending: mutation.isPending },
    reset,
    scanSearch,
    setScanSearch,
    searchResults,
    isSearching,
    searchOffline,
  };
}
