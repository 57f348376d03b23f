import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, renderHook } from '@testing-library/react';
import { AxiosError, AxiosHeaders } from 'axios';
import type { ReactNode } from 'react';
import { toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { OpenRental } from '../../core/api/operations/getOpenRentals';
import { getRenterOpenRentals } from '../../core/api/operations/getRenterOpenRentals';
import { returnLines } from '../../core/api/operations/returnLines';
import { refreshServerData } from '../../core/api/serverFreshness';
import { initI18n } from '../../core/i18n';
import { useActivityLogStore } from '../../core/stores/activityLogStore';
import type { FlowCallbacks } from '../flowTypes';
import { fakeCockpitServices } from '../testing/fakeServices';
import { useReturnFlow } from './useReturnFlow';

initI18n('fr');

vi.mock('../../core/api/operations/getRenterOpenRentals', () => ({ getRenterOpenRentals: vi.fn() }));
vi.mock('../../core/api/operations/returnLines', async (original) => ({
  ...(await original<typeof import('../../core/api/operations/returnLines')>()),
  returnLines: vi.fn(),
}));
vi.mock('sonner', () => ({ toast: { success: vi.fn(), warning: vi.fn(), error: vi.fn(), info: vi.fn() } }));

const rental = (id: number, uuid: string | null, names: string[] = ['Rallonge 25 m']): OpenRental => ({
  id,
  uuid,
  status: 'ongoing',
  note: null,
  expected_return_at: null,
  created_at: '2025-03-05T12:00:00Z',
  renter: { id: 6, uuid: 'r6', name: 'Léa Rochat' },
  items: names.map((name, i) => ({
    item_id: 100 + i,
    name,
    quantity: 2,
    returned_quantity: 0,
    lost_quantity: 0,
    is_consumable: name === 'Gaffer',
  })),
});

function failure(status?: number, data?: unknown): AxiosError {
  if (status === undefined) return new AxiosError('Network Error', 'ERR_NETWORK');
  const response = { status, statusText: '', headers: {}, data, config: { headers: new AxiosHeaders() } };
  return new AxiosError(`Request failed with status code ${status}`, 'ERR_BAD_RESPONSE', undefined, undefined, response);
}

/** A promise settled from the test, to control the order in which answers arrive. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

let fake: ReturnType<typeof fakeCockpitServices>;
let callbacks: FlowCallbacks & {
  onSuccess: ReturnType<typeof vi.fn<FlowCallbacks['onSuccess']>>;
};
let client: QueryClient;

function renderFlow() {
  // The application's write defaults: one retry after 1 s.
  client = new QueryClient({ defaultOptions: { mutations: { retry: 1, retryDelay: 1000 } } });
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>{fake.wrap(children)}</QueryClientProvider>
  );
  return renderHook(() => useReturnFlow(callbacks), { wrapper });
}

type View = ReturnType<typeof renderFlow>;

async function openedOn(rentalToOpen: OpenRental): Promise<View> {
  vi.mocked(getRenterOpenRentals).mockResolvedValue([rentalToOpen]);
  const view = renderFlow();
  await act(() => view.result.current.loadRentals(6));
  return view;
}

/** Presses validate and lets the submission, its retry and its outcome run. */
async function validate(view: View) {
  act(() => view.result.current.returnMutation.mutate());
  await act(() => vi.advanceTimersByTimeAsync(1500));
}

const sentKeys = () => vi.mocked(returnLines).mock.calls.map((call) => call[2]?.idempotencyKey);

beforeEach(() => {
  vi.clearAllMocks();
  fake = fakeCockpitServices();
  callbacks = { selectedRenter: { id: 6, name: 'Léa Rochat' }, onSuccess: vi.fn() };
  useActivityLogStore.setState({ entries: [] });
});

afterEach(() => {
  vi.useRealTimers();
});

describe('loadRentals', () => {
  it.each([
    ['one rental: the editor opens on it', async () => [rental(1, 'u1')], 1, 'u1', ''],
    ['two rentals: the list, nothing opened', async () => [rental(1, 'u1'), rental(2, 'u2')], 2, null, ''],
    ['none', async () => [], 0, null, 'Aucun emprunt en cours.'],
    ['a server error', () => Promise.reject(failure(500, { message: 'Base indisponible' })), 0, null, 'Base indisponible'],
    ['a failure without text', () => Promise.reject(new Error('')), 0, null, 'Une erreur est survenue'],
  ])('%s', async (_, answer, count, opened, message) => {
    vi.mocked(getRenterOpenRentals).mockImplementation(answer);
    const view = renderFlow();
    await act(() => view.result.current.loadRentals(6));
    const flow = view.result.current;
    expect(getRenterOpenRentals).toHaveBeenCalledWith(6);
    expect([flow.rentals.length, flow.selectedRental?.uuid ?? null, flow.noRentalsMessage, flow.isLoadingRentals]).toEqual([
      count,
      opened,
      message,
      false,
    ]);
    expect(flow.returnStates).toHaveLength(opened ? 1 : 0);
  });

  it("drops a former renter's late answer", async () => {
    const forA = deferred<OpenRental[]>();
    const forB = deferred<OpenRental[]>();
    vi.mocked(getRenterOpenRentals).mockImplementation((id) => (id === 1 ? forA.promise : forB.promise));
    const view = renderFlow();
    let loads: Promise<void>[] = [];
    act(() => {
      loads = [view.result.current.loadRentals(1), view.result.current.loadRentals(2)];
    });
    await act(async () => forB.resolve([rental(20, 'b1'), rental(21, 'b2')]));
    await act(async () => forA.resolve([rental(10, 'a1')]));
    await act(() => Promise.all(loads));
    expect(view.result.current.rentals.map((r) => r.uuid)).toEqual(['b1', 'b2']);
    expect(view.result.current.selectedRental).toBeNull();
  });

  it.each([
    ['reset', (view: View) => view.result.current.reset(), []],
    ['a list given by the screen', (view: View) => view.result.current.setRentals([rental(30, 'picked')]), ['picked']],
  ])('%s while loading drops the pending answer and ends the loading', async (_, supersede, expected) => {
    const pending = deferred<OpenRental[]>();
    vi.mocked(getRenterOpenRentals).mockReturnValue(pending.promise);
    const view = renderFlow();
    let load: Promise<void> = Promise.resolve();
    act(() => {
      load = view.result.current.loadRentals(1);
    });
    expect(view.result.current.isLoadingRentals).toBe(true);
    act(() => supersede(view));
    await act(async () => {
      pending.resolve([rental(10, 'a1')]);
      await load;
    });
    expect(view.result.current.rentals.map((r) => r.uuid)).toEqual(expected);
    expect(view.result.current.isLoadingRentals).toBe(false);
  });
});

describe('editing', () => {
  it('marking a one-unit line takes the unit from the other outcomes; counts stay within the total', async () => {
    const view = await openedOn({ ...rental(1, 'u1', ['Radio', 'Rallonge']), items: [
      { item_id: 104, name: 'Radio', quantity: 1, returned_quantity: 0, lost_quantity: 0, is_consumable: false },
      { item_id: 106, name: 'Rallonge', quantity: 3, returned_quantity: 0, lost_quantity: 0, is_consumable: false },
    ] });
    act(() => view.result.current.handleUpdateState(0, 'lost_quantity', 1));
    act(() => view.result.current.handleUpdateState(0, 'returned_quantity', 1));
    act(() => view.result.current.handleUpdateState(1, 'kept_quantity', 2));
    const [radio, rallonge] = view.result.current.returnStates;
    expect([radio.returned_quantity, radio.lost_quantity, radio.kept_quantity]).toEqual([1, 0, 0]);
    expect(rallonge.kept_quantity).toBe(0);
    expect(view.result.current.isPartialReturn).toBe(false);
  });
});

describe("a refresh of the renter's rentals", () => {
  const EDITED = rental(1, 'u1', ['Radio', 'Rallonge']);

  /** Renter 6's two rentals loaded, the first one in the editor with a line and the note changed. */
  async function editing(): Promise<View> {
    vi.mocked(getRenterOpenRentals).mockResolvedValue([EDITED, rental(2, 'u2')]);
    const view = renderFlow();
    await act(() => view.result.current.loadRentals(6));
    act(() => view.result.current.handleSelectRental(EDITED));
    act(() => view.result.current.handleUpdateState(0, 'damage_note', 'antenne cassée'));
    act(() => view.result.current.setReturnNote('rendu mouillé'));
    return view;
  }

  /** Refreshes the server lists as a write or a reconnection does; the cache tells its readers a tick later. */
  async function refresh() {
    await act(() => refreshServerData(client));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
  }

  it('updates the list and leaves the return being edited as it is', async () => {
    const view = await editing();
    const edited = view.result.current.returnStates;
    vi.mocked(getRenterOpenRentals).mockResolvedValue([{ ...EDITED }, rental(3, 'u3')]);
    await refresh();
    const flow = view.result.current;
    expect(flow.rentals.map((r) => r.uuid)).toEqual(['u1', 'u3']);
    expect([flow.selectedRental?.uuid, flow.returnStates, flow.returnNote]).toEqual(['u1', edited, 'rendu mouillé']);
    expect(edited[0].damage_note).toBe('antenne cassée');
  });

  it.each([
    ['another one is still open', [rental(2, 'u2')], ['u2'], ''],
    ['none is left', [], [], 'Aucun emprunt en cours.'],
  ])('closes the editor once its rental was returned elsewhere: %s', async (_, answer, shown, message) => {
    const view = await editing();
    vi.mocked(getRenterOpenRentals).mockResolvedValue(answer);
    await refresh();
    const flow = view.result.current;
    expect([flow.rentals.map((r) => r.uuid), flow.selectedRental, flow.returnStates, flow.returnNote, flow.noRentalsMessage]).toEqual([
      shown,
      null,
      [],
      '',
      message,
    ]);
  });
});

describe('submission', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it('posts the lines to the uuid, then confirms, refreshes and logs every item name', async () => {
    vi.mocked(returnLines).mockResolvedValue({ status: 'finished' });
    const view = await openedOn(rental(5002, 'rental-uuid', ['Rallonge 25 m', 'Gaffer']));
    act(() => view.result.current.handleUpdateState(0, 'damage_note', 'prise fendue'));
    act(() => view.result.current.setReturnNote('rendu en retard'));
    await validate(view);
    expect(returnLines).toHaveBeenCalledWith(
      'rental-uuid',
      [{ item_id: 100, quantity: 2, lost_quantity: 0, damaged_quantity: 0, sold_quantity: 0, note: 'prise fendue' }],
      { idempotencyKey: expect.any(String), note: 'rendu en retard' },
    );
    expect(callbacks.onSuccess).toHaveBeenCalledWith('Retour validé !', 'Pour Léa Rochat');
    // The renter's rentals are among the lists refreshed after the write.
    expect(getRenterOpenRentals).toHaveBeenCalledTimes(2);
    expect(useActivityLogStore.getState().entries[0]).toMatchObject({
      type: 'return',
      kind: 'return',
      renterName: 'Léa Rochat',
      items: [{ name: 'Rallonge 25 m' }, { name: 'Gaffer' }],
    });
  });

  it('addresses a rental without uuid by its id, and retries once after 1 s with the same key', async () => {
    vi.mocked(returnLines).mockRejectedValueOnce(failure(503)).mockResolvedValueOnce({});
    const view = await openedOn(rental(5002, null));
    act(() => view.result.current.returnMutation.mutate());
    await act(() => vi.advanceTimersByTimeAsync(900));
    expect(returnLines).toHaveBeenCalledOnce();
    expect(view.result.current.returnMutation.isPending).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(vi.mocked(returnLines).mock.calls.map((call) => call[0])).toEqual(['5002', '5002']);
    expect(new Set(sentKeys()).size).toBe(1);
    expect(callbacks.onSuccess).toHaveBeenCalledOnce();
  });

  it('after a refused return, the same return keeps its key and a changed one gets a new key', async () => {
    vi.mocked(returnLines).mockRejectedValue(failure(422, { message: 'Only 1 unit(s) left' }));
    const view = await openedOn(rental(5002, 'u'));
    await validate(view);
    expect(toast.error).toHaveBeenCalledWith('Only 1 unit(s) left');
    expect(view.result.current.selectedRental?.uuid).toBe('u');
    await validate(view);
    act(() => view.result.current.handleUpdateState(0, 'returned_quantity', 1));
    await validate(view);
    const [first, retry, again, , changed] = sentKeys();
    expect([retry, again]).toEqual([first, first]);
    expect(changed).not.toBe(first);
    expect(callbacks.onSuccess).not.toHaveBeenCalled();
  });

  it('without any answer, queues the same request with its key and confirms offline', async () => {
    vi.mocked(returnLines).mockRejectedValue(failure());
    const view = await openedOn(rental(5002, 'rental-uuid'));
    act(() => view.result.current.setReturnNote(' un câble manque '));
    await validate(view);
    expect(returnLines).toHaveBeenCalledTimes(2);
    const [key] = sentKeys();
    expect(fake.services.enqueue).toHaveBeenCalledWith(
      {
        url: '/kiosk/movements/rental-uuid/return-lines',
        method: 'POST',
        data: {
          lines: [{ item_id: 100, quantity: 2, lost_quantity: 0, damaged_quantity: 0, sold_quantity: 0, note: null }],
          note: 'un câble manque',
        },
        headers: { 'Idempotency-Key': key },
        retryCount: 0,
        maxRetries: 3,
        status: 'pending',
        summary: { kind: 'return', rentalId: 5002, renterId: 6, renterName: 'Léa Rochat', items: [{ name: 'Rallonge 25 m', quantity: 2, itemId: 100 }] },
      },
      { queued: "Hors ligne — retour mis en file d'attente", failed: "Impossible d'enregistrer le retour" },
    );
    expect(callbacks.onSuccess).toHaveBeenCalledWith('Retour validé (hors ligne) !', 'Pour Léa Rochat');
    expect(getRenterOpenRentals).toHaveBeenCalledOnce();
    expect(useActivityLogStore.getState().entries).toMatchObject([{ type: 'return', kind: 'return', renterName: 'Léa Rochat', pendingKeys: [key] }]);
    expect(toast.error).not.toHaveBeenCalled();
  });

  it('when the queue refuses it, the editor stays and nothing is confirmed', async () => {
    vi.mocked(returnLines).mockRejectedValue(failure());
    fake.services.enqueue.mockResolvedValue(false);
    const view = await openedOn(rental(5002, 'u'));
    await validate(view);
    expect(callbacks.onSuccess).not.toHaveBeenCalled();
    expect(view.result.current.selectedRental?.uuid).toBe('u');
    expect(view.result.current.returnMutation.isPending).toBe(false);
  });

  it('with no rental selected, fails with its guard text and posts nothing', async () => {
    const view = renderFlow();
    await validate(view);
    expect(returnLines).not.toHaveBeenCalled();
    expect(toast.error).toHaveBeenCalledWith('No rental selected');
  });
});
