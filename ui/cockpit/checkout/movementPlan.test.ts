import { describe, expect, it } from 'vitest';
import type { CartLine } from '../flowTypes';
import { planFor, planMovements, type PlanInputs } from './movementPlan';

const drill: CartLine = { item_id: 1, name: 'Perceuse', code: 'PER-1', quantity: 1, available_quantity: 3 };
const tape: CartLine = { item_id: 2, name: 'Scotch', code: '', quantity: 3, available_quantity: 9, is_consumable: true };
const unit: CartLine = { item_id: 5, item_variant_id: 8, name: 'Radio · SN9', code: 'R-8', quantity: 1, available_quantity: 0 };

const inputs = (overrides: Partial<PlanInputs> = {}): PlanInputs => ({
  cart: [drill, tape],
  kind: 'rental',
  renterId: 4,
  status: 'in_treatment',
  autoSplit: true,
  ...overrides,
});

const drillLine = { item_id: 1, quantity: 1 };
const tapeLine = { item_id: 2, quantity: 3 };

describe('planMovements', () => {
  it('splits a mixed rental cart into a rental, then a consumption, with the same renter and status', () => {
    expect(planMovements(inputs())).toEqual([
      { kind: 'rental', renter_id: 4, lines: [drillLine], status: 'in_treatment' },
      { kind: 'consumption', renter_id: 4, lines: [tapeLine], status: 'in_treatment' },
    ]);
  });

  it.each([
    ['a sale', { kind: 'sale' as const }, 'sale'],
    ['a consumption', { kind: 'consumption' as const }, 'consumption'],
    ['a rental with the split off', { autoSplit: false }, 'rental'],
  ])('keeps both kinds of lines together in %s', (_, overrides, kind) => {
    expect(planMovements(inputs({ status: 'ongoing', ...overrides }))).toEqual([
      { kind, renter_id: 4, lines: [drillLine, tapeLine], status: 'ongoing' },
    ]);
  });

  it('makes one consumption of a rental cart of consumables only', () => {
    expect(planMovements(inputs({ cart: [tape] })).map((m) => m.kind)).toEqual(['consumption']);
  });

  it('names the variant only on unit lines, and sends a missing renter as null', () => {
    const [sale] = planMovements(inputs({ kind: 'sale', renterId: null, cart: [drill, unit] }));
    expect(sale.renter_id).toBeNull();
    expect(sale.lines).toEqual([drillLine, { item_id: 5, quantity: 1, item_variant_id: 8 }]);
    expect(Object.keys(sale.lines[0])).toEqual(['item_id', 'quantity']);
  });
});

describe('planFor', () => {
  const keysOf = (plan: ReturnType<typeof planFor>) => plan.movements.map((m) => m.key);

  it('gives every movement its own key', () => {
    const keys = keysOf(planFor(null, inputs()));
    expect(new Set(keys).size).toBe(2);
  });

  it('keeps the plan, with its keys and acceptances, while the checkout is unchanged', () => {
    const first = planFor(null, inputs());
    first.movements[0].accepted = true;
    const again = planFor(first, inputs({ cart: [{ ...drill, name: 'renamed' }, { ...tape }] }));
    expect(again).toBe(first);
    expect(again.movements.map((m) => m.accepted)).toEqual([true, false]);
  });

  it.each([
    ['a line turned consumable', { cart: [{ ...drill, is_consumable: true }, tape] }],
    ['the renter', { renterId: 5 }],
    ['the kind', { kind: 'sale' as const }],
    ['the status', { status: 'ongoing' }],
    ['the split setting', { autoSplit: false }],
  ])('makes new keys when %s changes', (_, overrides) => {
    const first = planFor(null, inputs());
    first.movements[0].accepted = true;
    const next = planFor(first, inputs(overrides));
    expect(keysOf(next).some((key) => keysOf(first).includes(key))).toBe(false);
    expect(next.movements.every((m) => !m.accepted)).toBe(true);
  });

  it.each([
    ['the consumption corrected', { cart: [drill, { ...tape, quantity: 4 }] }, [true, false]],
    ['the consumable removed', { cart: [drill] }, [true]],
  ])('keeps an accepted movement taken, with its key, when only %s', (_, overrides, accepted) => {
    const first = planFor(null, inputs());
    first.movements[0].accepted = true;
    const next = planFor(first, inputs(overrides));
    expect(next.movements.map((m) => m.accepted)).toEqual(accepted);
    expect(next.movements[0].key).toBe(first.movements[0].key);
    if (next.movements[1]) expect(next.movements[1].key).not.toBe(first.movements[1].key);
  });
});
