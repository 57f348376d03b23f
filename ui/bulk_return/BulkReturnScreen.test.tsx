import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { AxiosError } from 'axios';
import { Toaster } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import type { OpenRental } from '../core/api/operations/getOpenRentals';
import { getOpenRentalsWithRenter } from '../core/api/operations/getOpenRentalsWithRenter';
import { scanCode } from '../core/api/operations/scanCode';
import { searchItems, type SearchResult } from '../core/api/operations/searchItems';
import { submitBulkReturn } from '../core/api/operations/submitBulkReturn';
import { useSettingsStore } from '../core/stores/settingsStore';
import { useScanner } from '../scan/useScanner';
import { scannerPort } from '../app/scannerPort';
import { ScannerPortProvider } from '../core/scanning/scannerPort';
import { BulkReturnScreen } from './BulkReturnScreen';
import { resetBulkReturnSession } from './bulkReturnSession';

vi.mock('../scan/useScanner', () => ({ useScanner: vi.fn() }));
vi.mock('../core/api/operations/scanCode', () => ({ scanCode: vi.fn() }));
vi.mock('../core/api/operations/searchItems', () => ({ searchItems: vi.fn() }));
vi.mock('../core/api/operations/submitBulkReturn', () => ({ submitBulkReturn: vi.fn() }));
vi.mock('../core/api/operations/getOpenRentalsWithRenter', () => ({ getOpenRentalsWithRenter: vi.fn() }));

function showScreen() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <ScannerPortProvider value={scannerPort}>
        <BulkReturnScreen />
      </ScannerPortProvider>
      <Toaster />
    </QueryClientProvider>,
  );
}

/** Delivers a code as the scanner binding of the shown screen would, and lets its look-up end. */
async function scan(code: string) {
  const { onScan } = vi.mocked(useScanner).mock.lastCall![0];
  await act(async () => onScan(code));
}

const ITEMS = {
  'ITM-MAG-001': { id: 101, uuid: 'i101', name: 'Caisse magasin', code: 'ITM-MAG-001', available_quantity: 3, is_consumable: false },
  'RAL-025': { id: 106, uuid: 'i106', name: 'Rallonge 25 m', code: 'RAL-025', available_quantity: 0, is_consumable: false },
};

const rental = (id: number, status: string, renter: string | null, extra: Partial<OpenRental> = {}): OpenRental => ({
  id,
  uuid: `mov-${id}`,
  status,
  note: null,
  expected_return_at: null,
  created_at: '2025-06-01T08:00:00Z',
  renter: renter === null ? null : { id, uuid: `r${id}`, name: renter },
  items: [],
  ...extra,
});

beforeEach(() => {
  vi.clearAllMocks();
  resetBulkReturnSession();
  useSettingsStore.setState({ soundEnabled: false });
  vi.mocked(scanCode).mockImplementation(async (code) => {
    const item = ITEMS[code as keyof typeof ITEMS] ?? null;
    return { found: item !== null, type: 'item', item, variant: null, movement: null, renter: null };
  });
});

