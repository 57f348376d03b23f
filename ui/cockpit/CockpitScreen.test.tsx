// The cockpit as the route mounts it, with its real panels and flows; only the server operations
// and the services from the rest of the application (scanner, tones, queue, print dialogs) are
// stand-ins.
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { AxiosError } from 'axios';
import type { ReactNode } from 'react';
import { toast, Toaster } from 'sonner';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { OpenRental } from '../core/api/operations/getOpenRentals';
import { createMovement } from '../core/api/operations/createMovement';
import { getOpenRentalsWithRenter } from '../core/api/operations/getOpenRentalsWithRenter';
import { getRenterOpenRentals } from '../core/api/operations/getRenterOpenRentals';
import { returnLines } from '../core/api/operations/returnLines';
import { scanCode, type ScanResult } from '../core/api/operations/scanCode';
import { searchItems } from '../core/api/operations/searchItems';
import { searchRenters } from '../core/api/operations/searchRenters';
import { initI18n } from '../core/i18n';
import { useServerFreshness } from '../core/layout/useServerFreshness';
import { useActivityLogStore } from '../core/stores/activityLogStore';
import { useAppStateStore } from '../core/stores/appStateStore';
import { useSettingsStore } from '../core/stores/settingsStore';
import type { PendingWrite } from '../core/lib/writeSummary';
import { LiveRegion } from '../core/components/LiveRegion';
import { CockpitScreen } from './CockpitScreen';
import { activityLines } from './side/activityText';
import { filterOpenRentals } from './side/openRentalsFilter';
import { fakeCockpitServices } from './testing/fakeServices';

vi.mock('../core/api/operations/searchRenters', () => ({ searchRenters: vi.fn() }));
vi.mock('../core/api/operations/createRenter', () => ({ createRenter: vi.fn() }));
vi.mock('../core/api/operations/searchItems', () => ({ searchItems: vi.fn() }));
vi.mock('../core/api/operations/getItemTypes', () => ({ getItemTypes: vi.fn(async () => []) }));
vi.mock('../core/api/operations/scanCode', () => ({ scanCode: vi.fn() }));
vi.mock('../core/api/operations/getOpenRentalsWithRenter', () => ({ getOpenRentalsWithRenter: vi.fn() }));
vi.mock('../core/api/operations/getRenterOpenRentals', () => ({ getRenterOpenRentals: vi.fn() }));
vi.mock('../core/api/operations/createMovement', async (original) => ({
  ...(await original<typeof import('../core/api/operations/createMovement')>()),
  createMovement: vi.fn(),
}));
// Counted, to tell when the side lists are drawn.
vi.mock('./side/activityText', async (original) => {
  const real = await original<typeof import('./side/activityText')>();
  return { ...real, activityLines: vi.fn(real.activityLines) };
});
vi.mock('./side/openRentalsFilter', async (original) => {
  const real = await original<typeof import('./side/openRentalsFilter')>();
  return { ...real, filterOpenRentals: vi.fn(real.filterOpenRentals) };
});
vi.mock('../core/api/operations/returnLines', async (original) => ({
  ...(await original<typeof import('../core/api/operations/returnLines')>()),
  returnLines: vi.fn(),
}));

const ZOE: { id: number; uuid: string; name: string; phone?: string } = { id: 4, uuid: 'r4', name: 'Zoé Müller', phone: '+41 79 555 12 34' };
const CAISSE = { id: 101, uuid: 'i101', name: 'Caisse magasin', code: 'ITM-MAG-001', available_quantity: 3, is_consumable: false };
const GAFFER = { id: 103, uuid: 'i103', name: 'Rouleau gaffer', code: 'ITM-GAF-003', available_quantity: 30, is_consumable: true };

const rental = (id: number, renter: typeof ZOE | null, names: string[]): OpenRental => ({
  id,
  uuid: `m${id}`,
  status: 'ongoing',
  note: null,
  expected_return_at: null,
  created_at: '2026-12-10T09:00:00Z',
  renter,
  items: names.map((name, index) => ({ item_id: 200 + index, name, quantity: 1, returned_quantity: 0, lost_quantity: 0, is_consumable: false })),
});
const BEN = { id: 7, uuid: 'r7', name: 'Ben Roth' };
const OPEN = [rental(5001, BEN, ['Perceuse Bosch']), rental(5003, null, ['Radio'])];

