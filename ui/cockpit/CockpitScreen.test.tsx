import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { searchRenters } from '../core/api/operations/searchRenters';
import { initI18n } from '../core/i18n';
import { useSettingsStore } from '../core/stores/settingsStore';
import { CockpitScreen, type CockpitPanels } from './CockpitScreen';
import { IDLE_FLOWS } from './screen/flows';

vi.mock('../core/api/operations/searchRenters', () => ({ searchRenters: vi.fn() }));
vi.mock('../core/api/operations/createRenter', () => ({ createRenter: vi.fn() }));

const ZOE = { id: 4, uuid: 'r4', name: 'Zoé Müller' };

/** Stand-ins for the working panels: they tell their movement kind and can report a success. */
const panels: CockpitPanels = {
  checkout: ({ kind, selectedRenter, onSuccess }) => (
    <div>
      <p>checkout panel {kind}</p>
      <button type="button" onClick={() => onSuccess('Emprunt validé !', `Pour ${selectedRenter?.name ?? ''}`)}>
        validate
      </button>
    </div>
  ),
  returns: ({ kind }) => <p>return panel {kind}</p>,
};

async function show() {
  render(<CockpitScreen panels={panels} />);
  await act(async () => {});
}

const tabNames = () => screen.getAllByRole('tab').map((tab) => tab.getAttribute('aria-label'));
const activeTab = () => screen.getByRole('tab', { selected: true }).getAttribute('aria-label');

async function chooseZoe() {
  fireEvent.click(await screen.findByText(ZOE.name));
  expect(screen.getByTestId('selected-renter')).toHaveTextContent(ZOE.name);
}

beforeAll(() => initI18n('fr'));

beforeEach(() => {
  vi.clearAllMocks();
  useSettingsStore.setState({ showSaleMode: true, showConsumptionMode: false, printEnabled: true });
  vi.mocked(searchRenters).mockResolvedValue([ZOE]);
});

afterEach(() => {
  vi.useRealTimers();
});

describe('modes', () => {
  it.each([
    [true, false, ['Location', 'Vente', 'Retour']],
    [false, false, ['Location', 'Retour']],
    [true, true, ['Location', 'Vente', 'Retour', 'Consommation']],
    [false, true, ['Location', 'Retour', 'Consommation']],
  ])('sale %s and consumption %s show %j', async (showSaleMode, showConsumptionMode, names) => {
    useSettingsStore.setState({ showSaleMode, showConsumptionMode });
    await show();
    expect(tabNames()).toEqual(names);
    expect(activeTab()).toBe('Location');
  });

  it('the tabs switch the panel, and the return panel keeps the checkout kind aside', async () => {
    await show();
    expect(screen.getByText('checkout panel rental')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('tab', { name: 'Vente' }));
    expect(screen.getByText('checkout panel sale')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('tab', { name: 'Retour' }));
    expect(screen.getByText('return panel rental')).toBeInTheDocument();
    expect(screen.queryByText(/checkout panel/)).not.toBeInTheDocument();
  });

  it.each([
    ['sale', 'Vente', { showSaleMode: false }, 'Location'],
    ['consumption', 'Consommation', { showConsumptionMode: false }, 'Location'],
    ['return, untouched by a hidden sale', 'Retour', { showSaleMode: false }, 'Retour'],
  ])('hiding a mode while in %s', async (_case, tab, change, after) => {
    useSettingsStore.setState({ showConsumptionMode: true });
    await show();
    fireEvent.click(screen.getByRole('tab', { name: tab }));
    act(() => useSettingsStore.setState(change));
    expect(activeTab()).toBe(after);
  });
});

describe('tab row', () => {
  it('counts cart lines, the renter rentals and the open rentals, and opens the drawer', async () => {
    const open = [{ id: 1 }, { id: 2 }, { id: 3 }] as never[];
    const fetchAllOpen = vi.fn();
    render(
      <CockpitScreen
        panels={panels}
        flows={{
          checkout: { ...IDLE_FLOWS.checkout, cartLineCount: 2 },
          returns: { ...IDLE_FLOWS.returns, rentals: open.slice(0, 1) },
          openRentals: { allOpenRentals: open, isLoadingAllOpen: false, fetchAllOpen },
        }}
      />,
    );
    await act(async () => {});
    expect(screen.getByRole('tab', { name: 'Location' })).toHaveTextContent('2');
    expect(screen.getByRole('tab', { name: 'Retour' })).toHaveTextContent('1');
    const drawerButtons = () => screen.getAllByRole('button', { name: 'Emprunts ouverts' });
    expect(drawerButtons()[0]).toHaveTextContent('3');
    fireEvent.click(drawerButtons()[0]);
    fireEvent.click(screen.getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByTestId('drawer-backdrop')).not.toBeInTheDocument();
    fireEvent.click(drawerButtons()[0]);
    fireEvent.click(screen.getByTestId('drawer-backdrop'));
    expect(screen.queryByTestId('drawer-backdrop')).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Actualiser' }));
    expect(fetchAllOpen).toHaveBeenCalledTimes(1);
  });
});

describe('renter', () => {
  it('offers the renter label only with printing on', async () => {
    await show();
    await chooseZoe();
    expect(screen.getByRole('button', { name: 'Étiquette bénévole' })).toBeInTheDocument();
    act(() => useSettingsStore.setState({ printEnabled: false }));
    expect(screen.queryByRole('button', { name: 'Étiquette bénévole' })).not.toBeInTheDocument();
  });
});

describe('success overlay', () => {
  it.each([
    ['after 3 s by itself', () => act(() => vi.advanceTimersByTime(1))],
    ['on a click', () => fireEvent.click(screen.getByRole('alertdialog'))],
    ['on Enter', () => fireEvent.keyDown(screen.getByRole('alertdialog'), { key: 'Enter' })],
    ['on Space', () => fireEvent.keyDown(screen.getByRole('alertdialog'), { key: ' ' })],
  ])('closes %s and starts over with no renter, in the same mode', async (_case, close) => {
    await show();
    fireEvent.click(screen.getByRole('tab', { name: 'Vente' }));
    await chooseZoe();
    vi.useFakeTimers();
    fireEvent.click(screen.getByRole('button', { name: 'validate' }));

    const overlay = screen.getByRole('alertdialog');
    expect(overlay).toHaveTextContent('Emprunt validé !');
    expect(overlay).toHaveTextContent('Pour Zoé Müller');
    expect(overlay).toHaveFocus();
    expect(screen.queryByTestId('cockpit')).not.toBeInTheDocument();

    act(() => vi.advanceTimersByTime(2999));
    expect(screen.getByRole('alertdialog')).toBeInTheDocument();
    close();
    expect(screen.queryByRole('alertdialog')).not.toBeInTheDocument();
    expect(screen.queryByTestId('selected-renter')).not.toBeInTheDocument();
    expect(screen.getByRole('searchbox')).toHaveFocus();
    expect(activeTab()).toBe('Vente');
  });
});