describe('bulk-return screen', () => {
  it('scan, submit, choose the rental of an ambiguous tool, submit again', async () => {
    showScreen();
    expect(screen.getByText('Scannez des outils pour les ajouter ici.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Aucun outil à retourner' })).toBeDisabled();

    await scan('RAL-025');
    await scan('ITM-MAG-001');
    await scan('RAL-025');
    const list = screen.getByRole('list', { name: 'Retour groupé' });
    expect(within(list).getAllByRole('listitem').map((line) => line.getAttribute('data-item-id'))).toEqual(['106', '101']);
    expect(screen.getByRole('textbox', { name: 'Quantité pour Rallonge 25 m' })).toHaveValue('2');

    vi.mocked(submitBulkReturn).mockResolvedValueOnce({
      results: [
        { item_id: 106, status: 'ambiguous', stock_movement_id: null, candidate_stock_movement_ids: [5004, 5006, 5002] },
        { item_id: 101, status: 'returned', stock_movement_id: 5001 },
      ],
      count: 2,
    });
    await userEvent.click(screen.getByRole('button', { name: 'Retourner 2 outils' }));
    expect(await screen.findByText('1 retourné, 1 en échec')).toBeInTheDocument();
    const [line] = within(list).getAllByRole('listitem');
    expect(within(list).getAllByRole('listitem')).toHaveLength(1);
    expect(line).toHaveAttribute('data-border', 'amber');
    expect(within(line!).getByText('Plusieurs emprunts ouverts — choisir lequel')).toBeInTheDocument();

    // The picker lists the candidates in the order of the open rentals, not of the answer.
    vi.mocked(getOpenRentalsWithRenter).mockResolvedValue([
      rental(5001, 'ongoing', 'Magasin Festival'),
      rental(5002, 'ongoing', 'Equipe Cuisine', { expected_return_at: '2025-06-02', note: 'Scène B' }),
      rental(5004, 'overdue', 'Zoé Müller-Lefèvre'),
      rental(5006, 'draft', null),
    ]);
    await userEvent.click(within(line!).getByRole('button', { name: 'Choisir un emprunt' }));
    const dialog = await screen.findByRole('dialog', { name: 'Quel emprunt clôturer ?' });
    expect(dialog).toHaveAccessibleDescription(/^Rallonge 25 m — Cet outil est ouvert sur plusieurs emprunts/);
    const choices = await within(await within(dialog).findByRole('list')).findAllByRole('button');
    expect(choices.map((choice) => choice.textContent)).toEqual([
      'Equipe CuisineEmprunt #5002 · 2 juin 2025 · En coursScène B',
      'Zoé Müller-LefèvreEmprunt #5004 · En retard',
      'Bénévole inconnuEmprunt #5006 · En traitement',
    ]);
    expect(getOpenRentalsWithRenter).toHaveBeenCalledOnce();
    await userEvent.click(choices[1]!);
    expect(screen.queryByRole('dialog')).toBeNull();
    const chosen = within(list).getByRole('listitem');
    expect(within(chosen).getByText('Emprunt #5004 sélectionné · Zoé Müller-Lefèvre')).toBeInTheDocument();
    expect(within(chosen).queryByText('Plusieurs emprunts ouverts — choisir lequel')).toBeNull();

    // The chosen rental is refused: "Change" still offers the same rentals, and the dialog closes by its button.
    vi.mocked(submitBulkReturn).mockResolvedValueOnce({
      results: [{ item_id: 106, status: 'error', stock_movement_id: null, candidate_stock_movement_ids: [], message: 'Rental #5004 has no open line' }],
      count: 1,
    });
    await userEvent.click(screen.getByRole('button', { name: 'Retourner 1 outil' }));
    expect(vi.mocked(submitBulkReturn).mock.lastCall).toEqual([[{ item_id: 106, returned_quantity: 2, stock_movement_id: 5004 }], { idempotencyKey: expect.any(String) }]);
    await within(list).findByText('Rental #5004 has no open line');
    await userEvent.click(within(list).getByRole('button', { name: 'Changer' }));
    const again = await screen.findByRole('dialog');
    expect(await within(within(again).getByRole('list')).findAllByRole('button')).toHaveLength(3);
    await userEvent.click(within(again).getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByRole('dialog')).toBeNull();

    vi.mocked(submitBulkReturn).mockResolvedValueOnce({
      results: [{ item_id: 106, status: 'returned', stock_movement_id: 5004 }],
      count: 1,
    });
    await userEvent.click(screen.getByRole('button', { name: 'Retourner 1 outil' }));
    expect(await screen.findByText('1 retourné, 0 en échec')).toBeInTheDocument();
    expect(screen.getByText('Scannez des outils pour les ajouter ici.')).toBeInTheDocument();
  });

  it('error lines show the server message, or "Erreur" without one', async () => {
    showScreen();
    await scan('ITM-MAG-001');
    await scan('RAL-025');
    vi.mocked(submitBulkReturn).mockResolvedValueOnce({
      results: [
        { item_id: 101, status: 'error', stock_movement_id: null, message: 'Plus rendu que sorti' },
        { item_id: 106, status: 'error', stock_movement_id: null },
      ],
      count: 2,
    });
    await userEvent.click(screen.getByRole('button', { name: 'Retourner 2 outils' }));
    await screen.findByText('0 retourné, 2 en échec');
    const lines = within(screen.getByRole('list', { name: 'Retour groupé' })).getAllByRole('listitem');
    expect(lines.map((line) => [line.getAttribute('data-border'), line.querySelector('p.text-red-600')?.textContent])).toEqual([
      ['red', 'Plus rendu que sorti'],
      ['red', 'Erreur'],
    ]);
  });

  it.each([
    ['a code typed or scanned', 'ITM-MAG-001{Enter}', ['ITM-MAG-001'], 'Caisse magasin', ''],
    ['a name, with "add", adds the first item found', 'Rallonge{Enter}', [], 'Rallonge 25 m', ''],
    ['a code that is not found stays in the field, to be corrected', 'XYZ-9{Enter}', ['XYZ-9'], null, 'XYZ-9'],
    ['a name nothing is found for is tried as a code, and stays', 'Perceuse{Enter}', ['Perceuse'], null, 'Perceuse'],
  ])('the field: %s', async (_name, typed, looked, added, left) => {
    vi.mocked(searchItems).mockImplementation(async (term) =>
      term === 'Rallonge' ? [{ type: 'item', id: 106, item_id: 106, uuid: 'i106', name: 'Rallonge 25 m', code: 'RAL-025' }] : [],
    );
    showScreen();
    const field = screen.getByRole('textbox', { name: 'Rechercher un outil ou scanner un QR code…' });
    await userEvent.type(field, typed);
    if (added) expect(await screen.findByRole('textbox', { name: `Quantité pour ${added}` })).toHaveValue('1');
    else await screen.findByText(`Code non reconnu : ${left}`);
    expect(vi.mocked(scanCode).mock.calls.map(([code]) => code)).toEqual(looked);
    expect(field).toHaveValue(left);
    expect(field).toHaveFocus();
  });

  it('a unit\'s line names its holder; "change" offers the rentals that hold the item; the picker closes by its button', async () => {
    vi.mocked(scanCode).mockResolvedValue({
      found: true,
      type: 'variant',
      item: { id: 104, uuid: 'i104', name: 'Radio Motorola DP1400', code: 'RAD-DP1400', available_quantity: 2, is_consumable: false },
      variant: { id: 402, uuid: 'v402', code: 'RAD-002', serial_number: 'DP-24-0002', is_available: false },
      movement: { id: 5003, kind: 'rental', status: 'ongoing', note: null, expected_return_at: null, created_at: '', renter: { id: 3, uuid: 'r3', name: 'Equipe Scene' } },
      renter: { id: 3, uuid: 'r3', name: 'Equipe Scene' },
    });
    const out = (item_id: number, quantity: number, returned = 0) =>
      ({ item_id, name: 'x', quantity, returned_quantity: returned, lost_quantity: 0, is_consumable: false });
    vi.mocked(getOpenRentalsWithRenter).mockResolvedValue([
      rental(5002, 'ongoing', 'Equipe Cuisine', { items: [out(104, 1), out(106, 1)], expected_return_at: '2026-12-17T13:53:49Z' }),
      rental(5003, 'ongoing', 'Equipe Scene', { items: [out(104, 1)] }),
      rental(5004, 'ongoing', 'Zoé', { items: [out(104, 1, 1), out(106, 2)] }),
      rental(5006, 'draft', 'Jérôme', { items: [out(107, 2)] }),
    ]);
    showScreen();
    await scan('RAD-002');
    const line = within(screen.getByRole('list', { name: 'Retour groupé' })).getByRole('listitem');
    expect(line).toHaveAttribute('data-line-key', '104@5003');
    expect(line).toHaveTextContent('RAD-002');
    expect(within(line).getByText('Emprunt #5003 sélectionné · Equipe Scene')).toBeInTheDocument();

    await userEvent.click(within(line).getByRole('button', { name: 'Changer' }));
    const dialog = await screen.findByRole('dialog');
    const offered = await within(await within(dialog).findByRole('list')).findAllByRole('button');
    expect(offered.map((choice) => [choice.textContent, choice.getAttribute('aria-pressed')])).toEqual([
      [expect.stringMatching(/^Equipe CuisineEmprunt #5002 · 17 décembre 2026 à \d\d:\d\d · En cours$/), 'false'],
      ['Equipe SceneEmprunt #5003 · En cours', 'true'],
    ]);
    await userEvent.click(within(dialog).getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('brings the line just added or grown into view, and keeps the list when the screen is left', async () => {
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = scrolled;
    onTestFinished(() => {
      delete (Element.prototype as Partial<Element>).scrollIntoView;
    });
    showScreen();
    await scan('RAL-025');
    await scan('ITM-MAG-001');
    await scan('RAL-025');
    expect(scrolled.mock.contexts.map((line) => (line as HTMLElement).dataset.lineKey)).toEqual(['106', '101', '106']);
    expect(scrolled).toHaveBeenLastCalledWith({ block: 'nearest' });

    cleanup();
    showScreen();
    const lines = within(screen.getByRole('list', { name: 'Retour groupé' })).getAllByRole('listitem');
    expect(lines.map((line) => line.getAttribute('data-line-key'))).toEqual(['106', '101']);
  });

  it('a list sent without an answer waits apart with its own button; what is scanned meanwhile is the next list', async () => {
    vi.mocked(submitBulkReturn)
      .mockRejectedValueOnce(new AxiosError('Network Error', 'ERR_NETWORK'))
      .mockResolvedValue({ results: [{ item_id: 106, status: 'returned', stock_movement_id: 5001 }], count: 1 });
    showScreen();
    await scan('RAL-025');
    await userEvent.click(screen.getByRole('button', { name: 'Retourner 1 outil' }));
    await scan('ITM-MAG-001');

    const waiting = screen.getByRole('region', { name: 'Envoyé, en attente de réponse' });
    expect(waiting).toHaveTextContent('Rallonge 25 m×1');
    const next = within(screen.getByRole('list', { name: 'Retour groupé' })).getAllByRole('listitem');
    expect(next.map((line) => line.getAttribute('data-line-key'))).toEqual(['101']);
    expect(screen.getByRole('button', { name: 'Retourner 1 outil' })).toBeDisabled();

    await userEvent.click(within(waiting).getByRole('button', { name: 'Renvoyer' }));
    await waitFor(() => expect(screen.queryByRole('region', { name: 'Envoyé, en attente de réponse' })).toBeNull());
    const [first, second] = vi.mocked(submitBulkReturn).mock.calls;
    expect(second).toEqual(first);
    expect(screen.getByRole('button', { name: 'Retourner 1 outil' })).toBeEnabled();
  });
});

describe('search', () => {
  afterEach(() => vi.useRealTimers());

  it('searches from two characters, 250 ms after typing, lists units instead of their item, and adds a pick', async () => {
    vi.useFakeTimers();
    const result = (type: 'item' | 'variant', id: number, name: string, code: string): SearchResult =>
      ({ type, id, item_id: 104, uuid: `u${id}`, name, code });
    vi.mocked(searchItems).mockResolvedValue([
      result('item', 104, 'Radio Motorola DP1400', 'RAD-DP1400'),
      result('variant', 401, 'Radio Motorola DP1400 — DP-24-0001', 'RAD-001'),
      result('variant', 402, 'Radio Motorola DP1400 — DP-24-0002', 'RAD-002'),
    ]);
    showScreen();
    const field = screen.getByRole('textbox', { name: 'Rechercher un outil ou scanner un QR code…' });
    const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

    fireEvent.change(field, { target: { value: ' r ' } });
    await wait(300);
    expect(searchItems).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: ' ra ' } });
    await wait(249);
    expect(searchItems).not.toHaveBeenCalled();
    await wait(1);
    expect(searchItems).toHaveBeenCalledExactlyOnceWith('ra', 10);
    await wait(50);

    const picks = screen.getAllByRole('button', { name: /DP1400/ });
    expect(picks.map((pick) => pick.textContent)).toEqual([
      'Radio Motorola DP1400 — DP-24-0001RAD-001',
      'Radio Motorola DP1400 — DP-24-0002RAD-002',
    ]);
    fireEvent.click(picks[1]!);
    expect(field).toHaveValue('');
    expect(screen.getByRole('textbox', { name: 'Quantité pour Radio Motorola DP1400 — DP-24-0002' })).toHaveValue('1');
    expect(screen.queryByRole('button', { name: /RAD-00/ })).toBeNull();
  });
});
