import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { Item } from '../../core/api/types';
import { initI18n } from '../../core/i18n';
import type { CheckoutFlow } from '../flowTypes';
import type { CreateItemDialogProps } from '../search/CreateItemDialog';
import type { NoMatchBoxProps } from '../search/NoMatchBox';
import { CheckoutPanel } from './CheckoutPanel';

initI18n('fr');

const CREATED: Item = { id: 12, uuid: 'u-12', name: 'Perceuse Bosch', code: 'PER-012', available_quantity: 3, is_consumable: false };

vi.mock('../search/SearchCard', () => ({ SearchCard: () => null }));
vi.mock('../search/SearchResultsArea', () => ({ SearchResultsArea: () => null }));
vi.mock('../search/NoMatchBox', () => ({
  NoMatchBox: ({ onCreate }: NoMatchBoxProps) => (
    <button type="button" onClick={onCreate}>
      create
    </button>
  ),
}));
vi.mock('../search/CreateItemDialog', () => ({
  CreateItemDialog: ({ open, initialName, onCreated, onClose }: CreateItemDialogProps) =>
    open ? (
      <div role="dialog" aria-label={initialName}>
        <button
          type="button"
          onClick={() => {
            onCreated(CREATED);
            onClose();
          }}
        >
          created
        </button>
      </div>
    ) : null,
}));

describe('CheckoutPanel', () => {
  it('opens the create dialog on the trimmed search text and puts the created item in the cart', () => {
    const calls: string[] = [];
    const flow = {
      cart: [],
      scanSearch: '  perceuse bosch ',
      searchResults: [],
      isSearching: false,
      searchOffline: false,
      canCheckout: false,
      rentalMutation: { mutate: vi.fn(), isPending: false },
      addToCart: vi.fn(() => calls.push('add')),
      setScanSearch: vi.fn(() => calls.push('clear search')),
      handleUpdateQuantity: vi.fn(),
      handleRemoveItem: vi.fn(),
      reset: vi.fn(),
    } satisfies CheckoutFlow;
    const onItemCreated = vi.fn(() => calls.push('created'));
    render(
      <CheckoutPanel
        flow={flow}
        kind="rental"
        selectedRenter={null}
        printEnabled
        onPrintLabel={vi.fn()}
        onBatchPrint={vi.fn()}
        onItemCreated={onItemCreated}
      />,
    );

    fireEvent.click(screen.getByRole('button', { name: 'create' }));
    expect(screen.getByRole('dialog')).toHaveAccessibleName('perceuse bosch');
    fireEvent.click(screen.getByRole('button', { name: 'created' }));

    expect(flow.addToCart).toHaveBeenCalledWith({
      item_id: 12,
      name: 'Perceuse Bosch',
      code: 'PER-012',
      available_quantity: 3,
      is_consumable: false,
      uuid: 'u-12',
    });
    expect(flow.setScanSearch).toHaveBeenCalledWith('');
    expect(onItemCreated).toHaveBeenCalledWith(CREATED);
    expect(calls).toEqual(['add', 'clear search', 'created']);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
