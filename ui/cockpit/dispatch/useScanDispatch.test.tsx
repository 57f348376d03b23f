import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, renderHook } from '@testing-library/react';
import { AxiosError, AxiosHeaders } from 'axios';
import { useRef, useState, type ReactNode } from 'react';
import { toast } from 'sonner';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { OpenRental } from '../../core/api/operations/getOpenRentals';
import { getRenterOpenRentals } from '../../core/api/operations/getRenterOpenRentals';
import { scanCode, type ScanResult } from '../../core/api/operations/scanCode';
import type { Item, Movement, Renter, Variant } from '../../core/api/types';
import { initI18n } from '../../core/i18n';
import type { CockpitRenter } from '../flowTypes';
import type { CockpitMode } from '../modes';
import { useReturnFlow } from '../returns/useReturnFlow';
import { fakeCockpitServices } from '../testing/fakeServices';
import { useScanDispatch, type ScanDispatchDeps } from './useScanDispatch';

initI18n('fr');

vi.mock('../../core/api/operations/scanCode', () => ({ scanCode: vi.fn() }));
vi.mock('../../core/api/operations/getRenterOpenRentals', () => ({ getRenterOpenRentals: vi.fn() }));
vi.mock('sonner', () => ({ toast: { success: vi.fn(), warning: vi.fn(), error: vi.fn(), info: vi.fn(), getToasts: vi.fn(() => []) } }));

const LEA: Renter = { id: 6, uuid: 'r6', name: 'Léa Rochat' };
const ZOE: Renter = { id: 4, uuid: 'r4', name: 'Zoé' };
const RADIO: Item = { id: 104, uuid: 'item-104', name: 'Radio', code: 'RAD-DP1400', available_quantity: 2, is_consumable: false };
const UNIT: Variant = { id: 404, uuid: 'unit-404', code: 'RAD-004', serial_number: 'DP-24-0004', is_available: true };
const RENTAL = { id: 5002 } as Movement;

const result = (fields: Partial<ScanResult>): ScanResult => ({
  found: true,
  type: null,
  item: null,
  variant: null,
  movement: null,
  renter: null,
  ...fields,
});

function failure(status?: number, data?: unknown): AxiosError {
  if (status === undefined) return new AxiosError('Network Error', 'ERR_NETWORK');
  const response = { status, statusText: '', headers: {}, data, config: { headers: new AxiosHeaders() } };
  return new AxiosError(`Request failed with status code ${status}`, 'ERR_BAD_RESPONSE', undefined, undefined, response);
}

/** Every call the dispatch makes, in order, as short texts. */
let log: string[];
let fake: ReturnType<typeof fakeCockpitServices>;
let printEnabled: boolean;

function makeDeps(mode: CockpitMode): ScanDispatchDeps {
  return {
    getMode: () => mode,
    setTab: (tab) => log.push(`tab ${tab}`),
    selectRenter: (renter) => log.push(`renter ${renter.name}`),
    addToCart: (candidate) => log.push(`cart ${candidate.name} ${candidate.item_variant_id ?? '-'}`),
    returns: {
      reset: () => log.push('reset'),
      loadRentals: async (id) => {
        await Promise.resolve();
        log.push(`load ${id}`);
      },
      handleSelectRental: (rental) => log.push(`open ${rental.id}`),
    },
    onPrintLabel: (target) => log.push(`print ${JSON.stringify(target)}`),
    printEnabled: () => printEnabled,
  };
}

function wrapper({ children }: { children: ReactNode }) {
  const [client] = useState(() => new QueryClient({ defaultOptions: { queries: { retry: false } } }));
  return <QueryClientProvider client={client}>{fake.wrap(children)}</QueryClientProvider>;
}

function renderDispatch(mode: CockpitMode) {
  return renderHook(({ deps }) => useScanDispatch(deps), { wrapper, initialProps: { deps: makeDeps(mode) } });
}

async function dispatch(mode: CockpitMode, answer: () => Promise<ScanResult>, code = 'RAD-004') {
  vi.mocked(scanCode).mockImplementation(answer);
  const view = renderDispatch(mode);
  await act(() => view.result.current(code));
  expect(scanCode).toHaveBeenCalledWith(code);
}

