import { act, render, screen, fireEvent } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { OpenRental } from '../../core/api/operations/getOpenRentals';
import { initI18n } from '../../core/i18n';
import i18next from 'i18next';
import { useActivityLogStore } from '../../core/stores/activityLogStore';
import { ActivityList } from './ActivityList';
import { activityAge } from './activityAge';
import { OpenRentalsList } from './OpenRentalsList';
import { filterOpenRentals } from './openRentalsFilter';

beforeAll(() => initI18n('fr'));

const t = (key: string, options?: Record<string, unknown>) => i18next.t(key, options);

describe('activity ages', () => {
  const at = Date.UTC(2026, 11, 16, 12, 0, 0);
  it.each([
    [0, 'fr', 'à l’instant'],
    [59, 'fr', 'à l’instant'],
    [60, 'fr', 'il y a 1 min'],
    [3599, 'fr', 'il y a 59 min'],
    [3600, 'fr', 'il y a 1 h'],
    [86399, 'fr', 'il y a 23 h'],
    [86400, 'fr', '15 déc.'],
    [86400, 'en', 'Dec 15'],
  ])('%i s old (%s)', (seconds, language, expected) => {
    const text = activityAge(at - seconds * 1000, at, t, language);
    expect(text.replace(/'/g, '’')).toBe(expected);
  });
});

describe('activity list', () => {
  afterEach(() => {
    vi.useRealTimers();
    useActivityLogStore.setState({ entries: [] });
  });

  it('moves its ages on by itself, with nothing else happening on screen', async () => {
    vi.useFakeTimers({ now: Date.UTC(2026, 11, 16, 12, 0, 0) });
    useActivityLogStore.getState().addEntry({ kind: 'rental', renterName: 'Zoé', items: [{ name: 'Talkie', quantity: 1 }] });
    render(<ActivityList />);
    const age = () => screen.getByRole('listitem').lastElementChild!.textContent!.replace(/'/g, '’');
    const after = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
    expect(age()).toBe('à l’instant');
    await after(60_000);
    expect(age()).toBe('il y a 1 min');
    await after(60 * 60_000);
    expect(age()).toBe('il y a 1 h');
  });
});

const rental = (id: number, renter: string | null, items: string[], status = 'ongoing'): OpenRental => ({
  id,
  uuid: `u-${id}`,
  status,
  note: null,
  expected_return_at: null,
  created_at: '2026-12-01T10:00:00Z',
  renter: renter === null ? null : { id: id + 100, uuid: `r-${id}`, name: renter },
  items: items.map((name, index) => ({ item_id: index + 1, name, quantity: 2, returned_quantity: 0, lost_quantity: 0, is_consumable: false })),
});

const RENTALS = [
  rental(1, 'Zoé Müller-Lefèvre', ['Radio Motorola']),
  rental(2, 'Equipe Cuisine', ['Rallonge 25 m', 'Caisse magasin']),
  rental(3, null, ['Perceuse Bosch'], 'draft'),
  rental(4, 'Equipe  Scène', ['Gilet fluo']),
  rental(5, 'Jérôme Dubois', ['Talkie']),
];

describe('open-rentals filter', () => {
  it.each([
    ['', [1, 2, 3, 4, 5]],
    ['   ', [1, 2, 3, 4, 5]],
    ['zoe muller', [1]],
    ['ZOÉ', [1]],
    ['caisse', [2]],
    ['equipe scene', [4]],
    ['cuisine rallonge', [2]],
    ['nobody', []],
  ])('%j keeps %j', (filter, ids) => {
    expect(filterOpenRentals(RENTALS, filter).map((r) => r.id)).toEqual(ids);
  });
});

describe('open-rentals list', () => {
  const show = (props: Partial<Parameters<typeof OpenRentalsList>[0]> = {}) =>
    render(<OpenRentalsList rentals={RENTALS} loading={false} error="" selectedRentalId={null} onPickRental={vi.fn()} {...props} />);

  it.each([
    [{ loading: true, rentals: [] }, 'status'],
    [{ rentals: [] }, 'Aucun emprunt ouvert'],
    [{ error: 'Erreur serveur (500)' }, 'Erreur serveur (500)'],
  ])('shows one state: %j', (props, shown) => {
    show(props);
    if (shown === 'status') expect(screen.getByRole('status')).toBeInTheDocument();
    else expect(screen.getByText(shown)).toBeInTheDocument();
    expect(screen.queryByRole('list')).toBeNull();
  });

  it('offers the filter from five rentals on', () => {
    const { unmount } = show({ rentals: RENTALS.slice(0, 4) });
    expect(screen.queryByRole('searchbox')).toBeNull();
    unmount();
    show();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'zzz' } });
    expect(screen.getByText('Aucun emprunt ne correspond.')).toBeInTheDocument();
  });

  it('shows "#id" without renter, the in-treatment badge for a draft, marks the open one and picks on click', () => {
    const onPickRental = vi.fn();
    show({ selectedRentalId: 2, onPickRental });
    expect(screen.getByText('#3')).toBeInTheDocument();
    expect(screen.getByText('En traitement')).toHaveClass('uppercase');
    const cards = screen.getAllByRole('button');
    expect(cards.find((card) => card.getAttribute('aria-current'))).toHaveAttribute('data-rental-id', '2');
    fireEvent.click(screen.getByText('Zoé Müller-Lefèvre'));
    expect(onPickRental).toHaveBeenCalledWith(RENTALS[0]);
  });
});
