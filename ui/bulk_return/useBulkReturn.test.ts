import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, renderHook } from '@testing-library/react';
import { AxiosError, AxiosHeaders } from 'axios';
import { toast } from 'sonner';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { scanCode, type ScanResult } from '../core/api/operations/scanCode';
import { submitBulkReturn, type BulkReturnResult } from '../core/api/operations/submitBulkReturn';
import { OPEN_RENTALS_KEY } from '../core/api/queryKeys';
import { ITEM_SEARCH_KEY, RENTER_RENTALS_KEY, RENTERS_KEY } from '../core/api/serverFreshness';
import { useSettingsStore } from '../core/stores/settingsStore';
import { playErrorTone, playItemAddedTone, playSuccessTone } from '../scan/tones';
import { createElement, type ReactNode } from 'react';
import { scannerPort } from '../app/scannerPort';
import { ScannerPortProvider } from '../core/scanning/scannerPort';
import { resetBulkReturnSession } from './bulkReturnSession';
import type { ReturnLine } from './returnList';
import { useBulkReturn } from './useBulkReturn';

vi.mock('../core/api/operations/scanCode', () => ({ scanCode: vi.fn() }));
vi.mock('../core/api/operations/submitBulkReturn', () => ({ submitBulkReturn: vi.fn() }));
vi.mock('../scan/tones', () => ({ playErrorTone: vi.fn(), playItemAddedTone: vi.fn(), playSuccessTone: vi.fn() }));
vi.mock('sonner', () => ({ toast: { success: vi.fn(), warning: vi.fn(), error: vi.fn(), info: vi.fn() } }));

/** The screen's scanner port as the application joins it (its tones are the mocks above). */
let queryClient = new QueryClient();
const withScanner = ({ children }: { children: ReactNode }) =>
  createElement(QueryClientProvider, { client: queryClient }, createElement(ScannerPortProvider, { value: scannerPort }, children));

const item = (id: number, name: string, code: string) =>
  ({ id, uuid: `item-${id}`, name, code, available_quantity: 1, is_consumable: false });
const ITEMS: Record<string, ScanResult['item']> = {
  'ITM-MAG-001': item(101, 'Caisse magasin', 'ITM-MAG-001'),
  'ITM-TLK-002': item(102, 'Talkie festival', 'ITM-TLK-002'),
  'RAL-025': item(106, 'Rallonge 25 m', 'RAL-025'),
};

const RADIO = item(104, 'Radio Motorola DP1400', 'RAD-DP1400');
// The radio's units as the server answers their scans: the rental holding that very unit, if any.
const UNITS: Record<string, { unit: number; rental: number | null; renter: string }> = {
  'RAD-001': { unit: 401, rental: 5002, renter: 'Equipe Cuisine' },
  'RAD-002': { unit: 402, rental: 5003, renter: 'Equipe Scene' },
  'RAD-003': { unit: 403, rental: 5004, renter: 'Zoé Müller-Lefèvre' },
  'RAD-004': { unit: 404, rental: null, renter: '' },
};

function found(code: string): ScanResult {
  const unit = UNITS[code];
  if (unit) {
    const renter = unit.rental === null ? null : { id: unit.rental - 5000, uuid: 'r', name: unit.renter };
    return {
      found: true,
      type: 'variant',
      item: RADIO,
      variant: { id: unit.unit, uuid: `v${unit.unit}`, code, serial_number: null, is_available: unit.rental === null },
      movement:
        unit.rental === null
          ? null
          : { id: unit.rental, kind: 'rental', status: 'ongoing', note: null, expected_return_at: null, created_at: '', renter },
      renter,
    };
  }
  const item = ITEMS[code] ?? null;
  return { found: item !== null, type: item ? 'item' : null, item, variant: null, movement: null, renter: null };
}

function failure(status?: number, data?: unknown): AxiosError {
  if (status === undefined) return new AxiosError('Network Error', 'ERR_NETWORK');
  const response = { status, statusText: '', headers: {}, data, config: { headers: new AxiosHeaders() } };
  return new AxiosError(`Request failed with status code ${status}`, 'ERR_BAD_RESPONSE', undefined, undefined, response);
}

function answer(...results: BulkReturnResult[]) {
  return { results, count: results.length };
}

async function withScanned(...codes: string[]) {
  const view = renderHook(() => useBulkReturn(), { wrapper: withScanner });
  for (const code of codes) await act(() => view.result.current.lookUp(code));
  return view;
}

type View = { result: { current: ReturnType<typeof useBulkReturn> } };
const pairs = (list: readonly ReturnLine[]) =>
  list.map((line) => [line.stock_movement_id === undefined ? line.item_id : `${line.item_id}@${line.stock_movement_id}`, line.quantity]);