const found = (fields: Partial<ScanResult>): ScanResult => ({ found: true, type: 'item', item: null, variant: null, movement: null, renter: null, ...fields });

let fake: ReturnType<typeof fakeCockpitServices>;

async function show(beside?: ReactNode) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false }, mutations: { retry: 1, retryDelay: 1000 } } });
  render(
    <QueryClientProvider client={client}>
      {fake.wrap(<CockpitScreen />)}
      {beside}
    </QueryClientProvider>,
  );
  await act(async () => {});
}

const tabNames = () => screen.getAllByRole('tab').map((tab) => tab.getAttribute('aria-label'));
const activeTab = () => screen.getByRole('tab', { selected: true }).getAttribute('aria-label');
/** The count drawn beside the rental tab. */
const cartPill = () => screen.getByRole('tab', { name: 'Location' }).querySelector('[data-count]');
const openLabelTarget = () => JSON.parse(screen.getByTestId('label-target').textContent ?? 'null');

async function chooseZoe() {
  fireEvent.click(await screen.findByText(ZOE.name));
  expect(screen.getByTestId('selected-renter')).toHaveTextContent(ZOE.name);
}

beforeAll(() => initI18n('fr'));

beforeEach(() => {
  vi.clearAllMocks();
  fake = fakeCockpitServices();
  useSettingsStore.setState({ showSaleMode: true, showConsumptionMode: false, printEnabled: true, autoSplitConsumptionFromRental: true });
  useActivityLogStore.setState({ entries: [] });
  vi.mocked(searchRenters).mockResolvedValue([ZOE]);
  vi.mocked(searchItems).mockResolvedValue([]);
  vi.mocked(getOpenRentalsWithRenter).mockResolvedValue(OPEN);
  vi.mocked(getRenterOpenRentals).mockResolvedValue([]);
  vi.mocked(createMovement).mockResolvedValue({ id: 9 });
  vi.mocked(returnLines).mockResolvedValue({});
});

afterEach(() => {
  vi.useRealTimers();
});

describe('modes', () => {
  it.each([
    [true, false, ['Location', 'Vente', 'Retour']],
    [false, false, ['Location', 'Retour']],
    [true, true, ['Location', 'Vente', 'Retour', 'Consommation']],
  ])('sale %s and consumption %s show %j, starting in rental', async (showSaleMode, showConsumptionMode, names) => {
    useSettingsStore.setState({ showSaleMode, showConsumptionMode });
    await show();
    expect(tabNames()).toEqual(names);
    expect(activeTab()).toBe('Location');
  });

  it('hiding the sale mode while in it falls back to rental; the cart is one for every checkout mode', async () => {
    vi.mocked(scanCode).mockResolvedValue(found({ item: CAISSE }));
    await show();
    fireEvent.click(screen.getByRole('tab', { name: 'Vente' }));
    act(() => useSettingsStore.setState({ showSaleMode: false }));
    expect(activeTab()).toBe('Location');
    await fake.scan('ITM-MAG-001');
    fireEvent.click(screen.getByRole('tab', { name: 'Retour' }));
    expect(screen.getByText('Choisissez un bénévole ou un emprunt')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('tab', { name: 'Location' }));
    expect(screen.getByRole('textbox', { name: 'Quantité pour Caisse magasin' })).toHaveValue('1');
  });
});

