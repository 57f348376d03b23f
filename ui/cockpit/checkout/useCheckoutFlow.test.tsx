import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, renderHook, waitFor } from '@testing-library/react';
import { AxiosError, AxiosHeaders } from 'axios';
import type { ReactNode } from 'react';
import { toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { createMovement, type MovementInput } from '../../core/api/operations/createMovement';
import { refreshServerData } from '../../core/api/serverFreshness';
import { initI18n } from '../../core/i18n';
import { useActivityLogStore } from '../../core/stores/activityLogStore';
import { useSettingsStore } from '../../core/stores/settingsStore';
import type { AddCandidate, CheckoutFlowOptions, CockpitRenter } from '../flowTypes';
import type { CockpitServices } from '../services';
import { fakeCockpitServices } from '../testing/fakeServices';
import { useCheckoutFlow } from './useCheckoutFlow';

initI18n('fr');

vi.mock('../search/useItemSearch', () => ({ useItemSearch: () => ({ searchResults: [], isSearching: false }) }));
vi.mock('../../core/api/operations/createMovement', async (importActual) => ({
  ...(await importActual<typeof import('../../core/api/operations/createMovement')>()),
  createMovement: vi.fn(),
}));
vi.mock('../../core/api/serverFreshness', async (importActual) => ({
  ...(await importActual<typeof import('../../core/api/serverFreshness')>()),
  refreshServerData: vi.fn(async () => {}),
}));

const ZOE: CockpitRenter = { id: 4, name: 'Zoé' };
const drill: AddCandidate = { item_id: 1, name: 'Perceuse', code: 'PER-1', available_quantity: 2 };
const tape: AddCandidate = { item_id: 2, name: 'Scotch', available_quantity: 9, is_consumable: true };
const gloves: AddCandidate = { item_id: 3, name: 'Gants', available_quantity: 5 };

const networkError = () => new AxiosError('Network Error', 'ERR_NETWORK');
const refusal = (status: number, data: unknown) =>
  new AxiosError('Request failed', 'ERR_BAD_REQUEST', undefined, undefined, {
    status,
    statusText: '',
    headers: {},
    config: { headers: new AxiosHeaders() },
    data,
  });

let fake: ReturnType<typeof fakeCockpitServices>;
let onSuccess: ReturnType<typeof vi.fn<CheckoutFlowOptions['onSuccess']>>;
let client: QueryClient;

function setUp(overrides: Partial<CheckoutFlowOptions> = {}, ...candidates: AddCandidate[]) {
  client = new QueryClient({ defaultOptions: { mutations: { retry: 1, retryDelay: 1000 } } });
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>{fake.wrap(children)}</QueryClientProvider>
  );
  const options: CheckoutFlowOptions = { kind: 'rental', selectedRenter: ZOE, onSuccess, ...overrides };
  const hook = renderHook((props: CheckoutFlowOptions) => useCheckoutFlow(props), { initialProps: options, wrapper });
  act(() => candidates.forEach((candidate) => hook.result.current.addToCart(candidate)));
  return hook;
}

/** Presses validate and lets everything that needs no clock run. */
async function press(hook: ReturnType<typeof setUp>) {
  await act(async () => hook.result.current.rentalMutation.mutate());
}

