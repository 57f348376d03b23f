// What a scanned code means at the counter, given the server's answer and the mode current when
// the code arrived. Pure: the dispatch applies the decision.
import type { ScanResult } from '../../core/api/operations/scanCode';
import type { Renter } from '../../core/api/types';
import type { AddCandidate, CockpitRenter } from '../flowTypes';
import type { CockpitMode } from '../modes';

export type ScanDecision =
  | { kind: 'unknown' }
  /**
   * The thing is out on a rental and cannot be lent again here: serve its holder's return.
   * `rentalId` is the rental to open: a unit's own; null for an item, which its holder may have on
   * several rentals.
   */
  | { kind: 'select-holder'; renter: CockpitRenter; alsoHeldBy: string[] | null; itemName: string; rentalId: number | null }
  /** A volunteer's own label. */
  | { kind: 'select-renter'; renter: CockpitRenter }
  | { kind: 'add'; candidate: AddCandidate; labelType: 'item' | 'variant'; switchToRental: boolean }
  | { kind: 'nothing' };

/** Shown for a held thing the answer does not name. */
const UNNAMED_ITEM = 'Article';

function asCockpitRenter(renter: Renter): CockpitRenter {
  return { id: renter.id, uuid: renter.uuid, name: renter.name, phone: renter.phone ?? null };
}

/** The other holders of the same item, as "name (remaining)"; null when there are none. */
function otherHolders(result: ScanResult, holderId: number): string[] | null {
  const others = (result.active_movements ?? []).flatMap((held) =>
    held.renter && held.renter.id !== holderId ? [`${held.renter.name} (${held.remaining_quantity})`] : [],
  );
  return others.length > 0 ? others : null;
}

function itemCandidate(item: NonNullable<ScanResult['item']>): AddCandidate {
  return {
    item_id: item.id,
    uuid: item.uuid,
    name: item.name,
    code: item.code,
    available_quantity: item.available_quantity ?? 0,
    is_consumable: item.is_consumable,
  };
}

function unitCandidate(item: NonNullable<ScanResult['item']>, unit: NonNullable<ScanResult['variant']>): AddCandidate {
  return {
    item_id: item.id,
    item_variant_id: unit.id,
    uuid: unit.uuid,
    name: item.name,
    code: unit.code ? unit.code : item.code,
    available_quantity: unit.is_available ? 1 : 0,
    is_consumable: false,
    serial_number: unit.serial_number,
  };
}

export function decideScan(result: ScanResult, mode: CockpitMode): ScanDecision {
  if (!result.found) return { kind: 'unknown' };
  const { item, variant, movement, renter } = result;
  const held = Boolean(movement && renter);
  const inStock = Boolean(item && item.available_quantity > 0);

  // An item still in stock at a rental is lent again from the remaining stock, the holder left out
  // of it. A unit stands for itself only: in hand while out on a rental, it is coming back,
  // whatever the mode and whoever is served.
  if (held && !variant && mode === 'rental' && inStock && item) {
    return { kind: 'add', candidate: itemCandidate(item), labelType: 'item', switchToRental: false };
  }
  if (movement && renter) {
    return {
      kind: 'select-holder',
      renter: asCockpitRenter(renter),
      alsoHeldBy: otherHolders(result, renter.id),
      itemName: item?.name ?? UNNAMED_ITEM,
      rentalId: variant ? movement.id : null,
    };
  }
  if (variant && item) {
    return { kind: 'add', candidate: unitCandidate(item, variant), labelType: 'variant', switchToRental: true };
  }
  if (item) return { kind: 'add', candidate: itemCandidate(item), labelType: 'item', switchToRental: true };
  if (renter && !movement) return { kind: 'select-renter', renter: asCockpitRenter(renter) };
  return { kind: 'nothing' };
}