beforeEach(() => {
  vi.clearAllMocks();
  log = [];
  printEnabled = false;
  fake = fakeCockpitServices();
  fake.services.tones.success.mockImplementation(() => log.push('tone success'));
  fake.services.tones.error.mockImplementation(() => log.push('tone error'));
  fake.services.tones.itemAdded.mockImplementation(() => log.push('tone added'));
  for (const kind of ['success', 'warning', 'error', 'info'] as const) {
    vi.mocked(toast[kind]).mockImplementation(((text: string, options?: { duration?: number }) => {
      log.push(`${kind} ${text}${options?.duration ? ` (${options.duration} ms)` : ''}`);
      return 1;
    }) as never);
  }
});

describe('useScanDispatch', () => {
  it.each<[string, CockpitMode, () => Promise<ScanResult>, string[]]>([
    ['an unknown code, shown as scanned', 'sale', async () => result({ found: false }), ['tone error', 'warning Code non reconnu :  qxv:1:i:X ']],
    [
      'a held item in return mode',
      'return',
      async () => result({ item: RADIO, movement: RENTAL, renter: LEA }),
      ['renter Léa Rochat', 'reset', 'tab return', 'load 6', 'tone success', 'info Radio — emprunté par Léa Rochat'],
    ],
    [
      'a held unit also held by others: the English default text, 6 s',
      'rental',
      async () =>
        result({
          item: { ...RADIO, available_quantity: 0 },
          variant: UNIT,
          movement: RENTAL,
          renter: LEA,
          active_movements: [
            { renter: LEA, remaining_quantity: 1 },
            { renter: { ...ZOE, name: 'Tom' }, remaining_quantity: 2 },
            { renter: ZOE, remaining_quantity: 1 },
          ],
        }),
      ['renter Léa Rochat', 'reset', 'tab return', 'load 6', 'tone success', 'info Radio est aussi emprunté par : Tom (2), Zoé (1) (6000 ms)'],
    ],
    [
      "a volunteer's own label: selected, rentals loaded, the mode kept",
      'sale',
      async () => result({ type: 'renter', renter: ZOE }),
      ['renter Zoé', 'reset', 'load 4', 'tone success'],
    ],
    [
      'a held item still in stock in rental mode: lent again',
      'rental',
      async () => result({ item: RADIO, movement: RENTAL, renter: LEA }),
      ['cart Radio -', 'tone added', 'success Radio ajouté au panier'],
    ],
    ['a unit in sale mode', 'sale', async () => result({ item: RADIO, variant: UNIT }), ['tab rental', 'cart Radio 404', 'tone added', 'success Radio ajouté au panier']],
    ['a found result with nothing usable', 'return', async () => result({}), []],
    ['no answer', 'rental', () => Promise.reject(failure()), ['tone error', 'error Serveur injoignable — vérifiez la connexion']],
    ['a server error', 'rental', () => Promise.reject(failure(500, { message: 'Base indisponible' })), ['tone error', 'error Base indisponible']],
    ['a failure without text', 'rental', () => Promise.reject(new Error('')), ['tone error', 'error Erreur lors du scan']],
  ])('%s', async (_, mode, answer, expected) => {
    await dispatch(mode, answer, ' qxv:1:i:X ');
    expect(log).toEqual(expected);
    expect(fake.services.enqueue).not.toHaveBeenCalled();
  });

  it('offers to print a scanned unit as a "variant" label only while printing is enabled', async () => {
    printEnabled = true;
    await dispatch('return', async () => result({ item: RADIO, variant: UNIT }));
    const options = vi.mocked(toast.success).mock.calls[0][1] as { action: { label: string; onClick: () => void } };
    expect(options.action.label).toBe('Imprimer');
    options.action.onClick();
    expect(log.at(-1)).toBe(`print ${JSON.stringify({ uuid: 'unit-404', name: 'Radio', code: 'RAD-004', type: 'variant' })}`);

    printEnabled = false;
    await dispatch('rental', async () => result({ item: RADIO }));
    expect(vi.mocked(toast.success).mock.calls[1][1]).toMatchObject({ action: undefined });
  });

  it('decides with the mode current when the code arrived, and stays the same function across renders', async () => {
    let answer!: (value: ScanResult) => void;
    vi.mocked(scanCode).mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const view = renderDispatch('rental');
    const first = view.result.current;
    let done: Promise<void> = Promise.resolve();
    act(() => {
      done = first('RAD-004');
    });
    view.rerender({ deps: makeDeps('return') });
    expect(view.result.current).toBe(first);
    await act(async () => {
      answer(result({ item: RADIO, movement: RENTAL, renter: LEA }));
      await done;
    });
    expect(log).toEqual(['cart Radio -', 'tone added', 'success Radio ajouté au panier']);
  });
});

