import { describe, expect, it } from 'vitest';
import type { ScanResult } from '../../core/api/operations/scanCode';
import type { Item, Movement, Renter, Variant } from '../../core/api/types';
import type { CockpitMode } from '../modes';
import { decideScan, type ScanDecision } from './scanDecision';

const LEA: Renter = { id: 6, uuid: 'r6', name: 'Léa Rochat', phone: '+41 79 000 00 06' };
const TOM: Renter = { id: 7, uuid: 'r7', name: 'Tom' };
const ZOE: Renter = { id: 4, uuid: 'r4', name: 'Zoé' };
const RENTAL = { id: 5002, kind: 'rental', status: 'ongoing' } as Movement;

const item = (available_quantity: number): Item => ({
  id: 104,
  uuid: 'item-104',
  name: 'Radio DP1400',
  code: 'RAD-DP1400',
  available_quantity,
  is_consumable: false,
});
const unit = (is_available: boolean, code: string | null = 'RAD-004'): Variant => ({
  id: 404,
  uuid: 'unit-404',
  code,
  serial_number: 'DP-24-0004',
  is_available,
});

const result = (fields: Partial<ScanResult>): ScanResult => ({
  found: true,
  type: null,
  item: null,
  variant: null,
  movement: null,
  renter: null,
  ...fields,
});

const RESULTS = {
  'not found': result({ found: false }),
  'held, item in stock': result({ item: item(2), movement: RENTAL, renter: LEA }),
  'held, no stock': result({ item: item(0), movement: RENTAL, renter: LEA }),
  'held, no item': result({ movement: RENTAL, renter: LEA }),
  'unit, not held': result({ item: item(1), variant: unit(true) }),
  // Other units of its item still in stock: the unit in hand is still the one out.
  'held unit, item in stock': result({ item: item(2), variant: unit(false), movement: RENTAL, renter: LEA }),
  'held unit, no stock': result({ item: item(0), variant: unit(false), movement: RENTAL, renter: LEA }),
  'held unit, said available': result({ item: item(1), variant: unit(true), movement: RENTAL, renter: LEA }),
  'item, not held': result({ item: item(3) }),
  'found, nothing usable': result({}),
  "a volunteer's label": result({ type: 'renter', renter: ZOE }),
};

/** A decision in a few words, enough to tell the table's outcomes apart. */
function summary(decision: ScanDecision): string {
  switch (decision.kind) {
    case 'add':
      return `add ${decision.labelType}${decision.switchToRental ? ', to rental' : ''}`;
    case 'select-holder':
      return `${decision.kind} ${decision.renter.id}${decision.rentalId === null ? '' : `, opens ${decision.rentalId}`}`;
    case 'select-renter':
      return `${decision.kind} ${decision.renter.id}`;
    default:
      return decision.kind;
  }
}

// Expected outcome in rental mode / sale and consumption modes / return mode.
const TABLE: [keyof typeof RESULTS, string, string, string][] = [
  ['not found', 'unknown', 'unknown', 'unknown'],
  ['held, item in stock', 'add item', 'select-holder 6', 'select-holder 6'],
  ['held, no stock', 'select-holder 6', 'select-holder 6', 'select-holder 6'],
  ['held, no item', 'select-holder 6', 'select-holder 6', 'select-holder 6'],
  ['unit, not held', 'add variant, to rental', 'add variant, to rental', 'add variant, to rental'],
  ['held unit, item in stock', 'select-holder 6, opens 5002', 'select-holder 6, opens 5002', 'select-holder 6, opens 5002'],
  ['held unit, no stock', 'select-holder 6, opens 5002', 'select-holder 6, opens 5002', 'select-holder 6, opens 5002'],
  ['held unit, said available', 'select-holder 6, opens 5002', 'select-holder 6, opens 5002', 'select-holder 6, opens 5002'],
  ['item, not held', 'add item, to rental', 'add item, to rental', 'add item, to rental'],
  ['found, nothing usable', 'nothing', 'nothing', 'nothing'],
  ["a volunteer's label", 'select-renter 4', 'select-renter 4', 'select-renter 4'],
];

const CASES = TABLE.flatMap(([name, rental, other, inReturn]) =>
  (
    [
      ['rental', rental],
      ['sale', other],
      ['consumption', other],
      ['return', inReturn],
    ] as [CockpitMode, string][]
  ).map(([mode, expected]) => [name, mode, expected] as const),
);

describe('decideScan', () => {
  it.each(CASES)('%s in %s mode → %s', (name, mode, expected) => {
    expect(summary(decideScan(RESULTS[name], mode))).toBe(expected);
  });

  it('adds a unit under its item name with its own uuid, code, serial and availability', () => {
    expect(decideScan(result({ item: item(5), variant: unit(false) }), 'sale')).toMatchObject({
      candidate: {
        item_id: 104,
        item_variant_id: 404,
        uuid: 'unit-404',
        name: 'Radio DP1400',
        code: 'RAD-004',
        available_quantity: 0,
        is_consumable: false,
        serial_number: 'DP-24-0004',
      },
    });
    expect(decideScan(result({ item: item(5), variant: unit(true, '') }), 'rental')).toMatchObject({
      candidate: { code: 'RAD-DP1400', available_quantity: 1 },
    });
  });

  it('names the other holders with what they still hold, and "Article" for a held thing without item', () => {
    const withOthers = result({
      item: item(0),
      movement: RENTAL,
      renter: LEA,
      active_movements: [
        { renter: LEA, remaining_quantity: 1 },
        { renter: TOM, remaining_quantity: 2 },
        { renter: null, remaining_quantity: 4 },
        { renter: ZOE, remaining_quantity: 1 },
      ],
    });
    expect(decideScan(withOthers, 'return')).toEqual({
      kind: 'select-holder',
      renter: { id: 6, uuid: 'r6', name: 'Léa Rochat', phone: '+41 79 000 00 06' },
      alsoHeldBy: ['Tom (2)', 'Zoé (1)'],
      itemName: 'Radio DP1400',
      rentalId: null,
    });
    expect(decideScan(RESULTS['held, no item'], 'return')).toMatchObject({ alsoHeldBy: null, itemName: 'Article' });
  });
});
