import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { OpenRental, OpenRentalItem } from '../../core/api/operations/getOpenRentals';
import { getRenterOpenRentals } from '../../core/api/operations/getRenterOpenRentals';
import { returnLines } from '../../core/api/operations/returnLines';
import { changeLanguage, initI18n } from '../../core/i18n';
import type { CockpitRenter, ReturnFlow } from '../flowTypes';
import { fakeCockpitServices } from '../testing/fakeServices';
import { ReturnPanel } from './ReturnPanel';
import { useReturnFlow } from './useReturnFlow';

initI18n('fr');

vi.mock('../../core/api/operations/getRenterOpenRentals', () => ({ getRenterOpenRentals: vi.fn() }));
vi.mock('../../core/api/operations/returnLines', async (original) => ({
  ...(await original<typeof import('../../core/api/operations/returnLines')>()),
  returnLines: vi.fn(),
}));

const LEA: CockpitRenter = { id: 6, name: 'Léa Rochat' };

const item = (item_id: number, name: string, quantity: number, is_consumable = false): OpenRentalItem => ({
  item_id,
  name,
  quantity,
  returned_quantity: 0,
  lost_quantity: 0,
  is_consumable,
});

const rental = (id: number, status: string, items: OpenRentalItem[]): OpenRental => ({
  id,
  uuid: `rental-${id}`,
  status,
  note: null,
  expected_return_at: null,
  created_at: '2025-03-05T12:00:00Z',
  renter: null,
  items,
});

const MIXED = rental(5002, 'ongoing', [item(106, 'Rallonge 25 m', 2), item(103, 'Gaffer', 1, true), item(104, 'Radio', 1)]);
const SINGLE = rental(5003, 'overdue', [item(101, 'Caisse', 3)]);
const EMPTY = rental(5004, 'draft', []);

let flow: ReturnFlow;
let onManualScan: ReturnType<typeof vi.fn<(code: string) => Promise<void>>>;

function Harness({ renter }: { renter: CockpitRenter | null }) {
  flow = useReturnFlow({ selectedRenter: renter, onSuccess: () => {} });
  return <ReturnPanel flow={flow} selectedRenter={renter} onManualScan={onManualScan} />;
}

async function show(renter: CockpitRenter | null, rentals: OpenRental[] = [MIXED, SINGLE, EMPTY]) {
  vi.mocked(getRenterOpenRentals).mockResolvedValue(rentals);
  const fake = fakeCockpitServices();
  const client = new QueryClient({ defaultOptions: { mutations: { retry: false } } });
  render(<QueryClientProvider client={client}>{fake.wrap(<Harness renter={renter} />)}</QueryClientProvider>);
  if (renter) await act(() => flow.loadRentals(renter.id));
}

const card = (name: string) => screen.getByRole('listitem', { name });

beforeEach(() => {
  vi.clearAllMocks();
  onManualScan = vi.fn(async () => {});
});

afterEach(async () => {
  await changeLanguage('fr');
});

describe('ReturnPanel states', () => {
  it('asks for a volunteer when none is selected', async () => {
    await show(null);
    expect(screen.getByText('Choisissez un bénévole ou un emprunt')).toBeInTheDocument();
  });

  it('shows the loading text, then the message without a code field', async () => {
    let answer!: (rentals: OpenRental[]) => void;
    vi.mocked(getRenterOpenRentals).mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const fake = fakeCockpitServices();
    render(<QueryClientProvider client={new QueryClient()}>{fake.wrap(<Harness renter={LEA} />)}</QueryClientProvider>);
    let load: Promise<void> = Promise.resolve();
    act(() => {
      load = flow.loadRentals(6);
    });
    expect(screen.getByText('Chargement des emprunts…')).toBeInTheDocument();
    await act(async () => {
      answer([]);
      await load;
    });
    expect(screen.getByText('Aucun emprunt en cours.')).toBeInTheDocument();
    expect(screen.queryByRole('textbox')).not.toBeInTheDocument();
  });
});

