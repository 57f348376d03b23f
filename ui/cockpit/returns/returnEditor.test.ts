import { describe, expect, it } from 'vitest';
import type { OpenRental, OpenRentalItem } from '../../core/api/operations/getOpenRentals';
import type { ReturnLineState } from '../flowTypes';
import {
  buildReturnStates,
  isPartialReturn,
  rentalRef,
  returnLinesBody,
  setSingleUnit,
  stepperMax,
  updateLine,
  type CountField,
} from './returnEditor';

const line = (item_id: number, name: string, quantity: number, extra: Partial<OpenRentalItem> = {}): OpenRentalItem => ({
  item_id,
  name,
  quantity,
  returned_quantity: 0,
  lost_quantity: 0,
  is_consumable: false,
  ...extra,
});

const rental = (items: OpenRentalItem[], uuid: string | null = 'rental-uuid'): OpenRental => ({
  id: 5002,
  uuid,
  status: 'ongoing',
  note: null,
  expected_return_at: null,
  created_at: '2025-03-05T12:00:00Z',
  renter: null,
  items,
});

const counts = (l: ReturnLineState) => [l.returned_quantity, l.lost_quantity, l.kept_quantity];
const maxima = (l: ReturnLineState) => (['returned_quantity', 'lost_quantity', 'kept_quantity'] as CountField[]).map((f) => stepperMax(l, f));

describe('buildReturnStates', () => {
  it('keeps only the units still out on non-consumable lines, everything marked returned', () => {
    const states = buildReturnStates(
      rental([
        line(106, 'Rallonge 25 m', 3),
        line(103, 'Gaffer', 5, { is_consumable: true }),
        line(101, 'Caisse', 3, { returned_quantity: 1, lost_quantity: 1 }),
        line(104, 'Radio — DP-0004', 1, { returned_quantity: 1 }),
      ]),
    );
    expect(states.map((s) => [s.item_id, s.total_quantity, ...counts(s), s.damaged_quantity, s.sold_quantity])).toEqual([
      [106, 3, 3, 0, 0, 0, 0],
      [101, 1, 1, 0, 0, 0, 0],
    ]);
  });

  it('gives no line for a rental of consumables only, so the body sent is an empty list', () => {
    expect(returnLinesBody(buildReturnStates(rental([line(103, 'Gaffer', 2, { is_consumable: true })])))).toEqual([]);
  });
});

describe('a line of 3 units', () => {
  const start = buildReturnStates(rental([line(106, 'Rallonge 25 m', 3)]));

  it('starts 3/0/0, and lost cannot rise before returned is lowered', () => {
    expect(counts(start[0])).toEqual([3, 0, 0]);
    expect(maxima(start[0])).toEqual([3, 0, 0]);
    expect(counts(updateLine(start, 0, 'lost_quantity', 1)[0])).toEqual([3, 0, 0]);
    const lowered = updateLine(start, 0, 'returned_quantity', 2);
    expect(counts(updateLine(lowered, 0, 'lost_quantity', 1)[0])).toEqual([2, 1, 0]);
  });

  it('with 1/1/1 every maximum equals the current value', () => {
    let states = updateLine(start, 0, 'returned_quantity', 1);
    states = updateLine(states, 0, 'lost_quantity', 1);
    states = updateLine(states, 0, 'kept_quantity', 5);
    expect(counts(states[0])).toEqual([1, 1, 1]);
    expect(maxima(states[0])).toEqual([1, 1, 1]);
  });

  it.each([
    [-2, 0],
    ['2', 2],
    ['abc', 0],
  ])('clamps %j to %j', (value, expected) => {
    expect(updateLine(start, 0, 'returned_quantity', value)[0].returned_quantity).toBe(expected);
  });

  it('leaves the given list untouched', () => {
    updateLine(start, 0, 'returned_quantity', 0);
    expect(start[0].returned_quantity).toBe(3);
  });
});

describe('a line of 1 unit', () => {
  it('Perdu then Rendu ends with the unit returned and nothing else', () => {
    const start = buildReturnStates(rental([line(104, 'Radio', 1)]));
    const lost = setSingleUnit(start, 0, 'lost_quantity');
    expect(counts(lost[0])).toEqual([0, 1, 0]);
    expect(counts(setSingleUnit(lost, 0, 'returned_quantity')[0])).toEqual([1, 0, 0]);
  });
});

describe('partial return', () => {
  const start = buildReturnStates(rental([line(106, 'Rallonge', 3), line(104, 'Radio', 1)]));

  it.each([
    ['everything returned', start, false],
    ['units merely not counted', updateLine(start, 0, 'returned_quantity', 1), false],
    ['one unit kept', setSingleUnit(start, 1, 'kept_quantity'), true],
  ])('%s → %s', (_, states, partial) => {
    expect(isPartialReturn(states)).toBe(partial);
  });

  it('sends a kept line as nothing returned and nothing lost', () => {
    expect(returnLinesBody(setSingleUnit(start, 1, 'kept_quantity'))[1]).toEqual({
      item_id: 104,
      quantity: 0,
      lost_quantity: 0,
      damaged_quantity: 0,
      sold_quantity: 0,
      note: null,
    });
  });
});

describe('damage notes', () => {
  const start = buildReturnStates(rental([line(104, 'Radio', 1), line(106, 'Rallonge', 2)]));

  it('keeps a note typed on a returned unit that is then marked lost; an empty note goes as null', () => {
    let states = updateLine(start, 0, 'damage_note', 'antenne cassée');
    states = setSingleUnit(states, 0, 'lost_quantity');
    states = updateLine(states, 1, 'damage_note', '  ');
    expect(returnLinesBody(states).map((l) => [l.quantity, l.lost_quantity, l.note])).toEqual([
      [0, 1, 'antenne cassée'],
      [2, 0, null],
    ]);
  });
});

describe('rentalRef', () => {
  it.each([
    ['rental-uuid', 'rental-uuid'],
    ['', '5002'],
    [null, '5002'],
  ])('uuid %j → %j', (uuid, ref) => {
    expect(rentalRef(rental([], uuid))).toBe(ref);
  });
});