async function elapse(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const posts = () => vi.mocked(createMovement).mock.calls.map(([movement, opts]) => ({ movement, key: opts?.idempotencyKey }));
const enqueued = () => (fake.services.enqueue as Mock<CockpitServices['enqueue']>).mock.calls;
const activity = () => useActivityLogStore.getState().entries;

beforeEach(() => {
  fake = fakeCockpitServices();
  onSuccess = vi.fn();
  vi.mocked(refreshServerData).mockClear();
  vi.mocked(createMovement).mockReset();
  useActivityLogStore.getState().clear();
  useSettingsStore.setState({ initialRentalStatus: 'in_treatment', autoSplitConsumptionFromRental: true });
});

afterEach(() => {
  vi.useRealTimers();
});

describe('a submission the server accepts', () => {
  it('posts the rental, then the consumption once the rental was taken, each with its own key', async () => {
    let acceptRental!: () => void;
    vi.mocked(createMovement)
      .mockImplementationOnce(() => new Promise((resolve) => (acceptRental = () => resolve({ id: 1 }))))
      .mockResolvedValueOnce({ id: 2 });
    const hook = setUp({}, drill, tape, tape, tape);

    await press(hook);
    expect(posts().map((p) => p.movement.kind)).toEqual(['rental']);
    await waitFor(() => expect(hook.result.current.rentalMutation.isPending).toBe(true));
    // Added while the submission runs: not part of it.
    act(() => hook.result.current.addToCart(gloves));
    await act(async () => acceptRental());

    expect(posts().map((p) => p.movement)).toEqual([
      { kind: 'rental', renter_id: 4, lines: [{ item_id: 1, quantity: 1 }], status: 'in_treatment' },
      { kind: 'consumption', renter_id: 4, lines: [{ item_id: 2, quantity: 3 }], status: 'in_treatment' },
    ]);
    const [first, second] = posts().map((p) => p.key);
    expect(first).toBeTruthy();
    expect(second).toBeTruthy();
    expect(first).not.toBe(second);

    expect(onSuccess).toHaveBeenCalledExactlyOnceWith('Emprunt validé !', 'Pour Zoé');
    expect(refreshServerData).toHaveBeenCalledExactlyOnceWith(client);
    expect(activity()).toMatchObject([
      { type: 'checkout', kind: 'rental', renterName: 'Zoé', items: [{ name: 'Perceuse', quantity: 1 }, { name: 'Scotch', quantity: 3 }] },
    ]);
    await waitFor(() => expect(hook.result.current.rentalMutation.isPending).toBe(false));
  });

  it('records a sale without renter, and names no one', async () => {
    vi.mocked(createMovement).mockResolvedValue({ id: 1 });
    const hook = setUp({ kind: 'sale', selectedRenter: null }, drill, tape);
    expect(hook.result.current.canCheckout).toBe(true);

    await press(hook);
    expect(posts().map((p) => p.movement)).toEqual([
      expect.objectContaining({ kind: 'sale', renter_id: null, lines: [{ item_id: 1, quantity: 1 }, { item_id: 2, quantity: 1 }] }),
    ]);
    expect(onSuccess).toHaveBeenCalledWith('Emprunt validé !', '');
    expect(activity()[0]).toMatchObject({ type: 'checkout', kind: 'sale', renterName: '' });
  });

  it.each([
    ['a rental without renter', { selectedRenter: null }, [drill], false],
    ['an empty cart', {}, [], false],
    ['a rental with a renter', {}, [drill], true],
    ['a line at its availability', { kind: 'sale' as const, selectedRenter: null }, [drill, drill], true],
    ['a line above its availability', { kind: 'sale' as const, selectedRenter: null }, [drill, drill, drill], false],
    ['a consumption without renter', { kind: 'consumption' as const, selectedRenter: null }, [tape], true],
  ])('can check out %s', (_, overrides, candidates, expected) => {
    expect(setUp(overrides, ...candidates).result.current.canCheckout).toBe(expected);
  });
});

describe('a submission that fails', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it('retries after 1 s with only the movement not yet taken, then queues it with its key', async () => {
    vi.mocked(createMovement).mockResolvedValueOnce({ id: 1 }).mockRejectedValue(networkError());
    const hook = setUp({}, drill, tape);

    await press(hook);
    expect(posts()).toHaveLength(2);
    await elapse(999);
    expect(posts()).toHaveLength(2);
    await elapse(1);

    const [rental, consumption, retry] = posts();
    expect(rental.movement.kind).toBe('rental');
    expect(retry).toEqual(consumption);
    expect(fake.services.enqueue).toHaveBeenCalledExactlyOnceWith(
      {
        url: '/kiosk/movements',
        method: 'POST',
        data: { kind: 'consumption', renter_id: 4, lines: [{ item_id: 2, quantity: 1 }], status: 'draft' },
        headers: { 'Idempotency-Key': consumption.key },
        retryCount: 0,
        maxRetries: 3,
        status: 'pending',
        summary: { kind: 'consumption', renterId: 4, renterName: 'Zoé', items: [{ name: 'Scotch', quantity: 1, itemId: 2 }] },
      },
      { queued: "Hors ligne — emprunt mis en file d'attente", failed: "Impossible d'enregistrer l'emprunt" },
    );
    expect(onSuccess).toHaveBeenCalledExactlyOnceWith('Emprunt validé (hors ligne) !', 'Pour Zoé');
    // Listed with what waits, so the activity can tell it as waiting.
    expect(activity()).toMatchObject([{ type: 'checkout', kind: 'rental', renterName: 'Zoé', pendingKeys: [consumption.key] }]);
    expect(refreshServerData).not.toHaveBeenCalled();
  });

  it('stops queuing at the first movement the queue refuses, and never queues the others twice', async () => {
    vi.mocked(createMovement).mockRejectedValue(networkError());
    vi.mocked(fake.services.enqueue).mockResolvedValueOnce(true).mockResolvedValueOnce(false);
    const hook = setUp({}, drill, tape);

    await press(hook);
    await elapse(1000);
    const queuedKinds = () => enqueued().map(([request]) => (request.data as MovementInput).kind);
    expect(queuedKinds()).toEqual(['rental', 'consumption']);
    expect(onSuccess).not.toHaveBeenCalled();
    expect(hook.result.current.cart).toHaveLength(2);

    vi.mocked(createMovement).mockClear();
    await press(hook);
    await elapse(1000);
    expect(posts().map((p) => p.movement.kind)).toEqual(['consumption', 'consumption']);
    expect(queuedKinds()).toEqual(['rental', 'consumption', 'consumption']);
    expect(onSuccess).toHaveBeenCalledExactlyOnceWith('Emprunt validé (hors ligne) !', 'Pour Zoé');
  });

  it('shows the server refusal, queues nothing, keeps the cart, and a new press reuses the keys', async () => {
    const errorToast = vi.spyOn(toast, 'error');
    vi.mocked(createMovement).mockRejectedValue(refusal(422, { message: 'Stock insuffisant pour Perceuse' }));
    const hook = setUp({}, drill, tape);

    await press(hook);
    await elapse(1000);
    expect(errorToast).toHaveBeenCalledExactlyOnceWith('Stock insuffisant pour Perceuse');
    expect(fake.services.enqueue).not.toHaveBeenCalled();
    expect(onSuccess).not.toHaveBeenCalled();
    expect(hook.result.current.cart.map((line) => line.name)).toEqual(['Perceuse', 'Scotch']);
    const refusedKey = posts()[0].key;
    expect(posts().map((p) => p.key)).toEqual([refusedKey, refusedKey]);

    vi.mocked(createMovement).mockClear().mockResolvedValue({ id: 1 });
    await press(hook);
    expect(posts().map((p) => p.key)).toEqual([refusedKey, expect.any(String)]);
    expect(posts()[1].key).not.toBe(refusedKey);
    expect(onSuccess).toHaveBeenCalledOnce();
  });

  it('refuses a rental without renter before posting anything', async () => {
    const errorToast = vi.spyOn(toast, 'error');
    const hook = setUp({ selectedRenter: null }, drill);
    await press(hook);
    await elapse(1000);
    expect(createMovement).not.toHaveBeenCalled();
    expect(errorToast).toHaveBeenCalledExactlyOnceWith('No renter selected');
  });

  it('makes new keys once the cart changed after a refusal', async () => {
    vi.mocked(createMovement).mockRejectedValueOnce(refusal(500, {})).mockRejectedValueOnce(refusal(500, {}));
    const hook = setUp({ kind: 'sale' }, drill);
    await press(hook);
    await elapse(1000);
    const refusedKey = posts()[0].key;

    vi.mocked(createMovement).mockClear().mockResolvedValue({ id: 1 });
    act(() => hook.result.current.handleUpdateQuantity(1, 2));
    await press(hook);
    expect(posts()).toHaveLength(1);
    expect(posts()[0].key).not.toBe(refusedKey);
  });
});