describe('a unit in hand that the records say is out on a rental', () => {
  const openRental = (id: number, renter: Renter): OpenRental => ({
    id,
    status: 'ongoing',
    note: null,
    expected_return_at: null,
    created_at: '2026-12-10T09:00:00Z',
    renter,
    items: [{ item_id: 104, name: `Radio — ${id}`, quantity: 1, returned_quantity: 0, lost_quantity: 0, is_consumable: false }],
  });
  const ZOE_RENTALS = [openRental(5003, ZOE), openRental(5004, ZOE)];
  const LEA_RENTAL = openRental(5010, LEA);
  // RAD-003, out with Zoé on rental 5004, while other units of its item are in stock.
  const HELD_UNIT = result({
    item: RADIO,
    variant: { ...UNIT, id: 403, code: 'RAD-003', is_available: false },
    movement: { id: 5004 } as Movement,
    renter: ZOE,
  });

  /** The dispatch with the real return flow, and the renter and mode it sets. */
  function useCounter(initialMode: CockpitMode, initialRenter: CockpitRenter | null) {
    const [renter, selectRenter] = useState(initialRenter);
    const [mode, setTab] = useState(initialMode);
    const modeNow = useRef(mode);
    modeNow.current = mode;
    const returns = useReturnFlow({ selectedRenter: renter, onSuccess: () => {} });
    const scan = useScanDispatch({
      getMode: () => modeNow.current,
      setTab,
      selectRenter,
      addToCart: (candidate) => log.push(`cart ${candidate.name} ${candidate.item_variant_id ?? '-'}`),
      returns,
      onPrintLabel: () => {},
      printEnabled: () => false,
    });
    return { renter, mode, returns, scan };
  }

  beforeEach(() => {
    vi.mocked(getRenterOpenRentals).mockImplementation(async (id) => (id === ZOE.id ? ZOE_RENTALS : [LEA_RENTAL]));
    vi.mocked(scanCode).mockResolvedValue(HELD_UNIT);
  });

  // Who is served before the scan, with the rental open then.
  const SERVED: [string, Renter | null, number | null][] = [
    ['nobody served', null, null],
    ['another renter served', LEA, 5010],
    ['its holder served on another rental', ZOE, 5003],
  ];
  const CASES = SERVED.flatMap(([who, before, opened]) =>
    (['rental', 'sale', 'return'] as const).map((mode) => [who, mode, before, opened] as const),
  );

  it.each(CASES)('%s, in %s mode: its holder served, its rental open, nothing in the cart', async (_, mode, before, opened) => {
    const view = renderHook(() => useCounter(mode, before), { wrapper });
    if (before) {
      await act(() => view.result.current.returns.loadRentals(before.id));
      act(() => view.result.current.returns.handleSelectRental((before === ZOE ? ZOE_RENTALS : [LEA_RENTAL]).find((r) => r.id === opened)!));
    }
    expect(view.result.current.returns.selectedRental?.id ?? null).toBe(opened);

    await act(() => view.result.current.scan('RAD-003'));
    const { renter, mode: after, returns } = view.result.current;
    expect([renter?.name, after, returns.rentals.map((r) => r.id), returns.selectedRental?.id]).toEqual([ZOE.name, 'return', [5003, 5004], 5004]);
    expect(returns.returnStates.map((line) => line.name)).toEqual(['Radio — 5004']);
    expect(log).toEqual(['tone success', 'info Radio — emprunté par Zoé']);
  });
});