describe('a checkout at the counter', () => {
  it('scanned items and a chosen volunteer become a split rental; the overlay then starts over', async () => {
    vi.mocked(scanCode).mockImplementation(async (code) => found({ item: code === 'GAF' ? GAFFER : CAISSE }));
    await show();
    await fake.scan('CAISSE');
    await fake.scan('GAF');
    await fake.scan('CAISSE');
    expect(cartPill()).toHaveAttribute('data-count', '2');
    expect(fake.services.tones.itemAdded).toHaveBeenCalledTimes(3);
    expect(screen.getByRole('button', { name: /VALIDER L'EMPRUNT/ })).toBeDisabled();
    expect(screen.getByText(/deux mouvements seront créés/)).toBeInTheDocument();

    await chooseZoe();
    fireEvent.click(screen.getByRole('button', { name: /VALIDER L'EMPRUNT/ }));
    const overlay = await screen.findByRole('alertdialog');
    expect(overlay).toHaveTextContent('Emprunt validé !');
    expect(overlay).toHaveTextContent('Pour Zoé Müller');
    expect(vi.mocked(createMovement).mock.calls.map(([movement]) => [movement.kind, movement.renter_id, movement.lines])).toEqual([
      ['rental', 4, [{ item_id: 101, quantity: 2 }]],
      ['consumption', 4, [{ item_id: 103, quantity: 1 }]],
    ]);
    expect(getOpenRentalsWithRenter).toHaveBeenCalledTimes(2);

    fireEvent.click(overlay);
    expect(screen.queryByTestId('selected-renter')).not.toBeInTheDocument();
    expect(screen.getByText('Panier vide — scannez ou recherchez un article')).toBeInTheDocument();
    expect(activeTab()).toBe('Location');
    const activity = within(screen.getByRole('list', { name: 'Activité récente' }));
    expect(activity.getByText('Emprunt — Zoé Müller')).toBeInTheDocument();
    expect(activity.getByText('Caisse magasin ×2, Rouleau gaffer ×1')).toBeInTheDocument();
  });

  it('a validation the server does not answer names the slow server after 3 s, beside its spinner', async () => {
    vi.mocked(scanCode).mockResolvedValue(found({ item: CAISSE }));
    vi.mocked(createMovement).mockReturnValue(new Promise(() => {}));
    await show();
    await fake.scan('CAISSE');
    await chooseZoe();
    vi.useFakeTimers();
    const validate = screen.getByRole('button', { name: /VALIDER L'EMPRUNT/ });
    fireEvent.click(validate);
    await act(() => vi.advanceTimersByTimeAsync(2900));
    expect(validate).toBeDisabled();
    expect(within(validate).queryByText('Serveur lent…')).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(within(validate).getByRole('status')).toHaveTextContent('Serveur lent…');
    expect(createMovement).toHaveBeenCalledTimes(1);
  });
});

describe('the end of the success overlay', () => {
  const CODES: Record<string, ScanResult> = {
    CAISSE: found({ item: CAISSE }),
    GAF: found({ item: GAFFER }),
    BEN: found({ type: 'renter', renter: BEN }),
  };
  const cartLines = () =>
    screen
      .queryAllByRole('textbox', { name: /^Quantité pour / })
      .map((box) => `${box.getAttribute('aria-label')?.replace('Quantité pour ', '')} ×${(box as HTMLInputElement).value}`);
  const settle = () => act(() => vi.advanceTimersByTimeAsync(10));

  beforeEach(() => {
    vi.mocked(scanCode).mockImplementation(async (code) => CODES[code] ?? found({ found: false, type: null }));
    // Toasts outlive the screen that showed them: none of another test may stand above this one.
    toast.dismiss();
  });

  /** Zoé's rental of one Caisse magasin recorded: the overlay shows, its 3 s on the test's clock. */
  async function recordedForZoe() {
    await show(<Toaster />);
    await chooseZoe();
    vi.useFakeTimers();
    await fake.scan('CAISSE');
    fireEvent.click(screen.getByRole('button', { name: /VALIDER L'EMPRUNT/ }));
    await settle();
    expect(createMovement).toHaveBeenCalledOnce();
    return screen.getByRole('alertdialog');
  }

  it.each([
    { end: 'its 3 s', by: async () => act(() => vi.advanceTimersByTimeAsync(3000)) },
    { end: 'a click', by: async (overlay: HTMLElement) => fireEvent.click(overlay) },
    { end: 'Enter', by: async (overlay: HTMLElement) => fireEvent.keyDown(overlay, { key: 'Enter' }) },
    { end: 'Space', by: async (overlay: HTMLElement) => fireEvent.keyDown(overlay, { key: ' ' }) },
    { end: 'a scan', by: () => fake.scan('NOPE') },
    {
      end: "a scanner's burst typed at it",
      by: async (overlay: HTMLElement) => {
        for (const key of ['N', 'O', 'Enter']) fireEvent.keyDown(overlay, { key });
        // Those keys are the scanner's: the overlay is left to the code they make.
        expect(overlay).toBeInTheDocument();
        await fake.scan('NO');
      },
    },
    {
      end: "the scan toast's print, opening its dialog in its place",
      by: async () => {
        fireEvent.click(screen.getByRole('button', { name: 'Imprimer' }));
        expect(openLabelTarget()).toMatchObject({ name: 'Caisse magasin', type: 'item' });
        fireEvent.click(screen.getByRole('button', { name: 'close label dialog' }));
      },
    },
  ])('ended by $end, it starts the cockpit over once, and the sale cannot be recorded again', async ({ by }) => {
    const overlay = await recordedForZoe();
    await by(overlay);
    await settle();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(screen.queryByTestId('selected-renter')).toBeNull();
    expect(cartLines()).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: /VALIDER L'EMPRUNT/ }));
    await settle();
    expect(createMovement).toHaveBeenCalledOnce();

    // Once only: the next person's cart is not emptied again, not even when the 3 s are up.
    await fake.scan('GAF');
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(cartLines()).toEqual(['Rouleau gaffer ×1']);
  });

  it.each([
    {
      code: 'CAISSE',
      after: 'it alone is in the cart, for nobody',
      check: () => {
        expect(cartLines()).toEqual(['Caisse magasin ×1']);
        expect(screen.queryByTestId('selected-renter')).toBeNull();
        expect(fake.services.tones.itemAdded).toHaveBeenCalledTimes(2);
      },
    },
    {
      code: 'BEN',
      after: 'Ben is served, with an empty cart',
      check: () => {
        expect(screen.getByTestId('selected-renter')).toHaveTextContent('Ben Roth');
        expect(cartLines()).toEqual([]);
        expect(fake.services.tones.success).toHaveBeenCalledOnce();
      },
    },
  ])('a scan of $code during the overlay ends it and is applied to the fresh cockpit: $after', async ({ code, check }) => {
    await recordedForZoe();
    await fake.scan(code);
    await settle();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    check();
  });
});

describe('returns', () => {
  it('a held tool scanned with nobody selected selects its holder and opens their single rental', async () => {
    const held = rental(5002, ZOE, ['Radio']);
    vi.mocked(getRenterOpenRentals).mockResolvedValue([held]);
    vi.mocked(scanCode).mockResolvedValue(
      found({ item: { ...CAISSE, available_quantity: 0 }, movement: { id: 5002 } as never, renter: ZOE }),
    );
    await show();
    await fake.scan('QXV:1:i:caisse');
    expect(screen.getByTestId('selected-renter')).toHaveTextContent(ZOE.name);
    expect(activeTab()).toBe('Retour');
    expect(getRenterOpenRentals).toHaveBeenCalledWith(4);
    expect(screen.getByText('1 emprunt en cours')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '✓ VALIDER LE RETOUR' }));
    expect(await screen.findByRole('alertdialog')).toHaveTextContent('Retour validé !');
    expect(returnLines).toHaveBeenCalledWith('m5002', [expect.objectContaining({ item_id: 200, quantity: 1 })], expect.anything());
  });

  it('picking an open rental of another renter keeps the cart and opens that rental, also after "no rentals"', async () => {
    vi.mocked(scanCode).mockResolvedValue(found({ item: CAISSE }));
    await show();
    await chooseZoe();
    await fake.scan('CAISSE');
    const column = within(screen.getByRole('list', { name: 'Emprunts ouverts' }));
    fireEvent.click(column.getByText('Ben Roth'));
    expect(screen.getByTestId('selected-renter')).toHaveTextContent('Ben Roth');
    expect(activeTab()).toBe('Retour');
    expect(screen.getByRole('listitem', { name: 'Perceuse Bosch' })).toBeInTheDocument();
    expect(column.getByText('Ben Roth').closest('button')).toHaveAttribute('aria-current', 'true');
    expect(cartPill()).toHaveAttribute('data-count', '1');
  });
});

describe('writes waiting in the offline queue', () => {
  const waiting = (fields: Partial<PendingWrite> & Pick<PendingWrite, 'summary'>): PendingWrite => ({
    id: `q-${fields.summary?.kind}`,
    key: `k-${fields.summary?.kind}`,
    method: 'POST',
    url: '/kiosk/movements',
    queuedAt: 0,
    attempts: 0,
    stuck: false,
    ...fields,
  });

  it('a waiting lend is listed as waiting; a rental whose return waits says so and cannot be returned again; the activity marks what waits', async () => {
    fake.services.usePendingWrites.mockReturnValue([
      waiting({ summary: { kind: 'lend', renterId: 4, renterName: 'Zoé Müller', items: [{ name: 'Talkie festival', quantity: 2 }] } }),
      waiting({ summary: { kind: 'return', rentalId: 5001, items: [{ name: 'Perceuse Bosch', quantity: 1 }] } }),
    ]);
    useActivityLogStore.setState({
      entries: [
        { id: 'a1', timestamp: Date.now(), type: 'checkout', label: 'Emprunt — Zoé Müller', pendingKeys: ['k-lend'] },
        { id: 'a2', timestamp: Date.now(), type: 'checkout', label: 'Emprunt — Ben Roth', pendingKeys: ['k-gone'] },
      ],
    });
    await show();

    const lend = within(screen.getByRole('list', { name: "En attente d'envoi" })).getByRole('listitem');
    expect(lend).toHaveTextContent('Zoé Müller');
    expect(lend).toHaveTextContent('Talkie festival ×2');
    expect(lend).toHaveTextContent("En attente d'envoi");
    const ben = within(await screen.findByRole('list', { name: 'Emprunts ouverts' })).getByText('Ben Roth').closest('button')!;
    expect(ben).toHaveTextContent('Retour en attente');

    fireEvent.click(ben);
    expect(screen.getByTestId('return-pending')).toHaveTextContent('Retour en attente');
    expect(screen.queryByRole('button', { name: '✓ VALIDER LE RETOUR' })).toBeNull();

    const activity = within(screen.getByRole('list', { name: 'Activité récente' })).getAllByRole('listitem');
    expect(activity.map((entry) => entry.textContent?.includes("En attente d'envoi"))).toEqual([true, false]);
  });
});

describe('the controls around the panels', () => {
  it('the drawer opens and closes (×, backdrop, Escape), and both refresh buttons fetch the open rentals again', async () => {
    await show();
    expect(getOpenRentalsWithRenter).toHaveBeenCalledTimes(1);
    const drawerButton = screen.getByRole('button', { name: /^Emprunts ouverts/ });
    await waitFor(() => expect(drawerButton).toHaveTextContent('2'));
    fireEvent.click(drawerButton);
    const refreshes = screen.getAllByRole('button', { name: 'Actualiser' });
    expect(refreshes).toHaveLength(2);
    for (const refresh of refreshes) fireEvent.click(refresh);
    await waitFor(() => expect(getOpenRentalsWithRenter).toHaveBeenCalledTimes(3));
    fireEvent.click(screen.getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByTestId('drawer-backdrop')).not.toBeInTheDocument();
    fireEvent.click(drawerButton);
    fireEvent.click(screen.getByTestId('drawer-backdrop'));
    expect(screen.queryByTestId('drawer-backdrop')).not.toBeInTheDocument();
    fireEvent.click(drawerButton);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.queryByTestId('drawer-backdrop')).not.toBeInTheDocument();
  });

  // The screen draws itself again at every step of a flow; the side lists are drawn again only
  // when what they show changes (at a counter's pace the rest is work and garbage for nothing).
  it('the steps of a checkout draw the activity and the open rentals again only when they change', async () => {
    vi.mocked(scanCode).mockResolvedValue(found({ item: CAISSE }));
    const entry = (id: string, name: string) => ({ id, timestamp: Date.now(), type: 'checkout' as const, kind: 'rental' as const, renterName: name, items: [] });
    useActivityLogStore.setState({ entries: [entry('a1', 'Ben Roth'), entry('a2', 'Zoé Müller'), entry('a3', 'Léa Rochat')] });
    await show();
    within(await screen.findByRole('list', { name: 'Emprunts ouverts' })).getByText('Ben Roth');
    const drawn = () => [vi.mocked(activityLines).mock.calls.length, vi.mocked(filterOpenRentals).mock.calls.length];
    const before = drawn();

    await chooseZoe();
    await fake.scan('CAISSE');
    expect(cartPill()).toHaveAttribute('data-count', '1');
    fireEvent.click(screen.getByRole('tab', { name: 'Vente' }));
    fireEvent.click(screen.getByRole('tab', { name: 'Location' }));
    expect(drawn()).toEqual(before);

    act(() => useActivityLogStore.getState().addEntry({ kind: 'return', renterName: 'Ben Roth', items: [] }));
    expect(within(screen.getByRole('list', { name: 'Activité récente' })).getAllByRole('listitem')).toHaveLength(4);
    expect(drawn()[0]).toBe(before[0] + 4);
  });

  it('says in the live region a tool picked into the cart and a recorded checkout, not a scan its toast tells', async () => {
    vi.mocked(searchItems).mockResolvedValue([{ type: 'item', id: 101, item_id: 101, uuid: 'i101', name: 'Caisse magasin', code: 'ITM-MAG-001', available_quantity: 3 }]);
    vi.mocked(scanCode).mockResolvedValue(found({ item: GAFFER }));
    await show(<LiveRegion />);
    const region = screen.getByTestId('live-region');
    await chooseZoe();

    fireEvent.click(await screen.findByRole('button', { name: /^Ajouter au panier :\s*Caisse magasin/ }));
    expect(region).toHaveTextContent(/^Caisse magasin ajouté au panier$/);
    await fake.scan('GAF');
    expect(screen.getByRole('textbox', { name: 'Quantité pour Rouleau gaffer' })).toBeInTheDocument();
    expect(region).toHaveTextContent(/^Caisse magasin ajouté au panier$/);

    fireEvent.click(screen.getByRole('button', { name: "✓ VALIDER L'EMPRUNT" }));
    await screen.findByRole('alertdialog');
    expect(region).toHaveTextContent(/^Emprunt validé ! Pour Zoé Müller$/);
  });

  it('every print entry opens the one label dialog with the right target, and only with printing on', async () => {
    vi.mocked(searchItems).mockResolvedValue([{ type: 'item', id: 101, item_id: 101, uuid: 'i101', name: 'Caisse magasin', code: 'ITM-MAG-001' }]);
    await show();
    await chooseZoe();
    fireEvent.click(screen.getByRole('button', { name: 'Étiquette bénévole' }));
    expect(openLabelTarget()).toEqual({ uuid: 'r4', name: ZOE.name, code: ZOE.phone, type: 'renter' });
    fireEvent.click(screen.getByRole('button', { name: 'close label dialog' }));

    fireEvent.click(await screen.findByRole('button', { name: 'Imprimer une étiquette' }));
    expect(openLabelTarget()).toEqual({ uuid: 'i101', name: 'Caisse magasin', code: 'ITM-MAG-001', type: 'item' });
    fireEvent.click(screen.getByRole('button', { name: 'close label dialog' }));

    fireEvent.click(screen.getByRole('button', { name: 'Impression par lot' }));
    expect(screen.getByRole('dialog', { name: 'label dialog batch-print' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'close label dialog' }));

    act(() => useSettingsStore.setState({ printEnabled: false }));
    expect(screen.queryByRole('button', { name: /Étiquette bénévole|Imprimer une étiquette|Impression par lot/ })).toBeNull();
  });
});

describe('the lists after a write or a reconnection', () => {
  const LEA = { id: 6, uuid: 'r6', name: 'Léa Rochat' };
  const HELD = rental(5002, ZOE, ['Radio']);
  /** What the server holds, changed by the counter's write or, while it was offline, by another counter. */
  let server: { stock: number; open: OpenRental[]; recent: (typeof ZOE)[] };
  const serverChanges = () => {
    server = { stock: 4, open: [...OPEN, rental(5009, LEA, ['Talkie festival'])], recent: [LEA, ZOE] };
  };

  function ServerFreshness() {
    useServerFreshness();
    return null;
  }

  /** The cockpit under the application's cache freshness (5 minutes) and its reconnection refresh. */
  async function showAsInTheApp() {
    const client = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: 300_000 } } });
    render(
      <QueryClientProvider client={client}>
        {fake.wrap(
          <>
            <ServerFreshness />
            <CockpitScreen />
          </>,
        )}
      </QueryClientProvider>,
    );
    await act(async () => {});
  }

  const openColumn = () => within(screen.getByRole('list', { name: 'Emprunts ouverts' }));
  const recentSection = () => within(screen.getByText('Bénévoles récents').closest('section')!);

  async function chooseZoeAmongRecent() {
    fireEvent.click(await recentSection().findByText(ZOE.name));
  }

  async function validateAndDismiss(button: RegExp) {
    fireEvent.click(await screen.findByRole('button', { name: button }));
    fireEvent.click(await screen.findByRole('alertdialog'));
  }

  beforeEach(() => {
    server = { stock: 3, open: [...OPEN, HELD], recent: [ZOE] };
    useAppStateStore.setState({ isOnline: true });
    const caisse = { type: 'item' as const, id: 101, item_id: 101, uuid: 'i101', name: CAISSE.name, code: CAISSE.code };
    vi.mocked(searchItems).mockImplementation(async (text) => (text === '' ? [{ ...caisse, available_quantity: server.stock }] : []));
    vi.mocked(getOpenRentalsWithRenter).mockImplementation(async () => server.open);
    vi.mocked(getRenterOpenRentals).mockImplementation(async (id) => server.open.filter((open) => open.renter?.id === id));
    vi.mocked(searchRenters).mockImplementation(async (text) => (text === '' ? server.recent : [ZOE]));
    vi.mocked(createMovement).mockImplementation(async () => (serverChanges(), { id: 9 }));
    vi.mocked(returnLines).mockImplementation(async () => (serverChanges(), {}));
  });

  it.each([
    {
      trigger: 'a checkout',
      act: async () => {
        await chooseZoeAmongRecent();
        fireEvent.click(screen.getByRole('button', { name: /^Ajouter au panier :\s*Caisse magasin/ }));
        await validateAndDismiss(/VALIDER L'EMPRUNT/);
      },
    },
    {
      trigger: 'a return',
      act: async () => {
        await chooseZoeAmongRecent();
        fireEvent.click(screen.getByRole('tab', { name: 'Retour' }));
        await validateAndDismiss(/VALIDER LE RETOUR/);
        fireEvent.click(screen.getByRole('tab', { name: 'Location' }));
      },
    },
    {
      trigger: 'the server reachable again',
      act: async () => {
        act(() => useAppStateStore.setState({ isOnline: false }));
        serverChanges();
        act(() => useAppStateStore.setState({ isOnline: true }));
      },
    },
  ])('after $trigger, the open rentals, the default item list and the recent volunteers are fetched again', async ({ act: trigger }) => {
    await showAsInTheApp();
    expect(await screen.findByText('Dispo : 3')).toBeInTheDocument();
    expect(openColumn().getByText('Zoé Müller')).toBeInTheDocument();
    expect(recentSection().queryByText('Léa Rochat')).toBeNull();

    await trigger();
    expect(await screen.findByText('Dispo : 4')).toBeInTheDocument();
    expect(await openColumn().findByText('Léa Rochat')).toBeInTheDocument();
    expect(openColumn().queryByText('Zoé Müller')).toBeNull();
    expect(await recentSection().findByText('Léa Rochat')).toBeInTheDocument();
  });

  it('an item search left without an answer says the search is unavailable and offers no creation', async () => {
    vi.mocked(searchItems).mockImplementation(async (text) => {
      if (text === '') return [];
      throw new AxiosError('Network Error', 'ERR_NETWORK');
    });
    await show();
    fireEvent.change(screen.getByRole('textbox', { name: 'Rechercher un outil ou scanner un QR code…' }), { target: { value: 'jer' } });
    expect(await screen.findByText('Hors ligne — recherche impossible')).toBeInTheDocument();
    expect(screen.queryByText('Aucun outil trouvé pour « jer »')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Créer un nouvel outil' })).toBeNull();
  });
});
