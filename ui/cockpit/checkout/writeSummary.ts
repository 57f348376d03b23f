// A movement of the checkout in the operator's terms, kept with it while it waits in the queue.
import type { MovementInput } from '../../core/api/operations/createMovement';
import type { WriteKind, WriteSummary } from '../../core/lib/writeSummary';
import type { CartLine, CockpitRenter } from '../flowTypes';

const KIND: Record<MovementInput['kind'], WriteKind> = { rental: 'lend', sale: 'sale', consumption: 'consumption' };

/** What `movement` records, named from the cart it was made of. */
export function movementSummary(movement: MovementInput, cart: readonly CartLine[], renter: CockpitRenter | null): WriteSummary {
  const summary: WriteSummary = {
    kind: KIND[movement.kind],
    items: movement.lines.map((line) => {
      const variantId = line.item_variant_id ?? undefined;
      const from = cart.find((c) => c.item_id === line.item_id && c.item_variant_id === variantId);
      const item = { name: from?.name ?? '', quantity: line.quantity, itemId: line.item_id };
      return variantId === undefined ? item : { ...item, variantId };
    }),
  };
  if (renter) {
    summary.renterId = renter.id;
    summary.renterName = renter.name;
  }
  return summary;
}
