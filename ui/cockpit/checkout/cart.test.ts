import { describe, expect, it } from 'vitest';
import type { AddCandidate, CartLine } from '../flowTypes';
import { addToCart, removeLine, updateQuantity } from './cart';

const drill: AddCandidate = { item_id: 1, name: 'Perceuse', code: 'PER-1', available_quantity: 4, uuid: 'u-drill' };
const drillUnit: AddCandidate = {
  item_id: 1,
  item_variant_id: 7,
  name: 'Perceuse · SN42',
  code: 'PER-1-7',
  available_quantity: 1,
  is_consumable: false,
  serial_number: 'SN42',
  uuid: 'u-unit',
};
const tape: AddCandidate = { id: 3, name: 'Scotch', code: null, available_quantity: 10, is_consumable: true };

function fill(...candidates: AddCandidate[]): CartLine[] {
  return candidates.reduce(addToCart, [] as CartLine[]);
}

describe('addToCart', () => {
  it.each([
    ['the same item twice', [drill, drill], [['1:base', 2]]],
    ['an item and one of its units', [drill, drillUnit], [['1:base', 1], ['1:7', 1]]],
    ['the same unit twice: a unit is one', [drillUnit, drillUnit], [['1:7', 1]]],
    ['a null variant id counts as none', [drill, { ...drill, item_variant_id: null }], [['1:base', 2]]],
    ['lines keep the order first added', [tape, drill, tape], [['3:base', 2], ['1:base', 1]]],
  ])('%s', (_, candidates, expected) => {
    const cart = fill(...candidates);
    expect(cart.map((line) => [`${line.item_id}:${line.item_variant_id ?? 'base'}`, line.quantity])).toEqual(expected);
  });

  it('builds a new line from the candidate, with item_id from id and an empty code when none', () => {
    expect(fill(tape, drillUnit)).toEqual([
      { item_id: 3, name: 'Scotch', code: '', quantity: 1, available_quantity: 10, is_consumable: true },
      {
        item_id: 1,
        item_variant_id: 7,
        name: 'Perceuse · SN42',
        code: 'PER-1-7',
        quantity: 1,
        available_quantity: 1,
        is_consumable: false,
        serial_number: 'SN42',
        uuid: 'u-unit',
      },
    ]);
  });

  it('only raises the quantity of an existing line', () => {
    const [line] = addToCart(fill(drill), { ...drill, name: 'Autre nom', available_quantity: 0, code: 'X' });
    expect(line).toEqual({ ...fill(drill)[0], quantity: 2 });
  });
});

describe('updateQuantity and removeLine', () => {
  const cart = fill(drill, drillUnit, tape);

  it.each([
    [5, 5, 1],
    [0, 1, 1],
    [-3, 1, 1],
  ])('sets the quantity %i as %i on an item line and %i on a unit line', (quantity, onItem, onUnit) => {
    expect(updateQuantity(cart, 3, quantity).map((line) => line.quantity)).toEqual([1, 1, onItem]);
    expect(updateQuantity(cart, 1, quantity, 7).map((line) => line.quantity)).toEqual([1, onUnit, 1]);
  });

  it('addresses the base line when no variant id is given', () => {
    expect(updateQuantity(cart, 1, 4).map((line) => line.quantity)).toEqual([4, 1, 1]);
    expect(removeLine(cart, 1).map((line) => line.item_variant_id ?? line.item_id)).toEqual([7, 3]);
    expect(removeLine(cart, 1, 7).map((line) => line.item_variant_id ?? line.item_id)).toEqual([1, 3]);
  });
});
