// The cart's rules. A line is one item, or one serialised unit of an item: it is identified by the
// item id together with the variant id, an absent variant id being a value of its own ("base").
import type { AddCandidate, CartLine } from '../flowTypes';

export function lineKey(itemId: number, variantId?: number | null): string {
  return `${itemId}:${variantId ?? 'base'}`;
}

function keyOf(line: CartLine): string {
  return lineKey(line.item_id, line.item_variant_id);
}

/** A serialised unit is one thing: its line's quantity is 1, whatever is asked. */
export function isUnitLine(line: CartLine): boolean {
  return line.item_variant_id != null;
}

/** The lines asking for more than their available quantity; no checkout takes them. */
export function linesOverStock(cart: readonly CartLine[]): CartLine[] {
  return cart.filter((line) => line.quantity > line.available_quantity);
}

/**
 * Adds one unit of `candidate`: an item's line already in the cart grows by 1 (a unit's stays at
 * 1) and keeps everything else it had; otherwise a line of quantity 1 is appended. A candidate
 * without any id is ignored.
 */
export function addToCart(cart: CartLine[], candidate: AddCandidate): CartLine[] {
  const itemId = candidate.item_id ?? candidate.id;
  if (itemId === undefined) return cart;
  const key = lineKey(itemId, candidate.item_variant_id);
  if (cart.some((line) => keyOf(line) === key)) {
    return cart.map((line) => (keyOf(line) === key && !isUnitLine(line) ? { ...line, quantity: line.quantity + 1 } : line));
  }
  const line: CartLine = {
    item_id: itemId,
    name: candidate.name,
    code: candidate.code ?? '',
    quantity: 1,
    available_quantity: candidate.available_quantity ?? 0,
  };
  if (candidate.item_variant_id != null) line.item_variant_id = candidate.item_variant_id;
  if (candidate.is_consumable != null) line.is_consumable = candidate.is_consumable;
  if (candidate.serial_number != null) line.serial_number = candidate.serial_number;
  if (candidate.uuid != null) line.uuid = candidate.uuid;
  return [...cart, line];
}

/** Sets a line's quantity, never below 1, and a unit's never above 1. */
export function updateQuantity(cart: CartLine[], itemId: number, quantity: number, variantId?: number): CartLine[] {
  if (!Number.isFinite(quantity)) return cart;
  const key = lineKey(itemId, variantId);
  const next = Math.max(1, Math.trunc(quantity));
  return cart.map((line) => (keyOf(line) === key ? { ...line, quantity: isUnitLine(line) ? 1 : next } : line));
}

export function removeLine(cart: CartLine[], itemId: number, variantId?: number): CartLine[] {
  const key = lineKey(itemId, variantId);
  return cart.filter((line) => keyOf(line) !== key);
}
