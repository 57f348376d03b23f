// The working panel of the rental, sale and consumption modes: search, results and cart side by
// side, and the validate bar; a new item can be created when the search finds nothing. Results
// and cart keep a usable height: on a short window the working panel scrolls instead.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { Item } from '../../core/api/types';
import { announce } from '../../core/components/LiveRegion';
import type { LabelTarget } from '../../core/lib/labelTarget';
import { useStableCallback } from '../../core/lib/useStableCallback';
import { useSettingsStore } from '../../core/stores/settingsStore';
import type { AddCandidate, CheckoutFlow, CheckoutKind, CockpitRenter } from '../flowTypes';
import { CreateItemDialog } from '../search/CreateItemDialog';
import { NoMatchBox } from '../search/NoMatchBox';
import { SearchCard } from '../search/SearchCard';
import { SearchResultsArea } from '../search/SearchResultsArea';
import { CartColumn } from './CartColumn';
import { ValidateBar } from './ValidateBar';

export interface CheckoutPanelProps {
  flow: CheckoutFlow;
  kind: CheckoutKind;
  selectedRenter: CockpitRenter | null;
  printEnabled: boolean;
  onPrintLabel: (target: LabelTarget) => void;
  onBatchPrint: () => void;
  /** Called once the created item is in the cart. */
  onItemCreated: (item: Item) => void;
}

export function CheckoutPanel({ flow, kind, selectedRenter, printEnabled, onPrintLabel, onBatchPrint, onItemCreated }: CheckoutPanelProps) {
  const { t } = useTranslation();
  const autoSplit = useSettingsStore((s) => s.autoSplitConsumptionFromRental);
  // The name the create-item dialog starts from, taken when it opens; null while it is closed.
  const [createName, setCreateName] = useState<string | null>(null);

  // What is picked here is said once it is in the cart; a scanned item's toast says it itself.
  // Stable, for the memoised results it is handed to.
  const addPicked = useStableCallback((candidate: AddCandidate) => {
    flow.addToCart(candidate);
    announce(t('scan.addedToCart', { name: candidate.name }));
  });

  const handleCreated = (item: Item) => {
    addPicked({
      item_id: item.id,
      name: item.name,
      code: item.code,
      available_quantity: item.available_quantity,
      is_consumable: item.is_consumable,
      uuid: item.uuid,
    });
    flow.setScanSearch('');
    onItemCreated(item);
  };

  return (
    <div className="flex h-full min-h-0 flex-col gap-4 p-4">
      <SearchCard
        value={flow.scanSearch}
        onChange={flow.setScanSearch}
        isSearching={flow.isSearching}
        printEnabled={printEnabled}
        onBatchPrint={onBatchPrint}
      />
      <NoMatchBox
        text={flow.scanSearch}
        isSearching={flow.isSearching}
        results={flow.searchResults}
        offline={flow.searchOffline}
        onCreate={() => setCreateName(flow.scanSearch.trim())}
      />
      <div className="flex min-h-64 flex-1 gap-4">
        {/* Without results there is nothing to focus in it: it takes the focus itself, so that a
            hint taller than the room left can be scrolled from the keyboard. */}
        <div className="min-w-0 flex-1 overflow-y-auto" tabIndex={flow.searchResults.length === 0 ? 0 : undefined}>
          <SearchResultsArea
            results={flow.searchResults}
            renterSelected={selectedRenter !== null}
            offline={flow.searchOffline}
            printEnabled={printEnabled}
            onAdd={addPicked}
            onPrintLabel={onPrintLabel}
          />
        </div>
        <CartColumn cart={flow.cart} onUpdateQuantity={flow.handleUpdateQuantity} onRemove={flow.handleRemoveItem} />
      </div>
      <ValidateBar
        kind={kind}
        autoSplit={autoSplit}
        cart={flow.cart}
        canCheckout={flow.canCheckout}
        isPending={flow.rentalMutation.isPending}
        onValidate={flow.rentalMutation.mutate}
      />
      <CreateItemDialog
        open={createName !== null}
        initialName={createName ?? ''}
        onClose={() => setCreateName(null)}
        onCreated={handleCreated}
      />
    </div>
  );
}