const lines = (view: View) => pairs(view.result.current.lines);
/** The list sent without an answer, held apart; null when none is. */
const held = (view: View) => view.result.current.unanswered && pairs(view.result.current.unanswered);

beforeEach(() => {
  vi.clearAllMocks();
  queryClient = new QueryClient();
  resetBulkReturnSession();
  useSettingsStore.setState({ soundEnabled: true });
  vi.mocked(scanCode).mockImplementation(async (code) => found(code.trim()));
});

describe('code look-up', () => {
  it('the same label three times gives one line of 3 and three item-added tones; a unit adds a line of its item', async () => {
    const view = await withScanned('ITM-MAG-001', ' ITM-MAG-001 ', 'ITM-MAG-001', 'RAD-001');
    expect(lines(view)).toEqual([[101, 3], ['104@5002', 1]]);
    expect(view.result.current.lines[1]).toMatchObject({ name: 'Radio Motorola DP1400', code: 'RAD-DP1400' });
    expect(playItemAddedTone).toHaveBeenCalledTimes(4);
    expect(view.result.current.scanning).toBe(false);
  });

  it('a scanned unit goes back to the rental holding it: units on two rentals are returned together, one entry each', async () => {
    const view = await withScanned('RAD-002', 'RAD-003', 'RAD-002');
    expect(lines(view)).toEqual([['104@5003', 1], ['104@5004', 1]]);
    expect(view.result.current.lines[0]).toMatchObject({ renter_name: 'Equipe Scene', units: [{ id: 402, code: 'RAD-002' }] });
    // The unit scanned a second time is not a second unit.
    expect(toast.info).toHaveBeenCalledExactlyOnceWith('Déjà dans la liste : RAD-002');
    expect(playItemAddedTone).toHaveBeenCalledTimes(2);

    vi.mocked(submitBulkReturn).mockResolvedValue(
      answer({ item_id: 104, status: 'returned', stock_movement_id: 5003 }, { item_id: 104, status: 'returned', stock_movement_id: 5004 }),
    );
    await act(() => view.result.current.submit());
    expect(submitBulkReturn).toHaveBeenCalledExactlyOnceWith(
      [
        { item_id: 104, returned_quantity: 1, stock_movement_id: 5003 },
        { item_id: 104, returned_quantity: 1, stock_movement_id: 5004 },
      ],
      { idempotencyKey: expect.any(String) },
    );
    expect(toast.success).toHaveBeenCalledExactlyOnceWith('2 retournés, 0 en échec');
    expect(view.result.current.lines).toEqual([]);
  });

  it('a unit that is out on no rental is not added: sent without one, another unit would be returned', async () => {
    const view = await withScanned('RAD-004');
    expect(view.result.current.lines).toEqual([]);
    expect(toast.warning).toHaveBeenCalledExactlyOnceWith('Radio Motorola DP1400 (RAD-004) : Aucun emprunt ouvert pour cet outil');
    expect(playErrorTone).toHaveBeenCalledOnce();
  });

  it('the list outlives the screen: it is there again when the screen comes back', async () => {
    const first = await withScanned('ITM-MAG-001', 'RAD-001');
    first.unmount();
    const again = renderHook(() => useBulkReturn(), { wrapper: withScanner });
    expect(lines(again)).toEqual([[101, 1], ['104@5002', 1]]);
  });

  it('a blank code asks nothing', async () => {
    await withScanned('   ');
    expect(scanCode).not.toHaveBeenCalled();
  });

  it.each([
    ['a code that is not found', async () => found('NOPE'), 'warning', 'Code non reconnu : NOPE'],
    [
      "a renter's label (found, no item)",
      async () => ({ ...found('NOPE'), found: true, type: 'renter', renter: { id: 4, uuid: 'r', name: 'Zoé' } }),
      'warning',
      'Code non reconnu : NOPE',
    ],
    ['a server error with a message', () => Promise.reject(failure(500, { message: 'Base indisponible' })), 'error', 'Base indisponible'],
    ['a server error without a message', () => Promise.reject(failure(502, '')), 'error', 'Erreur serveur (502)'],
    ['a failure without any message', () => Promise.reject(new Error('')), 'error', 'Erreur lors du scan'],
  ] as const)('%s: %s toast and error tone, nothing added', async (_name, reply, kind, text) => {
    vi.mocked(scanCode).mockImplementation(reply);
    const view = await withScanned(' NOPE ');
    expect(toast[kind]).toHaveBeenCalledExactlyOnceWith(text);
    expect(playErrorTone).toHaveBeenCalledOnce();
    expect(view.result.current.lines).toEqual([]);
    expect(view.result.current.scanning).toBe(false);
  });

  it('plays no tone with the scan sound off', async () => {
    useSettingsStore.setState({ soundEnabled: false });
    await withScanned('ITM-MAG-001', 'NOPE');
    expect(playItemAddedTone).not.toHaveBeenCalled();
    expect(playErrorTone).not.toHaveBeenCalled();
  });
});