describe('rental list', () => {
  it.each([
    [
      'fr',
      [
        ['Rallonge 25 m +2 autres', '5 mars 2025 · 4 unités', 'Rallonge 25 m ×2, Gaffer ×1, Radio ×1', 'En cours'],
        ['Caisse', '5 mars 2025 · 3 unités', null, 'En retard'],
        ['Emprunt #5004', '5 mars 2025', null, 'En traitement'],
      ],
    ],
    [
      'en',
      [
        ['Rallonge 25 m +2 more', 'March 5, 2025 · 4 units', 'Rallonge 25 m ×2, Gaffer ×1, Radio ×1', 'Active'],
        ['Caisse', 'March 5, 2025 · 3 units', null, 'Overdue'],
        ['Rental #5004', 'March 5, 2025', null, 'In treatment'],
      ],
    ],
  ] as const)('titles, dates, units, items and status in %s', async (language, expected) => {
    await changeLanguage(language);
    await show(LEA);
    const cards = screen.getAllByRole('button').filter((button) => button.closest('li'));
    const shown = cards.map((button) => Array.from(button.querySelectorAll('p, span'), (node) => node.textContent));
    expect(shown).toEqual(expected.map((row) => row.filter((text) => text !== null)));
  });

  it('the code field hands the trimmed text on once, stays busy meanwhile, then empties', async () => {
    let finish!: () => void;
    onManualScan.mockReturnValue(new Promise<void>((resolve) => (finish = resolve)));
    await show(LEA);
    const field = screen.getByRole('textbox');
    const button = screen.getByRole('button', { name: 'Trouver par code' });
    fireEvent.change(field, { target: { value: '   ' } });
    expect(button).toBeDisabled();
    fireEvent.change(field, { target: { value: '  RAD-004 ' } });
    fireEvent.submit(field);
    fireEvent.submit(field);
    expect(onManualScan).toHaveBeenCalledExactlyOnceWith('RAD-004');
    expect(field).toBeDisabled();
    expect(button).toBeDisabled();
    await act(async () => finish());
    expect(field).toHaveValue('');
    expect(field).toBeEnabled();
  });
});

describe('return editor', () => {
  it('one-unit buttons exclude each other; the damage note hides but is kept while the unit is not returned', async () => {
    vi.mocked(returnLines).mockResolvedValue({});
    await show(LEA);
    fireEvent.click(screen.getByText('Rallonge 25 m +2 autres'));
    expect(screen.queryByRole('listitem', { name: 'Gaffer' })).not.toBeInTheDocument();
    const radio = within(card('Radio'));
    fireEvent.change(radio.getByRole('textbox'), { target: { value: 'antenne pliée' } });
    fireEvent.click(radio.getByRole('button', { name: 'Perdu' }));
    expect(radio.getByRole('button', { name: 'Perdu' })).toHaveAttribute('aria-pressed', 'true');
    expect(radio.getByRole('button', { name: 'Rendu' })).toHaveAttribute('aria-pressed', 'false');
    expect(radio.queryByRole('textbox')).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '✓ VALIDER LE RETOUR' }));
    await act(async () => {});
    expect(vi.mocked(returnLines).mock.calls[0][1]).toEqual([
      { item_id: 106, quantity: 2, lost_quantity: 0, damaged_quantity: 0, sold_quantity: 0, note: null },
      { item_id: 104, quantity: 0, lost_quantity: 1, damaged_quantity: 0, sold_quantity: 0, note: 'antenne pliée' },
    ]);
  });

  it('steppers move their maxima; a kept unit makes it a partial return; cancel goes back to the list', async () => {
    let answer!: () => void;
    vi.mocked(returnLines).mockReturnValue(new Promise((resolve) => (answer = () => resolve({}))));
    await show(LEA, [SINGLE]);
    const caisse = within(card('Caisse'));
    expect(caisse.getByRole('button', { name: 'Perdus : +' })).toBeDisabled();
    fireEvent.click(caisse.getByRole('button', { name: 'Rendus : −' }));
    expect(caisse.getByRole('button', { name: 'Perdus : +' })).toBeEnabled();
    expect(screen.queryByRole('status')).not.toBeInTheDocument();
    fireEvent.click(caisse.getByRole('button', { name: 'Conservés : +' }));
    expect(caisse.getByRole('button', { name: 'Perdus : +' })).toBeDisabled();
    expect(screen.getByRole('status')).toHaveTextContent('Retour partiel');

    const validate = screen.getByRole('button', { name: '✓ RETOUR PARTIEL' });
    fireEvent.click(validate);
    await waitFor(() => expect(validate).toBeDisabled());
    answer();
    await waitFor(() => expect(validate).toBeEnabled());

    fireEvent.click(screen.getByRole('button', { name: '← Annuler' }));
    expect(screen.getByText("Sélectionnez l'emprunt à retourner :")).toBeInTheDocument();
  });
});