describe('submission', () => {
  it('all returned: success toast and tone, the list is emptied', async () => {
    vi.mocked(submitBulkReturn).mockResolvedValue(
      answer({ item_id: 101, status: 'returned', stock_movement_id: 5001 }, { item_id: 102, status: 'returned', stock_movement_id: 5003 }),
    );
    const view = await withScanned('ITM-MAG-001', 'ITM-MAG-001', 'ITM-TLK-002');
    await act(() => view.result.current.submit());
    expect(submitBulkReturn).toHaveBeenCalledExactlyOnceWith(
      [
        { item_id: 101, returned_quantity: 2 },
        { item_id: 102, returned_quantity: 1 },
      ],
      { idempotencyKey: expect.any(String) },
    );
    expect(toast.success).toHaveBeenCalledExactlyOnceWith('2 retournés, 0 en échec');
    expect(playSuccessTone).toHaveBeenCalledOnce();
    expect(playErrorTone).not.toHaveBeenCalled();
    expect(view.result.current.lines).toEqual([]);
  });

  it.each([
    ['something was returned', () => vi.mocked(submitBulkReturn).mockResolvedValue(answer({ item_id: 101, status: 'returned', stock_movement_id: 5001 })), true],
    ['nothing was returned', () => vi.mocked(submitBulkReturn).mockResolvedValue(answer({ item_id: 101, status: 'error', stock_movement_id: null, message: 'x' })), false],
    ['no answer came', () => vi.mocked(submitBulkReturn).mockRejectedValue(failure()), false],
  ])('the server lists every screen shows are refreshed only when something was returned (%s)', async (_case, arrange, refreshed) => {
    const lists = [OPEN_RENTALS_KEY, [...ITEM_SEARCH_KEY, '', ''], [...RENTERS_KEY, 'recent', 8], [...RENTER_RENTALS_KEY, 4]];
    for (const key of lists) queryClient.setQueryData(key, []);
    arrange();
    const view = await withScanned('ITM-MAG-001');
    await act(() => view.result.current.submit());
    expect(lists.map((key) => queryClient.getQueryState(key)?.isInvalidated)).toEqual(lists.map(() => refreshed));
  });

  it('ambiguous: the line stays; the chosen rental is sent with the next submission', async () => {
    vi.mocked(submitBulkReturn).mockResolvedValueOnce(
      answer(
        { item_id: 101, status: 'returned', stock_movement_id: 5001 },
        { item_id: 106, status: 'ambiguous', stock_movement_id: null, candidate_stock_movement_ids: [5002, 5004] },
      ),
    );
    const view = await withScanned('ITM-MAG-001', 'RAL-025');
    await act(() => view.result.current.submit());
    expect(toast.warning).toHaveBeenCalledExactlyOnceWith('1 retourné, 1 en échec');
    expect(playErrorTone).toHaveBeenCalledOnce();
    expect(lines(view)).toEqual([[106, 1]]);
    expect(view.result.current.results['106']?.status).toBe('ambiguous');

    act(() => view.result.current.picker.open('106'));
    expect(view.result.current.picker.candidateIds).toEqual([5002, 5004]);
    act(() => view.result.current.picker.choose({ id: 5004 }));
    expect(view.result.current.picker.line).toBeNull();
    expect(view.result.current.results['106@5004']).toBeUndefined();

    vi.mocked(submitBulkReturn).mockResolvedValueOnce(answer({ item_id: 106, status: 'returned', stock_movement_id: 5004 }));
    await act(() => view.result.current.submit());
    expect(vi.mocked(submitBulkReturn).mock.lastCall).toEqual([
      [{ item_id: 106, returned_quantity: 1, stock_movement_id: 5004 }],
      { idempotencyKey: expect.any(String) },
    ]);
    expect(toast.success).toHaveBeenCalledExactlyOnceWith('1 retourné, 0 en échec');
    expect(view.result.current.lines).toEqual([]);
  });

  it.each([
    ['the network is down', failure(), 'Serveur injoignable — vérifiez la connexion', true],
    ['the server refuses with a message', failure(422, { message: 'Quantité invalide' }), 'Quantité invalide', false],
    ['the server fails without a message', failure(500, {}), 'Erreur serveur (500)', false],
    ['a failure without a message', new Error(''), 'Échec du retour groupé', false],
  ])('%s: error toast and tone, the list stays for another attempt, held apart as sent when unanswered', async (_name, error, text, unanswered) => {
    vi.mocked(submitBulkReturn).mockRejectedValue(error);
    const view = await withScanned('ITM-MAG-001', 'ITM-TLK-002');
    await act(() => view.result.current.submit());
    expect(toast.error).toHaveBeenCalledExactlyOnceWith(text);
    expect(playErrorTone).toHaveBeenCalledOnce();
    const sent = [[101, 1], [102, 1]];
    expect({ list: lines(view), held: held(view) }).toEqual(unanswered ? { list: [], held: sent } : { list: sent, held: null });
    expect(view.result.current.results).toEqual({});
    expect(view.result.current.submitting).toBe(false);
  });

  it.each([
    ['without an answer, the same list keeps its key', failure(), true],
    ['after a refusal, the list is sent as a new write', failure(422, { message: 'Non' }), false],
  ])('%s', async (_name, error, sameKey) => {
    vi.mocked(submitBulkReturn).mockRejectedValueOnce(error).mockResolvedValue(answer({ item_id: 101, status: 'returned', stock_movement_id: 5001 }));
    const view = await withScanned('ITM-MAG-001');
    await act(() => view.result.current.submit());
    await act(() => view.result.current.submit());
    const [first, second] = vi.mocked(submitBulkReturn).mock.calls.map(([, options]) => options?.idempotencyKey);
    expect(first === second).toBe(sameKey);
  });

  it('scans after a lost answer start the next list: the next press sends the first again, same lines, same key', async () => {
    vi.mocked(submitBulkReturn)
      .mockRejectedValueOnce(failure())
      .mockResolvedValue(answer({ item_id: 101, status: 'returned', stock_movement_id: null }, { item_id: 104, status: 'error', stock_movement_id: 5002 }));
    const view = await withScanned('ITM-MAG-001', 'RAD-001');
    await act(() => view.result.current.submit());
    await act(() => view.result.current.lookUp('ITM-MAG-001'));
    // A unit of the list waiting for its answer is in no other list.
    await act(() => view.result.current.lookUp('RAD-001'));
    expect({ list: lines(view), held: held(view) }).toEqual({ list: [[101, 1]], held: [[101, 1], ['104@5002', 1]] });

    await act(() => view.result.current.submit());
    const [first, second] = vi.mocked(submitBulkReturn).mock.calls;
    expect(first[1]?.idempotencyKey).toEqual(expect.any(String));
    expect(second).toEqual(first);
    // Answered, the sent list is settled: its unreturned line joins the next list, with its outcome.
    expect({ list: lines(view), held: held(view) }).toEqual({ list: [[101, 1], ['104@5002', 1]], held: null });
    expect(view.result.current.results['104@5002']?.status).toBe('error');
  });

  it('units scanned during a submission stay unmarked when another line failed', async () => {
    let resolve!: (value: ReturnType<typeof answer>) => void;
    vi.mocked(submitBulkReturn).mockReturnValue(new Promise((r) => (resolve = r)));
    const view = await withScanned('ITM-MAG-001', 'ITM-TLK-002');
    let sending!: Promise<void>;
    act(() => {
      sending = view.result.current.submit();
    });
    await act(() => view.result.current.lookUp('ITM-MAG-001'));
    await act(async () => {
      resolve(answer({ item_id: 101, status: 'returned', stock_movement_id: 5001 }, { item_id: 102, status: 'no_open_movement', stock_movement_id: null }));
      await sending;
    });
    expect(lines(view)).toEqual([[101, 1], [102, 1]]);
    expect(view.result.current.results['101']).toBeUndefined();
    expect(view.result.current.results['102']?.status).toBe('no_open_movement');
  });

  it('runs one submission at a time and none for an empty list', async () => {
    const view = renderHook(() => useBulkReturn(), { wrapper: withScanner });
    await act(() => view.result.current.submit());
    expect(submitBulkReturn).not.toHaveBeenCalled();

    await act(() => view.result.current.lookUp('ITM-MAG-001'));
    let resolve!: (value: ReturnType<typeof answer>) => void;
    vi.mocked(submitBulkReturn).mockReturnValue(new Promise((r) => (resolve = r)));
    let first!: Promise<void>;
    act(() => {
      first = view.result.current.submit();
    });
    expect(view.result.current.submitting).toBe(true);
    await act(() => view.result.current.submit());
    expect(submitBulkReturn).toHaveBeenCalledOnce();
    await act(async () => {
      resolve(answer({ item_id: 101, status: 'returned', stock_movement_id: 5001 }));
      await first;
    });
    expect(view.result.current.submitting).toBe(false);
  });
});
